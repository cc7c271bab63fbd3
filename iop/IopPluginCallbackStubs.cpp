// Stand-ins for the IOP's plug-in interrupt callbacks until the IOP interrupt controller exists:
// they are handed to the libraries and do nothing when called; delete with the IOP.
#include "IopPluginCallbacks.h"

void PS2E_CALLBACK spu2Irq()
{
}

void PS2E_CALLBACK spu2Dma4Irq()
{
}

void PS2E_CALLBACK spu2Dma7Irq()
{
}

void PS2E_CALLBACK dev9Irq(int)
{
}

void PS2E_CALLBACK usbIrq(int)
{
}

void PS2E_CALLBACK fwIrq()
{
}

PluginIrqHandlerFn* dev9IrqHandler = nullptr;
PluginIrqHandlerFn* usbIrqHandler = nullptr;

// What the plug-in manager hands to the SPU2, DEV9, USB and FW libraries at open: the IOP's
// interrupt callbacks, and the DEV9 and USB interrupt handlers the IOP calls.
#pragma once

#include "PluginAbi.h"

extern PluginCallbackFn spu2Irq;
extern PluginCallbackFn spu2Dma4Irq;
extern PluginCallbackFn spu2Dma7Irq;
extern PluginCyclesCallbackFn dev9Irq;
extern PluginCyclesCallbackFn usbIrq;
extern PluginCallbackFn fwIrq;

// The results of DEV9irqHandler and USBirqHandler; null while the library is closed.
extern PluginIrqHandlerFn* dev9IrqHandler;
extern PluginIrqHandlerFn* usbIrqHandler;

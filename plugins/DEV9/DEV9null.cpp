// The null DEV9 plug-in: no network adapter or hard disk; reads answer 0, DMA moves nothing and no
// interrupt is ever raised.
#include "NullPlugin.h"

NULL_PLUGIN_OPEN(DEV9open)
NULL_PLUGIN_READ(DEV9read8, 8)
NULL_PLUGIN_READ(DEV9read16, 16)
NULL_PLUGIN_READ(DEV9read32, 32)
NULL_PLUGIN_WRITE(DEV9write8, 8)
NULL_PLUGIN_WRITE(DEV9write16, 16)
NULL_PLUGIN_WRITE(DEV9write32, 32)
NULL_PLUGIN_SET_CALLBACK(DEV9irqCallback, PluginSetCyclesCallbackFn, PluginCyclesCallbackFn)
NULL_PLUGIN_IRQ_HANDLER(DEV9irqHandler)

PS2E_EXPORT DEV9dmaMemFn DEV9readDMA8Mem;
PS2E_EXPORT DEV9dmaMemFn DEV9writeDMA8Mem;

void PS2E_CALLBACK DEV9readDMA8Mem(uint32_t* mem, int size)
{
	RECORD("%d", size);
}

void PS2E_CALLBACK DEV9writeDMA8Mem(uint32_t* mem, int size)
{
	RECORD("%d", size);
}

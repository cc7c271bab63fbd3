// The null DEV9 plug-in: no network adapter or hard disk; reads answer 0, DMA moves nothing and no
// interrupt is ever raised.
#include "NullPlugin.h"

PS2E_EXPORT DEV9openFn DEV9open;
PS2E_EXPORT DEV9read8Fn DEV9read8;
PS2E_EXPORT DEV9read16Fn DEV9read16;
PS2E_EXPORT DEV9read32Fn DEV9read32;
PS2E_EXPORT DEV9write8Fn DEV9write8;
PS2E_EXPORT DEV9write16Fn DEV9write16;
PS2E_EXPORT DEV9write32Fn DEV9write32;
PS2E_EXPORT DEV9dmaMemFn DEV9readDMA8Mem;
PS2E_EXPORT DEV9dmaMemFn DEV9writeDMA8Mem;
PS2E_EXPORT DEV9irqCallbackFn DEV9irqCallback;
PS2E_EXPORT DEV9irqHandlerFn DEV9irqHandler;

static int PS2E_CALLBACK NoInterrupt(void)
{
	return 0;
}

int32_t PS2E_CALLBACK DEV9open(GsWindowHandle* dsp)
{
	RECORD("");
	return 0;
}

uint8_t PS2E_CALLBACK DEV9read8(uint32_t addr)
{
	RECORD("0x%08x", addr);
	return 0;
}

uint16_t PS2E_CALLBACK DEV9read16(uint32_t addr)
{
	RECORD("0x%08x", addr);
	return 0;
}

uint32_t PS2E_CALLBACK DEV9read32(uint32_t addr)
{
	RECORD("0x%08x", addr);
	return 0;
}

void PS2E_CALLBACK DEV9write8(uint32_t addr, uint8_t value)
{
	RECORD("0x%08x 0x%x", addr, value);
}

void PS2E_CALLBACK DEV9write16(uint32_t addr, uint16_t value)
{
	RECORD("0x%08x 0x%x", addr, value);
}

void PS2E_CALLBACK DEV9write32(uint32_t addr, uint32_t value)
{
	RECORD("0x%08x 0x%x", addr, value);
}

void PS2E_CALLBACK DEV9readDMA8Mem(uint32_t* mem, int size)
{
	RECORD("%d", size);
}

void PS2E_CALLBACK DEV9writeDMA8Mem(uint32_t* mem, int size)
{
	RECORD("%d", size);
}

void PS2E_CALLBACK DEV9irqCallback(PluginCyclesCallbackFn* callback)
{
	RECORD("%s", callback ? "set" : "null");
}

PluginIrqHandlerFn* PS2E_CALLBACK DEV9irqHandler(void)
{
	RECORD("");
	return NoInterrupt;
}

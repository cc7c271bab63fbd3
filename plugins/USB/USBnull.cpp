// The null USB plug-in: no devices; reads answer 0 and no interrupt is ever raised.
#include "NullPlugin.h"

PS2E_EXPORT USBopenFn USBopen;
PS2E_EXPORT USBread8Fn USBread8;
PS2E_EXPORT USBread16Fn USBread16;
PS2E_EXPORT USBread32Fn USBread32;
PS2E_EXPORT USBwrite8Fn USBwrite8;
PS2E_EXPORT USBwrite16Fn USBwrite16;
PS2E_EXPORT USBwrite32Fn USBwrite32;
PS2E_EXPORT USBirqCallbackFn USBirqCallback;
PS2E_EXPORT USBirqHandlerFn USBirqHandler;
PS2E_EXPORT USBasyncFn USBasync;

static int PS2E_CALLBACK NoInterrupt(void)
{
	return 0;
}

int32_t PS2E_CALLBACK USBopen(GsWindowHandle* dsp)
{
	RECORD("");
	return 0;
}

uint8_t PS2E_CALLBACK USBread8(uint32_t addr)
{
	RECORD("0x%08x", addr);
	return 0;
}

uint16_t PS2E_CALLBACK USBread16(uint32_t addr)
{
	RECORD("0x%08x", addr);
	return 0;
}

uint32_t PS2E_CALLBACK USBread32(uint32_t addr)
{
	RECORD("0x%08x", addr);
	return 0;
}

void PS2E_CALLBACK USBwrite8(uint32_t addr, uint8_t value)
{
	RECORD("0x%08x 0x%x", addr, value);
}

void PS2E_CALLBACK USBwrite16(uint32_t addr, uint16_t value)
{
	RECORD("0x%08x 0x%x", addr, value);
}

void PS2E_CALLBACK USBwrite32(uint32_t addr, uint32_t value)
{
	RECORD("0x%08x 0x%x", addr, value);
}

void PS2E_CALLBACK USBirqCallback(PluginCyclesCallbackFn* callback)
{
	RECORD("%s", callback ? "set" : "null");
}

PluginIrqHandlerFn* PS2E_CALLBACK USBirqHandler(void)
{
	RECORD("");
	return NoInterrupt;
}

void PS2E_CALLBACK USBasync(uint32_t cycles)
{
	RECORD("%u", cycles);
}

// The null FW plug-in: no FireWire port; reads answer 0 and no interrupt is ever raised.
#include "NullPlugin.h"

PS2E_EXPORT FWopenFn FWopen;
PS2E_EXPORT FWread32Fn FWread32;
PS2E_EXPORT FWwrite32Fn FWwrite32;
PS2E_EXPORT FWirqCallbackFn FWirqCallback;

int32_t PS2E_CALLBACK FWopen(GsWindowHandle* dsp)
{
	RECORD("");
	return 0;
}

uint32_t PS2E_CALLBACK FWread32(uint32_t addr)
{
	RECORD("0x%08x", addr);
	return 0;
}

void PS2E_CALLBACK FWwrite32(uint32_t addr, uint32_t value)
{
	RECORD("0x%08x 0x%x", addr, value);
}

void PS2E_CALLBACK FWirqCallback(PluginCallbackFn* callback)
{
	RECORD("%s", callback ? "set" : "null");
}

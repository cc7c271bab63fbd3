// The null USB plug-in: no devices; reads answer 0 and no interrupt is ever raised.
#include "NullPlugin.h"

NULL_PLUGIN_OPEN(USBopen)
NULL_PLUGIN_READ(USBread8, 8)
NULL_PLUGIN_READ(USBread16, 16)
NULL_PLUGIN_READ(USBread32, 32)
NULL_PLUGIN_WRITE(USBwrite8, 8)
NULL_PLUGIN_WRITE(USBwrite16, 16)
NULL_PLUGIN_WRITE(USBwrite32, 32)
NULL_PLUGIN_SET_CALLBACK(USBirqCallback, PluginSetCyclesCallbackFn, PluginCyclesCallbackFn)
NULL_PLUGIN_IRQ_HANDLER(USBirqHandler)

PS2E_EXPORT PluginAsyncFn USBasync;
void PS2E_CALLBACK USBasync(uint32_t cycles)
{
	RECORD("%u", cycles);
}

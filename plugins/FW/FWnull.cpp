// The null FW plug-in: no FireWire port; reads answer 0 and no interrupt is ever raised.
#include "NullPlugin.h"

NULL_PLUGIN_OPEN(FWopen)
NULL_PLUGIN_READ(FWread32, 32)
NULL_PLUGIN_WRITE(FWwrite32, 32)
NULL_PLUGIN_SET_CALLBACK(FWirqCallback, PluginSetCallbackFn, PluginCallbackFn)

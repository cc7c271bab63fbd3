// What the plug-in manager hands to the SPU2, DEV9, USB and FW libraries at open: the IOP's
// interrupt callbacks, and the DEV9 and USB interrupt handlers the IOP calls.
#pragma once

#include "PluginAbi.h"

extern PluginCallbackFn psxSpu2IrqCallback;
extern PluginCallbackFn psxDmaSpu2Core0Done;
extern PluginCallbackFn psxDmaSpu2Core1Done;
extern PluginCyclesCallbackFn psxDev9IrqCallback;
extern PluginCyclesCallbackFn psxUsbIrqCallback;
extern PluginCallbackFn psxFwIrqCallback;

// The results of DEV9irqHandler and USBirqHandler; null while the library is closed.
extern PluginIrqHandlerFn* dev9IrqHandler;
extern PluginIrqHandlerFn* usbIrqHandler;

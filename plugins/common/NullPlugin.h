// Shared by our null plug-ins: entry naming from the component prefix and the call log of the
// recording test variants. Each library is built with PLUGIN_PREFIX, PLUGIN_LIB_NAME,
// PLUGIN_TYPE_BIT, PLUGIN_API_VERSION and its version numbers defined.
#pragma once

#include "PluginAbi.h"

#define PLUGIN_CONCAT2(a, b) a##b
#define PLUGIN_CONCAT(a, b) PLUGIN_CONCAT2(a, b)
// The component's common entry: PLUGIN_ENTRY(init) is GSinit in the GS library.
#define PLUGIN_ENTRY(suffix) PLUGIN_CONCAT(PLUGIN_PREFIX, suffix)

// Appends one line "<entry> <arguments>" to the file named by ORVEX_PLUGIN_CALL_LOG (the
// recording variants only; nothing is written when the variable is unset).
void RecordCall(const char* entry, const char* fmt, ...) __attribute__((format(printf, 2, 3)));

#ifdef ORVEX_GS_DRAW
// The drawing GS lets go of its X connection when it is closed.
void GsDrawClose(void);
#endif

// The interrupt handler of our USB and DEV9: they never raise one.
PluginIrqHandlerFn NullPluginNoInterrupt;

#ifdef ORVEX_PLUGIN_RECORDING
#define RECORD(...) RecordCall(__func__, __VA_ARGS__)
#else
#define RECORD(...) ((void)0)
#endif

// Entries that several of our plug-ins have in the same null form: open succeeds, reads of a
// device register answer 0, writes are dropped, callbacks are taken and never called.
#define NULL_PLUGIN_OPEN(name) \
	PS2E_EXPORT PluginOpenFn name; \
	int32_t PS2E_CALLBACK name(GsWindowHandle* dsp) \
	{ \
		RECORD(""); \
		return 0; \
	}

#define NULL_PLUGIN_READ(name, bits) \
	PS2E_EXPORT PluginRead##bits##Fn name; \
	uint##bits##_t PS2E_CALLBACK name(uint32_t addr) \
	{ \
		RECORD("0x%08x", addr); \
		return 0; \
	}

#define NULL_PLUGIN_WRITE(name, bits) \
	PS2E_EXPORT PluginWrite##bits##Fn name; \
	void PS2E_CALLBACK name(uint32_t addr, uint##bits##_t value) \
	{ \
		RECORD("0x%08x 0x%x", addr, (unsigned)value); \
	}

#define NULL_PLUGIN_SET_CALLBACK(name, entryType, callbackType) \
	PS2E_EXPORT entryType name; \
	void PS2E_CALLBACK name(callbackType* callback) \
	{ \
		RECORD("%s", callback ? "set" : "null"); \
	}

#define NULL_PLUGIN_IRQ_HANDLER(name) \
	PS2E_EXPORT PluginGetIrqHandlerFn name; \
	PluginIrqHandlerFn* PS2E_CALLBACK name(void) \
	{ \
		RECORD(""); \
		return NullPluginNoInterrupt; \
	}

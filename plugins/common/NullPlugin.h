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

#ifdef ORVEX_PLUGIN_RECORDING
#define RECORD(...) RecordCall(__func__, __VA_ARGS__)
#else
#define RECORD(...) ((void)0)
#endif

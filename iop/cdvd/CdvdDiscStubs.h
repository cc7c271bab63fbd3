// Stand-ins for the disc layer's open and close steps until the disc sources exist: opening the
// selected source, the block-dump image, the cached disc type and the new-disc callback.
#pragma once

#include "PluginAbi.h"

#include <stdint.h>

// Opens the selected disc source; true on success.
extern bool cdvdSourceOpen();
// Closes and frees the block-dump image being written, if any.
extern void cdvdBlockDumpRelease();
// The cached disc type, -1 = unknown.
extern int32_t cdvdDiscType;
// Registered with CDVDnewDiskCB after loading.
extern PluginCallbackFn cdvdOnNewDisc;

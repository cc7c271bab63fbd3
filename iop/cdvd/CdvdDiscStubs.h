// Stand-ins for the CDVD drive's parts that the disc sources call until the drive exists: the
// new-disc callback and the virtual tray; delete with the drive.
#pragma once

#include "PluginAbi.h"

// Handed to the active source's newDiskCB when it opens.
extern PluginCallbackFn cdvdOnNewDisc;
// Opens the virtual disc tray.
extern void cdvdTrayOpen();

// The PS1-mode CD-ROM controller at 0x1f801800-0x1f801803: its registers, commands, sector
// reads on the active disc source and DMA channel 3. The register routines, the two event
// handlers and the channel start are declared in iop/IopDevices.h.
#pragma once

#include "CdromState.h"

class StateStream;

// IOP cycles per sector at single speed.
extern u32 cdromReadTime;

extern void cdromWriteCommand();
// Starts the source read of setSector.
extern void cdromReadTrack();
// The savestate section "cdrom", checked on load.
extern void cdromStateFreeze(StateStream& stream);

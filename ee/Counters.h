// The EE timers and the hsync/vsync generators.
#pragma once

#include "Utilities/Types.h"

class StateStream;

extern void eeCountersReset();
// Recomputes the video timing from the settings and the GS mode.
extern void UpdateVSyncRate();
// The timers' own savestate block (no tag of its own).
extern void eeCountersFreeze(StateStream& stream);

// The timer pages 0x10000000 and 0x10001000: the 32-bit value a read of the register holding
// addr sees (narrower reads take their bytes of it), and the writes of each width.
extern u32 eeCounterRead(u32 addr);
extern void eeCounterWrite8(u32 addr, u8 value);
extern void eeCounterWrite16(u32 addr, u16 value);
extern void eeCounterWrite32(u32 addr, u32 value);

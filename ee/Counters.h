// The EE timers and the hsync/vsync generators.
#pragma once

class StateStream;

extern void eeCountersReset();
// Recomputes the video timing from the settings and the GS mode.
extern void UpdateVSyncRate();
// The timers' own savestate block (no tag of its own).
extern void eeCountersFreeze(StateStream& stream);

// The EE timers and the hsync/vsync generators.
#pragma once

extern void eeCountersReset();

// Stand-ins for what the core thread's application side uses of the frame limiter and the
// global commands before those exist; delete with them.
#pragma once

// The frame limiter's mode: 0 nominal, 1 turbo, 2 slow motion.
extern int frameLimiterMode;

// The per-vsync work of the GUI: so far only the frame-rate meter's record, on the GUI thread
// while the core thread holds an active machine.
void LogicalVsync();

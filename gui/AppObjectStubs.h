// Stand-ins for what the core thread's application side uses of the frame rate and the global
// commands before those exist; delete with them.
#pragma once

// The frame limiter's mode: 0 nominal, 1 turbo, 2 slow motion.
extern int frameLimiterMode;

// The per-vsync work of the GUI: nothing yet.
void LogicalVsync();

// The frame-time monitor: only its resets are counted.
void ResetFrameTimeMonitor();
extern int frameTimeMonitorResets;

// Stand-ins for what the core thread's application side uses of the frame limiter and the
// global commands before those exist; delete with them.
#pragma once

// The per-vsync work of the GUI: so far only the frame-rate meter's record, on the GUI thread
// while the core thread holds an active machine.
void LogicalVsync();

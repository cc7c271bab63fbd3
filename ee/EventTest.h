// The EE event test and the cycle bookkeeping it shares with the IOP: the interpreter runs
// the test from its branches, the CPU reset sets the bookkeeping's start values.
#pragma once

#include "Utilities/Types.h"

// The cycle at which the engine must run the event test next.
extern u32 eeNextEventCycle;
// EE cycles the IOP has not run yet, and the EE cycle of the last synchronisation.
extern s32 iopPendingEeCycles;
extern u32 iopLastSyncEeCycle;

extern void eeEventTest();

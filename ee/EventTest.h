// The EE event test and the cycle bookkeeping it shares with the IOP: the interpreter runs
// the test from its branches, the CPU reset sets the bookkeeping's start values.
#pragma once

#include "Utilities/Types.h"

// The cycle at which the engine must run the event test next.
extern u32 eeNextEventCycle;
// EE cycles the IOP has not run yet, and the EE cycle of the last synchronisation.
extern s32 iopPendingEeCycles;
extern u32 iopLastSyncEeCycle;

// True while the event test runs: interrupt raisers and the IOP's interrupt test read it.
extern bool eeInEventTest;

// The IOP's slice, shared with the EE's scheduling: EE cycles the IOP may still run, the cycles
// taken back from that budget when an EE event must run soon, and whether the IOP must run at
// the next event test.
extern s32 iopCycleBudget;
extern s32 iopCycleBudgetBreak;
extern bool iopEventRequest;

extern void eeEventTest();

// The R5900's system control coprocessor in the interpreter: COP0 moves with the lazily advanced
// Count and performance counters, the COP0 branches, ERET, EI/DI and the 48-entry TLB, whose
// entries take effect by being mapped into the virtual page map.
#pragma once

#include "R5900Ops.h"
#include "Utilities/Types.h"

// The Status bits MFC0 lets the guest see.
static const u32 STATUS_READ_MASK = 0xf0c79c1f;

// eeRegs.cycle at the last update of Count, and of PCR0 and PCR1 (saved in section "Cycles").
extern u32 eeCountLastCycle;
extern u32 eePerfLastCycle[2];

// Map or unmap the pages of one TLB entry as it stands in eeTlb; the savestate load maps all 48.
void cop0MapTlbEntry(int index);
void cop0UnmapTlbEntry(int index);
// Fills entry index from PageMask, EntryHi, EntryLo0 and EntryLo1 and maps it.
void cop0WriteTlbEntry(int index);

// Fastcall: recompiled code calls it with the value in ECX.
void __attribute__((fastcall)) cop0WriteStatus(u32 value);
void cop0UpdatePerfCounters();
void cop0CheckPerfModes();

// The taken/not-taken protocol the COP0 and FPU condition branches share: a taken branch runs
// its delay slot and commits its target; only the interpreter's provider then folds the cycle
// eighths and runs the event test. A not-taken likely branch skips its delay slot.
void cop0ConditionBranch(bool taken, bool likely);


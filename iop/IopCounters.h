// The IOP's six root counters and the SPU2 and USB pseudo-counters: counts are computed on demand
// from the cycle at which they were last valid; the counters tell the IOP event scheduler when the
// nearest target or overflow falls due. The hardware registers read and write them, the EE event
// test feeds in the HBlank and VBlank edges that clock and gate them.
#pragma once

#include "Utilities/Types.h"

class StateStream;

// One counter, saved verbatim (40 bytes).
struct IopCounter
{
	u64 count;       // count at startCycle
	u64 target;      // with IOP_COUNTER_TARGET_PASSED: no target match until rewritten or overflowed
	u32 mode;        // the mode register plus IOP_COUNTER_STOPPED
	u32 rate;        // IOP cycles per count; IOP_COUNTER_NOT_CLOCKED: not clocked by IOP cycles
	u32 interrupt;   // the I_STAT bit the counter raises
	u32 startCycle;  // IOP cycle at which count was valid
	u32 cycleDelta;  // period in IOP cycles (pseudo-counters only)
	u32 spare;
};
static_assert(sizeof(IopCounter) == 40, "the savestate's counter record");

static const u32 IOP_COUNTER_COUNT = 8;       // 0-5 the counters, 6 SPU2, 7 USB
static const u32 IOP_COUNTER_SPU2 = 6;
static const u32 IOP_COUNTER_USB = 7;
static const u32 IOP_COUNTER_NOT_CLOCKED = 8193;
static const u32 IOP_COUNTER_STOPPED = 0x10000000;  // mode bit: stopped by its gate
static const u64 IOP_COUNTER_TARGET_PASSED = 1ull << 36;

extern IopCounter iopCounters[IOP_COUNTER_COUNT];
// Bit 0: counter 0's gate is enabled (HBlank edges wanted).
extern u8 iopHBlankGates;
// Bit 1: counter 1's gate, bit 3: counter 3's (VBlank edges wanted).
extern u8 iopVBlankGates;

extern void psxCounterSet(u32 n);
extern void psxCounterUpdateGates();

extern u16 psxCounterRead16(u32 n);
extern u32 psxCounterRead32(u32 n);
extern u64 psxCounterRead64(u32 n);
// Returns the mode, then clears the reached bits 11 and 12 and sets bit 10.
extern u32 psxCounterReadMode(u32 n);

extern void psxCounterWriteCount16(u32 n, u32 value);
extern void psxCounterWriteCount32(u32 n, u32 value);
extern void psxCounterWriteTarget16(u32 n, u32 value);
extern void psxCounterWriteTarget32(u32 n, u32 value);
extern void psxCounterWriteMode(u32 n, u32 value);

// Edges from the EE event test.
extern void psxCounterBlankStart(u32 n);
extern void psxCounterGateStart(u32 n);
extern void psxCounterGateEnd(u32 n);

// Savestate section "iopCounters".
extern void psxCounterStateFreeze(StateStream& stream);

// The IOP cycle of the last full update and the IOP cycles from it to the next counter event.
extern u32 iopCounterLastUpdate;
extern s32 iopCounterNextDelta;
// Run by psxHwReset.
extern void psxCounterInit();
// Brings the counters to the current cycle; reschedules them and lowers iopNextEventCycle.
extern void psxCounterUpdate();

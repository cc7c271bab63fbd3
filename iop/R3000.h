// The IOP register file, at the layout its recompiler and the savestate fix; the trace prefix
// reads its pc and cycle counter.
#pragma once

#include "Utilities/Types.h"

#include <cstddef>

struct R3000Registers
{
	u32 gpr[32];
	u32 hi;
	u32 lo;
	u32 cop0[32];
	u32 cop2Data[32];
	u32 cop2Ctrl[32];
	u32 pc;
	u32 code;
	u32 cycle;
	u32 pendingEvents;
	u32 eventStart[32];
	u32 eventDelta[32];
};

static_assert(sizeof(R3000Registers) == 792, "R3000Registers layout is fixed by savestates");
static_assert(offsetof(R3000Registers, pc) == 0x208 && offsetof(R3000Registers, cycle) == 0x210, "iopRegs layout");

extern R3000Registers iopRegs;

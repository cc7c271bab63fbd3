// The COP2 macro-mode upper instructions of VU0: one routine V<name> per upper row of VuOps.h
// (the ADD, SUB, MUL, MADD and MSUB families with their accumulator twins, MAX, MINI, ITOF,
// FTOI, the outer products, ABS, CLIP and NOP). Each decodes the EE's current instruction word
// and changes vu0Regs at once, VI16 and VI17 included; the COP2 dispatch tables hold them.
#pragma once

#include "VuOps.h"

namespace Cop2Interp
{
#define VU_MACRO_DECLARE(name, slot, usage, mode, kind) void V##name();
	VU_UPPER_OPS(VU_MACRO_DECLARE)
	VU_UPPER_FD_OPS(VU_MACRO_DECLARE)
#undef VU_MACRO_DECLARE
}

// Interpreter routines of the R5900 FPU (COP1), the `interpreterOp` slots of the COP1, COP1_BC1,
// COP1_S and COP1_W records and of LWC1/SWC1. Every routine decodes eeRegs.code.
#pragma once

#include "R5900Ops.h"
#include "Utilities/Types.h"

// Zero and denormals become a zero of their sign, infinities and NaNs the largest finite value.
// Inline: the VU lane loops clamp every operand.
inline u32 fpuClamp(u32 bits)
{
	const u32 exponent = (bits >> 23) & 0xff;
	if (exponent == 0)
		return bits & 0x80000000u;
	if (exponent == 0xff)
		return (bits & 0x80000000u) | 0x7f7fffffu;
	return bits;
}


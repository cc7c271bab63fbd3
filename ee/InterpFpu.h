// Interpreter routines of the R5900 FPU (COP1), the `interpreterOp` slots of the COP1, COP1_BC1,
// COP1_S and COP1_W records and of LWC1/SWC1. Every routine decodes eeRegs.code.
#pragma once

#include "R5900Ops.h"
#include "Utilities/Types.h"

// Zero and denormals become a zero of their sign, infinities and NaNs the largest finite value.
u32 fpuClamp(u32 bits);


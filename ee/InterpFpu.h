// Interpreter routines of the R5900 FPU (COP1), the `interpreterOp` slots of the COP1, COP1_BC1,
// COP1_S and COP1_W records and of LWC1/SWC1. Every routine decodes eeRegs.code.
#pragma once

#include "Utilities/Types.h"

// Zero and denormals become a zero of their sign, infinities and NaNs the largest finite value.
u32 fpuClamp(u32 bits);

namespace R5900Interp
{
	void MFC1();
	void CFC1();
	void MTC1();
	void CTC1();
	void BC1F();
	void BC1T();
	void BC1FL();
	void BC1TL();
	void LWC1();
	void SWC1();

	void ADD_S();
	void SUB_S();
	void MUL_S();
	void DIV_S();
	void SQRT_S();
	void ABS_S();
	void MOV_S();
	void NEG_S();
	void RSQRT_S();
	void ADDA_S();
	void SUBA_S();
	void MULA_S();
	void MADD_S();
	void MSUB_S();
	void MADDA_S();
	void MSUBA_S();
	void CVT_W();
	void MAX_S();
	void MIN_S();
	void C_F();
	void C_EQ();
	void C_LT();
	void C_LE();
	void CVT_S();
}

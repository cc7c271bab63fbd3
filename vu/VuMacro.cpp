// The COP2 macro upper routines (see VuMacro.h): the FMAC core shared with the micro-mode upper
// handlers, under the macro flag policy, one routine per row of the list.
#include "VuMacro.h"

#include "VuFloat.h"
#include "VuFmacCore.h"
#include "ee/R5900.h"

namespace
{
	void copyCode()
	{
		vu0Regs.code = eeRegs.code;
	}

	template <VuFmacOp op, VuOperandForm form, bool toAcc>
	void fmac()
	{
		copyCode();
		vuFmacRun<op, form, toAcc, VuFlagPolicy::Macro>(vu0Regs);
	}

	template <bool max, VuOperandForm form>
	void maxMini()
	{
		copyCode();
		vuMaxMiniRun<max, form>(vu0Regs);
	}

	template <int shift>
	void itof()
	{
		copyCode();
		vuItofRun<shift>(vu0Regs);
	}

	template <int shift>
	void ftoi()
	{
		copyCode();
		vuFtoiRun<shift>(vu0Regs);
	}

	template <bool msub>
	void outer()
	{
		copyCode();
		vuFmacOuterRun<msub, VuFlagPolicy::Macro>(vu0Regs);
	}

	// ABS changes no flag.
	void absolute()
	{
		copyCode();
		vuOpAbs(vu0Regs);
	}

	void clip()
	{
		copyCode();
		vuClipRun(vu0Regs);
	}

	constexpr bool toAccFd = false;
	constexpr bool toAccAcc = true;
}

// The routine of a row's kind (see VuOps.h).
#define VU_MACRO_FMAC(op, form, dst) fmac<VuFmacOp::op, VuOperandForm::form, toAcc##dst>
#define VU_MACRO_MAXMINI(max, form) maxMini<max, VuOperandForm::form>
#define VU_MACRO_ITOF(shift) itof<shift>
#define VU_MACRO_FTOI(shift) ftoi<shift>
#define VU_MACRO_OPMSUB outer<true>
#define VU_MACRO_OPMULA outer<false>
#define VU_MACRO_ABS absolute
#define VU_MACRO_CLIP clip
#define VU_MACRO_NOP copyCode
#define VU_MACRO_DEFINE(name, slot, usage, mode, kind) \
	void V##name() \
	{ \
		VU_MACRO_##kind(); \
	}

namespace Cop2Interp
{
	VU_UPPER_OPS(VU_MACRO_DEFINE)
	VU_UPPER_FD_OPS(VU_MACRO_DEFINE)
}

// The COP2 macro FMAC handlers (see VuMacro.h): the FMAC core shared with the micro-mode upper
// handlers, under the macro flag policy.
#include "VuMacro.h"

#include "VuFmacCore.h"
#include "ee/R5900.h"

namespace
{
	template <VuFmacOp op, VuOperandForm form, bool toAcc>
	void run()
	{
		vu0Regs.code = eeRegs.code;
		vuFmacRun<op, form, toAcc, VuFlagPolicy::Macro>(vu0Regs);
	}
}

namespace Cop2Interp
{

void VADD() { run<VuFmacOp::Add, VuOperandForm::Vector, false>(); }
void VADDi() { run<VuFmacOp::Add, VuOperandForm::I, false>(); }
void VADDq() { run<VuFmacOp::Add, VuOperandForm::Q, false>(); }
void VADDx() { run<VuFmacOp::Add, VuOperandForm::X, false>(); }
void VADDy() { run<VuFmacOp::Add, VuOperandForm::Y, false>(); }
void VADDz() { run<VuFmacOp::Add, VuOperandForm::Z, false>(); }
void VADDw() { run<VuFmacOp::Add, VuOperandForm::W, false>(); }
void VSUB() { run<VuFmacOp::Sub, VuOperandForm::Vector, false>(); }
void VSUBi() { run<VuFmacOp::Sub, VuOperandForm::I, false>(); }
void VSUBq() { run<VuFmacOp::Sub, VuOperandForm::Q, false>(); }
void VSUBx() { run<VuFmacOp::Sub, VuOperandForm::X, false>(); }
void VSUBy() { run<VuFmacOp::Sub, VuOperandForm::Y, false>(); }
void VSUBz() { run<VuFmacOp::Sub, VuOperandForm::Z, false>(); }
void VSUBw() { run<VuFmacOp::Sub, VuOperandForm::W, false>(); }
void VMUL() { run<VuFmacOp::Mul, VuOperandForm::Vector, false>(); }
void VMULi() { run<VuFmacOp::Mul, VuOperandForm::I, false>(); }
void VMULq() { run<VuFmacOp::Mul, VuOperandForm::Q, false>(); }
void VMULx() { run<VuFmacOp::Mul, VuOperandForm::X, false>(); }
void VMULy() { run<VuFmacOp::Mul, VuOperandForm::Y, false>(); }
void VMULz() { run<VuFmacOp::Mul, VuOperandForm::Z, false>(); }
void VMULw() { run<VuFmacOp::Mul, VuOperandForm::W, false>(); }
void VMADD() { run<VuFmacOp::Madd, VuOperandForm::Vector, false>(); }
void VMADDi() { run<VuFmacOp::Madd, VuOperandForm::I, false>(); }
void VMADDq() { run<VuFmacOp::Madd, VuOperandForm::Q, false>(); }
void VMADDx() { run<VuFmacOp::Madd, VuOperandForm::X, false>(); }
void VMADDy() { run<VuFmacOp::Madd, VuOperandForm::Y, false>(); }
void VMADDz() { run<VuFmacOp::Madd, VuOperandForm::Z, false>(); }
void VMADDw() { run<VuFmacOp::Madd, VuOperandForm::W, false>(); }
void VMSUB() { run<VuFmacOp::Msub, VuOperandForm::Vector, false>(); }
void VMSUBi() { run<VuFmacOp::Msub, VuOperandForm::I, false>(); }
void VMSUBq() { run<VuFmacOp::Msub, VuOperandForm::Q, false>(); }
void VMSUBx() { run<VuFmacOp::Msub, VuOperandForm::X, false>(); }
void VMSUBy() { run<VuFmacOp::Msub, VuOperandForm::Y, false>(); }
void VMSUBz() { run<VuFmacOp::Msub, VuOperandForm::Z, false>(); }
void VMSUBw() { run<VuFmacOp::Msub, VuOperandForm::W, false>(); }
void VADDA() { run<VuFmacOp::Add, VuOperandForm::Vector, true>(); }
void VADDAi() { run<VuFmacOp::Add, VuOperandForm::I, true>(); }
void VADDAq() { run<VuFmacOp::Add, VuOperandForm::Q, true>(); }
void VADDAx() { run<VuFmacOp::Add, VuOperandForm::X, true>(); }
void VADDAy() { run<VuFmacOp::Add, VuOperandForm::Y, true>(); }
void VADDAz() { run<VuFmacOp::Add, VuOperandForm::Z, true>(); }
void VADDAw() { run<VuFmacOp::Add, VuOperandForm::W, true>(); }
void VSUBA() { run<VuFmacOp::Sub, VuOperandForm::Vector, true>(); }
void VSUBAi() { run<VuFmacOp::Sub, VuOperandForm::I, true>(); }
void VSUBAq() { run<VuFmacOp::Sub, VuOperandForm::Q, true>(); }
void VSUBAx() { run<VuFmacOp::Sub, VuOperandForm::X, true>(); }
void VSUBAy() { run<VuFmacOp::Sub, VuOperandForm::Y, true>(); }
void VSUBAz() { run<VuFmacOp::Sub, VuOperandForm::Z, true>(); }
void VSUBAw() { run<VuFmacOp::Sub, VuOperandForm::W, true>(); }
void VMULA() { run<VuFmacOp::Mul, VuOperandForm::Vector, true>(); }
void VMULAi() { run<VuFmacOp::Mul, VuOperandForm::I, true>(); }
void VMULAq() { run<VuFmacOp::Mul, VuOperandForm::Q, true>(); }
void VMULAx() { run<VuFmacOp::Mul, VuOperandForm::X, true>(); }
void VMULAy() { run<VuFmacOp::Mul, VuOperandForm::Y, true>(); }
void VMULAz() { run<VuFmacOp::Mul, VuOperandForm::Z, true>(); }
void VMULAw() { run<VuFmacOp::Mul, VuOperandForm::W, true>(); }
void VMADDA() { run<VuFmacOp::Madd, VuOperandForm::Vector, true>(); }
void VMADDAi() { run<VuFmacOp::Madd, VuOperandForm::I, true>(); }
void VMADDAq() { run<VuFmacOp::Madd, VuOperandForm::Q, true>(); }
void VMADDAx() { run<VuFmacOp::Madd, VuOperandForm::X, true>(); }
void VMADDAy() { run<VuFmacOp::Madd, VuOperandForm::Y, true>(); }
void VMADDAz() { run<VuFmacOp::Madd, VuOperandForm::Z, true>(); }
void VMADDAw() { run<VuFmacOp::Madd, VuOperandForm::W, true>(); }
void VMSUBA() { run<VuFmacOp::Msub, VuOperandForm::Vector, true>(); }
void VMSUBAi() { run<VuFmacOp::Msub, VuOperandForm::I, true>(); }
void VMSUBAq() { run<VuFmacOp::Msub, VuOperandForm::Q, true>(); }
void VMSUBAx() { run<VuFmacOp::Msub, VuOperandForm::X, true>(); }
void VMSUBAy() { run<VuFmacOp::Msub, VuOperandForm::Y, true>(); }
void VMSUBAz() { run<VuFmacOp::Msub, VuOperandForm::Z, true>(); }
void VMSUBAw() { run<VuFmacOp::Msub, VuOperandForm::W, true>(); }

// VABS changes no flag.
void VABS()
{
	vu0Regs.code = eeRegs.code;
	vuOpAbs(vu0Regs);
}

} // namespace Cop2Interp

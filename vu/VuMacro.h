// The COP2 macro-mode FMAC arithmetic of VU0: VABS and the ADD, SUB, MUL, MADD and MSUB families
// with their accumulator twins in the plain, i, q and broadcast forms. Each handler decodes the
// EE's current instruction word and changes vu0Regs at once, VI16 and VI17 included; the COP2
// dispatch tables hold them.
#pragma once

namespace Cop2Interp
{
	void VADD(); void VADDi(); void VADDq(); void VADDx(); void VADDy(); void VADDz(); void VADDw();
	void VSUB(); void VSUBi(); void VSUBq(); void VSUBx(); void VSUBy(); void VSUBz(); void VSUBw();
	void VMUL(); void VMULi(); void VMULq(); void VMULx(); void VMULy(); void VMULz(); void VMULw();
	void VMADD(); void VMADDi(); void VMADDq(); void VMADDx(); void VMADDy(); void VMADDz(); void VMADDw();
	void VMSUB(); void VMSUBi(); void VMSUBq(); void VMSUBx(); void VMSUBy(); void VMSUBz(); void VMSUBw();
	void VADDA(); void VADDAi(); void VADDAq(); void VADDAx(); void VADDAy(); void VADDAz(); void VADDAw();
	void VSUBA(); void VSUBAi(); void VSUBAq(); void VSUBAx(); void VSUBAy(); void VSUBAz(); void VSUBAw();
	void VMULA(); void VMULAi(); void VMULAq(); void VMULAx(); void VMULAy(); void VMULAz(); void VMULAw();
	void VMADDA(); void VMADDAi(); void VMADDAq(); void VMADDAx(); void VMADDAy(); void VMADDAz(); void VMADDAw();
	void VMSUBA(); void VMSUBAi(); void VMSUBAq(); void VMSUBAx(); void VMSUBAy(); void VMSUBAz(); void VMSUBAw();
	void VABS();
}

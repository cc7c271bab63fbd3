// The IOP interpreter's instruction routines, shared between the files of the instruction
// families and the dispatch tables in IopInterpCore.cpp. Each works on iopRegs.code.
#pragma once

namespace R3000Interp
{
	// Branches, jumps, exceptions and COP0 (IopInterpCore.cpp).
	void J();
	void JAL();
	void JR();
	void JALR();
	void BEQ();
	void BNE();
	void BLEZ();
	void BGTZ();
	void BLTZ();
	void BGEZ();
	void BLTZAL();
	void BGEZAL();
	void SYSCALL();
	void BREAK();
	void MFC0();
	void MTC0();
	void RFE();
	// Prints "psx: Unimplemented op %x" and changes nothing.
	void Unknown();

	// ALU, shifts, multiply and divide (IopInterpInteger.cpp).
	void ADDI();
	void SLTI();
	void SLTIU();
	void ANDI();
	void ORI();
	void XORI();
	void LUI();
	void SLL();
	void SRL();
	void SRA();
	void SLLV();
	void SRLV();
	void SRAV();
	void MFHI();
	void MTHI();
	void MFLO();
	void MTLO();
	void MULT();
	void MULTU();
	void DIV();
	void DIVU();
	void ADD();
	void SUB();
	void AND();
	void OR();
	void XOR();
	void NOR();
	void SLT();
	void SLTU();

	// Loads and stores (IopInterpInteger.cpp).
	void LB();
	void LH();
	void LWL();
	void LW();
	void LBU();
	void LHU();
	void LWR();
	void SB();
	void SH();
	void SWL();
	void SW();
	void SWR();
}

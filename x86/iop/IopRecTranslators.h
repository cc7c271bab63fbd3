// The IOP recompiler's instruction translators, shared between the family files and the
// translator tables (IopRecTables.cpp). Each reads the word from iopRegs.code while
// iopRecCompileBlock or a branch translator walks the block.
#pragma once

#include "IopRecCore.h"

// The import-stub hook of an ADDIU $0 word 0x2400nnnn (IopRecTables.cpp).
void iopRecImportStubHook();

namespace IopRec
{
	// ALU, shifts, HI/LO, multiply and divide (IopRecAlu.cpp).
	void ADDI();
	void ADDIU();
	void SLTI();
	void SLTIU();
	void ANDI();
	void ORI();
	void XORI();
	void LUI();
	void ADDU();
	void SUBU();
	void AND();
	void OR();
	void XOR();
	void NOR();
	void SLT();
	void SLTU();
	void SLL();
	void SRL();
	void SRA();
	void SLLV();
	void SRLV();
	void SRAV();
	void MFHI();
	void MFLO();
	void MTHI();
	void MTLO();
	void MULT();
	void MULTU();
	void DIV();
	void DIVU();

	// Loads and stores (IopRecLoadStore.cpp).
	void LB();
	void LBU();
	void LH();
	void LHU();
	void LW();
	void SB();
	void SH();
	void SW();
	void LWL();
	void LWR();
	void SWL();
	void SWR();

	// Jumps, branches, COP0 and exceptions (IopRecBranch.cpp).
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
	void MFC0();
	void MTC0();
	void RFE();
	void SYSCALL();
	void BREAK();
}

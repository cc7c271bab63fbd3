// Recompile entries of the R5900 instruction records (the recompilerOp slot): each
// translates the instruction in eeRegs.code at the compile pc.
#pragma once

namespace R5900Rec
{
	// Integer ALU
	void ADD();
	void DADD();
	void SUB();
	void DSUB();
	void AND();
	void OR();
	void XOR();
	void NOR();
	void SLT();
	void SLTU();
	void ADDI();
	void DADDI();
	void SLTI();
	void SLTIU();
	void ANDI();
	void ORI();
	void XORI();
	// Moves, multiply and divide
	void LUI();
	void MFHI();
	void MFLO();
	void MTHI();
	void MTLO();
	void MFHI1();
	void MFLO1();
	void MTHI1();
	void MTLO1();
	void MOVZ();
	void MOVN();
	void MULT();
	void MULTU();
	void MULT1();
	void MULTU1();
	void DIV();
	void DIVU();
	void DIV1();
	void DIVU1();
	void MADD();
	void MADDU();
	void MADD1();
	void MADDU1();
	// Shifts
	void SLL();
	void SRL();
	void SRA();
	void SLLV();
	void SRLV();
	void SRAV();
	void DSLL();
	void DSRL();
	void DSRA();
	void DSLL32();
	void DSRL32();
	void DSRA32();
	void DSLLV();
	void DSRLV();
	void DSRAV();
}

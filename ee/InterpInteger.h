// Interpreter routines of the R5900 integer instructions (arithmetic, logic, shifts, multiply
// and divide, HI/LO and SA moves, loads and stores, SYSCALL with its DECI2 service, BREAK and
// the traps), the `interpreterOp` of their opcode records. Every routine decodes eeRegs.code.
#pragma once

#include "Utilities/Types.h"

// DECI2 debug-channel state, saved with the machine and cleared by the CPU reset.
extern u32 deci2Addr;
extern u32 deci2Handler;
extern char deci2Buffer[256];

extern void deci2Reset();
// The DECI2 service behind SYSCALL; block is the host view of the guest's argument block,
// null when it is not in memory.
extern void Deci2Call(u32 type, const u32* block);

// Reads a word for a load outside this family (LWC1). False when the access raised a guest
// exception: the load must then leave its destination alone.
extern bool intLoadWord(u32 addr, u32& value);

// Longest zero-terminated guest text the interpreter reads for printing.
static const u32 GUEST_TEXT_MAX = 0x10000;

namespace R5900Interp
{
	// Fillers of the decode tables.
	void Unknown();
	void MMI_Unknown();
	void COP0_Unknown();
	void COP1_Unknown();

	void ADDI();
	void ADDIU();
	void DADDI();
	void DADDIU();
	void SLTI();
	void SLTIU();
	void ANDI();
	void ORI();
	void XORI();
	void LUI();

	void ADD();
	void ADDU();
	void SUB();
	void SUBU();
	void DADD();
	void DADDU();
	void DSUB();
	void DSUBU();
	void AND();
	void OR();
	void XOR();
	void NOR();
	void SLT();
	void SLTU();
	void MOVZ();
	void MOVN();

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

	void MULT();
	void MULTU();
	void DIV();
	void DIVU();
	void MFHI();
	void MTHI();
	void MFLO();
	void MTLO();

	void MFSA();
	void MTSA();
	void MTSAB();
	void MTSAH();

	void LB();
	void LBU();
	void LH();
	void LHU();
	void LW();
	void LWU();
	void LD();
	void LQ();
	void SB();
	void SH();
	void SW();
	void SD();
	void SQ();
	void LWL();
	void LWR();
	void SWL();
	void SWR();
	void LDL();
	void LDR();
	void SDL();
	void SDR();

	void SYSCALL();
	void BREAK();

	void TGE();
	void TGEU();
	void TLT();
	void TLTU();
	void TEQ();
	void TNE();
	void TGEI();
	void TGEIU();
	void TLTI();
	void TLTIU();
	void TEQI();
	void TNEI();

	void SYNC();
	void CACHE();
	void PREF();
	void COP2();
}

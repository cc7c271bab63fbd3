// The R5900 instruction catalogue: one record per instruction, decode class and filler, and the 15
// decode tables that the interpreter, the recompiler and the disassembler all walk.
#pragma once

#include "R5900.h"

#include <array>
#include <string>

struct R5900OpcodeInfo
{
	char name[16];    // mnemonic ("ADDIU", "C_EQ") or class name ("SPECIAL", "COP1_S"), NUL-padded
	s32 cycles;       // cost in eighths of an EE cycle; the interpreter adds only the low byte
	// Class records only: the entry of the next table level selected by eeRegs.code.
	const R5900OpcodeInfo* (*selectSubclass)();
	void (*interpreterOp)();                     // executes the instruction held in eeRegs.code
	void (*recompilerOp)();                      // translates the instruction at the compile pc
	void (*disassemblerOp)(std::string& out);    // appends the instruction's assembler text
};

static_assert(sizeof(R5900OpcodeInfo) == 36, "R5900OpcodeInfo layout");

// The decode tables, each indexed by one field of the instruction word; records are held by value.
struct R5900OpTableSet
{
	std::array<R5900OpcodeInfo, 64> standard;  // bits 31-26
	std::array<R5900OpcodeInfo, 64> special;   // bits 5-0
	std::array<R5900OpcodeInfo, 32> regimm;    // bits 20-16
	std::array<R5900OpcodeInfo, 64> mmi;       // bits 5-0
	std::array<R5900OpcodeInfo, 32> mmi0;      // bits 10-6
	std::array<R5900OpcodeInfo, 32> mmi1;      // bits 10-6
	std::array<R5900OpcodeInfo, 32> mmi2;      // bits 10-6
	std::array<R5900OpcodeInfo, 32> mmi3;      // bits 10-6
	std::array<R5900OpcodeInfo, 32> cop0;      // bits 25-21
	std::array<R5900OpcodeInfo, 32> cop0Bc0;   // bits 17-16: only entries 0-3 are reachable
	std::array<R5900OpcodeInfo, 64> cop0C0;    // bits 5-0
	std::array<R5900OpcodeInfo, 32> cop1;      // bits 25-21
	std::array<R5900OpcodeInfo, 32> cop1Bc1;   // bits 20-16
	std::array<R5900OpcodeInfo, 64> cop1S;     // bits 5-0
	std::array<R5900OpcodeInfo, 64> cop1W;     // bits 5-0
};

extern const R5900OpTableSet r5900OpTables;

// The selectors of the class records; each reads its field from eeRegs.code.
namespace r5900SubclassDecoder
{
	const R5900OpcodeInfo* SPECIAL();
	const R5900OpcodeInfo* REGIMM();
	const R5900OpcodeInfo* MMI();
	const R5900OpcodeInfo* MMI0();
	const R5900OpcodeInfo* MMI1();
	const R5900OpcodeInfo* MMI2();
	const R5900OpcodeInfo* MMI3();
	const R5900OpcodeInfo* COP0();
	const R5900OpcodeInfo* COP0_BC0();
	const R5900OpcodeInfo* COP0_C0();
	const R5900OpcodeInfo* COP1();
	const R5900OpcodeInfo* COP1_BC1();
	const R5900OpcodeInfo* COP1_S();
	const R5900OpcodeInfo* COP1_W();
}

// The decode walk for the word in eeRegs.code (store it there first): the standard table by
// bits 31-26, then each class record's selector until an instruction record or a filler.
inline const R5900OpcodeInfo& r5900DecodeOp()
{
	const R5900OpcodeInfo* op = &r5900OpTables.standard[eeRegs.code >> 26];
	while (op->selectSubclass)
		op = op->selectSubclass();
	return *op;
}


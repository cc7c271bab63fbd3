// The R5900 instruction catalogue: one record per instruction, decode class and filler of the list
// in R5900Ops.h, and the 15 decode tables that the interpreter, the recompiler and the
// disassembler all walk.
#pragma once

#include "R5900.h"
#include "R5900Ops.h"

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

// The decode tables of R5900_TABLES, each indexed by one field of the instruction word; records
// are held by value.
struct R5900OpTableSet
{
#define R5900_TABLE_MEMBER(table, size, ...) std::array<R5900OpcodeInfo, size> table;
	R5900_TABLES(R5900_TABLE_MEMBER)
#undef R5900_TABLE_MEMBER
};

extern const R5900OpTableSet r5900OpTables;

// The selectors of the class records; each reads its field from eeRegs.code.
namespace r5900SubclassDecoder
{
#define R5900_SELECTOR_DECLARE(table, slot, name, subtable) const R5900OpcodeInfo* name();
	R5900_CLASSES(R5900_SELECTOR_DECLARE)
#undef R5900_SELECTOR_DECLARE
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


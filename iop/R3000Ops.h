// The R3000A instruction list: one row per instruction of the decode tables, from which the
// interpreter's tables and declarations (iop/IopInterpCore.cpp, IopInterpOps.h), the
// recompiler's (x86/iop/IopRecTables.cpp, IopRecTranslators.h) and the trace disassembler's
// tables (debug/IopTraceDisasm.cpp) are generated. A new instruction is one row; a new engine
// adds a column.
#pragma once

// The decode tables: X(table, size, shift, mask), the slot being (word >> shift) & mask.
#define R3000_TABLES(X) \
	X(main, 64, 26, 0x3f) \
	X(special, 64, 0, 0x3f) \
	X(regimm, 32, 16, 0x1f) \
	X(cop0, 32, 21, 0x1f) \
	X(cop2, 64, 0, 0x3f) \
	X(cop2Basic, 32, 21, 0x1f)

// Decode classes, whose dispatcher Name (IopTraceDisasmName in the trace) picks the slot of
// subtable: X(table, slot, Name, subtable, rec). COP2 (the GTE) has no translator.
#define R3000_CLASSES(X) \
	X(main, 0, Special, special, RecOwn) \
	X(main, 1, Regimm, regimm, RecOwn) \
	X(main, 16, Cop0, cop0, RecOwn) \
	X(main, 18, Cop2, cop2, RecNone) \
	X(cop2, 0, Cop2Basic, cop2Basic, RecNone)

// The instructions: X(table, slot, name, interp, rec). Every one has a trace formatter named
// after it. interp is InterpOwn (R3000Interp::name), InterpShares(other) (another instruction's
// routine, which does both) or InterpNone (the interpreter's filler runs); rec is RecOwn
// (IopRec::name), RecShares(other) or RecNone (no translator: the filler).
#define R3000_OPS(X) \
	/* main: bits 31-26 */ \
	X(main, 2, J, InterpOwn, RecOwn) \
	X(main, 3, JAL, InterpOwn, RecOwn) \
	X(main, 4, BEQ, InterpOwn, RecOwn) \
	X(main, 5, BNE, InterpOwn, RecOwn) \
	X(main, 6, BLEZ, InterpOwn, RecOwn) \
	X(main, 7, BGTZ, InterpOwn, RecOwn) \
	X(main, 8, ADDI, InterpOwn, RecOwn) \
	/* no ADDI traps; the translator of ADDIU also catches the import stubs */ \
	X(main, 9, ADDIU, InterpShares(ADDI), RecOwn) \
	X(main, 10, SLTI, InterpOwn, RecOwn) \
	X(main, 11, SLTIU, InterpOwn, RecOwn) \
	X(main, 12, ANDI, InterpOwn, RecOwn) \
	X(main, 13, ORI, InterpOwn, RecOwn) \
	X(main, 14, XORI, InterpOwn, RecOwn) \
	X(main, 15, LUI, InterpOwn, RecOwn) \
	X(main, 32, LB, InterpOwn, RecOwn) \
	X(main, 33, LH, InterpOwn, RecOwn) \
	X(main, 34, LWL, InterpOwn, RecOwn) \
	X(main, 35, LW, InterpOwn, RecOwn) \
	X(main, 36, LBU, InterpOwn, RecOwn) \
	X(main, 37, LHU, InterpOwn, RecOwn) \
	X(main, 38, LWR, InterpOwn, RecOwn) \
	X(main, 40, SB, InterpOwn, RecOwn) \
	X(main, 41, SH, InterpOwn, RecOwn) \
	X(main, 42, SWL, InterpOwn, RecOwn) \
	X(main, 43, SW, InterpOwn, RecOwn) \
	X(main, 46, SWR, InterpOwn, RecOwn) \
	/* the GTE transfers are only traced */ \
	X(main, 50, LWC2, InterpNone, RecNone) \
	X(main, 58, SWC2, InterpNone, RecNone) \
	/* special: bits 5-0 */ \
	X(special, 0, SLL, InterpOwn, RecOwn) \
	X(special, 2, SRL, InterpOwn, RecOwn) \
	X(special, 3, SRA, InterpOwn, RecOwn) \
	X(special, 4, SLLV, InterpOwn, RecOwn) \
	X(special, 6, SRLV, InterpOwn, RecOwn) \
	X(special, 7, SRAV, InterpOwn, RecOwn) \
	X(special, 8, JR, InterpOwn, RecOwn) \
	X(special, 9, JALR, InterpOwn, RecOwn) \
	X(special, 12, SYSCALL, InterpOwn, RecOwn) \
	X(special, 13, BREAK, InterpOwn, RecOwn) \
	X(special, 16, MFHI, InterpOwn, RecOwn) \
	X(special, 17, MTHI, InterpOwn, RecOwn) \
	X(special, 18, MFLO, InterpOwn, RecOwn) \
	X(special, 19, MTLO, InterpOwn, RecOwn) \
	X(special, 24, MULT, InterpOwn, RecOwn) \
	X(special, 25, MULTU, InterpOwn, RecOwn) \
	X(special, 26, DIV, InterpOwn, RecOwn) \
	X(special, 27, DIVU, InterpOwn, RecOwn) \
	/* neither engine raises the overflow exception */ \
	X(special, 32, ADD, InterpOwn, RecShares(ADDU)) \
	X(special, 33, ADDU, InterpShares(ADD), RecOwn) \
	X(special, 34, SUB, InterpOwn, RecShares(SUBU)) \
	X(special, 35, SUBU, InterpShares(SUB), RecOwn) \
	X(special, 36, AND, InterpOwn, RecOwn) \
	X(special, 37, OR, InterpOwn, RecOwn) \
	X(special, 38, XOR, InterpOwn, RecOwn) \
	X(special, 39, NOR, InterpOwn, RecOwn) \
	X(special, 42, SLT, InterpOwn, RecOwn) \
	X(special, 43, SLTU, InterpOwn, RecOwn) \
	/* regimm: bits 20-16 */ \
	X(regimm, 0, BLTZ, InterpOwn, RecOwn) \
	X(regimm, 1, BGEZ, InterpOwn, RecOwn) \
	X(regimm, 16, BLTZAL, InterpOwn, RecOwn) \
	X(regimm, 17, BGEZAL, InterpOwn, RecOwn) \
	/* cop0: bits 25-21; CFC0 and CTC0 move the same registers as MFC0 and MTC0 */ \
	X(cop0, 0, MFC0, InterpOwn, RecOwn) \
	X(cop0, 2, CFC0, InterpShares(MFC0), RecShares(MFC0)) \
	X(cop0, 4, MTC0, InterpOwn, RecOwn) \
	X(cop0, 6, CTC0, InterpShares(MTC0), RecShares(MTC0)) \
	X(cop0, 16, RFE, InterpOwn, RecOwn) \
	/* cop2: bits 5-0, the GTE commands, which only the trace knows */ \
	X(cop2, 1, RTPS, InterpNone, RecNone) \
	X(cop2, 6, NCLIP, InterpNone, RecNone) \
	X(cop2, 12, OP, InterpNone, RecNone) \
	X(cop2, 16, DPCS, InterpNone, RecNone) \
	X(cop2, 17, INTPL, InterpNone, RecNone) \
	X(cop2, 18, MVMVA, InterpNone, RecNone) \
	X(cop2, 19, NCDS, InterpNone, RecNone) \
	X(cop2, 20, CDP, InterpNone, RecNone) \
	X(cop2, 22, NCDT, InterpNone, RecNone) \
	X(cop2, 27, NCCS, InterpNone, RecNone) \
	X(cop2, 28, CC, InterpNone, RecNone) \
	X(cop2, 30, NCS, InterpNone, RecNone) \
	X(cop2, 32, NCT, InterpNone, RecNone) \
	X(cop2, 40, SQR, InterpNone, RecNone) \
	X(cop2, 41, DCPL, InterpNone, RecNone) \
	X(cop2, 42, DPCT, InterpNone, RecNone) \
	X(cop2, 45, AVSZ3, InterpNone, RecNone) \
	X(cop2, 46, AVSZ4, InterpNone, RecNone) \
	X(cop2, 48, RTPT, InterpNone, RecNone) \
	X(cop2, 61, GPF, InterpNone, RecNone) \
	X(cop2, 62, GPL, InterpNone, RecNone) \
	X(cop2, 63, NCCT, InterpNone, RecNone) \
	/* cop2Basic: bits 25-21 */ \
	X(cop2Basic, 0, MFC2, InterpNone, RecNone) \
	X(cop2Basic, 2, CFC2, InterpNone, RecNone) \
	X(cop2Basic, 4, MTC2, InterpNone, RecNone) \
	X(cop2Basic, 6, CTC2, InterpNone, RecNone)

// An engine expands its column as PREFIX_##column(name): the Shares(other) form yields other's
// routine followed by R3000_OPS_DROP, which swallows (name).
#define R3000_OPS_DROP(...)

// Identifies a table in the rows of an engine's tables.
enum class R3000Table
{
#define R3000_TABLE_ID(table, ...) table,
	R3000_TABLES(R3000_TABLE_ID)
#undef R3000_TABLE_ID
};

// The slot of table in word.
constexpr unsigned r3000SlotOf(R3000Table which, unsigned word)
{
#define R3000_TABLE_SLOT(table, size, shift, mask) \
	if (which == R3000Table::table) \
		return (word >> shift) & mask;
	R3000_TABLES(R3000_TABLE_SLOT)
#undef R3000_TABLE_SLOT
	return 0;
}

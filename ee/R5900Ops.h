// The R5900 instruction list: one row per record of the decode tables, from which the records
// and slot lists (ee/R5900OpTables.cpp), the interpreter's and the recompiler's declarations
// (below, x86/ee/RecTranslators.h) and the disassembler's routines (debug/R5900OpcodeDisasm.h)
// are generated. A new instruction is one row; a new engine adds a column.
#pragma once

// The decode tables in the order of R5900OpTableSet: X(table, size, filler, shift, mask), the
// slot being (word >> shift) & mask.
#define R5900_TABLES(X) \
	X(standard, 64, Unknown, 26, 0x3f) \
	X(special, 64, Unknown, 0, 0x3f) \
	X(regimm, 32, Unknown, 16, 0x1f) \
	X(mmi, 64, MMI_Unknown, 0, 0x3f) \
	X(mmi0, 32, MMI_Unknown, 6, 0x1f) \
	X(mmi1, 32, MMI_Unknown, 6, 0x1f) \
	X(mmi2, 32, MMI_Unknown, 6, 0x1f) \
	X(mmi3, 32, MMI_Unknown, 6, 0x1f) \
	X(cop0, 32, COP0_Unknown, 21, 0x1f) \
	/* only entries 0-3 are reachable */ \
	X(cop0Bc0, 32, COP0_Unknown, 16, 0x03) \
	X(cop0C0, 64, COP0_Unknown, 0, 0x3f) \
	X(cop1, 32, COP1_Unknown, 21, 0x1f) \
	X(cop1Bc1, 32, COP1_Unknown, 16, 0x1f) \
	X(cop1S, 64, COP1_Unknown, 0, 0x3f) \
	X(cop1W, 64, COP1_Unknown, 0, 0x3f)

// The tables' names as values, for the slot-table builders of the engines that decode by the list.
enum class R5900Table
{
#define R5900_TABLE_ID(table, ...) table,
	R5900_TABLES(R5900_TABLE_ID)
#undef R5900_TABLE_ID
};

// Decode classes, whose selector r5900SubclassDecoder::name picks the slot of subtable:
// X(table, slot, name, subtable).
#define R5900_CLASSES(X) \
	X(standard, 0, SPECIAL, special) \
	X(standard, 1, REGIMM, regimm) \
	X(standard, 16, COP0, cop0) \
	X(standard, 17, COP1, cop1) \
	X(standard, 28, MMI, mmi) \
	X(mmi, 8, MMI0, mmi0) \
	X(mmi, 9, MMI2, mmi2) \
	X(mmi, 40, MMI1, mmi1) \
	X(mmi, 41, MMI3, mmi3) \
	X(cop0, 8, COP0_BC0, cop0Bc0) \
	X(cop0, 16, COP0_C0, cop0C0) \
	X(cop1, 8, COP1_BC1, cop1Bc1) \
	X(cop1, 16, COP1_S, cop1S) \
	X(cop1, 20, COP1_W, cop1W)

// The instruction records: X(table, slot, name, cycles, rec). Cycles are eighths of an EE cycle.
// R5900Interp::name executes each; R5900OpcodeDisasm::name formats each. rec is the recompile
// entry: RecOwn (R5900Rec::name), RecShares(other) (the translator of another record, which
// handles both) or RecNone (the block compiler calls the interpreter routine); its expansions are
// in x86/ee/RecTranslators.h.
#define R5900_OPS(X) \
	/* standard: bits 31-26 */ \
	X(standard, 2, J, 9, RecOwn) \
	X(standard, 3, JAL, 9, RecOwn) \
	X(standard, 4, BEQ, 11, RecOwn) \
	X(standard, 5, BNE, 11, RecOwn) \
	X(standard, 6, BLEZ, 11, RecOwn) \
	X(standard, 7, BGTZ, 11, RecOwn) \
	X(standard, 8, ADDI, 9, RecOwn) \
	X(standard, 9, ADDIU, 9, RecShares(ADDI)) \
	X(standard, 10, SLTI, 9, RecOwn) \
	X(standard, 11, SLTIU, 9, RecOwn) \
	X(standard, 12, ANDI, 9, RecOwn) \
	X(standard, 13, ORI, 9, RecOwn) \
	X(standard, 14, XORI, 9, RecOwn) \
	X(standard, 15, LUI, 9, RecOwn) \
	X(standard, 20, BEQL, 11, RecOwn) \
	X(standard, 21, BNEL, 11, RecOwn) \
	X(standard, 22, BLEZL, 11, RecOwn) \
	X(standard, 23, BGTZL, 11, RecOwn) \
	X(standard, 24, DADDI, 9, RecOwn) \
	X(standard, 25, DADDIU, 9, RecShares(DADDI)) \
	X(standard, 26, LDL, 14, RecOwn) \
	X(standard, 27, LDR, 14, RecOwn) \
	X(standard, 30, LQ, 14, RecOwn) \
	X(standard, 31, SQ, 14, RecOwn) \
	X(standard, 32, LB, 14, RecOwn) \
	X(standard, 33, LH, 14, RecOwn) \
	X(standard, 34, LWL, 14, RecOwn) \
	X(standard, 35, LW, 14, RecOwn) \
	X(standard, 36, LBU, 14, RecOwn) \
	X(standard, 37, LHU, 14, RecOwn) \
	X(standard, 38, LWR, 14, RecOwn) \
	X(standard, 39, LWU, 14, RecOwn) \
	X(standard, 40, SB, 14, RecOwn) \
	X(standard, 41, SH, 14, RecOwn) \
	X(standard, 42, SWL, 14, RecOwn) \
	X(standard, 43, SW, 14, RecOwn) \
	X(standard, 44, SDL, 14, RecOwn) \
	X(standard, 45, SDR, 14, RecOwn) \
	X(standard, 46, SWR, 14, RecOwn) \
	X(standard, 47, CACHE, 9, RecNone) \
	X(standard, 49, LWC1, 14, RecOwn) \
	X(standard, 51, PREF, 9, RecNone) \
	X(standard, 54, LQC2, 14, RecOwn) \
	X(standard, 55, LD, 14, RecOwn) \
	X(standard, 57, SWC1, 14, RecOwn) \
	X(standard, 62, SQC2, 14, RecOwn) \
	X(standard, 63, SD, 14, RecOwn) \
	/* special */ \
	X(special, 0, SLL, 9, RecOwn) \
	X(special, 2, SRL, 9, RecOwn) \
	X(special, 3, SRA, 9, RecOwn) \
	X(special, 4, SLLV, 9, RecOwn) \
	X(special, 6, SRLV, 9, RecOwn) \
	X(special, 7, SRAV, 9, RecOwn) \
	X(special, 8, JR, 9, RecOwn) \
	X(special, 9, JALR, 9, RecOwn) \
	X(special, 10, MOVZ, 9, RecOwn) \
	X(special, 11, MOVN, 9, RecOwn) \
	X(special, 12, SYSCALL, 9, RecOwn) \
	X(special, 13, BREAK, 9, RecOwn) \
	X(special, 15, SYNC, 9, RecNone) \
	X(special, 16, MFHI, 9, RecOwn) \
	X(special, 17, MTHI, 9, RecOwn) \
	X(special, 18, MFLO, 9, RecOwn) \
	X(special, 19, MTLO, 9, RecOwn) \
	X(special, 20, DSLLV, 9, RecOwn) \
	X(special, 22, DSRLV, 9, RecOwn) \
	X(special, 23, DSRAV, 9, RecOwn) \
	X(special, 24, MULT, 16, RecOwn) \
	X(special, 25, MULTU, 16, RecOwn) \
	X(special, 26, DIV, 112, RecOwn) \
	X(special, 27, DIVU, 112, RecOwn) \
	X(special, 32, ADD, 9, RecOwn) \
	X(special, 33, ADDU, 9, RecShares(ADD)) \
	X(special, 34, SUB, 9, RecOwn) \
	X(special, 35, SUBU, 9, RecShares(SUB)) \
	X(special, 36, AND, 9, RecOwn) \
	X(special, 37, OR, 9, RecOwn) \
	X(special, 38, XOR, 9, RecOwn) \
	X(special, 39, NOR, 9, RecOwn) \
	X(special, 40, MFSA, 9, RecOwn) \
	X(special, 41, MTSA, 9, RecOwn) \
	X(special, 42, SLT, 9, RecOwn) \
	X(special, 43, SLTU, 9, RecOwn) \
	X(special, 44, DADD, 9, RecOwn) \
	X(special, 45, DADDU, 9, RecShares(DADD)) \
	X(special, 46, DSUB, 9, RecOwn) \
	X(special, 47, DSUBU, 9, RecShares(DSUB)) \
	X(special, 48, TGE, 11, RecOwn) \
	X(special, 49, TGEU, 11, RecOwn) \
	X(special, 50, TLT, 11, RecOwn) \
	X(special, 51, TLTU, 11, RecOwn) \
	X(special, 52, TEQ, 11, RecOwn) \
	X(special, 54, TNE, 11, RecOwn) \
	X(special, 56, DSLL, 9, RecOwn) \
	X(special, 58, DSRL, 9, RecOwn) \
	X(special, 59, DSRA, 9, RecOwn) \
	X(special, 60, DSLL32, 9, RecOwn) \
	X(special, 62, DSRL32, 9, RecOwn) \
	X(special, 63, DSRA32, 9, RecOwn) \
	/* regimm */ \
	X(regimm, 0, BLTZ, 11, RecOwn) \
	X(regimm, 1, BGEZ, 11, RecOwn) \
	X(regimm, 2, BLTZL, 11, RecOwn) \
	X(regimm, 3, BGEZL, 11, RecOwn) \
	X(regimm, 8, TGEI, 11, RecOwn) \
	X(regimm, 9, TGEIU, 11, RecOwn) \
	X(regimm, 10, TLTI, 11, RecOwn) \
	X(regimm, 11, TLTIU, 11, RecOwn) \
	X(regimm, 12, TEQI, 11, RecOwn) \
	X(regimm, 14, TNEI, 11, RecOwn) \
	X(regimm, 16, BLTZAL, 11, RecOwn) \
	X(regimm, 17, BGEZAL, 11, RecOwn) \
	X(regimm, 18, BLTZALL, 11, RecOwn) \
	X(regimm, 19, BGEZALL, 11, RecOwn) \
	X(regimm, 24, MTSAB, 9, RecOwn) \
	X(regimm, 25, MTSAH, 9, RecOwn) \
	/* mmi */ \
	X(mmi, 0, MADD, 16, RecOwn) \
	X(mmi, 1, MADDU, 16, RecOwn) \
	X(mmi, 4, PLZCW, 14, RecOwn) \
	X(mmi, 16, MFHI1, 9, RecOwn) \
	X(mmi, 17, MTHI1, 9, RecOwn) \
	X(mmi, 18, MFLO1, 9, RecOwn) \
	X(mmi, 19, MTLO1, 9, RecOwn) \
	X(mmi, 24, MULT1, 16, RecOwn) \
	X(mmi, 25, MULTU1, 16, RecOwn) \
	X(mmi, 26, DIV1, 112, RecOwn) \
	X(mmi, 27, DIVU1, 112, RecOwn) \
	X(mmi, 32, MADD1, 16, RecOwn) \
	X(mmi, 33, MADDU1, 16, RecOwn) \
	X(mmi, 48, PMFHL, 14, RecOwn) \
	X(mmi, 49, PMTHL, 14, RecOwn) \
	X(mmi, 52, PSLLH, 14, RecOwn) \
	X(mmi, 54, PSRLH, 14, RecOwn) \
	X(mmi, 55, PSRAH, 14, RecOwn) \
	X(mmi, 60, PSLLW, 14, RecOwn) \
	X(mmi, 62, PSRLW, 14, RecOwn) \
	X(mmi, 63, PSRAW, 14, RecOwn) \
	/* mmi0 */ \
	X(mmi0, 0, PADDW, 14, RecOwn) \
	X(mmi0, 1, PSUBW, 14, RecOwn) \
	X(mmi0, 2, PCGTW, 14, RecOwn) \
	X(mmi0, 3, PMAXW, 14, RecOwn) \
	X(mmi0, 4, PADDH, 14, RecOwn) \
	X(mmi0, 5, PSUBH, 14, RecOwn) \
	X(mmi0, 6, PCGTH, 14, RecOwn) \
	X(mmi0, 7, PMAXH, 14, RecOwn) \
	X(mmi0, 8, PADDB, 14, RecOwn) \
	X(mmi0, 9, PSUBB, 14, RecOwn) \
	X(mmi0, 10, PCGTB, 14, RecOwn) \
	X(mmi0, 16, PADDSW, 14, RecOwn) \
	X(mmi0, 17, PSUBSW, 14, RecOwn) \
	X(mmi0, 18, PEXTLW, 14, RecOwn) \
	X(mmi0, 19, PPACW, 14, RecOwn) \
	X(mmi0, 20, PADDSH, 14, RecOwn) \
	X(mmi0, 21, PSUBSH, 14, RecOwn) \
	X(mmi0, 22, PEXTLH, 14, RecOwn) \
	X(mmi0, 23, PPACH, 14, RecOwn) \
	X(mmi0, 24, PADDSB, 14, RecOwn) \
	X(mmi0, 25, PSUBSB, 14, RecOwn) \
	X(mmi0, 26, PEXTLB, 14, RecOwn) \
	X(mmi0, 27, PPACB, 14, RecOwn) \
	X(mmi0, 30, PEXT5, 14, RecOwn) \
	X(mmi0, 31, PPAC5, 14, RecOwn) \
	/* mmi1 */ \
	X(mmi1, 1, PABSW, 14, RecOwn) \
	X(mmi1, 2, PCEQW, 14, RecOwn) \
	X(mmi1, 3, PMINW, 14, RecOwn) \
	X(mmi1, 4, PADSBH, 14, RecOwn) \
	X(mmi1, 5, PABSH, 14, RecOwn) \
	X(mmi1, 6, PCEQH, 14, RecOwn) \
	X(mmi1, 7, PMINH, 14, RecOwn) \
	X(mmi1, 10, PCEQB, 14, RecOwn) \
	X(mmi1, 16, PADDUW, 14, RecOwn) \
	X(mmi1, 17, PSUBUW, 14, RecOwn) \
	X(mmi1, 18, PEXTUW, 14, RecOwn) \
	X(mmi1, 20, PADDUH, 14, RecOwn) \
	X(mmi1, 21, PSUBUH, 14, RecOwn) \
	X(mmi1, 22, PEXTUH, 14, RecOwn) \
	X(mmi1, 24, PADDUB, 14, RecOwn) \
	X(mmi1, 25, PSUBUB, 14, RecOwn) \
	X(mmi1, 26, PEXTUB, 14, RecOwn) \
	X(mmi1, 27, QFSRV, 14, RecOwn) \
	/* mmi2 */ \
	X(mmi2, 0, PMADDW, 24, RecOwn) \
	X(mmi2, 2, PSLLVW, 14, RecOwn) \
	X(mmi2, 3, PSRLVW, 14, RecOwn) \
	X(mmi2, 4, PMSUBW, 24, RecOwn) \
	X(mmi2, 8, PMFHI, 24, RecOwn) \
	X(mmi2, 9, PMFLO, 24, RecOwn) \
	X(mmi2, 10, PINTH, 14, RecOwn) \
	X(mmi2, 12, PMULTW, 24, RecOwn) \
	X(mmi2, 13, PDIVW, 176, RecOwn) \
	X(mmi2, 14, PCPYLD, 14, RecOwn) \
	X(mmi2, 16, PMADDH, 24, RecOwn) \
	X(mmi2, 17, PHMADH, 24, RecOwn) \
	X(mmi2, 18, PAND, 14, RecOwn) \
	X(mmi2, 19, PXOR, 14, RecOwn) \
	X(mmi2, 20, PMSUBH, 24, RecOwn) \
	X(mmi2, 21, PHMSBH, 24, RecOwn) \
	X(mmi2, 26, PEXEH, 14, RecOwn) \
	X(mmi2, 27, PREVH, 14, RecOwn) \
	X(mmi2, 28, PMULTH, 24, RecOwn) \
	X(mmi2, 29, PDIVBW, 176, RecOwn) \
	X(mmi2, 30, PEXEW, 14, RecOwn) \
	X(mmi2, 31, PROT3W, 14, RecOwn) \
	/* mmi3 */ \
	X(mmi3, 0, PMADDUW, 24, RecOwn) \
	X(mmi3, 3, PSRAVW, 14, RecOwn) \
	X(mmi3, 8, PMTHI, 14, RecOwn) \
	X(mmi3, 9, PMTLO, 14, RecOwn) \
	X(mmi3, 10, PINTEH, 14, RecOwn) \
	X(mmi3, 12, PMULTUW, 24, RecOwn) \
	X(mmi3, 13, PDIVUW, 176, RecOwn) \
	X(mmi3, 14, PCPYUD, 14, RecOwn) \
	X(mmi3, 18, POR, 14, RecOwn) \
	X(mmi3, 19, PNOR, 14, RecOwn) \
	X(mmi3, 26, PEXCH, 14, RecOwn) \
	X(mmi3, 27, PCPYH, 14, RecOwn) \
	X(mmi3, 30, PEXCW, 14, RecOwn) \
	/* cop0 */ \
	X(cop0, 0, MFC0, 7, RecOwn) \
	X(cop0, 4, MTC0, 7, RecOwn) \
	/* cop0Bc0 */ \
	X(cop0Bc0, 0, BC0F, 11, RecOwn) \
	X(cop0Bc0, 1, BC0T, 11, RecOwn) \
	X(cop0Bc0, 2, BC0FL, 11, RecOwn) \
	X(cop0Bc0, 3, BC0TL, 11, RecOwn) \
	/* cop0C0 */ \
	X(cop0C0, 1, TLBR, 7, RecOwn) \
	X(cop0C0, 2, TLBWI, 7, RecOwn) \
	X(cop0C0, 6, TLBWR, 7, RecOwn) \
	X(cop0C0, 8, TLBP, 7, RecOwn) \
	X(cop0C0, 24, ERET, 7, RecOwn) \
	X(cop0C0, 56, EI, 7, RecOwn) \
	X(cop0C0, 57, DI, 7, RecOwn) \
	/* cop1 */ \
	X(cop1, 0, MFC1, 7, RecOwn) \
	X(cop1, 2, CFC1, 7, RecOwn) \
	X(cop1, 4, MTC1, 7, RecOwn) \
	X(cop1, 6, CTC1, 7, RecOwn) \
	/* cop1Bc1 */ \
	X(cop1Bc1, 0, BC1F, 11, RecOwn) \
	X(cop1Bc1, 1, BC1T, 11, RecOwn) \
	X(cop1Bc1, 2, BC1FL, 11, RecOwn) \
	X(cop1Bc1, 3, BC1TL, 11, RecOwn) \
	/* cop1S */ \
	X(cop1S, 0, ADD_S, 7, RecOwn) \
	X(cop1S, 1, SUB_S, 7, RecOwn) \
	X(cop1S, 2, MUL_S, 32, RecOwn) \
	X(cop1S, 3, DIV_S, 48, RecOwn) \
	X(cop1S, 4, SQRT_S, 48, RecOwn) \
	X(cop1S, 5, ABS_S, 7, RecOwn) \
	X(cop1S, 6, MOV_S, 7, RecOwn) \
	X(cop1S, 7, NEG_S, 7, RecOwn) \
	X(cop1S, 22, RSQRT_S, 64, RecOwn) \
	X(cop1S, 24, ADDA_S, 7, RecOwn) \
	X(cop1S, 25, SUBA_S, 7, RecOwn) \
	X(cop1S, 26, MULA_S, 32, RecOwn) \
	X(cop1S, 28, MADD_S, 32, RecOwn) \
	X(cop1S, 29, MSUB_S, 32, RecOwn) \
	X(cop1S, 30, MADDA_S, 32, RecOwn) \
	X(cop1S, 31, MSUBA_S, 32, RecOwn) \
	X(cop1S, 36, CVT_W, 7, RecOwn) \
	X(cop1S, 40, MAX_S, 7, RecOwn) \
	X(cop1S, 41, MIN_S, 7, RecOwn) \
	X(cop1S, 48, C_F, 7, RecOwn) \
	X(cop1S, 50, C_EQ, 7, RecOwn) \
	X(cop1S, 52, C_LT, 7, RecOwn) \
	X(cop1S, 54, C_LE, 7, RecOwn) \
	/* cop1W */ \
	X(cop1W, 32, CVT_S, 7, RecOwn)

// COP2 enters the VU0 macro instructions' own tables; its formatter is their dispatcher
// DisasmCop2, not a routine named after the record. X(table, slot, name, cycles, rec).
#define R5900_COP2_OPS(X) \
	X(standard, 18, COP2, 9, RecOwn)

// What an unassigned slot of each table family decodes to: X(name, cycles, formatter). Each has
// an R5900Interp and an R5900Rec routine of its name.
#define R5900_FILLERS(X) \
	X(Unknown, 9, DisasmUnknown) \
	X(MMI_Unknown, 9, DisasmMmiUnknown) \
	X(COP0_Unknown, 9, DisasmCop0Unknown) \
	X(COP1_Unknown, 9, DisasmFpuUnknown)

// The interpreter routines, the interpreterOp of every record and filler.
namespace R5900Interp
{
#define R5900_INTERP_DECLARE(table, slot, name, ...) void name();
#define R5900_INTERP_DECLARE_FILLER(name, ...) void name();
	R5900_OPS(R5900_INTERP_DECLARE)
	R5900_COP2_OPS(R5900_INTERP_DECLARE)
	R5900_FILLERS(R5900_INTERP_DECLARE_FILLER)
#undef R5900_INTERP_DECLARE_FILLER
#undef R5900_INTERP_DECLARE
}

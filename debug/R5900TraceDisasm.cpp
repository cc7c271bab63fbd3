// R5900 trace disassembler, integer core: the line layout, the operand forms, the name tables,
// and the formatters and dispatch tables of the main, SPECIAL, REGIMM, COP0 and COP1 groups.
// The MMI and COP2 formatters are in R5900TraceDisasmMmi.cpp.
#include <cstring>

#include "DisasmSymbols.h"
#include "Utilities/SlotTable.h"
#include "R5900TraceForms.h"

// Turns an R5900 instruction word into a text line that names its operands and shows their live
// values. R5900DisasmCurrentOp picks a formatter by the word's top six bits; that formatter writes
// the line or, for a group such as SPECIAL, picks another from a subtable. Header has to come
// before the operand helpers, because it replaces the text and they append to it. The tables are
// constexpr and built from shared row lists, with the bad-op formatter as fallback. Values come
// from eeRegs and eeFpuRegs during formatting, so a destination shows its old value until the
// instruction runs.
const char* const r5900TraceGprNames[34] = {
	"r0", "at", "v0", "v1", "a0", "a1", "a2", "a3", "t0", "t1", "t2", "t3", "t4", "t5", "t6", "t7",
	"s0", "s1", "s2", "s3", "s4", "s5", "s6", "s7", "t8", "t9", "k0", "k1", "gp", "sp", "fp", "ra",
	"hi", "lo"};

// Cop0 indexes this by register number, so the *RES* entries have to stay: they keep Status at 12
// and ErrorEPC at 30.
const char* const r5900TraceCop0Names[32] = {
	"Index", "Random", "EntryLo0", "EntryLo1", "Context", "PageMask", "Wired", "*RES*",
	"BadVAddr", "Count", "EntryHi", "Compare", "Status", "Cause", "ExceptPC", "PRevID",
	"Config", "LLAddr", "WatchLo", "WatchHi", "*RES*", "*RES*", "*RES*", "Debug",
	"DEPC", "PerfCnt", "ErrCtl", "CacheErr", "TagLo", "TagHi", "ErrorEPC", "DESAVE"};

const char* const r5900TraceFprNames[32] = {
	"FPR0", "FPR1", "FPR2", "FPR3", "FPR4", "FPR5", "FPR6", "FPR7",
	"FPR8", "FPR9", "FPR10", "FPR11", "FPR12", "FPR13", "FPR14", "FPR15",
	"FPR16", "FPR17", "FPR18", "FPR19", "FPR20", "FPR21", "FPR22", "FPR23",
	"FPR24", "FPR25", "FPR26", "FPR27", "FPR28", "FPR29", "FPR30", "FPR31"};

const char* const r5900TraceFcrNames[32] = {
	"FRevID", "*RES*", "*RES*", "*RES*", "*RES*", "*RES*", "*RES*", "*RES*",
	"*RES*", "*RES*", "*RES*", "*RES*", "*RES*", "*RES*", "*RES*", "*RES*",
	"*RES*", "*RES*", "*RES*", "*RES*", "*RES*", "*RES*", "*RES*", "*RES*",
	"*RES*", "*RES*", "*RES*", "*RES*", "*RES*", "*RES*", "*RES*", "FStatus"};

std::string r5900TraceText;
bool r5900TraceActive = false;

namespace R5900Trace
{
	// Writes the word in hex and the mnemonic padded to seven characters, then a tab, so that
	// operands line up: a zero word with NOP gives (00000000) NOP, four spaces and a tab.
	// StdStringFormat drops whatever out held, so any text added earlier would be lost.
	void Header(std::string& out, u32 code, const char* mnemonic)
	{
		StdStringFormat(out, "(%8.8x) ", code);
		StdStringAppendFormat(out, "%-7s\t", mnemonic);
	}

	// Prints the quadword from its highest word down, so a register holding 1 ends in _00000001.
	// The operand forms here end in a comma, which lets formatters chain them in any order without
	// separators.
	void Gpr128(std::string& out, u32 reg)
	{
		const R5900Quad& r = eeRegs.gpr[reg];
		StdStringAppendFormat(out, "%8.8x_%8.8x_%8.8x_%8.8x (%s),", r.UL[3], r.UL[2], r.UL[1], r.UL[0], r5900TraceGprNames[reg]);
	}

	void Gpr64(std::string& out, u32 reg)
	{
		const R5900Quad& r = eeRegs.gpr[reg];
		StdStringAppendFormat(out, "%8.8x_%8.8x (%s),", r.UL[1], r.UL[0], r5900TraceGprNames[reg]);
	}

	void Gpr64Upper(std::string& out, u32 reg)
	{
		const R5900Quad& r = eeRegs.gpr[reg];
		StdStringAppendFormat(out, "%8.8x_%8.8x (%s),", r.UL[3], r.UL[2], r5900TraceGprNames[reg]);
	}

	void Gpr32(std::string& out, u32 reg)
	{
		StdStringAppendFormat(out, "%8.8x (%s),", eeRegs.gpr[reg].UL[0], r5900TraceGprNames[reg]);
	}

	void Hi(std::string& out)
	{
		StdStringAppendFormat(out, "%8.8x_%8.8x (%s),", eeRegs.hi.UL[1], eeRegs.hi.UL[0], r5900TraceGprNames[32]);
	}

	void Lo(std::string& out)
	{
		StdStringAppendFormat(out, "%8.8x_%8.8x (%s),", eeRegs.lo.UL[1], eeRegs.lo.UL[0], r5900TraceGprNames[33]);
	}

	void Imm(std::string& out, u32 code)
	{
		StdStringAppendFormat(out, "%4.4x (%d),", Imm16(code), Imm16(code));
	}

	// The amount comes from the caller rather than from the word, because DSLL32, DSRL32 and
	// DSRA32 add 32 to the sa field: sa 4 is shown as 24 (36).
	void Shift(std::string& out, u32 amount)
	{
		StdStringAppendFormat(out, "%2.2x (%d),", amount, amount);
	}

	// Shows the offset and the base register apart and does not add them; the effective address of
	// 0010 (00100000 (sp)) is 00100010, left for the reader to work out.
	void MemRef(std::string& out, u32 code)
	{
		StdStringAppendFormat(out, "%4.4x (%8.8x (%s)),", Imm16(code), eeRegs.gpr[Rs(code)].UL[0], r5900TraceGprNames[Rs(code)]);
	}

	void BranchTarget(std::string& out, u32 code)
	{
		// The cast through s16 sign-extends the field before the multiply, and the unsigned sum
		// wraps: field ffff becomes -1, then fffffffc, so with pc 00100000 the target is 00100000,
		// the branch itself.
		const u32 offset = static_cast<u32>(static_cast<s32>(static_cast<s16>(Imm16(code)))) * 4;
		StdStringAppendFormat(out, "%8.8x,", eeRegs.pc + 4 + offset);
	}

	u32 JumpTarget(std::string& out, u32 code)
	{
		// The 26-bit index times 4 reaches at most 0ffffffc, so it cannot carry into the four
		// region bits kept from pc. Word 08040010 with pc 00100000 has index 00040010 and target
		// 00100040.
		const u32 target = (eeRegs.pc & 0xf0000000) + 4 * (code & 0x03ffffff);
		StdStringAppendFormat(out, "%8.8x,", target);
		return target;
	}

	void Cop0(std::string& out, u32 reg)
	{
		StdStringAppendFormat(out, "%8.8x (%s),", eeRegs.cop0[reg], r5900TraceCop0Names[reg]);
	}

	// The FPU registers are stored as raw words, so memcpy reinterprets the bits without breaking
	// the aliasing rules; a plain conversion would turn 3f800000 into 1065353216 rather than 1.0.
	// The double result matches what %f takes.
	static double AsFloat(u32 bits)
	{
		float value;
		std::memcpy(&value, &bits, sizeof(value));
		return value;
	}

	void Fpu(std::string& out, u32 reg)
	{
		StdStringAppendFormat(out, "%f (%s),", AsFloat(eeFpuRegs.fpr[reg]), r5900TraceFprNames[reg]);
	}

	void FpuControl(std::string& out, u32 reg)
	{
		StdStringAppendFormat(out, "%8.8x (%s),", eeFpuRegs.fcr[reg], r5900TraceFcrNames[reg]);
	}

	void FpuAcc(std::string& out)
	{
		StdStringAppendFormat(out, "%f (ACC),", AsFloat(eeFpuRegs.acc));
	}

	// This is the funnel-shift amount register that MFSA and MTSA move, not the sa field of the
	// word that Sa(code) reads.
	void SaReg(std::string& out)
	{
		StdStringAppendFormat(out, "%8.8x,", eeRegs.sa);
	}

	// Jumps end with the name of a symbol at the target, straight after the last comma.
	static void SymbolName(std::string& out, u32 address)
	{
		if (const char* name = DisasmSymbolLookup(address))
			out += name;
	}

	// Main table.
	void J(std::string& out, u32 code)
	{
		Header(out, code, "J");
		// The argument is evaluated before the call, so JumpTarget has appended the address by the
		// time SymbolName adds the name.
		SymbolName(out, JumpTarget(out, code));
	}

	void JAL(std::string& out, u32 code)
	{
		Header(out, code, "JAL");
		const u32 target = JumpTarget(out, code);
		Gpr32(out, 31);
		SymbolName(out, target);
	}

// Operand patterns that several instructions share.
#define TRACE_BRANCH_RS_RT(routine, mnemonic) \
	R5900_TRACE_OP(routine, mnemonic, (Gpr64(out, Rs(code)), Gpr64(out, Rt(code)), BranchTarget(out, code)))
// The operand lists are parenthesised so that the preprocessor sees one argument; inside it the
// comma operator runs the helpers from left to right, which fixes the order of the operands in the
// line.
#define TRACE_BRANCH_RS(routine, mnemonic) \
	R5900_TRACE_OP(routine, mnemonic, (Gpr64(out, Rs(code)), BranchTarget(out, code)))
#define TRACE_RT_RS_IMM(routine, mnemonic) \
	R5900_TRACE_OP(routine, mnemonic, (Gpr64(out, Rt(code)), Gpr64(out, Rs(code)), Imm(out, code)))
#define TRACE_LOADSTORE(routine, mnemonic) \
	R5900_TRACE_OP(routine, mnemonic, (Gpr64(out, Rt(code)), MemRef(out, code)))
#define TRACE_SHIFT64(routine, mnemonic) \
	R5900_TRACE_OP(routine, mnemonic, (Gpr64(out, Rd(code)), Gpr64(out, Rt(code)), Shift(out, Sa(code))))
#define TRACE_SHIFT64_PLUS32(routine, mnemonic) \
	R5900_TRACE_OP(routine, mnemonic, (Gpr64(out, Rd(code)), Gpr64(out, Rt(code)), Shift(out, Sa(code) + 32)))
// The whole low word of rs is printed, though the hardware shifts by its low five bits only:
// 00000021 shifts by 1.
#define TRACE_SHIFT_VARIABLE(routine, mnemonic) \
	R5900_TRACE_OP(routine, mnemonic, (Gpr64(out, Rd(code)), Gpr32(out, Rt(code)), Gpr32(out, Rs(code))))
#define TRACE_SHIFT64_VARIABLE(routine, mnemonic) \
	R5900_TRACE_OP(routine, mnemonic, (Gpr64(out, Rd(code)), Gpr64(out, Rt(code)), Gpr32(out, Rs(code))))
#define TRACE_RD_RS_RT_WORD(routine, mnemonic) \
	R5900_TRACE_OP(routine, mnemonic, (Gpr64(out, Rd(code)), Gpr32(out, Rs(code)), Gpr32(out, Rt(code))))
#define TRACE_RD_RS_RT(routine, mnemonic) \
	R5900_TRACE_OP(routine, mnemonic, (Gpr64(out, Rd(code)), Gpr64(out, Rs(code)), Gpr64(out, Rt(code))))
#define TRACE_RS_RT(routine, mnemonic) \
	R5900_TRACE_OP(routine, mnemonic, (Gpr64(out, Rs(code)), Gpr64(out, Rt(code))))
#define TRACE_RS_IMM(routine, mnemonic) \
	R5900_TRACE_OP(routine, mnemonic, (Gpr64(out, Rs(code)), Imm(out, code)))
#define TRACE_BRANCH(routine, mnemonic) \
	R5900_TRACE_OP(routine, mnemonic, BranchTarget(out, code))
#define TRACE_FD_FS_FT(routine, mnemonic) \
	R5900_TRACE_OP(routine, mnemonic, (Fpu(out, Sa(code)), Fpu(out, Rd(code)), Fpu(out, Rt(code))))
#define TRACE_FD_FS(routine, mnemonic) \
	R5900_TRACE_OP(routine, mnemonic, (Fpu(out, Sa(code)), Fpu(out, Rd(code))))
#define TRACE_ACC_FS_FT(routine, mnemonic) \
	R5900_TRACE_OP(routine, mnemonic, (FpuAcc(out), Fpu(out, Rd(code)), Fpu(out, Rt(code))))
#define TRACE_FS_FT(routine, mnemonic) \
	R5900_TRACE_OP(routine, mnemonic, (Fpu(out, Rd(code)), Fpu(out, Rt(code))))

	// Each name generated here has to match a name in the shared op list, because the rows below
	// refer to R5900Trace::name; an op with no formatter would fail to compile.
	TRACE_BRANCH_RS_RT(BEQ, "BEQ")
	TRACE_BRANCH_RS_RT(BNE, "BNE")
	TRACE_BRANCH_RS_RT(BEQL, "BEQL")
	TRACE_BRANCH_RS_RT(BNEL, "BNEL")
	TRACE_BRANCH_RS(BLEZ, "BLEZ")
	TRACE_BRANCH_RS(BGTZ, "BGTZ")
	TRACE_BRANCH_RS(BLEZL, "BLEZL")
	TRACE_BRANCH_RS(BGTZL, "BGTZL")
	R5900_TRACE_OP(ADDI, "ADDI", (Gpr64(out, Rt(code)), Gpr32(out, Rs(code)), Imm(out, code)))
	R5900_TRACE_OP(ADDIU, "ADDIU", (Gpr64(out, Rt(code)), Gpr32(out, Rs(code)), Imm(out, code)))
	TRACE_RT_RS_IMM(SLTI, "SLTI")
	TRACE_RT_RS_IMM(SLTIU, "SLTIU")
	TRACE_RT_RS_IMM(ANDI, "ANDI")
	TRACE_RT_RS_IMM(ORI, "ORI")
	TRACE_RT_RS_IMM(XORI, "XORI")
	TRACE_RT_RS_IMM(DADDI, "DADDI")
	TRACE_RT_RS_IMM(DADDIU, "DADDIU")
	R5900_TRACE_OP(LUI, "LUI", (Gpr64(out, Rt(code)), Imm(out, code)))
	TRACE_LOADSTORE(LDL, "LDL")
	TRACE_LOADSTORE(LDR, "LDR")
	TRACE_LOADSTORE(LB, "LB")
	TRACE_LOADSTORE(LH, "LH")
	TRACE_LOADSTORE(LWL, "LWL")
	TRACE_LOADSTORE(LW, "LW")
	TRACE_LOADSTORE(LBU, "LBU")
	TRACE_LOADSTORE(LHU, "LHU")
	TRACE_LOADSTORE(LWR, "LWR")
	TRACE_LOADSTORE(LWU, "LWU")
	TRACE_LOADSTORE(SB, "SB")
	TRACE_LOADSTORE(SH, "SH")
	TRACE_LOADSTORE(SWL, "SWL")
	TRACE_LOADSTORE(SW, "SW")
	TRACE_LOADSTORE(SDL, "SDL")
	TRACE_LOADSTORE(SDR, "SDR")
	TRACE_LOADSTORE(SWR, "SWR")
	TRACE_LOADSTORE(LD, "LD")
	TRACE_LOADSTORE(SD, "SD")
	R5900_TRACE_OP(LQ, "LQ", (Gpr128(out, Rt(code)), MemRef(out, code)))
	R5900_TRACE_OP(SQ, "SQ", (Gpr128(out, Rt(code)), MemRef(out, code)))
	R5900_TRACE_OP(LWC1, "LWC1", (Fpu(out, Rt(code)), MemRef(out, code)))
	R5900_TRACE_OP(SWC1, "SWC1", (Fpu(out, Rt(code)), MemRef(out, code)))
	R5900_TRACE_OP(PREF, "PREF", )

	// The cache operation follows the mnemonic after a comma, without the usual tab.
	void CACHE(std::string& out, u32 code)
	{
		// Header is not used because its tab would come between the mnemonic and the operation.
		// This call still has to be the one that replaces the text.
		StdStringFormat(out, "(%8.8x) ", code);
		StdStringAppendFormat(out, "%-7s, %x,", "CACHE", Rt(code));
		MemRef(out, code);
	}

	// SPECIAL.
	void SLL(std::string& out, u32 code)
	{
		// The all-zero word encodes SLL r0, r0, 0, the usual MIPS no-op. Any other shift into r0
		// is still shown as SLL.
		if (code == 0)
		{
			Header(out, code, "NOP");
			return;
		}
		Header(out, code, "SLL");
		Gpr64(out, Rd(code));
		Gpr32(out, Rt(code));
		Shift(out, Sa(code));
	}

	// Like SLL, these show the source as 32 bits and the result as 64, because a word shift
	// sign-extends what it writes.
	R5900_TRACE_OP(SRL, "SRL", (Gpr64(out, Rd(code)), Gpr32(out, Rt(code)), Shift(out, Sa(code))))
	R5900_TRACE_OP(SRA, "SRA", (Gpr64(out, Rd(code)), Gpr32(out, Rt(code)), Shift(out, Sa(code))))
	TRACE_SHIFT64(DSLL, "DSLL")
	TRACE_SHIFT64(DSRL, "DSRL")
	TRACE_SHIFT64(DSRA, "DSRA")
	TRACE_SHIFT64_PLUS32(DSLL32, "DSLL32")
	TRACE_SHIFT64_PLUS32(DSRL32, "DSRL32")
	TRACE_SHIFT64_PLUS32(DSRA32, "DSRA32")
	TRACE_SHIFT_VARIABLE(SLLV, "SLLV")
	TRACE_SHIFT_VARIABLE(SRLV, "SRLV")
	TRACE_SHIFT_VARIABLE(SRAV, "SRAV")
	TRACE_SHIFT64_VARIABLE(DSLLV, "DSLLV")
	TRACE_SHIFT64_VARIABLE(DSRLV, "DSRLV")
	TRACE_SHIFT64_VARIABLE(DSRAV, "DSRAV")
	TRACE_RD_RS_RT_WORD(ADD, "ADD")
	TRACE_RD_RS_RT_WORD(ADDU, "ADDU")
	TRACE_RD_RS_RT_WORD(SUB, "SUB")
	TRACE_RD_RS_RT_WORD(SUBU, "SUBU")
	TRACE_RD_RS_RT(MOVZ, "MOVZ")
	TRACE_RD_RS_RT(MOVN, "MOVN")
	TRACE_RD_RS_RT(AND, "AND")
	TRACE_RD_RS_RT(OR, "OR")
	TRACE_RD_RS_RT(XOR, "XOR")
	TRACE_RD_RS_RT(NOR, "NOR")
	TRACE_RD_RS_RT(SLT, "SLT")
	TRACE_RD_RS_RT(SLTU, "SLTU")
	TRACE_RD_RS_RT(DADD, "DADD")
	TRACE_RD_RS_RT(DADDU, "DADDU")
	TRACE_RD_RS_RT(DSUB, "DSUB")
	// "DSDBU" is this system's own spelling of DSUBU in trace lines.
	TRACE_RD_RS_RT(DSUBU, "DSDBU")
	R5900_TRACE_OP(MULT, "MULT", (Gpr32(out, Rs(code)), Gpr32(out, Rt(code)), Gpr32(out, Rd(code))))
	R5900_TRACE_OP(MULTU, "MULTU", (Gpr32(out, Rs(code)), Gpr32(out, Rt(code)), Gpr32(out, Rd(code))))
	R5900_TRACE_OP(DIV, "DIV", (Gpr32(out, Rs(code)), Gpr32(out, Rt(code))))
	R5900_TRACE_OP(DIVU, "DIVU", (Gpr32(out, Rs(code)), Gpr32(out, Rt(code))))
	R5900_TRACE_OP(MFHI, "MFHI", (Gpr64(out, Rd(code)), Hi(out)))
	R5900_TRACE_OP(MTHI, "MTHI", (Hi(out), Gpr64(out, Rs(code))))
	R5900_TRACE_OP(MFLO, "MFLO", (Gpr64(out, Rd(code)), Lo(out)))
	R5900_TRACE_OP(MTLO, "MTLO", (Lo(out), Gpr64(out, Rs(code))))
	R5900_TRACE_OP(MFSA, "MFSA", (Gpr64(out, Rd(code)), SaReg(out)))
	R5900_TRACE_OP(MTSA, "MTSA", (Gpr64(out, Rs(code)), SaReg(out)))
	TRACE_RS_RT(TGE, "TGE")
	TRACE_RS_RT(TGEU, "TGEU")
	TRACE_RS_RT(TLT, "TLT")
	TRACE_RS_RT(TLTU, "TLTU")
	TRACE_RS_RT(TEQ, "TEQ")
	TRACE_RS_RT(TNE, "TNE")
	R5900_TRACE_OP(SYSCALL, "SYSCALL", StdStringAppendFormat(out, "%8.8x,", (code >> 6) & 0xffffff))
	R5900_TRACE_OP(BREAK, "BREAK", )
	R5900_TRACE_OP(SYNC, "SYNC", )

	void JR(std::string& out, u32 code)
	{
		Header(out, code, "JR");
		Gpr32(out, Rs(code));
		// The target is the low word of rs, read now; formatting after rs has changed would name
		// the wrong symbol.
		SymbolName(out, eeRegs.gpr[Rs(code)].UL[0]);
	}

	void JALR(std::string& out, u32 code)
	{
		Header(out, code, "JALR");
		Gpr32(out, Rs(code));
		Gpr32(out, Rd(code));
		SymbolName(out, eeRegs.gpr[Rs(code)].UL[0]);
	}

	// REGIMM.
	TRACE_BRANCH_RS(BLTZ, "BLTZ")
	TRACE_BRANCH_RS(BGEZ, "BGEZ")
	TRACE_BRANCH_RS(BLTZL, "BLTZL")
	TRACE_BRANCH_RS(BGEZL, "BGEZL")
	TRACE_BRANCH_RS(BLTZAL, "BLTZAL")
	TRACE_BRANCH_RS(BGEZAL, "BGEZAL")
	TRACE_BRANCH_RS(BLTZALL, "BLTZALL")
	TRACE_BRANCH_RS(BGEZALL, "BGEZALL")
	TRACE_RS_IMM(TGEI, "TGEI")
	TRACE_RS_IMM(TGEIU, "TGEIU")
	TRACE_RS_IMM(TLTI, "TLTI")
	TRACE_RS_IMM(TLTIU, "TLTIU")
	TRACE_RS_IMM(TEQI, "TEQI")
	TRACE_RS_IMM(TNEI, "TNEI")
	TRACE_RS_IMM(MTSAB, "MTSAB")
	TRACE_RS_IMM(MTSAH, "MTSAH")

	// COP0.
	R5900_TRACE_OP(MFC0, "MFC0", (Gpr32(out, Rt(code)), Cop0(out, Rd(code))))
	R5900_TRACE_OP(MTC0, "MTC0", (Cop0(out, Rd(code)), Gpr32(out, Rt(code))))
	TRACE_BRANCH(BC0F, "BC0F")
	TRACE_BRANCH(BC0T, "BC0T")
	TRACE_BRANCH(BC0FL, "BC0FL")
	TRACE_BRANCH(BC0TL, "BC0TL")
	R5900_TRACE_OP(TLBR, "TLBR", )
	R5900_TRACE_OP(TLBWI, "TLBWI", )
	R5900_TRACE_OP(TLBWR, "TLBWR", )
	R5900_TRACE_OP(TLBP, "TLBP", )
	R5900_TRACE_OP(ERET, "ERET", )
	R5900_TRACE_OP(EI, "EI", )
	R5900_TRACE_OP(DI, "DI", )

	// COP1 (FPU): fd, fs and ft are the sa, rd and rt fields.
	R5900_TRACE_OP(MFC1, "MFC1", (Gpr64(out, Rt(code)), Fpu(out, Rd(code))))
	R5900_TRACE_OP(MTC1, "MTC1", (Fpu(out, Rd(code)), Gpr64(out, Rt(code))))
	R5900_TRACE_OP(CFC1, "CFC1", (Gpr64(out, Rt(code)), FpuControl(out, Rd(code))))
	R5900_TRACE_OP(CTC1, "CTC1", (FpuControl(out, Rd(code)), Gpr64(out, Rt(code))))
	R5900_TRACE_OP(BC1F, "BC1F", )
	R5900_TRACE_OP(BC1T, "BC1T", )
	R5900_TRACE_OP(BC1FL, "BC1FL", )
	R5900_TRACE_OP(BC1TL, "BC1TL", )
	TRACE_FD_FS_FT(ADD_S, "ADDs")
	TRACE_FD_FS_FT(SUB_S, "SUBs")
	TRACE_FD_FS_FT(MUL_S, "MULs")
	TRACE_FD_FS_FT(DIV_S, "DIVs")
	TRACE_FD_FS_FT(RSQRT_S, "RSQRTs")
	TRACE_FD_FS_FT(MAX_S, "MAXs")
	TRACE_FD_FS_FT(MIN_S, "MINs")
	R5900_TRACE_OP(SQRT_S, "SQRTs", (Fpu(out, Sa(code)), Fpu(out, Rt(code))))
	TRACE_FD_FS(ABS_S, "ABSs")
	TRACE_FD_FS(MOV_S, "MOVs")
	TRACE_FD_FS(NEG_S, "NEGs")
	TRACE_FD_FS(CVT_W, "CVTWs")
	TRACE_FD_FS(CVT_S, "CVTSw")
	TRACE_ACC_FS_FT(ADDA_S, "ADDAs")
	TRACE_ACC_FS_FT(SUBA_S, "SUBAs")
	TRACE_ACC_FS_FT(MULA_S, "MULAs")
	TRACE_ACC_FS_FT(MADDA_S, "MADDAs")
	TRACE_ACC_FS_FT(MSUBA_S, "MSUBAs")
	R5900_TRACE_OP(MADD_S, "MADDs", (Fpu(out, Sa(code)), FpuAcc(out), Fpu(out, Rd(code)), Fpu(out, Rt(code))))
	R5900_TRACE_OP(MSUB_S, "MSUBs", (Fpu(out, Sa(code)), FpuAcc(out), Fpu(out, Rd(code)), Fpu(out, Rt(code))))
	TRACE_FS_FT(C_F, "CFs")
	TRACE_FS_FT(C_EQ, "CEQs")
	TRACE_FS_FT(C_LT, "CLTs")
	TRACE_FS_FT(C_LE, "CLEs")
}

using namespace R5900Trace;

// Fills the table slots that no row claims, and is also what formatters without a line of their
// own call. The text is longer than the seven-character column, so it goes out unpadded.
void R5900TraceDisasmBadOp(std::string& out, u32 code)
{
	Header(out, code, "*** Bad OP ***");
}

namespace
{
typedef SlotTableRow<R5900Table, R5900TraceFormatter> TraceRow;

#define R5900_TRACE_ROW(table, slot, name, ...) { R5900Table::table, slot, R5900Trace::name },
// Every COP2 row gets the same formatter whatever its slot, because R5900TraceDisasmCop2 decodes
// the rest of the word with its own tables.
#define R5900_TRACE_COP2_ROW(table, slot, ...) { R5900Table::table, slot, R5900Trace::R5900TraceDisasmCop2 },
// One list holds the rows of all tables, and each row carries its table's id so that the builder
// can select by it. The group formatters appear here before their definitions, since they index
// the very tables that are built from this list.
constexpr TraceRow traceRows[] = {
	R5900_OPS(R5900_TRACE_ROW)
	R5900_COP2_OPS(R5900_TRACE_COP2_ROW)
	R5900_CLASSES(R5900_TRACE_ROW)
};
#undef R5900_TRACE_COP2_ROW
#undef R5900_TRACE_ROW

#define R5900_TRACE_TABLE(table, size, ...) \
	constexpr std::array<R5900TraceFormatter, size> table##Table = BuildSlotTable<size>(R5900TraceDisasmBadOp, traceRows, R5900Table::table);
R5900_TABLES(R5900_TRACE_TABLE)
#undef R5900_TRACE_TABLE

// The trace takes a table's whole field, so a BC0 word with rt above 3 shows as bad, not as the
// branch the interpreter runs for it.
#define R5900_TRACE_FIELD(table, size, filler, shift, mask) constexpr u32 table##Shift = shift;
R5900_TABLES(R5900_TRACE_FIELD)
#undef R5900_TRACE_FIELD
} // namespace

namespace R5900Trace
{
// Generates one formatter per group that passes the word on unchanged. Size minus one is the mask,
// so sizes have to be powers of two: a 32-entry table keeps five bits and the index cannot run
// past the end.
#define R5900_TRACE_CLASS(table, slot, name, subtable) \
	void name(std::string& out, u32 code) { subtable##Table[(code >> subtable##Shift) & (subtable##Table.size() - 1)](out, code); }
	R5900_CLASSES(R5900_TRACE_CLASS)
#undef R5900_TRACE_CLASS
}

// The built tables have internal linkage, so this copy is what other files see. Its source is
// constexpr, which makes it ready before any dynamic initialiser runs.
const std::array<R5900TraceFormatter, 64> r5900TraceMainTable = standardTable;

const char* R5900DisasmCurrentOp()
{
	// Clearing before the test keeps a stale line from being returned while tracing is off.
	r5900TraceText.clear();
	if (r5900TraceActive)
	{
		const u32 code = eeRegs.code;
		// A 32-bit word shifted right by 26 leaves 0 to 63, so each value hits one of the 64
		// entries and needs no check.
		r5900TraceMainTable[code >> 26](r5900TraceText, code);
	}
	return r5900TraceText.c_str();
}

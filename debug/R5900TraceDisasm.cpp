// R5900 trace disassembler, integer core: the line layout, the operand forms, the name tables,
// and the formatters and dispatch tables of the main, SPECIAL, REGIMM, COP0 and COP1 groups.
// The MMI and COP2 formatters are in R5900TraceDisasmMmi.cpp.
#include <cstring>

#include "DisasmSymbols.h"
#include "Utilities/SlotTable.h"
#include "R5900TraceForms.h"

const char* const r5900TraceGprNames[34] = {
	"r0", "at", "v0", "v1", "a0", "a1", "a2", "a3", "t0", "t1", "t2", "t3", "t4", "t5", "t6", "t7",
	"s0", "s1", "s2", "s3", "s4", "s5", "s6", "s7", "t8", "t9", "k0", "k1", "gp", "sp", "fp", "ra",
	"hi", "lo"};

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
	void Header(std::string& out, u32 code, const char* mnemonic)
	{
		StdStringFormat(out, "(%8.8x) ", code);
		StdStringAppendFormat(out, "%-7s\t", mnemonic);
	}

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

	void Shift(std::string& out, u32 amount)
	{
		StdStringAppendFormat(out, "%2.2x (%d),", amount, amount);
	}

	void MemRef(std::string& out, u32 code)
	{
		StdStringAppendFormat(out, "%4.4x (%8.8x (%s)),", Imm16(code), eeRegs.gpr[Rs(code)].UL[0], r5900TraceGprNames[Rs(code)]);
	}

	void BranchTarget(std::string& out, u32 code)
	{
		const u32 offset = static_cast<u32>(static_cast<s32>(static_cast<s16>(Imm16(code)))) * 4;
		StdStringAppendFormat(out, "%8.8x,", eeRegs.pc + 4 + offset);
	}

	u32 JumpTarget(std::string& out, u32 code)
	{
		const u32 target = (eeRegs.pc & 0xf0000000) + 4 * (code & 0x03ffffff);
		StdStringAppendFormat(out, "%8.8x,", target);
		return target;
	}

	void Cop0(std::string& out, u32 reg)
	{
		StdStringAppendFormat(out, "%8.8x (%s),", eeRegs.cop0[reg], r5900TraceCop0Names[reg]);
	}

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

	static void R5900TraceDisasmSpecial(std::string& out, u32 code);
	static void R5900TraceDisasmRegimm(std::string& out, u32 code);
	static void R5900TraceDisasmCop0(std::string& out, u32 code);
	static void R5900TraceDisasmBc0(std::string& out, u32 code);
	static void R5900TraceDisasmC0(std::string& out, u32 code);
	static void R5900TraceDisasmCop1(std::string& out, u32 code);
	static void R5900TraceDisasmBc1(std::string& out, u32 code);
	static void R5900TraceDisasmFpuS(std::string& out, u32 code);
	static void R5900TraceDisasmFpuW(std::string& out, u32 code);

	// Main table.
	static void J(std::string& out, u32 code)
	{
		Header(out, code, "J");
		SymbolName(out, JumpTarget(out, code));
	}

	static void Jal(std::string& out, u32 code)
	{
		Header(out, code, "JAL");
		const u32 target = JumpTarget(out, code);
		Gpr32(out, 31);
		SymbolName(out, target);
	}

// Operand patterns that several instructions share.
#define TRACE_BRANCH_RS_RT(routine, mnemonic) \
	R5900_TRACE_OP(routine, mnemonic, (Gpr64(out, Rs(code)), Gpr64(out, Rt(code)), BranchTarget(out, code)))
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

	TRACE_BRANCH_RS_RT(Beq, "BEQ")
	TRACE_BRANCH_RS_RT(Bne, "BNE")
	TRACE_BRANCH_RS_RT(Beql, "BEQL")
	TRACE_BRANCH_RS_RT(Bnel, "BNEL")
	TRACE_BRANCH_RS(Blez, "BLEZ")
	TRACE_BRANCH_RS(Bgtz, "BGTZ")
	TRACE_BRANCH_RS(Blezl, "BLEZL")
	TRACE_BRANCH_RS(Bgtzl, "BGTZL")
	R5900_TRACE_OP(Addi, "ADDI", (Gpr64(out, Rt(code)), Gpr32(out, Rs(code)), Imm(out, code)))
	R5900_TRACE_OP(Addiu, "ADDIU", (Gpr64(out, Rt(code)), Gpr32(out, Rs(code)), Imm(out, code)))
	TRACE_RT_RS_IMM(Slti, "SLTI")
	TRACE_RT_RS_IMM(Sltiu, "SLTIU")
	TRACE_RT_RS_IMM(Andi, "ANDI")
	TRACE_RT_RS_IMM(Ori, "ORI")
	TRACE_RT_RS_IMM(Xori, "XORI")
	TRACE_RT_RS_IMM(Daddi, "DADDI")
	TRACE_RT_RS_IMM(Daddiu, "DADDIU")
	R5900_TRACE_OP(Lui, "LUI", (Gpr64(out, Rt(code)), Imm(out, code)))
	TRACE_LOADSTORE(Ldl, "LDL")
	TRACE_LOADSTORE(Ldr, "LDR")
	TRACE_LOADSTORE(Lb, "LB")
	TRACE_LOADSTORE(Lh, "LH")
	TRACE_LOADSTORE(Lwl, "LWL")
	TRACE_LOADSTORE(Lw, "LW")
	TRACE_LOADSTORE(Lbu, "LBU")
	TRACE_LOADSTORE(Lhu, "LHU")
	TRACE_LOADSTORE(Lwr, "LWR")
	TRACE_LOADSTORE(Lwu, "LWU")
	TRACE_LOADSTORE(Sb, "SB")
	TRACE_LOADSTORE(Sh, "SH")
	TRACE_LOADSTORE(Swl, "SWL")
	TRACE_LOADSTORE(Sw, "SW")
	TRACE_LOADSTORE(Sdl, "SDL")
	TRACE_LOADSTORE(Sdr, "SDR")
	TRACE_LOADSTORE(Swr, "SWR")
	TRACE_LOADSTORE(Ld, "LD")
	TRACE_LOADSTORE(Sd, "SD")
	R5900_TRACE_OP(Lq, "LQ", (Gpr128(out, Rt(code)), MemRef(out, code)))
	R5900_TRACE_OP(Sq, "SQ", (Gpr128(out, Rt(code)), MemRef(out, code)))
	R5900_TRACE_OP(Lwc1, "LWC1", (Fpu(out, Rt(code)), MemRef(out, code)))
	R5900_TRACE_OP(Swc1, "SWC1", (Fpu(out, Rt(code)), MemRef(out, code)))
	R5900_TRACE_OP(Pref, "PREF", )

	// The cache operation follows the mnemonic after a comma, without the usual tab.
	static void Cache(std::string& out, u32 code)
	{
		StdStringFormat(out, "(%8.8x) ", code);
		StdStringAppendFormat(out, "%-7s, %x,", "CACHE", Rt(code));
		MemRef(out, code);
	}

	// SPECIAL.
	static void Sll(std::string& out, u32 code)
	{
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

	R5900_TRACE_OP(Srl, "SRL", (Gpr64(out, Rd(code)), Gpr32(out, Rt(code)), Shift(out, Sa(code))))
	R5900_TRACE_OP(Sra, "SRA", (Gpr64(out, Rd(code)), Gpr32(out, Rt(code)), Shift(out, Sa(code))))
	TRACE_SHIFT64(Dsll, "DSLL")
	TRACE_SHIFT64(Dsrl, "DSRL")
	TRACE_SHIFT64(Dsra, "DSRA")
	TRACE_SHIFT64_PLUS32(Dsll32, "DSLL32")
	TRACE_SHIFT64_PLUS32(Dsrl32, "DSRL32")
	TRACE_SHIFT64_PLUS32(Dsra32, "DSRA32")
	TRACE_SHIFT_VARIABLE(Sllv, "SLLV")
	TRACE_SHIFT_VARIABLE(Srlv, "SRLV")
	TRACE_SHIFT_VARIABLE(Srav, "SRAV")
	TRACE_SHIFT64_VARIABLE(Dsllv, "DSLLV")
	TRACE_SHIFT64_VARIABLE(Dsrlv, "DSRLV")
	TRACE_SHIFT64_VARIABLE(Dsrav, "DSRAV")
	TRACE_RD_RS_RT_WORD(Add, "ADD")
	TRACE_RD_RS_RT_WORD(Addu, "ADDU")
	TRACE_RD_RS_RT_WORD(Sub, "SUB")
	TRACE_RD_RS_RT_WORD(Subu, "SUBU")
	TRACE_RD_RS_RT(Movz, "MOVZ")
	TRACE_RD_RS_RT(Movn, "MOVN")
	TRACE_RD_RS_RT(And, "AND")
	TRACE_RD_RS_RT(Or, "OR")
	TRACE_RD_RS_RT(Xor, "XOR")
	TRACE_RD_RS_RT(Nor, "NOR")
	TRACE_RD_RS_RT(Slt, "SLT")
	TRACE_RD_RS_RT(Sltu, "SLTU")
	TRACE_RD_RS_RT(Dadd, "DADD")
	TRACE_RD_RS_RT(Daddu, "DADDU")
	TRACE_RD_RS_RT(Dsub, "DSUB")
	// "DSDBU" is this system's own spelling of DSUBU in trace lines.
	TRACE_RD_RS_RT(Dsubu, "DSDBU")
	R5900_TRACE_OP(Mult, "MULT", (Gpr32(out, Rs(code)), Gpr32(out, Rt(code)), Gpr32(out, Rd(code))))
	R5900_TRACE_OP(Multu, "MULTU", (Gpr32(out, Rs(code)), Gpr32(out, Rt(code)), Gpr32(out, Rd(code))))
	R5900_TRACE_OP(Div, "DIV", (Gpr32(out, Rs(code)), Gpr32(out, Rt(code))))
	R5900_TRACE_OP(Divu, "DIVU", (Gpr32(out, Rs(code)), Gpr32(out, Rt(code))))
	R5900_TRACE_OP(Mfhi, "MFHI", (Gpr64(out, Rd(code)), Hi(out)))
	R5900_TRACE_OP(Mthi, "MTHI", (Hi(out), Gpr64(out, Rs(code))))
	R5900_TRACE_OP(Mflo, "MFLO", (Gpr64(out, Rd(code)), Lo(out)))
	R5900_TRACE_OP(Mtlo, "MTLO", (Lo(out), Gpr64(out, Rs(code))))
	R5900_TRACE_OP(Mfsa, "MFSA", (Gpr64(out, Rd(code)), SaReg(out)))
	R5900_TRACE_OP(Mtsa, "MTSA", (Gpr64(out, Rs(code)), SaReg(out)))
	TRACE_RS_RT(Tge, "TGE")
	TRACE_RS_RT(Tgeu, "TGEU")
	TRACE_RS_RT(Tlt, "TLT")
	TRACE_RS_RT(Tltu, "TLTU")
	TRACE_RS_RT(Teq, "TEQ")
	TRACE_RS_RT(Tne, "TNE")
	R5900_TRACE_OP(Syscall, "SYSCALL", StdStringAppendFormat(out, "%8.8x,", (code >> 6) & 0xffffff))
	R5900_TRACE_OP(Break, "BREAK", )
	R5900_TRACE_OP(Sync, "SYNC", )

	static void Jr(std::string& out, u32 code)
	{
		Header(out, code, "JR");
		Gpr32(out, Rs(code));
		SymbolName(out, eeRegs.gpr[Rs(code)].UL[0]);
	}

	static void Jalr(std::string& out, u32 code)
	{
		Header(out, code, "JALR");
		Gpr32(out, Rs(code));
		Gpr32(out, Rd(code));
		SymbolName(out, eeRegs.gpr[Rs(code)].UL[0]);
	}

	// REGIMM.
	TRACE_BRANCH_RS(Bltz, "BLTZ")
	TRACE_BRANCH_RS(Bgez, "BGEZ")
	TRACE_BRANCH_RS(Bltzl, "BLTZL")
	TRACE_BRANCH_RS(Bgezl, "BGEZL")
	TRACE_BRANCH_RS(Bltzal, "BLTZAL")
	TRACE_BRANCH_RS(Bgezal, "BGEZAL")
	TRACE_BRANCH_RS(Bltzall, "BLTZALL")
	TRACE_BRANCH_RS(Bgezall, "BGEZALL")
	TRACE_RS_IMM(Tgei, "TGEI")
	TRACE_RS_IMM(Tgeiu, "TGEIU")
	TRACE_RS_IMM(Tlti, "TLTI")
	TRACE_RS_IMM(Tltiu, "TLTIU")
	TRACE_RS_IMM(Teqi, "TEQI")
	TRACE_RS_IMM(Tnei, "TNEI")
	TRACE_RS_IMM(Mtsab, "MTSAB")
	TRACE_RS_IMM(Mtsah, "MTSAH")

	// COP0.
	R5900_TRACE_OP(Mfc0, "MFC0", (Gpr32(out, Rt(code)), Cop0(out, Rd(code))))
	R5900_TRACE_OP(Mtc0, "MTC0", (Cop0(out, Rd(code)), Gpr32(out, Rt(code))))
	TRACE_BRANCH(Bc0f, "BC0F")
	TRACE_BRANCH(Bc0t, "BC0T")
	TRACE_BRANCH(Bc0fl, "BC0FL")
	TRACE_BRANCH(Bc0tl, "BC0TL")
	R5900_TRACE_OP(Tlbr, "TLBR", )
	R5900_TRACE_OP(Tlbwi, "TLBWI", )
	R5900_TRACE_OP(Tlbwr, "TLBWR", )
	R5900_TRACE_OP(Tlbp, "TLBP", )
	R5900_TRACE_OP(Eret, "ERET", )
	R5900_TRACE_OP(Ei, "EI", )
	R5900_TRACE_OP(Di, "DI", )

	// COP1 (FPU): fd, fs and ft are the sa, rd and rt fields.
	R5900_TRACE_OP(Mfc1, "MFC1", (Gpr64(out, Rt(code)), Fpu(out, Rd(code))))
	R5900_TRACE_OP(Mtc1, "MTC1", (Fpu(out, Rd(code)), Gpr64(out, Rt(code))))
	R5900_TRACE_OP(Cfc1, "CFC1", (Gpr64(out, Rt(code)), FpuControl(out, Rd(code))))
	R5900_TRACE_OP(Ctc1, "CTC1", (FpuControl(out, Rd(code)), Gpr64(out, Rt(code))))
	R5900_TRACE_OP(Bc1f, "BC1F", )
	R5900_TRACE_OP(Bc1t, "BC1T", )
	R5900_TRACE_OP(Bc1fl, "BC1FL", )
	R5900_TRACE_OP(Bc1tl, "BC1TL", )
	TRACE_FD_FS_FT(AddS, "ADDs")
	TRACE_FD_FS_FT(SubS, "SUBs")
	TRACE_FD_FS_FT(MulS, "MULs")
	TRACE_FD_FS_FT(DivS, "DIVs")
	TRACE_FD_FS_FT(RsqrtS, "RSQRTs")
	TRACE_FD_FS_FT(MaxS, "MAXs")
	TRACE_FD_FS_FT(MinS, "MINs")
	R5900_TRACE_OP(SqrtS, "SQRTs", (Fpu(out, Sa(code)), Fpu(out, Rt(code))))
	TRACE_FD_FS(AbsS, "ABSs")
	TRACE_FD_FS(MovS, "MOVs")
	TRACE_FD_FS(NegS, "NEGs")
	TRACE_FD_FS(CvtWS, "CVTWs")
	TRACE_FD_FS(CvtSW, "CVTSw")
	TRACE_ACC_FS_FT(AddaS, "ADDAs")
	TRACE_ACC_FS_FT(SubaS, "SUBAs")
	TRACE_ACC_FS_FT(MulaS, "MULAs")
	TRACE_ACC_FS_FT(MaddaS, "MADDAs")
	TRACE_ACC_FS_FT(MsubaS, "MSUBAs")
	R5900_TRACE_OP(MaddS, "MADDs", (Fpu(out, Sa(code)), FpuAcc(out), Fpu(out, Rd(code)), Fpu(out, Rt(code))))
	R5900_TRACE_OP(MsubS, "MSUBs", (Fpu(out, Sa(code)), FpuAcc(out), Fpu(out, Rd(code)), Fpu(out, Rt(code))))
	TRACE_FS_FT(CfS, "CFs")
	TRACE_FS_FT(CeqS, "CEQs")
	TRACE_FS_FT(CltS, "CLTs")
	TRACE_FS_FT(CleS, "CLEs")

	typedef SlotTableEntry<R5900TraceFormatter> Slot;

	static constexpr std::array<R5900TraceFormatter, 64> r5900TraceSpecialTable = BuildSlotTable<64>(R5900TraceDisasmBadOp, {
		Slot{0, Sll}, {2, Srl}, {3, Sra}, {4, Sllv}, {6, Srlv}, {7, Srav}, {8, Jr}, {9, Jalr},
		{10, Movz}, {11, Movn}, {12, Syscall}, {13, Break}, {15, Sync},
		{16, Mfhi}, {17, Mthi}, {18, Mflo}, {19, Mtlo}, {20, Dsllv}, {22, Dsrlv}, {23, Dsrav},
		{24, Mult}, {25, Multu}, {26, Div}, {27, Divu},
		{32, Add}, {33, Addu}, {34, Sub}, {35, Subu}, {36, And}, {37, Or}, {38, Xor}, {39, Nor},
		{40, Mfsa}, {41, Mtsa}, {42, Slt}, {43, Sltu}, {44, Dadd}, {45, Daddu}, {46, Dsub}, {47, Dsubu},
		{48, Tge}, {49, Tgeu}, {50, Tlt}, {51, Tltu}, {52, Teq}, {54, Tne},
		{56, Dsll}, {58, Dsrl}, {59, Dsra}, {60, Dsll32}, {62, Dsrl32}, {63, Dsra32},
	});

	static constexpr std::array<R5900TraceFormatter, 32> r5900TraceRegimmTable = BuildSlotTable<32>(R5900TraceDisasmBadOp, {
		Slot{0, Bltz}, {1, Bgez}, {2, Bltzl}, {3, Bgezl},
		{8, Tgei}, {9, Tgeiu}, {10, Tlti}, {11, Tltiu}, {12, Teqi}, {14, Tnei},
		{16, Bltzal}, {17, Bgezal}, {18, Bltzall}, {19, Bgezall}, {24, Mtsab}, {25, Mtsah},
	});

	static constexpr std::array<R5900TraceFormatter, 32> r5900TraceCop0Table = BuildSlotTable<32>(R5900TraceDisasmBadOp, {
		Slot{0, Mfc0}, {4, Mtc0}, {8, R5900TraceDisasmBc0}, {16, R5900TraceDisasmC0},
	});

	static constexpr std::array<R5900TraceFormatter, 32> r5900TraceBc0Table = BuildSlotTable<32>(R5900TraceDisasmBadOp, {
		Slot{0, Bc0f}, {1, Bc0t}, {2, Bc0fl}, {3, Bc0tl},
	});

	static constexpr std::array<R5900TraceFormatter, 64> r5900TraceC0Table = BuildSlotTable<64>(R5900TraceDisasmBadOp, {
		Slot{1, Tlbr}, {2, Tlbwi}, {6, Tlbwr}, {8, Tlbp}, {24, Eret}, {56, Ei}, {57, Di},
	});

	static constexpr std::array<R5900TraceFormatter, 32> r5900TraceCop1Table = BuildSlotTable<32>(R5900TraceDisasmBadOp, {
		Slot{0, Mfc1}, {2, Cfc1}, {4, Mtc1}, {6, Ctc1}, {8, R5900TraceDisasmBc1}, {16, R5900TraceDisasmFpuS}, {20, R5900TraceDisasmFpuW},
	});

	static constexpr std::array<R5900TraceFormatter, 32> r5900TraceBc1Table = BuildSlotTable<32>(R5900TraceDisasmBadOp, {
		Slot{0, Bc1f}, {1, Bc1t}, {2, Bc1fl}, {3, Bc1tl},
	});

	static constexpr std::array<R5900TraceFormatter, 64> r5900TraceFpuSTable = BuildSlotTable<64>(R5900TraceDisasmBadOp, {
		Slot{0, AddS}, {1, SubS}, {2, MulS}, {3, DivS}, {4, SqrtS}, {5, AbsS}, {6, MovS}, {7, NegS},
		{22, RsqrtS}, {24, AddaS}, {25, SubaS}, {26, MulaS}, {28, MaddS}, {29, MsubS}, {30, MaddaS}, {31, MsubaS},
		{36, CvtWS}, {40, MaxS}, {41, MinS}, {48, CfS}, {50, CeqS}, {52, CltS}, {54, CleS},
	});

	static constexpr std::array<R5900TraceFormatter, 64> r5900TraceFpuWTable = BuildSlotTable<64>(R5900TraceDisasmBadOp, {
		Slot{32, CvtSW},
	});

	static void R5900TraceDisasmSpecial(std::string& out, u32 code) { r5900TraceSpecialTable[Funct(code)](out, code); }
	static void R5900TraceDisasmRegimm(std::string& out, u32 code) { r5900TraceRegimmTable[Rt(code)](out, code); }
	static void R5900TraceDisasmCop0(std::string& out, u32 code) { r5900TraceCop0Table[Rs(code)](out, code); }
	static void R5900TraceDisasmBc0(std::string& out, u32 code) { r5900TraceBc0Table[Rt(code)](out, code); }
	static void R5900TraceDisasmC0(std::string& out, u32 code) { r5900TraceC0Table[Funct(code)](out, code); }
	static void R5900TraceDisasmCop1(std::string& out, u32 code) { r5900TraceCop1Table[Rs(code)](out, code); }
	static void R5900TraceDisasmBc1(std::string& out, u32 code) { r5900TraceBc1Table[Rt(code)](out, code); }
	static void R5900TraceDisasmFpuS(std::string& out, u32 code) { r5900TraceFpuSTable[Funct(code)](out, code); }
	static void R5900TraceDisasmFpuW(std::string& out, u32 code) { r5900TraceFpuWTable[Funct(code)](out, code); }
}

using namespace R5900Trace;

void R5900TraceDisasmBadOp(std::string& out, u32 code)
{
	Header(out, code, "*** Bad OP ***");
}

const std::array<R5900TraceFormatter, 64> r5900TraceMainTable = BuildSlotTable<64>(R5900TraceDisasmBadOp, {
	Slot{0, R5900TraceDisasmSpecial}, {1, R5900TraceDisasmRegimm}, {2, J}, {3, Jal}, {4, Beq}, {5, Bne}, {6, Blez}, {7, Bgtz},
	{8, Addi}, {9, Addiu}, {10, Slti}, {11, Sltiu}, {12, Andi}, {13, Ori}, {14, Xori}, {15, Lui},
	{16, R5900TraceDisasmCop0}, {17, R5900TraceDisasmCop1}, {18, R5900TraceDisasmCop2}, {20, Beql}, {21, Bnel}, {22, Blezl}, {23, Bgtzl},
	{24, Daddi}, {25, Daddiu}, {26, Ldl}, {27, Ldr}, {28, R5900TraceDisasmMmi}, {30, Lq}, {31, Sq},
	{32, Lb}, {33, Lh}, {34, Lwl}, {35, Lw}, {36, Lbu}, {37, Lhu}, {38, Lwr}, {39, Lwu},
	{40, Sb}, {41, Sh}, {42, Swl}, {43, Sw}, {44, Sdl}, {45, Sdr}, {46, Swr}, {47, Cache},
	{49, Lwc1}, {51, Pref}, {54, Lqc2}, {55, Ld}, {57, Swc1}, {62, Sqc2}, {63, Sd},
});

const char* R5900DisasmCurrentOp()
{
	r5900TraceText.clear();
	if (r5900TraceActive)
	{
		const u32 code = eeRegs.code;
		r5900TraceMainTable[code >> 26](r5900TraceText, code);
	}
	return r5900TraceText.c_str();
}

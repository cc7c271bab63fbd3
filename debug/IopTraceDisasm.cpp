// IOP trace disassembler: the line layout, the operand forms, one formatter per instruction and
// the six dispatch tables below iopTraceMainTable. It reads iopRegs and writes only iopTraceBuffer.
#include "IopTraceDisasm.h"

#include "Utilities/SlotTable.h"
#include "R3000.h"
#include "Utilities/StdStringFormat.h"

const char* const iopTraceGprNames[32] = {
	"r0", "at", "v0", "v1", "a0", "a1", "a2", "a3", "t0", "t1", "t2", "t3", "t4", "t5", "t6", "t7",
	"s0", "s1", "s2", "s3", "s4", "s5", "s6", "s7", "t8", "t9", "k0", "k1", "gp", "sp", "fp", "ra"};

// Register 25's name ends with a blank, unlike the other reserved ones: the trace's own text.
const char* const iopTraceCop0Names[32] = {
	"Index", "Random", "EntryLo0", "EntryLo1", "Context", "PageMask", "Wired", "*Check me*",
	"BadVAddr", "Count", "EntryHi", "Compare", "Status", "Cause", "ExceptPC", "PRevID",
	"Config", "LLAddr", "WatchLo", "WatchHi", "XContext", "*RES*", "*RES*", "*RES*",
	"*RES*", "*RES* ", "PErr", "CacheErr", "TagLo", "TagHi", "ErrorEPC", "*RES*"};

std::string iopTraceBuffer;
bool iopTraceActive = false;

namespace
{
	u32 Rs(u32 code) { return (code >> 21) & 31; }
	u32 Rt(u32 code) { return (code >> 16) & 31; }
	u32 Rd(u32 code) { return (code >> 11) & 31; }
	u32 Sa(u32 code) { return (code >> 6) & 31; }
	u32 Funct(u32 code) { return code & 63; }
	u32 Imm16(u32 code) { return code & 0xffff; }

	// Each operand appends a blank, its text and a comma to the line so far.
	void Header(u32 code, u32 address, const char* mnemonic)
	{
		StdStringFormat(iopTraceBuffer, "%8.8x %8.8x:", address, code);
		StdStringAppendFormat(iopTraceBuffer, " %-7s,", mnemonic);
	}

	void Gpr(u32 reg) { StdStringAppendFormat(iopTraceBuffer, " %8.8x (%s),", iopRegs.gpr[reg], iopTraceGprNames[reg]); }
	void Hi() { StdStringAppendFormat(iopTraceBuffer, " %8.8x (%s),", iopRegs.hi, "hi"); }
	void Lo() { StdStringAppendFormat(iopTraceBuffer, " %8.8x (%s),", iopRegs.lo, "lo"); }
	void Cop0(u32 reg) { StdStringAppendFormat(iopTraceBuffer, " %8.8x (%s),", iopRegs.cop0[reg], iopTraceCop0Names[reg]); }
	// Zero-extended for every instruction, the signed ones included.
	void Imm(u32 code) { StdStringAppendFormat(iopTraceBuffer, " %4.4x (%d),", Imm16(code), Imm16(code)); }
	void Shift(u32 code) { StdStringAppendFormat(iopTraceBuffer, " %2.2x (%d),", Sa(code), Sa(code)); }
	void Target(u32 target) { StdStringAppendFormat(iopTraceBuffer, " %8.8x,", target); }
	void BranchTarget(u32 code, u32 address) { Target(address + 4 + (static_cast<u32>(static_cast<s16>(Imm16(code))) << 2)); }
	// The top bits come from the jump's own address, not its delay slot's.
	void JumpTarget(u32 code, u32 address) { Target((address & 0xf0000000) | ((code & 0x03ffffff) << 2)); }
	// No effective address: the offset and the base register's value and name.
	void Memory(u32 code)
	{
		StdStringAppendFormat(iopTraceBuffer, " %4.4x (%8.8x (%s)),", Imm16(code), iopRegs.gpr[Rs(code)], iopTraceGprNames[Rs(code)]);
	}

#define IOP_TRACE_OP(routine, mnemonic, operands) \
	const char* routine(u32 code, u32 address) \
	{ \
		Header(code, address, mnemonic); \
		operands; \
		static_cast<void>(address); \
		return iopTraceBuffer.c_str(); \
	}
#define IOP_RT_RS_IMM(routine, mnemonic) IOP_TRACE_OP(routine, mnemonic, (Gpr(Rt(code)), Gpr(Rs(code)), Imm(code)))
#define IOP_RD_RS_RT(routine, mnemonic) IOP_TRACE_OP(routine, mnemonic, (Gpr(Rd(code)), Gpr(Rs(code)), Gpr(Rt(code))))
#define IOP_RD_RT_RS(routine, mnemonic) IOP_TRACE_OP(routine, mnemonic, (Gpr(Rd(code)), Gpr(Rt(code)), Gpr(Rs(code))))
#define IOP_RD_RT_SA(routine, mnemonic) IOP_TRACE_OP(routine, mnemonic, (Gpr(Rd(code)), Gpr(Rt(code)), Shift(code)))
#define IOP_RS_RT(routine, mnemonic) IOP_TRACE_OP(routine, mnemonic, (Gpr(Rs(code)), Gpr(Rt(code))))
#define IOP_BRANCH_RS(routine, mnemonic) IOP_TRACE_OP(routine, mnemonic, (Gpr(Rs(code)), BranchTarget(code, address)))
#define IOP_BRANCH_RS_RT(routine, mnemonic) \
	IOP_TRACE_OP(routine, mnemonic, (Gpr(Rs(code)), Gpr(Rt(code)), BranchTarget(code, address)))
#define IOP_LOADSTORE(routine, mnemonic) IOP_TRACE_OP(routine, mnemonic, (Gpr(Rt(code)), Memory(code)))
#define IOP_NAME_ONLY(routine, mnemonic) IOP_TRACE_OP(routine, mnemonic, )

	// Main table.
	IOP_TRACE_OP(J, "J", JumpTarget(code, address))
	IOP_TRACE_OP(Jal, "JAL", (JumpTarget(code, address), Gpr(31)))
	IOP_BRANCH_RS_RT(Beq, "BEQ")
	IOP_BRANCH_RS_RT(Bne, "BNE")
	IOP_BRANCH_RS(Blez, "BLEZ")
	IOP_BRANCH_RS(Bgtz, "BGTZ")
	IOP_RT_RS_IMM(Addi, "ADDI")
	IOP_RT_RS_IMM(Addiu, "ADDIU")
	IOP_RT_RS_IMM(Slti, "SLTI")
	IOP_RT_RS_IMM(Sltiu, "SLTIU")
	IOP_RT_RS_IMM(Andi, "ANDI")
	IOP_RT_RS_IMM(Ori, "ORI")
	IOP_RT_RS_IMM(Xori, "XORI")
	IOP_TRACE_OP(Lui, "LUI", (Gpr(Rt(code)), Imm(code)))
	IOP_LOADSTORE(Lb, "LB")
	IOP_LOADSTORE(Lh, "LH")
	IOP_LOADSTORE(Lwl, "LWL")
	IOP_LOADSTORE(Lw, "LW")
	IOP_LOADSTORE(Lbu, "LBU")
	IOP_LOADSTORE(Lhu, "LHU")
	IOP_LOADSTORE(Lwr, "LWR")
	IOP_LOADSTORE(Sb, "SB")
	IOP_LOADSTORE(Sh, "SH")
	IOP_LOADSTORE(Swl, "SWL")
	IOP_LOADSTORE(Sw, "SW")
	IOP_LOADSTORE(Swr, "SWR")
	// The GTE register in rt is shown as a GPR, value and name included: the trace's own form.
	IOP_LOADSTORE(Lwc2, "LWC2")
	IOP_LOADSTORE(Swc2, "SWC2")

	// SPECIAL.
	const char* Sll(u32 code, u32 address)
	{
		if (code == 0)
		{
			Header(code, address, "NOP");
			return iopTraceBuffer.c_str();
		}
		Header(code, address, "SLL");
		Gpr(Rd(code));
		Gpr(Rt(code));
		Shift(code);
		return iopTraceBuffer.c_str();
	}

	IOP_RD_RT_SA(Srl, "SRL")
	IOP_RD_RT_SA(Sra, "SRA")
	IOP_RD_RT_RS(Sllv, "SLLV")
	IOP_RD_RT_RS(Srlv, "SRLV")
	IOP_RD_RT_RS(Srav, "SRAV")
	IOP_TRACE_OP(Jr, "JR", Gpr(Rs(code)))
	IOP_TRACE_OP(Jalr, "JALR", (Gpr(Rs(code)), Gpr(Rd(code))))
	IOP_NAME_ONLY(Syscall, "SYSCALL")
	IOP_NAME_ONLY(Break, "BREAK")
	IOP_TRACE_OP(Mfhi, "MFHI", (Gpr(Rd(code)), Hi()))
	IOP_TRACE_OP(Mthi, "MTHI", (Hi(), Gpr(Rs(code))))
	IOP_TRACE_OP(Mflo, "MFLO", (Gpr(Rd(code)), Lo()))
	IOP_TRACE_OP(Mtlo, "MTLO", (Lo(), Gpr(Rs(code))))
	IOP_RS_RT(Mult, "MULT")
	IOP_RS_RT(Multu, "MULTU")
	IOP_RS_RT(Div, "DIV")
	IOP_RS_RT(Divu, "DIVU")
	IOP_RD_RS_RT(Add, "ADD")
	IOP_RD_RS_RT(Addu, "ADDU")
	IOP_RD_RS_RT(Sub, "SUB")
	IOP_RD_RS_RT(Subu, "SUBU")
	IOP_RD_RS_RT(And, "AND")
	IOP_RD_RS_RT(Or, "OR")
	IOP_RD_RS_RT(Xor, "XOR")
	IOP_RD_RS_RT(Nor, "NOR")
	IOP_RD_RS_RT(Slt, "SLT")
	IOP_RD_RS_RT(Sltu, "SLTU")

	// REGIMM.
	IOP_BRANCH_RS(Bltz, "BLTZ")
	IOP_BRANCH_RS(Bgez, "BGEZ")
	IOP_BRANCH_RS(Bltzal, "BLTZAL")
	IOP_BRANCH_RS(Bgezal, "BGEZAL")

	// COP0: CFC0 and CTC0 show the same register file as MFC0 and MTC0.
	IOP_TRACE_OP(Mfc0, "MFC0", (Gpr(Rt(code)), Cop0(Rd(code))))
	IOP_TRACE_OP(Cfc0, "CFC0", (Gpr(Rt(code)), Cop0(Rd(code))))
	IOP_TRACE_OP(Mtc0, "MTC0", (Cop0(Rd(code)), Gpr(Rt(code))))
	IOP_TRACE_OP(Ctc0, "CTC0", (Cop0(Rd(code)), Gpr(Rt(code))))
	IOP_NAME_ONLY(Rfe, "RFE")

	// COP2 (GTE): the GTE registers are never shown.
	IOP_TRACE_OP(Mfc2, "MFC2", Gpr(Rt(code)))
	IOP_TRACE_OP(Cfc2, "CFC2", Gpr(Rt(code)))
	IOP_NAME_ONLY(Mtc2, "MTC2")
	IOP_NAME_ONLY(Ctc2, "CTC2")
	IOP_NAME_ONLY(Rtps, "RTPS")
	IOP_NAME_ONLY(Nclip, "NCLIP")
	IOP_NAME_ONLY(Op, "OP")
	IOP_NAME_ONLY(Dpcs, "DPCS")
	IOP_NAME_ONLY(Intpl, "INTPL")
	IOP_NAME_ONLY(Mvmva, "MVMVA")
	IOP_NAME_ONLY(Ncds, "NCDS")
	IOP_NAME_ONLY(Cdp, "CDP")
	IOP_NAME_ONLY(Ncdt, "NCDT")
	IOP_NAME_ONLY(Nccs, "NCCS")
	IOP_NAME_ONLY(Cc, "CC")
	IOP_NAME_ONLY(Ncs, "NCS")
	IOP_NAME_ONLY(Nct, "NCT")
	IOP_NAME_ONLY(Sqr, "SQR")
	IOP_NAME_ONLY(Dcpl, "DCPL")
	IOP_NAME_ONLY(Dpct, "DPCT")
	IOP_NAME_ONLY(Avsz3, "AVSZ3")
	IOP_NAME_ONLY(Avsz4, "AVSZ4")
	IOP_NAME_ONLY(Rtpt, "RTPT")
	IOP_NAME_ONLY(Gpf, "GPF")
	IOP_NAME_ONLY(Gpl, "GPL")
	IOP_NAME_ONLY(Ncct, "NCCT")

#undef IOP_NAME_ONLY
#undef IOP_LOADSTORE
#undef IOP_BRANCH_RS_RT
#undef IOP_BRANCH_RS
#undef IOP_RS_RT
#undef IOP_RD_RT_SA
#undef IOP_RD_RT_RS
#undef IOP_RD_RS_RT
#undef IOP_RT_RS_IMM
#undef IOP_TRACE_OP

	// The dispatchers pass the word and address on; the formatter they reach starts the line.
	const char* IopTraceDisasmSpecial(u32 code, u32 address) { return iopTraceSpecialTable[Funct(code)](code, address); }
	const char* IopTraceDisasmRegimm(u32 code, u32 address) { return iopTraceRegimmTable[Rt(code)](code, address); }
	// Every COP0 word with rs 16 is RFE, whatever its funct.
	const char* IopTraceDisasmCop0(u32 code, u32 address) { return iopTraceCop0Table[Rs(code)](code, address); }
	const char* IopTraceDisasmCop2(u32 code, u32 address) { return iopTraceCop2Table[Funct(code)](code, address); }
	// Routed by rs whatever bit 25 holds.
	const char* IopTraceDisasmCop2Basic(u32 code, u32 address) { return iopTraceCop2BasicTable[Rs(code)](code, address); }

	typedef SlotTableEntry<IopTraceFormatter> Slot;
}

const char* IopTraceDisasmBadOp(u32 code, u32 address)
{
	Header(code, address, "*** Bad OP ***");
	return iopTraceBuffer.c_str();
}

const std::array<IopTraceFormatter, 64> iopTraceMainTable = BuildSlotTable<64>(IopTraceDisasmBadOp, {
	Slot{0, IopTraceDisasmSpecial}, {1, IopTraceDisasmRegimm}, {2, J}, {3, Jal}, {4, Beq}, {5, Bne}, {6, Blez}, {7, Bgtz},
	{8, Addi}, {9, Addiu}, {10, Slti}, {11, Sltiu}, {12, Andi}, {13, Ori}, {14, Xori}, {15, Lui},
	{16, IopTraceDisasmCop0}, {18, IopTraceDisasmCop2},
	{32, Lb}, {33, Lh}, {34, Lwl}, {35, Lw}, {36, Lbu}, {37, Lhu}, {38, Lwr},
	{40, Sb}, {41, Sh}, {42, Swl}, {43, Sw}, {46, Swr}, {50, Lwc2}, {58, Swc2},
});

const std::array<IopTraceFormatter, 64> iopTraceSpecialTable = BuildSlotTable<64>(IopTraceDisasmBadOp, {
	Slot{0, Sll}, {2, Srl}, {3, Sra}, {4, Sllv}, {6, Srlv}, {7, Srav}, {8, Jr}, {9, Jalr},
	{12, Syscall}, {13, Break}, {16, Mfhi}, {17, Mthi}, {18, Mflo}, {19, Mtlo},
	{24, Mult}, {25, Multu}, {26, Div}, {27, Divu},
	{32, Add}, {33, Addu}, {34, Sub}, {35, Subu}, {36, And}, {37, Or}, {38, Xor}, {39, Nor}, {42, Slt}, {43, Sltu},
});

const std::array<IopTraceFormatter, 32> iopTraceRegimmTable = BuildSlotTable<32>(IopTraceDisasmBadOp, {
	Slot{0, Bltz}, {1, Bgez}, {16, Bltzal}, {17, Bgezal},
});

const std::array<IopTraceFormatter, 32> iopTraceCop0Table = BuildSlotTable<32>(IopTraceDisasmBadOp, {
	Slot{0, Mfc0}, {2, Cfc0}, {4, Mtc0}, {6, Ctc0}, {16, Rfe},
});

const std::array<IopTraceFormatter, 64> iopTraceCop2Table = BuildSlotTable<64>(IopTraceDisasmBadOp, {
	Slot{0, IopTraceDisasmCop2Basic}, {1, Rtps}, {6, Nclip}, {12, Op}, {16, Dpcs}, {17, Intpl}, {18, Mvmva}, {19, Ncds},
	{20, Cdp}, {22, Ncdt}, {27, Nccs}, {28, Cc}, {30, Ncs}, {32, Nct}, {40, Sqr}, {41, Dcpl}, {42, Dpct},
	{45, Avsz3}, {46, Avsz4}, {48, Rtpt}, {61, Gpf}, {62, Gpl}, {63, Ncct},
});

const std::array<IopTraceFormatter, 32> iopTraceCop2BasicTable = BuildSlotTable<32>(IopTraceDisasmBadOp, {
	Slot{0, Mfc2}, {2, Cfc2}, {4, Mtc2}, {6, Ctc2},
});

const char* IopTraceLine(u32 code, u32 address)
{
	if (!iopTraceActive)
	{
		iopTraceBuffer.clear();
		return iopTraceBuffer.c_str();
	}
	return iopTraceMainTable[code >> 26](code, address);
}

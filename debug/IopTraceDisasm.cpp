// IOP trace disassembler: the line layout, the operand forms, one formatter per instruction of
// R3000Ops.h, named after it, and the six dispatch tables below iopTraceMainTable. It reads
// iopRegs and writes only iopTraceBuffer.
#include "IopTraceDisasm.h"

#include "R3000.h"
#include "R3000Ops.h"
#include "Utilities/SlotTable.h"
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

#define IOP_TRACE_OP(routine, operands) \
	const char* routine(u32 code, u32 address) \
	{ \
		Header(code, address, #routine); \
		operands; \
		static_cast<void>(address); \
		return iopTraceBuffer.c_str(); \
	}
#define IOP_RT_RS_IMM(routine) IOP_TRACE_OP(routine, (Gpr(Rt(code)), Gpr(Rs(code)), Imm(code)))
#define IOP_RD_RS_RT(routine) IOP_TRACE_OP(routine, (Gpr(Rd(code)), Gpr(Rs(code)), Gpr(Rt(code))))
#define IOP_RD_RT_RS(routine) IOP_TRACE_OP(routine, (Gpr(Rd(code)), Gpr(Rt(code)), Gpr(Rs(code))))
#define IOP_RD_RT_SA(routine) IOP_TRACE_OP(routine, (Gpr(Rd(code)), Gpr(Rt(code)), Shift(code)))
#define IOP_RS_RT(routine) IOP_TRACE_OP(routine, (Gpr(Rs(code)), Gpr(Rt(code))))
#define IOP_BRANCH_RS(routine) IOP_TRACE_OP(routine, (Gpr(Rs(code)), BranchTarget(code, address)))
#define IOP_BRANCH_RS_RT(routine) \
	IOP_TRACE_OP(routine, (Gpr(Rs(code)), Gpr(Rt(code)), BranchTarget(code, address)))
#define IOP_LOADSTORE(routine) IOP_TRACE_OP(routine, (Gpr(Rt(code)), Memory(code)))
#define IOP_NAME_ONLY(routine) IOP_TRACE_OP(routine, )

	// Main table.
	IOP_TRACE_OP(J, JumpTarget(code, address))
	IOP_TRACE_OP(JAL, (JumpTarget(code, address), Gpr(31)))
	IOP_BRANCH_RS_RT(BEQ)
	IOP_BRANCH_RS_RT(BNE)
	IOP_BRANCH_RS(BLEZ)
	IOP_BRANCH_RS(BGTZ)
	IOP_RT_RS_IMM(ADDI)
	IOP_RT_RS_IMM(ADDIU)
	IOP_RT_RS_IMM(SLTI)
	IOP_RT_RS_IMM(SLTIU)
	IOP_RT_RS_IMM(ANDI)
	IOP_RT_RS_IMM(ORI)
	IOP_RT_RS_IMM(XORI)
	IOP_TRACE_OP(LUI, (Gpr(Rt(code)), Imm(code)))
	IOP_LOADSTORE(LB)
	IOP_LOADSTORE(LH)
	IOP_LOADSTORE(LWL)
	IOP_LOADSTORE(LW)
	IOP_LOADSTORE(LBU)
	IOP_LOADSTORE(LHU)
	IOP_LOADSTORE(LWR)
	IOP_LOADSTORE(SB)
	IOP_LOADSTORE(SH)
	IOP_LOADSTORE(SWL)
	IOP_LOADSTORE(SW)
	IOP_LOADSTORE(SWR)
	// The GTE register in rt is shown as a GPR, value and name included: the trace's own form.
	IOP_LOADSTORE(LWC2)
	IOP_LOADSTORE(SWC2)

	// SPECIAL.
	const char* SLL(u32 code, u32 address)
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

	IOP_RD_RT_SA(SRL)
	IOP_RD_RT_SA(SRA)
	IOP_RD_RT_RS(SLLV)
	IOP_RD_RT_RS(SRLV)
	IOP_RD_RT_RS(SRAV)
	IOP_TRACE_OP(JR, Gpr(Rs(code)))
	IOP_TRACE_OP(JALR, (Gpr(Rs(code)), Gpr(Rd(code))))
	IOP_NAME_ONLY(SYSCALL)
	IOP_NAME_ONLY(BREAK)
	IOP_TRACE_OP(MFHI, (Gpr(Rd(code)), Hi()))
	IOP_TRACE_OP(MTHI, (Hi(), Gpr(Rs(code))))
	IOP_TRACE_OP(MFLO, (Gpr(Rd(code)), Lo()))
	IOP_TRACE_OP(MTLO, (Lo(), Gpr(Rs(code))))
	IOP_RS_RT(MULT)
	IOP_RS_RT(MULTU)
	IOP_RS_RT(DIV)
	IOP_RS_RT(DIVU)
	IOP_RD_RS_RT(ADD)
	IOP_RD_RS_RT(ADDU)
	IOP_RD_RS_RT(SUB)
	IOP_RD_RS_RT(SUBU)
	IOP_RD_RS_RT(AND)
	IOP_RD_RS_RT(OR)
	IOP_RD_RS_RT(XOR)
	IOP_RD_RS_RT(NOR)
	IOP_RD_RS_RT(SLT)
	IOP_RD_RS_RT(SLTU)

	// REGIMM.
	IOP_BRANCH_RS(BLTZ)
	IOP_BRANCH_RS(BGEZ)
	IOP_BRANCH_RS(BLTZAL)
	IOP_BRANCH_RS(BGEZAL)

	// COP0: CFC0 and CTC0 show the same register file as MFC0 and MTC0.
	IOP_TRACE_OP(MFC0, (Gpr(Rt(code)), Cop0(Rd(code))))
	IOP_TRACE_OP(CFC0, (Gpr(Rt(code)), Cop0(Rd(code))))
	IOP_TRACE_OP(MTC0, (Cop0(Rd(code)), Gpr(Rt(code))))
	IOP_TRACE_OP(CTC0, (Cop0(Rd(code)), Gpr(Rt(code))))
	IOP_NAME_ONLY(RFE)

	// COP2 (GTE): the GTE registers are never shown.
	IOP_TRACE_OP(MFC2, Gpr(Rt(code)))
	IOP_TRACE_OP(CFC2, Gpr(Rt(code)))
	IOP_NAME_ONLY(MTC2)
	IOP_NAME_ONLY(CTC2)
	IOP_NAME_ONLY(RTPS)
	IOP_NAME_ONLY(NCLIP)
	IOP_NAME_ONLY(OP)
	IOP_NAME_ONLY(DPCS)
	IOP_NAME_ONLY(INTPL)
	IOP_NAME_ONLY(MVMVA)
	IOP_NAME_ONLY(NCDS)
	IOP_NAME_ONLY(CDP)
	IOP_NAME_ONLY(NCDT)
	IOP_NAME_ONLY(NCCS)
	IOP_NAME_ONLY(CC)
	IOP_NAME_ONLY(NCS)
	IOP_NAME_ONLY(NCT)
	IOP_NAME_ONLY(SQR)
	IOP_NAME_ONLY(DCPL)
	IOP_NAME_ONLY(DPCT)
	IOP_NAME_ONLY(AVSZ3)
	IOP_NAME_ONLY(AVSZ4)
	IOP_NAME_ONLY(RTPT)
	IOP_NAME_ONLY(GPF)
	IOP_NAME_ONLY(GPL)
	IOP_NAME_ONLY(NCCT)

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

	typedef SlotTableRow<R3000Table, IopTraceFormatter> Row;

#define R3000_TRACE_ROW(table, slot, name, ...) { R3000Table::table, slot, name },
#define R3000_TRACE_CLASS_ROW(table, slot, Name, ...) { R3000Table::table, slot, IopTraceDisasm##Name },
	constexpr Row rows[] = {
		R3000_OPS(R3000_TRACE_ROW)
		R3000_CLASSES(R3000_TRACE_CLASS_ROW)
	};
#undef R3000_TRACE_CLASS_ROW
#undef R3000_TRACE_ROW
}

const char* IopTraceDisasmBadOp(u32 code, u32 address)
{
	Header(code, address, "*** Bad OP ***");
	return iopTraceBuffer.c_str();
}

constexpr std::array<IopTraceFormatter, 64> iopTraceMainTable = BuildSlotTable<64>(IopTraceDisasmBadOp, rows, R3000Table::main);
constexpr std::array<IopTraceFormatter, 64> iopTraceSpecialTable = BuildSlotTable<64>(IopTraceDisasmBadOp, rows, R3000Table::special);
constexpr std::array<IopTraceFormatter, 32> iopTraceRegimmTable = BuildSlotTable<32>(IopTraceDisasmBadOp, rows, R3000Table::regimm);
constexpr std::array<IopTraceFormatter, 32> iopTraceCop0Table = BuildSlotTable<32>(IopTraceDisasmBadOp, rows, R3000Table::cop0);
constexpr std::array<IopTraceFormatter, 64> iopTraceCop2Table = BuildSlotTable<64>(IopTraceDisasmBadOp, rows, R3000Table::cop2);
constexpr std::array<IopTraceFormatter, 32> iopTraceCop2BasicTable = BuildSlotTable<32>(IopTraceDisasmBadOp, rows, R3000Table::cop2Basic);
const char* IopTraceLine(u32 code, u32 address)
{
	if (!iopTraceActive)
	{
		iopTraceBuffer.clear();
		return iopTraceBuffer.c_str();
	}
	return iopTraceMainTable[code >> 26](code, address);
}

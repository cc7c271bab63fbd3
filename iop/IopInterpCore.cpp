// The IOP interpreter's engine: the step, taken branches with their delay slots and the event
// test after them, the slice runner that the EE event test calls through iopInterpreterCpu,
// the jump hook that hands calls of imported BIOS functions to their high-level replacements,
// exceptions, COP0 and the dispatch tables. ALU, memory and multiply routines are in
// IopInterpInteger.cpp.
#include "IopInterp.h"

#include "debug/IopTraceDisasm.h"

#include "IopBiosHle.h"
#include "IopInterpOps.h"
#include "IopMemory.h"
#include "IopOpTables.h"

#include "ee/EventTest.h"
#include "Utilities/Console.h"

bool iopInDelaySlot = false;
bool iopBranchTaken = false;
u32 iopBranchTarget = 0;

namespace
{
	typedef IopOpRoutine IopInterpRoutine;

	extern const std::array<IopInterpRoutine, 64> iopMainTable;
	extern const std::array<IopInterpRoutine, 64> iopSpecialTable;
	extern const std::array<IopInterpRoutine, 32> iopRegimmTable;
	extern const std::array<IopInterpRoutine, 32> iopCop0Table;
	extern const std::array<IopInterpRoutine, 64> iopCop2Table;
	extern const std::array<IopInterpRoutine, 32> iopCop2BasicTable;
}

void iopExecuteInstruction()
{
	const u32 pc = iopRegs.pc;
	const u32 code = psxMemLoad32(pc);
	iopRegs.code = code;
	iopRegs.pc = pc + 4;
	iopRegs.cycle++;
	iopCycleBudget -= 8;
	// Formatting costs far more than the instruction: only while a reader wants the lines.
	if (iopTraceActive)
		IopTraceLine(code, pc);
	iopMainTable[code >> 26]();
}

void iopDoBranch(u32 target)
{
	iopInDelaySlot = true;
	iopBranchTaken = true;
	iopBranchTarget = target;
	iopExecuteInstruction();
	// A branch in the slot has replaced the target with its own, so the inner target wins.
	iopRegs.pc = iopBranchTarget;
	iopInDelaySlot = false;
	iopEventTest();
	// Where the test left pc (an interrupt's vector) is what an outer branch continues at.
	iopBranchTarget = iopRegs.pc;
}

// Slices end only after a taken branch, so one may overrun its budget by the last branch-free
// stretch.
static s32 iopInterpRunBlock(s32 eeCycles)
{
	iopCycleBudgetBreak = 0;
	iopCycleBudget = eeCycles;
	if (eeCycles < 1)
		return eeCycles;
	do
	{
		iopBranchTaken = false;
		while (!iopBranchTaken)
			iopExecuteInstruction();
	} while (iopCycleBudget > 0);
	return iopCycleBudget + iopCycleBudgetBreak;
}

static void iopInterpRun()
{
	for (;;)
		iopExecuteInstruction();
}

static void iopInterpNothing()
{
}

static void iopInterpInvalidate(u32, u32)
{
}

// The interpreter keeps nothing derived from memory: only run and runBlock do anything.
const R3000CpuProvider iopInterpreterCpu = {
	iopInterpNothing, iopInterpNothing, iopInterpRun, iopInterpRunBlock, iopInterpInvalidate, iopInterpNothing,
};

// ---------------------------------------------------------------------------------------
// Branches and jumps

namespace
{
	inline s32 rsSigned() { return static_cast<s32>(iopRegs.gpr[iopRs()]); }
	inline u32 jumpTarget() { return (iopRegs.pc & 0xf0000000) | ((iopRegs.code & 0x03ffffff) << 2); }

	// A branch not taken returns at once: its delay slot is the next ordinary instruction and
	// no event test runs.
	inline void branchIf(bool taken)
	{
		if (taken)
			iopDoBranch(iopRegs.pc + (iopSimm() << 2));
	}

	// A delay-slot word 0x2400nnnn is an import stub's export index: a high-level replacement
	// may perform the call itself, and then neither the slot nor the jump runs.
	bool importCallHandled()
	{
		const u32 slot = psxMemLoad32(iopRegs.pc);
		if ((slot & 0xffff0000) != 0x24000000)
			return false;
		const char* module = irxFindModuleName(iopRegs.pc);
		if (!module)
			return false;
		const u32 exportIndex = slot & 0xffff;
		if (const IopImportHandler debug = hleFindImportDebugHandler(module, exportIndex))
			debug();
		const IopImportHandler handler = hleFindImportHandler(module, exportIndex);
		return handler && handler() != 0;
	}

	// An exception in a delay slot drops the branch's target, so that the vector is entered.
	void raiseException(u32 code)
	{
		iopRegs.pc -= 4;
		psxRaiseException(code, iopInDelaySlot);
		if (iopInDelaySlot)
			iopBranchTarget = iopRegs.pc;
	}
}

namespace R3000Interp
{
	void J()
	{
		if (!importCallHandled())
			iopDoBranch(jumpTarget());
	}

	void JAL()
	{
		iopRegs.gpr[31] = iopRegs.pc + 4;
		iopDoBranch(jumpTarget());
	}

	void JR() { iopDoBranch(iopRegs.gpr[iopRs()]); }

	// The link is written first: JALR r5, r5 jumps to the address after its delay slot.
	void JALR()
	{
		iopSetGpr(iopRd(), iopRegs.pc + 4);
		iopDoBranch(iopRegs.gpr[iopRs()]);
	}

	void BEQ() { branchIf(iopRegs.gpr[iopRs()] == iopRegs.gpr[iopRt()]); }
	void BNE() { branchIf(iopRegs.gpr[iopRs()] != iopRegs.gpr[iopRt()]); }
	void BLEZ() { branchIf(rsSigned() <= 0); }
	void BGTZ() { branchIf(rsSigned() > 0); }
	void BLTZ() { branchIf(rsSigned() < 0); }
	void BGEZ() { branchIf(rsSigned() >= 0); }

	// Unlike the chip, the link is written only when the branch is taken; the recompiler matches.
	void BLTZAL()
	{
		if (rsSigned() < 0)
		{
			iopRegs.gpr[31] = iopRegs.pc + 4;
			iopDoBranch(iopRegs.pc + (iopSimm() << 2));
		}
	}

	void BGEZAL()
	{
		if (rsSigned() >= 0)
		{
			iopRegs.gpr[31] = iopRegs.pc + 4;
			iopDoBranch(iopRegs.pc + (iopSimm() << 2));
		}
	}

	void SYSCALL() { raiseException(IOP_EXC_SYSCALL); }
	void BREAK() { raiseException(IOP_EXC_BREAK); }

	// MFC0 and CFC0, MTC0 and CTC0: plain moves; writing Status runs no interrupt test.
	void MFC0() { iopSetGpr(iopRt(), iopRegs.cop0[iopRd()]); }
	void MTC0() { iopRegs.cop0[iopRd()] = iopRegs.gpr[iopRt()]; }

	// Pops the KU/IE stack: the previous pair becomes the current one, the old one the previous.
	void RFE()
	{
		u32& status = iopRegs.cop0[IopCop0Status];
		status = (status & ~0xfu) | ((status >> 2) & 0xf);
	}

	void Unknown() { ConsoleWarning(MainConsole, "psx: Unimplemented op %x", iopRegs.code); }
}

// ---------------------------------------------------------------------------------------
// Dispatch tables

namespace
{
	using namespace R3000Interp;

	void special() { iopSpecialTable[iopRegs.code & 0x3f](); }
	void regimm() { iopRegimmTable[iopRt()](); }
	void cop0() { iopCop0Table[iopRs()](); }
	void cop2() { iopCop2Table[iopRegs.code & 0x3f](); }
	void cop2Basic() { iopCop2BasicTable[iopRs()](); }

	template <size_t N>
	std::array<IopInterpRoutine, N> buildTable(std::initializer_list<IopOpTableEntry> entries)
	{
		return iopBuildOpTable<N>(Unknown, entries);
	}

	// COP1, COP3, LWC and SWC words, like every other empty slot, only warn.
	const std::array<IopInterpRoutine, 64> iopMainTable = buildTable<64>({
		{0, special}, {1, regimm}, {2, J}, {3, JAL}, {4, BEQ}, {5, BNE}, {6, BLEZ}, {7, BGTZ},
		{8, ADDI}, {9, ADDI}, {10, SLTI}, {11, SLTIU}, {12, ANDI}, {13, ORI}, {14, XORI}, {15, LUI},
		{16, cop0}, {18, cop2},
		{32, LB}, {33, LH}, {34, LWL}, {35, LW}, {36, LBU}, {37, LHU}, {38, LWR},
		{40, SB}, {41, SH}, {42, SWL}, {43, SW}, {46, SWR},
	});

	const std::array<IopInterpRoutine, 64> iopSpecialTable = buildTable<64>({
		{0, SLL}, {2, SRL}, {3, SRA}, {4, SLLV}, {6, SRLV}, {7, SRAV},
		{8, JR}, {9, JALR}, {12, SYSCALL}, {13, BREAK},
		{16, MFHI}, {17, MTHI}, {18, MFLO}, {19, MTLO},
		{24, MULT}, {25, MULTU}, {26, DIV}, {27, DIVU},
		{32, ADD}, {33, ADD}, {34, SUB}, {35, SUB}, {36, AND}, {37, OR}, {38, XOR}, {39, NOR},
		{42, SLT}, {43, SLTU},
	});

	const std::array<IopInterpRoutine, 32> iopRegimmTable = buildTable<32>({
		{0, BLTZ}, {1, BGEZ}, {16, BLTZAL}, {17, BGEZAL},
	});

	const std::array<IopInterpRoutine, 32> iopCop0Table = buildTable<32>({
		{0, MFC0}, {2, MFC0}, {4, MTC0}, {6, MTC0}, {16, RFE},
	});

	// The GTE is not emulated: every COP2 word ends in the warning.
	const std::array<IopInterpRoutine, 64> iopCop2Table = buildTable<64>({{0, cop2Basic}});
	const std::array<IopInterpRoutine, 32> iopCop2BasicTable = buildTable<32>({});
}

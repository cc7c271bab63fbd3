// The IOP interpreter's engine: the step, taken branches with their delay slots and the event
// test after them, the slice runner that the EE event test calls through iopInterpreterCpu and
// the dispatch tables of R3000Ops.h. The instruction routines are in IopInterpBranch.cpp,
// IopInterpInteger.cpp and IopInterpLoadStore.cpp.
#include "IopInterp.h"

#include "debug/IopTraceDisasm.h"

#include "IopInterpOps.h"
#include "IopMemory.h"

#include "ee/EventTest.h"
#include "Utilities/Console.h"
#include "Utilities/SlotTable.h"

bool iopInDelaySlot = false;
bool iopBranchTaken = false;
u32 iopBranchTarget = 0;

// The dispatch tables, built from the rows of R3000Ops.h; every slot without a routine warns.
// COP1, COP3, LWC and SWC words only warn, and so does every COP2 word: the GTE is not emulated.
namespace
{
	typedef void (*IopInterpRoutine)();
	typedef SlotTableRow<R3000Table, IopInterpRoutine> Row;

#define R3000_INTERP_DISPATCH_DECLARE(table, slot, Name, ...) void Name();
	R3000_CLASSES(R3000_INTERP_DISPATCH_DECLARE)
#undef R3000_INTERP_DISPATCH_DECLARE

#define R3000_INTERP_ROW(table, slot, name, interp, rec) { R3000Table::table, slot, R3000_INTERP_ENTRY(name, interp) },
#define R3000_INTERP_CLASS_ROW(table, slot, Name, ...) { R3000Table::table, slot, Name },
	constexpr Row rows[] = {
		R3000_OPS(R3000_INTERP_ROW)
		R3000_CLASSES(R3000_INTERP_CLASS_ROW)
	};
#undef R3000_INTERP_CLASS_ROW
#undef R3000_INTERP_ROW

#define R3000_INTERP_TABLE(table, size, ...) \
	constexpr std::array<IopInterpRoutine, size> table##Table = BuildSlotTable<size>(IopInterpRoutine(R3000Interp::Unknown), rows, R3000Table::table);
	R3000_TABLES(R3000_INTERP_TABLE)
#undef R3000_INTERP_TABLE

#define R3000_INTERP_DISPATCH(table, slot, Name, subtable, rec) \
	void Name() { subtable##Table[r3000SlotOf(R3000Table::subtable, iopRegs.code)](); }
	R3000_CLASSES(R3000_INTERP_DISPATCH)
#undef R3000_INTERP_DISPATCH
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
	mainTable[code >> 26]();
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

namespace R3000Interp
{
	void Unknown() { ConsoleWarning(MainConsole, "psx: Unimplemented op %x", iopRegs.code); }
}

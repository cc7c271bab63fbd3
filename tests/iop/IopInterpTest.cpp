// The IOP interpreter on the IOP guest kit's programs: the shared C cases against the host's
// results, the assembly program's slots against the instruction set's rules (and the engine's
// deliberate choices), and snippets run slice by slice for branches, event tests, interrupts,
// cycle accounting, the import-stub jump hook, unimplemented words and the trace call.
#include "IntegerCases.h"
#include "IopAsmSlots.h"
#include "IopGuestMachine.h"

#include "ConsoleCapture.h"
#include "debug/IopTraceDisasm.h"
#include "ee/EventTest.h"
#include "PluginTestSupport.h"
#include "iop/IopHw.h"
#include "iop/IopInterp.h"
#include "iop/IopPluginCallbacks.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace
{
	// Counts the IOP event tests: a USB event due at once is handled by every event test, whose
	// interrupt handler schedules it again.
	class EventTestCounter
	{
	public:
		// Called at each event test, after the count; may change the slice's words.
		static void (*onTest)();

		EventTestCounter()
		{
			count = 0;
			onTest = nullptr;
			usbIrqHandler = observe;
			iopScheduleEvent(IopEvent_Usb, 0);
		}
		~EventTestCounter()
		{
			usbIrqHandler = nullptr;
			iopRegs.pendingEvents = 0;
		}
		u32 Count() const { return count; }

	private:
		static u32 count;
		static int PS2E_CALLBACK observe()
		{
			count++;
			iopScheduleEvent(IopEvent_Usb, 0);
			if (onTest)
				onTest();
			return 0;
		}
	};
	u32 EventTestCounter::count = 0;
	void (*EventTestCounter::onTest)() = nullptr;

	// One slice from a symbol, with the IOP cycles it took.
	struct Slice
	{
		s32 result;
		u32 cycles;
	};

	Slice runSliceFrom(IopGuestMachine& machine, const std::string& symbol, s32 eeCycles)
	{
		iopRegs.pc = machine.Symbol(symbol);
		const u32 start = iopRegs.cycle;
		const s32 result = iopInterpreterCpu.runBlock(eeCycles);
		return {result, iopRegs.cycle - start};
	}
}

TEST(IopInterpTest, SharedCCasesGiveTheHostsResults)
{
	std::vector<u32> expected(INTEGER_CASES_MAX_WORDS);
	const u32 count = integerCases(expected.data());
	ASSERT_LE(count, static_cast<u32>(INTEGER_CASES_MAX_WORDS));

	IopGuestMachine machine("iop_cases");
	ASSERT_EQ(IopGuestMachine::Outcome::Done, machine.Run());
	EXPECT_EQ(0u, machine.ExitCode());
	ASSERT_EQ(count, machine.ResultWord(0));
	u32 mismatches = 0;
	for (u32 n = 0; n < count && mismatches < 10; n++)
	{
		if (machine.ResultWord(1 + n) != expected[n])
		{
			ADD_FAILURE() << "result word " << n << ": guest 0x" << std::hex << machine.ResultWord(1 + n)
						  << ", host 0x" << expected[n];
			mismatches++;
		}
	}
}

namespace
{
	class IopInterpAsm : public testing::Test
	{
	protected:
		static void SetUpTestSuite()
		{
			machine.reset(new IopGuestMachine("iop_asm"));
			outcome = machine->Run();
		}
		static void TearDownTestSuite() { machine.reset(); }

		static std::unique_ptr<IopGuestMachine> machine;
		static IopGuestMachine::Outcome outcome;
	};
	std::unique_ptr<IopGuestMachine> IopInterpAsm::machine;
	IopGuestMachine::Outcome IopInterpAsm::outcome;
}

TEST_F(IopInterpAsm, ProgramRunsToTheEnd)
{
	EXPECT_EQ(IopGuestMachine::Outcome::Done, outcome);
	EXPECT_EQ(0u, machine->ExitCode());
}

TEST_F(IopInterpAsm, ResultsFollowTheInstructionSet)
{
	struct Case
	{
		const char* what;
		u32 slot;
		u32 expected;
	};
	const IopGuestMachine& m = *machine;
	const Case cases[] = {
		{"ADDI 0x7fffffff + 1 wraps", SLOT_ADDI_WRAP, 0x80000000},
		{"ADD 0x7fffffff + 0x7fffffff wraps", SLOT_ADD_WRAP, 0xfffffffe},
		{"SUB 0x80000000 - 1 wraps", SLOT_SUB_WRAP, 0x7fffffff},
		{"LUI", SLOT_LUI, 0x80010000},
		{"no overflow exception", SLOT_WRAP_EXCEPTIONS, 0},
		{"r0 after writes to it", SLOT_R0, 0},
		{"SLTI -6 < -5", SLOT_SLTI_NEGATIVE, 1},
		{"SLTIU 0xfffffff0 < 0xfffffffb", SLOT_SLTIU_SIGN_EXTENDED, 1},
		{"LB 0x7f", SLOT_EXTENSIONS, 0x7f},
		{"LB 0x80", SLOT_EXTENSIONS + 1, 0xffffff80},
		{"LB 0xff", SLOT_EXTENSIONS + 2, 0xffffffff},
		{"LBU 0xff", SLOT_EXTENSIONS + 3, 0xff},
		{"LH 0x7fff", SLOT_EXTENSIONS + 4, 0x7fff},
		{"LH 0x8000", SLOT_EXTENSIONS + 5, 0xffff8000},
		{"LHU 0x8000", SLOT_EXTENSIONS + 6, 0x8000},
		{"LH 0xffff", SLOT_EXTENSIONS + 7, 0xffffffff},
		{"LHU 0xffff", SLOT_EXTENSIONS + 8, 0xffff},
		// Unlike the chip, a zero divisor leaves hi and lo as they were.
		{"DIV by 0: hi", SLOT_DIV_BY_ZERO, 0x1111},
		{"DIV by 0: lo", SLOT_DIV_BY_ZERO + 1, 0x2222},
		{"DIVU by 0: hi", SLOT_DIVU_BY_ZERO, 0x1111},
		{"DIVU by 0: lo", SLOT_DIVU_BY_ZERO + 1, 0x2222},
		{"DIV 0x80000000 / -1: hi", SLOT_DIV_MIN_BY_MINUS_ONE, 0},
		{"DIV 0x80000000 / -1: lo", SLOT_DIV_MIN_BY_MINUS_ONE + 1, 0x80000000},
		{"DIVU 0x80000000 / 0xffffffff: hi", SLOT_DIVU_MIN_BY_MINUS_ONE, 0x80000000},
		{"DIVU 0x80000000 / 0xffffffff: lo", SLOT_DIVU_MIN_BY_MINUS_ONE + 1, 0},
		{"DIV -7 / 2 truncates: hi", SLOT_DIV_TRUNCATES, 0xffffffff},
		{"DIV -7 / 2 truncates: lo", SLOT_DIV_TRUNCATES + 1, 0xfffffffd},
		{"JAL links past its delay slot", SLOT_JAL_RA, m.Symbol("jal_site") + 8},
		{"JALR r5, r5 links past its delay slot", SLOT_JALR_LINK, m.Symbol("jalr_site") + 8},
		{"JALR r5, r5 jumps to the link", SLOT_JALR_LANDED, 1},
		// Unlike the chip, BGEZAL and BLTZAL link only when taken.
		{"BGEZAL not taken leaves ra", SLOT_BGEZAL_NOT_TAKEN_RA, 0x1234},
		{"BLTZAL not taken leaves ra", SLOT_BLTZAL_NOT_TAKEN_RA, 0x1234},
		{"BGEZAL taken links", SLOT_BGEZAL_TAKEN_RA, m.Symbol("bgezal_site") + 8},
		{"BLTZAL taken links", SLOT_BLTZAL_TAKEN_RA, m.Symbol("bltzal_site") + 8},
		{"branch in a taken branch's delay slot: the inner target wins", SLOT_NESTED_TARGET, 2},
		{"RFE pops the KU/IE stack", SLOT_RFE, 0x2b},
		{"no branch after an exception in its delay slot went on", SLOT_DELAY_SLOT_TARGET_REACHED, 0},
	};
	for (const Case& c : cases)
		EXPECT_EQ(c.expected, m.ResultWord(c.slot)) << c.what;
}

TEST_F(IopInterpAsm, SyscallAndBreakRecordTheirInstructionOrTheirBranch)
{
	struct Case
	{
		const char* what;
		u32 slot;
		u32 cause;
		const char* epcSymbol;
	};
	// Cause keeps bit 31 from an earlier exception: the delay-slot cases come last.
	const Case cases[] = {
		{"SYSCALL", SLOT_SYSCALL, 0x20, "syscall_site"},
		{"BREAK", SLOT_BREAK, 0x24, "break_site"},
		{"SYSCALL in a delay slot", SLOT_SYSCALL_IN_DELAY_SLOT, 0x80000020, "syscall_bd_site"},
		{"BREAK in a delay slot", SLOT_BREAK_IN_DELAY_SLOT, 0x80000024, "break_bd_site"},
	};
	for (const Case& c : cases)
	{
		EXPECT_EQ(1u, machine->ResultWord(c.slot)) << c.what << ": exceptions taken";
		EXPECT_EQ(c.cause, machine->ResultWord(c.slot + 1)) << c.what << ": Cause";
		EXPECT_EQ(machine->Symbol(c.epcSymbol), machine->ResultWord(c.slot + 2)) << c.what << ": EPC";
		// KU/IE 0b000101 pushed on entry, popped by the handler's RFE.
		EXPECT_EQ(0x14u, machine->ResultWord(c.slot + 3)) << c.what << ": Status in the handler";
		EXPECT_EQ(0x15u, machine->ResultWord(c.slot + 4)) << c.what << ": Status after the return";
	}
}

TEST_F(IopInterpAsm, InterruptIsTakenAtTheNextEventTestOnlyWhenEnabled)
{
	struct Case
	{
		u32 ctrl, mask, stat;
		bool taken;
	};
	const Case cases[] = {
		{1, 0x1, 0x1, true},
		{1, 0x4, 0x5, true},
		{0, 0x1, 0x1, false},
		{1, 0x2, 0x1, false},
		{1, 0x1, 0x0, false},
	};
	for (const Case& c : cases)
	{
		iopHwStore<u32>(IOP_HW_I_CTRL, c.ctrl);
		iopHwStore<u32>(IOP_HW_I_MASK, c.mask);
		iopHwStore<u32>(IOP_HW_I_STAT, c.stat);
		ASSERT_EQ(IopGuestMachine::Outcome::Done, machine->RunFrom("irq_wait", 1000));
		const IopGuestExceptionRecord record = machine->Exception();
		const std::string what = "I_CTRL " + std::to_string(c.ctrl) + " I_MASK " + std::to_string(c.mask)
			+ " I_STAT " + std::to_string(c.stat);
		// Not before the branch and its delay slot, and the handler resumes where it was taken.
		EXPECT_EQ(3u, machine->ExitCode()) << what;
		EXPECT_EQ(c.taken ? 1u : 0u, record.count) << what;
		if (c.taken)
		{
			EXPECT_EQ(0u, record.cause & 0x7c) << what;
			EXPECT_EQ(machine->Symbol("irq_resume"), record.epc) << what;
			EXPECT_EQ(0x404u, record.status) << what;
		}
	}
	iopHwStore<u32>(IOP_HW_I_CTRL, 0);
	iopHwStore<u32>(IOP_HW_I_STAT, 0);
}

TEST_F(IopInterpAsm, ImportStubJumpAsksTheHighLevelBios)
{
	// The stubs' module name comes from the import table before them; ioman's read of a
	// descriptor that is no host file is left to the BIOS code, its write to the console's
	// descriptor is performed (v0 = the size) and the BIOS code never runs.
	struct Case
	{
		const char* entry;
		u32 exitCode;
	};
	const Case cases[] = {
		{"import_call", 0x55},
		{"import_call_read", 0x55},
		{"import_call_write", 0x77},
	};
	for (const Case& c : cases)
	{
		ASSERT_EQ(IopGuestMachine::Outcome::Done, machine->RunFrom(c.entry, 1000)) << c.entry;
		EXPECT_EQ(c.exitCode, machine->ExitCode()) << c.entry;
	}
}

TEST_F(IopInterpAsm, NotTakenBranchesRunNoEventTest)
{
	EventTestCounter counter;
	const Slice slice = runSliceFrom(*machine, "not_taken_branches", 8);
	// Three moves, eight branches not taken with their slots, the taken branch and its slot.
	EXPECT_EQ(21u, slice.cycles);
	EXPECT_EQ(8 - 21 * 8, slice.result);
	EXPECT_EQ(1u, counter.Count());
	EXPECT_EQ(machine->Symbol("not_taken_branches_end") - 8, iopRegs.pc);
}

TEST_F(IopInterpAsm, BranchInADelaySlotRunsTheEventTestTwice)
{
	EventTestCounter counter;
	const Slice slice = runSliceFrom(*machine, "nested_branches", 8);
	EXPECT_EQ(3u, slice.cycles);
	EXPECT_EQ(8 - 3 * 8, slice.result);
	EXPECT_EQ(2u, counter.Count());
	EXPECT_EQ(machine->Symbol("nested_inner_target"), iopRegs.pc);
}

TEST_F(IopInterpAsm, InterruptTakenByTheInnerBranchIsKeptByTheOuter)
{
	iopHwStore<u32>(IOP_HW_I_CTRL, 1);
	iopHwStore<u32>(IOP_HW_I_MASK, 1);
	iopHwStore<u32>(IOP_HW_I_STAT, 1);
	iopRegs.cop0[IopCop0Status] = 0x401;
	runSliceFrom(*machine, "nested_branches", 8);
	EXPECT_EQ(0x80000080u, iopRegs.pc);
	EXPECT_EQ(machine->Symbol("nested_inner_target"), iopRegs.cop0[IopCop0Epc]);
	EXPECT_EQ(0x404u, iopRegs.cop0[IopCop0Status]);
	iopHwStore<u32>(IOP_HW_I_CTRL, 0);
	iopHwStore<u32>(IOP_HW_I_STAT, 0);
	iopRegs.cop0[IopCop0Status] = 0;
}

TEST_F(IopInterpAsm, SlicesEndAfterATakenBranchOnceTheBudgetIsSpent)
{
	struct Case
	{
		s32 eeCycles;
		s32 result;
		u32 cycles;
		u32 passes;
	};
	// slice_loop: one instruction, then passes of four with a taken branch; 8 EE cycles each.
	const Case cases[] = {
		{8, 8 - 5 * 8, 5, 1},
		{40, 0, 5, 1},
		{41, 41 - 9 * 8, 9, 2},
		{200, 0, 25, 6},
		{0, 0, 0, 0},
		{-5, -5, 0, 0},
	};
	for (const Case& c : cases)
	{
		iopRegs.gpr[8] = 0xdead;
		iopCycleBudgetBreak = 123;
		const Slice slice = runSliceFrom(*machine, "slice_loop", c.eeCycles);
		const std::string what = "budget " + std::to_string(c.eeCycles);
		EXPECT_EQ(c.result, slice.result) << what;
		EXPECT_EQ(c.cycles, slice.cycles) << what;
		EXPECT_EQ(c.passes ? c.passes : 0xdeadu, iopRegs.gpr[8]) << what;
		if (!c.passes)
		{
			EXPECT_EQ(machine->Symbol("slice_loop"), iopRegs.pc) << what;
		}
	}
}

TEST_F(IopInterpAsm, SliceReturnsTheCyclesTheEeTookBack)
{
	EventTestCounter counter;
	// As the EE event test does when an EE event must run soon: the rest of the budget moves
	// to the break, and the slice ends after this branch.
	EventTestCounter::onTest = [] {
		iopCycleBudgetBreak += iopCycleBudget;
		iopCycleBudget = 0;
	};
	const Slice slice = runSliceFrom(*machine, "slice_loop", 800);
	EXPECT_EQ(5u, slice.cycles);
	EXPECT_EQ(800 - 5 * 8, slice.result);
	EXPECT_EQ(1u, counter.Count());
}

TEST_F(IopInterpAsm, UnimplementedWordsWarnAndChangeNothing)
{
	for (u32 n = 1; n < 32; n++)
		iopRegs.gpr[n] = 0x01010101 * n;
	iopRegs.hi = 0x1234;
	iopRegs.lo = 0x5678;
	const R3000Registers before = iopRegs;
	const u32 ramWord = IopGuestRead32(0);

	ConsoleCapture console;
	const Slice slice = runSliceFrom(*machine, "unimplemented_ops", 8);
	const u32 words = (machine->Symbol("unimplemented_ops_end") - machine->Symbol("unimplemented_ops")) / 4;
	EXPECT_EQ(words + 2, slice.cycles);
	EXPECT_EQ(0, std::memcmp(before.gpr, iopRegs.gpr, sizeof(before.gpr)));
	EXPECT_EQ(before.hi, iopRegs.hi);
	EXPECT_EQ(before.lo, iopRegs.lo);
	EXPECT_EQ(0, std::memcmp(before.cop0, iopRegs.cop0, sizeof(before.cop0)));
	EXPECT_EQ(ramWord, IopGuestRead32(0));
	for (const char* text : {"psx: Unimplemented op 44084000", "psx: Unimplemented op 4c000000",
			 "psx: Unimplemented op 48080000", "psx: Unimplemented op 4a000001", "psx: Unimplemented op c4080000",
			 "psx: Unimplemented op c8080000", "psx: Unimplemented op e8080000", "psx: Unimplemented op 1",
			 "psx: Unimplemented op 4020000", "psx: Unimplemented op 41000000", "psx: Unimplemented op fc000000"})
		EXPECT_EQ(1, console.Count(text)) << text;
	EXPECT_EQ(static_cast<int>(words), console.Count("psx: Unimplemented op"));
}

TEST_F(IopInterpAsm, LoadsIntoRegisterZeroStillRead)
{
	PluginCallLog log;
	PluginStatus dev9(PluginId_DEV9, Text(TestPluginPath("DEV9", "recording")));
	log.Clear();
	runSliceFrom(*machine, "loads_into_r0", 8);
	const std::vector<std::string> expected = {
		"DEV9read8 0x10000000",
		"DEV9read16 0x10000002",
		"DEV9read32 0x10000004",
		"DEV9read8 0x10000009",
		"DEV9read16 0x1000000a",
		"DEV9read32 0x1000000c",
		"DEV9read32 0x10000010",
	};
	EXPECT_EQ(expected, log.Lines());
	EXPECT_EQ(0u, iopRegs.gpr[0]);
}

TEST_F(IopInterpAsm, TraceSeesEveryExecutedInstructionOnlyWhileOn)
{
	for (const bool on : {false, true})
	{
		iopTraceBuffer = "untouched";
		iopTraceActive = on;
		runSliceFrom(*machine, "slice_loop", 41);
		iopTraceActive = false;
		// On, the buffer holds the line of the last instruction run; off, nothing formats.
		if (on)
			EXPECT_TRUE(iopTraceBuffer != "untouched" && !iopTraceBuffer.empty()) << iopTraceBuffer;
		else
			EXPECT_EQ("untouched", iopTraceBuffer);
	}
}

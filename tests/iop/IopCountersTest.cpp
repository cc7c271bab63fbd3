// The IOP counters driven through their registers, as IOP code reaches them: dividers,
// overflows and targets with their interrupt lines, the warnings, the gates and the HBlank
// clock, the scheduler's next event, the plug-ins' periodic entries and the savestate section;
// guest programs of the IOP kit program the counters, the console port and a channel start.
#include "iop/IopCounters.h"
#include "iop/IopHw.h"
#include "iop/IopMemory.h"
#include "iop/R3000.h"

#include "ConsoleCapture.h"
#include "IopGuestMachine.h"
#include "LogSourceSwitch.h"
#include "MachineMemory.h"
#include "PluginTestSupport.h"
#include "System/SaveState.h"
#include "System/SysLogSources.h"
#include "Utilities/CoreExceptions.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
	// Register addresses of counter n.
	u32 CountReg(u32 n) { return n < 3 ? 0x1f801100 + 0x10 * n : 0x1f801480 + 0x10 * (n - 3); }
	// The mode follows the count by 4 bytes and the target by 8, so counter 2's mode is at
	// 0x1f801124 and counter 5's at 0x1f8014a4.
	u32 ModeReg(u32 n) { return CountReg(n) + 4; }
	u32 TargetReg(u32 n) { return CountReg(n) + 8; }

	// Time moves here only when a test adds cycles. Reading a count works it out from the cycles
	// passed, but interrupt lines from the clock are raised when iopEventTest runs, so tests of
	// those must call it after Advance.
	class IopCountersTest : public testing::Test
	{
	protected:
		// Also called by a test between its cases, so it must rebuild the whole state by itself.
		// The CPU reset puts the counters back too, so the clock and the status register are set
		// after it.
		void SetUp() override
		{
			MachineMemory::Reset();
			psxMemMapReset();
			psxCpuReset();
			iopRegs.cycle = 1000;
			// The first update after reset settles the schedule.
			iopEventTest();
			// Interrupts are off in the CPU: a raised line stays visible in I_STAT without sending
			// the guest to its handler.
			iopRegs.cop0[IopCop0Status] = 0;
		}

		static void Advance(u32 cycles) { iopRegs.cycle += cycles; }
		static u32 IStat() { return iopHwLoad<u32>(IOP_HW_I_STAT); }
		// Counters 0 to 2 are 16 bits wide and 3 to 5 are 32 bits, so each is read at its own
		// width.
		static u32 ReadCount(u32 n) { return n < 3 ? psxMemLoad16(CountReg(n)) : psxMemLoad32(CountReg(n)); }
		// Writing the mode also restarts the count from 0, which lets a test use one counter for
		// several cases.
		static void WriteMode(u32 n, u32 mode) { psxMemStore32(ModeReg(n), mode); }
	};
}

TEST_F(IopCountersTest, ResetLeavesEveryCounterCountingWithItsLineAndNoTarget)
{
	const u32 lines[6] = {0x10, 0x20, 0x40, 0x4000, 0x8000, 0x10000};
	// SetUp has already run an event test, which changes the schedule, so the reset is repeated to
	// see its bare result.
	psxCpuReset();
	for (u32 n = 0; n < 6; n++)
	{
		EXPECT_EQ(0x400u, iopCounters[n].mode) << n;
		EXPECT_EQ(1u, iopCounters[n].rate) << n;
		EXPECT_EQ(lines[n], iopCounters[n].interrupt) << n;
		// With this flag in the target no match can occur until the flag is taken away.
		EXPECT_EQ(IOP_COUNTER_TARGET_PASSED, iopCounters[n].target) << n;
	}
	// One cycle, so that an update falls due at once and works out the real schedule.
	EXPECT_EQ(1, iopCounterNextDelta);
}

TEST_F(IopCountersTest, DividersSetByTheModeDivideTheIopClock)
{
	struct Case
	{
		u32 n;
		u32 mode;
		u32 cyclesPerCount;
	};
	// The divider bits differ by counter: bit 8 halves the clock of counter 0, bit 9 divides
	// counter 2's by 8, and bits 13 and 14 choose the divider of 4 and 5.
	const Case cases[] = {
		{0, 0x000, 1}, {0, 0x100, 2}, {2, 0x000, 1}, {2, 0x200, 8},
		{4, 0x0000, 1}, {4, 0x2000, 8}, {4, 0x4000, 16}, {4, 0x6000, 256},
		{5, 0x0000, 1}, {5, 0x2000, 8}, {5, 0x4000, 16}, {5, 0x6000, 256},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(testing::Message() << "counter " << c.n << " mode 0x" << std::hex << c.mode);
		WriteMode(c.n, c.mode);
		// One cycle short of a multiple of every divider, so a count that is rounded up shows: at
		// 256 it must read 9 here and 10 one cycle later.
		Advance(2560 - 1);
		EXPECT_EQ((2560 - 1) / c.cyclesPerCount, ReadCount(c.n));
		Advance(1);
		EXPECT_EQ(2560 / c.cyclesPerCount, ReadCount(c.n));
	}
}

TEST_F(IopCountersTest, OverflowRaisesTheLineAndTheGuestTakesTheInterrupt)
{
	struct Case
	{
		u32 n;
		u32 start;
		u32 line;
	};
	// Each start lies 16 counts before the wrap at the counter's own width.
	const Case cases[] = {
		{0, 0xfff0, 0x10}, {1, 0xfff0, 0x20}, {2, 0xfff0, 0x40},
		{3, 0xfffffff0, 0x4000}, {4, 0xfffffff0, 0x8000}, {5, 0xfffffff0, 0x10000},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(testing::Message() << "counter " << c.n);
		// The previous case took an interrupt, which moved the program counter and changed the
		// status register, so each case starts afresh.
		SetUp();
		iopHwStore<u32>(IOP_HW_I_MASK, c.line);
		iopHwStore<u32>(IOP_HW_I_CTRL, 1);
		// Bit 0 enables interrupts and bit 10 unmasks the CPU's hardware line. Together with
		// I_MASK and I_CTRL above, this lets the counter's line through to the guest.
		iopRegs.cop0[IopCop0Status] = 0x401;
		// The mode must come before the count, since writing it clears the count. Bit 5 asks for
		// an interrupt on overflow.
		WriteMode(c.n, 0x20);
		psxMemStore32(CountReg(c.n), c.start);
		const u32 written = iopRegs.cycle;
		// Cycle by cycle, as the interpreter runs the event test.
		while (IStat() == 0 && iopRegs.cycle - written < 100)
		{
			Advance(1);
			// The signed difference keeps the comparison right when the cycle counter wraps around
			// 32 bits.
			if (static_cast<s32>(iopRegs.cycle - iopNextEventCycle) >= 0)
				iopEventTest();
		}
		EXPECT_EQ(written + 16, iopRegs.cycle) << "the overflow falls due after 16 cycles";
		EXPECT_EQ(c.line, IStat());
		EXPECT_EQ(0u, ReadCount(c.n)) << "the count wraps to the counter's width";
		// The R3000's general exception vector. The code in bits 2 to 6 of the cause register is 0
		// for an interrupt.
		EXPECT_EQ(0x80000080u, iopRegs.pc) << "the interrupt is taken";
		EXPECT_EQ(0u, (iopRegs.cop0[IopCop0Cause] >> 2) & 0x1f);
		// Bit 12 shows once.
		EXPECT_EQ(0x1420u, psxMemLoad16(ModeReg(c.n)));
		// The read above cleared the overflow flag 0x1000; the interrupt enable 0x20 and bit 10
		// stay.
		EXPECT_EQ(0x420u, psxMemLoad16(ModeReg(c.n)));
	}
}

TEST_F(IopCountersTest, TargetsMatchOnceUnlessWrittenBelowTheCount)
{
	// Counter 4 at rate 8 reaches target 100 after 800 cycles.
	WriteMode(4, 0x2010);
	const u32 start = iopRegs.cycle;
	psxMemStore32(TargetReg(4), 100);
	iopEventTest();
	iopEventTest();
	EXPECT_EQ(start + 800, iopNextEventCycle);
	EXPECT_EQ(800, iopCounterNextDelta);
	Advance(800);
	iopEventTest();
	EXPECT_EQ(0x8000u, IStat());
	// Bit 11, 0x800, is the target flag on top of the mode 0x2010 and bit 10. Reading clears it.
	EXPECT_EQ(0x2c10u, psxMemLoad32(ModeReg(4))) << "target reached";
	EXPECT_EQ(0x2410u, psxMemLoad32(ModeReg(4))) << "shown once";
	// The match marks the target as passed, which keeps the same target from matching again while
	// the count runs on above it.
	EXPECT_NE(0u, iopCounters[4].target & IOP_COUNTER_TARGET_PASSED);

	// A target already passed does not match until the counter wraps.
	iopHwStore<u32>(IOP_HW_I_STAT, 0);
	WriteMode(5, 0x10);
	Advance(100);
	// The count is already 100, so the target 50 is marked as passed when it is written. Otherwise
	// the next update would see a count above the target and raise the line.
	psxMemStore32(TargetReg(5), 50);
	EXPECT_NE(0u, iopCounters[5].target & IOP_COUNTER_TARGET_PASSED);
	Advance(100);
	iopEventTest();
	EXPECT_EQ(0u, IStat());
}

TEST_F(IopCountersTest, ResetAtTargetWithoutRepeatWarnsAndStopsMatching)
{
	ConsoleCapture capture;
	// Bit 4 asks for the target interrupt and bit 3 restarts the count there; the repeat bit is
	// left out.
	WriteMode(0, 0x18);
	psxMemStore16(TargetReg(0), 100);
	Advance(100);
	iopEventTest();
	EXPECT_EQ(0x10u, IStat());
	EXPECT_EQ(0u, ReadCount(0)) << "the count restarts at the target";
	EXPECT_TRUE(capture.Contains("Counter 0 repeat intr not set on zero ret, ignoring target"));

	// Writing 0 to I_STAT acknowledges the pending lines, so a second match would be visible.
	iopHwStore<u32>(IOP_HW_I_STAT, 0);
	Advance(100);
	iopEventTest();
	EXPECT_EQ(0u, IStat());
	// Reading 100 and not 0 shows that the restart has stopped as well as the interrupt.
	EXPECT_EQ(100u, ReadCount(0));
}

TEST_F(IopCountersTest, GateOnCounter4Or5WarnsAndStopsIt)
{
	ConsoleCapture capture;
	// Bit 0 turns the gate on, which these counters answer by standing still.
	WriteMode(4, 0x1);
	Advance(50);
	EXPECT_EQ(0u, ReadCount(4));
	EXPECT_TRUE(capture.Contains("Gate set on IOP Counter 4, disabling"));
}

TEST_F(IopCountersTest, CountWriteKeepsTheDividersPhase)
{
	WriteMode(2, 0x200);
	Advance(5);
	// Five of the eight cycles have passed at this point. Writing the count keeps them, so 101
	// comes after 3 more cycles and 102 after a further 8.
	psxMemStore16(CountReg(2), 100);
	Advance(2);
	EXPECT_EQ(100u, ReadCount(2));
	Advance(1);
	EXPECT_EQ(101u, ReadCount(2)) << "the old fraction of 8 cycles completes";
	Advance(7);
	EXPECT_EQ(101u, ReadCount(2));
	Advance(1);
	EXPECT_EQ(102u, ReadCount(2));
}

TEST_F(IopCountersTest, GateModesStartAndStopCounters013)
{
	struct Step
	{
		void (*edge)(u32);  // then 10 cycles
		u32 expected[4];    // by gate mode
	};
	// Held by the gate from the mode write on.
	const Step steps[] = {
		{nullptr, {0, 0, 0, 0}},
		{psxCounterGateStart, {0, 0, 10, 0}},
		{psxCounterGateEnd, {10, 10, 10, 10}},
		{psxCounterGateStart, {10, 20, 10, 20}},
		{psxCounterGateEnd, {10, 10, 10, 30}},
	};
	for (u32 n : {0u, 1u, 3u})
	{
		// The table follows from these rules. Mode 0 clears and starts at the gate's end and holds
		// at its start. Mode 1 clears and starts at the end and ignores the start. Mode 2 clears
		// and starts at the start and holds at the end. Mode 3 waits for the first end, then runs
		// on without clearing, hence 10, 20, 30.
		for (u32 gateMode = 0; gateMode < 4; gateMode++)
		{
			SCOPED_TRACE(testing::Message() << "counter " << n << " gate mode " << gateMode);
			WriteMode(n, 1 | gateMode << 1);
			// The gate masks hold one bit per counter: counter 0 is gated by the HBlank, counters
			// 1 and 3 by the VBlank with bits 2 and 8.
			EXPECT_EQ(n == 0 ? 1 : 0, iopHBlankGates);
			EXPECT_EQ(n == 0 ? 0 : 1 << n, iopVBlankGates);
			for (const Step& step : steps)
			{
				// The first step has no edge and checks that the mode write alone leaves the
				// counter held.
				if (step.edge)
					step.edge(n);
				Advance(10);
				EXPECT_EQ(step.expected[gateMode], ReadCount(n));
			}
			WriteMode(n, 0);
			EXPECT_EQ(0, iopHBlankGates | iopVBlankGates);
		}
	}
}

TEST_F(IopCountersTest, HBlankClocksCounters1And3AndTheyWrap)
{
	// 0x100 selects the HBlank as clock and 0x20 the overflow interrupt.
	WriteMode(1, 0x120);
	WriteMode(3, 0x120);
	psxMemStore16(CountReg(1), 0xfffe);
	psxMemStore32(CountReg(3), 0xfffffffe);
	Advance(1000);
	EXPECT_EQ(0xfffeu, ReadCount(1)) << "not clocked by the IOP";
	psxCounterBlankStart(1);
	EXPECT_EQ(0xfffeu, ReadCount(1)) << "only the HBlank edge counts";
	psxCounterBlankStart(0);
	EXPECT_EQ(0xffffu, ReadCount(1));
	EXPECT_EQ(0xffffffffu, ReadCount(3));
	// Reaching the highest value is not yet an overflow; the next edge wraps the count and raises
	// both lines, 0x20 and 0x4000, without an event test.
	EXPECT_EQ(0u, IStat());
	psxCounterBlankStart(0);
	EXPECT_EQ(0u, ReadCount(1));
	EXPECT_EQ(0u, ReadCount(3));
	EXPECT_EQ(0x4020u, IStat());

	// A gate held counter is not clocked until its gate lets it run.
	WriteMode(1, 0x101);
	psxCounterBlankStart(0);
	EXPECT_EQ(0u, ReadCount(1));
	// Gate mode 0 starts counting at the gate's end, so the next HBlank is the first one counted.
	psxCounterGateEnd(1);
	psxCounterBlankStart(0);
	EXPECT_EQ(1u, ReadCount(1));
}

TEST_F(IopCountersTest, WithNothingRunningTheNextCounterEventIsAsFarAsItGoes)
{
	for (u32 n = 0; n < 6; n++)
		WriteMode(n, 1);
	psxCounterUpdate();
	// The largest positive signed 32-bit value, as the distance to the next event is a signed
	// number.
	EXPECT_EQ(0x7fffffff, iopCounterNextDelta);
}

TEST_F(IopCountersTest, PluginsPeriodicEntriesRunAtTheirPeriods)
{
	PluginCallLog log;
	PluginStatus spu2(PluginId_SPU2, Text(TestPluginPath("SPU2", "recording")));
	PluginStatus usb(PluginId_USB, Text(TestPluginPath("USB", "recording")));
	for (u32 n = 0; n < 6; n++)
		WriteMode(n, 1);
	// Runs with both plug-ins in place, so that their periodic entries are set up. The log is
	// cleared afterwards to leave just the calls made by the updates.
	psxCounterInit();
	log.Clear();
	psxCounterUpdate();
	EXPECT_EQ(9216, iopCounterNextDelta);
	// Four periods of 9216 make 36864 cycles, so the USB entry falls due once, in the last step,
	// after the SPU2's.
	for (u32 step = 0; step < 4; step++)
	{
		Advance(9216);
		iopEventTest();
	}
	const std::vector<std::string> expected = {
		"SPU2async 9216", "SPU2async 9216", "SPU2async 9216", "SPU2async 9216", "USBasync 36864"};
	EXPECT_EQ(expected, log.Lines());
}

TEST_F(IopCountersTest, SavestateRoundTripRestoresTheCountersAndTheGates)
{
	// A gated counter 1 sets bit 1 of the VBlank gates, the value 2 checked after loading.
	WriteMode(1, 0x3);
	WriteMode(4, 0x2010);
	psxMemStore32(TargetReg(4), 1234);
	Advance(77);
	iopEventTest();
	IopCounter saved[IOP_COUNTER_COUNT];
	std::memcpy(saved, iopCounters, sizeof(saved));
	const s32 delta = iopCounterNextDelta;
	const u32 last = iopCounterLastUpdate;

	SafeArray<u8> buffer;
	StateWriter writer(buffer);
	psxCounterStateFreeze(writer);
	// The running state is wiped between saving and loading, so what compares equal afterwards
	// must have come from the buffer.
	psxCpuReset();
	iopVBlankGates = 0;
	StateReader reader(buffer);
	psxCounterStateFreeze(reader);
	EXPECT_EQ(0, std::memcmp(saved, iopCounters, sizeof(saved)));
	EXPECT_EQ(delta, iopCounterNextDelta);
	EXPECT_EQ(last, iopCounterLastUpdate);
	EXPECT_EQ(2, iopVBlankGates);
	EXPECT_EQ(0, iopHBlankGates);
}

TEST_F(IopCountersTest, SavestateWithRateZeroIsRefused)
{
	for (u32 n = 0; n < 6; n++)
	{
		SCOPED_TRACE(n);
		psxCpuReset();
		// Put straight into the counter, since no mode gives this rate. A count is cycles divided
		// by the rate, so loading a 0 would lead to a division by zero.
		iopCounters[n].rate = 0;
		SafeArray<u8> buffer;
		StateWriter writer(buffer);
		psxCounterStateFreeze(writer);
		psxCpuReset();
		StateReader reader(buffer);
		EXPECT_THROW(psxCounterStateFreeze(reader), Exception::SaveStateLoadError);
		// The loaded values must be checked before they replace the live ones, so that a refused
		// state leaves the counters running.
		EXPECT_EQ(1u, iopCounters[n].rate) << "the running counters are kept";
		Advance(10);
		EXPECT_EQ(10u, ReadCount(n));
	}
}

// Guest programs: the interpreter spends one IOP cycle per instruction.
TEST(IopCountersGuestTest, CountsFollowTheDividersTheGuestProgrammed)
{
	struct Case
	{
		u32 modeReg;
		u32 mode;
		u32 expected;  // 2560 cycles after the mode write
	};
	// The expected count is 2560 divided by the divider, such as 2560 / 256 = 10.
	const Case cases[] = {
		{0x1f801124, 0x0200, 320},   // counter 2 divided by 8
		{0x1f8014a4, 0x0000, 2560},  // counter 5 at 1, 8, 16 and 256
		{0x1f8014a4, 0x2000, 320},
		{0x1f8014a4, 0x4000, 160},
		{0x1f8014a4, 0x6000, 10},
		{0x1f801494, 0x6000, 10},    // counter 4
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(testing::Message() << std::hex << c.modeReg << " mode " << c.mode);
		IopGuestMachine machine("iop_timers");
		// The guest code is shared by the cases: it takes the register and the mode from two
		// variables of its own, which must be filled before it runs.
		IopGuestWrite32(machine.Symbol("timer_mode_reg"), c.modeReg);
		IopGuestWrite32(machine.Symbol("timer_mode"), c.mode);
		ASSERT_EQ(IopGuestMachine::Outcome::Done, machine.RunFrom("timer_count", 10000));
		EXPECT_EQ(c.expected, machine.ExitCode());
	}
}

TEST(IopCountersGuestTest, TheGuestTakesTheOverflowInterrupt)
{
	IopGuestMachine machine("iop_timers");
	// The start-up installs the exception handler.
	ASSERT_EQ(IopGuestMachine::Outcome::Done, machine.Run());
	// Continues on the same machine, because the handler installed by the first run has to be in
	// memory when the interrupt comes.
	ASSERT_EQ(IopGuestMachine::Outcome::Done, machine.RunFrom("timer_overflow", 10000));
	// Event tests run after each taken branch, at 5, 9, 13 and 17 cycles after the count write:
	// the first passes the unset target 0, the one at 17 sees the overflow (due at 16).
	EXPECT_EQ(5u, machine.ExitCode()) << "four turns before the interrupt, one after";
	const IopGuestExceptionRecord exc = machine.Exception();
	EXPECT_EQ(1u, exc.count);
	EXPECT_EQ(0u, (exc.cause >> 2) & 0x1f);
	// The interrupted instruction is the head of the loop, so returning there resumes the guest
	// where it was.
	EXPECT_EQ(machine.Symbol("timer_overflow_loop"), exc.epc);
	EXPECT_EQ(0x10u, iopHwLoad<u32>(IOP_HW_I_STAT));
	EXPECT_EQ(0x1420u, psxCounterReadMode(0));
	EXPECT_EQ(0x420u, psxCounterReadMode(0));
}

TEST(IopHwGuestTest, GuestStoresReachTheConsoleAndTheChannelStarts)
{
	IopGuestMachine machine("iop_timers");
	LogSourceSwitch iopOut(sysConsoleLog.iopConsole, true);
	ConsoleCapture capture;
	ASSERT_EQ(IopGuestMachine::Outcome::Done, machine.RunFrom("console_line", 1000));
	// The whole text must arrive as a single line, newline included.
	EXPECT_EQ(std::vector<std::string>{"AB\n"}, capture.Lines());

	PluginCallLog log;
	PluginStatus spu2(PluginId_SPU2, Text(TestPluginPath("SPU2", "recording")));
	// Drops the calls logged while the plug-in was opened.
	log.Clear();
	ASSERT_EQ(IopGuestMachine::Outcome::Done, machine.RunFrom("dma_start", 1000));
	// 16 blocks of 4 words, counted in halfwords.
	int writes = 0;
	// 16 blocks of 4 words are 64 words, or 128 halfwords. Each matching line adds 1, so a second
	// start would make the sum 2.
	for (const std::string& line : log.Lines())
		writes += line == "SPU2writeDMA4Mem 128";
	EXPECT_EQ(1, writes) << "started once, when DPCR enabled the channel";
}

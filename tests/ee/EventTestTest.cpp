// The EE event test on the host: interrupt entry and its gate, the COP0 timer window, the order
// and the conditions of DMA channel events, the IOP's share of the next event, the SBUS capture
// of the timers and a stop request at the vertical-blank start.
#include "ConsoleCapture.h"
#include "CountersTestMachine.h"

#include "ee/EventSchedule.h"
#include "ee/Intc.h"
#include "ee/R5900.h"
#include "ee/R5900Exceptions.h"
#include "ee/Dma.h"
#include "vif/Vif.h"
#include "System/CoreThread.h"
#include "System/EmuConfig.h"
#include "System/Patch.h"
#include "GsThreadSession.h"
#include "Watchdog.h"

namespace
{
// The pc before each event test of the entry and timer tests: a case that expects it back
// unchanged asserts that no exception was entered.
const u32 GUEST_PC = 0x80100040;

class EventTestTest : public CountersTestMachine
{
protected:
	void SetUp() override
	{
		CountersTestMachine::SetUp();
		eeRegs.pc = GUEST_PC;
		// iopActiveCpu is a global that one test points at a table of stubs. TearDown puts the
		// saved pointer back, and the test framework runs TearDown even after a failed assertion,
		// so the stubs don't leak into the next test.
		savedIop = iopActiveCpu;
	}

	void TearDown() override
	{
		iopActiveCpu = savedIop;
		CountersTestMachine::TearDown();
	}

	// Stores DMAE straight into the register, bypassing the guest write path, where a rising DMAE
	// would also start queued channels.
	static void EnableDmac() { eeHwRegs.Word(HW_D_CTRL) = 1; }

private:
	const R3000CpuProvider* savedIop = nullptr;
};

// File-level because the provider table holds plain functions that can't capture a test's case.
// The test sets both before each event test. The default distance is the largest one still
// positive as a signed number, so it reads as far ahead.
s32 fixedIopRemainder = 0;
u32 fixedIopDistance = 0x7fffffff;
// The IOP's slice ends with its own event test, which leaves its next event where it falls.
s32 iopRunLeavingFixedRemainder(s32)
{
	// The sum wraps as unsigned: a distance of static_cast<u32>(-5) puts the next event five IOP
	// cycles in the past.
	iopNextEventCycle = iopRegs.cycle + fixedIopDistance;
	// The event test keeps this value in iopPendingEeCycles: positive when the IOP is still behind
	// the EE, negative when it ran ahead.
	return fixedIopRemainder;
}
void iopNothing() {}
void iopInvalidateNothing(u32, u32) {}
// The entries are positional. Only the fourth, which runs a slice, does anything, so no IOP code
// executes and the remainder and distance are exactly those of the case.
const R3000CpuProvider iopLeavingRemainder = {
	iopNothing, iopNothing, iopNothing, iopRunLeavingFixedRemainder, iopInvalidateNothing, iopNothing,
};
} // namespace

TEST_F(EventTestTest, InterruptsEnterOnlyThroughTheGate)
{
	struct EntryCase
	{
		const char* what;
		// D_STAT holds the channel flags in its low half and their masks in the high half.
		// 0x00020002 is channel 1 flagged and enabled, while 0x00010002 flags channel 1 but
		// enables channel 0, so nothing enters. The bus error, bit 15, enters with no mask bit
		// set.
		u32 status, intcStat, intcMask, dStat, dEnabler;
		bool delaySlot;
		// Cause shows the source: 0x400 for INTC, 0x800 for the DMAC, and 0xc00 when both are
		// raised in one entry. A delay slot adds bit 31 and moves EPC back 4 to the branch.
		u32 expectedPc, expectedCause, expectedEpc;
	};
	const u32 admit = StatusAdmittingInterrupts();
	const EntryCase cases[] = {
		{"INTC", admit, 1u << 2, 1u << 2, 0, 0, false, 0x80000200, 0x400, GUEST_PC},
		{"INTC in a delay slot", admit, 1u << 2, 1u << 2, 0, 0, true, 0x80000200, 0x80000400, GUEST_PC - 4},
		{"INTC with BEV", admit | STATUS_BEV, 1u << 2, 1u << 2, 0, 0, false, 0xbfc00400, 0x400, GUEST_PC},
		{"DMAC", admit, 0, 0, 0x00020002, 0, false, 0x80000200, 0x800, GUEST_PC},
		{"DMAC bus error", admit, 0, 0, 0x8000, 0, false, 0x80000200, 0x800, GUEST_PC},
		{"both", admit, 1, 1, 0x00010001, 0, false, 0x80000200, 0xc00, GUEST_PC},
		{"IE clear", admit & ~1u, 1u << 2, 1u << 2, 0, 0, false, GUEST_PC, 0, 0},
		{"EIE clear", admit & ~(1u << 16), 1u << 2, 1u << 2, 0, 0, false, GUEST_PC, 0, 0},
		{"EXL set", admit | STATUS_EXL, 1u << 2, 1u << 2, 0, 0, false, GUEST_PC, 0, 0},
		{"INTC line masked", admit, 1u << 2, 1u << 3, 0, 0, false, GUEST_PC, 0, 0},
		{"INTC input masked", admit & ~0x400u, 1u << 2, 1u << 2, 0, 0, false, GUEST_PC, 0, 0},
		{"DMAC channel masked", admit, 0, 0, 0x00010002, 0, false, GUEST_PC, 0, 0},
		{"DMAC suspended by D_ENABLER", admit, 0, 0, 0x00020002, 0x00010000, false, GUEST_PC, 0, 0},
	};
	EnableDmac();
	for (const EntryCase& c : cases)
	{
		SCOPED_TRACE(c.what);
		eeRegs.pc = GUEST_PC;
		eeRegs.inDelaySlot = c.delaySlot;
		// Status is written anew for each case because an entry sets EXL, which would close the
		// gate for the cases after it.
		eeRegs.cop0[Cop0Status] = c.status;
		// Cause and EPC start at zero so that a case without an entry can expect zero, not values
		// left by the case before.
		eeRegs.cop0[Cop0Cause] = 0;
		eeRegs.cop0[Cop0Epc] = 0;
		eeHwRegs.Word(HW_INTC_STAT) = c.intcStat;
		eeHwRegs.Word(HW_INTC_MASK) = c.intcMask;
		eeHwRegs.Word(HW_D_STAT) = c.dStat;
		eeHwRegs.Word(HW_D_ENABLER) = c.dEnabler;
		ConsoleCapture console;
		eeEventTest();
		EXPECT_EQ(c.expectedPc, eeRegs.pc);
		EXPECT_EQ(c.expectedCause, eeRegs.cop0[Cop0Cause]);
		EXPECT_EQ(c.expectedEpc, eeRegs.cop0[Cop0Epc]);
		EXPECT_EQ(c.delaySlot && c.expectedCause, console.Contains("branch delay!!"));
		EXPECT_EQ(c.intcStat, eeHwRegs.Word(HW_INTC_STAT)) << "the test acknowledges nothing";
		EXPECT_FALSE(eeInEventTest);
	}
}

TEST_F(EventTestTest, Cop0TimerFiresWithinAThousandTicksOfCompare)
{
	struct TimerCase
	{
		const char* what;
		u32 compare, countOffset, status;
		bool fires;
	};
	const u32 admit = StatusAdmittingInterrupts() | STATUS_IM_COP0_TIMER;
	// The window is the unsigned difference Count - Compare, from 0 to 999. One tick before
	// Compare gives 0xffffffff and is outside. With Compare at 0xfffffc20, an offset of 999 wraps
	// Count to 7, yet the difference is still 999 and the timer fires.
	const TimerCase cases[] = {
		{"at Compare", 0x1000, 0, admit, true},
		{"Compare + 999", 0x1000, 999, admit, true},
		{"Compare + 1000", 0x1000, 1000, admit, false},
		{"before Compare", 0x1000, static_cast<u32>(-1), admit, false},
		{"Compare near the top, Count wrapped", 0xfffffc20, 999, admit, true},
		{"timer input masked", 0x1000, 10, admit & ~STATUS_IM_COP0_TIMER, false},
		{"IE clear", 0x1000, 10, admit & ~1u, false},
		{"inside a handler", 0x1000, 10, admit | STATUS_EXL, false},
	};
	for (const TimerCase& c : cases)
	{
		SCOPED_TRACE(c.what);
		eeRegs.pc = GUEST_PC;
		eeRegs.cop0[Cop0Status] = c.status;
		eeRegs.cop0[Cop0Cause] = 0;
		eeRegs.cop0[Cop0Compare] = c.compare;
		// Count reaches compare + offset at this event test: 100 cycles are still to be added.
		eeRegs.cop0[Cop0Count] = c.compare + c.countOffset - 100;
		// The event test adds the cycles since this mark to Count. For Compare 0x1000 and offset
		// 999, Count starts at 0x1383 and the 100 cycles bring it to 0x13e7.
		eeCountLastCycle = eeRegs.cycle - 100;
		ConsoleCapture console;
		eeEventTest();
		EXPECT_EQ(c.compare + c.countOffset, eeRegs.cop0[Cop0Count]);
		EXPECT_EQ(c.fires ? 0x80000200 : GUEST_PC, eeRegs.pc);
		EXPECT_EQ(c.fires ? 0x8000u : 0u, eeRegs.cop0[Cop0Cause]);
		EXPECT_EQ(c.fires, console.Contains("timr intr: "));
	}
}

TEST_F(EventTestTest, DueChannelEventsRunInTheirOrder)
{
	EnableDmac();
	const u32 bits[] = {0, 1, 2, 3, 4, 5, 6, 8, 9, 10, 11};
	// With delay 0 they all fall due on the same cycle, so the order seen comes from the event
	// test and not from the due times.
	for (u32 bit : bits)
		eeScheduleEvent(bit, 0, false);
	ConsoleCapture console;
	eeEventTest();
	// The order is 1, 2, 5, 6, 0, 3, 4, 8, 9, 10, 11: the VIF handlers, run on channels that
	// were never started, say so, VIF1 before VIF0; the others show in the pending bits.
	std::vector<std::string> vifLines;
	for (const std::string& line : console.Lines())
		if (line.find("running when CHCR") != std::string::npos)
			vifLines.push_back(line);
	// Comparing the whole vector checks the order as well as the count: VIF1 has the higher bit
	// but must speak first.
	EXPECT_EQ((std::vector<std::string>{"Vif1 running when CHCR == 0", "vif0 running when CHCR == 0"}), vifLines);
	// The scratchpad channels' handlers, idle here, arm their events again, and so do the VIF
	// channels, which take the unstarted channel for a normal block; none is due yet.
	const u32 rearmed = (1u << EeEventFromSpr) | (1u << EeEventToSpr) | (1u << EeEventVif0) | (1u << EeEventVif1);
	EXPECT_EQ(0u, eeRegs.pendingEvents & ~rearmed);
	// The events were scheduled with delay 0, so a delta of 2 proves that the handler ran and
	// armed the event again, and that the pending bit is not the original one.
	EXPECT_EQ(2u, eeRegs.eventDelta[EeEventVif0]);
	EXPECT_EQ(2u, eeRegs.eventDelta[EeEventVif1]);
}

TEST_F(EventTestTest, ChannelEventsWaitForTheirTimeAndTheDmac)
{
	struct WaitCase
	{
		const char* what;
		u32 dCtrl, dEnabler;
		s32 startOffset, delay;
		bool timingHack;
		u32 advance;
		bool runs;
		u32 expectedNextDistance;  // from the cycle of the test
	};
	// An event is due once the cycles since its start reach its delay; otherwise the rest becomes
	// the next event distance. Delay 100 after 60 cycles leaves 40. A start 50 cycles ahead with
	// delay 0 leaves 50, so the elapsed time must be treated as signed.
	const WaitCase cases[] = {
		{"delay 0", 1, 0, 0, 0, false, 0, true, 3072},
		{"due after its delay", 1, 0, 0, 100, false, 100, true, 3072},
		{"not due yet lowers the next event", 1, 0, 0, 100, false, 60, false, 40},
		{"a start in the future is not due", 1, 0, 50, 0, false, 0, false, 50},
		{"EETimingHack: 8 cycles whatever was asked", 1, 0, 0, 5000, true, 8, true, 3072},
		{"DMAC off", 0, 0, 0, 0, false, 10, false, 3072},
		{"D_ENABLER suspends", 1, 0x10000, 0, 0, false, 10, false, 3072},
	};
	for (const WaitCase& c : cases)
	{
		SCOPED_TRACE(c.what);
		emuConfig.gamefixes.Set(c.timingHack, Gamefix_EETiming);
		eeHwRegs.Word(HW_D_CTRL) = c.dCtrl;
		eeHwRegs.Word(HW_D_ENABLER) = c.dEnabler;
		eeRegs.pendingEvents = 0;
		// A finished channel: its handler ends the transfer (D_STAT bit 1) and arms nothing.
		vif1State.done = 1;
		dmaChannel(DmaVif1).chcr = DMA_CHCR_STR;
		eeHwRegs.Word(HW_D_STAT) = 0;
		eeScheduleEvent(EeEventVif1, c.delay, false);
		// The start is moved after scheduling, so the next event set by eeScheduleEvent doesn't
		// include the offset and the event test has to work it out again.
		eeRegs.eventStart[EeEventVif1] += c.startOffset;
		eeRegs.cycle += c.advance;
		eeEventTest();
		EXPECT_EQ(c.runs, (eeHwRegs.Word(HW_D_STAT) & 2) != 0);
		EXPECT_EQ(!c.runs, (eeRegs.pendingEvents & (1u << EeEventVif1)) != 0);
		// 3072 is only a ceiling here, since something else may come sooner. Shorter distances
		// belong to the channel event itself and are checked exactly below.
		EXPECT_GE(c.expectedNextDistance, NextEventDistance());
		if (c.expectedNextDistance < 3072)
		{
			EXPECT_EQ(c.expectedNextDistance, NextEventDistance());
		}
	}

	// A suspended DMAC lets the event run once D_ENABLER releases it.
	eeHwRegs.Word(HW_D_ENABLER) = 0;
	// This relies on the last row of the table, which left the VIF1 event pending, D_STAT clear
	// and the DMAC on. A row added after it would change what is tested here.
	eeEventTest();
	EXPECT_EQ(2u, eeHwRegs.Word(HW_D_STAT) & 2);
}

TEST_F(EventTestTest, TheIopSharesTheNextEvent)
{
	struct IopCase
	{
		const char* what;
		s32 pendingAfterRun;
		u32 iopDistance;  // IOP cycles to the IOP's next event
		u32 expectedNextDistance;
	};
	// One IOP cycle counts as 8 EE cycles, so 100 IOP cycles give 800. A remainder of -40 means
	// the IOP is 40 EE cycles ahead, which adds to the distance: 800 + 40 = 840. Only a remainder
	// above 192 brings the next event down to 48.
	const IopCase cases[] = {
		{"193 behind caps at 48", 193, 0x7fffffff, 48},
		{"192 behind does not", 192, 0x7fffffff, 3072},
		{"an idle IOP is far away, not in the past", 0, 0x7fffffff, 3072},
		{"an IOP event 100 IOP cycles away", 0, 100, 800},
		{"the cycles the IOP ran ahead delay it", -40, 100, 840},
		{"a passed IOP event is due now", 0, static_cast<u32>(-5), 0},
	};
	iopActiveCpu = &iopLeavingRemainder;
	for (const IopCase& c : cases)
	{
		SCOPED_TRACE(c.what);
		fixedIopRemainder = c.pendingAfterRun;
		fixedIopDistance = c.iopDistance;
		eeRegs.cycle += 10;  // the IOP is behind: it runs
		eeEventTest();
		EXPECT_EQ(c.pendingAfterRun, iopPendingEeCycles);
		EXPECT_EQ(c.expectedNextDistance, NextEventDistance());
		// Cleared so that the remainder of this case doesn't count toward the IOP's debt in the
		// next one.
		iopPendingEeCycles = 0;
	}
}

TEST_F(EventTestTest, TheSbusLineLatchesTimersZeroAndOne)
{
	WriteTimer(0, TIMER_MODE, EE_TIMER_COUNTING);
	WriteTimer(1, TIMER_MODE, EE_TIMER_COUNTING | 1);
	// Timer 0 counts at half the EE clock, so 3200 cycles give 1600. Timer 1 divides that by 16
	// again, giving 100. The cycle stays put between the two event tests, so both see the same
	// counts.
	eeRegs.cycle += 3200;
	eeHwRegs.Word(HW_INTC_STAT) = 1u << EeIntcSbus;
	eeHwRegs.Word(HW_INTC_MASK) = 0;
	eeEventTest();
	EXPECT_EQ(0u, ReadTimer(0, TIMER_HOLD)) << "the line must be enabled";

	eeHwRegs.Word(HW_INTC_MASK) = 1u << EeIntcSbus;
	eeEventTest();
	EXPECT_EQ(1600u, ReadTimer(0, TIMER_HOLD));
	EXPECT_EQ(100u, ReadTimer(1, TIMER_HOLD));
}

TEST_F(EventTestTest, AStopAtTheVblankStartRunsItAgainWhole)
{
	const R5900CpuProvider* savedEe = eeActiveCpu;
	const bool patchesOn = emuConfig.options.Get(EmuOption_EnablePatches);
	eeActiveCpu = &eeInterpreterCpu;
	// A patch of place 1 shows each run of the core thread's vsync hook.
	patchCount = 0;
	// The patch address is the KSEG0 view of physical 0x01e00000, the word that probe reads.
	patchParseText(L"patch=1,EE,81e00000,word,0000beef");
	emuConfig.options.Set(true, EmuOption_EnablePatches);
	u32* const probe = reinterpret_cast<u32*>(eeMemory + EEMEM_RAM + 0x01e00000);
	*probe = 0;
	eeRegs.cycle = eeVsyncPhase.start + eeVsyncPhase.length;
	coreThread.SetMachineStateForTests(true, ThreadMode_Pausing);
	// The stop leaves by exception from inside the vsync hook. The checks below show that the
	// phase has not moved on, that no interrupt was raised and that the in-test flag was lowered
	// on the way out.
	EXPECT_THROW(eeEventTest(), Exception::ExitCpuExecute);
	EXPECT_EQ(0xbeefu, *probe) << "the patches are applied before the stop";
	EXPECT_FALSE(eeInEventTest);
	EXPECT_EQ(0u, eeHwRegs.Word(HW_INTC_STAT));
	EXPECT_EQ(0u, eeVsyncPhase.mode);

	*probe = 0;
	// Without a stop request the same event test completes. The cycle needs no change because the
	// phase was left as it was and is still due. The probe was cleared, so 0xbeef can only come
	// from this second run.
	coreThread.SetMachineStateForTests(true, ThreadMode_NoThread);
	eeEventTest();
	EXPECT_EQ(0xbeefu, *probe) << "the vsync start runs again from its first step";
	EXPECT_EQ(3u, eeVsyncPhase.mode);
	EXPECT_NE(0u, eeHwRegs.Word(HW_INTC_STAT) & (1u << EeIntcVblankStart));
	patchCount = 0;
	emuConfig.options.Set(patchesOn, EmuOption_EnablePatches);
	eeActiveCpu = savedEe;
}

TEST_F(EventTestTest, AFieldRaisesBothBlanksTogglesFieldAndPostsOneVsync)
{
	// Declared before the GS session, so it is destroyed after it and also covers the session's
	// shutdown.
	Watchdog watchdog(60, "a field with the GS thread");
	GsThreadSession gs;
	// A copy, because eeVsyncPhase.start moves on as the phases run, while every time below is
	// measured from the start of this field.
	const u32 fieldStart = eeVsyncPhase.start;
	u32 csrBefore;
	std::memcpy(&csrBefore, &GsPrivRegisters[0x1000], 4);
	eeRegs.cycle = fieldStart + eeVsyncTiming.render;
	eeEventTest();
	// The mask 0xd keeps the GS line (bit 0) and the two blanks (bits 2 and 3), so neither the GS
	// interrupt nor the blank end may be up yet.
	EXPECT_EQ(1u << EeIntcVblankStart, eeHwRegs.Word(HW_INTC_STAT) & 0xd) << "IMR masks the GS line after reset";
	eeHwRegs.Word(HW_INTC_STAT) = 0;
	// One cycle short of the end of the blank: the end interrupt must still be absent here and
	// appear after the single cycle added next, which pins the boundary exactly.
	eeRegs.cycle = fieldStart + eeVsyncTiming.render + eeVsyncTiming.blank - 1;
	eeEventTest();
	EXPECT_EQ(0u, eeHwRegs.Word(HW_INTC_STAT) & (1u << EeIntcVblankEnd));
	eeRegs.cycle += 1;
	eeEventTest();
	EXPECT_NE(0u, eeHwRegs.Word(HW_INTC_STAT) & (1u << EeIntcVblankEnd));
	u32 csr;
	std::memcpy(&csr, &GsPrivRegisters[0x1000], 4);
	EXPECT_EQ(0x2000u, (csr ^ csrBefore) & 0x2000) << "FIELD toggles";
	EXPECT_EQ(1u, gs.Calls({"GSvsync"}).size()) << "one vsync reaches the GS plug-in";
	EXPECT_EQ(1u, eeFrameCount);
	EXPECT_EQ(fieldStart + eeVsyncTiming.render + eeVsyncTiming.blank, eeVsyncPhase.start);
}

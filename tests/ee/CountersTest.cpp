// The EE timers and the video timing on the host: the timing of both modes against the clock,
// the settings that cannot give a usable timing, the timer registers and their interrupts, the
// frame limiter with a clock and sleep of the test's own, and the savestate block.
#include "ConsoleCapture.h"
#include "CountersTestMachine.h"

#include "ee/Intc.h"
#include "ee/GsThread.h"
#include "System/SaveState.h"
#include "Utilities/CoreExceptions.h"
#include "Utilities/HostTimer.h"

#include <cmath>

TEST(VsyncTimingTest, FieldsAndLinesFollowTheClock)
{
	struct TimingCase
	{
		u32 framerate, scanlines;
		VsyncTiming expected;  // the hardware's figures for the two standards
	};
	const TimingCase cases[] = {
		{2997, 525, {2997, 2460060, 2460060, 83, 9372, 9371, 525}},
		{2500, 625, {2500, 2949120, 2949120, 115, 9437, 9437, 625}},
	};
	for (const TimingCase& c : cases)
	{
		SCOPED_TRACE(c.framerate);
		vsyncTimingCalc(c.framerate, c.scanlines);
		const VsyncTiming& t = eeVsyncTiming;
		EXPECT_EQ(0, std::memcmp(&c.expected, &t, sizeof(t)));

		// A field is half a frame of the clock; a line is a frame over its lines.
		const double frame = EE_CLOCK_RATE / (c.framerate / 100.0);
		EXPECT_EQ(std::lround(frame / 2), t.render + t.blank);
		EXPECT_EQ(std::lround(frame / c.scanlines), t.hRender + t.hBlank);
		EXPECT_EQ(t.render + t.blank - (t.hRender + t.hBlank) * c.scanlines / 2, t.hsyncError);
	}
}

class CountersTest : public CountersTestMachine
{
};

TEST_F(CountersTest, UserRatesAreAnnouncedAndUnusableOnesTakeTheStandard)
{
	struct RateCase
	{
		s32 configured, scalar;
		u32 expectedFramerate;
		const char* expectedLine;
	};
	const RateCase cases[] = {
		{6000, 100, 3000, "... with user configured refresh rate: 60.00 Hz"},
		{6000, 100, 3000, "(UpdateVSyncRate) FPS Limit Changed : 60.00 fps"},
		{0, 100, 2997, "(UpdateVSyncRate) Unusable refresh rate 0.00 Hz, using 59.94 Hz."},
		{7, 100, 2997, "(UpdateVSyncRate) Unusable refresh rate 0.07 Hz, using 59.94 Hz."},
		{8, 100, 4, "(UpdateVSyncRate) Mode Changed to NTSC."},
		{5994, 0, 2997, "(UpdateVSyncRate) Unusable frame limit scalar 0.00, using 1.00."},
		{100, 1, 50, "(UpdateVSyncRate) Unusable frame limit scalar 0.01, using 1.00."},
		{5994, 0x7fffffff, 2997, "(UpdateVSyncRate) FPS Limit Changed"},
	};
	for (const RateCase& c : cases)
	{
		SCOPED_TRACE(c.expectedLine);
		emuConfig.gs.FramerateNTSC = FixedInt::FromRaw(c.configured);
		emuConfig.gs.LimitScalar = FixedInt::FromRaw(c.scalar);
		eeVsyncTiming.framerate = 0;
		frameLimitTicks = -1;
		ConsoleCapture console;
		UpdateVSyncRate();
		EXPECT_TRUE(console.Contains(c.expectedLine));
		EXPECT_EQ(c.expectedFramerate, eeVsyncTiming.framerate);
		EXPECT_LT(0u, eeVsyncTiming.hBlank);
		EXPECT_LE(0, frameLimitTicks);
		EXPECT_LT(0, static_cast<s32>(eeVsyncPhase.length));
	}
}

TEST_F(CountersTest, FrameLimitChangesArePostedToTheGsThread)
{
	// No GS thread runs here: the command stays in the ring where it was posted.
	emuConfig.gs.LimitScalar = FixedInt::FromRaw(200);
	const u32 before = mtgsThread.WritePos();
	UpdateVSyncRate();
	ASSERT_EQ((before + 1) & MtgsRingMask, mtgsThread.WritePos());
	const MtgsRingEntry& posted = mtgsRing[before];
	EXPECT_EQ(u32(MtgsFrameLimitChanged), posted.word[0]);
	EXPECT_EQ(2997u, posted.word[1]);
	// Ticks per field when twice the standard's 59.94 fields pass per second.
	EXPECT_EQ(static_cast<u32>(HostTickFrequencyGet() * 500 / 59940), posted.word[2]);
	UpdateVSyncRate();
	EXPECT_EQ((before + 1) & MtgsRingMask, mtgsThread.WritePos()) << "nothing changed";
}

TEST_F(CountersTest, TimersCountAtTheirSourcesRate)
{
	const u32 rates[] = {2, 32, 512};
	for (u32 source = 0; source < 3; source++)
	{
		SCOPED_TRACE(source);
		const u32 start = eeRegs.cycle;
		WriteTimer(source, TIMER_MODE, EE_TIMER_COUNTING | source);
		WriteTimer(source, TIMER_COUNT, 5);
		eeRegs.cycle = start + rates[source] * 41 - 1;
		EXPECT_EQ(45u, ReadTimer(source, TIMER_COUNT));
		eeRegs.cycle += 1;
		EXPECT_EQ(46u, ReadTimer(source, TIMER_COUNT));
		eeRegs.cycle = start;
	}
}

TEST_F(CountersTest, TargetOverflowAndTheirFlags)
{
	struct TargetCase
	{
		const char* what;
		u32 mode, comp, count, ticks;
		bool irq;
		u32 expectedMode, expectedCount;
	};
	const u32 counting = EE_TIMER_COUNTING;
	const TargetCase cases[] = {
		{"target reached", counting | EE_TIMER_TARGET_IRQ, 10, 0, 10, true, counting | 0x500, 10},
		{"clear on target", counting | EE_TIMER_TARGET_IRQ | EE_TIMER_CLEAR_ON_TARGET, 10, 0, 12, true,
			counting | 0x540, 2},
		{"count above comp waits for an overflow", counting | EE_TIMER_TARGET_IRQ, 10, 200, 100, false,
			counting | 0x100, 300},
		{"overflow", counting | EE_TIMER_OVERFLOW_IRQ, 0xffff, 0xfff0, 0x20, true, counting | 0xa00, 0x10},
		{"no target interrupt enabled", counting, 10, 0, 20, false, counting, 20},
	};
	for (const TargetCase& c : cases)
	{
		SCOPED_TRACE(c.what);
		eeHwRegs.Word(HW_INTC_STAT) = 0;
		WriteTimer(0, TIMER_MODE, c.mode | EE_TIMER_TARGET_FLAG | EE_TIMER_OVERFLOW_FLAG);
		WriteTimer(0, TIMER_COMP, c.comp);
		WriteTimer(0, TIMER_COUNT, c.count);
		eeRegs.cycle += 2 * c.ticks;
		RunTimersWhenDue();
		EXPECT_EQ(c.irq, (eeHwRegs.Word(HW_INTC_STAT) & (1u << EeIntcTimer0)) != 0);
		EXPECT_EQ(c.expectedMode, ReadTimer(0, TIMER_MODE));
		EXPECT_EQ(c.expectedCount, ReadTimer(0, TIMER_COUNT));
	}

	// The passed target fires after the overflow.
	eeHwRegs.Word(HW_INTC_STAT) = 0;
	WriteTimer(0, TIMER_MODE, counting | EE_TIMER_TARGET_IRQ | EE_TIMER_TARGET_FLAG);
	WriteTimer(0, TIMER_COMP, 10);
	WriteTimer(0, TIMER_COUNT, 200);
	eeRegs.cycle += 2 * (0x10000 - 200);
	RunTimersWhenDue();
	EXPECT_EQ(0u, eeHwRegs.Word(HW_INTC_STAT));
	EXPECT_EQ(0u, ReadTimer(0, TIMER_COUNT));
	eeRegs.cycle += 2 * 10;
	RunTimersWhenDue();
	EXPECT_EQ(1u << EeIntcTimer0, eeHwRegs.Word(HW_INTC_STAT));

	// Writing one to a flag clears it.
	WriteTimer(0, TIMER_MODE, counting | EE_TIMER_TARGET_FLAG | EE_TIMER_OVERFLOW_FLAG);
	EXPECT_EQ(counting, ReadTimer(0, TIMER_MODE));
}

TEST_F(CountersTest, ModeBytesKeepTheOtherByteAndGatesStopTheCount)
{
	WriteTimer(2, TIMER_MODE, 0x3c0);
	eeCounterWrite8(TimerAddress(2, TIMER_MODE), 0x81);
	EXPECT_EQ(0x381u, ReadTimer(2, TIMER_MODE));
	eeCounterWrite8(TimerAddress(2, TIMER_MODE) + 1, 0x01);
	EXPECT_EQ(0x181u, ReadTimer(2, TIMER_MODE));

	// An HBLANK gate on the bus clock holds the count at 0 until the gate opens.
	WriteTimer(2, TIMER_MODE, EE_TIMER_COUNTING | EE_TIMER_GATE_ENABLE);
	EXPECT_EQ(1u << 2, eeCounterGates);
	eeRegs.cycle += 1000;
	EXPECT_EQ(0u, ReadTimer(2, TIMER_COUNT));
	EXPECT_EQ(0u, ReadTimer(2, TIMER_MODE) & EE_TIMER_COUNTING);

	// An HBLANK gate on the HBLANK clock is no gate.
	WriteTimer(3, TIMER_MODE, EE_TIMER_COUNTING | EE_TIMER_GATE_ENABLE | 3);
	EXPECT_EQ(1u << 2, eeCounterGates);
}

TEST_F(CountersTest, FrameLimiterSleepsTheFieldsRemainder)
{
	struct LimitCase
	{
		const char* what;
		double lateMs;
		int expectedSleep;  // -1: none
		bool reset;
	};
	const LimitCase cases[] = {
		{"4.5 ms early", -4.5, 1, false},
		{"5.5 ms early", -5.5, 5, false},
		{"3.5 ms early", -3.5, 1, false},
		{"2 ms early", -2.0, -1, false},
		{"late", 3.0, -1, false},
		{"over eight fields late", 0, -1, true},
	};
	for (const LimitCase& c : cases)
	{
		SCOPED_TRACE(c.what);
		frameLimitTicks = 166833;
		frameLimitStart = 1000000;
		const s64 expected = frameLimitStart + frameLimitTicks;
		const s64 late = c.reset ? 8 * frameLimitTicks + 1 : static_cast<s64>(c.lateMs * HostTickFrequencyGet() / 1000);
		testClockNow = expected + late;
		testSleeps.clear();
		eeFrameLimit();
		EXPECT_EQ(c.expectedSleep < 0 ? std::vector<int>{} : std::vector<int>{c.expectedSleep}, testSleeps);
		EXPECT_EQ(c.reset ? testClockNow - frameLimitTicks : expected, frameLimitStart);
	}
}

TEST_F(CountersTest, TheBlockRoundTripsAndRebuildsWhatItCannotTrust)
{
	WriteTimer(0, TIMER_MODE, EE_TIMER_COUNTING | 1);
	WriteTimer(0, TIMER_COMP, 0x1234);
	WriteTimer(1, TIMER_MODE, EE_TIMER_COUNTING | EE_TIMER_GATE_ENABLE | EE_TIMER_GATE_VBLANK);
	WriteTimer(1, TIMER_HOLD, 0x55);
	eeRegs.cycle += 5000;
	eeEventTest();
	SafeArray<u8> buffer;
	StateWriter writer(buffer);
	eeCountersFreeze(writer);
	ASSERT_EQ(4 * 28 + 12 + 12 + 4 + 4, buffer.GetSizeInBytes());
	EeCounter saved[4];
	std::memcpy(saved, eeCounters, sizeof(saved));
	const EeSyncPhase savedVsync = eeVsyncPhase;

	// The stored rate of timer 0 is 0: the clock source gives it back.
	u32 zero = 0;
	std::memcpy(buffer.GetPtr() + 16, &zero, 4);
	eeCountersReset();
	StateReader reader(buffer);
	eeCountersFreeze(reader);
	EXPECT_EQ(32u, eeCounters[0].rate);
	EXPECT_EQ(0, std::memcmp(&saved[0], &eeCounters[0], sizeof(EeCounter)));
	EXPECT_EQ(0, std::memcmp(&savedVsync, &eeVsyncPhase, sizeof(EeSyncPhase)));
	EXPECT_EQ(1u << 1, eeCounterGates);
	EXPECT_EQ(0x55u, eeCounters[1].hold);

	// A phase mode the timing never has is refused.
	const struct
	{
		size_t offset;
		u32 mode;
	} damaged[] = {{112, 2}, {124, 1}};
	for (const auto& d : damaged)
	{
		SafeArray<u8> bad;
		StateWriter again(bad);
		eeCountersFreeze(again);
		std::memcpy(bad.GetPtr() + d.offset, &d.mode, 4);
		StateReader badReader(bad);
		EXPECT_THROW(eeCountersFreeze(badReader), Exception::SaveStateLoadError) << d.offset;
	}
}

TEST_F(CountersTest, AnHblankGateCountsTheVisibleLineFromItsEdge)
{
	// Gate mode 0 on the bus clock: the count runs from the end of a blank to the next one.
	WriteTimer(2, TIMER_MODE, EE_TIMER_COUNTING | EE_TIMER_GATE_ENABLE);
	const u32 lineStart = eeHsyncPhase.start;
	const u32 hRender = eeVsyncTiming.hRender, hBlank = eeVsyncTiming.hBlank;
	const u32 edges[] = {lineStart + hRender, lineStart + hRender + hBlank, lineStart + 2 * hRender + hBlank};
	for (u32 edge : edges)
	{
		eeRegs.cycle = edge;
		eeEventTest();
	}
	EXPECT_EQ(hRender / 2, ReadTimer(2, TIMER_COUNT));
	EXPECT_EQ(0u, ReadTimer(2, TIMER_MODE) & EE_TIMER_COUNTING) << "stopped again in the blank";
	eeRegs.cycle += 1000;
	EXPECT_EQ(hRender / 2, ReadTimer(2, TIMER_COUNT));
}

TEST_F(CountersTest, VblankGateModesStartAndRestartAtTheBlankEdges)
{
	struct GateCase
	{
		u32 gateMode;
		bool countsAfterBlank;  // still running after the blank's end
		bool countsBlank;       // the count at the blank's end holds the blank
	};
	const GateCase cases[] = {
		{0, false, true},  // counts during the blank only
		{1, true, true},   // restarts when the blank begins
		{2, true, false},  // restarts when it ends
		{3, true, false},  // restarts at both edges
	};
	for (const GateCase& c : cases)
	{
		SCOPED_TRACE(c.gateMode);
		eeRegs.cycle = eeVsyncPhase.start;
		WriteTimer(2, TIMER_MODE, EE_TIMER_COUNTING | 2 | EE_TIMER_GATE_ENABLE | EE_TIMER_GATE_VBLANK | c.gateMode << 4);
		const u32 blankStart = eeVsyncPhase.start + eeVsyncTiming.render;
		const u32 blankEnd = blankStart + eeVsyncTiming.blank;
		for (u32 edge : {blankStart, blankEnd})
		{
			eeRegs.cycle = edge;
			eeEventTest();
		}
		const u32 atEnd = c.countsBlank ? eeVsyncTiming.blank / 512 : 0;
		EXPECT_EQ(atEnd, ReadTimer(2, TIMER_COUNT));
		eeRegs.cycle += 10 * 512;
		EXPECT_EQ(atEnd + (c.countsAfterBlank ? 10 : 0), ReadTimer(2, TIMER_COUNT));
	}
}

// An NTSC field (2 x 2460060 cycles) outlasts its 262.5 lines of 18743 cycles by 83 (the lines
// rounded down): the vsync start moves the line timing on by those cycles.
TEST_F(CountersTest, TheVsyncStartMovesTheLinePhaseByTheFieldsSpareCycles)
{
	ASSERT_EQ(2460060u, eeVsyncTiming.render);
	ASSERT_EQ(2460060u, eeVsyncTiming.blank);
	ASSERT_EQ(18743u, eeVsyncTiming.hRender + eeVsyncTiming.hBlank);
	const u32 blankStart = eeVsyncPhase.start + eeVsyncTiming.render;
	// Line after line up to the blank, one edge per event test as the machine meets them.
	while (static_cast<s32>(eeHsyncPhase.start + eeHsyncPhase.length - blankStart) <= 0)
	{
		eeRegs.cycle = eeHsyncPhase.start + eeHsyncPhase.length;
		eeEventTest();
	}
	const EeSyncPhase line = eeHsyncPhase;
	eeRegs.cycle = blankStart;
	eeEventTest();
	EXPECT_EQ(line.mode, eeHsyncPhase.mode) << "the blank starts inside a line";
	EXPECT_EQ(line.start + 83, eeHsyncPhase.start);
	EXPECT_EQ(line.length, eeHsyncPhase.length);
}

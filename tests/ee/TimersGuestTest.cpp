// The guest's view of the video timing and the EE timers (tests/guest/ee/TimersGuest.c): the
// interrupt log of the kit's handler and the program's results against the hardware's clock
// of 294,912,000 Hz, the blank lengths of both video modes and the timer rates.
#include "GuestMachine.h"

#include "ee/Counters.h"
#include "ee/Gs.h"
#include "GsThreadSession.h"
#include "Watchdog.h"

#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <vector>

namespace
{
	const u32 LATENCY = 64;  // cycles from the raise to the handler's Count read

	std::vector<GuestIrqEntry> IrqLog()
	{
		const u32 count = GuestRead32(GUEST_IRQ_ADDR + GUEST_IRQ_COUNT);
		std::vector<GuestIrqEntry> log(std::min<u32>(count, GUEST_IRQ_ENTRIES));
		std::memcpy(log.data(), GuestRam(GUEST_IRQ_ADDR + GUEST_IRQ_LOG), log.size() * sizeof(GuestIrqEntry));
		return log;
	}

	void ExpectNear(u32 expected, u32 actual, u32 tolerance, const char* what)
	{
		EXPECT_LE(std::abs(static_cast<s64>(actual) - static_cast<s64>(expected)), tolerance)
			<< what << ": " << actual << " for " << expected;
	}
}

TEST(TimersGuestTest, BlanksTimersAndTheCop0TimerFollowTheClock)
{
	Watchdog watchdog(120, "the timers guest with the GS thread");
	GuestMachine machine("timers_guest");
	GsThreadSession gs;
	const u32 fieldBefore = GsPrivRegisters[0x1001] & 0x20;
	ASSERT_EQ(GuestMachine::Outcome::Done, machine.Run(400000000));
	const std::vector<GuestIrqEntry> log = IrqLog();
	ASSERT_EQ(16u, log.size());
	ASSERT_EQ(11u, machine.ResultWord(0));

	// Fields of 294,912,000 / 59.94 and / 50 cycles; the blank is half the field.
	const u32 ntscField = static_cast<u32>(std::lround(EE_CLOCK_RATE / 59.94));
	const u32 palField = EE_CLOCK_RATE / 50;
	u32 ends = 0;
	for (size_t i = 0; i < 11; i++)
	{
		SCOPED_TRACE(i);
		EXPECT_EQ(0x400u, log[i].cause);
		EXPECT_TRUE(log[i].intcStat & 0xc);
		if (log[i].intcStat & 8)
			ends++;
		if (i >= 2 && i < 5)
			ExpectNear(ntscField, log[i].count - log[i - 2].count, LATENCY, "NTSC field");
		if (i >= 8)
			ExpectNear(palField, log[i].count - log[i - 2].count, LATENCY, "PAL field");
	}
	for (size_t i = 1; i < 5; i++)
		if (log[i].intcStat & 8)
			ExpectNear(ntscField / 2, log[i].count - log[i - 1].count, LATENCY, "NTSC blank");
	EXPECT_LE(5u, ends);
	// The whole run, past the log: every field ended posts one GS vsync and toggles FIELD.
	EXPECT_LE(10u, eeFrameCount);
	EXPECT_EQ(eeFrameCount, gs.Calls({"GSvsync"}).size()) << "one GS vsync per field";
	EXPECT_EQ((eeFrameCount & 1) ? 0x20u : 0u, (GsPrivRegisters[0x1001] & 0x20) ^ fieldBefore) << "FIELD toggles";

	// Count ticks per timer tick: the bus clock (EE / 2) divided by 1, 16 and 256.
	const u32 rates[] = {2, 32, 512};
	for (u32 src = 0; src < 3; src++)
	{
		SCOPED_TRACE(src);
		const u32 cycles = machine.ResultWord(1 + src * 2), ticks = machine.ResultWord(2 + src * 2);
		EXPECT_LT(100u, ticks);
		ExpectNear(cycles, ticks * rates[src], rates[src] + 16, "timer ticks");
	}

	// Lines per NTSC field: 262.5 on average, whole lines alternating.
	for (u32 field = 1; field < 4; field++)
	{
		SCOPED_TRACE(field);
		const u32 lines = machine.ResultWord(8 + field + 1) - machine.ResultWord(8 + field);
		const u32 before = machine.ResultWord(8 + field) - machine.ResultWord(7 + field);
		EXPECT_TRUE(lines == 262 || lines == 263) << lines;
		EXPECT_EQ(525u, lines + before);
	}

	// Timer 1's target interrupt after 1000 ticks, its flag, and the flag cleared by a one.
	EXPECT_EQ(0x400u, log[11].cause);
	EXPECT_EQ(1u << 10, log[11].intcStat & (1u << 10));
	ExpectNear(2000, log[11].count - machine.ResultWord(13), LATENCY, "target");
	EXPECT_EQ(0x580u, machine.ResultWord(14));
	EXPECT_EQ(0x180u, machine.ResultWord(15));
	// Above COMP: the target waits for the overflow, then comes 10 ticks later.
	ExpectNear((0x10000 - 100 + 10) * 2, log[12].count - machine.ResultWord(16), LATENCY, "after the overflow");
	// Held while IE was clear, taken when it was set.
	EXPECT_EQ(2u, machine.ResultWord(17));
	EXPECT_EQ(1u << 10, machine.ResultWord(18));
	EXPECT_EQ(1u << 10, log[13].intcStat & (1u << 10));

	// The COP0 timer at Compare.
	EXPECT_EQ(0x8000u, log[14].cause);
	EXPECT_LE(machine.ResultWord(19), log[14].count);
	EXPECT_GT(machine.ResultWord(19) + 1000, log[14].count);
	EXPECT_EQ(15u, machine.ResultWord(20));

	// VBLANK gate mode 0 counts the blank alone (bus clock / 256); mode 1 restarts at its start.
	// The guest sees a line up to one event-test stretch (3072 cycles, 6 ticks) after it rose:
	// the INTC_STAT read that finds it skips ahead to the next event.
	const u32 blankTicks = eeVsyncTiming.blank / 512;
	const u32 pollTicks = 3072 / 512 + 1;
	ExpectNear(blankTicks, machine.ResultWord(22) - machine.ResultWord(21), 2, "blank of gate mode 0");
	EXPECT_GE(pollTicks, machine.ResultWord(23));
	ExpectNear(blankTicks, machine.ResultWord(24) - machine.ResultWord(23), 2, "gate mode 1 at the blank's end");
	EXPECT_GE(pollTicks, machine.ResultWord(25));

	// The DMAC's line: Cause 0x800 with SIF2's status bit.
	EXPECT_EQ(16u, machine.ResultWord(26));
	EXPECT_EQ(0x800u, log[15].cause);
	EXPECT_EQ(0x00800080u, log[15].dStat & 0x00ff00ffu);
}

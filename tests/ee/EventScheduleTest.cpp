// The scheduling rule of the EE's events: the next event only ever comes sooner, the timing
// game fix, the early end of the IOP slice and the developer warning of a re-armed event.
#include "ConsoleCapture.h"
#include "HwTestMachine.h"

#include "ee/EventSchedule.h"

namespace
{
class EventScheduleTest : public HwTestMachine
{
};
}

TEST_F(EventScheduleTest, NextEventOnlyComesSooner)
{
	struct NextCase
	{
		s32 startOffset, delta;  // start relative to cycle
		u32 expectedDistance;    // from HW_TEST_NEXT_EVENT
	};
	const NextCase cases[] = {
		{0, 100, 100},
		{0, 5000, HW_TEST_NEXT_EVENT},
		{-200, 300, 100},            // started before now
		{0, HW_TEST_NEXT_EVENT, HW_TEST_NEXT_EVENT},
		{-10, 0, static_cast<u32>(-10)},  // already overdue: the event test is due at once
	};
	for (const NextCase& c : cases)
	{
		SCOPED_TRACE(c.delta);
		eeNextEventCycle = eeRegs.cycle + HW_TEST_NEXT_EVENT;
		eeSetNextEvent(eeRegs.cycle + c.startOffset, c.delta);
		EXPECT_EQ(c.expectedDistance, NextEventDistance());
	}
}

TEST_F(EventScheduleTest, ScheduledEventsRecordStartAndDelayAndEndShortIopSlices)
{
	struct ScheduleCase
	{
		const char* what;
		s32 delay;
		bool timingHack;
		u32 expectedDelta;
		s32 expectedBudget, expectedBreak;  // the budget held 40 and the break 2 before
	};
	const ScheduleCase cases[] = {
		{"a long delay leaves the slice", 100, false, 100, 40, 2},
		{"29 cycles leave it", 29, false, 29, 40, 2},
		{"28 cycles end it", 28, false, 28, 0, 42},
		{"0 cycles end it", 0, false, 0, 0, 42},
		{"EETimingHack makes every delay 8", 2000, true, 8, 0, 42},
		{"EETimingHack on a short delay", 2, true, 8, 0, 42},
	};
	for (const ScheduleCase& c : cases)
	{
		SCOPED_TRACE(c.what);
		emuConfig.gamefixes.Set(c.timingHack, Gamefix_EETiming);
		eeRegs.pendingEvents = 0;
		eeNextEventCycle = eeRegs.cycle + HW_TEST_NEXT_EVENT;
		iopCycleBudget = 40;
		iopCycleBudgetBreak = 2;
		eeScheduleEvent(EeEventGif, c.delay);
		EXPECT_EQ(1u << EeEventGif, eeRegs.pendingEvents);
		EXPECT_EQ(eeRegs.cycle, eeRegs.eventStart[EeEventGif]);
		EXPECT_EQ(c.expectedDelta, eeRegs.eventDelta[EeEventGif]);
		EXPECT_EQ(c.expectedDelta, NextEventDistance());
		EXPECT_EQ(c.expectedBudget, iopCycleBudget);
		EXPECT_EQ(c.expectedBreak, iopCycleBudgetBreak);
	}
}

TEST_F(EventScheduleTest, ReArmedEventWarnsOnlyUnderDevel)
{
	struct WarnCase
	{
		bool devel;
		bool warnTwice;
		int expectedWarnings;
	};
	const WarnCase cases[] = {{true, true, 1}, {false, true, 0}, {true, false, 0}};
	for (const WarnCase& c : cases)
	{
		SCOPED_TRACE(c.devel);
		DevelLogEnabled = c.devel;
		eeRegs.pendingEvents = 0;
		ConsoleCapture capture;
		eeScheduleEvent(EeEventVif1, 100, c.warnTwice);
		eeScheduleEvent(EeEventVif1, 100, c.warnTwice);
		EXPECT_EQ(c.expectedWarnings, capture.Count("***** EE > Twice-thrown int on IRQ 1"));
	}
}

TEST_F(EventScheduleTest, CancelledEventLeavesTheOthers)
{
	eeScheduleEvent(EeEventSif0, 100);
	eeScheduleEvent(EeEventToSpr, 100);
	eeCancelEvent(EeEventSif0);
	EXPECT_EQ(1u << EeEventToSpr, eeRegs.pendingEvents);
}

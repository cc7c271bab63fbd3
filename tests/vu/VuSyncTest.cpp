// Running a unit in step with the EE (SyncRun, SyncRunShort) against the scripted test engine:
// what each form runs, where it leaves lastRunCycle and how it moves the next EE event.
#include "ScriptedVuProvider.h"
#include "ee/EventTest.h"
#include "ee/R5900.h"
#include "vu/VuRegisters.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
	// StartUp is SyncRun(true), CatchUp is SyncRun(false) and Short is SyncRunShort().
	enum SyncForm
	{
		StartUp,
		CatchUp,
		Short,
	};

	const u32 now = 0x12345678;
	// Later than any event the rows expect a call to set (the latest is now + 0x3800), so a row
	// starting from here shows whether the event was brought forward.
	const u32 farEvent = now + 0x10000;
	const u32 forever = ScriptedVuProvider::Forever;
	const u32 unchanged = 0xdeadbeef;  // lastRunCycle as set before the call
	// Start-up rows that run nothing, or whose program ends, expect this same value back.
	const u32 lastBefore = unchanged;

	struct SyncCase
	{
		const char* what;
		int unit;
		u32 vpuStat;
		SyncForm form;
		u32 eeCycle;
		u32 lastRunCycle;
		u32 nextEvent;
		// Given to the engine's Script: Forever, or a count below the run's length in rows whose
		// program ends (100 against a run of 6144).
		u32 script;
		// Cycle counts the engine is asked to run, in order; an empty list means it must not run
		// at all.
		std::vector<u32> runs;
		u32 lastRunAfter;
		u32 nextEventAfter;
	};

	// Two EE cycles pass for each VU cycle run: start-up's 6144 gives 12288, which is 0x3000, and
	// the event falls 2048 later at 0x3800. Catch-up halves the elapsed count and rounds down, so
	// 1000 and 1001 both give 500, yet lastRunCycle still lands on now. Elapsed time is modulo
	// 2^32: 0x100 - 0xffffff00 is 0x200, hence a run of 0x100. An event already sooner stays, and
	// a program that ends leaves both values as they were.
	const SyncCase syncCases[] = {
		{"start-up runs 6144 and credits 0x3000 EE cycles", 0, 1, StartUp, now, lastBefore, farEvent, forever, {6144},
			now + 0x3000, now + 0x3800},
		{"start-up keeps a sooner event", 0, 1, StartUp, now, lastBefore, now + 100, forever, {6144}, now + 0x3000,
			now + 100},
		{"start-up of a program that ends in the slice", 0, 1, StartUp, now, lastBefore, farEvent, 100, {6144}, unchanged,
			farEvent},
		{"start-up of a stopped unit", 0, 0, StartUp, now, lastBefore, farEvent, forever, {}, unchanged, farEvent},
		{"catch-up runs half the elapsed EE cycles", 0, 1, CatchUp, now, now - 1000, farEvent, forever, {500}, now,
			now + 2048},
		{"catch-up of an odd count runs (elapsed - 1) / 2", 0, 1, CatchUp, now, now - 1001, farEvent, forever, {500}, now,
			now + 2048},
		{"catch-up keeps a sooner event", 0, 1, CatchUp, now, now - 1000, now + 10, forever, {500}, now, now + 10},
		{"catch-up of a program that ends in the run", 0, 1, CatchUp, now, now - 1000, farEvent, 20, {500}, now - 1000,
			farEvent},
		{"catch-up of a unit still ahead only moves the event", 0, 1, CatchUp, now, now + 0x3000, farEvent, forever, {},
			now + 0x3000, now + 0x3000},
		{"catch-up of a unit still ahead keeps a sooner event", 0, 1, CatchUp, now, now + 0x3000, now + 5, forever, {},
			now + 0x3000, now + 5},
		{"catch-up with no EE cycle elapsed only moves the event", 0, 1, CatchUp, now, now, farEvent, forever, {}, now,
			now},
		{"catch-up with one EE cycle elapsed only moves the event", 0, 1, CatchUp, now, now - 1, farEvent, forever, {},
			now - 1, now},
		{"catch-up of a stopped unit", 0, 0, CatchUp, now, now - 1000, farEvent, forever, {}, now - 1000, farEvent},
		{"catch-up across the cycle counter's wrap", 0, 1, CatchUp, 0x100, 0xffffff00, 0x10000, forever, {0x100}, 0x100,
			0x100 + 2048},
		{"VU1 runs on VPU-STAT bit 8", 1, 0x100, CatchUp, now, now - 64, farEvent, forever, {32}, now, now + 2048},
		{"VU1 ignores VU0's running bit", 1, 0x1, StartUp, now, lastBefore, farEvent, forever, {}, unchanged, farEvent},
		{"short slice runs 128 and credits 256", 0, 1, Short, now, now - 4, farEvent, forever, {128}, now + 252, now + 256},
		{"short slice keeps a sooner event", 0, 1, Short, now, now, now + 3, forever, {128}, now + 256, now + 3},
		{"short slice of a program that ends", 0, 1, Short, now, now, farEvent, 50, {128}, now, farEvent},
		{"short slice of a stopped unit", 0, 0, Short, now, now, farEvent, forever, {}, now, farEvent},
	};
}

TEST(VuSyncTest, SyncRunFormsFollowTheirTable)
{
	// VU0's register file holds the running bits of both units, so rows for VU1 set it here too
	// and the old value is put back at the end.
	const u32 savedStat = vu0Regs.VI[VU_REG_VPU_STAT].UL[0];
	for (const SyncCase& c : syncCases)
	{
		ScriptedVuProvider engine(c.unit);
		engine.Script(c.script);
		engine.lastRunCycle = c.lastRunCycle;
		vu0Regs.VI[VU_REG_VPU_STAT].UL[0] = c.vpuStat;
		eeRegs.cycle = c.eeCycle;
		eeNextEventCycle = c.nextEvent;

		if (c.form == Short)
			engine.SyncRunShort();
		else
			engine.SyncRun(c.form == StartUp);

		EXPECT_EQ(c.runs, engine.runs) << c.what;
		EXPECT_EQ(c.lastRunAfter, engine.lastRunCycle) << c.what;
		EXPECT_EQ(c.nextEventAfter, eeNextEventCycle) << c.what;
		EXPECT_EQ(c.eeCycle, eeRegs.cycle) << c.what << ": the EE is not charged";
	}
	vu0Regs.VI[VU_REG_VPU_STAT].UL[0] = savedStat;
}

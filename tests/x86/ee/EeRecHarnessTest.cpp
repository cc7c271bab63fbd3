// The recompiler against the interpreter: seeded random blocks and directed blocks run from
// one snapshot under both engines, registers and data compared; the guest kit's programs
// give the interpreter's results under the recompiler.
//
// Differences by design, which the harness leaves out (the random draw names the records in
// EeRecHarness.cpp):
// - timing: Count, which follows the cycle count, is not compared;
// - overflow: ADD, SUB, DADD, DSUB, ADDI and DADDI never raise it under the recompiler;
// - an exception in the slot of a branch not taken: the interpreter runs the slot as an
//   ordinary instruction, so Cause.BD stays clear; the recompiler sets it, as the hardware does;
// - the float arithmetic outside the domain where both float models agree (the FPU blocks
//   keep to it, the COP2 blocks of EeRecCop2Test.cpp to theirs).
#include "EeRecFpuBlocks.h"
#include "EeRecHarness.h"
#include "../../guest/ee/Cop0GuestSlots.h"
#include "../../guest/ee/FpuCases.h"
#include "GuestMachine.h"
#include "MipsEncode.h"
#include "R5900RecordSlots.h"
#include "Watchdog.h"

#include "x86/ee/EeRecCore.h"

#include "ee/InterpCore.h"
#include "System/EmuConfig.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
	using namespace MipsEncode;

	class EeRecHarnessTest : public ::testing::Test
	{
	protected:
		EeRecMachine machine;
	};
}

TEST_F(EeRecHarnessTest, SeededRandomBlocksMatchTheInterpreter)
{
	Watchdog watchdog(120, "EE random blocks");
	recCompareSeeds<EeRecEngines>(1, 3000, 3, recRandomCase<EeRecEngines>,
		[](const std::string& report) { ADD_FAILURE() << report; });
}

// A record renamed in the tables would leave an entry of the draw's lists naming nothing, and the
// record it meant drawn without its constraint or its reason.
TEST_F(EeRecHarnessTest, TheRandomDrawNamesOnlyRecordsOfTheTables)
{
	for (const char* name : eeRecDrawNamedRecords())
	{
		bool found = false;
		for (const R5900Record& r : r5900Records())
			found = found || std::strcmp(r.record->name, name) == 0;
		EXPECT_TRUE(found) << name;
	}
}

// Cases the random blocks reach only by chance: taken and untaken likely branches (the
// slot skipped), links of BLTZAL/BGEZAL, a branch to the very end, a SYSCALL that moves the
// pc to the vector in the middle of a block, and an idle-looking loop.
TEST_F(EeRecHarnessTest, DirectedBlocksMatchTheInterpreter)
{
	const u32 t0 = 8, t1 = 9, t2 = 10, v0 = 2;
	const std::vector<std::vector<u32>> blocks = {
		// BEQL taken and not taken, each with an ADDIU in the slot.
		{iType(20, 0, 0, 2), iType(9, t0, t0, 1), iType(9, t1, t1, 2), iType(21, 0, 0, 2), iType(9, t0, t0, 4),
			iType(9, t2, t2, 8)},
		// BGEZAL / BLTZAL link even when not taken.
		{iType(1, 0, 17, 2), iType(9, v0, v0, 1), 0, iType(1, 0, 16, 2), iType(9, v0, v0, 2), 0},
		// A counted loop of ten passes inside the block.
		{iType(13, 0, t0, 10), iType(9, t0, t0, 0xFFFF), iType(5, t0, 0, 0xFFFE), iType(9, t1, t1, 3)},
		// Shifts by sa and by register, 64-bit forms.
		{rType(0, t0, t1, 31, 0x3C), rType(t1, t0, t2, 0, 0x17), rType(0, t2, v0, 7, 0x3B)},
	};
	std::mt19937 rng(46);
	for (size_t n = 0; n < blocks.size(); n++)
	{
		EeRecSnapshot start;
		eeRecRandomSnapshot(rng, start);
		EXPECT_EQ("", eeRecCompareBlock(blocks[n], start, static_cast<u32>(n))) << "directed block " << n;
	}
}

namespace
{
	struct KitFpuCase
	{
		u32 op, fs, ft, acc, fcr31In;
	};

	const KitFpuCase kitFpuEdgeCases[] = {
#define EDGE_CASE(what, op, fs, ft, acc, fcr31In, expect, expectFcr31, dest) {op, fs, ft, acc, fcr31In},
		FPU_EDGE_CASES(EDGE_CASE)
#undef EDGE_CASE
	};

	// fcr31 as CFC1 reads it: the flags and the condition bit, bits 24 and 0 set.
	u32 readMask(u32 fcr31) { return (fcr31 & 0x0083C078u) | 0x01000001u; }

	// The fpu_guest program's edge cases (result, FCR31, ran) and random records (operation,
	// fs, ft, acc, result, FCR31) where they lie in the domain of agreement.
	void compareFpuGuestInTheDomain(GuestMachine& interpreted, GuestMachine& recompiled, bool fullMode)
	{
		const u32 edges = interpreted.ResultWord(0);
		ASSERT_EQ(sizeof(kitFpuEdgeCases) / sizeof(kitFpuEdgeCases[0]), edges);
		int compared = 0;
		auto compare = [&](u32 resultWord, u32 fcrWord, const char* what, u32 index) {
			EXPECT_EQ(interpreted.ResultWord(resultWord), recompiled.ResultWord(resultWord)) << what << " " << index
				<< (fullMode ? " (full precision)" : "");
			EXPECT_EQ(readMask(interpreted.ResultWord(fcrWord)), recompiled.ResultWord(fcrWord)) << what << " " << index
				<< (fullMode ? " (full precision)" : "");
			compared++;
		};
		for (u32 i = 0; i < edges; i++)
		{
			const KitFpuCase& c = kitFpuEdgeCases[i];
			if (interpreted.ResultWord(3 + 3 * i) && eeRecFpuCaseInDomain(c.op, c.fs, c.ft, c.acc, c.fcr31In, fullMode))
				compare(1 + 3 * i, 2 + 3 * i, "fpu_guest edge case", i);
		}
		const u32 base = 1 + 3 * edges;
		const u32 records = interpreted.ResultWord(base);
		for (u32 n = 0; n < records; n++)
		{
			const u32 r = base + 1 + 6 * n;
			if (eeRecFpuCaseInDomain(interpreted.ResultWord(r), interpreted.ResultWord(r + 1), interpreted.ResultWord(r + 2),
					interpreted.ResultWord(r + 3), 0, fullMode))
				compare(r + 4, r + 5, "fpu_guest record", n);
		}
		EXPECT_GT(compared, 0);
	}
}

// The kit's programs end in their done loop; the recompiler stops there. Excluded:
// integer_asm's overflow cases (slots up to the BREAK case), since translated ADD, ADDI,
// SUB, DADD, DADDI and DSUB never trap; its branch in a delay slot (words 138-139), which the
// recompiler skips with a warning where the interpreter runs it; cop0_guest's Count reads and
// performance counters, which count cycles, and the two engines count them apart (their
// order and the stopped counter are still checked). cop0_guest runs code through its own TLB
// mapping of 0xC0000000 and integer_asm fetches from unmapped 0x20000000: both compared;
// the upper word of cop2_guest's CFC2 of VI1 holding bit 31 (slot 0), which the recompiler
// zero-extends where the interpreter sign-extends.
TEST_F(EeRecHarnessTest, GuestKitProgramsGiveTheInterpretersResults)
{
	for (const char* program :
		{"integer_cases", "integer_cases64", "integer_asm", "fpu_guest", "mmi_guest", "hw_regs_guest", "cop0_guest",
			"cop2_guest"})
	{
		GuestMachine interpreted(program);
		ASSERT_EQ(GuestMachine::Outcome::Done, interpreted.Run()) << program;
		std::vector<u32> expected(256);
		for (u32 n = 0; n < expected.size(); n++)
			expected[n] = interpreted.ResultWord(n);
		const u32 exitCode = interpreted.ExitCode();

		GuestMachine recompiled(program);
		eeRecJustReset = 0;
		eeRecReset();
		ASSERT_TRUE(EeRecMachine::RunRecompiled(recompiled.Symbol("guest_done_loop"), 200000000)) << program;
		EXPECT_TRUE(recompiled.Done()) << program;
		EXPECT_EQ(exitCode, recompiled.ExitCode()) << program;
		const bool integerAsm = std::string(program) == "integer_asm";
		const bool cop0Guest = std::string(program) == "cop0_guest";
		const bool cop2Guest = std::string(program) == "cop2_guest";
		auto countsCycles = [](u32 slot) {
			return (slot >= SLOT_COUNT_READS && slot < SLOT_COUNT_READS + COUNT_READS)
				|| (slot >= SLOT_PCR0_COUNTED && slot <= SLOT_PCR0_STOPPED_AFTER);
		};
		if (std::string(program) == "fpu_guest")
		{
			compareFpuGuestInTheDomain(interpreted, recompiled, false);
			// Again with the full-precision generators, chosen at translation time.
			emuConfig.cpu.recompiler.Set(true, Rec_fpuFullMode);
			GuestMachine full(program);
			eeRecJustReset = 0;
			eeRecReset();
			const bool reached = EeRecMachine::RunRecompiled(full.Symbol("guest_done_loop"), 200000000);
			emuConfig.cpu.recompiler.Set(false, Rec_fpuFullMode);
			ASSERT_TRUE(reached);
			compareFpuGuestInTheDomain(interpreted, full, true);
			continue;
		}
		for (u32 n = 0; n < expected.size(); n++)
		{
			if ((integerAsm && (n < 2 * 36 || n == 138 || n == 139)) || (cop0Guest && countsCycles(n / 2))
				|| (cop2Guest && n == 1))
				continue;
			EXPECT_EQ(expected[n], recompiled.ResultWord(n)) << program << " result word " << n;
		}
		if (cop0Guest)
		{
			for (u32 i = 1; i < COUNT_READS; i++)
				EXPECT_LT(recompiled.ResultSlot(SLOT_COUNT_READS + i - 1), recompiled.ResultSlot(SLOT_COUNT_READS + i))
					<< "Count read " << i;
			EXPECT_GT(recompiled.ResultSlot(SLOT_PCR0_COUNTED), 0u);
			EXPECT_EQ(recompiled.ResultSlot(SLOT_PCR0_STOPPED_BEFORE), recompiled.ResultSlot(SLOT_PCR0_STOPPED_AFTER));
		}
	}
}

// A guest that starts a DMA and polls for its end: run in slices, an event due at a slice's end
// runs before the slice stops, as under the interpreter, so the channel ends and its data lands
// under every slice length instead of the guest polling until its time-out. vif_guest sends a
// VIF1 chain of UNPACKs and waits for the channel's D_STAT bit.
TEST_F(EeRecHarnessTest, EventsDueAtASlicesEndRunBeforeTheSliceStops)
{
	GuestMachine interpreted("vif_guest");
	ASSERT_EQ(GuestMachine::Outcome::Done, interpreted.Run());
	const u32 words = 15;
	std::vector<u32> expected(words);
	for (u32 n = 0; n < words; n++)
		expected[n] = interpreted.ResultWord(n);
	ASSERT_EQ(2u, expected[14]) << "the interpreter sees the channel end";

	for (u32 slice : {16u, 64u, 1000u, 50000u, 4000000u})
	{
		SCOPED_TRACE(testing::Message() << slice << "-cycle slices");
		GuestMachine recompiled("vif_guest");
		eeRecJustReset = 0;
		eeRecReset();
		const u32 done = recompiled.Symbol("guest_done_loop");
		bool reached = false;
		u32 overdueAtAStop = 0;
		for (u32 run = 0; !reached && run < 100000000u / slice; run++)
		{
			reached = EeRecMachine::RunRecompiled(done, slice);
			// Stopped at the slice's end: no event is left due there.
			for (u32 e = 0; e < 32 && !reached; e++)
				if (((eeRegs.pendingEvents >> e) & 1) &&
					static_cast<s32>(eeRegs.cycle - eeRegs.eventStart[e]) >= static_cast<s32>(eeRegs.eventDelta[e]))
					overdueAtAStop++;
		}
		ASSERT_TRUE(reached);
		EXPECT_EQ(0u, overdueAtAStop);
		for (u32 n = 0; n < words; n++)
			EXPECT_EQ(expected[n], recompiled.ResultWord(n)) << "result word " << n;
	}
}

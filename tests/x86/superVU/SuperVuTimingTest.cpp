// superVU's flag cells and Q/P result timing, on programs run as the EE starts them: flags that
// reach a pair four cycles after their producer, in the same block or across a block's entry, the
// FDIV and EFU results and their commits, and programs whose flag cells fill more than the
// scratch area's first size.
#include "SuperVuHarness.h"
#include "SuperVuTestKit.h"
#include "Watchdog.h"

#include "vu/VuMicroControl.h"
#include "x86/superVU/SuperVuCompile.h"

#include <cstring>

using SuperVuTimingTest = SuperVuTest;

// Every pair of VU1's whole micro memory writes MAC and status, and reads status or sets clip:
// two or three cells per pair, past the scratch area's 4096 cells.
TEST_F(SuperVuTimingTest, AProgramOfFlagWritingPairsFillingVu1sMemoryKeepsItsCellsInTheArea)
{
	Watchdog watchdog(60, "2048 flag-writing pairs");
	const u32 pairs = VU1_MEMORY_SIZE / 8;
	VuProgram program;
	for (u32 i = 0; i < pairs; i++)
	{
		u32 upper = Op("ADD", VuOperands().Dest(VU_X).Fd(1).Fs(1).Ft(2));
		u32 lower = i & 1 ? Op("FCSET", VuOperands().Imm(static_cast<s32>(i))) : Op("FSAND", VuOperands().Ft(3).Imm(0xFFF));
		if (i == 1000)
			lower = Op("B", VuOperands().Imm(1));  // blocks are at most 1945 pairs long
		if (i == pairs - 8)
			upper = Op("SUB", VuOperands().Dest(VU_X).Fd(4).Fs(1).Ft(1));
		if (i > pairs - 8)
		{
			upper = UpperNop;
			lower = VU_LOWER_NOP;
		}
		if (i == pairs - 3)
			lower = Op("FSAND", VuOperands().Ft(5).Imm(0xFFF));
		program.Pair(upper, lower, i == pairs - 2 ? VU_E_BIT : 0);
	}
	VuRegisters& vu = vu1Regs;
	vu.VF[1].F[0] = 0.0f;
	vu.VF[2].F[0] = 1.0f;
	vu.VI[VU_REG_STATUS].UL[0] = 0;
	RunProgram(1, program);

	EXPECT_LE(svuScratchPos, svuScratchEnd);
	EXPECT_GT(svuScratchPos - svuScratch, 0x4000);
	// pairs - 8 additions of 1.0; the last status read sees the subtraction's zero and its sticky
	// bit, the reads before it no flag at all.
	EXPECT_EQ(FloatBits(static_cast<float>(pairs - 8)), vu.VF[1].UL[0]);
	EXPECT_EQ(0x041u, vu.VI[5].UL[0]);
	EXPECT_EQ(0u, vu.VI[3].UL[0]);
	EXPECT_EQ(0x041u, vu.VI[VU_REG_STATUS].UL[0] & 0xFFF);
	EXPECT_EQ(pairs - 9, vu.VI[VU_REG_CLIP].UL[0]);
}

// A quotient that nothing reads before WAITQ goes straight to Q: the pending field keeps its
// marker and nothing is left pending for the run's end.
TEST_F(SuperVuTimingTest, AnFdivResultReadByNoPairBeforeWaitqIsWrittenToQDirectly)
{
	VuProgram program;
	program.Pair(UpperNop, Op("DIV", VuOperands().Fs(1).Fsf(VU_FX).Ft(2).Ftf(VU_FX)));
	program.Pair(UpperNop, Op("WAITQ"));
	AppendEnd(program);
	VuRegisters& vu = vu1Regs;
	vu.VF[1].F[0] = 3.0f;
	vu.VF[2].F[0] = 4.0f;
	vu.pendingQ.UL[0] = 0xDEADBEEF;
	RunProgram(1, program);
	EXPECT_EQ(FloatBits(0.75f), vu.VI[VU_REG_Q].UL[0]);
	EXPECT_EQ(0xDEADBEEFu, vu.pendingQ.UL[0]);
	EXPECT_LT(svuQPending, 0);
}

// A reader inside the divider's latency keeps the earlier Q; WAITQ then waits for the quotient,
// booking the cycles of the wait, and a reader after it sees the quotient.
TEST_F(SuperVuTimingTest, WaitqAfterAnFdivOfTheBlockWaitsForItsQuotient)
{
	const u32 waits[] = {Op("WAITQ"), VU_LOWER_NOP};
	u64 cycles[2];
	for (int i = 0; i < 2; i++)
	{
		VuProgram program;
		program.Pair(UpperNop, Op("DIV", VuOperands().Fs(1).Fsf(VU_FX).Ft(2).Ftf(VU_FX)));
		program.Pair(Op("ADDq", VuOperands().Dest(VU_X).Fd(5).Fs(0)), VU_LOWER_NOP);
		program.Pair(UpperNop, waits[i]);
		program.Pair(Op("ADDq", VuOperands().Dest(VU_X).Fd(6).Fs(0)), VU_LOWER_NOP);
		AppendEnd(program);
		VuRegisters& vu = vu1Regs;
		vu.VF[1].F[0] = 3.0f;
		vu.VF[2].F[0] = 4.0f;
		vu.VI[VU_REG_Q].F[0] = 2.0f;
		const u64 before = vu.cycle;
		RunProgram(1, program);
		cycles[i] = vu.cycle - before;
		EXPECT_EQ(FloatBits(2.0f), vu.VF[5].UL[0]) << i;
		if (i == 0)
		{
			EXPECT_EQ(FloatBits(0.75f), vu.VF[6].UL[0]);
		}
		svuRecReset(1);
	}
	// The divider takes 7 cycles; without the wait the reader issues at cycle 3.
	EXPECT_GE(cycles[0], cycles[1] + 4);
}

namespace
{
	class SuperVuRoutingTest : public testing::Test
	{
	protected:
		SuperVuMachine machine;
	};

	struct RoutedCase
	{
		const char* name;
		std::vector<u32> words;  // lower, upper of each pair
	};

	// A block whose last pair (a branch's delay slot) holds producer, the two children of the
	// branch (taken to P4, or through P2 and P3), then reader after the producer's latency on
	// either path, and the end.
	std::vector<u32> TwoParents(u32 producerLower, u32 producerUpper, u32 readerLower, u32 readerUpper)
	{
		const u32 nop = VU_LOWER_NOP;
		std::vector<u32> w = {
			Op("IBNE", VuOperands().Ft(0).Fs(1).Imm(3)), UpperNop,  // P0
			producerLower, producerUpper,                            // P1, the delay slot
			nop, UpperNop, nop, UpperNop,                            // P2, P3
		};
		for (int i = 0; i < 5; i++)  // P4-P8
			w.insert(w.end(), {nop, UpperNop});
		w.insert(w.end(), {readerLower, readerUpper});  // P9
		w.insert(w.end(), {nop, UpperNop | VU_E_BIT, nop, UpperNop});
		return w;
	}
}

// Flags and Q reach a block with two parents; each case runs with VI1 zero (through P2) and not
// (taken), against the interpreter. The sticky status bits follow other rules there: status is
// read through its bits 0-5.
TEST_F(SuperVuRoutingTest, FlagsAndQFromAParentBlockGiveTheInterpretersValues)
{
	const u32 nop = VU_LOWER_NOP;
	const u32 subZero = Op("SUB", VuOperands().Dest(VU_X | VU_Y).Fd(4).Fs(1).Ft(1));
	const u32 addNegative = Op("SUB", VuOperands().Dest(VU_XYZW).Fd(4).Fs(0).Ft(2));
	const u32 clip = Op("CLIP", VuOperands().Fs(1).Ft(2));
	const u32 div = Op("DIV", VuOperands().Fs(1).Fsf(VU_FX).Ft(2).Ftf(VU_FY));
	const std::vector<RoutedCase> cases = {
		{"status of a subtraction in the delay slot", TwoParents(nop, subZero, Op("FSAND", VuOperands().Ft(5).Imm(0x3F)), UpperNop)},
		{"MAC of a subtraction in the delay slot", TwoParents(nop, addNegative, Op("FMOR", VuOperands().Ft(5).Fs(0)), UpperNop)},
		{"status and MAC read in one pair", TwoParents(Op("FSSET", VuOperands().Imm(0x400)), addNegative,
			Op("FMOR", VuOperands().Ft(5).Fs(0)), UpperNop)},
		{"clip of CLIP in the delay slot", TwoParents(nop, clip, Op("FCGET", VuOperands().Ft(5)), UpperNop)},
		{"clip of FCSET in the delay slot", TwoParents(Op("FCSET", VuOperands().Imm(0xABCDEF)), UpperNop,
			Op("FCGET", VuOperands().Ft(5)), UpperNop)},
		{"Q of DIV in the delay slot", TwoParents(div, UpperNop, nop, Op("ADDq", VuOperands().Dest(VU_X).Fd(6).Fs(0)))},
		{"P of ESADD in the delay slot", TwoParents(Op("ESADD", VuOperands().Fs(1)), UpperNop, Op("MFP", VuOperands().Dest(VU_XYZW).Ft(6)),
			UpperNop)},
	};
	for (const RoutedCase& c : cases)
		for (u32 vi1 : {0u, 1u})
		{
			std::mt19937 rng(7 + vi1);
			SuperVuSnapshot start;
			svuHarnessRandomSnapshot(1, rng, start, true);
			start.unit.VI[1] = static_cast<u16>(vi1);
			// Underflow, invalid and divide (with their sticky copies), which FSSET keeps.
			start.unit.status = (start.unit.status & ~0x3Fu) | 0xC34;
			const std::string report = recCompareBlock<SuperVuEngines<1>>(c.words, start, vi1);
			EXPECT_TRUE(report.empty()) << c.name << " VI1 " << vi1 << "\n" << report;
		}
}

// An I-bit pair's upper leaves its flags for later blocks as any other upper does: a MAC read
// before it makes the program's blocks keep their flags in cells, and the pair sits in a loop
// whose exit hands the cell on.
TEST_F(SuperVuTimingTest, AnIBitPairsFlagsReachTheBlocksAfterIt)
{
	const u32 minusTwo = FloatBits(-2.0f);
	for (int unit = 0; unit < 2; unit++)
	{
		VuProgram program;
		program.Pair(UpperNop, Op("FMAND", VuOperands().Ft(2).Fs(5)));
		AppendNops(program, 4);
		program.Pair(UpperNop, Op("IADDIU", VuOperands().Ft(14).Fs(0).Imm(1)));
		// VF10.z = VF1.z * VF23.w = -1.5 * 2 = -3: the sign of z (MAC 0x20) and status S.
		program.Pair(Op("MULw", VuOperands().Dest(VU_Z).Fd(10).Fs(1).Ft(23)) | VU_I_BIT, minusTwo);
		program.Pair(UpperNop, Op("ISUBIU", VuOperands().Ft(14).Fs(14).Imm(1)));
		program.Pair(UpperNop, VU_LOWER_NOP);
		program.Pair(UpperNop, Op("IBNE", VuOperands().Ft(0).Fs(14).Imm(-4)));
		AppendNops(program, 5);
		program.Pair(UpperNop, Op("FMOR", VuOperands().Ft(3).Fs(0)));
		program.Pair(UpperNop, Op("FSAND", VuOperands().Ft(4).Imm(0x3F)));
		AppendEnd(program);
		VuRegisters& vu = unit ? vu1Regs : vu0Regs;
		vu.VF[1].F[2] = -1.5f;
		vu.VF[23].F[3] = 2.0f;
		vu.VI[5].UL[0] = 0xFFFF;
		vu.VI[VU_REG_MAC].UL[0] = 0x0F0F;
		vu.VI[VU_REG_STATUS].UL[0] = 0x0FC1;
		RunProgram(unit, program);
		EXPECT_EQ(FloatBits(-3.0f), vu.VF[10].UL[2]) << unit;
		EXPECT_EQ(minusTwo, vu.VI[21].UL[0]) << unit;
		EXPECT_EQ(0x0F0Fu, vu.VI[2].UL[0]) << unit;
		EXPECT_EQ(0x20u, vu.VI[3].UL[0]) << unit;
		EXPECT_EQ(0x02u, vu.VI[4].UL[0]) << unit;
	}
}

// microVU's divider by hand: quotients and roots of the cases the unit answers specially, the
// division flag word, and the status the program leaves, with and without SSE4.1.
#include "HostFeatures.h"
#include "MicroVuHarness.h"
#include "VuEncoder.h"
#include "VuProgram.h"

#include "x86/microVU/MicroVu.h"

#include <gtest/gtest.h>

namespace
{
	// A program is a list of words in pairs, the lower word first and the upper second. These two
	// fill the half of a pair that has nothing to do.
	const u32 UpperNop = 0x000002FF;
	const u32 LowerNop = 0x8000033C;

	struct FdivCase
	{
		const char* what;
		const char* mnemonic;
		u32 fs, ft; // VF1.x and VF2.y
		u32 q;
		u32 sticky;
		u32 status; // I, D, IS, DS of the 12-bit status
	};

	const FdivCase fdivCases[] = {
		{"1 / 0", "DIV", 0x3F800000, 0x00000000, 0x7F7FFFFF, 0x2080000, 0x820},
		{"-1 / +0", "DIV", 0xBF800000, 0x00000000, 0xFF7FFFFF, 0x2080000, 0x820},
		{"0 / 0", "DIV", 0x00000000, 0x00000000, 0x7F7FFFFF, 0x1040000, 0x410},
		{"6 / -2", "DIV", 0x40C00000, 0xC0000000, 0xC0400000, 0, 0},
		{"sqrt -4", "SQRT", 0, 0xC0800000, 0x40000000, 0x1040000, 0x410},
		{"sqrt -0", "SQRT", 0, 0x80000000, 0x00000000, 0x1040000, 0x410},
		{"sqrt 9", "SQRT", 0, 0x41100000, 0x40400000, 0, 0},
		{"1 / sqrt 0", "RSQRT", 0x3F800000, 0x00000000, 0x7F7FFFFF, 0x2080000, 0x820},
		{"-1 / sqrt -4", "RSQRT", 0xBF800000, 0xC0800000, 0xBF000000, 0x1040000, 0x410},
		{"0 / sqrt 0", "RSQRT", 0x00000000, 0x00000000, 0x7F7FFFFF, 0x1040000, 0x410},
		{"3 / sqrt 16", "RSQRT", 0x40400000, 0x41800000, 0x3F400000, 0, 0},
	};

	class MicroVuFdivTest : public testing::TestWithParam<bool>
	{
	protected:
		// Built anew for each test: it allocates both recompilers and makes them the active
		// engines, and its destructor puts the previous engines and MXCSR back.
		MicroVuMachine machine;
	};
}

// Runs each case on both units through the recompiler alone and compares bit for bit with the
// table, not with the interpreter.
TEST_P(MicroVuFdivTest, SpecialCasesGiveTheUnitsQuotientsRootsAndFlags)
{
	HostFeaturesAs host(0, GetParam() ? 0u : static_cast<u32>(HostCpu_SSE41));
	// The run with SSE4.1 needs a host that really has it; the run without it works on either.
	if (GetParam() && !RealHostHas(HostCpu_SSE41))
		GTEST_SKIP() << "no SSE4.1 here";
	for (int unit = 0; unit < 2; unit++)
		for (const FdivCase& c : fdivCases)
		{
			SCOPED_TRACE(testing::Message() << c.what << " unit " << unit);
			VuRegisters& regs = unit ? vu1Regs : vu0Regs;
			std::mt19937 rng(9);
			MicroVuSnapshot start;
			mVUharnessRandomSnapshot(unit, rng, start);
			// Random sticky bits would outlive the program and spoil cases such as 6 / -2, which
			// expect none.
			start.status = 0;
			mVUharnessLoad(unit, start);
			// Set after the load, which overwrites the whole VF file.
			regs.VF[1].UL[0] = c.fs;
			regs.VF[2].UL[1] = c.ft;
			VuOperands o;
			o.Ft(2).Ftf(VU_FY);
			if (std::string(c.mnemonic) != "SQRT")
				o.Fs(1).Fsf(VU_FX);
			// The instruction, WAITQ, then the end.
			const std::vector<u32> words = {vuEncode(c.mnemonic, o), UpperNop, vuEncode("WAITQ"), UpperNop, LowerNop,
				UpperNop | VU_E_BIT, LowerNop, UpperNop};
			mVUharnessPlace(unit, words);
			ASSERT_TRUE(mVUharnessRun(unit, true, 0));
			EXPECT_EQ(c.q, regs.VI[VU_REG_Q].UL[0]);
			EXPECT_EQ(c.sticky, mVUinstance(unit).statusDivSticky);
			// The mask keeps bits 4, 5, 10 and 11; the other status bits are not checked.
			EXPECT_EQ(c.status, regs.VI[VU_REG_STATUS].UL[0] & 0xC30);
		}
}

// A second division writes the other Q instance; the first stays readable until it is due.
TEST_P(MicroVuFdivTest, BackToBackDivisionsLeaveTheLastQuotient)
{
	HostFeaturesAs host(0, GetParam() ? 0u : static_cast<u32>(HostCpu_SSE41));
	if (GetParam() && !RealHostHas(HostCpu_SSE41))
		GTEST_SKIP() << "no SSE4.1 here";
	for (int unit = 0; unit < 2; unit++)
	{
		SCOPED_TRACE(unit);
		VuRegisters& regs = unit ? vu1Regs : vu0Regs;
		std::mt19937 rng(4);
		MicroVuSnapshot start;
		mVUharnessRandomSnapshot(unit, rng, start);
		mVUharnessLoad(unit, start);
		regs.VF[1].UL[0] = 0x41000000; // 8
		regs.VF[2].UL[0] = 0x40000000; // 2
		regs.VF[3].UL[0] = 0x40800000; // 4
		// The second DIV follows with no WAITQ between. The first gives 4 (0x40800000), so that
		// value in Q at the end would mean the second result was lost.
		const std::vector<u32> words = {vuEncode("DIV", VuOperands().Fs(1).Fsf(VU_FX).Ft(2).Ftf(VU_FX)), UpperNop,
			vuEncode("DIV", VuOperands().Fs(1).Fsf(VU_FX).Ft(3).Ftf(VU_FX)), UpperNop, vuEncode("WAITQ"), UpperNop,
			LowerNop, UpperNop | VU_E_BIT, LowerNop, UpperNop};
		mVUharnessPlace(unit, words);
		ASSERT_TRUE(mVUharnessRun(unit, true, 0));
		EXPECT_EQ(0x40000000u, regs.VI[VU_REG_Q].UL[0]); // 8 / 4
	}
}

// WAITQ waits for what is left of the divider's latency (7 cycles, 13 for RSQRT) after the pairs
// between: the program with it costs that much more than the same program with a NOP instead.
TEST_P(MicroVuFdivTest, WaitqStallsForWhatIsLeftOfTheLatency)
{
	HostFeaturesAs host(0, GetParam() ? 0u : static_cast<u32>(HostCpu_SSE41));
	if (GetParam() && !RealHostHas(HostCpu_SSE41))
		GTEST_SKIP() << "no SSE4.1 here";
	struct Stall
	{
		const char* mnemonic;
		u32 gap; // pairs between the instruction and WAITQ
		// Latency - 1 - gap, not below zero: DIV with 4 pairs between gives 7 - 1 - 4 = 2, RSQRT
		// with 7 gives 13 - 1 - 7 = 5.
		u32 stall;
	};
	const Stall stalls[] = {{"DIV", 0, 6}, {"DIV", 4, 2}, {"DIV", 6, 0}, {"DIV", 9, 0}, {"SQRT", 0, 6}, {"SQRT", 5, 1},
		{"RSQRT", 0, 12}, {"RSQRT", 7, 5}, {"RSQRT", 12, 0}};
	for (int unit = 0; unit < 2; unit++)
		for (const Stall& st : stalls)
		{
			SCOPED_TRACE(testing::Message() << st.mnemonic << " gap " << st.gap << " unit " << unit);
			VuRegisters& regs = unit ? vu1Regs : vu0Regs;
			VuOperands o;
			o.Ft(2).Ftf(VU_FY);
			if (std::string(st.mnemonic) != "SQRT")
				o.Fs(1).Fsf(VU_FX);
			// Index 0 is the program with the NOP, index 1 the one with WAITQ.
			u32 cycles[2];
			for (int wait = 0; wait < 2; wait++)
			{
				// The same seed gives both programs the same state, so only the WAITQ word
				// differs. The operands stay random, as only cycles are compared.
				std::mt19937 rng(6);
				MicroVuSnapshot start;
				mVUharnessRandomSnapshot(unit, rng, start);
				mVUharnessLoad(unit, start);
				std::vector<u32> words = {vuEncode(st.mnemonic, o), UpperNop};
				for (u32 i = 0; i < st.gap; i++)
					words.insert(words.end(), {LowerNop, UpperNop});
				words.insert(words.end(), {wait ? vuEncode("WAITQ") : LowerNop, UpperNop, LowerNop, UpperNop | VU_E_BIT,
					LowerNop, UpperNop});
				mVUharnessPlace(unit, words);
				// Loading a snapshot leaves the cycle counter running, so the cost is taken as a
				// difference.
				const u32 before = regs.cycle;
				ASSERT_TRUE(mVUharnessRun(unit, true, 0));
				cycles[wait] = regs.cycle - before;
			}
			// The subtraction cancels what both programs share, leaving the stall alone.
			EXPECT_EQ(st.stall, cycles[1] - cycles[0]);
		}
}

INSTANTIATE_TEST_SUITE_P(Sse41, MicroVuFdivTest, testing::Bool(),
	[](const testing::TestParamInfo<bool>& info) { return info.param ? "WithSse41" : "WithoutSse41"; });

// microVU's EFU by hand: the sums, reciprocals and roots of the unit's documented cases, and the
// arctangent, sine and exponential series at sampled arguments within the series' own error.
#include "HostFeatures.h"
#include "MicroVuHarness.h"
#include "VuEncoder.h"
#include "VuProgram.h"

#include "x86/microVU/MicroVu.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace
{
	const u32 UpperNop = 0x000002FF;
	const u32 LowerNop = 0x8000033C;

	class MicroVuEfuTest : public testing::Test
	{
	protected:
		MicroVuMachine machine;

		// P after the instruction on VU1 with VF1 = v, WAITP before the end.
		u32 Run(const char* mnemonic, const float (&v)[4], u32 fsf = 0)
		{
			std::mt19937 rng(2);
			MicroVuSnapshot start;
			mVUharnessRandomSnapshot(1, rng, start);
			std::memcpy(start.VF[1].F, v, 16);
			mVUharnessLoad(1, start);
			VuOperands o;
			o.Fs(1);
			const std::string m = mnemonic;
			if (!(m == "ESADD" || m == "ERSADD" || m == "ELENG" || m == "ERLENG" || m == "ESUM" || m == "EATANxy"
					|| m == "EATANxz"))
				o.Fsf(fsf);
			const std::vector<u32> words = {vuEncode(mnemonic, o), UpperNop, vuEncode("WAITP"), UpperNop, LowerNop,
				UpperNop | VU_E_BIT, LowerNop, UpperNop};
			mVUharnessPlace(1, words);
			EXPECT_TRUE(mVUharnessRun(1, true, 0));
			return vu1Regs.VI[VU_REG_P].UL[0];
		}
		float RunFloat(const char* mnemonic, const float (&v)[4], u32 fsf = 0)
		{
			const u32 bits = Run(mnemonic, v, fsf);
			float f;
			std::memcpy(&f, &bits, 4);
			return f;
		}
	};

	u32 bitsOf(float f)
	{
		u32 b;
		std::memcpy(&b, &f, 4);
		return b;
	}
}

TEST_F(MicroVuEfuTest, SumsReciprocalsAndRootsGiveTheUnitsValues)
{
	const struct
	{
		const char* mnemonic;
		float v[4];
		u32 fsf;
		float p;
	} cases[] = {
		{"ESUM", {1, 2, 3, 4}, 0, 10},
		{"ESADD", {1, 2, 3, 1e30f}, 0, 14},
		{"ERSADD", {0, 2, 0, 0}, 0, 0.25f},
		{"ELENG", {2, 3, 6, 0}, 0, 7},
		{"ERLENG", {0, 0, 4, 0}, 0, 0.25f},
		{"ERCPR", {4, 0, 0, 0}, 0, 0.25f},
		{"ESQRT", {0, -9, 0, 0}, 1, 3},
		{"ERSQRT", {0, 0, 0, 16}, 3, 0.25f},
	};
	// The sums of squares take DPPS with SSE4.1 and MULPS and two adds without.
	for (bool sse41 : {true, false})
	{
		if (sse41 && !RealHostHas(HostCpu_SSE41))
			continue;
		HostFeaturesAs host(0, sse41 ? 0u : static_cast<u32>(HostCpu_SSE41));
		mVUresetInstance(mVUinstance1); // translate again for this host
		for (const auto& c : cases)
		{
			SCOPED_TRACE(testing::Message() << c.mnemonic << " SSE4.1 " << sse41);
			EXPECT_EQ(bitsOf(c.p), Run(c.mnemonic, c.v, c.fsf));
		}
	}
}

TEST_F(MicroVuEfuTest, ArcTangentOfOneIsAQuarterPi)
{
	EXPECT_EQ(0x3F490FDBu, Run("EATAN", {1, 0, 0, 0}));
	// atan(y / x) for x = y, and atan(z / x) for z = x.
	EXPECT_EQ(0x3F490FDBu, Run("EATANxy", {2, 2, 0, 0}));
	EXPECT_EQ(0x3F490FDBu, Run("EATANxz", {3, 0, 3, 0}));
}

// The series against the host's double functions, measured once over these arguments: at most
// 2.8e-7 for the arctangent on [0.1, 8] (its series in t = (x - 1) / (x + 1)), 1.5e-7 for the
// sine on [-1.5, 1.5] and 1.5e-6 relative for e^-x on [0, 1]. The tests allow 1e-6, 1e-6 and
// 3e-6 relative.
TEST_F(MicroVuEfuTest, SeriesStayWithinTheirErrorAtSampledArguments)
{
	const double bound = 1e-6;
	for (double x : {0.1, 0.5, 1.0, 2.0, 4.0, 8.0})
	{
		SCOPED_TRACE(x);
		EXPECT_NEAR(std::atan(x), RunFloat("EATAN", {static_cast<float>(x), 0, 0, 0}), bound);
	}
	for (double x : {-1.5, -1.0, -0.25, 0.0, 0.5, 1.2, 1.5})
	{
		SCOPED_TRACE(x);
		EXPECT_NEAR(std::sin(x), RunFloat("ESIN", {0, static_cast<float>(x), 0, 0}, 1), bound);
	}
	for (double x : {0.0, 0.125, 0.5, 0.75, 1.0})
	{
		SCOPED_TRACE(x);
		EXPECT_NEAR(std::exp(-x), RunFloat("EEXP", {0, 0, static_cast<float>(x), 0}, 2), 3e-6 * std::exp(-x));
	}
}

// WAITP waits until one cycle before the EFU's result, after the pairs between: with the unit's
// latencies (ESADD 11, ERSADD and ELENG 18, ERLENG 24, ESUM, ERCPR and ESQRT 12, ERSQRT 18, the
// arctangents 54, ESIN 29, EEXP 44) the program with it costs that much more than with a NOP.
TEST_F(MicroVuEfuTest, WaitpStallsUntilOneCycleBeforeTheResult)
{
	struct Stall
	{
		const char* mnemonic;
		u32 gap; // pairs between the instruction and WAITP
		u32 stall;
	};
	const Stall stalls[] = {{"ESADD", 0, 9}, {"ERSADD", 0, 16}, {"ELENG", 0, 16}, {"ERLENG", 0, 22}, {"ESUM", 0, 10},
		{"ERCPR", 0, 10}, {"ESQRT", 0, 10}, {"ERSQRT", 0, 16}, {"EATAN", 0, 52}, {"EATANxy", 0, 52}, {"EATANxz", 0, 52},
		{"ESIN", 0, 27}, {"EEXP", 0, 42}, {"ESIN", 5, 22}, {"ESADD", 8, 1}, {"ESADD", 9, 0}, {"EEXP", 50, 0}};
	for (const Stall& st : stalls)
	{
		SCOPED_TRACE(testing::Message() << st.mnemonic << " gap " << st.gap);
		const std::string m = st.mnemonic;
		VuOperands o;
		o.Fs(1);
		if (m == "ERCPR" || m == "ESQRT" || m == "ERSQRT" || m == "EATAN" || m == "ESIN" || m == "EEXP")
			o.Fsf(VU_FX);
		u32 cycles[2];
		for (int wait = 0; wait < 2; wait++)
		{
			std::mt19937 rng(7);
			MicroVuSnapshot start;
			mVUharnessRandomSnapshot(1, rng, start);
			mVUharnessLoad(1, start);
			std::vector<u32> words = {vuEncode(st.mnemonic, o), UpperNop};
			for (u32 i = 0; i < st.gap; i++)
				words.insert(words.end(), {LowerNop, UpperNop});
			words.insert(words.end(), {wait ? vuEncode("WAITP") : LowerNop, UpperNop, LowerNop, UpperNop | VU_E_BIT,
				LowerNop, UpperNop});
			mVUharnessPlace(1, words);
			const u32 before = vu1Regs.cycle;
			ASSERT_TRUE(mVUharnessRun(1, true, 0));
			cycles[wait] = vu1Regs.cycle - before;
		}
		EXPECT_EQ(st.stall, cycles[1] - cycles[0]);
	}
}

// superVU against the VU interpreters: seeded random programs of every branch kind, counted
// loops, the upper and lower instructions and I, M, D and T bits on both units.
#include "SuperVuHarness.h"

#include "HostFeatures.h"
#include "MicroVuTestCode.h"
#include "VuEncoder.h"
#include "VuProgram.h"
#include "Watchdog.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace
{
	class SuperVuHarnessTest : public testing::Test
	{
	protected:
		SuperVuMachine machine;
	};

	// Overflow, extra overflow, sign overflow: the recompilers test each apart.
	const bool clampSettings[][3] = {{false, false, false}, {true, false, false}, {false, true, false}, {true, true, false},
		{false, false, true}, {true, false, true}, {false, true, true}, {true, true, true}};

	// The seeds from 1, with the cases not compared by design reported.
	template <int Unit>
	void randomPrograms(u32 count)
	{
		const u32 minusZero = svuHarnessMinusZeroCases(), outOfDomain = mVUharnessOutOfDomain();
		const u32 mismatches = recCompareSeeds<SuperVuEngines<Unit>>(1, count, 3, SuperVuEngines<Unit>::RandomCase,
			[](const std::string& report) { ADD_FAILURE() << report; });
		EXPECT_EQ(0u, mismatches);
		std::printf("superVU%d: %u programs, %u not compared after a -0 result, %u left the float domain\n", Unit, count,
			svuHarnessMinusZeroCases() - minusZero, mVUharnessOutOfDomain() - outOfDomain);
	}
}

TEST_F(SuperVuHarnessTest, RandomProgramsGiveTheInterpretersResultsOnVu0)
{
	Watchdog watchdog(120, "superVU0 random programs");
	randomPrograms<0>(3000);
}

TEST_F(SuperVuHarnessTest, RandomProgramsGiveTheInterpretersResultsOnVu1)
{
	Watchdog watchdog(120, "superVU1 random programs");
	randomPrograms<1>(3000);
}

// The field merges take other sequences without SSE4.1.
TEST_F(SuperVuHarnessTest, RandomProgramsWithoutSse41GiveTheInterpretersResults)
{
	Watchdog watchdog(240, "superVU random programs without SSE4.1");
	HostFeaturesAs host(0, HostCpu_SSE41);
	randomPrograms<0>(3000);
	randomPrograms<1>(3000);
}

// The sums of the E-instructions take other sequences with SSE3 only and with SSE2 only.
TEST_F(SuperVuHarnessTest, RandomProgramsWithoutSse3GiveTheInterpretersResults)
{
	Watchdog watchdog(240, "superVU random programs on SSE2");
	HostFeaturesAs host(0, HostCpu_SSE41 | HostCpu_SSE3);
	randomPrograms<0>(3000);
	randomPrograms<1>(3000);
}

// Every clamp setting: inside the float domain no clamp changes a result. The programs of one
// setting are dropped before the next, which draws the same ones.
TEST_F(SuperVuHarnessTest, RandomProgramsUnderEachClampSettingGiveTheInterpretersResults)
{
	Watchdog watchdog(240, "superVU random programs under the clamp settings");
	for (const auto& c : clampSettings)
	{
		SCOPED_TRACE(testing::Message() << "overflow " << c[0] << " extra " << c[1] << " sign " << c[2]);
		VuSettingsAs clamps(c[0], c[1], c[2]);
		svuRecEmptyCache();
		randomPrograms<0>(1000);
		randomPrograms<1>(1000);
	}
	svuRecEmptyCache();
}

// superVU's -0 results leave few cases uncompared: the uppers' operands are seldom zero.
TEST_F(SuperVuHarnessTest, FewRandomCasesAreLeftUncomparedAfterAMinusZero)
{
	const u32 before = svuHarnessMinusZeroCases();
	randomPrograms<1>(1000);
	EXPECT_LT(svuHarnessMinusZeroCases() - before, 50u) << "the harness compares too few cases";
}

// The multiply-add families and the outer products round differently in the two engines (the
// interpreters round the exact product's sum, superVU the product first) except where the product
// is exact: operands with six-bit mantissas. Every such record, all lane masks and aliasings at
// random, each clamp setting.
TEST_F(SuperVuHarnessTest, MultiplyAddFamiliesWithExactProductsGiveTheInterpretersResults)
{
	Watchdog watchdog(240, "superVU multiply-add families");
	const std::vector<std::string> records = mVUharnessMultiplyAddRecords();
	ASSERT_FALSE(records.empty());
	for (const auto& c : clampSettings)
	{
		SCOPED_TRACE(testing::Message() << "overflow " << c[0] << " extra " << c[1] << " sign " << c[2]);
		VuSettingsAs clamps(c[0], c[1], c[2]);
		svuRecEmptyCache();
		size_t next = 0;
		auto makeCase = [&](int unit) {
			return [&next, &records, unit](std::mt19937& rng, SuperVuSnapshot& start) {
				svuHarnessRandomSnapshot(unit, rng, start, true);
				mVUharnessExactProducts(start.unit);
				return mVUharnessOneUpperProgram(records[next++ % records.size()], rng);
			};
		};
		auto report = [](const std::string& r) { ADD_FAILURE() << r; };
		EXPECT_EQ(0u, recCompareSeeds<SuperVuEngines<0>>(1, 2000, 3, makeCase(0), report));
		EXPECT_EQ(0u, recCompareSeeds<SuperVuEngines<1>>(1, 2000, 3, makeCase(1), report));
	}
	svuRecEmptyCache();
}

namespace
{
	const u32 UpperNop = 0x000002FF;
	const u32 LowerNop = 0x8000033C;

	u32 op(const char* mnemonic, const VuOperands& operands = VuOperands())
	{
		return vuEncode(mnemonic, operands);
	}

	// Words of a program, lower first, with the E bit on pair e.
	std::vector<u32> program(const std::vector<u32>& lowers, size_t e)
	{
		std::vector<u32> words;
		for (size_t i = 0; i < lowers.size(); i++)
		{
			words.push_back(lowers[i]);
			words.push_back(UpperNop | (i == e ? VU_E_BIT : 0));
		}
		return words;
	}

	template <int Unit>
	void expectInterpretersResults(const std::vector<u32>& words, u32 seed)
	{
		std::mt19937 rng(seed);
		SuperVuSnapshot start;
		SuperVuEngines<Unit>::RandomSnapshot(rng, start);
		const std::string report = recCompareBlock<SuperVuEngines<Unit>>(words, start, seed);
		EXPECT_TRUE(report.empty()) << report;
	}
}

// A JR in the block that ends the program.
TEST_F(SuperVuHarnessTest, JrWithTheEBitGivesTheInterpretersResults)
{
	const std::vector<std::vector<u32>> programs = {
		// JR with the E bit: the program ends after the delay slot.
		program({op("IADDIU", VuOperands().Ft(13).Fs(0).Imm(9)), LowerNop, op("JR", VuOperands().Fs(13)),
					op("IADDIU", VuOperands().Ft(5).Fs(0).Imm(5))},
			2),
	};
	u32 seed = 1;
	for (const std::vector<u32>& words : programs)
	{
		expectInterpretersResults<0>(words, seed);
		expectInterpretersResults<1>(words, seed++);
	}
}

// An upper and a lower writing one VF register keep the upper's result, the lower dropped
// whole (LQI's increment too), as are FCSET beside CLIP; in the float domain.
TEST_F(SuperVuHarnessTest, AnUpperAndALowerWritingOneRegisterKeepTheUppersResult)
{
	const std::vector<std::vector<u32>> pairs = {
		{op("LQ", VuOperands().Dest(VU_XYZW).Ft(1).Fs(0).Imm(2)), op("ADD", VuOperands().Dest(VU_XYZW).Fd(1).Fs(2).Ft(3))},
		{op("LQI", VuOperands().Dest(VU_Y).Ft(4).Fs(2)), op("MUL", VuOperands().Dest(VU_X).Fd(4).Fs(4).Ft(5))},
		{op("MOVE", VuOperands().Dest(VU_XYZW).Ft(6).Fs(7)), op("ADDi", VuOperands().Dest(VU_Z).Fd(6).Fs(8))},
		{op("FCSET", VuOperands().Imm(0x123456)), op("CLIP", VuOperands().Fs(1).Ft(2))},
	};
	u32 seed = 11;
	for (const std::vector<u32>& pair : pairs)
		for (int unit = 0; unit < 2; unit++, seed++)
		{
			std::vector<u32> words = {LowerNop, UpperNop};
			words.insert(words.end(), pair.begin(), pair.end());
			for (int i = 0; i < 5; i++)  // the flags settle before the end
				words.insert(words.end(), {LowerNop, UpperNop});
			words.insert(words.end(), {LowerNop, UpperNop | VU_E_BIT, LowerNop, UpperNop});
			std::mt19937 rng(seed);
			SuperVuSnapshot start;
			svuHarnessRandomSnapshot(unit, rng, start, true);
			const std::string report = unit ? recCompareBlock<SuperVuEngines<1>>(words, start, seed)
											: recCompareBlock<SuperVuEngines<0>>(words, start, seed);
			EXPECT_TRUE(report.empty()) << report;
		}
}

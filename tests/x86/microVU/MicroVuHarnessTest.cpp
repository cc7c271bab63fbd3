// microVU against the VU interpreters: seeded random programs over every translated family on
// both units (see MicroVuHarness.h for what the programs leave out by design).
#include "MicroVuHarness.h"
#include "MicroVuTestCode.h"

#include "HostFeatures.h"
#include "VuEncoder.h"
#include "VuProgram.h"
#include "Watchdog.h"

#include <gtest/gtest.h>

namespace
{
	class MicroVuHarnessTest : public testing::Test
	{
	protected:
		MicroVuMachine machine;
	};

	template <int Unit>
	void randomPrograms(u32 count)
	{
		recCompareSeeds<MicroVuEngines<Unit>>(1, count, 3, MicroVuEngines<Unit>::RandomCase,
			[](const std::string& report) { ADD_FAILURE() << report; });
	}
}

TEST_F(MicroVuHarnessTest, RandomProgramsGiveTheInterpretersResultsOnVu0)
{
	Watchdog watchdog(120, "microVU0 random programs");
	randomPrograms<0>(3000);
}

TEST_F(MicroVuHarnessTest, RandomProgramsGiveTheInterpretersResultsOnVu1)
{
	Watchdog watchdog(120, "microVU1 random programs");
	randomPrograms<1>(3000);
}

// Inside the float domain no clamp changes a value: every setting and host form of the
// templates gives the interpreters' results.
TEST_F(MicroVuHarnessTest, RandomProgramsGiveTheInterpretersResultsUnderEveryClampSetting)
{
	Watchdog watchdog(240, "microVU random programs under the clamp settings");
	for (int setting = 0; setting < 8; setting++)
		for (int sse41 = 0; sse41 < 2; sse41++)
		{
			if (sse41 && !RealHostHas(HostCpu_SSE41))
				continue;
			SCOPED_TRACE("overflow/extra/sign " + std::to_string(setting) + " SSE4.1 " + std::to_string(sse41));
			VuSettingsAs settings(setting & 1, (setting & 2) != 0, (setting & 4) != 0);
			HostFeaturesAs host(HostFeaturesAs::Sse41(sse41 != 0), HostFeaturesAs::Sse41(sse41 == 0));
			mVUharnessResetRecompilers();
			randomPrograms<0>(300);
			randomPrograms<1>(300);
		}
	mVUharnessResetRecompilers();
}

// The multiply-add families round differently in the two engines (the interpreters round the
// exact product's sum, microVU the product first) except where the product is exact: operands
// with six-bit mantissas. Every such record, all lane masks and aliasings at random, each
// clamp setting.
TEST_F(MicroVuHarnessTest, MultiplyAddFamiliesWithExactProductsGiveTheInterpretersResults)
{
	Watchdog watchdog(240, "microVU multiply-add families");
	const std::vector<std::string> records = mVUharnessMultiplyAddRecords();
	ASSERT_FALSE(records.empty());
	for (int setting = 0; setting < 8; setting++)
	{
		VuSettingsAs settings(setting & 1, (setting & 2) != 0, (setting & 4) != 0);
		mVUharnessResetRecompilers();
		size_t next = 0;
		auto makeCase = [&](std::mt19937& rng, MicroVuSnapshot& start) {
			mVUharnessRandomSnapshot(1, rng, start, true);
			mVUharnessExactProducts(start);
			return mVUharnessOneUpperProgram(records[next++ % records.size()], rng);
		};
		for (int unit = 0; unit < 2; unit++)
		{
			auto report = [](const std::string& r) { ADD_FAILURE() << r; };
			if (unit)
				recCompareSeeds<MicroVuEngines<1>>(1, 2000, 3, makeCase, report);
			else
				recCompareSeeds<MicroVuEngines<0>>(1, 2000, 3, makeCase, report);
		}
	}
	mVUharnessResetRecompilers();
}

TEST_F(MicroVuHarnessTest, FewRandomCasesLeaveTheFloatDomain)
{
	const u32 before = mVUharnessOutOfDomain();
	randomPrograms<1>(1000);
	EXPECT_LT(mVUharnessOutOfDomain() - before, 50u) << "the harness compares too few cases";
}

// The lane stores and merges take other sequences without SSE4.1.
TEST_F(MicroVuHarnessTest, RandomProgramsWithoutSse41GiveTheInterpretersResults)
{
	Watchdog watchdog(240, "microVU random programs without SSE4.1");
	HostFeaturesAs host(0, HostCpu_SSE41);
	randomPrograms<0>(3000);
	randomPrograms<1>(3000);
}

namespace
{
	u32 op(const char* mnemonic, const VuOperands& operands = VuOperands())
	{
		return vuEncode(mnemonic, operands);
	}

	const u32 UpperNop = 0x000002FF;
	const u32 LowerNop = 0x8000033C;

	// Words of a program, lower first; e marks the pair with the E bit.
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
}

// Conditional branches whose fall-throughs are compiled inline, nested, before their taken
// blocks: each taken block must be compiled for its own branch's state (its clip instance),
// not for the state of the last block the nested compile left.
TEST_F(MicroVuHarnessTest, ChainsOfInlineFallThroughsGiveTheInterpretersResults)
{
	std::vector<u32> lowers(38, LowerNop);
	lowers[0] = op("FCSET", VuOperands().Imm(0x111));
	lowers[6] = op("IBEQ", VuOperands().Ft(0).Fs(1).Imm(24 - 7));
	lowers[8] = op("FCSET", VuOperands().Imm(0x222));
	lowers[14] = op("IBEQ", VuOperands().Ft(0).Fs(2).Imm(31 - 15));
	lowers[16] = op("FCSET", VuOperands().Imm(0x333));
	lowers[22] = op("FCGET", VuOperands().Ft(3));
	lowers[28] = op("FCGET", VuOperands().Ft(4));
	lowers[29] = op("B", VuOperands().Imm(22 - 30));
	lowers[35] = op("FCGET", VuOperands().Ft(5));
	lowers[36] = op("B", VuOperands().Imm(22 - 37));
	const std::vector<u32> words = program(lowers, 22);
	const struct
	{
		u16 vi1, vi2;
	} paths[] = {{0, 0}, {1, 0}, {1, 1}};
	for (int unit = 0; unit < 2; unit++)
		for (const auto& path : paths)
		{
			SCOPED_TRACE(testing::Message() << "unit " << unit << " VI1 " << path.vi1 << " VI2 " << path.vi2);
			std::mt19937 rng(7);
			MicroVuSnapshot start;
			mVUharnessRandomSnapshot(unit, rng, start);
			start.VI[1] = path.vi1;
			start.VI[2] = path.vi2;
			std::string report = unit ? recCompareBlock<MicroVuEngines<1>>(words, start, 7)
									  : recCompareBlock<MicroVuEngines<0>>(words, start, 7);
			EXPECT_EQ("", report);
		}
}

// The nested fall-through ends in an E-bit delay slot, so its end state asks for one-pair
// blocks: the taken block of the outer branch, compiled after it, must not be one.
TEST_F(MicroVuHarnessTest, TakenBlockAfterANestedFallThroughIsCompiledForItsOwnBranch)
{
	std::vector<u32> lowers(14, LowerNop);
	lowers[0] = op("IBEQ", VuOperands().Ft(0).Fs(1).Imm(10 - 1));
	lowers[2] = op("IBEQ", VuOperands().Ft(0).Fs(2).Imm(8 - 3));
	lowers[10] = op("IADDIU", VuOperands().Ft(3).Fs(0).Imm(1));
	lowers[11] = op("IADDIU", VuOperands().Ft(4).Fs(0).Imm(2));
	std::vector<u32> words = program(lowers, 12);
	words[3 * 2 + 1] |= VU_E_BIT; // the E bit in the inner branch's delay slot
	for (int unit = 0; unit < 2; unit++)
	{
		SCOPED_TRACE(unit);
		std::mt19937 rng(11);
		MicroVuSnapshot start;
		mVUharnessRandomSnapshot(unit, rng, start);
		start.VI[1] = 0; // the outer branch is taken; the E-bit delay slot never runs
		std::string report = unit ? recCompareBlock<MicroVuEngines<1>>(words, start, 11)
								  : recCompareBlock<MicroVuEngines<0>>(words, start, 11);
		EXPECT_EQ("", report);
	}
}

// VI16 keeps the VU's 12-bit status across an engine change: what microVU leaves the
// interpreter reads, and the other way round.
TEST_F(MicroVuHarnessTest, StatusWrittenByMicroVuReadsRightUnderTheInterpreter)
{
	for (int unit = 0; unit < 2; unit++)
	{
		SCOPED_TRACE(unit);
		VuRegisters& regs = unit ? vu1Regs : vu0Regs;
		std::mt19937 rng(3);
		MicroVuSnapshot start;
		mVUharnessRandomSnapshot(unit, rng, start);
		start.status = 0x03F;
		mVUharnessLoad(unit, start);
		std::vector<u32> set(8, LowerNop);
		set[0] = op("FSSET", VuOperands().Imm(0xFC0));
		mVUharnessPlace(unit, program(set, 6));
		ASSERT_TRUE(mVUharnessRun(unit, true, 0));
		EXPECT_EQ(0xFFFu, regs.VI[VU_REG_STATUS].UL[0]);

		std::vector<u32> read(3, LowerNop);
		read[0] = op("FSAND", VuOperands().Ft(1).Imm(0xFFF));
		mVUharnessPlace(unit, program(read, 1));
		ASSERT_TRUE(mVUharnessRun(unit, false, 0));
		EXPECT_EQ(0xFFF, regs.VI[1].US[0]);

		// And back: the interpreter's FSSET, read by microVU.
		regs.VI[VU_REG_STATUS].UL[0] = 0x001;
		std::vector<u32> clear(8, LowerNop);
		clear[0] = op("FSSET", VuOperands().Imm(0x040));
		mVUharnessPlace(unit, program(clear, 6));
		ASSERT_TRUE(mVUharnessRun(unit, false, 0));
		EXPECT_EQ(0x041u, regs.VI[VU_REG_STATUS].UL[0]);
		mVUharnessPlace(unit, program(read, 1));
		ASSERT_TRUE(mVUharnessRun(unit, true, 0));
		EXPECT_EQ(0x041, regs.VI[1].US[0]);
	}
}

// The branch and jump translators: the instruction set's outcomes with operands in registers
// and made constant (expected values worked by hand, links sign-extended as the 64-bit core
// writes them), and the forms whose outcome is known emitting no compare.
#include "EeRecHarness.h"
#include "MipsEncode.h"

#include "x86/ee/EeRecCore.h"

#include <gtest/gtest.h>

namespace
{
	using namespace MipsEncode;

	u32 regimm(u32 kind, u32 rs, u32 offset) { return iType(1, rs, kind, offset); }

	enum : u32
	{
		BEQ = 4, BNE = 5, BLEZ = 6, BGTZ = 7, BEQL = 20, BNEL = 21, BLEZL = 22, BGTZL = 23,
		BLTZ = 0, BGEZ = 1, BLTZL = 2, BGEZL = 3, BLTZAL = 16, BGEZAL = 17, BLTZALL = 18, BGEZALL = 19,
		J = 2, JAL = 3, JR = 0x08, JALR = 0x09, ADDU = 0x21, ORI = 13, ADDIU = 9,
	};

	const u64 NegativeOne = ~0ull;
	// The sign-extended kseg0 address of word n of a case.
	u64 caseAddress(u32 n) { return static_cast<u64>(static_cast<s64>(static_cast<s32>(EeRecHandCaseStart + 4 * n))); }

	// A branch at word 0 to word 3: word 1 is its slot (ORI v0, zero, 1), word 2 is skipped
	// when it branches (ORI v0, v0, 2), word 3 always runs (ORI v0, v0, 4). v0 = 5 taken,
	// 7 not taken, 6 for a likely branch not taken.
	std::vector<u32> shape(u32 branch) { return {branch, iType(ORI, 0, 2, 1), iType(ORI, 2, 2, 2), iType(ORI, 2, 2, 4)}; }
	const u64 Taken = 5, NotTaken = 7, LikelyNotTaken = 6;

	const std::vector<EeRecHandCase>& branchCases()
	{
		static const std::vector<EeRecHandCase> cases = {
			{"BEQ r1, r1 is taken", shape(iType(BEQ, 4, 4, 2)), {{4, 0x123456789ull}}, {{2, Taken}}},
			{"BNE r1, r1 is not taken", shape(iType(BNE, 4, 4, 2)), {{4, 0x123456789ull}}, {{2, NotTaken}}},
			{"BEQ of equal low words, different high words", shape(iType(BEQ, 4, 5, 2)), {{4, 0x100000007ull}, {5, 7}},
				{{2, NotTaken}}},
			{"BNE of equal low words, different high words", shape(iType(BNE, 4, 5, 2)), {{4, 0x100000007ull}, {5, 7}},
				{{2, Taken}}},
			{"BEQ not taken runs its slot", shape(iType(BEQ, 4, 5, 2)), {{4, 1}, {5, 2}, {2, 0}}, {{2, NotTaken}}},
			{"BEQL not taken skips its slot", shape(iType(BEQL, 4, 5, 2)), {{4, 1}, {5, 2}, {2, 0}}, {{2, LikelyNotTaken}}},
			{"BEQL taken", shape(iType(BEQL, 4, 5, 2)), {{4, NegativeOne}, {5, NegativeOne}}, {{2, Taken}}},
			{"BNEL taken", shape(iType(BNEL, 4, 5, 2)), {{4, 1}, {5, 2}}, {{2, Taken}}},
			{"BNEL not taken skips its slot", shape(iType(BNEL, 4, 0, 2)), {{4, 0}, {2, 0}}, {{2, LikelyNotTaken}}},
			{"BLEZ of 1", shape(iType(BLEZ, 4, 0, 2)), {{4, 1}}, {{2, NotTaken}}},
			{"BLEZ of -1", shape(iType(BLEZ, 4, 0, 2)), {{4, NegativeOne}}, {{2, Taken}}},
			{"BLEZ of 0", shape(iType(BLEZ, 4, 0, 2)), {{4, 0}}, {{2, Taken}}},
			{"BLEZ of 2^32", shape(iType(BLEZ, 4, 0, 2)), {{4, 0x100000000ull}}, {{2, NotTaken}}},
			{"BGTZ of 2^32", shape(iType(BGTZ, 4, 0, 2)), {{4, 0x100000000ull}}, {{2, Taken}}},
			{"BGTZ of 0x80000000 in the low word only", shape(iType(BGTZ, 4, 0, 2)), {{4, 0x80000000ull}}, {{2, Taken}}},
			{"BGTZ of 0", shape(iType(BGTZ, 4, 0, 2)), {{4, 0}}, {{2, NotTaken}}},
			{"BLEZL of 1 skips its slot", shape(iType(BLEZL, 4, 0, 2)), {{4, 1}, {2, 0}}, {{2, LikelyNotTaken}}},
			{"BLEZL of the most negative value", shape(iType(BLEZL, 4, 0, 2)), {{4, 0x8000000000000000ull}}, {{2, Taken}}},
			{"BGTZL of 0 skips its slot", shape(iType(BGTZL, 4, 0, 2)), {{4, 0}, {2, 0}}, {{2, LikelyNotTaken}}},
			{"BGTZL of 1", shape(iType(BGTZL, 4, 0, 2)), {{4, 1}}, {{2, Taken}}},
			{"BLTZ of a negative high word", shape(regimm(BLTZ, 4, 2)), {{4, 0x8000000000000000ull}}, {{2, Taken}}},
			{"BLTZ of 0xFFFFFFFF in the low word only", shape(regimm(BLTZ, 4, 2)), {{4, 0xFFFFFFFFull}}, {{2, NotTaken}}},
			{"BGEZ of 0", shape(regimm(BGEZ, 4, 2)), {{4, 0}}, {{2, Taken}}},
			{"BGEZL of -1 skips its slot", shape(regimm(BGEZL, 4, 2)), {{4, NegativeOne}, {2, 0}}, {{2, LikelyNotTaken}}},
			{"BLTZL of -1", shape(regimm(BLTZL, 4, 2)), {{4, NegativeOne}}, {{2, Taken}}},
			{"BLTZAL with rs >= 0 still links", shape(regimm(BLTZAL, 4, 2)), {{4, 5}},
				{{2, NotTaken}, {31, caseAddress(2)}}},
			{"BGEZAL taken links", shape(regimm(BGEZAL, 4, 2)), {{4, 5}}, {{2, Taken}, {31, caseAddress(2)}}},
			{"BLTZALL not taken links and skips its slot", shape(regimm(BLTZALL, 4, 2)), {{4, 0}, {2, 0}},
				{{2, LikelyNotTaken}, {31, caseAddress(2)}}},
			{"BGEZALL of ra tests ra before the link", shape(regimm(BGEZALL, 31, 2)), {{31, NegativeOne}, {2, 0}},
				{{2, LikelyNotTaken}, {31, caseAddress(2)}}},
			{"BLTZAL of ra tests ra before the link", shape(regimm(BLTZAL, 31, 2)), {{31, NegativeOne}}, {{2, Taken}, {31, caseAddress(2)}}},
			// J / JAL to word 3; JAL's slot copies ra (the link is a known constant there).
			{"J", {jType(J, EeRecHandCaseStart + 12), iType(ORI, 0, 2, 1), iType(ORI, 2, 2, 2), iType(ORI, 2, 2, 4)}, {}, {{2, Taken}}},
			{"JAL's slot sees the sign-extended link", {jType(JAL, EeRecHandCaseStart + 12), rType(31, 0, 2, ADDU), iType(ORI, 0, 3, 1), 0},
				{{3, 0}}, {{2, caseAddress(2)}, {31, caseAddress(2)}, {3, 0}}},
			// JR to word 3 while its slot moves rs on to word 5 (the stop).
			{"JR whose slot writes rs", {rType(4, 0, 0, JR), iType(ADDIU, 4, 4, 8), iType(ORI, 0, 2, 1), iType(ORI, 0, 2, 2), iType(ORI, 2, 2, 4)},
				{{4, caseAddress(3)}}, {{2, 6}, {4, caseAddress(5)}}},
			{"JALR rd = rs jumps to the old value", {rType(4, 0, 4, JALR), 0, iType(ORI, 0, 2, 1), iType(ORI, 0, 2, 2), iType(ORI, 2, 2, 4)},
				{{4, caseAddress(3)}}, {{2, 6}, {4, caseAddress(2)}}},
			{"JALR's slot reads the link", {rType(4, 0, 5, JALR), rType(5, 0, 2, ADDU), iType(ORI, 0, 3, 1), iType(ORI, 0, 3, 2)},
				{{4, caseAddress(3)}, {3, 0}}, {{2, caseAddress(2)}, {5, caseAddress(2)}, {3, 2}}},
		};
		return cases;
	}

	class EeRecBranchTest : public ::testing::Test
	{
	protected:
		EeRecMachine machine;
	};

	// Host bytes of the block compiled at the case start for words.
	u32 compiledSize(const std::vector<u32>& words)
	{
		eeRecJustReset = 0;
		eeRecReset();
		std::vector<u32> placed(EeRecHandCaseOffset / 4, 0);
		placed.insert(placed.end(), words.begin(), words.end());
		eeRecPlaceBlock(placed);
		eeRegs.pc = EeRecHandCaseStart;
		EXPECT_TRUE(EeRecMachine::RunRecompiled(0x80000000u | EeRecHarnessStop));
		const int found = eeRecBlockIndex.FindLast(EeRecHandCaseStart & 0x1FFFFFFF);
		EXPECT_GE(found, 0);
		return found >= 0 ? eeRecBlockIndex.blockList[found].hostSize : 0;
	}
}

TEST_F(EeRecBranchTest, OutcomesGiveTheInstructionSetsResults)
{
	std::mt19937 rng(47);
	for (const EeRecHandCase& c : branchCases())
		for (bool constant : {false, true})
			EXPECT_EQ("", eeRecCheckHandCase(c, rng, constant));
}

// BEQ r, r and BNE r, r with r unknown compile to what J to the same place and a plain
// fall-through compile to: no compare.
TEST_F(EeRecBranchTest, SameRegisterEqualityBranchesEmitNoCompare)
{
	const u32 nop = 0, target = EeRecHandCaseStart + 12;
	const u32 j = compiledSize({jType(J, target), iType(ORI, 0, 2, 1), nop, nop});
	EXPECT_EQ(j, compiledSize({iType(BEQ, 4, 4, 2), iType(ORI, 0, 2, 1), nop, nop}));
	const u32 fallThrough = compiledSize({jType(J, EeRecHandCaseStart + 8), iType(ORI, 0, 2, 1), nop, nop});
	EXPECT_EQ(fallThrough, compiledSize({iType(BNE, 4, 4, 2), iType(ORI, 0, 2, 1), nop, nop}));
	EXPECT_LT(j, compiledSize({iType(BEQ, 4, 5, 2), iType(ORI, 0, 2, 1), nop, nop}));
}

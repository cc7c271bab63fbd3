// What the translators may keep known about a GPR: a COP2 transfer forgets the constant of the
// GPR it writes, and a constant's two 32-bit halves are
// compared each with its own half of a register operand. Cases run under both engines, and
// under the recompiler against results worked by hand.
#include "EeRecHarness.h"
#include "MipsEncode.h"

#include "vu/VuRegisters.h"

#include <gtest/gtest.h>

namespace
{
	u32 iType(u32 op, u32 rs, u32 rt, u32 imm) { return (op << 26) | (rs << 21) | (rt << 16) | (imm & 0xFFFF); }
	u32 cop2Move(u32 rs, u32 rt, u32 rd) { return (18u << 26) | (rs << 21) | (rt << 16) | (rd << 11); }

	enum : u32
	{
		BEQ = 4, BNE = 5, ORI = 13, ADDIU = 9, LUI = 15,
		QMFC2 = 1, CFC2 = 2, QMTC2 = 5, CTC2 = 6,
	};

	class EeRecConstantRulesTest : public ::testing::Test
	{
	protected:
		EeRecMachine machine;
	};
}

// A COP2 transfer writes a GPR the block held as a known constant: the next translated word
// reads what the transfer wrote. VF1 and VI1 are set from a5 and a6 first.
TEST_F(EeRecConstantRulesTest, TransferReplacesAKnownConstant)
{
	const u32 lui = iType(LUI, 0, 2, 0x1234), addiu = iType(ADDIU, 2, 3, 1);
	const std::vector<EeRecRegValue> vf1 = {{5, 0x0000006600000055ull}, {69, 0x0000008800000077ull}};
	const EeRecHandCase cases[] = {
		{"LUI v0; QMFC2 v0, vf1; ADDIU v1, v0, 1", {cop2Move(QMTC2, 5, 1), lui, cop2Move(QMFC2, 2, 1), addiu}, vf1,
			{{2, 0x0000006600000055ull}, {66, 0x0000008800000077ull}, {3, 0x56}}},
		{"LUI v0; CFC2 v0, vi1; ADDIU v1, v0, 1", {cop2Move(CTC2, 6, 1), lui, cop2Move(CFC2, 2, 1), addiu},
			{{6, 0x7FFF}}, {{2, 0x7FFF}, {3, 0x8000}}},
	};
	std::mt19937 rng(60);
	for (const EeRecHandCase& c : cases)
		EXPECT_EQ("", eeRecCheckHandCase(c, rng, false));
}

// BEQ and BNE of a constant whose halves differ against a register: made constant by a chain
// in the block (a0 = 0x0000000500000007), the other operand a1 in a register. A branch at
// word 6 to word 9: v0 = 5 taken, 7 not taken.
TEST_F(EeRecConstantRulesTest, KnownOperandComparesEachHalfWithItsOwn)
{
	const u64 Constant = 0x0000000500000007ull;
	std::vector<u32> chain;
	eeRecLoadConstantWords(chain, 4, Constant);
	auto shape = [&chain](u32 branch) {
		std::vector<u32> words(chain);
		words.insert(words.end(), {branch, iType(ORI, 0, 2, 1), iType(ORI, 2, 2, 2), iType(ORI, 2, 2, 4)});
		return words;
	};
	const u64 Taken = 5, NotTaken = 7;
	struct Case
	{
		const char* name;
		u32 op;
		bool constantIsRs;
		u64 other;
		u64 v0;
	};
	const Case cases[] = {
		{"BEQ, equal", BEQ, true, Constant, Taken},
		{"BEQ, the other's high half is the constant's low", BEQ, true, 0x0000000700000007ull, NotTaken},
		{"BEQ, constant as rt, equal", BEQ, false, Constant, Taken},
		{"BNE, equal", BNE, true, Constant, NotTaken},
		{"BNE, the other's high half is the constant's low", BNE, true, 0x0000000700000007ull, Taken},
		{"BNE, constant as rt, the other's high half is the constant's low", BNE, false, 0x0000000700000007ull, Taken},
	};
	std::mt19937 rng(61);
	for (const Case& c : cases)
	{
		const u32 branch = c.constantIsRs ? iType(c.op, 4, 5, 2) : iType(c.op, 5, 4, 2);
		const EeRecHandCase hand = {c.name, shape(branch), {{5, c.other}}, {{2, c.v0}, {4, Constant}}};
		ASSERT_EQ(6u, chain.size());
		EXPECT_EQ("", eeRecCheckHandCase(hand, rng, false));
	}
}

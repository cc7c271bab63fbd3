// The integer, shift, move, multiply and divide translators: the instruction set's edge
// values with operands in registers and made constant by a preceding chain (expected values
// worked by hand), and the forms that must emit nothing or exactly another form's code.
#include "EeRecHarness.h"
#include "MipsEncode.h"

#include "x86/RecAllocator.h"
#include "x86/RecConstants.h"
#include "x86/ee/EeRecCore.h"
#include "x86/ee/RecTranslators.h"

#include "emitter/Emitter.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace
{
	using namespace MipsEncode;

	u32 mmi(u32 rs, u32 rt, u32 rd, u32 funct) { return MipsEncode::mmi(rs, rt, rd, 0, funct); }

	// SPECIAL functions and MMI-class functions used below.
	enum : u32
	{
		SLL = 0x00, SRL = 0x02, SRLV = 0x06, MOVZ = 0x0A, MOVN = 0x0B, MULT = 0x18, DIV = 0x1A, DIVU = 0x1B,
		ADD = 0x20, ADDU = 0x21, SLT = 0x2A, SLTU = 0x2B, DADDU = 0x2D, DSUBU = 0x2F, AND = 0x24, OR = 0x25, NOR = 0x27,
		DSRLV = 0x16, DSRAV = 0x17, DSRA = 0x3B, DSLL32 = 0x3C, DSRL32 = 0x3E, DSLLV = 0x14,
		MADD = 0x00, MULT1 = 0x18, MADD1 = 0x20,
	};

	using EdgeCase = EeRecHandCase;

	const std::vector<EdgeCase>& edgeCases()
	{
		static const std::vector<EdgeCase> cases = {
			{"ADDU rs, rs at 0x7FFFFFFF", {rType(4, 4, 2, 0, ADDU)}, {{4, 0x7FFFFFFF}}, {{2, 0xFFFFFFFFFFFFFFFEull}}},
			{"ADD rs, rs at 0x7FFFFFFF does not trap", {rType(4, 4, 2, 0, ADD)}, {{4, 0x7FFFFFFF}}, {{2, 0xFFFFFFFFFFFFFFFEull}}},
			{"ADDIU rt, rt, 0 of 0x80000000", {iType(9, 4, 4, 0)}, {{4, 0x1234567880000000ull}}, {{4, 0xFFFFFFFF80000000ull}}},
			{"DADDU rd, rd, rd", {rType(4, 4, 4, 0, DADDU)}, {{4, 0x0000000080000001ull}}, {{4, 0x0000000100000002ull}}},
			{"DSUBU rd, zero, rd of 5", {rType(0, 4, 4, 0, DSUBU)}, {{4, 5}}, {{4, 0xFFFFFFFFFFFFFFFBull}}},
			{"DSUBU rd, zero, rd of 0", {rType(0, 4, 4, 0, DSUBU)}, {{4, 0}}, {{4, 0}}},
			{"SLT -1, 0", {rType(4, 5, 2, 0, SLT)}, {{4, ~0ull}, {5, 0}}, {{2, 1}}},
			{"SLTU -1, 0", {rType(4, 5, 2, 0, SLTU)}, {{4, ~0ull}, {5, 0}}, {{2, 0}}},
			{"SLTIU all ones, 0xFFFF", {iType(11, 4, 2, 0xFFFF)}, {{4, ~0ull}}, {{2, 0}}},
			{"SLTIU all ones - 1, 0xFFFF", {iType(11, 4, 2, 0xFFFF)}, {{4, ~1ull}}, {{2, 1}}},
			{"ANDI clears the high word", {iType(12, 4, 2, 0x00F0)}, {{4, ~0ull}}, {{2, 0xF0}}},
			{"ORI keeps the high word", {iType(13, 4, 2, 1)}, {{4, 0x1234567800000000ull}}, {{2, 0x1234567800000001ull}}},
			{"XORI keeps the high word", {iType(14, 4, 2, 0xFFFF)}, {{4, 0xFFFFFFFF0000FFFFull}}, {{2, 0xFFFFFFFF00000000ull}}},
			{"AND with low 0, high all ones", {rType(4, 5, 2, 0, AND)}, {{4, 0x1122334455667788ull}, {5, 0xFFFFFFFF00000000ull}},
				{{2, 0x1122334400000000ull}}},
			{"NOR rd, rd, rd", {rType(4, 4, 4, 0, NOR)}, {{4, 0x0F0F0F0F00FF00FFull}}, {{4, 0xF0F0F0F0FF00FF00ull}}},
			{"DIV 0x80000000 by -1", {rType(4, 5, 0, 0, DIV)}, {{4, 0xFFFFFFFF80000000ull}, {5, ~0ull}},
				{{33, 0xFFFFFFFF80000000ull}, {32, 0}}},
			{"DIV -5 by 0", {rType(4, 0, 0, 0, DIV)}, {{4, 0xFFFFFFFFFFFFFFFBull}}, {{33, 1}, {32, 0xFFFFFFFFFFFFFFFBull}}},
			{"DIV 5 by 0", {rType(4, 0, 0, 0, DIV)}, {{4, 5}}, {{33, ~0ull}, {32, 5}}},
			{"DIVU 7 by 0", {rType(4, 0, 0, 0, DIVU)}, {{4, 7}}, {{33, ~0ull}, {32, 7}}},
			{"DIV 7 by -2", {rType(4, 5, 0, 0, DIV)}, {{4, 7}, {5, ~1ull}}, {{33, 0xFFFFFFFFFFFFFFFDull}, {32, 1}}},
			{"MULT1 -2 by 3", {mmi(4, 5, 0, MULT1)}, {{4, ~1ull}, {5, 3}, {32, 0x11}, {33, 0x22}},
				{{64 + 33, 0xFFFFFFFFFFFFFFFAull}, {64 + 32, ~0ull}, {32, 0x11}, {33, 0x22}}},
			{"MULT with rd", {rType(4, 5, 2, 0, MULT)}, {{4, 0x10001}, {5, 0x10000}},
				{{2, 0x10000}, {33, 0x10000}, {32, 1}}},
			{"MULT without rd", {rType(4, 5, 0, 0, MULT)}, {{4, 3}, {5, 0xFFFFFFFFFFFFFFFFull}},
				{{33, 0xFFFFFFFFFFFFFFFDull}, {32, ~0ull}}},
			{"MADD with rd 0", {mmi(4, 5, 0, MADD)}, {{4, 2}, {5, 3}, {33, 0xFFFFFFFF}, {32, 0}},
				{{33, 5}, {32, 1}}},
			{"MADD1 touches only the upper halves", {mmi(4, 5, 2, MADD1)}, {{4, 2}, {5, 3}, {64 + 33, 1}, {64 + 32, 0}, {32, 9}, {33, 8}},
				{{64 + 33, 7}, {64 + 32, 0}, {2, 7}, {32, 9}, {33, 8}}},
			{"MOVZ with rt 0 moves", {rType(4, 5, 2, 0, MOVZ)}, {{4, 0x123456789ull}, {5, 0}, {2, 7}}, {{2, 0x123456789ull}}},
			{"MOVN with rt 0 keeps rd", {rType(4, 5, 2, 0, MOVN)}, {{4, 0x123456789ull}, {5, 0}, {2, 7}}, {{2, 7}}},
			{"SLL by 0 sign-extends", {rType(0, 4, 2, 0, SLL)}, {{4, 0x0000000080000000ull}}, {{2, 0xFFFFFFFF80000000ull}}},
			{"SRL by 0 sign-extends", {rType(0, 4, 2, 0, SRL)}, {{4, 0x0000000080000000ull}}, {{2, 0xFFFFFFFF80000000ull}}},
			{"SRLV by 33 shifts by 1", {rType(5, 4, 2, 0, SRLV)}, {{4, 0x80}, {5, 33}}, {{2, 0x40}}},
			{"DSRLV by 65 shifts by 1", {rType(5, 4, 2, 0, DSRLV)}, {{4, 0x8000000000000000ull}, {5, 65}},
				{{2, 0x4000000000000000ull}}},
			{"DSRA by 31 of a negative value", {rType(0, 4, 2, 31, DSRA)}, {{4, 0x8000000100000000ull}},
				{{2, 0xFFFFFFFF00000002ull}}},
			{"DSRAV by 0", {rType(5, 4, 2, 0, DSRAV)}, {{4, 0x8000000100000000ull}, {5, 0}}, {{2, 0x8000000100000000ull}}},
			{"DSRAV by 63 of a negative value", {rType(5, 4, 2, 0, DSRAV)}, {{4, 0x8000000000000000ull}, {5, 63}}, {{2, ~0ull}}},
			{"DSRAV by 63 of a positive value", {rType(5, 4, 2, 0, DSRAV)}, {{4, 0x4000000000000000ull}, {5, 63}}, {{2, 0}}},
		};
		return cases;
	}

	// Runs of instructions where a value read from a host register kept since an earlier write,
	// or the upper word taken as the lower one's sign, would be stale: the register is written
	// again by an instruction that leaves it elsewhere (an MMI register, an MMX shift, a 64-bit
	// sum), then read. The branch cases read a kept word in the delay slot of either outcome.
	const std::vector<EdgeCase>& rewrittenRegisterCases()
	{
		constexpr u32 ADDIU = 9, SLTI = 10, ORI = 13, BNE = 5, BEQ = 4, MMI3 = 0x29, POR = 0x12;
		static const std::vector<EdgeCase> cases = {
			{"ADDU after POR rewrote a kept word",
				{iType(ADDIU, 4, 4, 1), rType(4, 0, 6, 0, ADDU), MipsEncode::mmi(5, 0, 4, POR, MMI3), rType(4, 4, 2, 0, ADDU)},
				{{4, 5}, {5, 0x100}}, {{2, 0x200}, {6, 6}}},
			{"ADDU after DSLL32 rewrote a kept word",
				{iType(ADDIU, 4, 4, 1), rType(4, 0, 6, 0, ADDU), rType(0, 5, 4, 0, DSLL32), rType(4, 0, 2, 0, ADDU),
					rType(0, 4, 3, 0, DSRL32)},
				{{4, 5}, {5, 3}}, {{2, 0}, {3, 3}, {4, 0x300000000ull}}},
			{"SLT, OR and SLTI after DSLL32 rewrote a sign-extended word",
				{iType(ADDIU, 4, 4, 0), rType(0, 5, 4, 0, DSLL32), rType(4, 6, 2, 0, SLT), rType(4, 6, 3, 0, OR),
					iType(SLTI, 4, 7, 5)},
				{{4, 7}, {5, 1}, {6, 5}, {7, 9}}, {{2, 0}, {3, 0x100000005ull}, {7, 0}}},
			{"SLTU and ORI after DADDU carried into the upper word",
				{iType(ADDIU, 4, 4, 0), rType(5, 5, 4, 0, DADDU), rType(6, 4, 2, 0, SLTU), iType(ORI, 4, 3, 1)},
				{{4, 7}, {5, 0x80000000ull}, {6, 5}}, {{2, 1}, {3, 0x100000001ull}}},
			{"BEQ on a word whose lower half is zero",
				{rType(5, 5, 4, 0, DADDU), iType(BEQ, 4, 0, 2), 0, iType(ADDIU, 0, 2, 1), 0},
				{{5, 0x80000000ull}, {2, 9}}, {{2, 1}}},
			{"BNE taken reads a kept word in its delay slot",
				{iType(ADDIU, 4, 4, 1), rType(4, 0, 6, 0, ADDU), iType(BNE, 7, 0, 2), rType(4, 4, 2, 0, ADDU),
					iType(ADDIU, 0, 3, 1), 0},
				{{4, 5}, {7, 1}, {3, 9}}, {{2, 12}, {3, 9}}},
			{"BNE not taken reads a kept word in its delay slot",
				{iType(ADDIU, 4, 4, 1), rType(4, 0, 6, 0, ADDU), iType(BNE, 7, 0, 2), rType(4, 4, 2, 0, ADDU),
					iType(ADDIU, 0, 3, 1), 0},
				{{4, 5}, {7, 0}, {3, 9}}, {{2, 12}, {3, 1}}},
		};
		return cases;
	}

	// The emitted bytes of one translator call with the given constant state.
	std::vector<u8> translate(u32 word, void (*translator)())
	{
		eeRegs.code = word;
		u8* start = eeRecNextBlockPos + 0x1000;
		xSetEmitCursor(start);
		translator();
		return std::vector<u8>(start, xGetEmitCursor());
	}

	template <typename Emit>
	std::vector<u8> bytesOf(Emit emit)
	{
		u8* start = eeRecNextBlockPos + 0x2000;
		xSetEmitCursor(start);
		emit();
		return std::vector<u8>(start, xGetEmitCursor());
	}

	class EeRecIntegerTest : public ::testing::Test
	{
	protected:
		EeRecMachine machine;

		void SetUp() override
		{
			eeRecJustReset = 0;
			eeRecReset();
			recSlotsResetAll();
			eeConstKnown = eeConstFlushed = 1;
			std::memset(eeConstValues, 0, sizeof(eeConstValues));
		}

		void TearDown() override
		{
			recSlotsResetAll();
			eeConstKnown = eeConstFlushed = 1;
		}

		void known(int r, u64 value)
		{
			eeConstKnown |= 1u << r;
			eeConstFlushed &= ~(1u << r);
			eeConstValues[r].UD[0] = value;
		}
	};
}

// Each case with its sources in registers and made constant by a chain before it: the
// recompiler and the interpreter give the hand-worked values.
TEST_F(EeRecIntegerTest, EdgeValuesGiveTheInstructionSetsResults)
{
	std::mt19937 rng(48);
	for (const EdgeCase& c : edgeCases())
		for (bool constant : {false, true})
		{
			// The interpreter traps on ADD's overflow; the recompiler never does.
			const bool traps = c.words[0] == rType(4, 4, 2, 0, ADD);
			EXPECT_EQ("", eeRecCheckHandCase(c, rng, constant, !traps));
		}
}

TEST_F(EeRecIntegerTest, ReadsAfterARewriteSeeTheNewValue)
{
	std::mt19937 rng(61);
	for (const EdgeCase& c : rewrittenRegisterCases())
		EXPECT_EQ("", eeRecCheckHandCase(c, rng, false));
}

TEST_F(EeRecIntegerTest, FoldedFormsEmitNothing)
{
	// A destination of GPR 0, even with the sources in host registers.
	mmxSlotAlloc(4, SlotMode_Read);
	const u32 knownBefore = eeConstKnown;
	EXPECT_TRUE(translate(rType(4, 5, 0, 0, ADDU), R5900Rec::ADD).empty());
	EXPECT_TRUE(translate(rType(0, 4, 0, 3, DSLL32), R5900Rec::DSLL32).empty());
	EXPECT_EQ(knownBefore, eeConstKnown);
	EXPECT_TRUE(mmxSlots[0].inUse);
	recSlotsResetAll();

	// ADDU of two constants: nothing, the sum sign-extended, then two immediate stores.
	known(4, 0x7FFFFFFF);
	known(5, 1);
	EXPECT_TRUE(translate(rType(4, 5, 2, 0, ADDU), R5900Rec::ADD).empty());
	EXPECT_EQ(0xFFFFFFFF80000000ull, eeConstValues[2].UD[0]);
	EXPECT_TRUE((eeConstKnown >> 2) & 1);
	const std::vector<u8> flush = bytesOf([] { eeConstFlushOne(2); });
	const std::vector<u8> twoStores = bytesOf([] {
		xMOV_m32_imm32(reinterpret_cast<uptr>(&eeRegs.gpr[2].UL[0]), 0x80000000u);
		xMOV_m32_imm32(reinterpret_cast<uptr>(&eeRegs.gpr[2].UL[1]), 0xFFFFFFFFu);
	});
	EXPECT_EQ(twoStores, flush);

	// MOVZ with rt known non-zero, MOVN with rt known 0, MOVZ rd, rd, rt.
	known(6, 3);
	EXPECT_TRUE(translate(rType(4, 6, 7, 0, MOVZ), R5900Rec::MOVZ).empty());
	EXPECT_TRUE(translate(rType(4, 0, 7, 0, MOVN), R5900Rec::MOVN).empty());
	EXPECT_TRUE(translate(rType(7, 8, 7, 0, MOVZ), R5900Rec::MOVZ).empty());
	// With the condition known to hold the move is an unconditional copy (no jump).
	const std::vector<u8> copy = translate(rType(9, 0, 7, 0, MOVZ), R5900Rec::MOVZ);
	const std::vector<u8> plain = bytesOf([] {
		xMOV_r32_m32(eax.Id, reinterpret_cast<uptr>(&eeRegs.gpr[9].UL[0]));
		xMOV_r32_m32(edx.Id, reinterpret_cast<uptr>(&eeRegs.gpr[9].UL[1]));
		xMOV_m32_r32(reinterpret_cast<uptr>(&eeRegs.gpr[7].UL[0]), eax.Id);
		xMOV_m32_r32(reinterpret_cast<uptr>(&eeRegs.gpr[7].UL[1]), edx.Id);
	});
	EXPECT_EQ(plain, copy);
}

TEST_F(EeRecIntegerTest, DeadHiAndLoLeaveOnlyTheMultiply)
{
	EeInstInfo info;
	eeInstInfoInit(&info);
	info.usage[32] = info.usage[33] = 0;
	EeInstInfo* saved = eeCurInstInfo;
	eeCurInstInfo = &info;
	const std::vector<u8> mult = translate(rType(4, 5, 0, 0, MULT), R5900Rec::MULT);
	eeCurInstInfo = saved;
	const std::vector<u8> multiply = bytesOf([] {
		xMOV_r32_m32(eax.Id, reinterpret_cast<uptr>(&eeRegs.gpr[4].UL[0]));
		xIMUL_m32(reinterpret_cast<uptr>(&eeRegs.gpr[5].UL[0]));
	});
	EXPECT_EQ(multiply, mult);
}

TEST_F(EeRecIntegerTest, DsllvByAKnownFortyEmitsWhatDsll32ByEightEmits)
{
	known(5, 40);
	const std::vector<u8> dsllv = translate(rType(5, 4, 2, 0, DSLLV), R5900Rec::DSLLV);
	SetUp();
	const std::vector<u8> dsll32 = translate(rType(0, 4, 2, 8, DSLL32), R5900Rec::DSLL32);
	EXPECT_FALSE(dsll32.empty());
	EXPECT_EQ(dsll32, dsllv);
}

// GPR 5's XMM copy is dirty and its upper half differs from memory; a constant result
// overwrites the low half, and the upper half reaches eeRegs.
TEST_F(EeRecIntegerTest, ConstantResultKeepsTheXmmCopysUpperHalf)
{
	alignas(16) static u32 source[4] = {1, 2, 0xAABBCCDD, 0x11223344};
	eeRegs.gpr[5].UD[1] = 0;
	u8* start = eeRecNextBlockPos + 0x1000;
	xSetEmitCursor(start);
	const int x = xmmSlotAllocGpr(5, SlotMode_Write);
	ASSERT_GE(x, 0);
	xMOVAPS_xmm_m128(x, reinterpret_cast<uptr>(source));
	eeRegs.code = iType(15, 0, 5, 0x1234); // LUI
	R5900Rec::LUI();
	eeConstFlushAll();
	xRET();
	reinterpret_cast<void (*)()>(start)();
	EXPECT_EQ(0x12340000ull, eeRegs.gpr[5].UD[0]);
	EXPECT_EQ(0x11223344AABBCCDDull, eeRegs.gpr[5].UD[1]);
	EXPECT_FALSE(xmmSlots[x].inUse);
}

// The upper translators on hand-written programs, with results from the unit's documented
// behaviour: the same-register SUB, lane-limited ACC writes, the MAC layout, FTOI and ITOF
// scales, CLIP's judgement and shift, the outer product, and what MAX and MINI leave alone.
#include "MicroVuUnits.h"

#include "EmitterHarness.h"
#include "HostFeatures.h"
#include "MicroVuTestCode.h"
#include "VuEncoder.h"
#include "VuProgram.h"

#include "x86/microVU/MicroVuCompile.h"
#include "x86/microVU/MicroVuRegAlloc.h"

#include "System/CoreThread.h"
#include "vu/VuOps.h"
#include "vu/VuRegisters.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
	u32 op(const char* mnemonic, const VuOperands& operands = VuOperands())
	{
		return vuEncode(mnemonic, operands);
	}

	u32 Bits(float f)
	{
		u32 b;
		std::memcpy(&b, &f, 4);
		return b;
	}

	const u32 Inf = 0x7F800000;

	class MicroVuUpperTest : public MicroVuUnits
	{
	protected:
		// The upper word, five pairs for its flags to land, FMAND VI1 = MAC & VI2 (VI2 = 0xFFFF)
		// and FSAND VI3 = status & 0x3F, then the end.
		void RunUpper(int unit, u32 upper)
		{
			Regs(unit).VI[2].UL[0] = 0xFFFF;
			VuProgram program;
			program.Pair(upper, MicroVuLowerNop);
			for (int i = 0; i < 5; i++)
				program.Pair(MicroVuUpperNop, MicroVuLowerNop);
			program.Pair(MicroVuUpperNop, op("FMAND", VuOperands().Ft(1).Fs(2)));
			program.Pair(MicroVuUpperNop, op("FSAND", VuOperands().Ft(3).Imm(0x3F)));
			program.Pair(MicroVuUpperNop | VU_E_BIT, MicroVuLowerNop);
			program.Pair(MicroVuUpperNop, MicroVuLowerNop);
			vuLoadProgram(unit, 0, program);
			RunAt(unit, 0);
		}
		static VuVector& Vf(int unit, int n) { return Regs(unit).VF[n]; }
		static void SetVf(int unit, int n, u32 x, u32 y, u32 z, u32 w)
		{
			VuVector& v = Vf(unit, n);
			v.UL[0] = x;
			v.UL[1] = y;
			v.UL[2] = z;
			v.UL[3] = w;
		}
		static u32 Mac(int unit) { return Regs(unit).VI[1].US[0]; }
		static u32 Status(int unit) { return Regs(unit).VI[3].US[0]; }
	};
}

TEST_F(MicroVuUpperTest, SubtractingARegisterFromItselfGivesPlusZeroWhateverItHolds)
{
	for (int unit = 0; unit < 2; unit++)
	{
		SCOPED_TRACE(unit);
		SetVf(unit, 3, Inf, Inf, Inf, Inf);
		SetVf(unit, 5, 1, 2, 3, 4);
		RunUpper(unit, op("SUB", VuOperands().Dest(15).Fd(5).Fs(3).Ft(3)));
		for (int lane = 0; lane < 4; lane++)
			EXPECT_EQ(0u, Vf(unit, 5).UL[lane]) << lane;
		EXPECT_EQ(0x0Fu, Mac(unit)) << "zero in every lane, no sign";
		EXPECT_EQ(0x01u, Status(unit) & 0x3);
	}
}

TEST_F(MicroVuUpperTest, AddaOnOneLaneWritesOnlyThatLaneOfAcc)
{
	for (int unit = 0; unit < 2; unit++)
	{
		SCOPED_TRACE(unit);
		Regs(unit).ACC = VuVector{};
		Regs(unit).ACC.UL[0] = Bits(7.0f);
		Regs(unit).ACC.UL[1] = Bits(8.0f);
		Regs(unit).ACC.UL[2] = Bits(9.0f);
		SetVf(unit, 4, Bits(1.0f), Bits(1.0f), Bits(1.0f), Bits(-3.0f));
		SetVf(unit, 6, Bits(5.0f), Bits(5.0f), Bits(5.0f), Bits(1.0f));
		RunUpper(unit, op("ADDAw", VuOperands().Dest(1).Fs(4).Ft(6)));
		EXPECT_EQ(Bits(7.0f), Regs(unit).ACC.UL[0]);
		EXPECT_EQ(Bits(8.0f), Regs(unit).ACC.UL[1]);
		EXPECT_EQ(Bits(9.0f), Regs(unit).ACC.UL[2]);
		EXPECT_EQ(Bits(-2.0f), Regs(unit).ACC.UL[3]);
		EXPECT_EQ(0x10u, Mac(unit)) << "sign of w only";
	}
}

TEST_F(MicroVuUpperTest, MacHoldsZeroAndSignBitsWithXHighest)
{
	for (int unit = 0; unit < 2; unit++)
	{
		SCOPED_TRACE(unit);
		SetVf(unit, 1, Bits(-0.5f), Bits(1.0f), Bits(1.0f), Bits(2.0f));
		SetVf(unit, 2, Bits(-0.5f), Bits(-1.0f), Bits(1.0f), Bits(-2.0f));
		RunUpper(unit, op("ADD", VuOperands().Dest(15).Fd(7).Fs(1).Ft(2)));
		EXPECT_EQ(Bits(-1.0f), Vf(unit, 7).UL[0]);
		EXPECT_EQ(0x85u, Mac(unit));
		EXPECT_EQ(0x03u, Status(unit) & 0x3) << "Z and S";
	}
}

TEST_F(MicroVuUpperTest, FtoiTruncatesAndSaturatesBySign)
{
	const struct
	{
		const char* mnemonic;
		float in;
		u32 out;
	} rows[] = {
		{"FTOI0", 3.0e9f, 0x7FFFFFFF},
		{"FTOI0", -3.0e9f, 0x80000000},
		{"FTOI0", -1.5f, 0xFFFFFFFF},
		{"FTOI0", 2.75f, 2},
		{"FTOI4", 1.5f, 24},
		{"FTOI12", -0.5f, 0xFFFFF800},
		{"FTOI15", 1.0f, 32768},
		{"FTOI15", 70000.0f, 0x7FFFFFFF},
	};
	for (const auto& row : rows)
	{
		SCOPED_TRACE(std::string(row.mnemonic) + " " + std::to_string(row.in));
		SetVf(1, 8, Bits(row.in), 0, 0, 0);
		SetVf(1, 9, 5, 5, 5, 5);
		RunUpper(1, op(row.mnemonic, VuOperands().Dest(8).Fs(8).Ft(9)));
		EXPECT_EQ(row.out, Vf(1, 9).UL[0]);
		EXPECT_EQ(5u, Vf(1, 9).UL[1]) << "lanes outside dest kept";
	}
}

TEST_F(MicroVuUpperTest, ItofScalesByTheFractionBits)
{
	const struct
	{
		const char* mnemonic;
		u32 in;
		float out;
	} rows[] = {
		{"ITOF0", static_cast<u32>(-7), -7.0f},
		{"ITOF4", 24, 1.5f},
		{"ITOF12", 4096, 1.0f},
		{"ITOF15", 16384, 0.5f},
	};
	for (const auto& row : rows)
	{
		SCOPED_TRACE(row.mnemonic);
		SetVf(0, 8, 0, 0, 0, row.in);
		RunUpper(0, op(row.mnemonic, VuOperands().Dest(1).Fs(8).Ft(9)));
		EXPECT_EQ(Bits(row.out), Vf(0, 9).UL[3]);
	}
}

TEST_F(MicroVuUpperTest, ConversionsAndAbsIntoVf0ChangeNothing)
{
	for (const char* mnemonic : {"FTOI0", "ITOF4", "ABS"})
	{
		SCOPED_TRACE(mnemonic);
		SetVf(0, 8, Bits(-2.0f), Bits(-2.0f), Bits(-2.0f), Bits(-2.0f));
		RunUpper(0, op(mnemonic, VuOperands().Dest(15).Fs(8).Ft(0)));
		EXPECT_EQ(0u, Vf(0, 0).UL[0]);
		EXPECT_EQ(Bits(1.0f), Vf(0, 0).UL[3]);
	}
}

TEST_F(MicroVuUpperTest, ClipJudgesXyzAgainstWAndShiftsThePreviousJudgements)
{
	for (int unit = 0; unit < 2; unit++)
	{
		SCOPED_TRACE(unit);
		Regs(unit).VI[VU_REG_CLIP].UL[0] = 0x3FFFFF;
		SetVf(unit, 10, Bits(2.0f), Bits(-2.0f), Bits(0.5f), 0);
		SetVf(unit, 11, 0, 0, 0, Bits(-1.0f));
		RunUpper(unit, op("CLIP", VuOperands().Fs(10).Ft(11)));
		EXPECT_EQ((0x3FFFFFu << 6 | 0x09) & 0xFFFFFF, Regs(unit).VI[VU_REG_CLIP].UL[0]);
	}
}

TEST_F(MicroVuUpperTest, MaxAndMiniLeaveTheFlagsAlone)
{
	for (const char* mnemonic : {"MAX", "MINI", "MAXi", "MINIx"})
	{
		SCOPED_TRACE(mnemonic);
		Regs(1).VI[VU_REG_MAC].UL[0] = 0x5A;
		Regs(1).VI[VU_REG_STATUS].UL[0] = 0x0;
		SetVf(1, 1, Bits(-1.0f), 0, Bits(2.0f), 0);
		SetVf(1, 2, Bits(-2.0f), 0, Bits(1.0f), 0);
		VuOperands o = VuOperands().Dest(15).Fd(3).Fs(1);
		RunUpper(1, op(mnemonic, std::string(mnemonic) == "MAXi" ? o : o.Ft(2)));
		EXPECT_EQ(0x5Au, Mac(1));
		EXPECT_EQ(0x0u, Status(1));
	}
}

TEST_F(MicroVuUpperTest, OuterProductWritesTheThreeCrossTermsOfItsLanes)
{
	for (int unit = 0; unit < 2; unit++)
	{
		SCOPED_TRACE(unit);
		Regs(unit).ACC = VuVector{};
		Regs(unit).ACC.UL[3] = Bits(9.0f);
		SetVf(unit, 1, Bits(1.0f), Bits(2.0f), Bits(3.0f), Bits(4.0f));
		SetVf(unit, 2, Bits(5.0f), Bits(6.0f), Bits(7.0f), Bits(8.0f));
		RunUpper(unit, op("OPMULA", VuOperands().Fs(1).Ft(2)));
		EXPECT_EQ(Bits(2.0f * 7.0f), Regs(unit).ACC.UL[0]);
		EXPECT_EQ(Bits(3.0f * 5.0f), Regs(unit).ACC.UL[1]);
		EXPECT_EQ(Bits(1.0f * 6.0f), Regs(unit).ACC.UL[2]);
		EXPECT_EQ(Bits(9.0f), Regs(unit).ACC.UL[3]);
		// OPMSUB VF3 = ACC - the same terms, on ACC as OPMULA left it.
		SetVf(unit, 3, 0, 0, 0, Bits(4.0f));
		RunUpper(unit, op("OPMSUB", VuOperands().Fd(3).Fs(1).Ft(2)));
		EXPECT_EQ(0u, Vf(unit, 3).UL[0]);
		EXPECT_EQ(0u, Vf(unit, 3).UL[1]);
		EXPECT_EQ(0u, Vf(unit, 3).UL[2]);
		EXPECT_EQ(Bits(4.0f), Vf(unit, 3).UL[3]);
		EXPECT_EQ(0x0Eu, Mac(unit)) << "zero x, y, z";
	}
}

// ---------------------------------------------------------------------------------------
// Emission and the look-ahead pass

namespace
{
	class MicroVuUpperEmitTest : public MicroVuUnits
	{
	protected:
		// The translator of word at pair 0 of VU0, the pair's flag choices as given.
		void Prepare(u32 word, bool status, bool mac)
		{
			MicroVuInstance& mvu = Mvu(0);
			MicroVuCompileRecord& rec = mVUrec(mvu);
			rec.curPC = 1;
			rec.code = word;
			MicroVuPairInfo& pair = mVUpair(mvu);
			std::memset(&pair, 0, sizeof(pair));
			pair.status.doFlag = status;
			pair.mac.doFlag = mac;
			pair.status.writeInst = 1;
			pair.clip.writeInst = 1;
			mvu.allocator->Reset();
		}
		// The translation of word with the pair's flag choices as given assembles from text.
		void ExpectUpper(EmitterHarness::AsmOracle& oracle, const std::string& name, u32 word, bool status, bool mac,
			const std::string& text)
		{
			oracle.ExpectAsm(name, [=] {
				Prepare(word, status, mac);
				mVUupper(Mvu(0), MicroVuPassEmit);
			}, text);
		}
		EmitterHarness::Bytes Emit(u32 word, bool status = false, bool mac = false)
		{
			return EmitterHarness::EmitCase([&] {
				Prepare(word, status, mac);
				mVUupper(Mvu(0), MicroVuPassEmit);
			});
		}
		static std::string Home(const void* home, int offset = 0)
		{
			char text[48];
			std::snprintf(text, sizeof(text), "PTR ds:0x%x", static_cast<u32>(reinterpret_cast<uptr>(home)) + offset);
			return text;
		}
	};
}

TEST_F(MicroVuUpperEmitTest, ConversionsAndAbsIntoVf0EmitNothing)
{
	for (const char* mnemonic : {"ABS", "FTOI0", "FTOI15", "ITOF0", "ITOF12"})
		EXPECT_TRUE(Emit(op(mnemonic, VuOperands().Dest(15).Fs(3).Ft(0))).empty()) << mnemonic;
	EXPECT_FALSE(Emit(op("ABS", VuOperands().Dest(15).Fs(3).Ft(4))).empty());
}

// Settings off: no clamp runs, so the sequences are the templates' own.
TEST_F(MicroVuUpperEmitTest, TemplatesEmitOnlyWhatTheFormNeeds)
{
	VuSettingsAs settings(false, false, false);
	const VuRegisters& r = vu0Regs;
	const std::string vf2 = Home(&r.VF[2]), vf3 = Home(&r.VF[3]);
	EmitterHarness::AsmOracle oracle;
	auto expect = [&](const std::string& name, u32 word, bool status, bool mac, const std::string& text) {
		ExpectUpper(oracle, name, word, status, mac, text);
	};
	expect("ADD xyzw without flags", op("ADD", VuOperands().Dest(15).Fd(1).Fs(2).Ft(3)), false, false,
		"movaps xmm0, XMMWORD " + vf3 + "; movaps xmm1, XMMWORD " + vf2 + "; addps xmm1, xmm0");
	expect("ADDA xyzw loads no ACC", op("ADDA", VuOperands().Dest(15).Fs(2).Ft(3)), false, false,
		"movaps xmm0, XMMWORD " + vf3 + "; movaps xmm1, XMMWORD " + vf2 + "; addps xmm1, xmm0; movaps xmm2, xmm1");
	expect("ADD y is scalar", op("ADD", VuOperands().Dest(4).Fd(1).Fs(2).Ft(3)), false, false,
		"movss xmm0, DWORD " + Home(&r.VF[3], 4) + "; movss xmm1, DWORD " + Home(&r.VF[2], 4) + "; addss xmm1, xmm0"
			+ "; movss DWORD " + Home(&r.VF[1], 4) + ", xmm1");
	expect("ADDA y swaps ACC's lane", op("ADDA", VuOperands().Dest(4).Fs(2).Ft(3)), false, false,
		"movss xmm0, DWORD " + Home(&r.VF[3], 4) + "; movss xmm1, DWORD " + Home(&r.VF[2], 4) + "; movaps xmm2, XMMWORD "
			+ Home(&r.ACC) + "; pshufd xmm2, xmm2, 0xe1; addss xmm1, xmm0; movss xmm2, xmm1; pshufd xmm2, xmm2, 0xe1");
	expect("ADDq x reads Q instance 0 in place", op("ADDq", VuOperands().Dest(8).Fd(1).Fs(2)), false, false,
		"movss xmm0, DWORD " + vf2 + "; addss xmm0, xmm7; movss DWORD " + Home(&r.VF[1]) + ", xmm0");
	expect("ADD x with status only", op("ADD", VuOperands().Dest(8).Fd(1).Fs(2).Ft(3)), true, false,
		"movaps xmm0, XMMWORD " + vf3 + "; movss xmm1, DWORD " + vf2 + "; addss xmm1, xmm0"
			+ "; mov ebp, ebx; movmskps eax, xmm1; xorps xmm2, xmm2; cmpeqps xmm2, xmm1; movmskps ecx, xmm2"
			+ "; and eax, 0x1; shl eax, 0x7; and ecx, 0x1; or eax, ecx; or ebp, eax; movss DWORD " + Home(&r.VF[1])
			+ ", xmm1");
	oracle.Run();
}

// MSUB loads ACC into the destination's slot and subtracts the product; the accumulate forms
// take ACC whole as a written register, merging through a copy when some lanes keep their
// value; CLIP judges against |w| and shifts the previous judgements from the clip instance.
TEST_F(MicroVuUpperEmitTest, MsubAccumulateAndClipEmitTheirTemplatesSequences)
{
	VuSettingsAs settings(false, false, false);
	HostFeaturesAs host(HostCpu_SSE41, 0);
	const VuRegisters& r = vu0Regs;
	const std::string vf2 = Home(&r.VF[2]), vf3 = Home(&r.VF[3]), acc = Home(&r.ACC);
	EmitterHarness::AsmOracle oracle;
	auto expect = [&](const std::string& name, u32 word, bool status, bool mac, const std::string& text) {
		ExpectUpper(oracle, name, word, status, mac, text);
	};
	expect("MSUB xyzw", op("MSUB", VuOperands().Dest(15).Fd(1).Fs(2).Ft(3)), false, false,
		"movaps xmm0, XMMWORD " + vf3 + "; movaps xmm1, XMMWORD " + vf2 + "; movaps xmm2, XMMWORD " + acc
			+ "; mulps xmm1, xmm0; subps xmm2, xmm1");
	expect("MADDA xyzw", op("MADDA", VuOperands().Dest(15).Fs(2).Ft(3)), false, false,
		"movaps xmm0, XMMWORD " + vf3 + "; movaps xmm1, XMMWORD " + vf2 + "; movaps xmm2, XMMWORD " + acc
			+ "; mulps xmm1, xmm0; addps xmm2, xmm1");
	expect("MSUBA xz merges through a copy", op("MSUBA", VuOperands().Dest(10).Fs(2).Ft(3)), false, false,
		"movaps xmm0, XMMWORD " + vf3 + "; movaps xmm1, XMMWORD " + vf2 + "; movaps xmm2, XMMWORD " + acc
			+ "; mulps xmm1, xmm0; movaps xmm3, xmm2; subps xmm3, xmm1; blendps xmm2, xmm3, 0x5");
	expect("MADDAy swaps ACC's lane", op("MADDAy", VuOperands().Dest(4).Fs(2).Ft(3)), false, false,
		"movaps xmm0, XMMWORD " + vf3 + "; pshufd xmm1, xmm0, 0x55; movss xmm2, DWORD " + Home(&r.VF[2], 4)
			+ "; movaps xmm3, XMMWORD " + acc + "; pshufd xmm3, xmm3, 0xe1; mulss xmm2, xmm1; addss xmm3, xmm2"
			+ "; pshufd xmm3, xmm3, 0xe1");
	// CLIP's |w| and -|w| come from the masks that ABS and FTOI use.
	const EmitterHarness::Bytes abs = Emit(op("ABS", VuOperands().Dest(15).Fs(2).Ft(4)));
	const EmitterHarness::Bytes ftoi = Emit(op("FTOI0", VuOperands().Dest(15).Fs(2).Ft(4)));
	ASSERT_GE(abs.size(), 4u);
	u32 absMask = 0, signBits = 0;
	std::memcpy(&absMask, &abs[abs.size() - 4], 4);
	for (size_t i = 0; i + 8 <= ftoi.size(); i++)
		if (ftoi[i] == 0x66 && ftoi[i + 1] == 0x0F && ftoi[i + 2] == 0xEF && (ftoi[i + 3] & 0xC7) == 0x05)
			std::memcpy(&signBits, &ftoi[i + 4], 4);
	ASSERT_NE(0u, signBits);
	for (int lane = 0; lane < 4; lane++)
	{
		ASSERT_EQ(0x7FFFFFFFu, reinterpret_cast<const u32*>(static_cast<uptr>(absMask))[lane]);
		ASSERT_EQ(0x80000000u, reinterpret_cast<const u32*>(static_cast<uptr>(signBits))[lane]);
	}
	const MicroVuInstance& mvu = Mvu(0);
	expect("CLIP", op("CLIP", VuOperands().Fs(2).Ft(3)), false, false,
		"movaps xmm0, XMMWORD " + vf2 + "; movss xmm1, DWORD " + Home(&r.VF[3], 12) + "; pshufd xmm1, xmm1, 0x0"
			+ "; mov eax, DWORD " + Home(&mvu.clipFlagInstances[0]) + "; shl eax, 6; andps xmm1, XMMWORD "
			+ Home(reinterpret_cast<const void*>(static_cast<uptr>(absMask))) + "; movaps xmm2, xmm1; por xmm2, XMMWORD "
			+ Home(reinterpret_cast<const void*>(static_cast<uptr>(signBits)))
			+ "; cmpnleps xmm2, xmm0; cmpltps xmm1, xmm0; movaps xmm0, xmm1; unpcklps xmm1, xmm2; unpckhps xmm0, xmm2"
			+ "; movmskps ecx, xmm0; and ecx, 3; shl ecx, 4; or eax, ecx; movmskps ecx, xmm1; and ecx, 15; or eax, ecx"
			+ "; and eax, 0xffffff; mov DWORD " + Home(&mvu.clipFlagInstances[1]) + ", eax");
	oracle.Run();
}

// The look-ahead pass over the upper table: the flag-writing rows set bit 3 of
// needExactMatch, MAX, MINI, ABS, FTOI, ITOF, CLIP and NOP do not.
TEST_F(MicroVuUpperEmitTest, LookAheadMarksTheFlagWritingRows)
{
	MicroVuInstance& mvu = Mvu(0);
	MicroVuCompileRecord& rec = mVUrec(mvu);
	auto check = [&](const char* name, u32 word, bool writes) {
		rec.code = word;
		rec.curState.needExactMatch = 0;
		mVUupper(mvu, MicroVuPassLookAhead);
		EXPECT_EQ(writes ? 8 : 0, rec.curState.needExactMatch) << name;
	};
#define MVU_WRITES_FMAC(...) true
#define MVU_WRITES_OPMSUB true
#define MVU_WRITES_OPMULA true
#define MVU_WRITES_MAXMINI(...) false
#define MVU_WRITES_ITOF(...) false
#define MVU_WRITES_FTOI(...) false
#define MVU_WRITES_ABS false
#define MVU_WRITES_CLIP false
#define MVU_WRITES_NOP false
#define MVU_CHECK_UPPER(name, slot, usage, mode, kind) check(#name, 0x01E00000 | (slot), MVU_WRITES_##kind);
#define MVU_CHECK_FD(name, slot, usage, mode, kind) \
	check(#name, 0x01E00000 | 0x3C | ((slot) & 3) | ((slot) >> 2) << 6, MVU_WRITES_##kind);
	VU_UPPER_OPS(MVU_CHECK_UPPER)
	VU_UPPER_FD_OPS(MVU_CHECK_FD)
}

// Under the unit's MXCSR (round toward zero, denormals read and written as zero) with MADD and
// MSUB rounding the product first; rows from make_mvu_upper_tables.py.
TEST_F(MicroVuUpperTest, ArithmeticTruncatesAndFlushesUnderTheUnitsMxcsr)
{
	ASSERT_EQ(0xFFC0u, vuActiveMxcsr & 0xFFC0u);
	const struct
	{
		const char* op;
		u32 a, b, acc, result;
	} rows[] = {
		{"Add", 0x3F800000, 0x33C00000, 0x00000000, 0x3F800000},
		{"Add", 0x3F800001, 0xB3800001, 0x00000000, 0x3F800000},
		{"Add", 0x00000001, 0x00000000, 0x00000000, 0x00000000},
		{"Mul", 0x3FC00001, 0x3FC00001, 0x00000000, 0x40100001},
		{"Mul", 0x40400000, 0x3EAAAAAB, 0x00000000, 0x3F800000},
		{"Mul", 0x1E3CE508, 0x1E3CE508, 0x00000000, 0x00000000},
		{"Madd", 0x3FC00001, 0x3FC00001, 0x3F800000, 0x40500001},
		{"Madd", 0x40400000, 0x3EAAAAAB, 0xBF800000, 0x00000000},
		{"Msub", 0x3FC00001, 0x3FC00001, 0x40800000, 0x3FDFFFFE},
		{"Msub", 0x40400000, 0x3EAAAAAB, 0x3F800000, 0x00000000},
		{"Add", 0x00800000, 0x80000001, 0x00000000, 0x00800000},
		{"Mul", 0x00400000, 0x40800000, 0x00000000, 0x00000000},
		{"Madd", 0x00800000, 0x3F800000, 0x007FFFFF, 0x00800000},
		{"Madd", 0x00800000, 0x3F000000, 0x00000000, 0x00000000},
		{"Msub", 0x00000003, 0x7149F2CA, 0x3F800000, 0x3F800000},
		{"Msub", 0x3F800000, 0x00C00000, 0x01000000, 0x00000000},
	};
	for (const auto& row : rows)
		for (u32 dest : {8u, 15u})
		{
			const std::string mnemonic = std::string(row.op) == "Add" ? "ADD" : std::string(row.op) == "Mul" ? "MUL"
				: std::string(row.op) == "Madd" ? "MADD" : "MSUB";
			SCOPED_TRACE(mnemonic + " " + std::to_string(row.a) + " dest " + std::to_string(dest));
			SetVf(1, 1, row.a, row.a, row.a, row.a);
			SetVf(1, 2, row.b, row.b, row.b, row.b);
			for (u32& w : Regs(1).ACC.UL)
				w = row.acc;
			RunUpper(1, op(mnemonic.c_str(), VuOperands().Dest(dest).Fd(3).Fs(1).Ft(2)));
			EXPECT_EQ(row.result, Vf(1, 3).UL[0]);
		}
}

// The clamp points outside the finite range: ADD clamps nothing, MUL of all lanes both
// operands, each clamp as the settings say (round toward zero keeps FLT_MAX * 2 finite).
TEST_F(MicroVuUpperTest, InfinitiesAndNansMeetTheClampsOfTheirTemplate)
{
	const u32 in[4] = {Inf, 0xFF800000, 0x7FC00000, 0xFFC00000};
	const u32 max = 0x7F7FFFFF, negMax = 0xFF7FFFFF;
	const struct
	{
		bool overflow, sign;
		u32 mul[4];
		u32 add[4];
	} rows[] = {
		{false, false, {Inf, 0xFF800000, 0x7FC00000, 0xFFC00000}, {Inf, 0xFF800000, 0x7FC00000, 0xFFC00000}},
		{true, false, {max, negMax, max, max}, {Inf, 0xFF800000, 0x7FC00000, 0xFFC00000}},
		{true, true, {max, negMax, max, negMax}, {Inf, 0xFF800000, 0x7FC00000, 0xFFC00000}},
	};
	for (const auto& row : rows)
	{
		SCOPED_TRACE(std::to_string(row.overflow) + std::to_string(row.sign));
		VuSettingsAs settings(row.overflow, false, row.sign);
		Provider(1).Reset();
		SetVf(1, 1, in[0], in[1], in[2], in[3]);
		SetVf(1, 2, Bits(2.0f), Bits(2.0f), Bits(2.0f), Bits(2.0f));
		RunUpper(1, op("MUL", VuOperands().Dest(15).Fd(3).Fs(1).Ft(2)));
		for (int lane = 0; lane < 4; lane++)
			EXPECT_EQ(row.mul[lane], Vf(1, 3).UL[lane]) << "MUL lane " << lane;
		Provider(1).Reset();
		RunUpper(1, op("ADD", VuOperands().Dest(15).Fd(3).Fs(1).Ft(2)));
		for (int lane = 0; lane < 4; lane++)
			EXPECT_EQ(row.add[lane], Vf(1, 3).UL[lane]) << "ADD lane " << lane;
	}
}

// The accumulate forms: MADDAbc clamps Fs, MADDA and the MSUBA forms clamp nothing, so under
// vuOverflow inf * 0 added to ACC is 0 only for MADDAx; under vuExtraOverflow every operation
// clamps its operands and all three give ACC + 0.
TEST_F(MicroVuUpperTest, AccumulateFormsClampWhereTheirTemplateSays)
{
	const u32 defaultNan = 0xFFC00000, one = Bits(1.0f);
	const struct
	{
		const char* mnemonic;
		bool overflow, extra;
		u32 x;
	} rows[] = {
		{"MADDAx", false, false, defaultNan},
		{"MADDAx", true, false, one},
		{"MADDAx", true, true, one},
		{"MADDA", true, false, defaultNan},
		{"MADDA", true, true, one},
		{"MSUBAx", true, false, defaultNan},
		{"MSUBAx", true, true, one},
		{"MSUBA", true, false, defaultNan},
		{"MSUBA", true, true, one},
	};
	for (const auto& row : rows)
		for (u32 dest : {8u, 15u})
		{
			SCOPED_TRACE(std::string(row.mnemonic) + " dest " + std::to_string(dest) + " overflow "
				+ std::to_string(row.overflow) + " extra " + std::to_string(row.extra));
			VuSettingsAs settings(row.overflow, row.extra, false);
			Provider(1).Reset();
			SetVf(1, 1, Inf, Inf, Inf, Inf);
			SetVf(1, 2, 0, 0, 0, 0);
			for (u32& w : Regs(1).ACC.UL)
				w = one;
			RunUpper(1, op(row.mnemonic, VuOperands().Dest(dest).Fs(1).Ft(2)));
			EXPECT_EQ(row.x, Regs(1).ACC.UL[0]);
		}
}

// vuExtraOverflow clamps both operands of every operation and, without vuSignOverflow, its
// result: infinities and NaNs become FLT_MAX (NaNs positive unless the sign is kept) before
// ADD and MUL by 2. Round toward zero keeps FLT_MAX * 2 at FLT_MAX and takes -FLT_MAX + 2
// one unit toward zero.
TEST_F(MicroVuUpperTest, ExtraOverflowClampsEveryOperandAndResult)
{
	const u32 in[4] = {Inf, 0xFF800000, 0x7FC00000, 0xFFC00000};
	const u32 max = 0x7F7FFFFF, negMax = 0xFF7FFFFF, negMaxPlus2 = 0xFF7FFFFE;
	const struct
	{
		const char* mnemonic;
		bool sign;
		u32 out[4];
	} rows[] = {
		{"ADD", false, {max, negMaxPlus2, max, max}},
		{"ADD", true, {max, negMaxPlus2, max, negMaxPlus2}},
		{"MUL", false, {max, negMax, max, max}},
		{"MUL", true, {max, negMax, max, negMax}},
	};
	for (const auto& row : rows)
		for (int sse41 = 0; sse41 < 2; sse41++)
		{
			if (sse41 && !RealHostHas(HostCpu_SSE41))
				continue;
			SCOPED_TRACE(std::string(row.mnemonic) + " sign " + std::to_string(row.sign) + " SSE4.1 " + std::to_string(sse41));
			VuSettingsAs settings(true, true, row.sign);
			HostFeaturesAs host(HostFeaturesAs::Sse41(sse41 != 0), HostFeaturesAs::Sse41(sse41 == 0));
			Provider(1).Reset();
			SetVf(1, 1, in[0], in[1], in[2], in[3]);
			SetVf(1, 2, Bits(2.0f), Bits(2.0f), Bits(2.0f), Bits(2.0f));
			RunUpper(1, op(row.mnemonic, VuOperands().Dest(15).Fd(3).Fs(1).Ft(2)));
			for (int lane = 0; lane < 4; lane++)
				EXPECT_EQ(row.out[lane], Vf(1, 3).UL[lane]) << "lane " << lane;
		}
	Provider(1).Reset();
}

// MADDw clamps Ft, Fs and ACC in macro mode, only Fs in micro mode: two clamps more.
TEST_F(MicroVuUpperEmitTest, MaddwClampsAllThreeOperandsOnlyInMacroMode)
{
	VuSettingsAs settings(true, false, false);
	const u32 word = op("MADDw", VuOperands().Dest(15).Fd(1).Fs(2).Ft(3));
	const size_t micro = Emit(word).size();
	Mvu(0).cop2Mode = 1;
	const size_t macro = Emit(word).size();
	Mvu(0).cop2Mode = 0;
	// MINPS and MAXPS with a 32-bit address: 7 bytes each.
	EXPECT_EQ(micro + 2 * 14, macro);
	VuSettingsAs off(false, false, false);
	Mvu(0).cop2Mode = 1;
	const size_t unclamped = Emit(word).size();
	Mvu(0).cop2Mode = 0;
	EXPECT_EQ(micro - 14, unclamped);
}

// A write of no lanes (dest 0) took a slot that then passed for a clean copy of the written
// register; a later read of it got the instruction's operand. Here the written register is
// VF0 (the private copy of MULA's Fs) and the read VF0 of the next pair.
TEST_F(MicroVuUpperTest, AWriteOfNoLanesLeavesNoCopyOfItsRegister)
{
	SetVf(1, 10, Bits(5.0f), Bits(5.0f), Bits(5.0f), Bits(5.0f));
	SetVf(1, 14, Bits(3.0f), Bits(3.0f), Bits(3.0f), Bits(3.0f));
	VuProgram program;
	program.Pair(op("MULAz", VuOperands().Dest(0).Fs(10).Ft(14)), MicroVuLowerNop);
	program.Pair(op("ADD", VuOperands().Dest(15).Fd(3).Fs(0).Ft(0)), MicroVuLowerNop);
	program.Pair(op("SUB", VuOperands().Dest(0).Fd(4).Fs(10).Ft(14)), MicroVuLowerNop);
	program.Pair(op("ADD", VuOperands().Dest(15).Fd(5).Fs(4).Ft(0)), MicroVuLowerNop);
	program.Pair(MicroVuUpperNop | VU_E_BIT, MicroVuLowerNop);
	program.Pair(MicroVuUpperNop, MicroVuLowerNop);
	SetVf(1, 4, Bits(1.0f), Bits(1.0f), Bits(1.0f), Bits(1.0f));
	vuLoadProgram(1, 0, program);
	RunAt(1, 0);
	EXPECT_EQ(0u, Vf(1, 3).UL[0]);
	EXPECT_EQ(Bits(2.0f), Vf(1, 3).UL[3]);
	// SUB of no lanes leaves VF4 as it was.
	EXPECT_EQ(Bits(1.0f), Vf(1, 5).UL[0]);
	EXPECT_EQ(Bits(2.0f), Vf(1, 5).UL[3]);
}

// SUB clamps both operands only when it writes all lanes; MADDx clamps Fs: under vuOverflow
// inf - inf and inf * 0 become finite exactly there.
TEST_F(MicroVuUpperTest, SubAndMaddClampOnlyWhereTheirTemplatesSay)
{
	const u32 defaultNan = 0xFFC00000;
	const struct
	{
		const char* mnemonic;
		u32 dest;
		bool overflow;
		u32 x;
	} rows[] = {
		{"SUB", 15, false, defaultNan},
		{"SUB", 15, true, 0},
		{"SUB", 8, true, defaultNan},
		{"MADDx", 15, false, defaultNan},
		{"MADDx", 15, true, Bits(1.0f)},
		{"MADDx", 8, true, Bits(1.0f)},
	};
	for (const auto& row : rows)
	{
		SCOPED_TRACE(std::string(row.mnemonic) + " dest " + std::to_string(row.dest) + " overflow " + std::to_string(row.overflow));
		VuSettingsAs settings(row.overflow, false, false);
		Provider(1).Reset();
		SetVf(1, 1, Inf, Inf, Inf, Inf);
		const bool madd = std::string(row.mnemonic) == "MADDx";
		SetVf(1, 2, madd ? 0 : Inf, Inf, Inf, Inf);
		for (u32& w : Regs(1).ACC.UL)
			w = Bits(1.0f);
		RunUpper(1, op(row.mnemonic, VuOperands().Dest(row.dest).Fd(3).Fs(1).Ft(2)));
		EXPECT_EQ(row.x, Vf(1, 3).UL[0]);
	}
}

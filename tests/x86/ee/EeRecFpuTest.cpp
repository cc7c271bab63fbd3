// The FPU translators: seeded random blocks against the interpreter inside the domain where
// the two float models agree (both generator sets, the clamp settings, the moves under both
// MXCSR words), and outside it hand tables of the machine's results worked from the
// instruction set's rules (exponent alignment, guarded divides, clamps, the full path's
// widening and narrowing), plus the borrowed register when the cache is exhausted.
#include "ConsoleCapture.h"
#include "EeRecFpuBlocks.h"
#include "EeRecHarness.h"
#include "MipsEncode.h"

#include "x86/RecAllocator.h"
#include "x86/ee/EeRecCompiler.h"
#include "x86/ee/EeRecCore.h"
#include "x86/ee/RecFpu.h"

#include "emitter/Emitter.h"
#include "System/EmuConfig.h"

#include <gtest/gtest.h>
#include <xmmintrin.h>

#include <cstring>
#include <vector>

namespace
{
	using namespace MipsEncode;

	const u32 Nearest = 0x1F80;   // round to nearest, no FTZ/DAZ
	const u32 Default = 0xFFC0;   // the settings' default: chop, FTZ, DAZ
	const u32 I = 0x20040, Dz = 0x10020, O = 0x8010, U = 0x4008;

	// fd = f3, fs = f1, ft = f2.
	u32 op(u32 funct) { return cop1(16, 2, 1, 3, funct); }
	u32 opSwapped(u32 funct) { return cop1(16, 1, 2, 3, funct); }

	enum Config : u32
	{
		Overflow = 1,
		Extra = 2,
		Full = 4,
		CompareHack = 8,
		MulHack = 16,
		NegDivHack = 32,
	};

	// The settings the translators read, the host MXCSR and eeFpuMxcsr for the run;
	// restored afterwards.
	class FpuSettings
	{
	public:
		FpuSettings(u32 config, u32 mxcsr)
			: savedRec(emuConfig.cpu.recompiler.bits), savedFixes(emuConfig.gamefixes.bits),
			  savedMxcsr(_mm_getcsr()), savedFpuMxcsr(eeFpuMxcsr)
		{
			emuConfig.cpu.recompiler.Set(config & Overflow, Rec_fpuOverflow);
			emuConfig.cpu.recompiler.Set(config & Extra, Rec_fpuExtraOverflow);
			emuConfig.cpu.recompiler.Set(config & Full, Rec_fpuFullMode);
			emuConfig.gamefixes.Set(config & CompareHack, Gamefix_FpuCompare);
			emuConfig.gamefixes.Set(config & MulHack, Gamefix_FpuMul);
			emuConfig.gamefixes.Set(config & NegDivHack, Gamefix_FpuNegDiv);
			eeFpuMxcsr = mxcsr;
			_mm_setcsr(mxcsr);
			// The generator set is chosen at translation time.
			eeRecJustReset = 0;
			eeRecReset();
		}
		~FpuSettings()
		{
			_mm_setcsr(savedMxcsr);
			eeFpuMxcsr = savedFpuMxcsr;
			emuConfig.cpu.recompiler.bits = savedRec;
			emuConfig.gamefixes.bits = savedFixes;
		}

	private:
		u32 savedRec, savedFixes, savedMxcsr, savedFpuMxcsr;
	};

	class EeRecFpuTest : public ::testing::Test
	{
	protected:
		EeRecMachine machine;
	};

	// Runs the words under the recompiler from a snapshot and returns the state after.
	EeRecSnapshot runRecompiled(const std::vector<u32>& words, const EeRecSnapshot& start, u32 accFlag = 0)
	{
		eeRecPlaceBlock(words);
		eeRecLoadSnapshot(start);
		eeFpuRegs.accFlag = accFlag;
		eeRegs.pc = 0x80000000u | EeRecHarnessCode;
		EXPECT_TRUE(EeRecMachine::RunRecompiled(0x80000000u | EeRecHarnessStop));
		EeRecSnapshot after;
		eeRecTakeSnapshot(after);
		return after;
	}

	struct HandCase
	{
		const char* name;
		u32 config;
		u32 mxcsr;
		std::vector<u32> words;
		u32 fs, ft, acc, fcr31In;
		u32 expectF3, expectAcc, expectFcr31;
		u32 expectAccFlag = 0;
	};

	const u32 Same = 0x12345679u; // the register keeps its start value

	void checkHandCases(const std::vector<HandCase>& cases)
	{
		std::mt19937 rng(50);
		for (const HandCase& c : cases)
		{
			FpuSettings settings(c.config, c.mxcsr);
			EeRecSnapshot start;
			eeRecRandomSnapshot(rng, start);
			start.fpr[1] = c.fs;
			start.fpr[2] = c.ft;
			start.fpr[3] = 0xDEADBEEFu;
			start.fpr[4] = start.fpr[5] = 0x3F800000u;
			start.acc = c.acc;
			start.fcr31 = c.fcr31In;
			const EeRecSnapshot after = runRecompiled(c.words, start);
			EXPECT_EQ(c.expectF3 == Same ? start.fpr[3] : c.expectF3, after.fpr[3]) << c.name << ": fd";
			EXPECT_EQ(c.expectAcc == Same ? start.acc : c.expectAcc, after.acc) << c.name << ": acc";
			EXPECT_EQ(c.expectFcr31, after.fcr31) << c.name << ": fcr31";
			EXPECT_EQ(c.expectAccFlag, eeFpuRegs.accFlag) << c.name << ": ACC flag";
		}
	}
}

// Inside the domain both generator sets under every clamp setting (and with the fixes that do
// not change results there) give the interpreter's fpr, ACC, condition bit and flags; the
// moves, CVT.W and the branches do under both MXCSR words for every pattern.
TEST_F(EeRecFpuTest, RandomBlocksInTheDomainMatchTheInterpreter)
{
	// The multiply and compare fixes change nothing in the domain (no 0.25 x pi, no infinities).
	const u32 configs[] = {Overflow, Overflow | Extra, 0, Overflow | Extra | Full, Overflow | MulHack | CompareHack,
		Overflow | Extra | Full | MulHack | CompareHack};
	int mismatches = 0;
	for (u32 config : configs)
	{
		FpuSettings settings(config, Nearest);
		std::mt19937 rng(5000 + config);
		for (u32 n = 0; n < 400 && mismatches < 5; n++)
		{
			const std::vector<u32> words = eeRecRandomFpuBlock(rng, 24, config & Full);
			EeRecSnapshot start;
			eeRecRandomFpuSnapshot(rng, start);
			const std::string report = eeRecCompareBlock(words, start, n);
			if (!report.empty())
				mismatches++;
			EXPECT_EQ("", report) << "config " << config;
		}
	}
	for (u32 mxcsr : {Nearest, Default})
		for (u32 config : {Overflow | Extra, Overflow | Extra | Full})
		{
			FpuSettings settings(config, mxcsr);
			std::mt19937 rng(mxcsr + config);
			for (u32 n = 0; n < 300 && mismatches < 5; n++)
			{
				// Moves of any pattern: MTC1, MFC1, MOV.S, CVT.W, CTC1, BC1x.
				std::vector<u32> words;
				for (int i = 0; i < 16; i++)
				{
					const bool slot = !words.empty() && (words.back() >> 21) == ((0x11u << 5) | 8);
					const u32 kind = static_cast<u32>(rng() % 6);
					if (kind == 0 && !slot && i < 14)
						words.push_back((0x11u << 26) | (8u << 21) | ((rng() % 4) << 16) | (1 + rng() % (15 - i)));
					else if (kind == 1)
						words.push_back(cop1(4, rng() % 32, rng() % 32, 0, 0));
					else if (kind == 2)
						words.push_back(cop1(0, 1 + rng() % 22, rng() % 32, 0, 0));
					else if (kind == 3)
						words.push_back(cop1(16, 0, rng() % 32, rng() % 32, 6));
					else if (kind == 4)
						words.push_back(cop1(16, 0, rng() % 32, rng() % 32, 36));
					else
						words.push_back(cop1(6, rng() % 32, 31, 0, 0));
				}
				EeRecSnapshot start;
				eeRecRandomSnapshot(rng, start);
				start.fcr31 = rng();
				const std::string report = eeRecCompareBlock(words, start, n);
				if (!report.empty())
					mismatches++;
				EXPECT_EQ("", report) << "moves, mxcsr " << mxcsr << " config " << config;
			}
		}
}

// The clamped path's rules by hand (fs = f1, ft = f2, fd = f3).
TEST_F(EeRecFpuTest, ClampedPathGivesTheMachinesResults)
{
	const u32 dflt = Overflow;
	checkHandCases({
		// 2^-30 lies 30 exponents below 1.0: reduced to +0, exactly 1.0 in any rounding.
		{"1.0 + 2^-30 at Nearest", dflt, Nearest, {op(0)}, 0x3F800000, 0x30800000, 0, 0, 0x3F800000, Same, 0},
		{"1.0 + 2^-30 chopped", dflt, Default, {op(0)}, 0x3F800000, 0x30800000, 0, 0, 0x3F800000, Same, 0},
		// Difference 1: 1.5 + 1.5 ulp, nothing masked, ties to the even 1.5 + 2 ulp.
		{"exponent difference 1", dflt, Nearest, {op(0)}, 0x3F800000, 0x3F000003, 0, 0, 0x3FC00002, Same, 0},
		// Difference 2: 0.25 + 3 x 2^-25 loses its lowest bit, 1.25 + 2^-24 ties to even 1.25.
		{"exponent difference 2", dflt, Nearest, {op(0)}, 0x3F800000, 0x3E800003, 0, 0, 0x3FA00000, Same, 0},
		{"SUB with difference 2", dflt, Nearest, {op(1)}, 0x3F800000, 0xBE800003, 0, 0, 0x3FA00000, Same, 0},
		// I and D are cleared by every division; SI and SD stay.
		{"DIV.S 0/0", dflt, Default, {op(3)}, 0, 0, 0, 0x30060, 0x7F7FFFFF, Same, 0x20060},
		{"DIV.S 1/-0", dflt, Default, {op(3)}, 0x3F800000, 0x80000000, 0, 0x30060, 0xFF7FFFFF, Same, 0x10060},
		{"DIV.S 1/2", dflt, Default, {op(3)}, 0x3F800000, 0x40000000, 0, 0x30060, 0x3F000000, Same, 0x60},
		{"SQRT.S -4.0", dflt, Default, {cop1(16, 2, 0, 3, 4)}, 0, 0xC0800000, 0, 0, 0x40000000, Same, 0x20040},
		{"RSQRT.S 1 by -0", dflt, Default, {op(22)}, 0x3F800000, 0x80000000, 0, 0, 0x7F7FFFFF, Same, 0x30060},
		{"RSQRT.S -2 by -0", dflt, Default, {op(22)}, 0xC0000000, 0x80000000, 0, 0, 0xFF7FFFFF, Same, 0x30060},
		{"RSQRT.S 0 by -0", dflt, Default, {op(22)}, 0, 0x80000000, 0, 0, 0x7F7FFFFF, Same, 0x20040},
		{"C.EQ.S inf pattern, FLT_MAX", dflt, Default, {op(50)}, 0x7F800000, 0x7F7FFFFF, 0, 0, Same, Same, 0x00800000},
		{"C.EQ.S inf pattern, FLT_MAX, compare fix", dflt | CompareHack, Default, {op(50)}, 0x7F800000, 0x7F7FFFFF, 0,
			0x00800000, Same, Same, 0},
		{"C.EQ.S -inf pattern, -FLT_MAX", dflt, Default, {op(50)}, 0xFF800000, 0xFF7FFFFF, 0, 0, Same, Same, 0x00800000},
		{"C.EQ.S -inf pattern, -FLT_MAX, compare fix", dflt | CompareHack, Default, {op(50)}, 0xFF800000, 0xFF7FFFFF, 0,
			0, Same, Same, 0x00800000},
		{"CVT.W 3.7", dflt, Default, {op(36)}, 0x406CCCCD, 0, 0, 0, 3, Same, 0},
		{"CVT.W -3.7", dflt, Default, {op(36)}, 0xC06CCCCD, 0, 0, 0, 0xFFFFFFFD, Same, 0},
		{"CVT.W 3.0e9", dflt, Default, {op(36)}, 0x4F32D05E, 0, 0, 0, 0x7FFFFFFF, Same, 0},
		{"CVT.W -3.0e9", dflt, Default, {op(36)}, 0xCF32D05E, 0, 0, 0, 0x80000000, Same, 0},
		{"MUL.S 0.25 x pi", dflt, Default, {op(2)}, 0x3E800000, 0x40490FDB, 0, 0, 0x3F490FDB, Same, 0},
		{"MUL.S 0.25 x pi, multiply fix", dflt | MulHack, Default, {op(2)}, 0x3E800000, 0x40490FDB, 0, 0, 0x3F490FDA, Same, 0},
		{"MUL.S pi x 0.25, multiply fix", dflt | MulHack, Default, {op(2)}, 0x40490FDB, 0x3E800000, 0, 0, 0x3F490FDB, Same, 0},
		{"MULA.S 0.25 x pi, multiply fix", dflt | MulHack, Default, {op(26)}, 0x3E800000, 0x40490FDB, 0, 0, Same, 0x3F490FDA, 0},
		{"MAX.S inf pattern, 1.0", dflt, Default, {op(40)}, 0x7F800000, 0x3F800000, 0, 0, 0x7F7FFFFF, Same, 0},
		{"MAX.S inf pattern, 1.0, no clamps", 0, Default, {op(40)}, 0x7F800000, 0x3F800000, 0, 0, 0x7F800000, Same, 0},
		{"MADD.S ACC inf pattern, clamps", Overflow | Extra, Default, {op(28)}, 0x3F800000, 0x3F800000, 0x7F800000, 0,
			0x7F7FFFFF, Same, 0},
		{"MADD.S ACC inf pattern, no clamps", 0, Default, {op(28)}, 0x3F800000, 0x3F800000, 0x7F800000, 0, 0x7F800000, Same, 0},
		{"C.F.S", dflt, Default, {op(48)}, 0, 0, 0, 0x00830000, Same, Same, 0x00030000},
	});
}

// The divides and roots round to Nearest (DIV.S toward -inf with the division fix) whatever
// eeFpuMxcsr says, and the word is in effect again afterwards; both generator sets.
TEST_F(EeRecFpuTest, DividesAndRootsOverrideTheRounding)
{
	// DIV.S f6 = f1 / f2; ADD.S f3 = f4 + f1 (1.0 + 0x3F7FFFFF: 0x3FFFFFFF chopped, 0x40000000 at Nearest)
	const std::vector<u32> divThenAdd = {cop1(16, 2, 1, 6, 3), cop1(16, 1, 4, 3, 0)};
	for (u32 path : {0u, Extra | Full})
	{
		const u32 c = Overflow | path;
		checkHandCases({
			// 1/3: 0x3EAAAAAB at Nearest, 0x3EAAAAAA chopped or toward -inf.
			{"DIV.S 1/3 under the chopping word", c, Default, {op(3)}, 0x3F800000, 0x40400000, 0, 0, 0x3EAAAAAB, Same, 0},
			{"DIV.S 1/3 with the division fix", c | NegDivHack, Nearest, {op(3)}, 0x3F800000, 0x40400000, 0, 0, 0x3EAAAAAA,
				Same, 0},
			// sqrt(5): 0x400F1BBD at Nearest, 0x400F1BBC chopped.
			{"SQRT.S 5 under the chopping word", c, Default, {cop1(16, 2, 0, 3, 4)}, 0, 0x40A00000, 0, 0, 0x400F1BBD, Same, 0},
			{"the chopping word is back after DIV.S", c, Default, divThenAdd, 0x3F7FFFFF, 0x3F800000, 0, 0, 0x3FFFFFFF,
				Same, 0},
			{"Nearest is back after DIV.S with the division fix", c | NegDivHack, Nearest, divThenAdd, 0x3F7FFFFF,
				0x3F800000, 0, 0, 0x40000000, Same, 0},
		});
	}
}

TEST_F(EeRecFpuTest, ControlMovesReadTheMaskAndIgnoreOtherRegisters)
{
	FpuSettings settings(Overflow, Default);
	std::mt19937 rng(51);
	EeRecSnapshot start;
	eeRecRandomSnapshot(rng, start);
	start.gpr[4].UD[0] = 0x1122334455667788ull;
	start.gpr[5].UD[0] = 0xFFFFFFFFFFFFFFFFull;
	start.fcr31 = 0;
	// CFC1 a0, $31; CFC1 a1, $5; CTC1 a1, $5; CTC1 a1, $0
	EeRecSnapshot after = runRecompiled({cop1(2, 4, 31, 0, 0), cop1(2, 5, 5, 0, 0), cop1(6, 5, 5, 0, 0), cop1(6, 5, 0, 0, 0)}, start);
	EXPECT_EQ(0x01000001ull, after.gpr[4].UD[0]);
	EXPECT_EQ(start.gpr[4].UD[1], after.gpr[4].UD[1]);
	EXPECT_EQ(0xFFFFFFFFFFFFFFFFull, after.gpr[5].UD[0]);
	EXPECT_EQ(0u, after.fcr31);
	// Every flag set reads back, nothing else but bits 24 and 0; CTC1 $31 writes all bits.
	start.fcr31 = 0xFFFFFFFF;
	start.gpr[6].UD[0] = 0xFFFFFFFF80000000ull;
	after = runRecompiled({cop1(2, 4, 31, 0, 0), cop1(6, 6, 31, 0, 0)}, start);
	EXPECT_EQ(0x0183C079ull, after.gpr[4].UD[0]);
	EXPECT_EQ(0x80000000u, after.fcr31);
}

// The full path by hand: exponent-255 values as 2^128 x 1.m, O and U with their sticky
// copies, the ACC flag.
TEST_F(EeRecFpuTest, FullPathGivesTheMachinesResults)
{
	const u32 full = Overflow | Extra | Full;
	checkHandCases({
		{"2^128 + 2^128", full, Nearest, {op(0)}, 0x7F800000, 0x7F800000, 0, 0, 0x7FFFFFFF, Same, O},
		{"2^127 x 4", full, Nearest, {op(2)}, 0x7F000000, 0x40800000, 0, 0, 0x7FFFFFFF, Same, O},
		{"MULA.S 2^127 x 4", full, Nearest, {op(26)}, 0x7F000000, 0x40800000, 0, 0, Same, 0x7FFFFFFF, O, 1},
		{"1.5 x 2^127 x 2", full, Nearest, {op(2)}, 0x7F400000, 0x40000000, 0, 0, 0x7FC00000, Same, 0},
		{"1.5 x 2^127 x 2 clears O", full, Default, {op(2)}, 0x7F400000, 0x40000000, 0, O, 0x7FC00000, Same, 0x10},
		// 1.75 x 2^-126 - 2^-126 = 1.5 x 2^-127: exponent 0, the double's top mantissa bits.
		{"underflowing difference", full, Nearest, {op(1)}, 0x00E00000, 0x00800000, 0, 0, 0x00400000, Same, U},
		{"underflowing product", full, Nearest, {op(2)}, 0x80C00000, 0x3F000000, 0, 0, 0x80000000, Same, U},
		{"MADD.S after an overflowed MULA.S", full, Nearest, {op(26), cop1(16, 5, 4, 3, 28)}, 0x7F000000, 0x40800000, 0,
			0, 0x7FFFFFFF, 0x7FFFFFFF, O, 1},
		{"MADD.S after a negative overflowed MULA.S", full, Nearest, {op(26), cop1(16, 5, 4, 3, 28)}, 0xFF000000,
			0x40800000, 0, 0, 0xFFFFFFFF, 0xFFFFFFFF, O, 1},
		{"MSUB.S after an overflowed MULA.S keeps ACC's sign", full, Nearest, {op(26), cop1(16, 5, 4, 3, 29)}, 0x7F000000,
			0x40800000, 0, 0, 0x7FFFFFFF, 0x7FFFFFFF, O, 1},
		{"a later ACC write clears the ACC flag", full, Nearest, {op(26), cop1(16, 5, 4, 0, 26), cop1(16, 5, 4, 0, 30)},
			0x7F000000, 0x40800000, 0, 0, Same, 0x40000000, 0x10, 0},
		{"DIV.S 1/0", full, Nearest, {op(3)}, 0x3F800000, 0, 0, 0, 0x7FFFFFFF, Same, Dz},
		{"DIV.S 0/0", full, Nearest, {op(3)}, 0x80000000, 0, 0, 0, 0xFFFFFFFF, Same, I},
		{"DIV.S 2^127 / 2^-126 sets no O", full, Nearest, {op(3)}, 0x7F000000, 0x00800000, 0, 0, 0x7FFFFFFF, Same, 0},
		{"MAX.S +0, -0", full, Nearest, {op(40)}, 0, 0x80000000, 0, 0, 0, Same, 0},
		{"MIN.S +0, -0", full, Nearest, {op(41)}, 0, 0x80000000, 0, 0, 0x80000000, Same, 0},
		{"MAX.S 0x7F800001, 0x7F800000", full, Nearest, {op(40)}, 0x7F800001, 0x7F800000, 0, 0, 0x7F800001, Same, 0},
		{"MIN.S -1, 0x7F800000", full, Nearest, {op(41)}, 0xBF800000, 0x7F800000, 0, U, 0xBF800000, Same, 0x8},
		{"C.LT.S 2^128, FLT_MAX", full, Nearest, {op(52)}, 0x7F800000, 0x7F7FFFFF, 0, 0x00800000, Same, Same, 0},
		{"C.LT.S FLT_MAX, 2^128", full, Nearest, {opSwapped(52)}, 0x7F800000, 0x7F7FFFFF, 0, 0, Same, Same, 0x00800000},
		{"C.EQ.S NaN patterns are numbers", full, Nearest, {op(50)}, 0x7FC00000, 0x7FC00000, 0, 0, Same, Same, 0x00800000},
		{"C.EQ.S 2^128, FLT_MAX with the compare fix", full | CompareHack, Nearest, {op(50)}, 0x7F800000, 0x7F7FFFFF, 0,
			0x00800000, Same, Same, 0},
		{"MUL.S 0.25 x pi", full, Nearest, {op(2)}, 0x3E800000, 0x40490FDB, 0, 0, 0x3F490FDB, Same, 0},
		{"MUL.S 0.25 x pi with the multiply fix keeps the flags", full | MulHack, Nearest, {op(2)}, 0x3E800000, 0x40490FDB,
			0, U, 0x3F490FDA, Same, U},
		{"MUL.S pi x 0.25 with the multiply fix", full | MulHack, Nearest, {op(2)}, 0x40490FDB, 0x3E800000, 0, 0,
			0x3F490FDB, Same, 0},
		{"SQRT.S of 2^128 x 1.5625", full, Nearest, {cop1(16, 2, 0, 3, 4)}, 0, 0xFFC80000, 0, 0, 0x5FA00000, Same, I},
		{"ABS.S clears O and U", full, Nearest, {op(5)}, 0xFF800000, 0, 0, O | U, 0x7F800000, Same, 0x18},
		{"NEG.S", full, Nearest, {op(7)}, 0x7F800000, 0, 0, 0, 0xFF800000, Same, 0},
		// 2^129 - 2^104 halves its exponent to 2^128 - 2^103, which rounds up to 2^128 at
		// Nearest: the hard overflow, not a zero of the other sign.
		{"rounding up out of exponent 255", full, Nearest, {op(0)}, 0x7FFFFFFF, 0x73800000, 0, 0, 0x7FFFFFFF, Same, O},
		{"the same chopped stays exponent 255", full, Default, {op(0)}, 0x7FFFFFFF, 0x73800000, 0, 0, 0x7FFFFFFF, Same, 0},
		{"negative rounding up out of exponent 255 into ACC", full, Nearest, {op(24)}, 0xFFFFFFFF, 0xF3800000, 0, 0, Same,
			0xFFFFFFFF, O, 1},
		// (2 - 2^-22) x 2^127 x (1 + 2^-23) = 2^128 - 2^82 rounds up to 2^128 with no O; MADD.S adds
		// it as 2^128 x 1.0, not as an infinity.
		{"MADD.S of a product rounding up to 2^128", full, Nearest, {op(28)}, 0x7F7FFFFE, 0x3F800001, 0, 0, 0x7F800000,
			Same, 0},
		{"MADD.S onto an ACC of 2^128", full, Nearest, {op(28)}, 0x3F800000, 0x3F800000, 0x7F800000, 0, 0x7F800000, Same, 0},
		// 2^-125 + (3 x 2^-149 losing its lowest bit) = 2^-125 x (1 + 2^-23); the unaligned sum
		// would round to even, 2^-125 x (1 + 2^-22).
		{"MADD.S onto a denormal ACC", full, Nearest, {op(28)}, 0x01000000, 0x3F800000, 0x00000003, 0, 0x01000001, Same, 0},
		// Exponents 2 apart: the smaller operand loses exactly its lowest mantissa bit, so
		// 1 - 0.25 x (1 + 2^-23) chops to 0.75 and 1 - 0.25 x (1 + 2^-22) to 0.75 - 2^-24.
		{"MADD.S drops the product's lowest bit", full, Default, {op(28)}, 0xBE800001, 0x3F800000, 0x3F800000, 0,
			0x3F400000, Same, 0},
		{"MADD.S keeps the product's next bit", full, Default, {op(28)}, 0xBE800002, 0x3F800000, 0x3F800000, 0,
			0x3F3FFFFF, Same, 0},
		{"MADD.S drops ACC's lowest bit", full, Default, {op(28)}, 0x3F800000, 0x3F800000, 0xBE800001, 0, 0x3F400000,
			Same, 0},
		{"MADD.S keeps ACC's next bit", full, Default, {op(28)}, 0x3F800000, 0x3F800000, 0xBE800002, 0, 0x3F3FFFFF,
			Same, 0},
		// The same for ADD.S and SUB.S, from either side.
		{"ADD.S drops ft's lowest bit", full, Default, {op(0)}, 0x3F800000, 0xBE800001, 0, 0, 0x3F400000, Same, 0},
		{"ADD.S keeps ft's next bit", full, Default, {op(0)}, 0x3F800000, 0xBE800002, 0, 0, 0x3F3FFFFF, Same, 0},
		{"ADD.S drops fs's lowest bit", full, Default, {op(0)}, 0xBE800001, 0x3F800000, 0, 0, 0x3F400000, Same, 0},
		{"SUB.S keeps fs's next bit", full, Default, {op(1)}, 0xBE800002, 0xBF800000, 0, 0, 0x3F3FFFFF, Same, 0},
		// 2^-125 + (3 x 2^-149 losing its lowest bit), as for MADD.S onto a denormal ACC.
		{"ADD.S of a denormal fs", full, Nearest, {op(0)}, 0x00000003, 0x01000000, 0, 0, 0x01000001, Same, 0},
		{"ADD.S of a denormal ft", full, Nearest, {op(0)}, 0x01000000, 0x00000003, 0, 0, 0x01000001, Same, 0},
		// Exponents 25 or more apart: the smaller operand is only its sign, so that chopping
		// 1 - 2^-30 leaves 1, whichever side it comes from.
		{"SUB.S 1 - 2^-30", full, Default, {op(1)}, 0x3F800000, 0x30800000, 0, 0, 0x3F800000, Same, 0},
		{"SUB.S 2^-30 - 1", full, Default, {op(1)}, 0x30800000, 0x3F800000, 0, 0, 0xBF800000, Same, 0},
		{"MADD.S 1 + 2^-30 x -1", full, Default, {op(28)}, 0x30800000, 0xBF800000, 0x3F800000, 0, 0x3F800000, Same, 0},
		{"MADD.S -2^-30 + 1 x 1", full, Default, {op(28)}, 0x3F800000, 0x3F800000, 0xB0800000, 0, 0x3F800000, Same, 0},
		// A source written by the instruction before, still in its register: 1.5 x 2 + 1.5.
		{"ADD.S of the MUL.S result before it", full, Nearest, {op(2), cop1(16, 1, 3, 3, 0)}, 0x3FC00000, 0x40000000, 0, 0,
			0x40900000, Same, 0},
		{"MADD.S of the MUL.S result before it", full, Nearest, {op(2), cop1(16, 3, 3, 3, 28)}, 0x3FC00000, 0x40000000,
			0x3F800000, 0, 0x41200000, Same, 0},
		// The edges of the directly narrowed range: 2^128 is exponent 255 even when chopped,
		// FLT_MAX and 2^-126 stay, (2 - 2^-23) x 2^-127 underflows to zero.
		{"MUL.S 2^127 x 2 chopped", full, Default, {op(2)}, 0x7F000000, 0x40000000, 0, 0, 0x7F800000, Same, 0},
		{"MUL.S FLT_MAX x 1", full, Nearest, {op(2)}, 0x7F7FFFFF, 0x3F800000, 0, 0, 0x7F7FFFFF, Same, 0},
		{"MUL.S -2^-126 x 1", full, Nearest, {op(2)}, 0x80800000, 0x3F800000, 0, 0, 0x80800000, Same, 0},
		{"MUL.S below 2^-126", full, Nearest, {op(2)}, 0x00FFFFFF, 0x3F000000, 0, 0, 0, Same, U},
		// Exponent-255 operands are numbers: 2^128 x 0.5 = 2^127, not an infinity, and the
		// pattern 0x7FC00000 is 1.5 x 2^128, not a NaN.
		{"MUL.S 2^128 x 0.5", full, Nearest, {op(2)}, 0x7F800000, 0x3F000000, 0, 0, 0x7F000000, Same, 0},
		{"MUL.S 1.5 x 2^128 x 0.5", full, Nearest, {op(2)}, 0x7FC00000, 0x3F000000, 0, 0, 0x7F400000, Same, 0},
		{"MUL.S 2^128 x 0", full, Nearest, {op(2)}, 0x7F800000, 0, 0, 0, 0, Same, 0},
		{"MULA.S 0.5 x 2^128", full, Nearest, {op(26)}, 0x3F000000, 0x7F800000, 0, 0, Same, 0x7F000000, 0},
		{"ADD.S 2^128 + -2^128", full, Default, {op(0)}, 0x7F800000, 0xFF800000, 0, 0, 0, Same, 0},
		{"SUB.S 1.5 x 2^128 - 2^128", full, Default, {op(1)}, 0x7FC00000, 0x7F800000, 0, 0, 0x7F000000, Same, 0},
		// ACC = 1.0 lies 127 exponents below the product 2^127: only its sign is added.
		{"MADD.S 1 + 2^128 x 0.5", full, Default, {op(28)}, 0x7F800000, 0x3F000000, 0x3F800000, 0, 0x7F000000, Same, 0},
		{"MADD.S 1 + 2^128 x 2 overflows", full, Nearest, {op(28)}, 0x7F800000, 0x40000000, 0x3F800000, 0, 0x7FFFFFFF,
			Same, O},
	});
}

// With every XMM register needed by the instruction, the operand clamp borrows one, reports
// it, and the result and the borrowed register's value are right.
TEST_F(EeRecFpuTest, ExhaustedRegisterCacheBorrowsAndRestores)
{
	FpuSettings settings(Overflow | Extra, Nearest);
	alignas(16) static u32 guestBefore[5][4];
	alignas(16) static u32 guestAfter[5][4];
	recSlotsResetAll();
	eeConstKnown = eeConstFlushed = 1;
	eeFpuRegs.fpr[1] = 0x3F800000;
	eeFpuRegs.fpr[2] = 0x7F800000; // clamped to FLT_MAX before the add
	eeFpuRegs.fpr[3] = 0;
	for (int g = 0; g < 5; g++)
		for (int w = 0; w < 4; w++)
			eeRegs.gpr[8 + g].UL[w] = guestBefore[g][w] = 0x01010101u * static_cast<u32>(g + 1) + static_cast<u32>(w);

	u8* start = eeRecNextBlockPos + 0x1000;
	xSetEmitCursor(start);
	const int s = xmmSlotAllocFpr(-1, 1, SlotMode_Read);
	const int t = xmmSlotAllocFpr(-1, 2, SlotMode_Read);
	const int d = xmmSlotAllocFpr(-1, 3, SlotMode_Write);
	int gprSlot[5];
	for (int g = 0; g < 5; g++)
		gprSlot[g] = xmmSlotAllocGpr(8 + g, SlotMode_Read);
	for (XmmSlotRecord& slot : xmmSlots)
		ASSERT_TRUE(slot.inUse && slot.needed);
	ConsoleCapture console;
	eeRegs.code = op(0);
	R5900Rec::ADD_S();
	EXPECT_TRUE(console.Contains("fpuFloat2() allocation error"));
	for (int g = 0; g < 5; g++)
		xMOVAPS_m128_xmm(reinterpret_cast<uptr>(guestAfter[g]), gprSlot[g]);
	xMOVSS_m32_xmm(reinterpret_cast<uptr>(&eeFpuRegs.fpr[3]), d);
	xMOVSS_m32_xmm(reinterpret_cast<uptr>(&eeFpuRegs.fpr[5]), s);
	xMOVSS_m32_xmm(reinterpret_cast<uptr>(&eeFpuRegs.fpr[6]), t);
	xRET();
	reinterpret_cast<void (*)()>(start)();
	recSlotsResetAll();
	EXPECT_EQ(0x7F7FFFFFu, eeFpuRegs.fpr[3]);
	EXPECT_EQ(0x3F800000u, eeFpuRegs.fpr[5]);
	EXPECT_EQ(0x7F7FFFFFu, eeFpuRegs.fpr[6]); // clamped in place
	EXPECT_EQ(0, std::memcmp(guestBefore, guestAfter, sizeof(guestBefore)));
}

// CVT.W clamps a copy of fs: a dirty cached fs holding a NaN pattern keeps it.
TEST_F(EeRecFpuTest, ConversionLeavesItsSourceRegisterAlone)
{
	FpuSettings settings(Overflow | Extra, Default);
	std::mt19937 rng(52);
	EeRecSnapshot start;
	eeRecRandomSnapshot(rng, start);
	start.fpr[2] = 0x7FFFFFFF;
	// MOV.S f1, f2 (f1 cached and dirty); CVT.W f3, f1
	const EeRecSnapshot after = runRecompiled({cop1(16, 0, 2, 1, 6), cop1(16, 0, 1, 3, 36)}, start);
	EXPECT_EQ(0x7FFFFFFFu, after.fpr[1]);
	EXPECT_EQ(0x7FFFFFFFu, after.fpr[3]);
}

namespace
{
	struct TemplateCase
	{
		const char* name;
		u32 word;
		u8 fsUsage, ftUsage, accUsage;
		bool ftInRegister, ftDirty, accInRegister;
		u32 expectF3, expectF2, expectAcc;
	};

	// f1 = 1.5, f2 = 2.25 in memory, ACC = 0.5; with ftDirty f2's register holds 4.0 not yet
	// written back.
	void runTemplateCase(const TemplateCase& c)
	{
		alignas(16) static const u32 four[4] = {0x40800000, 0, 0, 0};
		recSlotsResetAll();
		eeConstKnown = eeConstFlushed = 1;
		eeFpuRegs.fpr[1] = 0x3FC00000;
		eeFpuRegs.fpr[2] = 0x40100000;
		eeFpuRegs.fpr[3] = 0xDEADBEEF;
		eeFpuRegs.acc = 0x3F000000;
		EeInstInfo info;
		eeInstInfoInit(&info);
		info.fpuUsage[1] = c.fsUsage;
		info.fpuUsage[2] = c.ftUsage;
		info.fpuUsage[32] = c.accUsage;
		EeInstInfo* saved = eeCurInstInfo;

		u8* start = eeRecNextBlockPos + 0x1000;
		xSetEmitCursor(start);
		if (c.ftInRegister)
		{
			const int t = xmmSlotAllocFpr(-1, 2, c.ftDirty ? SlotMode_Write : SlotMode_Read);
			if (c.ftDirty)
				xMOVSS_xmm_m32(t, reinterpret_cast<uptr>(four));
		}
		if (c.accInRegister)
			xmmSlotAllocFpuAcc(SlotMode_Read);
		xmmSlotsClearNeeded();
		eeCurInstInfo = &info;
		eeRegs.code = c.word;
		ConsoleCapture console;
		if (c.word == op(28))
			R5900Rec::MADD_S();
		else if (c.word == cop1(16, 2, 1, 0, 24))
			R5900Rec::ADDA_S();
		else
			R5900Rec::ADD_S();
		eeCurInstInfo = saved;
		for (int s = 0; s < 8; s++)
			xmmSlotFree(s);
		xRET();
		reinterpret_cast<void (*)()>(start)();
		recSlotsResetAll();
		EXPECT_EQ(c.expectF3, eeFpuRegs.fpr[3]) << c.name;
		EXPECT_EQ(c.expectF2, eeFpuRegs.fpr[2]) << c.name;
		EXPECT_EQ(c.expectAcc, eeFpuRegs.acc) << c.name;
		EXPECT_FALSE(console.Contains("case 4")) << c.name;
	}
}

// The template's takeovers: a dead or last-use operand's register becomes the destination's,
// written back first only when the operand is still live; a MADD.S whose ft is at its last
// use reads ACC from memory when ACC has no register.
TEST_F(EeRecFpuTest, TemplateTakesOverOperandRegistersByTheirUsage)
{
	FpuSettings settings(Overflow, Nearest);
	const u32 dead = 0x08, lastLive = 0x09, live = 0x01;
	const TemplateCase cases[] = {
		// 1.5 + 2.25 = 3.75; 1.5 + 4 = 5.5; 0.5 + 1.5 x 2.25 = 3.875; 0.5 + 6 = 6.5.
		{"fd takes a dead ft's register", op(0), live, dead, live, true, false, false, 0x40700000, 0x40100000, 0x3F000000},
		{"fd takes a live ft's register after its write-back", op(0), live, lastLive, live, true, true, false, 0x40B00000,
			0x40800000, 0x3F000000},
		{"fd takes a dead, dirty ft's register without write-back", op(0), live, dead, live, true, true, false,
			0x40B00000, 0x40100000, 0x3F000000},
		{"fd gets its own register", op(0), live, live, live, true, true, false, 0x40B00000, 0x40800000, 0x3F000000},
		{"ACC takes ft's register", cop1(16, 2, 1, 0, 24), live, lastLive, live, true, true, false, 0xDEADBEEF,
			0x40800000, 0x40B00000},
		{"MADD.S reads ACC from memory", op(28), live, lastLive, live, false, false, false, 0x40780000, 0x40100000,
			0x3F000000},
		{"MADD.S fd takes a dead ACC's register", op(28), live, live, dead, false, false, true, 0x40780000, 0x40100000,
			0x3F000000},
		{"MADD.S with a dirty ft", op(28), live, live, live, true, true, true, 0x40D00000, 0x40800000, 0x3F000000},
	};
	for (const TemplateCase& c : cases)
		runTemplateCase(c);
}

// MTC1 by where rt lives: rt's last use gives its XMM register to fpr[fs] (written back
// first, a stale fpr[fs] copy dropped); fs wanting XMM gets a register; an MMX copy is
// moved directly; each way fpr[fs] ends with rt's low word and rt is intact.
TEST_F(EeRecFpuTest, Mtc1MovesFromWhereverRtLives)
{
	FpuSettings settings(Overflow, Nearest);
	alignas(16) static const u32 value[4] = {0x41200000, 0x11111111, 0x22222222, 0x33333333};
	struct Case
	{
		const char* name;
		bool rtInXmm, rtInMmx, rtLastUse, fsWantsXmm, staleFsCopy;
		bool fsInRegisterAfter;
	};
	const Case cases[] = {
		{"rt's register relabelled", true, false, true, false, true, true},
		{"fs allocated for writing", true, false, false, true, false, true},
		{"fs only in memory", true, false, false, false, false, false},
		{"existing fs register", true, false, false, false, true, true},
		{"from MMX", false, true, false, false, false, false},
		{"from MMX into fs's register", false, true, false, true, false, true},
		{"from memory", false, false, false, false, false, false},
	};
	for (const Case& c : cases)
	{
		recSlotsResetAll();
		eeConstKnown = eeConstFlushed = 1;
		std::memset(&eeRegs.gpr[9], 0, sizeof(eeRegs.gpr[9]));
		if (!c.rtInXmm)
			std::memcpy(&eeRegs.gpr[9], value, 16);
		eeFpuRegs.fpr[7] = 0xDEADBEEF;
		EeInstInfo info;
		eeInstInfoInit(&info);
		if (c.rtLastUse)
			info.usage[9] = 0x08;
		if (c.fsWantsXmm)
			info.fpuUsage[7] = 0x21;
		EeInstInfo* saved = eeCurInstInfo;
		u8* start = eeRecNextBlockPos + 0x1000;
		xSetEmitCursor(start);
		if (c.rtInXmm)
		{
			const int x = xmmSlotAllocGpr(9, SlotMode_Write);
			xMOVAPS_xmm_m128(x, reinterpret_cast<uptr>(value));
		}
		if (c.rtInMmx)
			mmxSlotAlloc(9, SlotMode_Read);
		if (c.staleFsCopy)
			xmmSlotAllocFpr(-1, 7, SlotMode_Read | SlotMode_Write);
		xmmSlotsClearNeeded();
		mmxSlotsClearNeeded();
		eeCurInstInfo = &info;
		eeRegs.code = cop1(4, 9, 7, 0, 0);
		R5900Rec::MTC1();
		eeCurInstInfo = saved;
		EXPECT_EQ(c.fsInRegisterAfter, xmmSlotFind(7, XmmType_Fpr, 0) >= 0) << c.name;
		recFlushBeforeCall(RecFlush_XmmFree | RecFlush_MmxFree);
		xRET();
		reinterpret_cast<void (*)()>(start)();
		recSlotsResetAll();
		EXPECT_EQ(0x41200000u, eeFpuRegs.fpr[7]) << c.name;
		EXPECT_EQ(0, std::memcmp(&eeRegs.gpr[9], value, 16)) << c.name;
	}
}

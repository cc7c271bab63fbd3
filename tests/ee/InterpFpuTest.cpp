// The FPU interpreter routines: clamping, flags and special values by hand table, normal-range
// arithmetic against host IEEE single precision, moves, loads and stores; every arithmetic case
// runs under several host SSE control words and must not change with them.
#include "ConsoleCapture.h"
#include "MachineMemory.h"
#include "R5900Execute.h"

#include "ee/InterpFpu.h"
#include "ee/Vtlb.h"

#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <random>

namespace
{

enum : u32
{
	One = 0x3f800000,
	Two = 0x40000000,
	Three = 0x40400000,
	Four = 0x40800000,
	Six = 0x40c00000,
	Half = 0x3f000000,
	NegOne = 0xbf800000,
	NegFour = 0xc0800000,
	Max = 0x7f7fffff,
	NegMax = 0xff7fffff,
	Inf = 0x7f800000,
	NegInf = 0xff800000,
	QNan = 0x7fc00000,
	NegQNan = 0xffc00000,
	SNan = 0x7f800001,
	Den = 0x00000001,
	NegDen = 0x80000001,
	MinNormal = 0x00800000,
	NegZero = 0x80000000,
	Cond = 0x00800000,
	FlagO = 0x8010,
	FlagU = 0x4008,
	FlagD = 0x10020,
	FlagI = 0x20040,
};

// COP1 function codes of the S format, and the W format's CVT.S.
enum Funct : u32
{
	ADD = 0, SUB = 1, MUL = 2, DIV = 3, SQRT = 4, ABS = 5, MOV = 6, NEG = 7, RSQRT = 22,
	ADDA = 24, SUBA = 25, MULA = 26, MADD = 28, MSUB = 29, MADDA = 30, MSUBA = 31,
	CVTW = 36, MAX = 40, MIN = 41, CF = 48, CEQ = 50, CLT = 52, CLE = 54,
	CVTS = 0x100 | 32,  // the bit above the field marks the W format
};

const u32 FsReg = 1, FtReg = 2, FdReg = 3;

u32 cop1Word(u32 funct)
{
	const u32 format = funct == CVTS ? 0x46800000u : 0x46000000u;
	return format | (FtReg << 16) | (FsReg << 11) | (FdReg << 6) | (funct & 0x3f);
}

enum class Dest
{
	Fd,
	Acc,
	Condition,
};

struct FpuCase
{
	const char* what;
	Funct funct;
	u32 fs, ft, acc, fcr31In;
	u32 expect;       // fd or acc; for compares 1 or 0 for the condition bit
	u32 expectFcr31;  // the whole register afterwards
	Dest dest;
};

const FpuCase fpuCases[] = {
	{ "max + max overflows", ADD, Max, Max, 0, 0, Max, FlagO, Dest::Fd },
	{ "-max + -max overflows negative", ADD, NegMax, NegMax, 0, 0, NegMax, FlagO, Dest::Fd },
	{ "1 + 0.75 ulp rounds to nearest", ADD, One, 0x33c00000, 0, 0, 0x3f800001, 0, Dest::Fd },
	{ "infinity operand is clamped", ADD, Inf, One, 0, 0, Max, 0, Dest::Fd },
	{ "NaN operand is clamped by sign", ADD, NegQNan, NegOne, 0, 0, NegMax, 0, Dest::Fd },
	{ "denormal operands are zero", ADD, Den, Den, 0, 0, 0, 0, Dest::Fd },
	{ "+0 + -0 is +0", ADD, 0, NegZero, 0, 0, 0, 0, Dest::Fd },
	{ "1 + -1 is +0", ADD, One, NegOne, 0, 0, 0, 0, Dest::Fd },
	{ "-0 + -0 is -0", ADD, NegZero, NegZero, 0, 0, NegZero, 0, Dest::Fd },
	{ "success keeps an earlier O", ADD, One, One, 0, FlagO, Two, FlagO, Dest::Fd },
	{ "denormal difference underflows", SUB, 0x00800001, MinNormal, 0, 0, 0, FlagU, Dest::Fd },
	{ "3 - 1", SUB, Three, One, 0, 0, Two, 0, Dest::Fd },
	{ "-max - max overflows", SUB, NegMax, Max, 0, 0, NegMax, FlagO, Dest::Fd },
	{ "1 * denormal is 0 without U", MUL, One, Den, 0, 0, 0, 0, Dest::Fd },
	{ "denormal product underflows", MUL, MinNormal, Half, 0, 0, 0, FlagU, Dest::Fd },
	{ "negative denormal product", MUL, 0x80800000, Half, 0, 0, NegZero, FlagU, Dest::Fd },
	{ "product ties up to the smallest normal", MUL, MinNormal, 0x3f7fffff, 0, 0, MinNormal, 0, Dest::Fd },
	{ "max * 2 overflows", MUL, Max, Two, 0, 0, Max, FlagO, Dest::Fd },
	{ "3 * 2", MUL, Three, Two, 0, 0, Six, 0, Dest::Fd },
	{ "1 / +0", DIV, One, 0, 0, 0, Max, FlagD, Dest::Fd },
	{ "0 / 0 is invalid", DIV, 0, 0, 0, 0, Max, FlagI, Dest::Fd },
	{ "-1 / +0", DIV, NegOne, 0, 0, 0, NegMax, FlagD, Dest::Fd },
	{ "1 / -0", DIV, One, NegZero, 0, 0, NegMax, FlagD, Dest::Fd },
	{ "1 / denormal", DIV, One, Den, 0, 0, Max, FlagD, Dest::Fd },
	{ "denormal / 0 is invalid", DIV, Den, 0, 0, 0, Max, FlagI, Dest::Fd },
	{ "6 / 3", DIV, Six, Three, 0, 0, Two, 0, Dest::Fd },
	{ "1 / 3 rounds to nearest", DIV, One, Three, 0, 0, 0x3eaaaaab, 0, Dest::Fd },
	{ "overflowing quotient without flags", DIV, Max, Half, 0, 0, Max, 0, Dest::Fd },
	{ "denormal quotient without flags", DIV, MinNormal, Two, 0, 0, 0, 0, Dest::Fd },
	{ "sqrt of -4 is 2 and invalid", SQRT, 0x41100000, NegFour, 0, 0, Two, FlagI, Dest::Fd },
	{ "sqrt of -0", SQRT, One, NegZero, 0, 0, NegZero, 0, Dest::Fd },
	{ "sqrt of a negative denormal", SQRT, One, NegDen, 0, 0, NegZero, 0, Dest::Fd },
	{ "sqrt of a denormal", SQRT, One, Den, 0, 0, 0, 0, Dest::Fd },
	{ "sqrt reads ft, not fs", SQRT, 0x41100000, Four, 0, 0, Two, 0, Dest::Fd },
	{ "sqrt clears D, keeps SD", SQRT, One, Four, 0, FlagD, Two, Fcr31StickyDivide, Dest::Fd },
	{ "sqrt of infinity", SQRT, One, Inf, 0, 0, 0x5f7fffff, 0, Dest::Fd },
	{ "rsqrt 1 / sqrt 4", RSQRT, One, Four, 0, 0, Half, 0, Dest::Fd },
	{ "rsqrt 1 / sqrt 1", RSQRT, One, One, 0, 0, One, 0, Dest::Fd },
	{ "rsqrt rounds the root first", RSQRT, One, Two, 0, 0, 0x3f3504f3, 0, Dest::Fd },
	{ "rsqrt of 0", RSQRT, One, 0, 0, 0, Max, FlagD, Dest::Fd },
	{ "rsqrt of -0", RSQRT, One, NegZero, 0, 0, NegMax, FlagD, Dest::Fd },
	{ "rsqrt -1 of a denormal", RSQRT, NegOne, Den, 0, 0, NegMax, FlagD, Dest::Fd },
	{ "rsqrt of -4 is invalid", RSQRT, One, NegFour, 0, 0, Half, FlagI, Dest::Fd },
	{ "rsqrt overflow without flags", RSQRT, Max, 0x0d800000, 0, 0, Max, 0, Dest::Fd },
	{ "rsqrt keeps D", RSQRT, One, Four, 0, FlagD, Half, FlagD, Dest::Fd },
	{ "abs clears O and U", ABS, NegOne, 0, 0, FlagO | FlagU, One, 0x18, Dest::Fd },
	{ "abs keeps NaN payload", ABS, 0xff800001, 0, 0, 0, SNan, 0, Dest::Fd },
	{ "neg clears O and U", NEG, One, 0, 0, FlagO | FlagU, NegOne, 0x18, Dest::Fd },
	{ "neg of 0", NEG, 0, 0, 0, 0, NegZero, 0, Dest::Fd },
	{ "mov copies a signalling NaN", MOV, SNan, 0, 0, FlagO, SNan, FlagO, Dest::Fd },
	{ "mov copies any pattern", MOV, 0xffffffff, 0, 0, 0, 0xffffffff, 0, Dest::Fd },
	{ "max(1, 2)", MAX, One, Two, 0, FlagO | FlagU, Two, 0x18, Dest::Fd },
	{ "max(2, 1)", MAX, Two, One, 0, 0, Two, 0, Dest::Fd },
	{ "max(-0, +0) keeps fs", MAX, NegZero, 0, 0, 0, NegZero, 0, Dest::Fd },
	{ "max(0, denormal)", MAX, 0, Den, 0, 0, Den, 0, Dest::Fd },
	{ "max(NaN, 1) keeps fs", MAX, QNan, One, 0, 0, QNan, 0, Dest::Fd },
	{ "max(1, NaN) keeps fs", MAX, One, QNan, 0, 0, One, 0, Dest::Fd },
	{ "min(1, 2)", MIN, One, Two, 0, FlagO | FlagU, One, 0x18, Dest::Fd },
	{ "min(2, 1)", MIN, Two, One, 0, 0, One, 0, Dest::Fd },
	{ "min(denormal, 0)", MIN, Den, 0, 0, 0, 0, 0, Dest::Fd },
	{ "min(-denormal, 0)", MIN, NegDen, 0, 0, 0, NegDen, 0, Dest::Fd },
	{ "cvt.s of the most negative word", CVTS, 0x80000000, 0, 0, 0, 0xcf000000, 0, Dest::Fd },
	{ "cvt.s tie to even down", CVTS, 0x01000001, 0, 0, 0, 0x4b800000, 0, Dest::Fd },
	{ "cvt.s tie to even up", CVTS, 0x01000003, 0, 0, 0, 0x4b800002, 0, Dest::Fd },
	{ "cvt.s of the largest word", CVTS, 0x7fffffff, 0, 0, 0, 0x4f000000, 0, Dest::Fd },
	{ "cvt.s of -1", CVTS, 0xffffffff, 0, 0, 0, NegOne, 0, Dest::Fd },
	{ "cvt.w of 2^31 saturates", CVTW, 0x4f000000, 0, 0, 0, 0x7fffffff, 0, Dest::Fd },
	{ "cvt.w of -2^31", CVTW, 0xcf000000, 0, 0, 0, 0x80000000, 0, Dest::Fd },
	{ "cvt.w of -1.5 truncates", CVTW, 0xbfc00000, 0, 0, 0, 0xffffffff, 0, Dest::Fd },
	{ "cvt.w of 1.5 truncates", CVTW, 0x3fc00000, 0, 0, 0, 1, 0, Dest::Fd },
	{ "cvt.w of the largest below 2^31", CVTW, 0x4effffff, 0, 0, 0, 0x7fffff80, 0, Dest::Fd },
	{ "cvt.w of infinity", CVTW, Inf, 0, 0, 0, 0x7fffffff, 0, Dest::Fd },
	{ "cvt.w of -NaN", CVTW, NegQNan, 0, 0, 0, 0x80000000, 0, Dest::Fd },
	{ "cvt.w just below 1", CVTW, 0x3f7fffff, 0, 0, 0, 0, 0, Dest::Fd },
	{ "cvt.w of a denormal", CVTW, NegDen, 0, 0, 0, 0, 0, Dest::Fd },
	{ "cvt.w of 16777218", CVTW, 0x4b800001, 0, 0, 0, 0x01000002, 0, Dest::Fd },
	{ "c.f clears", CF, One, One, 0, Cond, 0, 0, Dest::Condition },
	{ "c.eq +0 -0", CEQ, 0, NegZero, 0, 0, 1, Cond, Dest::Condition },
	{ "c.eq 1 1", CEQ, One, One, 0, 0, 1, Cond, Dest::Condition },
	{ "c.eq denormal 0", CEQ, Den, 0, 0, Cond, 0, 0, Dest::Condition },
	{ "c.eq NaN NaN", CEQ, QNan, QNan, 0, Cond, 0, 0, Dest::Condition },
	{ "c.lt -1 1", CLT, NegOne, One, 0, 0, 1, Cond, Dest::Condition },
	{ "c.lt 1 -1", CLT, One, NegOne, 0, Cond, 0, 0, Dest::Condition },
	{ "c.lt 0 denormal", CLT, 0, Den, 0, 0, 1, Cond, Dest::Condition },
	{ "c.lt -0 +0", CLT, NegZero, 0, 0, 0, 0, 0, Dest::Condition },
	{ "c.lt -max -1", CLT, NegMax, NegOne, 0, 0, 1, Cond, Dest::Condition },
	{ "c.lt NaN 1", CLT, QNan, One, 0, 0, 0, 0, Dest::Condition },
	{ "c.lt -inf NaN", CLT, NegInf, QNan, 0, 0, 0, 0, Dest::Condition },
	{ "c.le 1 1", CLE, One, One, 0, 0, 1, Cond, Dest::Condition },
	{ "c.le -0 0", CLE, NegZero, 0, 0, 0, 1, Cond, Dest::Condition },
	{ "c.le 2 1", CLE, Two, One, 0, Cond, 0, 0, Dest::Condition },
	{ "c.le -2 -1", CLE, 0xc0000000, NegOne, 0, 0, 1, Cond, Dest::Condition },
	{ "adda overflows into acc", ADDA, Max, Max, 0, 0, Max, FlagO, Dest::Acc },
	{ "adda 1 + 2", ADDA, One, Two, 0, 0, Three, 0, Dest::Acc },
	{ "suba 3 - 1", SUBA, Three, One, 0, 0, Two, 0, Dest::Acc },
	{ "mula underflows into acc", MULA, MinNormal, Half, 0, 0, 0, FlagU, Dest::Acc },
	{ "madd rounds the product first", MADD, 0x3f800001, 0x3f800002, NegOne, 0, 0x34c00000, 0, Dest::Fd },
	{ "msub rounds the product first", MSUB, 0x3f800001, 0x3f800002, One, 0, 0xb4c00000, 0, Dest::Fd },
	{ "madd overflow", MADD, Max, One, Max, 0, Max, FlagO, Dest::Fd },
	{ "madd clamps acc", MADD, One, One, Inf, 0, Max, 0, Dest::Fd },
	{ "madd clamps an overflowing product", MADD, Max, Two, NegMax, 0, 0, 0, Dest::Fd },
	{ "madda rounds once", MADDA, 0x3f800001, 0x3f800002, NegOne, 0, 0x34c00001, 0, Dest::Acc },
	{ "msuba rounds once", MSUBA, 0x3f800001, 0x3f800002, One, 0, 0xb4c00001, 0, Dest::Acc },
	{ "madda keeps the exact product", MADDA, Max, Two, NegMax, 0, Max, 0, Dest::Acc },
	{ "madda of a denormal acc underflows", MADDA, 0, 0, Den, 0, 0, FlagU, Dest::Acc },
	{ "madda of an infinite acc overflows", MADDA, One, One, Inf, 0, Max, FlagO, Dest::Acc },
	{ "msuba overflows negative", MSUBA, Max, Two, 0, 0, NegMax, FlagO, Dest::Acc },
};

// Runs one case and returns fd, acc or the condition bit, with FCR31 afterwards.
std::pair<u32, u32> runCase(const FpuCase& c)
{
	eeFpuRegs.fpr[FsReg] = c.fs;
	eeFpuRegs.fpr[FtReg] = c.ft;
	eeFpuRegs.fpr[FdReg] = 0xdeadbeef;
	eeFpuRegs.acc = c.acc;
	eeFpuRegs.fcr[31] = c.fcr31In;
	r5900Execute(cop1Word(c.funct));
	switch (c.dest)
	{
		case Dest::Acc: return { eeFpuRegs.acc, eeFpuRegs.fcr[31] };
		case Dest::Condition: return { (eeFpuRegs.fcr[31] & Cond) ? 1u : 0u, eeFpuRegs.fcr[31] };
		default: return { eeFpuRegs.fpr[FdReg], eeFpuRegs.fcr[31] };
	}
}

class InterpFpuTest : public ::testing::Test
{
protected:
	void SetUp() override
	{
		std::memset(&eeRegs, 0, sizeof(eeRegs));
		std::memset(&eeFpuRegs, 0, sizeof(eeFpuRegs));
	}
};

u32 floatBits(float f)
{
	u32 bits;
	std::memcpy(&bits, &f, 4);
	return bits;
}

float bitsFloat(u32 bits)
{
	float f;
	std::memcpy(&f, &bits, 4);
	return f;
}

} // namespace

TEST_F(InterpFpuTest, EdgeCasesGiveExactValuesAndFlagsUnderEveryHostControlWord)
{
	for (const u32 mxcsr : hostControlWords)
	{
		for (const FpuCase& c : fpuCases)
		{
			std::pair<u32, u32> got;
			{
				HostControlWordScope scope(mxcsr);
				got = runCase(c);
				EXPECT_EQ(mxcsr, _mm_getcsr() & ~0x3fu) << c.what << ": the control word is restored";
			}
			EXPECT_EQ(c.expect, got.first) << c.what << std::hex << " mxcsr " << mxcsr << " got " << got.first;
			EXPECT_EQ(c.expectFcr31, got.second) << c.what << std::hex << " mxcsr " << mxcsr << " fcr31 " << got.second;
		}
	}
}

TEST_F(InterpFpuTest, DestinationMayNameASource)
{
	eeFpuRegs.fpr[FsReg] = Three;
	eeFpuRegs.fpr[FtReg] = Two;
	r5900Execute(0x46000000u | (FtReg << 16) | (FsReg << 11) | (FsReg << 6) | MUL);
	EXPECT_EQ(Six, eeFpuRegs.fpr[FsReg]);
}

// Normal-range operands whose results stay normal: the instruction must equal the host's IEEE
// single-precision result with round to nearest, computed here under the default control word.
TEST_F(InterpFpuTest, NormalRangeArithmeticMatchesHostSinglePrecision)
{
	std::mt19937 rng(1234);
	std::uniform_int_distribution<u32> mantissa(0, 0x7fffff);
	std::uniform_int_distribution<u32> exponent(127 - 40, 127 + 40);
	std::uniform_int_distribution<u32> sign(0, 1);
	auto randomNormal = [&](bool positive) {
		return ((positive ? 0 : sign(rng)) << 31) | (exponent(rng) << 23) | mantissa(rng);
	};
	struct Reference
	{
		Funct funct;
		bool positiveFt;
		Dest dest;
		float (*host)(float fs, float ft, float acc);
	};
	const Reference references[] = {
		{ ADD, false, Dest::Fd, [](float s, float t, float) { return s + t; } },
		{ SUB, false, Dest::Fd, [](float s, float t, float) { return s - t; } },
		{ MUL, false, Dest::Fd, [](float s, float t, float) { return s * t; } },
		{ DIV, false, Dest::Fd, [](float s, float t, float) { return s / t; } },
		{ SQRT, true, Dest::Fd, [](float, float t, float) { return std::sqrt(t); } },
		{ RSQRT, true, Dest::Fd, [](float s, float t, float) { return s / std::sqrt(t); } },
		{ ADDA, false, Dest::Acc, [](float s, float t, float) { return s + t; } },
		{ SUBA, false, Dest::Acc, [](float s, float t, float) { return s - t; } },
		{ MULA, false, Dest::Acc, [](float s, float t, float) { return s * t; } },
		{ MADD, false, Dest::Fd, [](float s, float t, float a) { return a + s * t; } },
		{ MSUB, false, Dest::Fd, [](float s, float t, float a) { return a - s * t; } },
		{ MADDA, false, Dest::Acc, [](float s, float t, float a) { return float(double(a) + double(s) * double(t)); } },
		{ MSUBA, false, Dest::Acc, [](float s, float t, float a) { return float(double(a) - double(s) * double(t)); } },
	};
	int checked = 0;
	for (int round = 0; round < 2000; round++)
	{
		for (const Reference& ref : references)
		{
			const u32 fs = randomNormal(false), ft = randomNormal(ref.positiveFt), acc = randomNormal(false);
			const u32 expect = floatBits(ref.host(bitsFloat(fs), bitsFloat(ft), bitsFloat(acc)));
			const u32 exp = (expect >> 23) & 0xff;
			if (exp == 0 || exp == 0xff)
				continue;  // outside the normal range the clamping rules take over
			const FpuCase c = { "random", ref.funct, fs, ft, acc, 0, 0, 0, ref.dest };
			for (const u32 mxcsr : hostControlWords)
			{
				std::pair<u32, u32> got;
				{
					HostControlWordScope scope(mxcsr);
					got = runCase(c);
				}
				ASSERT_EQ(expect, got.first) << std::hex << "funct " << ref.funct << " fs " << fs << " ft " << ft
											 << " acc " << acc << " mxcsr " << mxcsr;
				ASSERT_EQ(0u, got.second);
				checked++;
			}
		}
	}
	EXPECT_GT(checked, 80000);
}

TEST_F(InterpFpuTest, ConversionsMatchHostIntegerConversion)
{
	std::mt19937 rng(99);
	for (int i = 0; i < 20000; i++)
	{
		const s32 value = static_cast<s32>(rng()) >> (rng() % 32);
		const u32 expectFloat = floatBits(static_cast<float>(value));
		const FpuCase toFloat = { "cvt.s", CVTS, static_cast<u32>(value), 0, 0, 0, 0, 0, Dest::Fd };
		const u32 gotFloat = runCase(toFloat).first;
		ASSERT_EQ(expectFloat, gotFloat) << value;
		const FpuCase toWord = { "cvt.w", CVTW, gotFloat, 0, 0, 0, 0, 0, Dest::Fd };
		u32 gotWord;
		{
			HostControlWordScope scope(0xffc0);
			gotWord = runCase(toWord).first;
		}
		const float f = bitsFloat(gotFloat);
		const s32 expectWord = f >= 2147483648.0f ? 0x7fffffff : static_cast<s32>(f);
		ASSERT_EQ(static_cast<u32>(expectWord), gotWord) << f;
	}
}

TEST_F(InterpFpuTest, MovesSignExtendAndIgnoreMissingControlRegisters)
{
	const u32 rt = 4;
	eeFpuRegs.fpr[FsReg] = 0x80000001;
	r5900Execute(0x44000000u | (rt << 16) | (FsReg << 11));  // MFC1
	EXPECT_EQ(0xffffffff80000001ull, eeRegs.gpr[rt].UD[0]);

	eeRegs.gpr[rt].UD[0] = 0x123456789abcdef0ull;
	r5900Execute(0x44800000u | (rt << 16) | (5 << 11));  // MTC1 to f5
	EXPECT_EQ(0x9abcdef0u, eeFpuRegs.fpr[5]);

	r5900Execute(0x44000000u | (0 << 16) | (FsReg << 11));  // MFC1 to r0
	EXPECT_EQ(0u, eeRegs.gpr[0].UD[0]);

	eeFpuRegs.fcr[0] = 0x2e00;
	eeFpuRegs.fcr[31] = 0x81000001;
	eeFpuRegs.fcr[5] = 0x55;
	r5900Execute(0x44400000u | (rt << 16) | (31 << 11));  // CFC1 from FCR31
	EXPECT_EQ(0xffffffff81000001ull, eeRegs.gpr[rt].UD[0]);
	r5900Execute(0x44400000u | (rt << 16) | (0 << 11));  // CFC1 from FCR0
	EXPECT_EQ(0x2e00ull, eeRegs.gpr[rt].UD[0]);
	r5900Execute(0x44400000u | (rt << 16) | (5 << 11));  // CFC1 from a missing register
	EXPECT_EQ(0x2e00ull, eeRegs.gpr[rt].UD[0]);

	eeRegs.gpr[rt].UD[0] = 0xffffffff0003c078ull;
	r5900Execute(0x44c00000u | (rt << 16) | (0 << 11));  // CTC1 to FCR0 is ignored
	EXPECT_EQ(0x2e00u, eeFpuRegs.fcr[0]);
	r5900Execute(0x44c00000u | (rt << 16) | (31 << 11));  // CTC1 writes every bit, sticky ones too
	EXPECT_EQ(0x0003c078u, eeFpuRegs.fcr[31]);
}

TEST_F(InterpFpuTest, LoadsAndStoresGoThroughTheMemoryMap)
{
	MachineMemory::Reset();
	const u32 base = 6;
	eeRegs.gpr[base].UD[0] = 0xffffffff80100010ull;  // kseg0, sign-extended as MIPS keeps it
	vtlbWrite32(0x80100008, 0x40490fdb);
	r5900Execute((49u << 26) | (base << 21) | (7 << 16) | 0xfff8);  // LWC1 f7, -8(base)
	EXPECT_EQ(0x40490fdbu, eeFpuRegs.fpr[7]);

	eeFpuRegs.fpr[8] = SNan;
	r5900Execute((57u << 26) | (base << 21) | (8 << 16) | 0x0004);  // SWC1 f8, 4(base)
	EXPECT_EQ(SNan, vtlbRead32(0x00100014));  // the same RAM through the unmapped segment
}

TEST_F(InterpFpuTest, MisalignedLoadsAndStoresAreLoggedAndSkipped)
{
	MachineMemory::Reset();
	ConsoleCapture console;
	const u32 base = 6;
	eeRegs.gpr[base].UD[0] = 0x80100002;
	vtlbWrite32(0x80100000, 0x11111111);
	vtlbWrite32(0x80100004, 0x22222222);
	eeFpuRegs.fpr[7] = One;
	r5900Execute((49u << 26) | (base << 21) | (7 << 16) | 0);
	EXPECT_EQ(One, eeFpuRegs.fpr[7]);
	EXPECT_TRUE(console.Contains("FPU (LWC1 Opcode): Invalid Unaligned Memory Address"));
	r5900Execute((57u << 26) | (base << 21) | (7 << 16) | 0);
	EXPECT_EQ(0x11111111u, vtlbRead32(0x80100000));
	EXPECT_EQ(0x22222222u, vtlbRead32(0x80100004));
	EXPECT_TRUE(console.Contains("FPU (SWC1 Opcode): Invalid Unaligned Memory Address"));
}

TEST_F(InterpFpuTest, ClampMapsSpecialPatterns)
{
	const std::pair<u32, u32> cases[] = {
		{ 0, 0 }, { NegZero, NegZero }, { Den, 0 }, { 0x807fffff, NegZero }, { Inf, Max }, { NegInf, NegMax },
		{ QNan, Max }, { 0xffffffff, NegMax }, { SNan, Max }, { One, One }, { MinNormal, MinNormal }, { Max, Max },
	};
	for (const auto& c : cases)
		EXPECT_EQ(c.second, fpuClamp(c.first)) << std::hex << c.first;
}

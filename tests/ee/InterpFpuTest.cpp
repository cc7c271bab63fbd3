// The FPU interpreter routines: clamping, flags and special values by hand table, normal-range
// arithmetic against host IEEE single precision, moves, loads and stores; every arithmetic case
// runs under several host SSE control words and must not change with them.
#include "ConsoleCapture.h"
#include "GuestMachine.h"
#include "MachineMemory.h"
#include "R5900Execute.h"

#include "../guest/ee/FpuCases.h"
#include "ee/InterpFpu.h"
#include "ee/Vtlb.h"

#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <random>

namespace
{

// The fixed u32 underlying type lets these names mix with raw register words; a pattern such as
// NegZero needs bit 31, which a signed type would turn into a negative number.
enum : u32
{
	One = F_ONE,
	Two = F_TWO,
	Three = F_THREE,
	Six = F_SIX,
	SNan = F_SNAN,
	Max = F_MAX,
	NegMax = F_NEG_MAX,
	Inf = F_INF,
	NegInf = F_NEG_INF,
	QNan = F_QNAN,
	Den = F_DEN,
	MinNormal = F_MIN_NORMAL,
	NegZero = F_NEG_ZERO,
	Cond = F_COND,
};

// Three different registers, so that a result left in fd cannot be mistaken for an operand;
// DestinationMayNameASource covers the overlapping form.
const u32 FsReg = 1, FtReg = 2, FdReg = 3;

// Encodes a register-form COP1 instruction on the three fixed registers. A funct of 0 gives
// 0x46000000 | 2 << 16 | 1 << 11 | 3 << 6 = 0x460208c0.
u32 cop1Word(u32 funct)
{
	// CVT.S reads its source as an integer word, so its format field is 20 (W); the others take
	// single operands, format 16 (S).
	const u32 format = funct == CVTS ? 0x46800000u : 0x46000000u;
	return format | (FtReg << 16) | (FsReg << 11) | (FdReg << 6) | (funct & 0x3f);
}

// One instruction with its complete FPU input state. Tests that work out their own expected value
// put 0 in expect and expectFcr31, which runCase never reads.
struct FpuCase
{
	const char* what;
	FpuInstruction funct;
	u32 fs, ft, acc, fcr31In;
	u32 expect;       // fd or acc; for compares 1 or 0 for the condition bit
	u32 expectFcr31;  // the whole register afterwards
	FpuDestination dest;
};

// The guest program's results are matched to this array by index and count, so the order of
// FPU_EDGE_CASES is part of the contract with InterpFpuGuest.
const FpuCase fpuCases[] = {
#define FPU_CASE_RECORD(what, op, fs, ft, acc, fcr31In, expect, expectFcr31, dest) { what, op, fs, ft, acc, fcr31In, expect, expectFcr31, dest },
	FPU_EDGE_CASES(FPU_CASE_RECORD)
#undef FPU_CASE_RECORD
};

// Runs one case and returns fd, acc or the condition bit, with FCR31 afterwards.
std::pair<u32, u32> runCase(const FpuCase& c)
{
	eeFpuRegs.fpr[FsReg] = c.fs;
	eeFpuRegs.fpr[FtReg] = c.ft;
	// A marker: an instruction that fails to write fd returns this value instead of a plausible
	// result left by the previous case.
	eeFpuRegs.fpr[FdReg] = 0xdeadbeef;
	eeFpuRegs.acc = c.acc;
	eeFpuRegs.fcr[31] = c.fcr31In;
	r5900Execute(cop1Word(c.funct));
	switch (c.dest)
	{
		// Accumulator forms leave fd alone, so the result has to be taken from where the case says
		// it goes.
		case ACC: return { eeFpuRegs.acc, eeFpuRegs.fcr[31] };
		case COND: return { (eeFpuRegs.fcr[31] & Cond) ? 1u : 0u, eeFpuRegs.fcr[31] };
		default: return { eeFpuRegs.fpr[FdReg], eeFpuRegs.fcr[31] };
	}
}

// The register files are globals, so each test starts from zeroed ones. Guest memory is not reset
// here: tests that load or store call MachineMemory::Reset themselves.
class InterpFpuTest : public ::testing::Test
{
protected:
	void SetUp() override
	{
		std::memset(&eeRegs, 0, sizeof(eeRegs));
		std::memset(&eeFpuRegs, 0, sizeof(eeFpuRegs));
	}
};

// Results are compared as bit patterns because float comparison would treat -0 and +0 as equal and
// a NaN as unequal to itself.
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

// Normal-range operands whose results stay normal must give the host's IEEE single-precision
// result with round to nearest, computed under the default control word.
struct Reference
{
	FpuInstruction funct;
	// Set for the square root forms: the host gives NaN for a negative operand, which is no
	// reference for a normal result.
	bool positiveFt;
	FpuDestination dest;
	float (*host)(float fs, float ft, float acc);
};
// MADD and MSUB are written with a single-precision product, while MADDA and MSUBA multiply in
// double, where the 48-bit product of two 24-bit significands is exact, and narrow only the sum.
// Sums close to a rounding tie are left to the exact table in AccumulatingMultiplyAddRoundsOnce.
const Reference hostReferences[] = {
	{ ADD, false, FD, [](float s, float t, float) { return s + t; } },
	{ SUB, false, FD, [](float s, float t, float) { return s - t; } },
	{ MUL, false, FD, [](float s, float t, float) { return s * t; } },
	{ DIV, false, FD, [](float s, float t, float) { return s / t; } },
	{ SQRT, true, FD, [](float, float t, float) { return std::sqrt(t); } },
	{ RSQRT, true, FD, [](float s, float t, float) { return s / std::sqrt(t); } },
	{ ADDA, false, ACC, [](float s, float t, float) { return s + t; } },
	{ SUBA, false, ACC, [](float s, float t, float) { return s - t; } },
	{ MULA, false, ACC, [](float s, float t, float) { return s * t; } },
	{ MADD, false, FD, [](float s, float t, float a) { return a + s * t; } },
	{ MSUB, false, FD, [](float s, float t, float a) { return a - s * t; } },
	{ MADDA, false, ACC, [](float s, float t, float a) { return float(double(a) + double(s) * double(t)); } },
	{ MSUBA, false, ACC, [](float s, float t, float a) { return float(double(a) - double(s) * double(t)); } },
};

// Returns null for an operation without a host reference; the guest test asserts on that before it
// uses the pointer.
const Reference* referenceFor(FpuInstruction op)
{
	for (const Reference& ref : hostReferences)
		if (ref.funct == op)
			return &ref;
	return nullptr;
}

// Exponent 0 covers zeros and denormals, 0xff infinities and NaNs. Max-sized host values such as
// 0x7f7fffff, exponent 254, still count as normal.
bool isNormal(u32 bits)
{
	const u32 exp = (bits >> 23) & 0xff;
	return exp != 0 && exp != 0xff;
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
				// The inner block keeps the altered control word away from the value comparisons
				// and their message formatting below.
				HostControlWordScope scope(mxcsr);
				got = runCase(c);
				// The mask drops the six MXCSR exception flags, which arithmetic may raise;
				// rounding, flush and mask bits must come back unchanged.
				EXPECT_EQ(mxcsr, _mm_getcsr() & ~0x3fu) << c.what << ": the control word is restored";
			}
			EXPECT_EQ(c.expect, got.first) << c.what << std::hex << " mxcsr " << mxcsr << " got " << got.first;
			EXPECT_EQ(c.expectFcr31, got.second) << c.what << std::hex << " mxcsr " << mxcsr << " fcr31 " << got.second;
		}
	}
}

// Sums just off a halfway point between two singles, where rounding to double first would land
// on the tie; the expected values come from exact fractions.
TEST_F(InterpFpuTest, AccumulatingMultiplyAddRoundsOnce)
{
	struct Case
	{
		FpuInstruction funct;
		u32 acc, fs, ft, expect;
	};
	// For example, acc 1 plus a product of 2^-24 + 2^-60 lies just above the tie and rounds to 1 +
	// 2^-23. Going through double loses the 2^-60, and the remaining tie rounds to even, giving 1.
	const Case cases[] = {
#include "FpuMultiplyAddTable.inc"
	};
	for (const u32 mxcsr : hostControlWords)
	{
		for (const Case& t : cases)
		{
			// The table lists acc before fs and ft, whereas FpuCase has it after them, so the
			// fields are passed by name and not in table order.
			const FpuCase c = { "table", t.funct, t.fs, t.ft, t.acc, 0, 0, 0, ACC };
			std::pair<u32, u32> got;
			{
				HostControlWordScope scope(mxcsr);
				got = runCase(c);
			}
			EXPECT_EQ(t.expect, got.first) << std::hex << "funct " << t.funct << " acc " << t.acc << " fs " << t.fs
										   << " ft " << t.ft << " mxcsr " << mxcsr;
			EXPECT_EQ(0u, got.second);
		}
	}
}

TEST_F(InterpFpuTest, DestinationMayNameASource)
{
	eeFpuRegs.fpr[FsReg] = Three;
	eeFpuRegs.fpr[FtReg] = Two;
	// The fd field repeats FsReg, which cop1Word cannot express. The product 3 * 2 must be formed
	// before the write replaces the operand.
	r5900Execute(0x46000000u | (FtReg << 16) | (FsReg << 11) | (FsReg << 6) | MUL);
	EXPECT_EQ(Six, eeFpuRegs.fpr[FsReg]);
}

TEST_F(InterpFpuTest, NormalRangeArithmeticMatchesHostSinglePrecision)
{
	// A fixed seed makes a failing operand set come up again on the next run.
	std::mt19937 rng(1234);
	std::uniform_int_distribution<u32> mantissa(0, 0x7fffff);
	// Operands lie between 2^-40 and 2^41, so products stay below 2^82 and quotients above 2^-81,
	// far from overflow and underflow in single precision.
	std::uniform_int_distribution<u32> exponent(127 - 40, 127 + 40);
	std::uniform_int_distribution<u32> sign(0, 1);
	auto randomNormal = [&](bool positive) {
		return ((positive ? 0 : sign(rng)) << 31) | (exponent(rng) << 23) | mantissa(rng);
	};
	int checked = 0;
	for (int round = 0; round < 2000; round++)
	{
		for (const Reference& ref : hostReferences)
		{
			const u32 fs = randomNormal(false), ft = randomNormal(ref.positiveFt), acc = randomNormal(false);
			// Computed before any HostControlWordScope is entered, so the reference keeps the
			// host's default rounding whatever word the instruction runs under.
			const u32 expect = floatBits(ref.host(bitsFloat(fs), bitsFloat(ft), bitsFloat(acc)));
			if (!isNormal(expect))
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
	// Guards against a loop that skips nearly everything. Each control word gives at most 2000 *
	// 13 = 26000 checks, so passing takes at least four of them.
	EXPECT_GT(checked, 80000);
}

TEST_F(InterpFpuTest, ConversionsMatchHostIntegerConversion)
{
	std::mt19937 rng(99);
	for (int i = 0; i < 20000; i++)
	{
		// The random shift spreads the magnitudes; without it nearly all values would be close to
		// the 32-bit limits and small integers would hardly occur.
		const s32 value = static_cast<s32>(rng()) >> (rng() % 32);
		const u32 expectFloat = floatBits(static_cast<float>(value));
		const FpuCase toFloat = { "cvt.s", CVTS, static_cast<u32>(value), 0, 0, 0, 0, 0, FD };
		const u32 gotFloat = runCase(toFloat).first;
		ASSERT_EQ(expectFloat, gotFloat) << value;
		const FpuCase toWord = { "cvt.w", CVTW, gotFloat, 0, 0, 0, 0, 0, FD };
		u32 gotWord;
		{
			// This word selects rounding toward zero and flushes denormals; the conversion to an
			// integer must not depend on it.
			HostControlWordScope scope(0xffc0);
			gotWord = runCase(toWord).first;
		}
		const float f = bitsFloat(gotFloat);
		// 0x7fffffff becomes 2^31 as a single, which no s32 holds and whose cast is undefined in
		// C++, so the expected value saturates. The lower end needs no such case, since -2^31 is
		// exact in both types.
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
	// Planted in the unimplemented register so that a read that wrongly returned it would show.
	eeFpuRegs.fcr[5] = 0x55;
	r5900Execute(0x44400000u | (rt << 16) | (31 << 11));  // CFC1 from FCR31
	EXPECT_EQ(0xffffffff81000001ull, eeRegs.gpr[rt].UD[0]);
	r5900Execute(0x44400000u | (rt << 16) | (0 << 11));  // CFC1 from FCR0
	EXPECT_EQ(0x2e00ull, eeRegs.gpr[rt].UD[0]);
	// The expected value is the one the FCR0 read just left in rt, so the order of these two reads
	// matters.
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
	// Offset -8 gives 0x80100008, physical 0x00100008; the store below reaches physical
	// 0x00100014.
	eeRegs.gpr[base].UD[0] = 0xffffffff80100010ull;  // kseg0, sign-extended as MIPS keeps it
	vtlbWrite32(0x80100008, 0x40490fdb);
	r5900Execute((49u << 26) | (base << 21) | (7 << 16) | 0xfff8);  // LWC1 f7, -8(base)
	EXPECT_EQ(0x40490fdbu, eeFpuRegs.fpr[7]);

	// fpuClamp would turn this pattern into Max, so it reaches memory intact only if the store
	// copies raw bits.
	eeFpuRegs.fpr[8] = SNan;
	r5900Execute((57u << 26) | (base << 21) | (8 << 16) | 0x0004);  // SWC1 f8, 4(base)
	EXPECT_EQ(SNan, vtlbRead32(0x00100014));  // the same RAM through the unmapped segment
}

TEST_F(InterpFpuTest, LoadThatRaisesATlbMissLeavesItsRegister)
{
	MachineMemory::Reset();
	ConsoleCapture console;
	const u32 base = 6;
	// With Status zeroed by the fixture, EXL and BEV are clear and the miss goes to the refill
	// vector at 0x80000000, replacing this pc.
	eeRegs.pc = 0x00100010;
	eeRegs.gpr[base].UD[0] = 0xffffffffb8000000ull;  // unconnected physical space, through kseg1
	eeFpuRegs.fpr[7] = One;
	r5900Execute((49u << 26) | (base << 21) | (7 << 16) | 0);  // LWC1 f7, 0(base)
	EXPECT_TRUE(console.Contains("cpuTlbMiss"));
	EXPECT_EQ(0x80000000u, eeRegs.pc);
	EXPECT_EQ(One, eeFpuRegs.fpr[7]);
}

TEST_F(InterpFpuTest, MisalignedLoadsAndStoresAreLoggedAndSkipped)
{
	MachineMemory::Reset();
	ConsoleCapture console;
	const u32 base = 6;
	eeRegs.gpr[base].UD[0] = 0x80100002;
	// Both words around the address are filled, because an unchecked store at offset 2 would alter
	// the upper half of one and the lower half of the other.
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
	// Denormals become a zero and infinities and NaNs the largest finite value, each keeping its
	// sign; both ends of the normal range pass unchanged.
	const std::pair<u32, u32> cases[] = {
		{ 0, 0 }, { NegZero, NegZero }, { Den, 0 }, { 0x807fffff, NegZero }, { Inf, Max }, { NegInf, NegMax },
		{ QNan, Max }, { 0xffffffff, NegMax }, { SNan, Max }, { One, One }, { MinNormal, MinNormal }, { Max, Max },
	};
	for (const auto& c : cases)
		EXPECT_EQ(c.second, fpuClamp(c.first)) << std::hex << c.first;
}

// The same edge cases and pseudo-random normal-range arithmetic as a guest program, run by the
// interpreter under the default and the configured host control word.
TEST(InterpFpuGuest, EdgeCasesAndNormalArithmeticMatchOnTheInterpreter)
{
	for (const u32 mxcsr : { 0x1f80u, 0xffc0u })
	{
		GuestMachine machine("fpu_guest");
		GuestMachine::Outcome outcome;
		{
			HostControlWordScope scope(mxcsr);
			outcome = machine.Run();
		}
		ASSERT_EQ(GuestMachine::Outcome::Done, outcome);
		// Result layout: word 0 is the case count, then come value, FCR31 and a was-run flag for
		// each case, so case 1 uses words 4 to 6. The arithmetic record count follows at 1 + 3 *
		// edgeCount.
		const u32 edgeCount = machine.ResultWord(0);
		ASSERT_EQ(sizeof(fpuCases) / sizeof(fpuCases[0]), edgeCount);
		u32 ran = 0;
		for (u32 i = 0; i < edgeCount; i++)
		{
			const FpuCase& c = fpuCases[i];
			if (!machine.ResultWord(3 + 3 * i))
				continue;  // needs an accumulator value no instruction can set or read back
			ran++;
			EXPECT_EQ(c.expect, machine.ResultWord(1 + 3 * i)) << c.what << std::hex << " mxcsr " << mxcsr;
			EXPECT_EQ(c.expectFcr31, machine.ResultWord(2 + 3 * i)) << c.what << std::hex << " mxcsr " << mxcsr;
		}
		// At most seven cases may be left out, so a guest that skipped its table would not pass.
		EXPECT_GT(ran, edgeCount - 8);

		const u32 base = 1 + 3 * edgeCount;
		const u32 records = machine.ResultWord(base);
		ASSERT_GT(records, 1000u);
		u32 compared = 0;
		for (u32 n = 0; n < records; n++)
		{
			// Six words per record: operation, fs, ft, acc, result and FCR31. The guest supplies
			// its operands, and the host recomputes the result from them.
			const u32 w = base + 1 + 6 * n;
			const FpuInstruction op = static_cast<FpuInstruction>(machine.ResultWord(w));
			const u32 fs = machine.ResultWord(w + 1), ft = machine.ResultWord(w + 2), acc = machine.ResultWord(w + 3);
			const Reference* ref = referenceFor(op);
			ASSERT_NE(nullptr, ref) << op;
			const u32 expect = floatBits(ref->host(bitsFloat(fs), bitsFloat(ft), bitsFloat(acc)));
			if (!isNormal(expect))
				continue;
			compared++;
			ASSERT_EQ(expect, machine.ResultWord(w + 4)) << std::hex << "op " << op << " fs " << fs << " ft " << ft << " acc " << acc;
			ASSERT_EQ(0u, machine.ResultWord(w + 5)) << std::hex << "op " << op << " fs " << fs << " ft " << ft;
		}
		EXPECT_GT(compared, records * 9 / 10);
	}
}

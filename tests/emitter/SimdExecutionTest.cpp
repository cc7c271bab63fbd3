// Emitted SIMD, x87 and MMX code run in place and checked against host arithmetic,
// including rounding under LDMXCSR and MMX handing the FPU back through EMMS.
#include "EmitterHarness.h"

#include <gtest/gtest.h>

#include <xmmintrin.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

using namespace EmitterHarness;

namespace
{
	union alignas(16) Vec
	{
		s32 I[4];
		u32 U[4];
		float F[4];
		s8 B[16];
		u64 Q[2];
	};

	uptr At(const void* p)
	{
		return reinterpret_cast<uptr>(p);
	}

	// The features of this host, found by the emitter's own detection.
	const HostCpuInfo& Host()
	{
		static HostCpuInfo info;
		info.Identify();
		return info;
	}

	// Runs code that loads a and b into xmm0 and xmm1, applies op and stores xmm0.
	Vec RunBinary(const Vec& a, const Vec& b, void (*op)())
	{
		static Vec in0, in1, out;
		in0 = a;
		in1 = b;
		std::memset(&out, 0xCC, sizeof(out));
		ExecutablePage page;
		page.Begin();
		xMOVAPS_xmm_m128(0, At(&in0));
		xMOVAPS_xmm_m128(1, At(&in1));
		op();
		xMOVAPS_m128_xmm(At(&out), 0);
		page.End();
		page.Call();
		return out;
	}

	const Vec IntsA = {{5, -7, INT_MAX, INT_MIN}};
	const Vec IntsB = {{-3, -9, 1, -1}};
} // namespace

TEST(EmitterSimdExecutionTest, PackedIntegerOperations)
{
	const Vec sum = RunBinary(IntsA, IntsB, [] { xPADDD_xmm_xmm(0, 1); });
	for (int i = 0; i < 4; i++)
		EXPECT_EQ(sum.U[i], IntsA.U[i] + IntsB.U[i]) << "lane " << i;

	// PSHUFD 0x1B reverses the lanes; 0x55 broadcasts lane 1.
	const Vec reversed = RunBinary(IntsA, IntsB, [] { xPSHUFD_xmm_xmm_imm8(0, 0, 0x1B); });
	const Vec broadcast = RunBinary(IntsA, IntsB, [] { xPSHUFD_xmm_xmm_imm8(0, 1, 0x55); });
	for (int i = 0; i < 4; i++)
	{
		EXPECT_EQ(reversed.I[i], IntsA.I[3 - i]);
		EXPECT_EQ(broadcast.I[i], IntsB.I[1]);
	}

	if (!(Host().FeatureBits & HostCpu_SSE41))
		GTEST_SKIP() << "the host lacks SSE4.1 (PMINSD, PMOVSXBD)";
	const Vec minimum = RunBinary(IntsA, IntsB, [] { xPMINSD_xmm_xmm(0, 1); });
	for (int i = 0; i < 4; i++)
		EXPECT_EQ(minimum.I[i], std::min(IntsA.I[i], IntsB.I[i])) << "lane " << i;

	// PMOVSXBD sign-extends the four low bytes of memory.
	static const s8 bytes[4] = {-128, -1, 0, 127};
	static Vec out;
	ExecutablePage page;
	page.Begin();
	xForm_PMOVSX.EmitBDXmmMem(xmm2, xMem32::FromAddress(At(bytes)));
	xMOVAPS_m128_xmm(At(&out), 2);
	page.End();
	page.Call();
	for (int i = 0; i < 4; i++)
		EXPECT_EQ(out.I[i], bytes[i]) << "lane " << i;
}

TEST(EmitterSimdExecutionTest, FloatShufflesAndConversions)
{
	const Vec a = {.F = {1.5f, -2.5f, 3.75f, -1e30f}};
	const Vec b = {.F = {10.f, 20.f, 30.f, 40.f}};
	// SHUFPS 0x4E: lanes 2, 3 of the destination, then lanes 0, 1 of the source.
	const Vec shuffled = RunBinary(a, b, [] { xSHUFPS_xmm_xmm_imm8(0, 1, 0x4E); });
	const float expected[4] = {a.F[2], a.F[3], b.F[0], b.F[1]};
	for (int i = 0; i < 4; i++)
		EXPECT_EQ(shuffled.F[i], expected[i]) << "lane " << i;

	// CVTTPS2DQ truncates toward zero; an out-of-range value gives the integer indefinite.
	const Vec truncated = RunBinary(a, b, [] { xCVTTPS2DQ_xmm_xmm(0, 0); });
	EXPECT_EQ(truncated.I[0], 1);
	EXPECT_EQ(truncated.I[1], -2);
	EXPECT_EQ(truncated.I[2], 3);
	EXPECT_EQ(truncated.U[3], 0x80000000u);

	const Vec product = RunBinary(a, b, [] { xMULPS_xmm_xmm(0, 1); });
	for (int i = 0; i < 4; i++)
		EXPECT_EQ(product.F[i], a.F[i] * b.F[i]) << "lane " << i;
}

TEST(EmitterSimdExecutionTest, MovqClearsTheUpperHalf)
{
	Vec ones;
	std::memset(&ones, 0xFF, sizeof(ones));
	ones.Q[0] = 0x0123456789ABCDEFull;
	const Vec moved = RunBinary(ones, ones, [] { xMOVQ_xmm_xmm(0, 0); });
	EXPECT_EQ(moved.Q[0], 0x0123456789ABCDEFull);
	EXPECT_EQ(moved.Q[1], 0u);
	// The dropped self-moves really change nothing.
	const Vec kept = RunBinary(ones, ones, [] {
		xMOVAPS_xmm_xmm(0, 0);
		xMOVSS_xmm_xmm(0, 0);
	});
	EXPECT_EQ(kept.Q[1], ~0ull);
}

TEST(EmitterSimdExecutionTest, RoundingFollowsLdmxcsrAndMxcsrComesBack)
{
	const u32 saved = _mm_getcsr();
	static u32 savedWord, modeWord;
	static float one = 1.0f, minusOne = -1.0f, three = 3.0f, quotients[2];
	savedWord = saved;
	float seen[4][2];
	for (u32 mode = 0; mode < 4; mode++)
	{
		modeWord = MxcsrWord(saved).ClearFlags().WithRoundingMode(mode).bitmask;
		ExecutablePage page;
		page.Begin();
		xLDMXCSR_mem(xMem32::FromAddress(At(&modeWord)));
		xMOVSS_xmm_m32(0, At(&one));
		xDIVSS_xmm_m32(0, At(&three));
		xMOVSS_m32_xmm(At(&quotients[0]), 0);
		xMOVSS_xmm_m32(1, At(&minusOne));
		xDIVSS_xmm_m32(1, At(&three));
		xMOVSS_m32_xmm(At(&quotients[1]), 1);
		xLDMXCSR_mem(xMem32::FromAddress(At(&savedWord)));
		page.End();
		page.Call();
		EXPECT_EQ(_mm_getcsr(), saved) << "the emitted code restores MXCSR";

		// The host's own division under the same mode.
		_mm_setcsr(modeWord);
		volatile float x = one, y = minusOne, d = three;
		const float hostPositive = x / d, hostNegative = y / d;
		_mm_setcsr(saved);
		EXPECT_EQ(quotients[0], hostPositive) << MxcsrRoundingModeName(mode);
		EXPECT_EQ(quotients[1], hostNegative) << MxcsrRoundingModeName(mode);
		seen[mode][0] = quotients[0];
		seen[mode][1] = quotients[1];
	}
	// Towards +inf and -inf give neighbouring results; chop agrees with -inf for 1/3.
	EXPECT_LT(seen[MxcsrRound_NegativeInfinity][0], seen[MxcsrRound_PositiveInfinity][0]);
	EXPECT_EQ(seen[MxcsrRound_Chop][0], seen[MxcsrRound_NegativeInfinity][0]);
	EXPECT_EQ(seen[MxcsrRound_Chop][1], seen[MxcsrRound_PositiveInfinity][1]);
}

TEST(EmitterSimdExecutionTest, X87LoadMultiplyStore)
{
	static float a, b, product, difference, lead;
	const float pairs[][2] = {{1.5f, 2.25f}, {3.1f, 7.3f}, {-0.1f, 1e20f}};
	for (const auto& p : pairs)
	{
		a = p[0];
		b = p[1];
		ExecutablePage page;
		page.Begin();
		xFLD_m32(At(&a));
		xFMUL_m32(At(&b));
		xFSTP_m32(At(&product));
		// 1 - a through the stack: st0 = a, st1 = 1; swap; subtract; store, leaving a.
		xFLD1();
		xFLD_m32(At(&a));
		xFXCH_st_st(1);
		xFSUB_st0_st(1);
		xFSTP_m32(At(&difference));
		// st0 = st1 = a; st1 += st0; pop st0; store 2a.
		xFLD_st(0);
		xFADD_st_st0(1);
		xFSTP_st(0);
		xFSTP_m32(At(&lead));
		page.End();
		page.Call();
		EXPECT_EQ(product, static_cast<float>(static_cast<long double>(a) * b));
		EXPECT_EQ(difference, static_cast<float>(1.0L - a));
		EXPECT_EQ(lead, static_cast<float>(static_cast<long double>(a) * 2));
	}
}

TEST(EmitterSimdExecutionTest, MmxThenEmmsLeavesTheFpuUsable)
{
	static u64 a = 0x0000000500000009ull, b = 0x0000000700000002ull, difference, unpacked;
	static float value = 2.5f, copy;
	ExecutablePage page;
	page.Begin();
	xMOVQ_mm_m64(0, At(&a));
	xMOVQ_mm_m64(1, At(&b));
	xMOVQ_mm_mm(2, 0);
	xPSUBD_mm_mm(0, 1);
	xMOVQ_m64_mm(At(&difference), 0);
	xPUNPCKLDQ_mm_mm(2, 1);
	xMOVQ_m64_mm(At(&unpacked), 2);
	xEMMS();
	// After EMMS the x87 stack is empty again; without it this load would fault
	// (masked: the value would be the indefinite NaN).
	xFLD_m32(At(&value));
	xFSTP_m32(At(&copy));
	page.End();
	page.Call();
	EXPECT_EQ(difference, 0xFFFFFFFE00000007ull);
	EXPECT_EQ(unpacked, 0x0000000200000009ull);
	EXPECT_EQ(copy, 2.5f);
}

TEST(EmitterSimdExecutionTest, Ssse3AbsoluteValues)
{
	if (!(Host().FeatureBits & HostCpu_SSSE3))
		GTEST_SKIP() << "the host lacks SSSE3";
	const Vec abs = RunBinary(IntsA, IntsB, [] { xPABSD_xmm_xmm(0, 0); });
	for (int i = 0; i < 4; i++)
		EXPECT_EQ(abs.U[i], IntsA.I[i] < 0 ? 0u - IntsA.U[i] : IntsA.U[i]) << "lane " << i;
}

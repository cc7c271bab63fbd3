// The multimedia instructions: random 128-bit operands checked against SSE2 intrinsics on the
// host, and hand tables for what SSE2 has no counterpart of (word saturation, PLZCW, QFSRV,
// PMFHL, the divides, the word multiply-adds and the rd = 0 rule).
#include "GuestMachine.h"
#include "MmiGuestCases.h"
#include "R5900Execute.h"

#include <cstring>
#include <emmintrin.h>
#include <gtest/gtest.h>
#include <random>

namespace
{

// Three different non-zero registers, so by default a result lands on neither source nor register
// 0. Tests that want either of those pass another rd to mmiWord.
const u32 RsReg = 5, RtReg = 6, RdReg = 7;

enum : u32
{
	// Function codes that select a group of instructions. Within a group the sa field holds the
	// sub-operation instead of a shift amount.
	FnMmi0 = 8,
	FnMmi1 = 40,
	FnMmi2 = 9,
	FnMmi3 = 41,
};

// Builds an instruction with primary opcode 28. The same five-bit field carries a shift amount or
// a sub-operation, and the mask stops a larger value from spilling into rd. For example mmiWord(8,
// 18) gives 0x70a63c88: opcode 0x70000000, rs 0x00a00000, rt 0x00060000, rd 0x3800, sub-operation
// 0x480 and function 8.
u32 mmiWord(u32 funct, u32 sa, u32 rd = RdReg, u32 rs = RsReg, u32 rt = RtReg)
{
	return (28u << 26) | (rs << 21) | (rt << 16) | (rd << 11) | ((sa & 0x1f) << 6) | funct;
}

// The unaligned load asks nothing of the quad's address. Word UL[0] becomes lane 0, so lane
// numbers agree between the intrinsics and the register unions.
__m128i toVector(const R5900Quad& q) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(q.UC)); }

R5900Quad toQuad(__m128i v)
{
	R5900Quad q;
	_mm_storeu_si128(reinterpret_cast<__m128i*>(q.UC), v);
	return q;
}

// Arguments run from the least significant word up, the reverse of what hex prints: quad(1, 2, 3,
// 4) is shown as 00000004_00000003_00000002_00000001.
R5900Quad quad(u32 w0, u32 w1, u32 w2, u32 w3)
{
	R5900Quad q;
	q.UL[0] = w0;
	q.UL[1] = w1;
	q.UL[2] = w2;
	q.UL[3] = w3;
	return q;
}

bool sameQuad(const R5900Quad& a, const R5900Quad& b) { return std::memcmp(a.UC, b.UC, 16) == 0; }

std::string hex(const R5900Quad& q)
{
	// The text needs 36 bytes: 32 digits, three separators and the terminator.
	char text[40];
	std::snprintf(text, sizeof(text), "%08x_%08x_%08x_%08x", q.UL[3], q.UL[2], q.UL[1], q.UL[0]);
	return text;
}

struct MmiInput
{
	// The register values before the instruction runs. The expectation functions work from this
	// copy, so they do not depend on what the interpreter has since written.
	__m128i rs, rt, hi, lo;
	u32 sa;
};

struct Products
{
	__m128i p03, p47;  // rs.hk * rt.hk as 32-bit words, k = 0-3 and 4-7
};

Products halfwordProducts(const MmiInput& in)
{
	// SSE2 returns the low and high halves of the signed 16-bit products separately, and
	// interleaving them rebuilds the 32-bit values. For -2 * 3 the halves are 0xfffa and 0xffff,
	// which join as 0xfffffffa.
	const __m128i low = _mm_mullo_epi16(in.rs, in.rt), high = _mm_mulhi_epi16(in.rs, in.rt);
	return { _mm_unpacklo_epi16(low, high), _mm_unpackhi_epi16(low, high) };
}

// The LO and HI words that PMULTH, PMADDH and PMSUBH add the products to: LO = p0 p1 p4 p5,
// HI = p2 p3 p6 p7.
__m128i productsForLo(const Products& p) { return _mm_unpacklo_epi64(p.p03, p.p47); }
__m128i productsForHi(const Products& p) { return _mm_unpackhi_epi64(p.p03, p.p47); }

// Words 0 and 2 of lo and hi interleaved: LO.w0, HI.w0, LO.w2, HI.w2.
__m128i evenWordsInterleaved(__m128i lo, __m128i hi)
{
	// The shuffle moves words 0 and 2 into the low half of each operand, where the low unpack can
	// alternate them.
	return _mm_unpacklo_epi32(_mm_shuffle_epi32(lo, _MM_SHUFFLE(3, 1, 2, 0)), _mm_shuffle_epi32(hi, _MM_SHUFFLE(3, 1, 2, 0)));
}

struct Expected
{
	__m128i rd, hi, lo;  // hi and lo are the inputs unless the instruction changes them
};

// One instruction and the way to compute its result on the host. The expectation is a plain
// function pointer, so the lambdas in the table cannot capture anything.
struct SseCase
{
	const char* name;
	u32 funct, sa;  // sa is the sub-op for MMI0-MMI3, the shift amount (random) when ~0
	Expected (*expect)(const MmiInput& in);
};

// Wraps an expression over a (rs) and b (rt) for instructions that must leave HI and LO as they
// were. The void casts silence unused-variable warnings where an expression reads just one
// operand.
#define RD_ONLY(expr) [](const MmiInput& in) -> Expected { const __m128i a = in.rs, b = in.rt; (void)a; (void)b; return { (expr), in.hi, in.lo }; }

const __m128i allOnes = _mm_set1_epi32(-1);

// Names here are also lookup keys for the guest test, so they must be unique and spelled as in
// MMI_SSE_CASES. SSE2 has no signed word maximum or minimum, so PMAXW and PMINW pick lanes with a
// compare mask. PABSH subtracts from zero with saturation, so 0x8000 gives 0x7fff. The halfword
// shifts mask the count to four bits because the intrinsics would clear or sign-fill the lane for
// counts above 15: an sa of 17 must shift by 1.
const SseCase sseCases[] = {
	{ "PADDW", FnMmi0, 0, RD_ONLY(_mm_add_epi32(a, b)) },
	{ "PSUBW", FnMmi0, 1, RD_ONLY(_mm_sub_epi32(a, b)) },
	{ "PCGTW", FnMmi0, 2, RD_ONLY(_mm_cmpgt_epi32(a, b)) },
	{ "PMAXW", FnMmi0, 3, RD_ONLY(_mm_or_si128(_mm_and_si128(_mm_cmpgt_epi32(a, b), a), _mm_andnot_si128(_mm_cmpgt_epi32(a, b), b))) },
	{ "PADDH", FnMmi0, 4, RD_ONLY(_mm_add_epi16(a, b)) },
	{ "PSUBH", FnMmi0, 5, RD_ONLY(_mm_sub_epi16(a, b)) },
	{ "PCGTH", FnMmi0, 6, RD_ONLY(_mm_cmpgt_epi16(a, b)) },
	{ "PMAXH", FnMmi0, 7, RD_ONLY(_mm_max_epi16(a, b)) },
	{ "PADDB", FnMmi0, 8, RD_ONLY(_mm_add_epi8(a, b)) },
	{ "PSUBB", FnMmi0, 9, RD_ONLY(_mm_sub_epi8(a, b)) },
	{ "PCGTB", FnMmi0, 10, RD_ONLY(_mm_cmpgt_epi8(a, b)) },
	{ "PEXTLW", FnMmi0, 18, RD_ONLY(_mm_unpacklo_epi32(b, a)) },
	{ "PPACW", FnMmi0, 19, RD_ONLY(_mm_unpacklo_epi64(_mm_shuffle_epi32(b, _MM_SHUFFLE(3, 1, 2, 0)), _mm_shuffle_epi32(a, _MM_SHUFFLE(3, 1, 2, 0)))) },
	{ "PADDSH", FnMmi0, 20, RD_ONLY(_mm_adds_epi16(a, b)) },
	{ "PSUBSH", FnMmi0, 21, RD_ONLY(_mm_subs_epi16(a, b)) },
	{ "PEXTLH", FnMmi0, 22, RD_ONLY(_mm_unpacklo_epi16(b, a)) },
	// Sign-extending the kept halves makes the saturating pack an exact one.
	{ "PPACH", FnMmi0, 23, RD_ONLY(_mm_packs_epi32(_mm_srai_epi32(_mm_slli_epi32(b, 16), 16), _mm_srai_epi32(_mm_slli_epi32(a, 16), 16))) },
	{ "PADDSB", FnMmi0, 24, RD_ONLY(_mm_adds_epi8(a, b)) },
	{ "PSUBSB", FnMmi0, 25, RD_ONLY(_mm_subs_epi8(a, b)) },
	{ "PEXTLB", FnMmi0, 26, RD_ONLY(_mm_unpacklo_epi8(b, a)) },
	{ "PPACB", FnMmi0, 27, RD_ONLY(_mm_packs_epi16(_mm_srai_epi16(_mm_slli_epi16(b, 8), 8), _mm_srai_epi16(_mm_slli_epi16(a, 8), 8))) },
	{ "PCEQW", FnMmi1, 2, RD_ONLY(_mm_cmpeq_epi32(a, b)) },
	{ "PMINW", FnMmi1, 3, RD_ONLY(_mm_or_si128(_mm_and_si128(_mm_cmpgt_epi32(a, b), b), _mm_andnot_si128(_mm_cmpgt_epi32(a, b), a))) },
	{ "PADSBH", FnMmi1, 4, RD_ONLY(_mm_unpacklo_epi64(_mm_sub_epi16(a, b), _mm_unpackhi_epi64(_mm_add_epi16(a, b), _mm_add_epi16(a, b)))) },
	{ "PABSH", FnMmi1, 5, RD_ONLY(_mm_max_epi16(b, _mm_subs_epi16(_mm_setzero_si128(), b))) },
	{ "PCEQH", FnMmi1, 6, RD_ONLY(_mm_cmpeq_epi16(a, b)) },
	{ "PMINH", FnMmi1, 7, RD_ONLY(_mm_min_epi16(a, b)) },
	{ "PCEQB", FnMmi1, 10, RD_ONLY(_mm_cmpeq_epi8(a, b)) },
	{ "PEXTUW", FnMmi1, 18, RD_ONLY(_mm_unpackhi_epi32(b, a)) },
	{ "PADDUH", FnMmi1, 20, RD_ONLY(_mm_adds_epu16(a, b)) },
	{ "PSUBUH", FnMmi1, 21, RD_ONLY(_mm_subs_epu16(a, b)) },
	{ "PEXTUH", FnMmi1, 22, RD_ONLY(_mm_unpackhi_epi16(b, a)) },
	{ "PADDUB", FnMmi1, 24, RD_ONLY(_mm_adds_epu8(a, b)) },
	{ "PSUBUB", FnMmi1, 25, RD_ONLY(_mm_subs_epu8(a, b)) },
	{ "PEXTUB", FnMmi1, 26, RD_ONLY(_mm_unpackhi_epi8(b, a)) },
	{ "PINTH", FnMmi2, 10, RD_ONLY(_mm_unpacklo_epi16(b, _mm_srli_si128(a, 8))) },
	{ "PCPYLD", FnMmi2, 14, RD_ONLY(_mm_unpacklo_epi64(b, a)) },
	{ "PAND", FnMmi2, 18, RD_ONLY(_mm_and_si128(a, b)) },
	{ "PXOR", FnMmi2, 19, RD_ONLY(_mm_xor_si128(a, b)) },
	{ "PEXEH", FnMmi2, 26, RD_ONLY(_mm_shufflehi_epi16(_mm_shufflelo_epi16(b, _MM_SHUFFLE(3, 0, 1, 2)), _MM_SHUFFLE(3, 0, 1, 2))) },
	{ "PREVH", FnMmi2, 27, RD_ONLY(_mm_shufflehi_epi16(_mm_shufflelo_epi16(b, _MM_SHUFFLE(0, 1, 2, 3)), _MM_SHUFFLE(0, 1, 2, 3))) },
	{ "PEXEW", FnMmi2, 30, RD_ONLY(_mm_shuffle_epi32(b, _MM_SHUFFLE(3, 0, 1, 2))) },
	{ "PROT3W", FnMmi2, 31, RD_ONLY(_mm_shuffle_epi32(b, _MM_SHUFFLE(3, 0, 2, 1))) },
	{ "PINTEH", FnMmi3, 10, RD_ONLY(_mm_or_si128(_mm_and_si128(b, _mm_set1_epi32(0xffff)), _mm_slli_epi32(a, 16))) },
	{ "PCPYUD", FnMmi3, 14, RD_ONLY(_mm_unpackhi_epi64(a, b)) },
	{ "POR", FnMmi3, 18, RD_ONLY(_mm_or_si128(a, b)) },
	{ "PNOR", FnMmi3, 19, RD_ONLY(_mm_xor_si128(_mm_or_si128(a, b), allOnes)) },
	{ "PEXCH", FnMmi3, 26, RD_ONLY(_mm_shufflehi_epi16(_mm_shufflelo_epi16(b, _MM_SHUFFLE(3, 1, 2, 0)), _MM_SHUFFLE(3, 1, 2, 0))) },
	{ "PCPYH", FnMmi3, 27, RD_ONLY(_mm_shufflehi_epi16(_mm_shufflelo_epi16(b, 0), 0)) },
	{ "PEXCW", FnMmi3, 30, RD_ONLY(_mm_shuffle_epi32(b, _MM_SHUFFLE(3, 1, 2, 0))) },
	{ "PSLLH", 52, ~0u, [](const MmiInput& in) -> Expected { return { _mm_sll_epi16(in.rt, _mm_cvtsi32_si128(in.sa & 15)), in.hi, in.lo }; } },
	{ "PSRLH", 54, ~0u, [](const MmiInput& in) -> Expected { return { _mm_srl_epi16(in.rt, _mm_cvtsi32_si128(in.sa & 15)), in.hi, in.lo }; } },
	{ "PSRAH", 55, ~0u, [](const MmiInput& in) -> Expected { return { _mm_sra_epi16(in.rt, _mm_cvtsi32_si128(in.sa & 15)), in.hi, in.lo }; } },
	{ "PSLLW", 60, ~0u, [](const MmiInput& in) -> Expected { return { _mm_sll_epi32(in.rt, _mm_cvtsi32_si128(in.sa)), in.hi, in.lo }; } },
	{ "PSRLW", 62, ~0u, [](const MmiInput& in) -> Expected { return { _mm_srl_epi32(in.rt, _mm_cvtsi32_si128(in.sa)), in.hi, in.lo }; } },
	{ "PSRAW", 63, ~0u, [](const MmiInput& in) -> Expected { return { _mm_sra_epi32(in.rt, _mm_cvtsi32_si128(in.sa)), in.hi, in.lo }; } },
	{ "PMULTH", FnMmi2, 28, [](const MmiInput& in) -> Expected {
		// PMULTH ignores the old HI and LO. From LO = p0 p1 p4 p5 and HI = p2 p3 p6 p7, rd
		// receives the even products p0 p2 p4 p6.
		const Products p = halfwordProducts(in);
		const __m128i lo = productsForLo(p), hi = productsForHi(p);
		return { evenWordsInterleaved(lo, hi), hi, lo };
	} },
	{ "PMADDH", FnMmi2, 16, [](const MmiInput& in) -> Expected {
		const Products p = halfwordProducts(in);
		// Each of the eight products is added to its own accumulator word, wrapping at 32 bits.
		// The rd value is then taken from the updated HI and LO, not from the old ones.
		const __m128i lo = _mm_add_epi32(in.lo, productsForLo(p)), hi = _mm_add_epi32(in.hi, productsForHi(p));
		return { evenWordsInterleaved(lo, hi), hi, lo };
	} },
	{ "PMSUBH", FnMmi2, 20, [](const MmiInput& in) -> Expected {
		const Products p = halfwordProducts(in);
		// The accumulator is the left operand: old word minus product, again wrapping at 32 bits.
		const __m128i lo = _mm_sub_epi32(in.lo, productsForLo(p)), hi = _mm_sub_epi32(in.hi, productsForHi(p));
		return { evenWordsInterleaved(lo, hi), hi, lo };
	} },
	// PMADDWD sums exactly the pairs that PHMADH leaves in rd (and in LO.w0, HI.w0, LO.w2, HI.w2).
	{ "PHMADH", FnMmi2, 17, [](const MmiInput& in) -> Expected {
		const __m128i sums = _mm_madd_epi16(in.rs, in.rt);
		const Products p = halfwordProducts(in);
		// Each shuffle puts the odd products of its half at the top, p0 p2 p1 p3 and p4 p6 p5 p7,
		// and the high unpack joins the tops into p1 p3 p5 p7.
		const __m128i odd = _mm_unpackhi_epi64(_mm_shuffle_epi32(p.p03, _MM_SHUFFLE(3, 1, 2, 0)), _mm_shuffle_epi32(p.p47, _MM_SHUFFLE(3, 1, 2, 0)));
		// sums s0 s1 s2 s3 and odd products p1 p3 p5 p7: LO = s0 p1 s2 p5, HI = s1 p3 s3 p7
		const __m128i lo = _mm_unpacklo_epi32(_mm_shuffle_epi32(sums, _MM_SHUFFLE(3, 1, 2, 0)), _mm_shuffle_epi32(odd, _MM_SHUFFLE(3, 1, 2, 0)));
		const __m128i hi = _mm_unpackhi_epi32(_mm_shuffle_epi32(sums, _MM_SHUFFLE(3, 1, 2, 0)), _mm_shuffle_epi32(odd, _MM_SHUFFLE(3, 1, 2, 0)));
		return { sums, hi, lo };
	} },
	{ "PMULTUW", FnMmi3, 12, [](const MmiInput& in) -> Expected {
		// Multiplies words 0 and 2 as unsigned values into two full 64-bit products, which rd
		// receives unchanged.
		const __m128i p = _mm_mul_epu32(in.rs, in.rt);
		// LO and HI hold the product's halves, each sign-extended to a doubleword.
		const __m128i low = _mm_shuffle_epi32(p, _MM_SHUFFLE(2, 2, 0, 0)), high = _mm_shuffle_epi32(p, _MM_SHUFFLE(3, 3, 1, 1));
		// The arguments of _mm_set_epi32 run from the highest lane down, so this mask covers lanes
		// 1 and 3, the upper word of each doubleword. There the arithmetic shift by 31 supplies
		// copies of the sign bit. For 0xffffffff squared, 0xfffffffe00000001, LO becomes 1 and HI
		// becomes 0xfffffffffffffffe.
		const __m128i oddLanes = _mm_set_epi32(-1, 0, -1, 0);
		const __m128i lo = _mm_or_si128(_mm_andnot_si128(oddLanes, low), _mm_and_si128(oddLanes, _mm_srai_epi32(low, 31)));
		const __m128i hi = _mm_or_si128(_mm_andnot_si128(oddLanes, high), _mm_and_si128(oddLanes, _mm_srai_epi32(high, 31)));
		return { p, hi, lo };
	} },
};

// Lanes from the values where saturation, sign and equality matter, or plain random bits.
R5900Quad randomQuad(std::mt19937& rng, int style)
{
	// The values also hit limits at other widths: 0x7f80 and 0x807f hold the signed byte extremes,
	// and 0x8000 above 0x0000 forms the smallest signed word. Style 1 draws from this table; other
	// styles give plain random bits.
	static const u16 edges[] = { 0x0000, 0x0001, 0x7fff, 0x8000, 0xffff, 0x7f80, 0x807f, 0xff01 };
	R5900Quad q;
	for (int i = 0; i < 8; i++)
		q.US[i] = style == 1 ? edges[rng() % 8] : static_cast<u16>(rng());
	return q;
}

class InterpMmiTest : public ::testing::Test
{
protected:
	// eeRegs is global state that r5900Execute reads and writes, so it is cleared before each
	// test. Tests count on the zeros in registers, HI and LO that they do not set themselves.
	void SetUp() override { std::memset(&eeRegs, 0, sizeof(eeRegs)); }

	// Returns a reference into eeRegs, so the same call serves to load an operand and to read a
	// result.
	static R5900Quad& gpr(u32 n) { return eeRegs.gpr[n]; }
};

} // namespace

TEST_F(InterpMmiTest, RandomOperandsMatchSse2)
{
	// The fixed seed makes a failure repeatable, since the standard defines the output of mt19937
	// exactly. Adding or removing a draw changes the operands that follow it.
	std::mt19937 rng(2026);
	for (int round = 0; round < 3000; round++)
	{
		const R5900Quad rs = randomQuad(rng, round % 3);
		// Every third pair shares lanes so that equality and zero differences occur.
		R5900Quad rt = randomQuad(rng, round % 3);
		// Starting at lane 0 and stepping one or two lanes at random copies at least four of the
		// eight halfwords. Since 3 and 4 have no common factor, rounds with edge values get shared
		// lanes too, round 7 for instance.
		if (round % 4 == 3)
			for (int i = 0; i < 8; i += 1 + rng() % 2)
				rt.US[i] = rs.US[i];
		// Random old contents expose a lane of rd that was not written, or a HI or LO that was
		// disturbed; with zeros either could go unnoticed.
		const R5900Quad hi = randomQuad(rng, 0), lo = randomQuad(rng, 0), rdBefore = randomQuad(rng, 0);
		const u32 sa = rng() % 32;
		for (const SseCase& c : sseCases)
		{
			// ~0 marks the real shifts, which take this round's random amount. For the others the
			// field must carry the sub-operation.
			const u32 field = c.sa == ~0u ? sa : c.sa;
			// Everything is reloaded for each case because the previous one has changed rd and
			// perhaps HI and LO.
			gpr(RsReg) = rs;
			gpr(RtReg) = rt;
			gpr(RdReg) = rdBefore;
			eeRegs.hi = hi;
			eeRegs.lo = lo;
			r5900Execute(mmiWord(c.funct, field));
			// Built from the saved locals, since eeRegs already holds the results by now.
			const MmiInput in = { toVector(rs), toVector(rt), toVector(hi), toVector(lo), sa };
			const Expected e = c.expect(in);
			// A fatal assertion ends the test at the first mismatch, so one broken instruction
			// does not print a message for each of thousands of rounds.
			ASSERT_TRUE(sameQuad(toQuad(e.rd), gpr(RdReg))) << c.name << " rs " << hex(rs) << " rt " << hex(rt) << " sa " << sa
															<< "\n expected " << hex(toQuad(e.rd)) << "\n got      " << hex(gpr(RdReg));
			ASSERT_TRUE(sameQuad(toQuad(e.hi), eeRegs.hi)) << c.name << " HI " << hex(eeRegs.hi) << " expected " << hex(toQuad(e.hi));
			ASSERT_TRUE(sameQuad(toQuad(e.lo), eeRegs.lo)) << c.name << " LO " << hex(eeRegs.lo) << " expected " << hex(toQuad(e.lo));
			ASSERT_TRUE(sameQuad(rs, gpr(RsReg)) && sameQuad(rt, gpr(RtReg))) << c.name << " changed a source";
		}
	}
}

TEST_F(InterpMmiTest, ResultMayOverwriteItsOwnSource)
{
	// The interleave must read its sources before it stores. Were word 0 written first, rs.w0
	// would already be 10 when word 1 needs the old value 1.
	gpr(RsReg) = quad(1, 2, 3, 4);
	gpr(RtReg) = quad(10, 20, 30, 40);
	r5900Execute(mmiWord(FnMmi0, 18, RsReg));  // PEXTLW rs, rs, rt
	EXPECT_TRUE(sameQuad(quad(10, 1, 20, 2), gpr(RsReg))) << hex(gpr(RsReg));
	// The halfwords from the bottom are 2222 1111 4444 3333, and each group of four is reversed to
	// 3333 4444 1111 2222. A lane-by-lane store would overwrite 2222 before it reached the fourth
	// place.
	gpr(RtReg) = quad(0x11112222, 0x33334444, 0x55556666, 0x77778888);
	r5900Execute(mmiWord(FnMmi2, 27, RtReg));  // PREVH rt, rt
	EXPECT_TRUE(sameQuad(quad(0x44443333, 0x22221111, 0x88887777, 0x66665555), gpr(RtReg))) << hex(gpr(RtReg));
}

TEST_F(InterpMmiTest, WordSaturationAndAbsoluteValue)
{
	// Arrays list the low word first. Lanes pair an overflow with a sum that fits: 0x7fffffff + 1
	// clamps, while 0x7fffffff + 0x80000000 is -1 and stays exact. In PSUBSW, 0 - 0x80000000 is
	// 2^31, one too large, so it clamps to 0x7fffffff. PABSW clamps the same way for 0x80000000.
	struct LaneCase
	{
		const char* name;
		u32 funct, sub;
		u32 rs[4], rt[4], expect[4];
	};
	const LaneCase cases[] = {
		{ "PADDSW", FnMmi0, 16, { 0x7fffffff, 0x80000000, 1, 0x7fffffff }, { 1, 0xffffffff, 2, 0x80000000 }, { 0x7fffffff, 0x80000000, 3, 0xffffffff } },
		{ "PSUBSW", FnMmi0, 17, { 0x80000000, 0x7fffffff, 5, 0 }, { 1, 0xffffffff, 7, 0x80000000 }, { 0x80000000, 0x7fffffff, 0xfffffffe, 0x7fffffff } },
		{ "PADDUW", FnMmi1, 16, { 0xffffffff, 0x80000000, 1, 0xfffffffe }, { 1, 0x80000000, 2, 1 }, { 0xffffffff, 0xffffffff, 3, 0xffffffff } },
		{ "PSUBUW", FnMmi1, 17, { 1, 2, 0x80000000, 5 }, { 2, 1, 0xffffffff, 5 }, { 0, 1, 0, 0 } },
		{ "PABSW", FnMmi1, 1, { 0, 0, 0, 0 }, { 0x80000000, 0xffffffff, 5, 0x80000001 }, { 0x7fffffff, 1, 5, 0x7fffffff } },
	};
	for (const LaneCase& c : cases)
	{
		gpr(RsReg) = quad(c.rs[0], c.rs[1], c.rs[2], c.rs[3]);
		gpr(RtReg) = quad(c.rt[0], c.rt[1], c.rt[2], c.rt[3]);
		r5900Execute(mmiWord(c.funct, c.sub));
		EXPECT_TRUE(sameQuad(quad(c.expect[0], c.expect[1], c.expect[2], c.expect[3]), gpr(RdReg))) << c.name << " " << hex(gpr(RdReg));
	}
}

TEST_F(InterpMmiTest, PlzcwCountsLeadingSignBitsOfTheLowWords)
{
	// The count is of the bits below the sign bit that repeat it, without the sign bit itself.
	// 0x0000ffff starts with 16 zeros and so gives 15; 0x80000000 differs at once and gives 0.
	const std::pair<u32, u32> cases[] = {
		{ 0, 31 }, { 0xffffffff, 31 }, { 1, 30 }, { 0x80000000, 0 }, { 0x40000000, 0 }, { 0x0000ffff, 15 }, { 0xffff0000, 15 }, { 0xfffffffe, 30 },
	};
	for (const auto& c : cases)
	{
		// Inverting a word flips the sign and its copies together, so the complement in word 1
		// must give the same count as word 0.
		gpr(RsReg) = quad(c.first, ~c.first, 0x12345678, 0x9abcdef0);
		// The upper two words get recognisable values because the instruction must leave them as
		// they are, unlike the two counts below them.
		gpr(RdReg) = quad(0xdead, 0xbeef, 0xcafe0001, 0xcafe0002);
		r5900Execute(mmiWord(4, 0));
		EXPECT_EQ(c.second, gpr(RdReg).UL[0]) << std::hex << c.first;
		EXPECT_EQ(c.second, gpr(RdReg).UL[1]) << std::hex << ~c.first;
		EXPECT_EQ(0xcafe0001u, gpr(RdReg).UL[2]);
		EXPECT_EQ(0xcafe0002u, gpr(RdReg).UL[3]);
	}
}

TEST_F(InterpMmiTest, QfsrvShiftsTheRegisterPairBySaBytes)
{
	// With rt as the low half and rs as the high half, the 32 bytes hold their own positions 0 to
	// 0x1f. Byte i of the result must then equal i + sa; for sa 15 the last byte is 0x1e, out of
	// rs.
	for (u32 i = 0; i < 16; i++)
	{
		gpr(RtReg).UC[i] = static_cast<u8>(i);
		gpr(RsReg).UC[i] = static_cast<u8>(0x10 + i);
	}
	for (u32 sa : { 0u, 1u, 4u, 8u, 15u })
	{
		// The byte count comes from the SA register. The sa field of the instruction is taken by
		// sub-operation 27.
		eeRegs.sa = sa;
		r5900Execute(mmiWord(FnMmi1, 27));
		for (u32 i = 0; i < 16; i++)
			EXPECT_EQ(i + sa, gpr(RdReg).UC[i]) << "sa " << sa << " byte " << i;
	}
}

// The moves into SA, which counts the bytes QFSRV shifts by: MTSAH takes a halfword count.
TEST_F(InterpMmiTest, ShiftAmountMovesMaskAndScaleTheirCount)
{
	// These words are built by hand because their primary opcodes are 0 and 1, which mmiWord does
	// not produce. For MTSAB, 0x1f3 ^ 0x11 is 0x1e2, whose low four bits are 2. For MTSAH, 0x1d ^
	// 0x10 is 0x0d, whose low three bits are 5, doubled to 10 bytes.
	const struct
	{
		const char* what;
		u32 word;
		u32 rs;
		u32 sa;
	} cases[] = {
		{"MTSA keeps the low four bits", (RsReg << 21) | 41, 0xffffff3b, 0x0b},
		{"MTSAB: (rs ^ imm) & 15", (1u << 26) | (RsReg << 21) | (24u << 16) | 0x0011, 0x1f3, 0x2},
		{"MTSAH: ((rs ^ imm) & 7) * 2", (1u << 26) | (RsReg << 21) | (25u << 16) | 0x0010, 0x1d, 10},
	};
	for (const auto& c : cases)
	{
		// 0x55 matches no expected count, so a move that did nothing would fail.
		eeRegs.sa = 0x55;
		gpr(RsReg).UD[0] = 0xabcdef0000000000ull | c.rs;
		r5900Execute(c.word);
		EXPECT_EQ(c.sa, eeRegs.sa) << c.what;
	}
}

TEST_F(InterpMmiTest, PmfhlFormatsAndPmthl)
{
	// For SLW, HI.w0:LO.w0 is 0x0000000080000000, one above the signed word maximum, and
	// HI.w2:LO.w2 is 0xffffffff7fffffff, one below the minimum. The pair therefore clamps once in
	// each direction.
	eeRegs.lo = quad(0x80000000, 0x11111111, 0x7fffffff, 0x00012345);
	eeRegs.hi = quad(0, 0x22222222, 0xffffffff, 0xfffe0000);
	struct FormatCase
	{
		u32 sa;
		R5900Quad expect;
	};
	R5900Quad lh, sh;
	// Halfwords come in the order LO.w0, LO.w1, HI.w0, HI.w1, then the same for words 2 and 3. LH
	// cuts each word to its low half, while SH clamps it as a signed value: 0x00012345 gives
	// 0x2345 in one and 0x7fff in the other.
	const u16 lhHalves[8] = { 0x0000, 0x1111, 0x0000, 0x2222, 0xffff, 0x2345, 0xffff, 0x0000 };
	const u16 shHalves[8] = { 0x8000, 0x7fff, 0x0000, 0x7fff, 0x7fff, 0x7fff, 0xffff, 0x8000 };
	std::memcpy(lh.US, lhHalves, 16);
	std::memcpy(sh.US, shHalves, 16);
	const FormatCase cases[] = {
		{ 0, quad(0x80000000, 0, 0x7fffffff, 0xffffffff) },             // LW
		{ 1, quad(0x11111111, 0x22222222, 0x00012345, 0xfffe0000) },    // UW
		{ 2, quad(0x7fffffff, 0, 0x80000000, 0xffffffff) },             // SLW, both saturated
		{ 3, lh },                                                      // LH
		{ 4, sh },                                                      // SH
	};
	for (const FormatCase& c : cases)
	{
		gpr(RdReg) = quad(1, 2, 3, 4);
		r5900Execute(mmiWord(48, c.sa));
		EXPECT_TRUE(sameQuad(c.expect, gpr(RdReg))) << "sa " << c.sa << " " << hex(gpr(RdReg));
	}
	// Format numbers above 4 must leave rd unchanged.
	for (u32 sa : { 5u, 31u })
	{
		gpr(RdReg) = quad(1, 2, 3, 4);
		r5900Execute(mmiWord(48, sa));
		EXPECT_TRUE(sameQuad(quad(1, 2, 3, 4), gpr(RdReg))) << "sa " << sa;
	}

	// SLW saturates the signed 64-bit HI:LO, LO taken unsigned.
	eeRegs.lo = quad(0x7fffffff, 0, 0x80000000, 0);
	// The first pair is 0xffffffff7fffffff and clamps to the minimum. The second,
	// 0xffffffff80000000, is exactly the minimum and passes through, so both results look alike.
	eeRegs.hi = quad(0xffffffff, 0, 0xffffffff, 0);
	r5900Execute(mmiWord(48, 2));
	EXPECT_TRUE(sameQuad(quad(0x80000000, 0xffffffff, 0x80000000, 0xffffffff), gpr(RdReg))) << hex(gpr(RdReg));

	gpr(RsReg) = quad(0xa0, 0xa1, 0xa2, 0xa3);
	r5900Execute(mmiWord(49, 1, 0));  // PMTHL with sa 1 does nothing
	EXPECT_TRUE(sameQuad(quad(0x7fffffff, 0, 0x80000000, 0), eeRegs.lo));
	// Words 0 and 2 of rs go to LO and words 1 and 3 to HI, each into the even word of its
	// doubleword.
	r5900Execute(mmiWord(49, 0, 0));
	EXPECT_TRUE(sameQuad(quad(0xa0, 0, 0xa2, 0), eeRegs.lo)) << hex(eeRegs.lo);
	EXPECT_TRUE(sameQuad(quad(0xa1, 0, 0xa3, 0), eeRegs.hi)) << hex(eeRegs.hi);
}

TEST_F(InterpMmiTest, DivisionsAndTheirSpecialCases)
{
	struct DivCase
	{
		const char* name;
		u32 funct, sub;
		u32 rs0, rt0;
		u64 lo1, hi1;  // pipeline 1 (words 2 of the operands for PDIVW/PDIVUW, words 0 for DIV1/DIVU1)
	};
	// Dividing by zero gives a quotient of -1, or 1 for a negative signed dividend, with the
	// dividend as remainder. Minimum by -1 keeps the minimum with remainder 0; a host division of
	// those values would overflow. Signed quotients round toward zero, so -7 / 2 is -3 remainder
	// -1. Unsigned 32-bit results are still sign-extended to 64 bits.
	const DivCase cases[] = {
		{ "DIV1 5 / 0", 26, 0, 5, 0, 0xffffffffffffffffull, 5 },
		{ "DIV1 -5 / 0", 26, 0, 0xfffffffb, 0, 1, 0xfffffffffffffffbull },
		{ "DIV1 min / -1", 26, 0, 0x80000000, 0xffffffff, 0xffffffff80000000ull, 0 },
		{ "DIV1 -7 / 2", 26, 0, 0xfffffff9, 2, 0xfffffffffffffffdull, 0xffffffffffffffffull },
		{ "DIVU1 5 / 0", 27, 0, 5, 0, 0xffffffffffffffffull, 5 },
		{ "DIVU1 sign-extends", 27, 0, 0xfffffff9, 1, 0xfffffffffffffff9ull, 0 },
		{ "DIVU1 big / 2", 27, 0, 0xfffffff9, 2, 0x7ffffffcull, 1 },
	};
	for (const DivCase& c : cases)
	{
		gpr(RsReg) = quad(c.rs0, 0, 0, 0);
		gpr(RtReg) = quad(c.rt0, 0, 0, 0);
		gpr(RdReg) = quad(9, 9, 9, 9);
		// Markers in the lower doublewords show whether an instruction for pipeline 1 disturbs
		// pipeline 0.
		eeRegs.lo = quad(0x1234, 0, 0, 0);
		eeRegs.hi = quad(0x5678, 0, 0, 0);
		r5900Execute(mmiWord(c.funct, c.sub));
		EXPECT_EQ(c.lo1, eeRegs.lo.UD[1]) << c.name;
		EXPECT_EQ(c.hi1, eeRegs.hi.UD[1]) << c.name;
		EXPECT_EQ(0x1234u, eeRegs.lo.UD[0]) << c.name << ": pipeline 0 untouched";
		EXPECT_EQ(0x5678u, eeRegs.hi.UD[0]) << c.name;
		EXPECT_TRUE(sameQuad(quad(9, 9, 9, 9), gpr(RdReg))) << c.name << ": divides never write rd";
	}

	// PDIVW and PDIVUW run both pipelines on words 0 and 2.
	gpr(RsReg) = quad(0xfffffff9, 0, 0x80000000, 0);
	gpr(RtReg) = quad(2, 0, 0xffffffff, 0);
	r5900Execute(mmiWord(FnMmi2, 13));
	EXPECT_TRUE(sameQuad(quad(0xfffffffd, 0xffffffff, 0x80000000, 0xffffffff), eeRegs.lo)) << hex(eeRegs.lo);
	EXPECT_TRUE(sameQuad(quad(0xffffffff, 0xffffffff, 0, 0), eeRegs.hi)) << hex(eeRegs.hi);
	// The same operands read as unsigned: 0xfffffff9 / 2 is 0x7ffffffc remainder 1, and 0x80000000
	// / 0xffffffff is 0 with the whole dividend left over, sign-extended in HI.
	r5900Execute(mmiWord(FnMmi3, 13));
	EXPECT_TRUE(sameQuad(quad(0x7ffffffc, 0, 0, 0), eeRegs.lo)) << hex(eeRegs.lo);
	EXPECT_TRUE(sameQuad(quad(1, 0, 0x80000000, 0xffffffff), eeRegs.hi)) << hex(eeRegs.hi);

	// PDIVBW: all four words by the signed halfword rt.h0; plain words in LO and HI.
	const struct
	{
		// The upper half of the divisor word must be ignored: 0xffff0007 divides by 7, 0x0000ffff
		// by -1 and 0x12340000 by zero. With 7, -100 gives -14 remainder -2.
		u32 divisor;
		u32 rs[4], quotient[4], remainder[4];
	} byteCases[] = {
		{ 0xffff0007, { 100, 0xffffff9c, 0x80000000, 7 }, { 14, 0xfffffff2, 0xedb6db6e, 1 }, { 2, 0xfffffffe, 0xfffffffe, 0 } },
		{ 0x0000ffff, { 0x80000000, 6, 0xfffffffa, 0 }, { 0x80000000, 0xfffffffa, 6, 0 }, { 0, 0, 0, 0 } },
		{ 0x12340000, { 5, 0xfffffffb, 0, 0x80000000 }, { 0xffffffff, 1, 0xffffffff, 1 }, { 5, 0xfffffffb, 0, 0x80000000 } },
	};
	for (const auto& c : byteCases)
	{
		gpr(RsReg) = quad(c.rs[0], c.rs[1], c.rs[2], c.rs[3]);
		// Words 1 to 3 of rt hold other values, so a version that divided lane by lane would give
		// different quotients.
		gpr(RtReg) = quad(c.divisor, 0x7777, 0x8888, 0x9999);
		r5900Execute(mmiWord(FnMmi2, 29));
		EXPECT_TRUE(sameQuad(quad(c.quotient[0], c.quotient[1], c.quotient[2], c.quotient[3]), eeRegs.lo)) << std::hex << c.divisor << " " << hex(eeRegs.lo);
		EXPECT_TRUE(sameQuad(quad(c.remainder[0], c.remainder[1], c.remainder[2], c.remainder[3]), eeRegs.hi)) << std::hex << c.divisor << " " << hex(eeRegs.hi);
	}
}

TEST_F(InterpMmiTest, WordMultiplyAccumulateUsesTheUnsignedLowHalf)
{
	// Pipeline 0: HI 1, LO 0x80000000 plus a zero product; pipeline 1: -2 plus 3 * -4.
	eeRegs.hi = quad(1, 0, 0xffffffff, 0);
	eeRegs.lo = quad(0x80000000, 0, 0xfffffffe, 0);
	gpr(RsReg) = quad(0, 0, 3, 0);
	gpr(RtReg) = quad(0x1234, 0, 0xfffffffc, 0);
	r5900Execute(mmiWord(FnMmi2, 0));  // PMADDW
	// Adding a sign-extended LO to the shifted HI would give 0x0000000080000000 here instead.
	EXPECT_EQ(0x0000000180000000ull, gpr(RdReg).UD[0]);
	EXPECT_EQ(0xfffffffffffffff2ull, gpr(RdReg).UD[1]);
	// While rd holds the whole 64-bit sum, LO and HI each receive one 32-bit half, sign-extended
	// to a doubleword.
	EXPECT_TRUE(sameQuad(quad(0x80000000, 0xffffffff, 0xfffffff2, 0xffffffff), eeRegs.lo)) << hex(eeRegs.lo);
	EXPECT_TRUE(sameQuad(quad(1, 0, 0xffffffff, 0xffffffff), eeRegs.hi)) << hex(eeRegs.hi);

	// The 64-bit sum wraps: 0x7fffffffffffffff + 2 * 1.
	eeRegs.hi = quad(0x7fffffff, 0, 0, 0);
	eeRegs.lo = quad(0xffffffff, 0, 0, 0);
	gpr(RsReg) = quad(2, 0, 0, 0);
	gpr(RtReg) = quad(1, 0, 0, 0);
	r5900Execute(mmiWord(FnMmi2, 0));
	EXPECT_EQ(0x8000000000000001ull, gpr(RdReg).UD[0]);
	EXPECT_EQ(1ull, eeRegs.lo.UD[0]);
	EXPECT_EQ(0xffffffff80000000ull, eeRegs.hi.UD[0]);

	// PMSUBW and PMADDUW, PMULTW.
	eeRegs.hi = quad(0, 0, 0, 0);
	eeRegs.lo = quad(5, 0, 0, 0);
	// Word 2 of both operands is 0xffffffff, which separates signed from unsigned multiplication:
	// the product is 1 for -1 * -1 but 0xfffffffe00000001 unsigned.
	gpr(RsReg) = quad(3, 0, 0xffffffff, 0);
	gpr(RtReg) = quad(4, 0, 0xffffffff, 0);
	r5900Execute(mmiWord(FnMmi2, 4));  // PMSUBW: 5 - 12, 0 - 1
	EXPECT_EQ(0xfffffffffffffff9ull, gpr(RdReg).UD[0]);
	EXPECT_EQ(0xffffffffffffffffull, gpr(RdReg).UD[1]);
	// Cleared again because PMSUBW has left its differences here, and PMADDUW would add to them.
	eeRegs.hi = quad(0, 0, 0, 0);
	eeRegs.lo = quad(0, 0, 0, 0);
	r5900Execute(mmiWord(FnMmi3, 0));  // PMADDUW: 12, 0xffffffff^2
	EXPECT_EQ(12ull, gpr(RdReg).UD[0]);
	EXPECT_EQ(0xfffffffe00000001ull, gpr(RdReg).UD[1]);
	EXPECT_TRUE(sameQuad(quad(12, 0, 1, 0), eeRegs.lo)) << hex(eeRegs.lo);
	EXPECT_TRUE(sameQuad(quad(0, 0, 0xfffffffe, 0xffffffff), eeRegs.hi)) << hex(eeRegs.hi);
	// PMULTW replaces HI and LO, so the sums left by PMADDUW must not show up in its result.
	r5900Execute(mmiWord(FnMmi2, 12));  // PMULTW: 12, (-1)^2
	EXPECT_EQ(12ull, gpr(RdReg).UD[0]);
	EXPECT_EQ(1ull, gpr(RdReg).UD[1]);
	EXPECT_TRUE(sameQuad(quad(0, 0, 0, 0), eeRegs.hi)) << hex(eeRegs.hi);
}

TEST_F(InterpMmiTest, SecondPipelineMultipliesAndMoves)
{
	// -3 * 0x7fffffff is 0xfffffffe80000003, split into sign-extended halves in the upper
	// doublewords of LO and HI. rd receives the LO half.
	gpr(RsReg) = quad(0xfffffffd, 0x11, 0x22, 0x33);
	gpr(RtReg) = quad(0x7fffffff, 0x44, 0x55, 0x66);
	eeRegs.lo = quad(0xaaaa, 0, 0, 0);
	r5900Execute(mmiWord(24, 0));  // MULT1
	EXPECT_EQ(0xffffffff80000003ull, eeRegs.lo.UD[1]);
	EXPECT_EQ(0xfffffffffffffffeull, eeRegs.hi.UD[1]);
	EXPECT_EQ(0xffffffff80000003ull, gpr(RdReg).UD[0]);
	EXPECT_EQ(0xaaaau, eeRegs.lo.UD[0]);
	// The low 32 bits of a product are the same signed or unsigned, so LO repeats and HI tells the
	// two instructions apart.
	r5900Execute(mmiWord(25, 0));  // MULTU1
	EXPECT_EQ(0xffffffff80000003ull, eeRegs.lo.UD[1]);
	EXPECT_EQ(0x7ffffffdull, eeRegs.hi.UD[1]);

	eeRegs.lo = quad(0, 0, 10, 0);
	eeRegs.hi = quad(0, 0, 0, 0);
	gpr(RsReg) = quad(0xffffffff, 0, 0, 0);
	gpr(RtReg) = quad(3, 0, 0, 0);
	r5900Execute(mmiWord(32, 0));  // MADD1: 10 + -3
	EXPECT_EQ(7ull, eeRegs.lo.UD[1]);
	EXPECT_EQ(7ull, gpr(RdReg).UD[0]);
	// Continues from the 7 that MADD1 left in the accumulator: 7 + 0x2fffffffd is 0x300000004.
	r5900Execute(mmiWord(33, 0));  // MADDU1: 7 + 0xffffffff * 3
	EXPECT_EQ(0x0000000300000004ull, (u64(eeRegs.hi.UL[2]) << 32) | eeRegs.lo.UL[2]);

	gpr(RsReg) = quad(0x89abcdef, 0x01234567, 0xdead, 0xbeef);
	r5900Execute(mmiWord(17, 0));  // MTHI1
	r5900Execute(mmiWord(19, 0));  // MTLO1
	EXPECT_EQ(0x0123456789abcdefull, eeRegs.hi.UD[1]);
	EXPECT_EQ(0x0123456789abcdefull, eeRegs.lo.UD[1]);
	gpr(RdReg) = quad(1, 2, 3, 4);
	r5900Execute(mmiWord(16, 0));  // MFHI1 keeps rd.dw1
	EXPECT_TRUE(sameQuad(quad(0x89abcdef, 0x01234567, 3, 4), gpr(RdReg))) << hex(gpr(RdReg));
	// Both moves copied the same rs value, so LO needs a value of its own to show that MFLO1 does
	// not read HI.
	eeRegs.lo.UD[1] = 5;
	r5900Execute(mmiWord(18, 0));  // MFLO1
	EXPECT_TRUE(sameQuad(quad(5, 0, 3, 4), gpr(RdReg))) << hex(gpr(RdReg));

	// Unlike the moves above, these two copy all 128 bits, upper doubleword included.
	r5900Execute(mmiWord(FnMmi3, 8));  // PMTHI
	r5900Execute(mmiWord(FnMmi3, 9));  // PMTLO
	EXPECT_TRUE(sameQuad(gpr(RsReg), eeRegs.hi));
	EXPECT_TRUE(sameQuad(gpr(RsReg), eeRegs.lo));
	// Makes LO differ from HI again in the top word, so PMFLO and PMFHI cannot be confused.
	eeRegs.lo.UL[3] = 0x77;
	r5900Execute(mmiWord(FnMmi2, 9));  // PMFLO
	EXPECT_TRUE(sameQuad(eeRegs.lo, gpr(RdReg)));
	r5900Execute(mmiWord(FnMmi2, 8));  // PMFHI
	EXPECT_TRUE(sameQuad(eeRegs.hi, gpr(RdReg)));
}

TEST_F(InterpMmiTest, HalfwordSubtractLeavesComplementsOfTheOddProducts)
{
	// Lanes 0 and 1 have different factors and one negative product, which fixes the order of the
	// subtraction as odd minus even: -10 - 21 is -31. In the other lanes both operands equal the
	// lane number, so the products are squares.
	gpr(RsReg).SS[0] = 3;
	gpr(RsReg).SS[1] = 5;
	gpr(RtReg).SS[0] = 7;
	gpr(RtReg).SS[1] = -2;
	for (int k = 2; k < 8; k++)
		gpr(RsReg).SS[k] = gpr(RtReg).SS[k] = static_cast<s16>(k);
	r5900Execute(mmiWord(FnMmi2, 21));  // PHMSBH
	// p0 = 21, p1 = -10, p2 = 4, p3 = 9, p4 = 16, p5 = 25, p6 = 36, p7 = 49
	EXPECT_EQ(u32(-10 - 21), eeRegs.lo.UL[0]);
	// A bitwise complement, not a negation: ~(-10) is 9, where negating would give 10.
	EXPECT_EQ(~u32(-10), eeRegs.lo.UL[1]);
	EXPECT_EQ(u32(9 - 4), eeRegs.hi.UL[0]);
	EXPECT_EQ(~u32(9), eeRegs.hi.UL[1]);
	EXPECT_EQ(u32(25 - 16), eeRegs.lo.UL[2]);
	EXPECT_EQ(~u32(25), eeRegs.lo.UL[3]);
	EXPECT_EQ(u32(49 - 36), eeRegs.hi.UL[2]);
	EXPECT_EQ(~u32(49), eeRegs.hi.UL[3]);
	// rd gathers the four differences in the order LO.w0, HI.w0, LO.w2, HI.w2.
	EXPECT_TRUE(sameQuad(quad(u32(-31), 5, 9, 13), gpr(RdReg))) << hex(gpr(RdReg));
}

TEST_F(InterpMmiTest, VariableShiftsAndColourPacking)
{
	// Words 0 and 2 are shifted and each result is sign-extended to a doubleword. The 0x99999999
	// words must have no influence. A count of 33 acts as 1, turning 0x40000001 into 0x80000002,
	// and 32 acts as 0.
	gpr(RtReg) = quad(0x40000001, 0x99999999, 0x80000000, 0x99999999);
	gpr(RsReg) = quad(33, 0, 32, 0);  // only the low five bits count
	r5900Execute(mmiWord(FnMmi2, 2));  // PSLLVW
	EXPECT_EQ(0xffffffff80000002ull, gpr(RdReg).UD[0]);
	EXPECT_EQ(0xffffffff80000000ull, gpr(RdReg).UD[1]);
	r5900Execute(mmiWord(FnMmi2, 3));  // PSRLVW: the logical result is sign-extended too
	EXPECT_EQ(0x0000000020000000ull, gpr(RdReg).UD[0]);
	EXPECT_EQ(0xffffffff80000000ull, gpr(RdReg).UD[1]);
	gpr(RsReg) = quad(4, 0, 4, 0);
	r5900Execute(mmiWord(FnMmi3, 3));  // PSRAVW
	EXPECT_EQ(0x0000000004000000ull, gpr(RdReg).UD[0]);
	EXPECT_EQ(0xfffffffff8000000ull, gpr(RdReg).UD[1]);

	// Each five-bit field moves to the top of its own byte and bit 15 moves to bit 31; the upper
	// halfword is ignored. For 0x5678 the fields from the bottom are 0x18, 0x13 and 0x15, which
	// become c0, 98 and a8.
	gpr(RtReg) = quad(0x0000ffff, 0x00007c00, 0x12345678, 0);
	r5900Execute(mmiWord(FnMmi0, 30));  // PEXT5
	EXPECT_TRUE(sameQuad(quad(0x80f8f8f8, 0x00f80000, 0x00a898c0, 0), gpr(RdReg))) << hex(gpr(RdReg));
	// The reverse keeps the top five bits of each colour byte and drops the rest without rounding,
	// so 0x07 becomes 0. For 0x12345678 the fields are 0x0f, 0x0a and 0x06, which pack to 0x194f.
	gpr(RtReg) = quad(0x80f8f8f8, 0x12345678, 0x7f070707, 0x00f80000);
	r5900Execute(mmiWord(FnMmi0, 31));  // PPAC5
	EXPECT_TRUE(sameQuad(quad(0xffff, 0x194f, 0x0000, 0x7c00), gpr(RdReg))) << hex(gpr(RdReg));
}

TEST_F(InterpMmiTest, RegisterZeroIsNeverWrittenButHiLoStillChange)
{
	gpr(RsReg) = quad(3, 5, 7, 9);
	gpr(RtReg) = quad(2, 4, 6, 8);
	// Pairs of function code and sa field from several groups. The first, PADDW, would leave 5, 9,
	// 13 and 17 in register 0 if the write went through.
	const u32 rdOnly[][2] = {
		{ FnMmi0, 0 }, { FnMmi1, 27 }, { FnMmi2, 8 }, { FnMmi3, 18 }, { 48, 0 }, { 4, 0 }, { 52, 3 }, { 16, 0 },
	};
	for (const auto& op : rdOnly)
	{
		r5900Execute(mmiWord(op[0], op[1], 0));
		EXPECT_TRUE(sameQuad(R5900Quad(), gpr(0))) << op[0] << "/" << op[1];
	}

	// MADD must still accumulate 1 + 3 * 2 = 7 in LO although its rd write is dropped.
	eeRegs.lo = quad(1, 0, 0, 0);
	r5900Execute(mmiWord(0, 0, 0));  // MADD with rd 0
	EXPECT_EQ(7ull, eeRegs.lo.UD[0]);
	// The operands are small, so the odd halfwords and their products are zero. The even products
	// 6, 20, 42 and 72 alternate between LO and HI.
	r5900Execute(mmiWord(FnMmi2, 28, 0));  // PMULTH with rd 0
	EXPECT_TRUE(sameQuad(quad(6, 0, 42, 0), eeRegs.lo)) << hex(eeRegs.lo);
	EXPECT_TRUE(sameQuad(quad(20, 0, 72, 0), eeRegs.hi)) << hex(eeRegs.hi);
	r5900Execute(mmiWord(FnMmi3, 12, 0));  // PMULTUW with rd 0
	EXPECT_EQ(6ull, eeRegs.lo.UD[0]);
	EXPECT_EQ(42ull, eeRegs.lo.UD[1]);
	EXPECT_TRUE(sameQuad(R5900Quad(), gpr(0)));
}

namespace
{
// Returns a pointer into the static table, or null for an unknown name, so the caller has to check
// before using it.
const SseCase* sseCaseNamed(const char* name)
{
	for (const SseCase& c : sseCases)
		if (std::strcmp(c.name, name) == 0)
			return &c;
	return nullptr;
}

// Copies one quad out of guest memory at a byte offset into the result area. The contents mean
// something once the guest program has finished.
R5900Quad guestQuad(u32 offset)
{
	R5900Quad q;
	std::memcpy(q.UC, GuestRam(GUEST_RESULTS_ADDR + offset), 16);
	return q;
}

struct GuestSseCase
{
	const char* name;
	u32 sa;
};

// Both macros drop the list's m argument and turn the instruction name into the string that
// sseCaseNamed looks up. Cases without an immediate shift get an sa of 0, which their expectations
// do not read.
#define GUEST_RST(name, m) { #name, 0 },
#define GUEST_SH(name, m, sa) { #name, sa },
// The order of this list fixes where each result is looked for, since entry k is compared with the
// k-th result block of a round.
const GuestSseCase guestSseCases[] = { MMI_SSE_CASES(GUEST_RST, GUEST_RST, GUEST_SH) };
#undef GUEST_RST
#undef GUEST_SH
} // namespace

// The same instructions run by the interpreter from guest code on pseudo-random blocks, and the
// hand cases, with the rd = 0 rule.
TEST(InterpMmiGuest, GuestResultsMatchSse2AndTheHandTable)
{
	GuestMachine machine("mmi_guest");
	// Fatal, because the result area cannot be judged unless the guest ran to its end.
	ASSERT_EQ(GuestMachine::Outcome::Done, machine.Run());
	ASSERT_EQ(sizeof(guestSseCases) / sizeof(guestSseCases[0]), static_cast<size_t>(MMI_SSE_COUNT));
	// A round occupies its input quads followed by the results of all SSE cases. The reads below
	// step 48 bytes a case, so they rely on MMI_RESULT_QUADS being 3.
	const u32 roundSize = 16 * MMI_INPUT_QUADS + 16 * MMI_RESULT_QUADS * MMI_SSE_COUNT;
	for (u32 round = 0; round < MMI_GUEST_ROUNDS; round++)
	{
		const u32 base = round * roundSize;
		// The operands rs, rt, HI and LO are read back from the round's own block, so the host
		// needs no copy of the guest's generator.
		const MmiInput in = { toVector(guestQuad(base)), toVector(guestQuad(base + 16)), toVector(guestQuad(base + 32)),
			toVector(guestQuad(base + 48)), 0 };
		for (u32 k = 0; k < MMI_SSE_COUNT; k++)
		{
			const GuestSseCase& g = guestSseCases[k];
			const SseCase* c = sseCaseNamed(g.name);
			ASSERT_NE(nullptr, c) << g.name;
			// The shift amount belongs to the case, not the round, so each case fills it into a
			// copy of the shared operands.
			MmiInput withSa = in;
			withSa.sa = g.sa;
			const Expected e = c->expect(withSa);
			// Skips the round's inputs and the k earlier results; rd, HI and LO then follow at 0,
			// 16 and 32 bytes.
			const u32 at = base + 16 * MMI_INPUT_QUADS + 48 * k;
			EXPECT_TRUE(sameQuad(toQuad(e.rd), guestQuad(at))) << g.name << " sa " << g.sa << " round " << round << "\n expected "
															   << hex(toQuad(e.rd)) << "\n got      " << hex(guestQuad(at));
			EXPECT_TRUE(sameQuad(toQuad(e.hi), guestQuad(at + 16))) << g.name << " HI round " << round;
			EXPECT_TRUE(sameQuad(toQuad(e.lo), guestQuad(at + 32))) << g.name << " LO round " << round;
		}
	}
	// Labels for failure messages, matched to mmiHandCases by position. The assertion below checks
	// the count, not the order.
	static const char* const handNames[] = { "PADDSW", "PSUBSW", "PLZCW", "QFSRV", "PMFHL.LW", "PMFHL.UW", "PMFHL.SLW",
		"PMFHL.LH", "PMFHL.SH", "PDIVBW", "PMADDW", "PADDW to r0", "PMULTH to r0", "MADD to r0" };
	static_assert(sizeof(handNames) / sizeof(handNames[0]) == MMI_HAND_COUNT, "one name per hand case");
	// The hand results start right after the last round.
	const u32 handBase = MMI_GUEST_ROUNDS * roundSize;
	for (u32 i = 0; i < MMI_HAND_COUNT; i++)
	{
		static const char* const parts[] = { "rd", "HI", "LO" };
		for (u32 part = 0; part < 3; part++)
		{
			const u32* w = mmiHandCases[i].out[part];
			// Hand results use the same rd, HI, LO layout: HI of case 2 lies at handBase + 96 +
			// 16.
			const R5900Quad got = guestQuad(handBase + 48 * i + 16 * part);
			EXPECT_TRUE(sameQuad(quad(w[0], w[1], w[2], w[3]), got)) << handNames[i] << " " << parts[part] << " " << hex(got);
		}
	}
}

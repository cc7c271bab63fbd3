// The IPU's inverse DCT on a block, shared by the SSE2/AVX encoding (four lanes a vector) and
// the AVX2 one (all eight). A pass has one row or one column per 32-bit lane; Ops holds the
// vector type and its 32-bit adds, subtractions, shifts and pmaddwd. Every product of a 16-bit
// value by a constant and every sum of two of them is exact in pmaddwd; all other steps wrap
// exactly as the hardware's unsigned products do (x * 181 is spelled out as shifts and adds for
// that reason).
#pragma once

#include "Utilities/Types.h"

#include <emmintrin.h>

// Inline throughout: out of line, every lane vector would go through the stack between the calls.
#define IDCT_INLINE inline __attribute__((always_inline))

namespace IpuIdctLanes
{
const s16 W1 = 2841, W2 = 2676, W3 = 2408, W5 = 1609, W6 = 1108, W7 = 565;

// 181 x = 4 (9 (5 x)) + x, in six steps.
template <typename Ops>
IDCT_INLINE typename Ops::V times181(typename Ops::V x)
{
	const typename Ops::V x5 = Ops::add(Ops::template shl<2>(x), x);
	const typename Ops::V x45 = Ops::add(Ops::template shl<3>(x5), x5);
	return Ops::add(Ops::template shl<2>(x45), x);
}

// An output of a pass from its 32-bit sum, as a 32-bit lane that the signed pack to 16 bits keeps
// exact. Row: bits 8-23 sign-extended, which is (sum >> 8) cut to 16 bits. Column: sum >> 17, which
// lies within -16384..16383 whatever the sum.
template <typename Ops, bool column>
IDCT_INLINE typename Ops::V outputOf(typename Ops::V sum)
{
	return column ? Ops::template sar<17>(sum) : Ops::template sar<16>(Ops::template shl<8>(sum));
}

// The lanes of one pass. Each argument interleaves two inputs of a lane, (x0, x4), (x2, x6),
// (x1, x7) and (x3, x5). Row: round is 128 on the even part, B1/B2 shifted after the product;
// column: 32 on the DC term, shifted before it.
template <typename Ops, bool column>
IDCT_INLINE void idctLanes(typename Ops::V x04, typename Ops::V x26, typename Ops::V x17, typename Ops::V x35,
	typename Ops::V* out)
{
	using V = typename Ops::V;
	const V round = Ops::set1(column ? 32 * 2048 : 128);
	const V e0 = Ops::add(Ops::madd(x04, Ops::pairs(2048, 2048)), round);
	const V e1 = Ops::add(Ops::madd(x04, Ops::pairs(2048, -2048)), round);
	const V e2 = Ops::madd(x26, Ops::pairs(W2, W6)), e3 = Ops::madd(x26, Ops::pairs(W6, -W2));
	const V a[4] = {Ops::add(e0, e2), Ops::add(e1, e3), Ops::sub(e1, e3), Ops::sub(e0, e2)};
	const V o0 = Ops::madd(x17, Ops::pairs(W1, W7)), o1 = Ops::madd(x17, Ops::pairs(W7, -W1));
	const V o2 = Ops::madd(x35, Ops::pairs(W3, W5)), o3 = Ops::madd(x35, Ops::pairs(-W5, W3));
	const V c1 = Ops::sub(o0, o2), c2 = Ops::sub(o1, o3);
	V b1, b2;
	if (column)
	{
		const V s1 = Ops::template sar<8>(c1), s2 = Ops::template sar<8>(c2);
		b1 = times181<Ops>(Ops::add(s1, s2));
		b2 = times181<Ops>(Ops::sub(s1, s2));
	}
	else
	{
		b1 = Ops::template sar<8>(times181<Ops>(Ops::add(c1, c2)));
		b2 = Ops::template sar<8>(times181<Ops>(Ops::sub(c1, c2)));
	}
	const V b[4] = {Ops::add(o0, o2), b1, b2, Ops::add(o1, o3)};
	for (int n = 0; n < 4; n++)
	{
		out[n] = outputOf<Ops, column>(Ops::add(a[n], b[n]));
		out[7 - n] = outputOf<Ops, column>(Ops::sub(a[n], b[n]));
	}
}
// 8x8 transpose of 16-bit values: out[j] element i = in[i] element j.
// Static: the AVX2 unit compiles this header in its own encoding.
static IDCT_INLINE void transpose(const __m128i* in, __m128i* out)
{
	const __m128i a0 = _mm_unpacklo_epi16(in[0], in[1]), a1 = _mm_unpackhi_epi16(in[0], in[1]);
	const __m128i a2 = _mm_unpacklo_epi16(in[2], in[3]), a3 = _mm_unpackhi_epi16(in[2], in[3]);
	const __m128i a4 = _mm_unpacklo_epi16(in[4], in[5]), a5 = _mm_unpackhi_epi16(in[4], in[5]);
	const __m128i a6 = _mm_unpacklo_epi16(in[6], in[7]), a7 = _mm_unpackhi_epi16(in[6], in[7]);
	const __m128i b0 = _mm_unpacklo_epi32(a0, a2), b1 = _mm_unpackhi_epi32(a0, a2);
	const __m128i b2 = _mm_unpacklo_epi32(a1, a3), b3 = _mm_unpackhi_epi32(a1, a3);
	const __m128i b4 = _mm_unpacklo_epi32(a4, a6), b5 = _mm_unpackhi_epi32(a4, a6);
	const __m128i b6 = _mm_unpacklo_epi32(a5, a7), b7 = _mm_unpackhi_epi32(a5, a7);
	out[0] = _mm_unpacklo_epi64(b0, b4);
	out[1] = _mm_unpackhi_epi64(b0, b4);
	out[2] = _mm_unpacklo_epi64(b1, b5);
	out[3] = _mm_unpackhi_epi64(b1, b5);
	out[4] = _mm_unpacklo_epi64(b2, b6);
	out[5] = _mm_unpackhi_epi64(b2, b6);
	out[6] = _mm_unpacklo_epi64(b3, b7);
	out[7] = _mm_unpackhi_epi64(b3, b7);
}

// Pass::run<column>(v, out): one pass over eight lanes; v[j] holds input j of the stored order
// (0, 2, 4, 6, 1, 3, 5, 7) for each lane, out[n] gets output n of each lane as 16 bits.
// The 64 samples in raster order, one row per vector, and the block cleared. The row pass runs
// with the rows transposed into lanes; its output, transposed back, is the column pass's input
// with one column per lane, whose outputs are the sample rows.
template <typename Pass>
IDCT_INLINE void idct(s16* block, __m128i* rows)
{
	__m128i v[8], t[8];
	for (int r = 0; r < 8; r++)
		v[r] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + 8 * r));
	transpose(v, t);
	Pass::template run<false>(t, v);
	transpose(v, t);
	Pass::template run<true>(t, rows);
	for (int r = 0; r < 8; r++)
		_mm_storeu_si128(reinterpret_cast<__m128i*>(block + 8 * r), _mm_setzero_si128());
}

// Intra block: unsigned saturation of the 16-bit samples is the clamp to 0..255.
template <typename Pass>
IDCT_INLINE void idctCopy(s16* block, u8* dest, int stride)
{
	__m128i rows[8];
	idct<Pass>(block, rows);
	for (int r = 0; r < 8; r++)
		_mm_storel_epi64(reinterpret_cast<__m128i*>(dest + r * stride), _mm_packus_epi16(rows[r], rows[r]));
}

template <typename Pass>
IDCT_INLINE void idctNonIntra(s16* block, s16* dest, int stride)
{
	__m128i rows[8];
	idct<Pass>(block, rows);
	for (int r = 0; r < 8; r++)
		_mm_storeu_si128(reinterpret_cast<__m128i*>(dest + r * stride), rows[r]);
}
}  // namespace IpuIdctLanes

// The AVX2 encoding (IpuIdctAvx2.cpp), for hosts that have it.
void ipuIdctCopyAvx2(s16* block, u8* dest, int stride);
void ipuIdctNonIntraAvx2(s16* block, s16* dest, int stride);

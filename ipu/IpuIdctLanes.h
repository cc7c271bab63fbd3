// The IPU's inverse DCT on a block, shared by the SSE2/AVX encoding (four lanes a vector) and
// the AVX2 one (all eight). A pass has one row or one column per 32-bit lane; Ops holds the
// vector type and its 32-bit adds, subtractions, shifts and pmaddwd. Every product of a 16-bit
// value by a constant and every sum of two of them is exact in pmaddwd; all other steps wrap
// exactly as the hardware's unsigned products do (x * 181 is spelled out as shifts and adds for
// that reason).
#pragma once

#include "IpuSimd.h"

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
// Kernel::transform(block, rows): the 64 samples of block in raster order, one row per vector, and
// the block cleared.
// Intra block: unsigned saturation of the 16-bit samples is the clamp to 0..255.
template <typename Kernel>
IDCT_INLINE void idctCopy(s16* block, u8* dest, int stride)
{
	__m128i rows[8];
	Kernel::transform(block, rows);
	for (int r = 0; r < 8; r++)
		_mm_storel_epi64(reinterpret_cast<__m128i*>(dest + r * stride), _mm_packus_epi16(rows[r], rows[r]));
}

template <typename Kernel>
IDCT_INLINE void idctNonIntra(s16* block, s16* dest, int stride)
{
	__m128i rows[8];
	Kernel::transform(block, rows);
	for (int r = 0; r < 8; r++)
		_mm_storeu_si128(reinterpret_cast<__m128i*>(dest + r * stride), rows[r]);
}
}  // namespace IpuIdctLanes

// The AVX2 encoding (IpuIdctAvx2.cpp), for hosts that have it.
void ipuIdctCopyAvx2(s16* block, u8* dest, int stride);
void ipuIdctNonIntraAvx2(s16* block, s16* dest, int stride);

// The IPU's integer inverse DCT: a row pass then a column pass in place on the 8x8 coefficient
// block, whose rows and columns both store frequencies in the order 0, 2, 4, 6, 1, 3, 5, 7.
// The products wrap in 32 bits as the hardware's do: saturated coefficients overflow them, so the
// arithmetic is unsigned and only the shifts see signed values.
#include "IpuIdct.h"

#include "IpuSimd.h"

#include "Utilities/HostCpuFeatures.h"

#include <emmintrin.h>

u8 ipuClampTable[1024];
u8 ipuScanNorm[64];
u8 ipuScanAlt[64];

// Inline throughout: out of line, every lane vector would go through the stack between the calls.
#define IDCT_INLINE inline __attribute__((always_inline))

namespace
{
// The two coefficient scans as raster positions, in scan order.
const u8 zigzagScan[64] = {
	0, 1, 8, 16, 9, 2, 3, 10, 17, 24, 32, 25, 18, 11, 4, 5,
	12, 19, 26, 33, 40, 48, 41, 34, 27, 20, 13, 6, 7, 14, 21, 28,
	35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23, 30, 37, 44, 51,
	58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63,
};
const u8 alternateScan[64] = {
	0, 8, 16, 24, 1, 9, 2, 10, 17, 25, 32, 40, 48, 56, 57, 49,
	41, 33, 26, 18, 3, 11, 4, 12, 19, 27, 34, 42, 50, 58, 35, 43,
	51, 59, 20, 28, 5, 13, 6, 14, 21, 29, 36, 44, 52, 60, 37, 45,
	53, 61, 22, 30, 7, 15, 23, 31, 38, 46, 54, 62, 39, 47, 55, 63,
};

const s16 W1 = 2841, W2 = 2676, W3 = 2408, W5 = 1609, W6 = 1108, W7 = 565;

struct IdctTablesInit
{
	IdctTablesInit() { ipuIdctInit(); }
} idctTablesInit;

// The transform runs in SSE2, one row or one column per 32-bit lane. Every product of a 16-bit
// value by a constant and every sum of two of them is exact in pmaddwd; all other steps are 32-bit
// adds, subtractions, shifts left and arithmetic shifts right, which wrap exactly as the hardware's
// unsigned products do (x * 181 is spelled out as shifts and adds for that reason).
IDCT_INLINE __m128i pairs(s16 a, s16 b)
{
	return _mm_set_epi16(b, a, b, a, b, a, b, a);
}

// 181 x = 4 (9 (5 x)) + x, in six steps.
IDCT_INLINE __m128i times181(__m128i x)
{
	const __m128i x5 = _mm_add_epi32(_mm_slli_epi32(x, 2), x);
	const __m128i x45 = _mm_add_epi32(_mm_slli_epi32(x5, 3), x5);
	return _mm_add_epi32(_mm_slli_epi32(x45, 2), x);
}

// An output of a pass from its 32-bit sum, as a 32-bit lane that the signed pack to 16 bits keeps
// exact. Row: bits 8-23 sign-extended, which is (sum >> 8) cut to 16 bits. Column: sum >> 17, which
// lies within -16384..16383 whatever the sum.
template <bool column>
IDCT_INLINE __m128i outputOf(__m128i sum)
{
	return column ? _mm_srai_epi32(sum, 17) : _mm_srai_epi32(_mm_slli_epi32(sum, 8), 16);
}

// Four lanes of one pass. Each argument interleaves two inputs of a lane, (x0, x4), (x2, x6),
// (x1, x7) and (x3, x5). Row: round is 128 on the even part, B1/B2 shifted after the product;
// column: 32 on the DC term, shifted before it.
template <bool column>
IDCT_INLINE void idctLanes(__m128i x04, __m128i x26, __m128i x17, __m128i x35, __m128i* out)
{
	const __m128i round = _mm_set1_epi32(column ? 32 * 2048 : 128);
	const __m128i e0 = _mm_add_epi32(_mm_madd_epi16(x04, pairs(2048, 2048)), round);
	const __m128i e1 = _mm_add_epi32(_mm_madd_epi16(x04, pairs(2048, -2048)), round);
	const __m128i e2 = _mm_madd_epi16(x26, pairs(W2, W6)), e3 = _mm_madd_epi16(x26, pairs(W6, -W2));
	const __m128i a[4] = {_mm_add_epi32(e0, e2), _mm_add_epi32(e1, e3), _mm_sub_epi32(e1, e3), _mm_sub_epi32(e0, e2)};
	const __m128i o0 = _mm_madd_epi16(x17, pairs(W1, W7)), o1 = _mm_madd_epi16(x17, pairs(W7, -W1));
	const __m128i o2 = _mm_madd_epi16(x35, pairs(W3, W5)), o3 = _mm_madd_epi16(x35, pairs(-W5, W3));
	const __m128i c1 = _mm_sub_epi32(o0, o2), c2 = _mm_sub_epi32(o1, o3);
	__m128i b1, b2;
	if (column)
	{
		const __m128i s1 = _mm_srai_epi32(c1, 8), s2 = _mm_srai_epi32(c2, 8);
		b1 = times181(_mm_add_epi32(s1, s2));
		b2 = times181(_mm_sub_epi32(s1, s2));
	}
	else
	{
		b1 = _mm_srai_epi32(times181(_mm_add_epi32(c1, c2)), 8);
		b2 = _mm_srai_epi32(times181(_mm_sub_epi32(c1, c2)), 8);
	}
	const __m128i b[4] = {_mm_add_epi32(o0, o2), b1, b2, _mm_add_epi32(o1, o3)};
	for (int n = 0; n < 4; n++)
	{
		out[n] = outputOf<column>(_mm_add_epi32(a[n], b[n]));
		out[7 - n] = outputOf<column>(_mm_sub_epi32(a[n], b[n]));
	}
}

// One pass over eight lanes: v[j] holds input j of the stored order (0, 2, 4, 6, 1, 3, 5, 7) for
// each lane; out[n] gets output n of each lane as 16 bits.
template <bool column>
IDCT_INLINE void idctPass(const __m128i* v, __m128i* out)
{
	__m128i lo[8], hi[8];
	idctLanes<column>(_mm_unpacklo_epi16(v[0], v[2]), _mm_unpacklo_epi16(v[1], v[3]), _mm_unpacklo_epi16(v[4], v[7]),
		_mm_unpacklo_epi16(v[5], v[6]), lo);
	idctLanes<column>(_mm_unpackhi_epi16(v[0], v[2]), _mm_unpackhi_epi16(v[1], v[3]), _mm_unpackhi_epi16(v[4], v[7]),
		_mm_unpackhi_epi16(v[5], v[6]), hi);
	for (int n = 0; n < 8; n++)
		out[n] = _mm_packs_epi32(lo[n], hi[n]);
}

// 8x8 transpose of 16-bit values: out[j] element i = in[i] element j.
IDCT_INLINE void transpose(const __m128i* in, __m128i* out)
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

// The 64 samples in raster order, one row per vector, and the block cleared. The row pass runs
// with the rows transposed into lanes; its output, transposed back, is the column pass's input
// with one column per lane, whose outputs are the sample rows.
IDCT_INLINE void idct(s16* block, __m128i* rows)
{
	__m128i v[8], t[8];
	for (int r = 0; r < 8; r++)
		v[r] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + 8 * r));
	transpose(v, t);
	idctPass<false>(t, v);
	transpose(v, t);
	idctPass<true>(t, rows);
	for (int r = 0; r < 8; r++)
		_mm_storeu_si128(reinterpret_cast<__m128i*>(block + 8 * r), _mm_setzero_si128());
}
}  // namespace

void ipuIdctInit()
{
	for (int i = -384; i < 640; i++)
		ipuClampTable[i + 384] = static_cast<u8>(i < 0 ? 0 : i > 255 ? 255 : i);
	for (int i = 0; i < 64; i++)
	{
		ipuScanNorm[i] = static_cast<u8>(ipuCoefIndex(zigzagScan[i]));
		ipuScanAlt[i] = static_cast<u8>(ipuCoefIndex(alternateScan[i]));
	}
}

namespace
{
IDCT_INLINE void idctCopy(s16* block, u8* dest, int stride)
{
	__m128i rows[8];
	idct(block, rows);
	// Unsigned saturation of the 16-bit samples is the clamp to 0..255.
	for (int r = 0; r < 8; r++)
		_mm_storel_epi64(reinterpret_cast<__m128i*>(dest + r * stride), _mm_packus_epi16(rows[r], rows[r]));
}

IDCT_INLINE void idctNonIntra(s16* block, s16* dest, int stride)
{
	__m128i rows[8];
	idct(block, rows);
	for (int r = 0; r < 8; r++)
		_mm_storeu_si128(reinterpret_cast<__m128i*>(dest + r * stride), rows[r]);
}

__attribute__((target("avx"))) void idctCopyAvx(s16* block, u8* dest, int stride)
{
	idctCopy(block, dest, stride);
}

__attribute__((target("avx"))) void idctNonIntraAvx(s16* block, s16* dest, int stride)
{
	idctNonIntra(block, dest, stride);
}
}  // namespace

bool ipuSimdAvx = HostCpuHasAvx();

void ipuIdctCopy(s16* block, u8* dest, int stride)
{
	if (ipuSimdAvx)
		idctCopyAvx(block, dest, stride);
	else
		idctCopy(block, dest, stride);
}

void ipuIdctNonIntra(s16* block, s16* dest, int stride)
{
	if (ipuSimdAvx)
		idctNonIntraAvx(block, dest, stride);
	else
		idctNonIntra(block, dest, stride);
}

// The IPU's integer inverse DCT: a row pass then a column pass in place on the 8x8 coefficient
// block, whose rows and columns both store frequencies in the order 0, 2, 4, 6, 1, 3, 5, 7.
// The products wrap in 32 bits as the hardware's do: saturated coefficients overflow them, so the
// arithmetic is unsigned and only the shifts see signed values.
#include "IpuIdct.h"

#include "IpuIdctLanes.h"
#include "IpuSimd.h"

#include "Utilities/HostCpuFeatures.h"

#include <emmintrin.h>

u8 ipuClampTable[1024];
u8 ipuScanNorm[64];
u8 ipuScanAlt[64];

using namespace IpuIdctLanes;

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

struct IdctTablesInit
{
	IdctTablesInit() { ipuIdctInit(); }
} idctTablesInit;

// Four lanes a vector: a pass runs the lanes twice, on the low and the high halves of its rows.
struct Sse2Ops
{
	using V = __m128i;
	static IDCT_INLINE V add(V a, V b) { return _mm_add_epi32(a, b); }
	static IDCT_INLINE V sub(V a, V b) { return _mm_sub_epi32(a, b); }
	static IDCT_INLINE V madd(V a, V b) { return _mm_madd_epi16(a, b); }
	static IDCT_INLINE V set1(int x) { return _mm_set1_epi32(x); }
	static IDCT_INLINE V pairs(s16 a, s16 b) { return _mm_set_epi16(b, a, b, a, b, a, b, a); }
	template <int n>
	static IDCT_INLINE V shl(V a) { return _mm_slli_epi32(a, n); }
	template <int n>
	static IDCT_INLINE V sar(V a) { return _mm_srai_epi32(a, n); }
};

// One pass over eight lanes: v[j] holds input j of the stored order (0, 2, 4, 6, 1, 3, 5, 7) for
// each lane; out[n] gets output n of each lane as 16 bits.
struct Sse2Pass
{
	template <bool column>
	static IDCT_INLINE void run(const __m128i* v, __m128i* out)
	{
		__m128i lo[8], hi[8];
		idctLanes<Sse2Ops, column>(_mm_unpacklo_epi16(v[0], v[2]), _mm_unpacklo_epi16(v[1], v[3]),
			_mm_unpacklo_epi16(v[4], v[7]), _mm_unpacklo_epi16(v[5], v[6]), lo);
		idctLanes<Sse2Ops, column>(_mm_unpackhi_epi16(v[0], v[2]), _mm_unpackhi_epi16(v[1], v[3]),
			_mm_unpackhi_epi16(v[4], v[7]), _mm_unpackhi_epi16(v[5], v[6]), hi);
		for (int n = 0; n < 8; n++)
			out[n] = _mm_packs_epi32(lo[n], hi[n]);
	}
};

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

// The row pass runs with the rows transposed into lanes; its output, transposed back, is the
// column pass's input with one column per lane, whose outputs are the sample rows.
struct Sse2Kernel
{
	static IDCT_INLINE void transform(s16* block, __m128i* rows)
	{
		__m128i v[8], t[8];
		for (int r = 0; r < 8; r++)
			v[r] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + 8 * r));
		transpose(v, t);
		Sse2Pass::run<false>(t, v);
		transpose(v, t);
		Sse2Pass::run<true>(t, rows);
		const __m128i zero = ipuOpaqueZero<__m128i>();
		for (int r = 0; r < 8; r++)
			_mm_storeu_si128(reinterpret_cast<__m128i*>(block + 8 * r), zero);
	}
};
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
// Out of line like the others, so that the choice below is a jump with no stack frame of its own.
__attribute__((noinline)) void idctCopySse2(s16* block, u8* dest, int stride)
{
	idctCopy<Sse2Kernel>(block, dest, stride);
}

__attribute__((noinline)) void idctNonIntraSse2(s16* block, s16* dest, int stride)
{
	idctNonIntra<Sse2Kernel>(block, dest, stride);
}

__attribute__((target("avx"))) void idctCopyAvx(s16* block, u8* dest, int stride)
{
	idctCopy<Sse2Kernel>(block, dest, stride);
}

__attribute__((target("avx"))) void idctNonIntraAvx(s16* block, s16* dest, int stride)
{
	idctNonIntra<Sse2Kernel>(block, dest, stride);
}
}  // namespace

int ipuSimdLevel = HostCpuHasAvx2() ? IPU_SIMD_AVX2 : HostCpuHasAvx() ? IPU_SIMD_AVX : IPU_SIMD_SSE2;

void ipuIdctCopy(s16* block, u8* dest, int stride)
{
	if (ipuSimdLevel == IPU_SIMD_AVX2)
		ipuIdctCopyAvx2(block, dest, stride);
	else if (ipuSimdLevel == IPU_SIMD_AVX)
		idctCopyAvx(block, dest, stride);
	else
		idctCopySse2(block, dest, stride);
}

void ipuIdctNonIntra(s16* block, s16* dest, int stride)
{
	if (ipuSimdLevel == IPU_SIMD_AVX2)
		ipuIdctNonIntraAvx2(block, dest, stride);
	else if (ipuSimdLevel == IPU_SIMD_AVX)
		idctNonIntraAvx(block, dest, stride);
	else
		idctNonIntraSse2(block, dest, stride);
}

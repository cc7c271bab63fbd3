// The inverse DCT in AVX2: all eight lanes of a pass in one register, half the arithmetic of the
// four-lane encodings, with the same steps and so the same results, and no transposes of 16-bit
// values: a pass's outputs come out as the next pass's inputs. Only hosts with AVX2 call in.
#include "Utilities/Types.h"

#include <immintrin.h>

// The shared header compiles in this encoding here, its SSE2 steps included (VEX-encoded).
#pragma GCC push_options
#pragma GCC target("avx2")

#include "IpuIdctLanes.h"

using namespace IpuIdctLanes;

namespace
{
struct Avx2Ops
{
	using V = __m256i;
	static IDCT_INLINE V add(V a, V b) { return _mm256_add_epi32(a, b); }
	static IDCT_INLINE V sub(V a, V b) { return _mm256_sub_epi32(a, b); }
	static IDCT_INLINE V madd(V a, V b) { return _mm256_madd_epi16(a, b); }
	static IDCT_INLINE V set1(int x) { return _mm256_set1_epi32(x); }
	static IDCT_INLINE V pairs(s16 a, s16 b)
	{
		return _mm256_set_epi16(b, a, b, a, b, a, b, a, b, a, b, a, b, a, b, a);
	}
	template <int n>
	static IDCT_INLINE V shl(V a) { return _mm256_slli_epi32(a, n); }
	template <int n>
	static IDCT_INLINE V sar(V a) { return _mm256_srai_epi32(a, n); }
};

// One pass over eight lanes. Each vector of in holds two sequences of eight 16-bit inputs, the
// inputs of lane j in the low half and of lane j + 4 in the high (j = 0..3), in the stored order
// (0, 2, 4, 6, 1, 3, 5, 7); out has the same form, lane n's outputs being the sequence of output n
// of every lane. So the row pass takes the block's rows and gives the column pass its columns.
template <bool column>
IDCT_INLINE void pass(const __m256i* in, __m256i* out)
{
	// Each sequence as the input pairs of its lane, (0, 4), (2, 6), (1, 7), (3, 5) in 32 bits.
	const __m256i order = _mm256_setr_epi8(0, 1, 4, 5, 2, 3, 6, 7, 8, 9, 14, 15, 10, 11, 12, 13,
		0, 1, 4, 5, 2, 3, 6, 7, 8, 9, 14, 15, 10, 11, 12, 13);
	__m256i s[4];
	for (int j = 0; j < 4; j++)
		s[j] = _mm256_shuffle_epi8(in[j], order);
	// 4x4 transposes of those pairs in each half: the lanes of one pair kind, 0-3 low and 4-7 high.
	const __m256i t0 = _mm256_unpacklo_epi32(s[0], s[1]), t1 = _mm256_unpackhi_epi32(s[0], s[1]);
	const __m256i t2 = _mm256_unpacklo_epi32(s[2], s[3]), t3 = _mm256_unpackhi_epi32(s[2], s[3]);
	__m256i lanes[8];
	idctLanes<Avx2Ops, column>(_mm256_unpacklo_epi64(t0, t2), _mm256_unpackhi_epi64(t0, t2),
		_mm256_unpacklo_epi64(t1, t3), _mm256_unpackhi_epi64(t1, t3), lanes);
	// The pack works within halves, (n lanes 0-3, n + 4 lanes 0-3 | n lanes 4-7, n + 4 lanes 4-7);
	// the qword permutation makes that output n in the low half and n + 4 in the high.
	for (int n = 0; n < 4; n++)
		out[n] = _mm256_permute4x64_epi64(_mm256_packs_epi32(lanes[n], lanes[n + 4]), _MM_SHUFFLE(3, 1, 2, 0));
}

// Rows r and r + 4 in the two halves of vector r, the block cleared.
IDCT_INLINE void transformRows(s16* block, __m256i* v)
{
	__m256i t[4];
	const __m256i zero = ipuOpaqueZero<__m256i>();
	for (int r = 0; r < 4; r++)
		v[r] = _mm256_inserti128_si256(
			_mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(block + 8 * r))),
			_mm_loadu_si128(reinterpret_cast<const __m128i*>(block + 8 * (r + 4))), 1);
	pass<false>(v, t);
	pass<true>(t, v);
	for (int r = 0; r < 4; r++)
		_mm256_storeu_si256(reinterpret_cast<__m256i*>(block + 16 * r), zero);
}

struct Avx2Kernel
{
	static IDCT_INLINE void transform(s16* block, __m128i* rows)
	{
		__m256i v[4];
		transformRows(block, v);
		for (int r = 0; r < 4; r++)
		{
			rows[r] = _mm256_castsi256_si128(v[r]);
			rows[r + 4] = _mm256_extracti128_si256(v[r], 1);
		}
	}
};
}  // namespace

void ipuIdctCopyAvx2(s16* block, u8* dest, int stride)
{
	__m256i v[4];
	transformRows(block, v);
	// Four rows clamped to bytes in each of two packs: rows 0, 1 | 4, 5 and 2, 3 | 6, 7, each row a
	// qword.
	for (int r = 0; r < 4; r += 2)
	{
		const __m256i bytes = _mm256_packus_epi16(v[r], v[r + 1]);
		const __m128i low = _mm256_castsi256_si128(bytes), high = _mm256_extracti128_si256(bytes, 1);
		_mm_storel_epi64(reinterpret_cast<__m128i*>(dest + r * stride), low);
		_mm_storeh_pd(reinterpret_cast<double*>(dest + (r + 1) * stride), _mm_castsi128_pd(low));
		_mm_storel_epi64(reinterpret_cast<__m128i*>(dest + (r + 4) * stride), high);
		_mm_storeh_pd(reinterpret_cast<double*>(dest + (r + 5) * stride), _mm_castsi128_pd(high));
	}
}

void ipuIdctNonIntraAvx2(s16* block, s16* dest, int stride)
{
	idctNonIntra<Avx2Kernel>(block, dest, stride);
}

#pragma GCC pop_options

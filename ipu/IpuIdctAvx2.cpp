// The inverse DCT in AVX2: all eight lanes of a pass in one register, half the arithmetic of the
// four-lane encodings, with the same steps and so the same results. Only hosts with AVX2 call in.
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

// Two inputs of each of the eight lanes interleaved: lanes 0-3 in the low half, 4-7 in the high.
IDCT_INLINE __m256i interleave(__m128i a, __m128i b)
{
	return _mm256_inserti128_si256(_mm256_castsi128_si256(_mm_unpacklo_epi16(a, b)), _mm_unpackhi_epi16(a, b), 1);
}

struct Avx2Pass
{
	template <bool column>
	static IDCT_INLINE void run(const __m128i* v, __m128i* out)
	{
		__m256i lanes[8];
		idctLanes<Avx2Ops, column>(interleave(v[0], v[2]), interleave(v[1], v[3]), interleave(v[4], v[7]),
			interleave(v[5], v[6]), lanes);
		// The pack works within halves: (n lanes 0-3, n + 1 lanes 0-3 | n lanes 4-7, n + 1 lanes 4-7);
		// the qword permutation puts output n in the low half and n + 1 in the high.
		for (int n = 0; n < 8; n += 2)
		{
			const __m256i p =
				_mm256_permute4x64_epi64(_mm256_packs_epi32(lanes[n], lanes[n + 1]), _MM_SHUFFLE(3, 1, 2, 0));
			out[n] = _mm256_castsi256_si128(p);
			out[n + 1] = _mm256_extracti128_si256(p, 1);
		}
	}
};
}  // namespace

void ipuIdctCopyAvx2(s16* block, u8* dest, int stride)
{
	idctCopy<Avx2Pass>(block, dest, stride);
}

void ipuIdctNonIntraAvx2(s16* block, s16* dest, int stride)
{
	idctNonIntra<Avx2Pass>(block, dest, stride);
}

#pragma GCC pop_options

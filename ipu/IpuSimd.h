// The encoding the IPU's vector kernels (the inverse DCT and the colour conversion) run in, and
// the vector clears of its buffers.
#pragma once

#include "Utilities/Types.h"

#include <emmintrin.h>

// The same steps and results in each. AVX's three-operand encoding of the SSE2 instructions drops
// the copies that two-operand forms need before every destroyed operand, and many spills of eight
// registers with them; AVX2 runs the inverse DCT's eight lanes in one register and converts two
// rows of colour at once.
enum
{
	IPU_SIMD_SSE2,
	IPU_SIMD_AVX,
	IPU_SIMD_AVX2,
};

// The best level the host has, set at start-up; tests lower it to run every encoding.
extern int ipuSimdLevel;

// A zero vector the compiler cannot see through. Stores of a known zero, in a loop or as a memset
// of a known size, it expands as rep stos, which is slow to start for buffers this small.
template <typename V>
inline __attribute__((always_inline)) V ipuOpaqueZero()
{
	V zero = V();
	asm("" : "+x"(zero));
	return zero;
}

// Clears whole qwords with vector stores.
inline void ipuClearQwords(void* record, u32 qwords)
{
	const __m128i zero = ipuOpaqueZero<__m128i>();
	for (u32 i = 0; i < qwords; i++)
		_mm_storeu_si128(static_cast<__m128i*>(record) + i, zero);
}

// The encoding the IPU's vector kernels (the inverse DCT and the colour conversion) run in.
#pragma once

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

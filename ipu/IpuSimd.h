// The encoding the IPU's vector kernels (the inverse DCT and the colour conversion) run in.
#pragma once

// AVX's three-operand encoding of the same SSE2 instructions where the host has it, set at
// start-up (the results are the same; the copies that two-operand forms need before every
// destroyed operand go, and many spills of eight registers with them). Tests clear it to run the
// SSE2 encoding too.
extern bool ipuSimdAvx;

// Stand-in for the settings' FPU control word until the code that applies settings on the
// core thread sets it from the FPU MXCSR word (rounding, flush-to-zero, denormals-are-zero).
#include "x86/ee/RecFpu.h"

u32 eeFpuMxcsr = 0xFFC0;

// Stand-in for superVU's translation state: nothing translates VU programs yet, so the
// allocator's VF and ACC slots address VU0 unless a caller points this elsewhere. Replaced
// by the superVU recompiler.
#include "SuperVuStubs.h"

VuRegisters* superVuCurrentRegs = &vu0Regs;

// Stand-in for the superVU recompiler's translation state until superVU exists; goes with
// SuperVuStubs.cpp and is deleted with it.
#pragma once

#include "vu/VuRegisters.h"

// The VU whose program superVU is translating: the VF and ACC slots of the register
// allocator pick their home (and their VU flag) from it.
extern VuRegisters* superVuCurrentRegs;

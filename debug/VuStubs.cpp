// Stand-in for the vector-unit state until the VU code exists: the disassemblers only read VU0.
#include "VuRegisters.h"

alignas(16) VuRegisters vu0Regs;

// Interpreter routines of the R5900 integer instructions (arithmetic, logic, shifts, multiply
// and divide, HI/LO and SA moves, loads and stores, SYSCALL with its DECI2 service, BREAK and
// the traps), the `interpreterOp` of their opcode records. Every routine decodes eeRegs.code.
#pragma once

#include "R5900Ops.h"
#include "Utilities/Types.h"

// DECI2 debug-channel state, saved with the machine and cleared by the CPU reset.
extern u32 deci2Addr;
extern u32 deci2Handler;
extern char deci2Buffer[256];

extern void deci2Reset();
// The DECI2 service behind SYSCALL; block is the host view of the guest's argument block,
// null when it is not in memory.
extern void Deci2Call(u32 type, const u32* block);

// Reads a word for a load outside this family (LWC1). False when the access raised a guest
// exception: the load must then leave its destination alone.
extern bool intLoadWord(u32 addr, u32& value);

// Longest zero-terminated guest text the interpreter reads for printing.
static const u32 GUEST_TEXT_MAX = 0x10000;


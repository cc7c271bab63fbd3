// The EE's DECI2 debug channel, which SYSCALL 0x7c enters: its state, saved with the machine and
// cleared by the CPU reset, and its calls.
#pragma once

#include "Utilities/Types.h"

extern u32 deci2Addr;
extern u32 deci2Handler;
extern char deci2Buffer[256];

// Longest zero-terminated guest text the channel reads for printing.
static const u32 GUEST_TEXT_MAX = 0x10000;

extern void deci2Reset();
// The DECI2 service; block is the host view of the guest's argument block, null when it is not
// in memory.
extern void Deci2Call(u32 type, const u32* block);
// SYSCALL 0x7c with a0 and a1: call 0x10 prints the text a1 points at, the others are DECI2 calls
// on the argument block at physical address a1.
extern void deci2SyscallService(u32 a0, u32 a1);

// What the IPU command stand-ins record, for tests; goes with IpuCommandStubs.cpp.
#pragma once

#include "Utilities/Types.h"

extern u32 ipuCommandStartCalls;
extern u32 ipuCommandLastWord;
extern u32 ipuRunCommandCalls;
// When set, ipuRunCommand calls it, so a test can play a command's reads and writes.
extern void (*ipuRunCommandAction)();

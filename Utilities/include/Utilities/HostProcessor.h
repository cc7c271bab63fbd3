// Host layer for CPU detection: CPUID, the time-stamp counter, thread affinity and a plain
// sleep.
#pragma once

#include "Utilities/HostThreads.h"
#include "Utilities/Types.h"

#include <cstddef>

// CPUID of a leaf and sub-leaf: EAX, EBX, ECX, EDX.
void HostCpuid(u32 leaf, u32 subleaf, u32 regs[4]);

u64 HostReadTsc();

// The process's affinity mask and the system's (the online processors), one bit per
// processor; processors past 31 are not represented. False when the host refuses.
bool HostAffinityMasks(u32& processMask, u32& systemMask);

// Sets the affinity of a thread and returns its previous mask; 0 when the host refuses.
u32 HostSetThreadAffinity(HostThreadHandle thread, u32 mask);

void HostSleepMs(int milliseconds);

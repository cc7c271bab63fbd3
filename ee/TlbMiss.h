// The entry of guest TLB-miss exceptions into the R5900, raised by accesses to unconnected
// physical space.
#pragma once

#include "Utilities/Types.h"

// Cause codes of the two TLB-miss exceptions.
static const u32 CAUSE_TLB_MISS_LOAD = 8;
static const u32 CAUSE_TLB_MISS_STORE = 12;

extern void cpuTlbMiss(u32 addr, u32 causeCode, u32 inDelaySlot);

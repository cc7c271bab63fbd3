// What the IPU stand-ins record, for tests of the DMA controller; goes with IpuStubs.cpp.
#pragma once

#include "Utilities/Types.h"

// How often the fromIPU (0) and toIPU (1) channel starts ran.
extern u32 ipuDmaStartCalls[2];

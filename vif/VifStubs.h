// What the VIF stand-ins record, for tests of the DMA controller; goes with VifStubs.cpp.
#pragma once

#include "Utilities/Types.h"

#include <vector>

// How often each VIF channel's start ran.
extern u32 vifDmaStartCalls[2];
// Qwords announced to VIF1's MFIFO drain.
extern u32 vif1MfifoStepQwords;
// The event bits whose VIF stand-in handlers ran, in order.
extern std::vector<u32> dmaEventHandlerCalls;

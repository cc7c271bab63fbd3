// What the VIF1 MFIFO stand-ins record, for tests of the DMA controller; goes with VifMfifoStubs.cpp.
#pragma once

#include "Utilities/Types.h"

// Qwords announced to VIF1's MFIFO drain.
extern u32 vif1MfifoStepQwords;

// The two scratchpad DMA channels: fromSPR (channel 8) copies out of the 16 KB scratchpad, also
// into the MFIFO ring that VIF1 or the GIF drains; toSPR (channel 9) copies in. Started through
// ee/Dmac.h, continued by their event handlers from the event test.
#pragma once

#include "Utilities/Types.h"

// The "SPRdma" savestate block, in this order.
extern u8 spr0Finished;       // fromSPR has no further tag to fetch
extern u8 spr1Finished;       // toSPR likewise
extern s32 spr0MfifoPending;  // qwords written into the ring, not yet announced to its drain

extern void spr0EventHandler();
extern void spr1EventHandler();
// Part of the hardware reset: both channels idle, nothing pending for the ring's drain.
extern void sprDmaStateReset();

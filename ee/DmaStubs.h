// What the DMA stand-ins record, for tests of the DMA controller; goes with DmaStubs.cpp.
#pragma once

#include "Utilities/Types.h"

extern u32 gifDmaStartCalls;
extern u32 spr0DmaStartCalls;
extern u32 spr1DmaStartCalls;
extern u32 gifPath1DrainQueueCalls;

// Sends the path-1 data queued while another path held the GIF (GIF DMA issue).
extern void gifPath1DrainQueue();

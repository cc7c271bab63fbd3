// The GIF DMA channel (path 3) in normal, chain and MFIFO mode, the arbitration between path 3
// and paths 1 and 2, the queue of path-1 data that waits for the GIF, and the GIF FIFO port.
// Data goes to the GS thread through MtgsThread::PrepareGifPacket (ee/GsThread.h).
#pragma once

#include "Utilities/Types.h"

class StateStream;

// MFIFO state bits.
static const s32 GIF_MFIFO_DONE = 1 << 0;
static const s32 GIF_MFIFO_LAST_BLOCK = 1 << 1;
static const s32 GIF_MFIFO_WAITING = 1 << 4;

// Saved in "GIFdma", in this order, followed by the path-1 queue.
extern s32 gifMfifoState;
extern s32 gifMfifoQwc;
extern u8 gifChainDone;
extern s32 gifCycleCount;
// Not saved.
extern s32 gifStallCycles;
extern u8 gifMfifoEmpty;

// Path-1 (XGKICK) data held back while another path owns the GIF.
static const u32 GIF_PATH1_QUEUE_QWORDS = 1024;
struct GifPath1Queue
{
	alignas(16) u8 data[GIF_PATH1_QUEUE_QWORDS * 16];
	u32 readPos;   // qwords
	u32 writePos;
};
extern GifPath1Queue gifPath1Queue;

extern void gifDmaStep();
extern void gifDmaEventHandler();
// The GIF event's work, also run when VIF1 lifts its path-3 mask or is reset under it: waits
// out a held SIGNAL, releases an idle path 3's hold on the GIF, then finishes, retries or steps
// the channel.
extern void gifPath3Restart();
// True when path 3 may send now; otherwise IP3 is set and the GIF event comes back later.
extern bool gifPath3Ready();
extern void gifPath1DrainQueue();
// Appends qwords of path-1 data; false (with a warning) when the queue cannot hold them.
extern bool gifPath1QueueAppend(const u8* data, u32 qwords);
// fromSPR wrote qwords new qwords into the ring (0: only continue the transfer).
extern void gifMfifoTransfer(s32 qwords);
extern void gifMfifoEventHandler();
extern void gifDmaFreeze(StateStream& stream);
// Part of the hardware reset: an empty path-1 queue, no transfer under way.
extern void gifDmaStateReset();

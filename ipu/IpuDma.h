// The toIPU (channel 4) and fromIPU (channel 3) DMA channels: their state, steps and events.
#pragma once

#include "Utilities/Types.h"

struct IpuDmaStatus
{
	u8 inProgress;  // a block (QWC > 0) is in transfer
	u8 mode;        // IPU_DMA_NORMAL, IPU_DMA_CHAIN or IPU_DMA_OVER
	u8 finished;    // no further tag: the transfer ends with the current block
	u8 reserved0[10];
	u8 tagId;       // of the tag whose block is in transfer
	u8 reserved1[2];
	u32 nextTagAddr;  // ADDR of a NEXT tag, where the chain goes on
};
static_assert(sizeof(IpuDmaStatus) == 20, "the toIPU state is stored whole in savestates");

enum IpuDmaMode : u8
{
	IPU_DMA_NORMAL = 0,
	IPU_DMA_CHAIN = 1,
	IPU_DMA_OVER = 2,
};

// fromIPU stall notes.
static const u32 IPU_DMA_GIF_STALL = 1u << 0;
static const u32 IPU_DMA_VIF_STALL = 1u << 7;
static const u32 IPU_DMA_SIF_STALL = 1u << 8;

// While the input FIFO is full, the toIPU channel sleeps with this marker in its event delay.
static const u32 IPU1_FIFO_WAIT_MARKER = 0x9999;
// The delay of a toIPU retry (after a full FIFO or while IPUWaitHack holds it back).
static const s32 IPU1_RETRY_DELAY = 32;

extern IpuDmaStatus ipuDmaStatus;
extern u32 ipuDmaFlags;

extern int ipu1DmaStep();
extern int ipu0DmaStep();
extern void ipu1DmaEventHandler();
extern void ipu0DmaEventHandler();

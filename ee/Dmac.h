// The EE DMA controller's registers: D_CTRL, D_STAT, the D_ENABLER/D_ENABLEW pair and the
// CHCR rule that starts, queues or stops a channel, plus the source-chain tag step.
#pragma once

#include "Dma.h"

static const u32 HW_D_ENABLER = 0x1000f520;
static const u32 HW_D_ENABLEW = 0x1000f590;

// Bit n: channel n got STR while the DMAC was off or suspended and has not started yet.
extern u16 dmacQueuedChannels;

// Starts every queued channel whose CHCR.STR is still set, once the DMAC runs.
extern void dmacStartQueuedChannels();
extern bool dmacHasNoQueuedChannels();

// The address update of a source-chain tag whose ADDR is already in MADR and QWC in QWC;
// true when the chain ends with this tag. CALL and RET are left to the caller.
extern bool dmaSourceChainStep(DmaChannelRegs& channel, u32 tagId);
// CALL and RET of a source chain, under the same contract: CALL pushes the return address into
// ASR0/ASR1 (CHCR.ASP counts the depth, two at most), RET pops it. True when the chain ends.
extern bool dmaSourceChainCallRet(DmaChannelRegs& channel, u32 tagId);

// The channel whose CHCR lies at addr, or -1.
extern int dmacChannelOfChcr(u32 addr);

// Guest writes. The 32-bit forms; the widths that behave otherwise have their own.
extern void dmacWriteChcr(u32 channel, u32 value);
extern void dmacWriteCtrl(u32 value);
extern void dmacWriteCtrl64(u64 value);
extern void dmacWriteCtrl16(u16 value);
extern void dmacWriteCtrlByte2(u8 value);
extern void dmacWriteStat(u32 value);
extern void dmacWriteEnable(u32 value);
// The upper halfword of D_ENABLEW (16-bit write at 0x1000f592, or its byte 2 zero-extended).
extern void dmacWriteEnableHigh(u16 value);

// Start routines of the channels whose units are not in this folder's DMA code.
extern void gifDmaStart();
extern void spr0DmaStart();
extern void spr1DmaStart();

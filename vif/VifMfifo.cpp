// VIF1 as the consumer of the MFIFO ring (D_CTRL.MFD 2): fromSPR writes the ring and announces
// the qwords through vif1MfifoStep; event 10 reads VIF1's chain of tags and data out of it.
// Also the MSKPATH3 mask, which lets a held path-3 transfer go on when it is lifted.
#include "VifCodes.h"
#include "VifDma.h"

#include "ee/Dma.h"
#include "ee/EventSchedule.h"
#include "ee/GifDma.h"
#include "ee/Intc.h"
#include "Utilities/Console.h"

#include <algorithm>

namespace
{
const u32 GIF_STAT_M3P = 1u << 1;
const u32 GIF_STAT_P3Q = 1u << 6;
const u32 D_STAT_MEIS = 1u << 14;
const u32 HW_SPR0_MADR = 0x1000d010;
const u8 PROGRESS_RING_EMPTY = 0x10;

u32& hw(u32 addr) { return eeHwRegs.Word(addr); }
u32 ringBase() { return hw(HW_D_RBOR) & 0x7fffffff; }
u32 ringMask() { return hw(HW_D_RBSR) & 0x7fffffff; }
bool insideRing(u32 addr)
{
	const u32 a = addr & 0x7fffffff;
	return a >= ringBase() && a <= ringBase() + ringMask();
}
bool ringEmpty() { return dmaChannel(DmaVif1).tadr == hw(HW_SPR0_MADR); }

void setFifoCount(u32 qwc)
{
	VifRegisterBlock& regs = vifRegs(1);
	regs.STAT = (regs.STAT & ~VIF_STAT_FQC) | (std::min(qwc, 16u) << 24);
}

// Said once per wait: the next vif1MfifoStep with new data wakes VIF1.
void signalEmptyRing()
{
	vif1MfifoQwc = 0;
	if (vif1State.progress & PROGRESS_RING_EMPTY)
		return;
	u32& stat = hw(HW_D_STAT);
	stat |= D_STAT_MEIS;
	if (stat & (1u << 30))
		eeDmacTestInterrupt();
	vif1State.progress |= PROGRESS_RING_EMPTY;
}

// Words of the current block from host, resuming a stalled qword.
bool transferFrom(const u8* host, u32 words)
{
	const u32 offset = vif1State.stalled ? vif1State.stallOffset : 0;
	const u32* p = reinterpret_cast<const u32*>(host);
	return vif1TransferData(p + offset, words > offset ? words - offset : 0);
}

// One event's share of a block: what the ring holds of it, up to the end of the ring (then on
// from its start) and never past the end of the host region.
void transferRingData(DmaChannelRegs& channel)
{
	const u32 qwcBefore = channel.qwc;
	if (insideRing(channel.madr))
	{
		const u8* host = dmaTranslateAddr(channel.madr, false);
		if (!host)
			return;
		const u32 n = std::min({channel.qwc, static_cast<u32>(vif1MfifoQwc), dmaQwcToRegionEnd(channel.madr)});
		const u32 end = ringBase() + ringMask() + 16;
		const u32 madr = channel.madr & 0x7fffffff;
		if (madr + 16 * n > end)
		{
			const u32 s = (end - madr) / 4;
			if (transferFrom(host, s))
			{
				channel.madr = ringBase();
				const u8* start = dmaTranslateAddr(channel.madr, false);
				if (start)
					vif1TransferData(reinterpret_cast<const u32*>(start), 4 * n - s);
			}
		}
		else
			transferFrom(host, 4 * n);
		channel.madr = dmaMfifoWrapAddress(channel.madr);
		vif1MfifoQwc = static_cast<u16>(vif1MfifoQwc - (qwcBefore - channel.qwc));
		return;
	}
	// REF and REFS data lies outside the ring: neither wrapped nor counted.
	const bool toMemory = !(channel.chcr & DMA_CHCR_DIR);
	const u8* host = dmaTranslateAddr(channel.madr, toMemory);
	if (host)
		transferFrom(host, 4 * std::min(channel.qwc, dmaQwcToRegionEnd(channel.madr)));
}
} // namespace

void vif1MfifoStep(u32 qwords)
{
	VifState& state = vif1State;
	DmaChannelRegs& channel = dmaChannel(DmaVif1);
	vifDmaCycles = 0;
	if (qwords > 0)
	{
		vif1MfifoQwc = static_cast<u16>(vif1MfifoQwc + qwords);
		if (state.progress & PROGRESS_RING_EMPTY)
		{
			if (channel.chcr & DMA_CHCR_STR)
				eeScheduleEvent(EeEventVif1Mfifo, 4);
			setFifoCount(16);
			state.progress &= ~PROGRESS_RING_EMPTY;
		}
		return;
	}
	if (channel.qwc != 0 || vif1MfifoQwc == 0)
		return;

	const DmaTag* tag = reinterpret_cast<const DmaTag*>(dmaTranslateAddr(channel.tadr, false));
	// A TADR that no region holds is a bus error, as in the chain step; the event tries again.
	if (!tag)
	{
		dmaCheckTag(tag, channel, "Vif1 Tag");
		return;
	}
	if (channel.chcr & DMA_CHCR_TTE)
	{
		const u32 offset = state.stalled ? state.stallOffset : 0;
		if (offset < 2 && !vif1TransferData(&tag->word[2] + offset, 2 - offset) && state.stallOffset < 2)
			return;
	}
	state.stallOffset = 0;
	dmaCheckTag(tag, channel, "Vif1 Tag");
	vif1MfifoQwc = static_cast<u16>(vif1MfifoQwc - 1);
	channel.madr = tag->word[1];

	const u32 c = channel.qwc * 16;
	switch (tag->Id())
	{
		case DmaTagRefe:
			channel.tadr = dmaMfifoWrapAddress(channel.tadr + 16);
			state.done = 1;
			break;
		case DmaTagCnt:
			channel.madr = dmaMfifoWrapAddress(channel.tadr + 16);
			channel.tadr = dmaMfifoWrapAddress(channel.madr + c);
			state.done = 0;
			break;
		case DmaTagNext:
			channel.madr = dmaMfifoWrapAddress(channel.tadr + 16);
			channel.tadr = tag->word[1];
			state.done = 0;
			if (((tag->word[1] & ~hw(HW_D_RBSR)) & 0x7fffffff) != ringBase())
				ConsoleWriteLine(MainConsole, "Next tag = %x outside ring %x size %x", tag->word[1], hw(HW_D_RBOR),
					hw(HW_D_RBSR));
			break;
		case DmaTagRef:
		case DmaTagRefs:
			channel.tadr = dmaMfifoWrapAddress(channel.tadr + 16);
			state.done = 0;
			break;
		case DmaTagCall:
		case DmaTagRet:
			// Not followed in MFIFO mode: TADR stays on the tag.
			break;
		case DmaTagEnd:
			channel.madr = dmaMfifoWrapAddress(channel.tadr + 16);
			channel.tadr = dmaMfifoWrapAddress(channel.madr + c);
			state.done = 1;
			break;
	}
	if ((channel.chcr & DMA_CHCR_TIE) && tag->Irq())
		state.done = 1;
	setFifoCount(channel.qwc);
	state.progress |= 1;
}

void vif1MfifoEventHandler()
{
	VifState& state = vif1State;
	VifRegisterBlock& regs = vifRegs(1);
	DmaChannelRegs& channel = dmaChannel(DmaVif1);
	vifDmaCycles = 0;
	vifReleasePath2(true);
	if (vif1Path3MaskPending & 0x10)
		vif1Path3MaskUpdate();
	if ((channel.chcr & DMA_CHCR_DIR) && !vif1CheckGifWait(EeEventVif1Mfifo))
		return;
	vifUpdateVps(1);
	if (vifRaiseInterrupt(1))
		return;
	if (state.done && channel.qwc == 0)
	{
		if (ringEmpty())
			signalEmptyRing();
		vif1FinishChannel();
		regs.STAT &= ~VIF_STAT_FQC;
		return;
	}
	if (!(state.progress & 1))
	{
		if (ringEmpty())
		{
			signalEmptyRing();
			regs.STAT &= ~VIF_STAT_FQC;
			return;
		}
		vif1MfifoStep(0);
		eeScheduleEvent(EeEventVif1Mfifo, 4);
		return;
	}
	if (channel.qwc == 0)
		state.progress &= ~1;
	else
		transferRingData(channel);
	eeScheduleEvent(EeEventVif1Mfifo, vifDmaCycles ? static_cast<s32>(vifDmaCycles) : 4);
}

void vif1Path3MaskUpdate()
{
	const u32 mask = vif1Path3MaskPending & 1;
	u32& gifStat = hw(HW_GIF_STAT);
	gifStat = (gifStat & ~GIF_STAT_M3P) | (mask ? GIF_STAT_M3P : 0);
	vifRegs(1).PATH3MASK = mask;
	if (mask == 0 && (gifStat & GIF_STAT_P3Q))
		gifPath3Restart();
	vif1Path3MaskPending = 0;
}

// The toIPU and fromIPU DMA channels. The DMA controller starts them; toIPU then fills the input
// FIFO in steps paced by EE event 4 and runs the command processor after each step, while
// fromIPU is pulled by the output FIFO, whose every write first moves what the channel can take;
// it ends through event 3. Both charge two EE cycles per qword.
#include "Ipu.h"
#include "IpuCommand.h"
#include "IpuDma.h"
#include "IpuState.h"
#include "ee/Gs.h"

#include "ee/Dma.h"
#include "ee/EventSchedule.h"
#include "ee/Intc.h"
#include "ee/R5900.h"
#include "System/EmuConfig.h"
#include "Utilities/Console.h"

#include <algorithm>

IpuDmaStatus ipuDmaStatus;
u32 ipuDmaFlags;

namespace
{
const u32 DMA_STAT_FROM_IPU = 1u << DmaFromIpu;
const u32 DMA_STAT_TO_IPU = 1u << DmaToIpu;
const u32 DMA_STAT_MASK_SHIFT = 16;

// The channels' registers lie at fixed places in eeHwRegs: looked up once, not on every output
// write's step.
DmaChannelRegs& toIpuRegs = dmaChannel(DmaToIpu);
DmaChannelRegs& fromIpuRegs = dmaChannel(DmaFromIpu);
DmaChannelRegs& toIpu() { return toIpuRegs; }
DmaChannelRegs& fromIpu() { return fromIpuRegs; }
u32& dmaStat() { return eeHwRegs.Word(HW_D_STAT); }

bool eventPending(u32 n) { return (eeRegs.pendingEvents & (1u << n)) != 0; }

// Stops a channel with its D_STAT bit, interrupting when the channel's mask bit is set.
void ipuDmaStop(DmaChannelRegs& channel, u32 statBit)
{
	channel.chcr &= ~DMA_CHCR_STR;
	dmaStat() |= statBit;
	if (dmaStat() & (statBit << DMA_STAT_MASK_SHIFT))
		eeDmacTestInterrupt();
}

// QWC bits 16-31 must be zero; a start that finds them set stops the channel at once.
bool ipuDmaUpperQwcRefused(DmaChannelRegs& channel, u32 statBit, const wchar_t* message)
{
	if (!(channel.qwc & 0xffff0000))
		return false;
	DevelWarningW(message, channel.qwc >> 16);
	ipuDmaStop(channel, statBit);
	channel.qwc = 0;
	return true;
}

// Path 3 still working, or path 1 or 2 not idle.
bool gifBusy()
{
	return gifPathNibble(2) < 4 || gifPathNibble(1) != 5 || gifPathNibble(0) != 5;
}

// IPUWaitHack: toIPU holds back while the GIF is busy, retrying later.
bool ipu1WaitsForGif()
{
	if (!emuConfig.gamefixes.Get(Gamefix_IpuWait) || !gifBusy())
		return false;
	if (!eventPending(EeEventToIpu))
		eeScheduleEvent(EeEventToIpu, IPU1_RETRY_DELAY);
	return true;
}

// Moves what the input FIFO takes of the block at MADR, never past the end of its region;
// false when MADR translates to nothing.
bool ipu1TransferBlock(DmaChannelRegs& channel, int& moved)
{
	const u8* source = dmaTranslateAddr(channel.madr, false);
	if (!source)
	{
		ConsoleError(MainConsole, "ipu1dma NULL!");
		return false;
	}
	const int k = ipuInFifoWrite(source, std::min(channel.qwc, dmaQwcToRegionEnd(channel.madr)));
	channel.madr += 16 * k;
	channel.qwc -= k;
	moved += k;
	return true;
}

void ipu1TagBlockDone(DmaChannelRegs& channel)
{
	switch (ipuDmaStatus.tagId)
	{
		case DmaTagRefe: ipuDmaStatus.finished = 1; break;
		case DmaTagCnt: channel.tadr = channel.madr; break;
		case DmaTagNext: channel.tadr = ipuDmaStatus.nextTagAddr; break;
		case DmaTagEnd: channel.tadr = channel.madr; ipuDmaStatus.finished = 1; break;
		default: break;
	}
	ipuDmaStatus.inProgress = 0;
}

// Reads the tag at TADR and sets the addresses its ID asks for; false on a bus error.
bool ipu1ReadTag(DmaChannelRegs& channel)
{
	const DmaTag* tag = reinterpret_cast<const DmaTag*>(dmaTranslateAddr(channel.tadr, false));
	if (!dmaCheckTag(tag, channel, "IPU1"))
		return false;
	ipuDmaStatus.tagId = static_cast<u8>(tag->Id());
	if (channel.chcr & DMA_CHCR_TTE)
		DevelWarning("TTE?");
	switch (ipuDmaStatus.tagId)
	{
		case DmaTagRefe:
		case DmaTagRef:
			channel.madr = tag->word[1];
			channel.tadr += 16;
			break;
		case DmaTagCnt:
			channel.madr = channel.tadr + 16;
			break;
		case DmaTagNext:
			channel.madr = channel.tadr + 16;
			ipuDmaStatus.nextTagAddr = tag->word[1];
			break;
		case DmaTagEnd:
			channel.madr = channel.tadr + 16;
			channel.tadr = channel.madr;
			break;
		default:
			ConsoleError(MainConsole, "IPU ERROR: different transfer mode!, Please report to ORVEX Team");
			break;
	}
	if (channel.qwc > 0)
		ipuDmaStatus.inProgress = 1;
	if ((channel.chcr & DMA_CHCR_TIE) && tag->Irq())
		ipuDmaStatus.finished = 1;
	return true;
}
}

void ipuDmaStateReset()
{
	ipuDmaStatus = IpuDmaStatus{};
	ipuDmaStatus.mode = IPU_DMA_NORMAL;
	ipuDmaStatus.finished = 1;
	ipuDmaFlags = 0;
}

void ipu1DmaStart()
{
	DmaChannelRegs& channel = toIpu();
	ipuDmaUpperQwcRefused(channel, DMA_STAT_TO_IPU, L"IPU1dma's upper 16 bits set to %x\n");

	if (((channel.chcr >> 2) & 3) == 1)
	{
		// A block left over from an earlier tag goes on under that tag.
		if (channel.qwc > 0)
		{
			ipuDmaStatus.tagId = static_cast<u8>((channel.chcr >> 28) & 7);
			ipuDmaStatus.inProgress = 1;
			ipuDmaStatus.finished = (channel.chcr >> 31) && (channel.chcr & DMA_CHCR_TIE);
		}
		else
		{
			ipuDmaStatus.inProgress = 0;
			ipuDmaStatus.finished = 0;
		}
		ipuDmaStatus.mode = IPU_DMA_CHAIN;
		ipu1DmaStep();
		return;
	}

	if (channel.qwc == 0)
	{
		// The command in progress is abandoned without an IPU interrupt.
		eeHwRegs.Word(IPU_CTRL) &= ~IPU_CTRL_BUSY;
		eeHwRegs.Word(IPU_CMD_HI) &= ~IPU_HI_BUSY;
		eeHwRegs.Word(IPU_TOP_HI) &= ~IPU_HI_BUSY;
		ipuDmaStop(channel, DMA_STAT_TO_IPU);
		ConsoleWarning(MainConsole, "IPU1 Normal error!");
		return;
	}
	ipuDmaStatus.mode = IPU_DMA_NORMAL;
	ipuDmaStatus.inProgress = 1;
	ipuDmaStatus.finished = 1;
	ipu1DmaStep();
}

int ipu1DmaStep()
{
	DmaChannelRegs& channel = toIpu();
	if (!(channel.chcr & DMA_CHCR_STR) || ipuDmaStatus.mode == IPU_DMA_OVER)
	{
		DevelWarning("IPU1 running when IPU1 DMA disabled! CHCR %x QWC %x", channel.chcr, channel.qwc);
		return 0;
	}

	int moved = 0;
	if (ipuDmaStatus.mode == IPU_DMA_NORMAL)
	{
		if (ipu1WaitsForGif())
			return 0;
		if (ipuDmaStatus.inProgress && channel.qwc > 0)
			ipu1TransferBlock(channel, moved);
		if (channel.qwc == 0)
			ipuDmaStatus.inProgress = 0;
	}
	else
	{
		bool addressed = true;
		if (ipuDmaStatus.inProgress)
		{
			if (ipu1WaitsForGif())
				return 0;
			addressed = ipu1TransferBlock(channel, moved);
			if (addressed && channel.qwc == 0)
				ipu1TagBlockDone(channel);
		}
		if (addressed && !ipuDmaStatus.inProgress && !ipuDmaStatus.finished)
		{
			if (!ipu1ReadTag(channel))
				return moved;
			if (channel.qwc > 0 && ipu1WaitsForGif())
				return moved;
			if (channel.qwc > 0)
				addressed = ipu1TransferBlock(channel, moved);
			// A tag of QWC 0 completes its block in the step that reads it.
			if (addressed && channel.qwc == 0)
				ipu1TagBlockDone(channel);
		}
	}

	if (moved == 0 && channel.qwc > 0)
	{
		// The FIFO had no room: sleep until its reads wake the channel. A pending event keeps
		// its delay, or it would fire tens of thousands of cycles late.
		if (!eventPending(EeEventToIpu))
			eeRegs.eventDelta[EeEventToIpu] = IPU1_FIFO_WAIT_MARKER;
		return 0;
	}
	if (!eventPending(EeEventToIpu))
		eeScheduleEvent(EeEventToIpu, 2 * moved);
	ipuRunBusyCommand();
	return moved;
}

void ipu1DmaEventHandler()
{
	if (ipuDmaStatus.finished && ipuDmaStatus.inProgress != 1)
	{
		ipuDmaStatus.mode = IPU_DMA_OVER;
		ipuDmaStop(toIpu(), DMA_STAT_TO_IPU);
		return;
	}
	ipu1DmaStep();
}

void ipu0DmaStart()
{
	ipuDmaUpperQwcRefused(fromIpu(), DMA_STAT_FROM_IPU, L"IPU0dma's upper 16 bits set to %x");
	ipuRunBusyCommand();
}

int ipu0DmaStep()
{
	// The count first: most output writes find the FIFO drained, and then the channel needs no look.
	const u32 count = (eeHwRegs.Word(IPU_CTRL) & IPU_CTRL_OFC) >> 4;
	if (count == 0)
		return 0;
	DmaChannelRegs& channel = fromIpu();
	if (!(channel.chcr & DMA_CHCR_STR) || eventPending(EeEventFromIpu) || channel.qwc == 0)
		return 0;
	u8* destination = dmaTranslateAddr(channel.madr, true);
	if (!destination)
		return 0;
	const int k = std::min({count, channel.qwc, dmaQwcToRegionEnd(channel.madr)});
	ipuOutFifoRead(destination, k);
	channel.madr += 16 * k;
	channel.qwc -= k;
	if (channel.qwc > 0)
		return k;

	const u32 dctrl = eeHwRegs.Word(HW_D_CTRL);
	if (((dctrl >> 4) & 3) == 3)
	{
		u32& stadr = eeHwRegs.Word(HW_D_STADR);
		stadr = (stadr & 0x80000000) | (channel.madr & 0x7fffffff);
		switch ((dctrl >> 6) & 3)
		{
			case 1: ConsoleWarning(MainConsole, "VIFSTALL"); ipuDmaFlags |= IPU_DMA_VIF_STALL; break;
			case 2: ConsoleWarning(MainConsole, "GIFSTALL"); ipuDmaFlags |= IPU_DMA_GIF_STALL; break;
			case 3: ConsoleWarning(MainConsole, "SIFSTALL"); ipuDmaFlags |= IPU_DMA_SIF_STALL; break;
			default: break;
		}
	}
	eeScheduleEvent(EeEventFromIpu, 2 * k);
	return k;
}

void ipu0DmaEventHandler()
{
	const struct
	{
		u32 flag;
		const char* text;
	} stalls[] = {
		{IPU_DMA_GIF_STALL, "IPU GIF Stall"},
		{IPU_DMA_VIF_STALL, "IPU VIF Stall"},
		{IPU_DMA_SIF_STALL, "IPU SIF Stall"},
	};
	for (const auto& stall : stalls)
	{
		if (ipuDmaFlags & stall.flag)
		{
			ConsoleWarning(MainConsole, "%s", stall.text);
			ipuDmaFlags &= ~stall.flag;
		}
	}
	ipuDmaStop(fromIpu(), DMA_STAT_FROM_IPU);
}

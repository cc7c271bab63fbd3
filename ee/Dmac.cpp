// The EE DMA controller's registers, written by the hardware-register handlers: the CHCR rule,
// the deferred (queued) starts of channels started while the DMAC was off or suspended, the
// starts of the SIF channels, and the source-chain tag step the scratchpad channels use.
#include "Dmac.h"
#include "EventSchedule.h"
#include "Intc.h"

#include "iop/IopDma.h"
#include "ipu/Ipu.h"
#include "vif/Vif.h"
#include "Utilities/Console.h"

#include <cstring>

u16 dmacQueuedChannels = 0;

namespace
{
const u32 DMAE = 1u << 0;
const u32 SUSPENDED = 1u << 16;  // D_ENABLER bit 16: the DMAC holds every channel

u32& dstat() { return eeHwRegs.Word(HW_D_STAT); }
u32& dctrl() { return eeHwRegs.Word(HW_D_CTRL); }
u8 enablerByte2() { return eeHwRegs.image[(HW_D_ENABLER & 0xffff) + 2]; }
bool dmacRuns() { return (dctrl() & DMAE) && enablerByte2() == 0; }

// Sets a channel's D_STAT bit, with the interrupt test when its mask bit is set.
void finishChannel(u32 channel)
{
	dstat() |= 1u << channel;
	if (dstat() & (1u << (16 + channel)))
		eeDmacTestInterrupt();
}

// The SIF channels run their transfer loop at once when the IOP side is already waiting.
void sifDmaStart(SifState& sif, u32 channel, u32 sbusBit, void (*transfer)())
{
	u32& f240 = eeHwRegs.Word(HW_SBUS_F240);
	f240 |= 1u << sbusBit;
	sif.eeBusy = 1;
	if (sif.iopBusy)
	{
		transfer();
		f240 &= ~((1u << channel) | (1u << sbusBit));
	}
}

void sif0DmaStart() { sifDmaStart(sif0, DmaSif0, 13, sif0Transfer); }
void sif1DmaStart() { sifDmaStart(sif1, DmaSif1, 14, sif1Transfer); }

// SIF2 (the PS1-mode link) is not emulated: the channel ends at once.
void sif2DmaStart()
{
	dmaChannel(DmaSif2).chcr &= ~DMA_CHCR_STR;
	finishChannel(DmaSif2);
	ConsoleWriteLine(MainConsole, "*ORVEX*: dmaSIF2");
}

void (*const channelStart[DmaChannelCount])() = {vif0DmaStart, vif1DmaStart, gifDmaStart, ipu0DmaStart,
	ipu1DmaStart, sif0DmaStart, sif1DmaStart, sif2DmaStart, spr0DmaStart, spr1DmaStart};

// A stopped channel forgets its event and its queued start; VIF1 and GIF also their MFIFO drain.
void forgetChannel(u32 channel)
{
	u32 bits = 1u << channel;
	if (channel == DmaVif1)
		bits |= 1u << EeEventVif1Mfifo;
	else if (channel == DmaGif)
		bits |= 1u << EeEventGifMfifo;
	eeRegs.pendingEvents &= ~bits;
	dmacQueuedChannels &= static_cast<u16>(~bits);
}

// Leaving the suspended state releases the starts queued meanwhile.
void resumeQueuedChannels(bool wasSuspended, bool suspended)
{
	if (wasSuspended && !suspended && !dmacHasNoQueuedChannels())
		dmacStartQueuedChannels();
}

void logStallChanges(const char* width, u32 oldValue, u32 value)
{
	if ((oldValue ^ value) & 0x30)
		DevelWarning("%s Stall Source Changed to %x", width, (value >> 4) & 3);
	if ((oldValue ^ value) & 0xc0)
		DevelWarning("%s Stall Destination Changed to %x", width, (value >> 6) & 3);
}
// Word writes of D_CTRL; setting DMAE releases the queued starts.
void writeCtrlWord(const char* width, u32 value)
{
	const u32 oldValue = dctrl();
	dctrl() = value;
	logStallChanges(width, oldValue, value);
	if (!(oldValue & DMAE) && (value & DMAE) && !dmacHasNoQueuedChannels())
		dmacStartQueuedChannels();
}
} // namespace

void dmacStartQueuedChannels()
{
	for (u32 channel = 0; channel < DmaChannelCount; channel++)
	{
		if (!(dmacQueuedChannels & (1u << channel)))
			continue;
		if (!(dmaChannel(channel).chcr & DMA_CHCR_STR) || !dmacRuns())
			continue;
		dmacQueuedChannels &= static_cast<u16>(~(1u << channel));
		channelStart[channel]();
	}
}

bool dmacHasNoQueuedChannels()
{
	return dmacQueuedChannels == 0;
}

bool dmaSourceChainStep(DmaChannelRegs& channel, u32 tagId)
{
	switch (tagId)
	{
		case DmaTagRefe:
			return true;
		case DmaTagCnt:
			channel.madr = channel.tadr + 16;
			channel.tadr = channel.madr + channel.qwc * 16;
			return false;
		case DmaTagNext:
		{
			const u32 next = channel.madr;
			channel.madr = channel.tadr + 16;
			channel.tadr = next;
			return false;
		}
		case DmaTagRef:
		case DmaTagRefs:
			channel.tadr += 16;
			return false;
		case DmaTagEnd:
			channel.madr = channel.tadr + 16;
			return true;
		default:
			return false;
	}
}

bool dmaSourceChainCallRet(DmaChannelRegs& channel, u32 tagId)
{
	const u32 addr = channel.madr;
	const u32 asp = (channel.chcr >> 4) & 3;
	channel.madr = channel.tadr + 16;
	if (tagId == DmaTagCall)
	{
		const u32 ret = channel.madr + channel.qwc * 16;
		if (addr == 0)
		{
			// Treated as a CNT.
			ConsoleWarning(DevelConsole, "DMA Chain CALL next tag error. Tag Addr = 0");
			channel.tadr = ret;
			return false;
		}
		if (asp >= 2)
		{
			ConsoleWarning(MainConsole, "Call Stack Overflow (report if it fixes/breaks anything)");
			return true;
		}
		(asp == 0 ? channel.asr0 : channel.asr1) = ret;
		channel.chcr = (channel.chcr & ~0x30u) | ((asp + 1) << 4);
		channel.tadr = addr;
		return false;
	}
	if (asp == 0 || asp == 3)
		return true;
	u32& stacked = asp == 1 ? channel.asr0 : channel.asr1;
	channel.tadr = stacked;
	stacked = 0;
	channel.chcr = (channel.chcr & ~0x30u) | ((asp - 1) << 4);
	return false;
}

int dmacChannelOfChcr(u32 addr)
{
	for (u32 channel = 0; channel < DmaChannelCount; channel++)
	{
		if (dmaChannelBase[channel] == addr)
			return static_cast<int>(channel);
	}
	return -1;
}

void dmacWriteChcr(u32 channel, u32 value)
{
	u32& chcr = dmaChannel(channel).chcr;
	if (!(chcr & DMA_CHCR_STR))
	{
		chcr = value;
		if (!(value & DMA_CHCR_STR))
			return;
		if (dmacRuns())
			channelStart[channel]();
		else
			dmacQueuedChannels |= static_cast<u16>(1u << channel);
		return;
	}
	if (enablerByte2() == 1)
	{
		// Suspended: only the lower half is written, so STR follows the write.
		if (!(value & DMA_CHCR_STR))
			forgetChannel(channel);
		chcr = (chcr & 0xffff0000) | (value & 0xffff);
		return;
	}
	// A running channel ignores rewrites unless they stop it.
	if (value & DMA_CHCR_STR)
		return;
	chcr &= ~DMA_CHCR_STR;
	forgetChannel(channel);
}

void dmacWriteCtrl(u32 value)
{
	writeCtrlWord("32bit", value);
}

void dmacWriteCtrl64(u64 value)
{
	eeHwRegs.Word(HW_D_CTRL + 4) = static_cast<u32>(value >> 32);
	writeCtrlWord("64bit", static_cast<u32>(value));
}

void dmacWriteCtrl16(u16 value)
{
	const u32 oldValue = dctrl();
	logStallChanges("16bit", oldValue, value);
	dctrl() = (oldValue & 0xffff0000) | value;
}

// D_CTRL's byte 2 holds no stall field, yet its write compares its bits 0-1 and 2-3 with the
// stored byte; the messages name the new value of the compared bits.
void dmacWriteCtrlByte2(u8 value)
{
	u8& stored = eeHwRegs.image[(HW_D_CTRL & 0xffff) + 2];
	if ((stored ^ value) & 0x3)
		DevelWarning("8bit Stall Source Changed to %x", value & 3);
	if ((stored ^ value) & 0xc)
		DevelWarning("8bit Stall Destination Changed to %x", (value >> 2) & 3);
	stored = value;
}

void dmacWriteStat(u32 value)
{
	u32& stat = dstat();
	const u32 status = (stat & 0xffff) & ~(value & 0xffff);
	const u32 masks = (stat >> 16) ^ (value >> 16);
	stat = (masks << 16) | status;
	eeDmacTestInterrupt();
}

void dmacWriteEnable(u32 value)
{
	const bool wasSuspended = (eeHwRegs.Word(HW_D_ENABLEW) & SUSPENDED) != 0;
	eeHwRegs.Word(HW_D_ENABLEW) = value;
	eeHwRegs.Word(HW_D_ENABLER) = value;
	resumeQueuedChannels(wasSuspended, value & SUSPENDED);
}

void dmacWriteEnableHigh(u16 value)
{
	const bool wasSuspended = (eeHwRegs.Word(HW_D_ENABLEW) & SUSPENDED) != 0;
	std::memcpy(&eeHwRegs.image[(HW_D_ENABLEW & 0xffff) + 2], &value, 2);
	std::memcpy(&eeHwRegs.image[(HW_D_ENABLER & 0xffff) + 2], &value, 2);
	resumeQueuedChannels(wasSuspended, value & 1);
}

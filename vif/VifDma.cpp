// DMA channels 0 and 1 (memory to VIF0, memory to VIF1, and VIF1's GS download) and the two VIF
// FIFO ports. A channel start schedules its EE event; each event does one step (a tag, a block
// run through the VIFcode processor, a download) and reschedules itself with the step's cost
// until the transfer ends. A block step never runs past the end of its host region.
#include "VifCodes.h"
#include "VifDma.h"

#include "ee/Dma.h"
#include "ee/EventSchedule.h"
#include "ee/GifDma.h"
#include "ee/Gs.h"
#include "ee/GsThread.h"
#include "ee/Intc.h"
#include "System/Plugins.h"
#include "Utilities/Console.h"

#include <algorithm>
#include <cstring>

namespace
{
const u32 GIF_CTRL_PSE = 1u << 3;
const u32 GIF_STAT_IMT = 1u << 2;
const u32 GIF_STAT_P1Q = 1u << 8;
const u32 GIF_STAT_OPH = 1u << 9;
const u32 GIF_STAT_APATH = 3u << 10;
const u32 GIF_STAT_DIR = 1u << 12;
const u32 D_CTRL_DMAE = 1u << 0;
const u32 D_CTRL_MFD = 3u << 2;
const u32 D_CTRL_MFD_VIF1 = 2u << 2;
const u32 D_CTRL_STD = 3u << 6;
const u32 D_CTRL_STD_VIF1 = 1u << 6;
const u32 D_STAT_SIS = 1u << 13;
const u32 D_STAT_BEIS = 1u << 15;
const u32 DMA_CHCR_MOD = 3u << 2;
const u32 DMA_CHCR_ASP = 3u << 4;
const u32 INTC_VIF0 = 4;
const u32 INTC_VIF1 = 5;
// Any one of these in STAT means the VIF is stopped; vifRaiseInterrupt tests them together.
const u32 VIF_STOP_BITS = VIF_STAT_VSS | VIF_STAT_VFS | VIF_STAT_VIS;
const u32 GIF_WAIT_DELAY = 128;

u32& hw(u32 addr) { return eeHwRegs.Word(addr); }

// The count is capped before it is shifted into FQC at bit 24, so a large QWC can't spill past the
// field: QWC 20 with limit 16 gives 0x10000000.
u32 fifoCount(u32 qwc, u32 limit) { return std::min(qwc, limit) << 24; }

void setFifoCount(VifRegisterBlock& regs, u32 qwc, u32 limit)
{
	regs.STAT = (regs.STAT & ~VIF_STAT_FQC) | fifoCount(qwc, limit);
}

DmaChannelRegs& channelOf(int vif) { return dmaChannel(vif ? DmaVif1 : DmaVif0); }

// CHCR keeps the upper half of the last tag's first word, so the tag ID sits in bits 28 to 30; a
// CHCR of 0x70000000 gives ID 7, END.
bool chainEndsAtOnce(u32 chcr)
{
	const u32 id = (chcr >> 28) & 7;
	return id == DmaTagRefe || id == DmaTagEnd;
}

} // namespace

// When neither case holds, VPS keeps its value: a command in progress whose channel still has
// qwords or tags to bring is not reported as waiting.
void vifUpdateVps(int vif)
{
	VifState& state = vifState(vif);
	VifRegisterBlock& regs = vifRegs(vif);
	if (state.cmd == 0)
		regs.STAT &= ~VIF_STAT_VPS;
	else if (state.done && channelOf(vif).qwc == 0)
		regs.STAT = (regs.STAT & ~VIF_STAT_VPS) | 1;
}

// Each call raises at most one of the counted interrupts, and none while the command still owes
// data (cmdSize not 0). Without a stop bit the result is false and the event handler carries on in
// the same event.
bool vifRaiseInterrupt(int vif)
{
	VifState& state = vifState(vif);
	VifRegisterBlock& regs = vifRegs(vif);
	if (state.irqPending <= 0 || state.cmdSize != 0)
		return false;
	regs.STAT |= VIF_STAT_INT;
	eeIntcRaise(vif ? INTC_VIF1 : INTC_VIF0);
	--state.irqPending;
	if (!(regs.STAT & VIF_STOP_BITS))
		return false;
	if (vif == 0)
		regs.STAT &= ~VIF_STAT_FQC;
	// A stop with QWC 0 and done set returns false, so the handler can still go on and end the
	// channel.
	return channelOf(vif).qwc > 0 || !state.done;
}

// Shared by the normal event handler and the MFIFO one. Clearing stalled here keeps the next
// transfer from skipping words at an old stallOffset.
void vif1FinishChannel()
{
	dmaChannel(DmaVif1).chcr &= ~DMA_CHCR_STR;
	hw(HW_D_STAT) |= 1u << DmaVif1;
	vif1State.stalled = 0;
	vifDmaCycles = 0;
	// Bit 17 is the mask for cause bit 1, sixteen places above it.
	if (hw(HW_D_STAT) & (1u << 17))
		eeDmacTestInterrupt();
}

namespace
{
bool transferData(int vif, const u32* data, u32 words)
{
	return vif ? vif1TransferData(data, words) : vif0TransferData(data, words);
}

// One tag of a chain: its block is moved by the following events.
void vifChainStep(int vif)
{
	VifState& state = vifState(vif);
	DmaChannelRegs& channel = channelOf(vif);
	const DmaTag* tag = reinterpret_cast<const DmaTag*>(dmaTranslateAddr(channel.tadr, false));
	// A null translation goes through this check too, so the tag must not be read before it has
	// passed.
	if (!dmaCheckTag(tag, channel, vif ? "Vif1 Tag" : "vif0 Tag"))
		return;
	vifDmaCycles += 1;
	// Final for REFE, REF and REFS, whose data lies elsewhere. The switch below replaces it for
	// the tags whose data follows them.
	channel.madr = tag->word[1];

	// The comparison uses the end of the block: MADR 0x1000 with QWC 4 ends at 0x1040, and the tag
	// is held until STADR is above 0x1040.
	if (vif && !state.done && (hw(HW_D_CTRL) & D_CTRL_STD) == D_CTRL_STD_VIF1 && tag->Id() == DmaTagRefs &&
		channel.madr + channel.qwc * 16 >= (hw(HW_D_STADR) & 0x7fffffff))
	{
		// Stall control: TADR stays, so the next event fetches this tag again.
		hw(HW_D_STAT) |= D_STAT_SIS;
		if (hw(HW_D_STAT) & (1u << 29))
			eeDmacTestInterrupt();
		return;
	}
	// Cleared before the tag's own words are sent: if they stall, the next event must come back to
	// this tag and not start on its block.
	state.progress &= ~1;

	if (channel.chcr & DMA_CHCR_TTE)
	{
		// A stall inside the tag's two extra words resumes with the rest of them; FIFO writes
		// may have left an offset past both, and then none is left to pass.
		const u32 offset = state.stalled ? state.stallOffset : 0;
		if (offset < 2)
		{
			const bool all = transferData(vif, &tag->word[2] + offset, 2 - offset);
			// TADR has not moved yet, so returning here makes a later event read the same tag and
			// send only the words left. With stallOffset 1 that is word 3 alone.
			if (!all && state.stallOffset < 2)
				return;
		}
	}
	// vifDmaNormalStep applies the same offset to block data, so a leftover from the tag would
	// make it skip the block's first words.
	state.stallOffset = 0;

	const u32 c = channel.qwc * 16;
	bool ends = false;
	u32& chcr = channel.chcr;
	const u32 asp = (chcr & DMA_CHCR_ASP) >> 4;
	switch (tag->Id())
	{
		// TADR stays on the tag, as no further tag is read.
		case DmaTagRefe:
			ends = true;
			break;
		// Data follows the tag and the next tag follows the data: TADR 0x1000 with QWC 3 gives
		// MADR 0x1010 and TADR 0x1040.
		case DmaTagCnt:
			channel.madr = channel.tadr + 16;
			channel.tadr = channel.madr + c;
			break;
		case DmaTagNext:
			channel.madr = channel.tadr + 16;
			channel.tadr = tag->word[1];
			break;
		// MADR already points at the data, so the next tag is simply the following qword.
		case DmaTagRef:
		case DmaTagRefs:
			channel.tadr += 16;
			break;
		// The return address is the qword after this tag's data. It goes to ASR0 at depth 0 and
		// ASR1 at depth 1; at depth 2 nothing is saved and the chain ends after this block.
		case DmaTagCall:
			channel.madr = channel.tadr + 16;
			if (tag->word[1] == 0)
			{
				DevelWarning("DMA Chain CALL next tag error. Tag Addr = 0");
				channel.tadr = channel.madr + c;
			}
			else if (asp >= 2)
			{
				ConsoleWarning(MainConsole, "Call Stack Overflow (report if it fixes/breaks anything)");
				ends = true;
			}
			else
			{
				(asp == 0 ? channel.asr0 : channel.asr1) = channel.madr + c;
				chcr = (chcr & ~DMA_CHCR_ASP) | ((asp + 1) << 4);
				channel.tadr = tag->word[1];
			}
			break;
		// Undoes CALL from the top: depth 2 takes ASR1 and drops to 1, depth 1 takes ASR0 and
		// drops to 0. At depth 0 there is nowhere to return to, so the chain ends.
		case DmaTagRet:
			channel.madr = channel.tadr + 16;
			if (asp == 1)
			{
				channel.tadr = channel.asr0;
				channel.asr0 = 0;
				chcr &= ~DMA_CHCR_ASP;
			}
			else if (asp == 2)
			{
				channel.tadr = channel.asr1;
				channel.asr1 = 0;
				chcr = (chcr & ~DMA_CHCR_ASP) | (1u << 4);
			}
			else
				ends = true;
			break;
		case DmaTagEnd:
			channel.madr = channel.tadr + 16;
			ends = true;
			break;
	}
	// Done only means that no further tag is fetched. This tag's block still moves, because the
	// handlers test the progress bit before done.
	if (ends)
		state.done = 1;
	if (channel.qwc > 0)
		state.progress |= 1;
	// With TIE set, an interrupt tag ends the transfer after its own block, whatever its ID.
	if ((chcr & DMA_CHCR_TIE) && tag->Irq())
		state.done = 1;
}

// The words of the current block up to the end of its region; the next step translates the
// advanced address.
bool vifDmaNormalStep(int vif, bool write)
{
	VifState& state = vifState(vif);
	DmaChannelRegs& channel = channelOf(vif);
	// The progress bit is dropped one event after the last qword has gone; the event after that
	// fetches a tag or ends the channel.
	if (channel.qwc == 0)
	{
		state.progress &= ~1;
		if (vif)
			state.stallOffset = 0;
		return true;
	}
	const u32* p = reinterpret_cast<const u32*>(dmaTranslateAddr(channel.madr, write));
	// Without host memory the block and the current command are dropped. QWC 0 makes the next step
	// clear the progress bit, so the channel doesn't hang on this address.
	if (!p)
	{
		state.cmd = 0;
		state.cmdSize = 0;
		channel.qwc = 0;
		return true;
	}
	// With QWC 10 and 4 qwords left in the region, this step offers 16 words; a stallOffset of 2
	// makes that 14 words, starting at the third.
	const u32 qwords = std::min(channel.qwc, dmaQwcToRegionEnd(channel.madr));
	const u32 offset = state.stalled ? state.stallOffset : 0;
	return transferData(vif, p + offset, qwords * 4 - offset);
}

// With QWC left, the bit stays set and the next event downloads into the following region.
void vifFinishedDownloadStep(DmaChannelRegs& channel)
{
	if (channel.qwc == 0)
		vif1State.progress &= ~1;
}

template <int Vif>
void vifSchedule(u32 delay)
{
	eeScheduleEvent(Vif ? EeEventVif1 : EeEventVif0, static_cast<s32>(delay));
}

// Nothing is moved here; the first event comes 4 cycles later. Mode 2 walks a chain, while modes 0
// and 1 move the single block in MADR and QWC, with 0 on VIF1 meaning a GS download.
template <int Vif>
void vifDmaStartChannel()
{
	VifState& state = vifState(Vif);
	DmaChannelRegs& channel = channelOf(Vif);
	vifDmaCycles = 0;
	(Vif ? vif1VuCycles : vif0VuCycles) = 0;
	state.done = 0;
	if ((channel.chcr & DMA_CHCR_MOD) && channel.qwc == 0)
		state.dmaMode = 2;
	else
	{
		if (Vif && (hw(HW_D_CTRL) & D_CTRL_STD) == D_CTRL_STD_VIF1)
			ConsoleWriteLine(MainConsole, "DMA Stall Control on VIF1 normal");
		state.dmaMode = Vif ? channel.chcr & DMA_CHCR_DIR : 0;
		// A chain start with QWC left in the register takes its tags from TADR; REFE or END in
		// CHCR.TAG means the chain has already ended.
		if ((channel.chcr & DMA_CHCR_MOD) == (1u << 2) && (!Vif || (channel.chcr & DMA_CHCR_DIR)))
		{
			state.dmaMode = 2;
			DevelWarningW(L"VIF%d QWC on Chain CHCR %ls", Vif, chcrLogText(channel.chcr).wc_str());
			state.done = chainEndsAtOnce(channel.chcr) ? 1 : 0;
		}
	}
	// In a GS download FQC counts qwords waiting from the GS, so QWC must not overwrite it.
	if (!Vif || (channel.chcr & DMA_CHCR_DIR))
		setFifoCount(vifRegs(Vif), channel.qwc, Vif ? 16 : 8);
	vifSchedule<Vif>(4);
}
} // namespace

bool vif0DmaNormalStep()
{
	return vifDmaNormalStep(0, false);
}

bool vif1DmaNormalStep()
{
	DmaChannelRegs& channel = dmaChannel(DmaVif1);
	// A download whose QWC has reached 0 falls through to the shared step, which clears the
	// progress bit.
	if (channel.qwc != 0 && vif1State.dmaMode == 0)
	{
		vif1GsDownload();
		vifFinishedDownloadStep(channel);
		return true;
	}
	return vifDmaNormalStep(1, !(channel.chcr & DMA_CHCR_DIR));
}

void vif1GsDownload()
{
	DmaChannelRegs& channel = dmaChannel(DmaVif1);
	VifRegisterBlock& regs = vifRegs(1);
	// Download data lands in memory: unmapped space takes it in the dummy write area.
	u8* dest = dmaTranslateAddr(channel.madr, true);
	// QWC 0 lets vifFinishedDownloadStep clear the progress bit, and done then makes the following
	// event end the channel.
	if (!dest)
	{
		ConsoleError(MainConsole, "Vif1 Tag BUSERR");
		hw(HW_D_STAT) |= D_STAT_BEIS;
		regs.STAT &= ~VIF_STAT_FQC;
		channel.qwc = 0;
		vif1State.done = 1;
		vifSchedule<1>(0);
		return;
	}
	// The block is what memory can take in this step, and n is the part of it that the GS still
	// owes.
	const u32 block = std::min(channel.qwc, dmaQwcToRegionEnd(channel.madr));
	const u32 n = std::min(vif1State.gsDownloadQwc, block);
	if (n > 0)
	{
		// The GS thread must be idle before each read, so that its queued work is finished first.
		// The block reader takes all n qwords in one call, the other one qword per call.
		if (GSreadFIFO2)
		{
			mtgsThread.WaitForIdle();
			GSreadFIFO2(reinterpret_cast<uint64_t*>(dest), static_cast<int>(n));
		}
		else if (GSreadFIFO)
		{
			for (u32 q = 0; q < n; ++q)
			{
				mtgsThread.WaitForIdle();
				GSreadFIFO(reinterpret_cast<uint64_t*>(dest + 16 * q));
			}
		}
	}
	// The whole block counts as transferred even when the GS owes less: with block 8 and n 5,
	// bytes 80 to 127 are zeroed and MADR still advances by 128.
	if (n < block)
	{
		DevelWarning("GS Transfer < VIF QWC, Clearing end of space");
		std::memset(dest + 16 * n, 0, 16 * (block - n));
	}
	vifDmaCycles += 2 * block;
	channel.madr += 16 * block;
	// Comparing first keeps the unsigned count from wrapping: 20 owed and a block of 16 leave 4,
	// while 5 owed and a block of 8 leave 0.
	if (vif1State.gsDownloadQwc >= block)
	{
		vif1State.gsDownloadQwc -= block;
		setFifoCount(regs, vif1State.gsDownloadQwc, 16);
	}
	else
	{
		regs.STAT &= ~VIF_STAT_FQC;
		vif1State.gsDownloadQwc = 0;
	}
	channel.qwc -= block;
}

// With VGW set, the reason in gifWait decides what must have ended before VIF1 goes on. Each
// failed test reschedules the caller's event, so the caller just returns.
bool vif1CheckGifWait(u32 bit)
{
	VifRegisterBlock& regs = vifRegs(1);
	const u32 p3 = gifPathNibble(2);
	const u32 stat = hw(HW_GIF_STAT);
	const bool p1q = (stat & GIF_STAT_P1Q) != 0;
	const auto wait = [bit](u32 delay) {
		eeScheduleEvent(bit, static_cast<s32>(delay));
		return false;
	};
	if (regs.STAT & VIF_STAT_VGW)
	{
		switch (vif1State.gifWait)
		{
			// Path 1 must have nothing queued in either case. Beyond that, path 3 must be at or
			// past the masked state, or, with IMT set, a DIRECT may cut into its image transfer.
			// DIRECTHL doesn't get that exception.
			case 0:
			{
				const bool direct = (vif1State.cmd & 0x7f) == static_cast<s32>(VifCmdDirect);
				if (!((p3 >= GifPath_Path3Masked && !p1q) ||
						((stat & GIF_STAT_IMT) && p3 <= GifPath_Image && direct && !p1q)))
					return wait(GIF_WAIT_DELAY);
				break;
			}
			case 1:
				if (p1q)
					return wait(GIF_WAIT_DELAY);
				// Only path 3 is busy: look again soon.
				if (p3 < GifPath_Path3Masked)
					return wait(8);
				break;
			// Held until the pause bit in GIF_CTRL is cleared.
			case 3:
				if (hw(HW_GIF_CTRL) & GIF_CTRL_PSE)
					return wait(GIF_WAIT_DELAY);
				break;
			default:
				if (p1q)
					return wait(GIF_WAIT_DELAY);
				break;
		}
		regs.STAT &= ~VIF_STAT_VGW;
	}
	const u32 command = static_cast<u32>(vif1State.cmd) & 0x7f;
	// Tested even when VGW was not set: a queued GS signal holds back the two commands that send
	// data to the GIF, and others pass. The 0x7f mask drops the command's i-bit.
	if (gsSignalQueued && (command == VifCmdDirect || command == VifCmdDirectHl))
		return wait(GIF_WAIT_DELAY);
	return true;
}

void vif0DmaStart()
{
	vifDmaStartChannel<0>();
}

void vif1DmaStart()
{
	vifDmaStartChannel<1>();
}

// The order of the tests matters: a waiting interrupt first, then a block in progress, then the
// end, then the next tag. Each event takes one of these branches.
void vif0EventHandler()
{
	VifState& state = vif0State;
	VifRegisterBlock& regs = vifRegs(0);
	DmaChannelRegs& channel = dmaChannel(DmaVif0);
	vifDmaCycles = 0;
	if (!(channel.chcr & DMA_CHCR_STR))
		ConsoleWriteLine(MainConsole, "vif0 running when CHCR == %x", channel.chcr);
	vifUpdateVps(0);
	// No event is scheduled here, so the channel stands still until something outside this handler
	// schedules it again.
	if (vifRaiseInterrupt(0))
		return;
	if (state.progress & 1)
	{
		vif0DmaNormalStep();
		vifSchedule<0>(vifDmaCycles);
		return;
	}
	if (state.done)
	{
		// STR must not drop while a stalled command still has an interrupt to raise, so the
		// handler looks again at once.
		if (state.stalled && state.irqPending != 0)
		{
			DevelWriteLine("VIF0 looping on stall\n");
			vifSchedule<0>(0);
			return;
		}
		channel.chcr &= ~DMA_CHCR_STR;
		hw(HW_D_STAT) |= 1u << DmaVif0;
		vifDmaCycles = 0;
		if (hw(HW_D_STAT) & (1u << 16))
			eeDmacTestInterrupt();
		regs.STAT &= ~VIF_STAT_FQC;
		return;
	}
	// Returns without rescheduling, so the transfer keeps its state but makes no progress by
	// itself.
	if (!(hw(HW_D_CTRL) & D_CTRL_DMAE))
	{
		ConsoleWriteLine(MainConsole, "vif0 dma masked");
		return;
	}
	// Normal mode has a single block, so done is set before it moves; the next event finds the
	// progress bit and transfers it.
	if (state.dmaMode == 0)
	{
		state.progress = 1;
		state.done = 1;
		vifDmaCycles = 2;
	}
	else if (state.dmaMode == 2)
		vifChainStep(0);
	vifSchedule<0>(vifDmaCycles);
}

void vif1EventHandler()
{
	VifState& state = vif1State;
	VifRegisterBlock& regs = vifRegs(1);
	DmaChannelRegs& channel = dmaChannel(DmaVif1);
	vifDmaCycles = 0;
	vifReleasePath2(false);
	// The mask change takes an event of its own. The update zeroes the pending value, so the event
	// 8 cycles later gets past this point.
	if (vif1Path3MaskPending & 0x10)
	{
		vif1Path3MaskUpdate();
		eeScheduleEvent(EeEventVif1, 8);
		return;
	}
	if ((hw(HW_D_CTRL) & D_CTRL_MFD) == D_CTRL_MFD_VIF1)
	{
		if (!(channel.chcr & DMA_CHCR_MOD))
			ConsoleWriteLine(MainConsole, "MFIFO mode is normal (which isn't normal here)! %x", channel.chcr);
		setFifoCount(regs, channel.qwc, 16);
		vif1MfifoEventHandler();
		return;
	}
	const bool toVif = (channel.chcr & DMA_CHCR_DIR) != 0;
	if (toVif)
	{
		// The check has already rescheduled this event. Downloads skip it because they send
		// nothing to the GIF.
		if (!vif1CheckGifWait(EeEventVif1))
			return;
		setFifoCount(regs, channel.qwc, 16);
	}
	if (!(channel.chcr & DMA_CHCR_STR))
		ConsoleWriteLine(MainConsole, "Vif1 running when CHCR == %x", channel.chcr);
	vifUpdateVps(1);
	if (vifRaiseInterrupt(1))
		return;
	if (state.progress & 1)
	{
		vif1DmaNormalStep();
		if (toVif)
			setFifoCount(regs, channel.qwc, 16);
		vifSchedule<1>(vifDmaCycles);
		return;
	}
	if (state.done)
	{
		if (state.stalled && state.irqPending != 0)
		{
			DevelWriteLine("VIF1 looping on stall\n");
			vifSchedule<1>(0);
			return;
		}
		if (!toVif && state.gsDownloadQwc <= 16)
			hw(HW_GIF_STAT) &= ~GIF_STAT_OPH;
		vif1VuCycles = 0;
		vif1FinishChannel();
		return;
	}
	if (!(hw(HW_D_CTRL) & D_CTRL_DMAE))
	{
		ConsoleWriteLine(MainConsole, "vif1 dma masked");
		return;
	}
	// Bit 0 is set with an OR, unlike on VIF0, because progress also holds VIF1's MFIFO empty-ring
	// flag.
	if (state.dmaMode <= 1)
	{
		state.progress |= 1;
		state.done = 1;
		vifDmaCycles = 2;
	}
	else if (state.dmaMode == 2)
		vifChainStep(1);
	if (toVif)
		setFifoCount(regs, channel.qwc, 16);
	vifSchedule<1>(vifDmaCycles);
}

void vifReleasePath2(bool keepOphForDownload)
{
	u32& stat = hw(HW_GIF_STAT);
	// Only path 2's own hold is released: APATH must read 2 and its path must be idle, otherwise
	// GIF_STAT stays untouched.
	if (gifPathNibble(1) != GifPath_Idle || (stat & GIF_STAT_APATH) != (2u << 10))
		return;
	u32 cleared = GIF_STAT_APATH;
	if (!(keepOphForDownload && (stat & GIF_STAT_DIR)))
		cleared |= GIF_STAT_OPH;
	stat &= ~cleared;
	// Path 1 may have queued while path 2 held the GIF; its queue is drained now that APATH is
	// free.
	if (stat & GIF_STAT_P1Q)
		gifPath1DrainQueue();
}

wxString chcrLogText(u32 chcr)
{
	return wxString::Format(L"Chcr: 0x%x", chcr);
}

void VTLB_CALL vif0FifoRead(u32 addr, R5900Quad* dest)
{
	hwRead128(addr, dest);
}

void VTLB_CALL vif1FifoRead(u32 addr, R5900Quad* dest)
{
	VifRegisterBlock& regs = vifRegs(1);
	if (regs.STAT & 0xf00)
		DevelWarning("Reading from vif1 fifo when stalled");
	const u32 count = (regs.STAT & VIF_STAT_FQC) >> 24;
	if (count == 0)
		ConsoleWarning(MainConsole, "FQC = 0 on VIF FIFO READ!");
	if (regs.STAT & VIF_STAT_FDR)
	{
		if (count > vif1State.gsDownloadQwc)
			DevelWarning("Warning! GS Download size < FIFO count!");
		// One qword is read from the GS into the FIFO register, and hwRead128 below hands it over.
		// With a count of 0 the register is not refilled.
		if (count != 0)
		{
			mtgsThread.WaitForIdle();
			if (GSreadFIFO)
				GSreadFIFO(reinterpret_cast<uint64_t*>(&hw(VIF1_FIFO)));
			// The FIFO count can be larger than the download count, so the guard keeps the latter
			// from wrapping below 0.
			if (vif1State.gsDownloadQwc > 0)
				--vif1State.gsDownloadQwc;
			if (vif1State.gsDownloadQwc <= 16)
				hw(HW_GIF_STAT) &= ~GIF_STAT_OPH;
			setFifoCount(regs, vif1State.gsDownloadQwc, 16);
		}
	}
	hwRead128(addr, dest);
}

void VTLB_CALL vif0FifoWrite(u32, const R5900Quad* value)
{
	std::memcpy(&hw(VIF0_FIFO), value, 16);
	// The written qword is counted in QWC before it runs, as if it were a one-qword block of the
	// channel.
	dmaChannel(DmaVif0).qwc += 1;
	if (vif0State.stallOffset && vif0State.stalled)
		DevelWriteLine("Offset on VIF0 FIFO start!");
	vif0TransferData(value->UL, 4);
	vifUpdateVps(0);
}

void VTLB_CALL vif1FifoWrite(u32, const R5900Quad* value)
{
	VifRegisterBlock& regs = vifRegs(1);
	std::memcpy(&hw(VIF1_FIFO), value, 16);
	if (regs.STAT & VIF_STAT_FDR)
		DevelWarning("writing to fifo when fdr is set!");
	if (regs.STAT & 0xf00)
		DevelWarning("writing to vif1 fifo when stalled");
	dmaChannel(DmaVif1).qwc += 1;
	if (vif1State.stallOffset && vif1State.stalled)
		DevelWriteLine("Offset on VIF1 FIFO start!");
	vif1TransferData(value->UL, 4);
	// Keeps OPH if GIF_STAT.DIR shows a download, since a FIFO write may come while the GS still
	// has data to deliver.
	vifReleasePath2(true);
	vifUpdateVps(1);
}

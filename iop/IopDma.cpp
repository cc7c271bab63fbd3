// The IOP DMA channels the IOP core serves itself: SPU2 and DEV9 through their plug-ins, the
// ordering-table clear and the SIF link to the EE, whose transfer loops drive both the IOP side
// and the EE side of each direction; and the interrupt callbacks the plug-ins receive.
#include "IopCounters.h"
#include "IopDma.h"
#include "IopHw.h"
#include "IopMemory.h"
#include "IopPluginCallbacks.h"
#include "R3000.h"

#include "ee/Dma.h"
#include "ee/EventSchedule.h"
#include "ee/Intc.h"
#include "System/Plugins.h"
#include "Utilities/Console.h"

#include <algorithm>
#include <cstring>

namespace {

const u32 SPU2_CORE0_CHCR = 0x1f8010c8;
const u32 SPU2_CORE1_CHCR = 0x1f801508;
const u32 SPU2_CORE0_MADR = 0x1f8010c0;
const u32 SPU2_CORE1_MADR = 0x1f801500;
const u32 OTC_CHCR = 0x1f8010e8;
const u32 DEV9_CHCR = 0x1f801518;
const u32 SIF0_MADR = 0x1f801520;
const u32 SIF0_TADR = 0x1f80152c;
const u32 SIF1_MADR = 0x1f801530;

// The EE's DMA events of its two SIF channels.
const u32 EE_EVENT_SIF0 = 5;
const u32 EE_EVENT_SIF1 = 6;

u32& iopHwWord(u32 addr) { return *reinterpret_cast<u32*>(&iopHw[addr & 0xffff]); }

// Copies between IOP RAM and a host buffer; the RAM side wraps at its end, as the address
// lines do, so that no transfer near 0x1fffff reaches past the 2 MB.
void iopRamRead(u32 addr, void* dest, u32 bytes)
{
	const u32 offset = addr & (IOP_RAM_SIZE - 1);
	const u32 first = std::min(bytes, IOP_RAM_SIZE - offset);
	std::memcpy(dest, iopRam + offset, first);
	std::memcpy(static_cast<u8*>(dest) + first, iopRam, bytes - first);
}

void iopRamWrite(u32 addr, const void* src, u32 bytes)
{
	const u32 offset = addr & (IOP_RAM_SIZE - 1);
	const u32 first = std::min(bytes, IOP_RAM_SIZE - offset);
	std::memcpy(iopRam + offset, src, first);
	std::memcpy(iopRam, static_cast<const u8*>(src) + first, bytes - first);
}

u32 sifFifoFree(const SifState& sif) { return 128 - static_cast<u32>(sif.fifo.count); }

// A chain whose tags move no data (a NEXT tag naming itself, IOP tags of empty blocks without an
// end) would hold a transfer loop for ever. After this many tags in a row without a data word the
// run ends; the channels stay busy, and the next run goes on where this one stopped.
const u32 SIF_BARE_TAG_LIMIT = 4096;
u32 sifBareTags = 0;

// False once the run has taken its limit of tags without data.
bool sifTakeBareTag(const char* channel)
{
	if (sifBareTags >= SIF_BARE_TAG_LIMIT)
		return false;
	if (++sifBareTags == SIF_BARE_TAG_LIMIT)
		ConsoleWarning(DevelConsole, "%s: %u tags in a row moved no data; the transfer waits for the next run.",
			channel, SIF_BARE_TAG_LIMIT);
	return true;
}

// The IOP side's last tag has been served: its event completes the channel.
void sifIopFinish(SifState& sif, IopEventId event, const char* zeroWarning)
{
	sif.iopTag[0] = 0;
	sif.iopEnd = 0;
	sif.iopBusy = 0;
	if (sif.iopCycles == 0)
	{
		ConsoleWarning(DevelConsole, "%s", zeroWarning);
		sif.iopCycles = 1;
	}
	iopScheduleEvent(event, sif.iopCycles);
}

void sifEeFinish(SifState& sif, u32 event)
{
	sif.eeEnd = 0;
	sif.eeBusy = 0;
	if (sif.eeCycles < 1)
		sif.eeCycles = 1;
	eeScheduleEvent(event, 2 * sif.eeCycles);
}

bool sifEeChainMode(const DmaChannelRegs& channel) { return (channel.chcr & 0x0c) != 0; }

// One pass of SIF0's IOP side; true when it moved words, took a tag or finished.
bool sif0IopStep()
{
	SifState& sif = sif0;
	const u32 free = sifFifoFree(sif);
	if (sif.iopCounter > 0)
	{
		if (free == 0)
			return false;
		u32 buffer[128];
		const u32 n = std::min(free, static_cast<u32>(sif.iopCounter));
		u32& madr = iopHwWord(SIF0_MADR);
		iopRamRead(madr, buffer, 4 * n);
		sifFifoWrite(buffer, n, sif.fifo);
		sif.iopCycles += n >> 2;
		sif.iopCounter -= n;
		madr += 4 * n;
		sifBareTags = 0;
		return true;
	}
	if (sif.iopEnd)
	{
		sifIopFinish(sif, IopEvent_Sif0, "SIF0 IOP: cycles = 0");
		return true;
	}
	// The EE tag takes a whole quadword of the FIFO: wait until there is room for it.
	if (free < 4 || !sifTakeBareTag("SIF0"))
		return false;
	u32& tadr = iopHwWord(SIF0_TADR);
	iopRamRead(tadr, sif.iopTag, 16);
	sif.iopTag[1] = (sif.iopTag[1] + 3) & ~3u;
	const u32 pos = sif.fifo.writePos & 0x7f;
	sif.fifo.data[pos] = sif.iopTag[2];
	sif.fifo.data[(pos + 1) & 0x7f] = sif.iopTag[3];
	sif.fifo.writePos = (pos + 4) & 0x7f;
	sif.fifo.count += 4;
	tadr += 16;
	iopHwWord(SIF0_MADR) = sif.iopTag[0] & 0xffffff;
	sif.iopCounter = static_cast<s32>(sif.iopTag[1]);
	if (sif.iopTag[0] & 0xc0000000)
		sif.iopEnd = 1;
	return true;
}

bool sif0EeStep()
{
	SifState& sif = sif0;
	DmaChannelRegs& channel = dmaChannel(DmaSif0);
	if (sif.fifo.count < 4 && !(sif.eeEnd && channel.qwc == 0))
		return false;
	if (!(channel.chcr & DMA_CHCR_STR))
	{
		ConsoleWarning(DevelConsole, "Replacement for irq prevention hack EE SIF0");
		sif.eeEnd = 0;
		sif.eeBusy = 0;
		return true;
	}
	if ((eeHwRegs.Word(HW_D_CTRL) & 0x30) == 0x10)
		ConsoleWarning(DevelConsole, "SIF0 stall control");
	bool acted = false;
	if (channel.qwc == 0)
	{
		if (!sifEeChainMode(channel) || sif.eeEnd)
		{
			sifEeFinish(sif, EE_EVENT_SIF0);
			return true;
		}
		if (sif.fifo.count < 4 || !sifTakeBareTag("SIF0"))
			return false;
		sif0ReceiveTag();
		acted = true;
	}
	if (channel.qwc != 0 && sif.fifo.count >= 4)
	{
		u8* dest = dmaGetAddr(channel.madr, channel.chcr, DmaSif0, true);
		if (!dest)
		{
			ConsoleWarning(DevelConsole, "Write Fifo to EE: ptag == NULL");
			return acted;
		}
		// The host block ends with the region: the rest goes on at the address after it.
		const u32 q = std::min({static_cast<u32>(sif.fifo.count) / 4, channel.qwc, dmaQwcToRegionEnd(channel.madr)});
		sifFifoRead(reinterpret_cast<u32*>(dest), 4 * q, sif.fifo);
		sif.eeCycles += static_cast<s32>(q);
		channel.madr += 16 * q;
		channel.qwc -= q;
		sifBareTags = 0;
		acted = true;
	}
	return acted;
}

// Reads SIF1's next EE tag and follows it; false when no tag could be taken.
bool sif1EeTakeTag(DmaChannelRegs& channel)
{
	SifState& sif = sif1;
	// With TTE the tag's second doubleword goes into the FIFO: wait until there is room for it.
	if ((channel.chcr & DMA_CHCR_TTE) && sifFifoFree(sif) < 2)
		return false;
	if (!sifTakeBareTag("SIF1"))
		return false;
	const u8* host = dmaGetAddr(channel.tadr, channel.chcr, DmaSif1, false);
	if (!host)
	{
		ConsoleWriteLine(MainConsole, "Sif1 ProcessEETag: ptag = NULL");
		return false;
	}
	DmaTag tag;
	std::memcpy(tag.word, host, 16);
	channel.chcr = (channel.chcr & 0xffff) | (tag.word[0] & 0xffff0000);
	channel.qwc = tag.Qwc();
	if (channel.chcr & DMA_CHCR_TTE)
	{
		ConsoleWriteLine(DevelConsole, "SIF1 TTE");
		sifFifoWrite(&tag.word[2], 2, sif.fifo);
	}
	if ((channel.chcr & DMA_CHCR_TIE) && tag.Irq())
	{
		ConsoleWriteLine(DevelConsole, "SIF1 TIE");
		sif.eeEnd = 1;
	}
	switch (tag.Id())
	{
		case DmaTagRefe:
			sif.eeEnd = 1;
			channel.madr = tag.Addr();
			channel.tadr += 16;
			break;
		case DmaTagEnd:
			sif.eeEnd = 1;
			[[fallthrough]];
		case DmaTagCnt:
			channel.madr = channel.tadr + 16;
			channel.tadr = channel.tadr + 16 + 16 * channel.qwc;
			break;
		case DmaTagNext:
			channel.madr = channel.tadr + 16;
			channel.tadr = tag.Addr();
			break;
		case DmaTagRef:
		case DmaTagRefs:
			channel.madr = tag.Addr();
			channel.tadr += 16;
			break;
		default:
			// CALL and RET have no meaning on this channel; ending the chain keeps the loop from
			// reading the same tag for ever.
			ConsoleWriteLine(MainConsole, "Bad addr1 source chain");
			sif.eeEnd = 1;
			break;
	}
	return true;
}

bool sif1EeStep()
{
	SifState& sif = sif1;
	DmaChannelRegs& channel = dmaChannel(DmaSif1);
	if (sifFifoFree(sif) == 0 && !(sif.eeEnd && channel.qwc == 0))
		return false;
	if (!(channel.chcr & DMA_CHCR_STR))
	{
		ConsoleWarning(DevelConsole, "Replacement for irq prevention hack EE SIF1");
		sif.eeEnd = 0;
		sif.eeBusy = 0;
		return true;
	}
	if ((eeHwRegs.Word(HW_D_CTRL) & 0xc0) == 0xc0)
		ConsoleWarning(DevelConsole, "SIF1 stall control");
	bool acted = false;
	if (channel.qwc != 0)
	{
		// Only whole quadwords move: with fewer than four free words the side waits.
		u32 q = std::min(sifFifoFree(sif) / 4, channel.qwc);
		if (q == 0)
			return false;
		const u8* src = dmaGetAddr(channel.madr, channel.chcr, DmaSif1, false);
		if (!src)
		{
			ConsoleWarning(DevelConsole, "Write EE to Fifo: ptag == NULL");
			return false;
		}
		q = std::min(q, dmaQwcToRegionEnd(channel.madr));
		sifFifoWrite(reinterpret_cast<const u32*>(src), 4 * q, sif.fifo);
		sif.eeCycles += static_cast<s32>(q);
		channel.madr += 16 * q;
		channel.qwc -= q;
		sifBareTags = 0;
		acted = true;
	}
	if (channel.qwc == 0)
	{
		if (sifEeChainMode(channel) && !sif.eeEnd)
			return sif1EeTakeTag(channel) || acted;
		sifEeFinish(sif, EE_EVENT_SIF1);
		return true;
	}
	return acted;
}

bool sif1IopStep()
{
	SifState& sif = sif1;
	if (sif.iopCounter > 0)
	{
		if (sif.fifo.count == 0)
			return false;
		u32 buffer[128];
		const u32 n = std::min(static_cast<u32>(sif.fifo.count), static_cast<u32>(sif.iopCounter));
		u32& madr = iopHwWord(SIF1_MADR);
		sifFifoRead(buffer, n, sif.fifo);
		iopRamWrite(madr, buffer, 4 * n);
		iopActiveCpu->invalidate(madr, n);
		madr += 4 * n;
		sif.iopCycles += n >> 2;
		sif.iopCounter -= n;
		sifBareTags = 0;
		return true;
	}
	if (sif.iopEnd)
	{
		sifIopFinish(sif, IopEvent_Sif1, "SIF1 IOP: cycles = 0");
		return true;
	}
	if (sif.fifo.count < 4 || !sifTakeBareTag("SIF1"))
		return false;
	sifFifoRead(sif.iopTag, 4, sif.fifo);
	iopHwWord(SIF1_MADR) = sif.iopTag[0] & 0xffffff;
	sif.iopCounter = static_cast<s32>(sif.iopTag[1]);
	if (sif.iopTag[0] & 0xc0000000)
		sif.iopEnd = 1;
	return true;
}

}  // namespace

void sif0Transfer()
{
	sif0.iopBusy = 1;
	sif0.eeCycles = 0;
	sif0.iopCycles = 0;
	sifBareTags = 0;
	for (;;)
	{
		bool acted = sif0.iopBusy && sif0IopStep();
		acted = (sif0.eeBusy && sif0EeStep()) || acted;
		if (!acted)
			break;
	}
	eeHwRegs.Word(HW_SBUS_F240) &= ~0x2020u;
}

void sif1Transfer()
{
	sif1.iopBusy = 1;
	sif1.eeCycles = 0;
	sif1.iopCycles = 0;
	sifBareTags = 0;
	for (;;)
	{
		bool acted = sif1.eeBusy && sif1EeStep();
		acted = (sif1.iopBusy && sif1IopStep()) || acted;
		if (!acted)
			break;
	}
	eeHwRegs.Word(HW_SBUS_F240) &= ~0x4040u;
}

void psxDmaOtcStart(u32 count, u32 madr, u32 chcr)
{
	if (chcr == 0x11000002)
	{
		// Each entry points at the one below it; the walk stops at the start of RAM.
		const u32 top = madr & (IOP_RAM_SIZE - 1);
		u32 last = top + 4;
		for (u32 i = 0; i < count && 4 * i <= top; ++i)
		{
			last = top - 4 * i;
			const u32 value = (madr - 4 * i - 4) & 0xffffff;
			iopRamWrite(last, &value, 4);
		}
		const u32 end = 0xffffff;
		iopRamWrite(last, &end, 4);
	}
	iopHwWord(OTC_CHCR) &= ~IOP_DMA_CHCR_BUSY;
	psxDmaIrqRaise(6);
}

namespace {

// A device transfer of bytes at madr, cut at the end of IOP RAM: the plug-in gets a pointer into
// RAM and would otherwise read or write past it.
u32 iopDmaClampToRam(u64 bytes, u32 madr, char channel)
{
	const u32 room = IOP_RAM_SIZE - (madr & (IOP_RAM_SIZE - 1));
	if (bytes <= room)
		return static_cast<u32>(bytes);
	ConsoleWarning(MainConsole, "IOP DMA %c: transfer of %llu bytes at %x cut at the end of IOP RAM", channel,
		static_cast<unsigned long long>(bytes), madr);
	return room;
}

void psxDmaSpu2Transfer(u32 madr, u32 bcr, u32 chcr, char core, u32 madrReg, SPU2dmaMemFn* write, SPU2dmaMemFn* read)
{
	u32 words = (bcr >> 16) * (bcr & 0xffff);
	if (SPU2async)
	{
		// Service the SPU2 again after 3 IOP cycles a word.
		IopCounter& spu2 = iopCounters[IOP_COUNTER_SPU2];
		const u32 cycle = iopRegs.cycle;
		SPU2async(cycle - spu2.startCycle);
		spu2.cycleDelta = 3 * words;
		spu2.startCycle = cycle;
		iopCounterNextDelta -= static_cast<s32>(cycle - iopCounterLastUpdate);
		iopCounterLastUpdate = cycle;
		iopCounterNextDelta = std::min(iopCounterNextDelta, static_cast<s32>(3 * words));
		if (iopNextEventCycle - cycle > static_cast<u32>(iopCounterNextDelta))
			iopNextEventCycle = cycle + static_cast<u32>(iopCounterNextDelta);
	}
	u16* mem = reinterpret_cast<u16*>(iopRam + (madr & (IOP_RAM_SIZE - 1)));
	if (chcr == 0x01000201 || chcr == 0x01000200)
		words = iopDmaClampToRam(u64(words) * 4, madr, core) / 4;
	if (chcr == 0x01000201)
		write(mem, 2 * words);
	else if (chcr == 0x01000200)
	{
		read(mem, 2 * words);
		iopActiveCpu->invalidate(iopHwWord(madrReg), words);
	}
	else
		ConsoleError(MainConsole, "*** DMA %c - SPU unknown *** %x addr = %x size = %x", core, chcr, madr, bcr);
}

// Raises an IOP interrupt line for a plug-in, and the EE's line of the IOP.
void iopPluginIrq(u32 line)
{
	iopHwStore<u32>(IOP_HW_I_STAT, iopHwLoad<u32>(IOP_HW_I_STAT) | (1u << line));
	iopTestIntc();
	eeIntcRaise(1);
}

// The handler the plug-in gave answers whether its device interrupts; without one it does.
void iopPluginInterrupt(PluginIrqHandlerFn* handler, u32 line)
{
	if (!handler || handler() == 1)
		iopPluginIrq(line);
}

}  // namespace

void psxDmaSpu2Core0Start(u32 chcr, u32 madr, u32 bcr)
{
	psxDmaSpu2Transfer(madr, bcr, chcr, '4', SPU2_CORE0_MADR, SPU2writeDMA4Mem, SPU2readDMA4Mem);
}

void psxDmaSpu2Core1Start(u32 chcr, u32 madr, u32 bcr)
{
	psxDmaSpu2Transfer(madr, bcr, chcr, '7', SPU2_CORE1_MADR, SPU2writeDMA7Mem, SPU2readDMA7Mem);
}

void psxDmaDev9Start(u32 bcr, u32 madr, u32 chcr)
{
	const u64 bytes = u64(bcr >> 16) * (bcr & 0xffff) * 8;
	u32* mem = reinterpret_cast<u32*>(iopRam + (madr & (IOP_RAM_SIZE - 1)));
	const u32 direction = chcr & 0x01000201;
	if (direction == 0x01000200)
		DEV9readDMA8Mem(mem, static_cast<int>(iopDmaClampToRam(bytes, madr, '8')));
	else if (direction == 0x01000201)
		DEV9writeDMA8Mem(mem, static_cast<int>(iopDmaClampToRam(bytes, madr, '8')));
	iopHwWord(DEV9_CHCR) &= ~IOP_DMA_CHCR_BUSY;
	psxDmaIrqRaise2(1);
}

void PS2E_CALLBACK psxDmaSpu2Core0Done()
{
	SPU2interruptDMA4();
	iopHwWord(SPU2_CORE0_CHCR) &= ~IOP_DMA_CHCR_BUSY;
	psxDmaIrqRaise(4);
}

void PS2E_CALLBACK psxDmaSpu2Core1Done()
{
	SPU2interruptDMA7();
	iopHwWord(SPU2_CORE1_CHCR) &= ~IOP_DMA_CHCR_BUSY;
	psxDmaIrqRaise2(0);
}

void PS2E_CALLBACK psxSpu2IrqCallback() { iopPluginIrq(9); }
void PS2E_CALLBACK psxFwIrqCallback() { iopPluginIrq(24); }
void PS2E_CALLBACK psxDev9IrqCallback(int cycles) { iopScheduleEvent(IopEvent_Dev9, cycles); }
void PS2E_CALLBACK psxUsbIrqCallback(int cycles) { iopScheduleEvent(IopEvent_Usb, cycles); }

PluginIrqHandlerFn* dev9IrqHandler = nullptr;
PluginIrqHandlerFn* usbIrqHandler = nullptr;

void psxDev9Interrupt() { iopPluginInterrupt(dev9IrqHandler, 13); }
void psxUsbInterrupt() { iopPluginInterrupt(usbIrqHandler, 22); }

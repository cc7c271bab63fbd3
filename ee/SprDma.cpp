// fromSPR and toSPR: normal, chain and interleave transfers between the scratchpad and memory,
// and fromSPR's feed of the MFIFO ring (the ring's drain, VIF1 or the GIF, is told of each
// batch). CHCR starts run through ee/Dmac.cpp; the event test runs the handlers.
#include "SprDma.h"

#include "Dmac.h"
#include "EventSchedule.h"
#include "GifDma.h"
#include "Intc.h"
#include "Memory.h"
#include "Vtlb.h"
#include "vif/Vif.h"
#include "vu/VuCpuProvider.h"
#include "Utilities/Console.h"

#include <algorithm>
#include <cstring>

// Set once the block just scheduled is the last one. The channel is closed only by a later event,
// so the guest sees the transfer take time although its data has already moved.
u8 spr0Finished = 0;
u8 spr1Finished = 0;
// Qwords put in the ring but not yet announced to its drain; spr0EventHandler hands them over and
// zeroes the count.
s32 spr0MfifoPending = 0;

namespace
{
	const u32 SPR_QWORDS = EEMEM_SCRATCHPAD_SIZE / 16;
	const u32 D_CTRL_STS_FROMSPR = 2u << 4;
	const u32 D_STAT_CIS8 = 1u << 8;
	const u32 D_STAT_CIS9 = 1u << 9;

	u8* scratchpad() { return eeMemory + EEMEM_SCRATCHPAD; }
	u32 sprQword(u32 sadr) { return (sadr & 0x3fff) >> 4; }
	u32 mfd() { return (eeHwRegs.Word(HW_D_CTRL) >> 2) & 3; }
	bool stallFromSpr() { return (eeHwRegs.Word(HW_D_CTRL) & (3u << 4)) == D_CTRL_STS_FROMSPR; }
	// 0 is normal and 1 is chain; both handlers treat 2 and 3 as interleave.
	u32 chainMode(const DmaChannelRegs& ch) { return (ch.chcr >> 2) & 3; }

	// Qwords from a VU data address on while the physical map keeps them contiguous in the host.
	u32 contiguousPhysicalQwords(u32 a, u8* host)
	{
		u32 bytes = VTLB_PAGE_SIZE - (a & VTLB_PAGE_MASK);
		// Host memory of neighbouring guest pages need not be adjacent, so the run ends at the
		// first page that doesn't directly follow the one before.
		while (a + bytes < 0x11010000 && vtlbPhysicalHost(a + bytes) == host + bytes)
			bytes += VTLB_PAGE_SIZE;
		return std::min(bytes, 0x11010000 - a) / 16;
	}

	// The scratchpad channels' address rule; room: qwords from there to the region's end.
	u8* sprTranslateAddr(u32 addr, bool write, u32& room)
	{
		// Bit 31 is ignored here. For 0x70003ff0 the offset is qword 0x3ff of 1024, which leaves
		// room for 1.
		if ((addr & 0x70000000) == 0x70000000)
		{
			room = SPR_QWORDS - ((addr & 0x3ff0) >> 4);
			return scratchpad() + (addr & 0x3ff0);
		}
		const u32 a = addr & 0x1ffffff0;
		if (a < 0x10000000)
		{
			room = dmaQwcToRegionEnd(a);
			return dmaTranslateAddr(a, write);
		}
		if (a >= 0x11004000 && a < 0x11010000)
		{
			u8* host = vtlbPhysicalHost(a);
			if (host)
				room = contiguousPhysicalQwords(a, host);
			return host;
		}
		ConsoleError(MainConsole, "*ORVEX*: DMA error: %8.8x", a);
		return nullptr;
	}

	// Blocks of the 16 KB scratchpad wrap to its start rather than run past it.
	void fromScratchpad(u8* dest, u32 room, u32 sadr, u32 n)
	{
		// The count is cut to room, so a block of 10 with room for 4 copies 4 and drops the rest,
		// while callers still advance by the full 10. The ring size is kept at 1 or more even when
		// room is 0.
		dmaCopyQwordRings(dest, std::max(room, 1u), 0, scratchpad(), SPR_QWORDS, sprQword(sadr), std::min(n, room));
	}

	void toScratchpad(const u8* src, u32 room, u32 sadr, u32 n)
	{
		dmaCopyQwordRings(scratchpad(), SPR_QWORDS, sprQword(sadr), src, std::max(room, 1u), 0, std::min(n, room));
	}

	bool madrInRing(u32 madr)
	{
		// RBSR holds the offset bits within the ring, and clearing them must leave the base. With
		// RBSR 0x3ff0 and RBOR 0x100000, MADR 0x101230 reduces to 0x100000 and is inside.
		return ((madr & ~eeHwRegs.Word(HW_D_RBSR)) & 0x7fffffff) == (eeHwRegs.Word(HW_D_RBOR) & 0x7fffffff);
	}

	// n qwords of the scratchpad at sadr into the ring at madr's slot, wrapping at the ring's end.
	void writeMfifoRing(u32 madr, u32 sadr, u32 n)
	{
		u8* ring = dmaMfifoRingHost();
		if (!ring)
			return;
		// RBSR 0x3ff0 gives mask 0x3ff, a ring of 1024 slots, and MADR 0x101230 lands in slot
		// 0x123. This works only for ring sizes that are powers of two.
		const u32 mask = eeHwRegs.Word(HW_D_RBSR) >> 4;
		dmaCopyQwordRings(ring, mask + 1, (madr >> 4) & mask, scratchpad(), SPR_QWORDS, sprQword(sadr), n);
	}

	// A failed block (-1) is scheduled as one of 0 qwords: the handler still comes back to finish.
	void schedule(u32 bit, s32 moved) { eeScheduleEvent(bit, moved > 0 ? moved / 2 : 0); }

	void finish(DmaChannelRegs& ch, u32 cis)
	{
		ch.chcr &= ~DMA_CHCR_STR;
		u32& stat = eeHwRegs.Word(HW_D_STAT);
		stat |= cis;
		// A channel's interrupt mask sits 16 bits above its status bit, so bit 8 pairs with bit
		// 24. The status bit is set even when masked.
		if (stat & (cis << 16))
			eeDmacTestInterrupt();
	}

	// Returns the qwords moved, 0 for an empty block or -1 when MADR has no host memory, in which
	// case MADR and SADR stay put. QWC is left for the caller to clear.
	s32 spr0TransferBlock()
	{
		DmaChannelRegs& ch = dmaChannel(DmaFromSpr);
		const u32 qwc = ch.qwc & 0xffff;
		if (qwc == 0)
			return 0;
		if (mfd() >= 2)
		{
			if (madrInRing(ch.madr))
				spr0MfifoPending += static_cast<s32>(qwc);
			else
				ConsoleWriteLine(MainConsole, "SPR MFIFO Write outside MFIFO area");
			writeMfifoRing(ch.madr, ch.sadr, qwc);
			ch.madr = dmaMfifoWrapAddress(ch.madr + qwc * 16);
		}
		else
		{
			u32 room = 0;
			u8* dest = sprTranslateAddr(ch.madr, true, room);
			if (!dest)
				return -1;
			fromScratchpad(dest, room, ch.sadr, qwc);
			ch.madr += qwc * 16;
		}
		ch.sadr += qwc * 16;
		return static_cast<s32>(qwc);
	}

	void invalidateVuMicro(u32 madr, u32 qwords)
	{
		// Each window is wider than or equal to the micro memory behind it, so the address is
		// masked down: 0x11001010 becomes offset 0x010 for VU0.
		const u32 a = madr & 0x1fffffff;
		if (a >= 0x11000000 && a < 0x11004000 && vu0ActiveCpu)
			vu0ActiveCpu->Invalidate(a & 0xfff, qwords * 4);
		else if (a >= 0x11008000 && a < 0x1100c000 && vu1ActiveCpu)
			vu1ActiveCpu->Invalidate(a & 0x3fff, qwords * 4);
	}

	// Interleave: TQWC qwords moved, SQWC skipped in memory, until QWC is used up.
	template <typename MoveBlock>
	void interleave(DmaChannelRegs& ch, u32 bit, MoveBlock moveBlock)
	{
		const u32 qwc = ch.qwc & 0xffff;
		// All blocks are moved at once below, so a single event covers the time of the whole QWC.
		eeScheduleEvent(bit, static_cast<s32>(qwc / 2));
		const u32 sqwc = eeHwRegs.Word(HW_D_SQWC);
		const u32 skip = sqwc & 0xff;
		// A TQWC of 0 means one block of the full QWC; used as it is, it would make the loop
		// endless.
		const u32 tqwc = ((sqwc >> 16) & 0xff) ? ((sqwc >> 16) & 0xff) : qwc;
		for (u32 remaining = qwc; remaining > 0;)
		{
			const u32 block = std::min(remaining, tqwc);
			ch.qwc = block;
			moveBlock(block);
			// The skip also follows the last block. With QWC 10, TQWC 4 and SQWC 2 the blocks are
			// 4, 4 and 2, moving MADR on by 96, 96 and 64 bytes and SADR by 160 in total.
			ch.madr += (block + skip) * 16;
			ch.sadr += block * 16;
			remaining -= block;
		}
		ch.qwc = 0;
	}

	void spr0Interleave(DmaChannelRegs& ch)
	{
		interleave(ch, EeEventFromSpr, [&](u32 block) {
			if (mfd() >= 2)
			{
				writeMfifoRing(ch.madr, ch.sadr, block);
				spr0MfifoPending += static_cast<s32>(block);
				return;
			}
			invalidateVuMicro(ch.madr, block);
			u32 room = 0;
			if (u8* dest = sprTranslateAddr(ch.madr, true, room))
				fromScratchpad(dest, room, ch.sadr, block);
		});
	}

	void spr0ChainStep(DmaChannelRegs& ch)
	{
		// QWC left over from the start is moved before any tag is read; the next event then
		// continues with the tag at SADR.
		if (ch.qwc & 0xffff)
		{
			schedule(EeEventFromSpr, spr0TransferBlock());
			ch.qwc = 0;
			return;
		}
		DmaTag tag;
		std::memcpy(&tag, scratchpad() + (ch.sadr & 0x3ff0), sizeof(tag));
		// The data of a fromSPR tag follows it directly in the scratchpad, so SADR must pass the
		// tag before the block is moved.
		ch.sadr += 16;
		// The upper half of CHCR mirrors the current tag, which spr0DmaStart relies on to
		// recognise an END tag on a restart.
		ch.chcr = (ch.chcr & 0xffff) | (tag.word[0] & 0xffff0000);
		ch.qwc = tag.Qwc();
		ch.madr = tag.word[1];
		if (stallFromSpr())
			ConsoleWriteLine(MainConsole, "SPR stall control");
		bool end = tag.Id() == DmaTagEnd;
		if (tag.Id() == DmaTagCnts && stallFromSpr())
		{
			u32& stadr = eeHwRegs.Word(HW_D_STADR);
			// Publishes the address just past this block as the stall address, keeping bit 31.
			// MADR 0x1000 with QWC 4 gives 0x1040. It must come before the transfer, which
			// advances MADR.
			stadr = (stadr & 0x80000000) | ((ch.madr + ch.qwc * 16) & 0x7fffffff);
		}
		schedule(EeEventFromSpr, spr0TransferBlock());
		ch.qwc = 0;
		if ((ch.chcr & DMA_CHCR_TIE) && tag.Irq())
			end = true;
		spr0Finished = end ? 1 : 0;
	}

	s32 spr1TransferBlock()
	{
		DmaChannelRegs& ch = dmaChannel(DmaToSpr);
		const u32 qwc = ch.qwc & 0xffff;
		if (qwc == 0)
			return 0;
		u32 room = 0;
		const u8* src = sprTranslateAddr(ch.madr, false, room);
		if (!src)
			return -1;
		toScratchpad(src, room, ch.sadr, qwc);
		ch.sadr += qwc * 16;
		ch.madr += qwc * 16;
		return static_cast<s32>(qwc);
	}

	// Performs one step of toSPR: a whole normal or interleave transfer, or in chain mode either
	// the leftover QWC or one tag with its block. Each step that moves data schedules the event
	// that leads to the next.
	void spr1Transfer()
	{
		DmaChannelRegs& ch = dmaChannel(DmaToSpr);
		const u32 mode = chainMode(ch);
		if (mode == 0)
		{
			schedule(EeEventToSpr, spr1TransferBlock());
			ch.qwc = 0;
			spr1Finished = 1;
			return;
		}
		if (mode >= 2)
		{
			interleave(ch, EeEventToSpr, [&](u32 block) {
				u32 room = 0;
				if (const u8* src = sprTranslateAddr(ch.madr, false, room))
					toScratchpad(src, room, ch.sadr, block);
			});
			spr1Finished = 1;
			return;
		}
		if (ch.qwc & 0xffff)
		{
			schedule(EeEventToSpr, spr1TransferBlock());
			ch.qwc = 0;
			return;
		}
		u32 room = 0;
		const DmaTag* tag = reinterpret_cast<const DmaTag*>(sprTranslateAddr(ch.tadr, false, room));
		if (!dmaCheckTag(tag, ch, "SPR1 Tag"))
		{
			spr1Finished = 1;
			return;
		}
		ch.madr = tag->word[1];
		if (ch.chcr & DMA_CHCR_TTE)
		{
			// With TTE the tag itself goes to the scratchpad first, and its block lands right
			// behind it.
			toScratchpad(reinterpret_cast<const u8*>(tag), 1, ch.sadr, 1);
			ch.sadr += 16;
		}
		// Read before the block moves, because a tag fetched from the scratchpad could be
		// overwritten by its own data.
		const bool irq = tag->Irq();
		bool end = dmaSourceChainStep(ch, tag->Id());
		schedule(EeEventToSpr, spr1TransferBlock());
		ch.qwc = 0;
		if ((ch.chcr & DMA_CHCR_TIE) && irq)
			end = true;
		spr1Finished = end ? 1 : 0;
	}
}

void spr0DmaStart()
{
	const DmaChannelRegs& ch = dmaChannel(DmaFromSpr);
	spr0Finished = 0;
	// A chain restarted with QWC left under an END tag has only that block to go, so no further
	// tag may be fetched.
	if (chainMode(ch) == 1 && (ch.qwc & 0xffff) && ((ch.chcr >> 28) & 7) == DmaTagEnd)
		spr0Finished = 1;
	spr0EventHandler();
}

void spr0EventHandler()
{
	DmaChannelRegs& ch = dmaChannel(DmaFromSpr);
	// Both conditions are needed: a restart can set the flag while QWC still has data to move.
	if (spr0Finished && (ch.qwc & 0xffff) == 0)
	{
		finish(ch, D_STAT_CIS8);
		return;
	}
	if (stallFromSpr())
		ConsoleWriteLine(MainConsole, "SPR0 stall %d", 2);
	switch (chainMode(ch))
	{
		case 0:
			schedule(EeEventFromSpr, spr0TransferBlock());
			ch.qwc = 0;
			spr0Finished = 1;
			break;
		case 1:
			spr0ChainStep(ch);
			break;
		default:
			spr0Interleave(ch);
			spr0Finished = 1;
			break;
	}
	if (spr0MfifoPending != 0 && mfd() >= 2)
	{
		const bool vif = mfd() == 2;
		if (!madrInRing(ch.madr))
			ConsoleWriteLine(MainConsole, vif ? "VIF MFIFO Write outside MFIFO area" : "GIF MFIFO Write outside MFIFO area");
		ch.madr = dmaMfifoWrapAddress(ch.madr);
		// The count is taken and cleared before the call; clearing it afterwards would lose
		// anything added meanwhile.
		const s32 pending = spr0MfifoPending;
		spr0MfifoPending = 0;
		if (vif)
			vif1MfifoStep(static_cast<u32>(pending));
		else
			gifMfifoTransfer(pending);
	}
}

void spr1DmaStart()
{
	const DmaChannelRegs& ch = dmaChannel(DmaToSpr);
	spr1Finished = 0;
	const u32 id = (ch.chcr >> 28) & 7;
	// In a source chain REFE closes the chain just as END does, so either one makes the leftover
	// block the last.
	if (chainMode(ch) == 1 && (ch.qwc & 0xffff) && (id == DmaTagEnd || id == DmaTagRefe))
		spr1Finished = 1;
	spr1Transfer();
}

void spr1EventHandler()
{
	DmaChannelRegs& ch = dmaChannel(DmaToSpr);
	if (!spr1Finished || (ch.qwc & 0xffff))
		spr1Transfer();
	else
		finish(ch, D_STAT_CIS9);
}

void sprDmaStateReset()
{
	// Clears only this bookkeeping; channel registers and scheduled events are untouched.
	spr0Finished = 0;
	spr1Finished = 0;
	spr0MfifoPending = 0;
}

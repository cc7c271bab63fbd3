// The GIF DMA channel: path-3 blocks of normal and chain transfers (CALL/RET, stall control),
// the MFIFO variant that drains the ring fromSPR fills, the arbitration that lets path 3 yield to
// paths 1 and 2, the path-1 queue and the GIF FIFO port. Runs on the EE core thread; the GS
// thread receives the data through the packet ring.
#include "GifDma.h"

#include "Dmac.h"
#include "EventSchedule.h"
#include "Gs.h"
#include "GsThread.h"
#include "Intc.h"
#include "System/Plugins.h"
#include "System/SaveState.h"
#include "vif/Vif.h"
#include "Utilities/Console.h"

#include <algorithm>
#include <cstring>

// Moves guest memory to the GS over path 3 in event-driven steps: a start or event reads a tag,
// sends a block or waits, then usually books the next event after the cycles spent. Normal and
// chain blocks first pass the arbitration in gifPath3Ready. They then go through sendGif, where
// the parser decides how many qwords are taken and moves MADR and QWC. GIF_STAT is the shared
// state: P1Q, P2Q and P3Q mark waiting paths, APATH the owner, IP3 a held-off path 3. The MFIFO
// variant has its own event and state bits but shares the sending code.
s32 gifMfifoState = 0;
// Qwords fromSPR has put into the ring that this channel has not taken yet; tags read from the
// ring count as well as data.
s32 gifMfifoQwc = 0;
// Set once no further tag is to be read, though the current block may still have qwords to go. A
// normal transfer starts with it set.
u8 gifChainDone = 0;
s32 gifCycleCount = 0;
// Non-zero while a REFS tag waits for the stall address: the cycles already spent, which the next
// step takes over as its starting count.
s32 gifStallCycles = 0;
u8 gifMfifoEmpty = 0;
// readPos <= writePos <= GIF_PATH1_QUEUE_QWORDS holds throughout; the qwords between the two
// positions wait for path 1.
GifPath1Queue gifPath1Queue = {};

namespace
{
	const u32 GIF_CTRL_PSE = 1u << 3;
	const u32 GIF_MODE_M3R = 1u << 0;
	const u32 GIF_MODE_IMT = 1u << 2;
	const u32 GIF_STAT_PSE = 1u << 3;
	const u32 GIF_STAT_IP3 = 1u << 5;
	const u32 GIF_STAT_P3Q = 1u << 6;
	const u32 GIF_STAT_P2Q = 1u << 7;
	const u32 GIF_STAT_P1Q = 1u << 8;
	const u32 GIF_STAT_OPH = 1u << 9;
	const u32 GIF_STAT_APATH = 3u << 10;
	const u32 GIF_STAT_DIR = 1u << 12;
	const u32 GIF_STAT_FQC = 0x1fu << 24;
	const u32 D_CTRL_DMAE = 1u << 0;
	const u32 D_STAT_CIS2 = 1u << 2;
	const u32 D_STAT_SIS = 1u << 13;
	const u32 D_STAT_MEIS = 1u << 14;
	const u32 CSR_FIFO_EMPTY = 1u << 14;
	const u32 CSR_FIFO_NOT_EMPTY = 1u << 15;
	const u32 GIF_FIFO = 0x10006000;

	// Cost of the MFIFO step under way, which becomes the delay of the next MFIFO event.
	u32 mfifoCycles = 0;
	// Set when a tag's IRQ bit ended the chain, so that the finish keeps the count of ring data
	// not yet read.
	u8 mfifoIrq = 0;

	DmaChannelRegs& gifChannel() { return dmaChannel(DmaGif); }
	u32& gifStat() { return eeHwRegs.Word(HW_GIF_STAT); }
	// Owner of the GIF: 0 for none, otherwise the path number 1 to 3, one more than the path index
	// the parser uses.
	u32 apath() { return (gifStat() >> 10) & 3; }
	u32 dmaStat() { return eeHwRegs.Word(HW_D_STAT); }
	bool stallDrainGif() { return ((eeHwRegs.Word(HW_D_CTRL) >> 6) & 3) == 2; }
	u32 stallAddress() { return eeHwRegs.Word(HW_D_STADR) & 0x7fffffff; }
	bool chainMode() { return ((gifChannel().chcr >> 2) & 3) == 1; }
	u32 qwc() { return gifChannel().qwc & 0xffff; }

	void setPath3Nibble(u32 value) { gifPathStatus = (gifPathStatus & ~0xf00u) | (value << 8); }
	// FQC shows at most 16 qwords, so a QWC of 40 reads as 16.
	void setFqc(u32 n) { gifStat() = (gifStat() & ~GIF_STAT_FQC) | (std::min(n, 16u) << 24); }
	void setCsrFifo(u32 state)
	{
		u32& csr = gsRegister32(GS_CSR);
		csr = (csr & ~(CSR_FIFO_EMPTY | CSR_FIFO_NOT_EMPTY)) | state;
	}

	// Each D_STAT status bit has its mask bit 16 places higher: channel 2 at bit 2 is masked by
	// bit 18. The status is recorded even when masked; only the interrupt test depends on the
	// mask.
	void raiseDmacStat(u32 bit)
	{
		u32& stat = eeHwRegs.Word(HW_D_STAT);
		stat |= bit;
		if (stat & (bit << 16))
			eeDmacTestInterrupt();
	}

	void gifSchedule(s32 delay) { eeScheduleEvent(EeEventGif, delay); }
	void mfifoSchedule(s32 delay) { eeScheduleEvent(EeEventGifMfifo, delay); }

	// Path 3 has ended its packet while it owned the GIF: release the bus to a waiting path 1.
	void releasePath3()
	{
		// APATH has to be cleared before the drain, which refuses to run while an uninterrupted
		// path 3 is shown as the owner.
		gifStat() &= ~(GIF_STAT_OPH | GIF_STAT_APATH);
		if (gifStat() & GIF_STAT_P1Q)
			gifPath1DrainQueue();
	}

	u32 sendGif(int path, const u8* data, u32 qwords)
	{
		// The parser runs inside this call and may take fewer qwords than offered. Only that many
		// are copied, and callers must advance by the returned size.
		const u32 size = mtgsThread.PrepareGifPacket(path, data, qwords);
		std::memcpy(&mtgsRing[mtgsThread.PacketStart()], data, size * 16);
		mtgsThread.CommitPacket();
		return size;
	}

	// The parser ends a path-3 packet after each tag; a block still goes whole within one
	// step, packet after packet, unless a held SIGNAL stops it.
	u32 gifPath3Transfer(u32 qwords, const u8* data)
	{
		u32 sent = 0;
		while (sent < qwords)
		{
			// A tag followed by three data qwords goes as two packets: the first pass sends 1
			// qword, the second 3. The n == 0 test below keeps a parser that takes nothing from
			// looping here for ever.
			const u32 n = sendGif(2, data + sent * 16, qwords - sent);
			sent += n;
			if (n == 0 || gsSignalQueued)
				break;
		}
		return sent;
	}

	s32 gifDmaTransferBlock()
	{
		DmaChannelRegs& ch = gifChannel();
		const u8* data = dmaTranslateAddr(ch.madr, false);
		if (!data)
		{
			// No host memory behind MADR: drop the half-parsed packet and count the block as done,
			// so that the channel can go on to its next tag or finish.
			gifPathClear(2);
			if (GSgifSoftReset)
				mtgsThread.PostCommand(MtgsSoftReset, 4, 0);
			ch.madr += qwc() * 16;
			ch.qwc = 0;
			ConsoleWarning(MainConsole, "Hackfix - NULL GIFchain");
			return -1;
		}
		// The parser moves MADR and QWC on by what it takes.
		return static_cast<s32>(gifPath3Transfer(std::min(qwc(), dmaQwcToRegionEnd(ch.madr)), data));
	}

	// One source-chain tag at TADR (tag already read into host memory at tag).
	void loadTag(const DmaTag& tag)
	{
		DmaChannelRegs& ch = gifChannel();
		// The tag's upper half goes into CHCR, where gifDmaStart later finds the tag id if the
		// guest restarts the channel in mid-chain.
		ch.chcr = (ch.chcr & 0xffff) | (tag.word[0] & 0xffff0000);
		ch.qwc = tag.Qwc();
		ch.madr = tag.word[1];
	}

	// Reads the next chain tag; false after the bus error when TADR holds none.
	bool readTag(u32& id, bool& irq)
	{
		DmaChannelRegs& ch = gifChannel();
		const DmaTag* tag = reinterpret_cast<const DmaTag*>(dmaTranslateAddr(ch.tadr, false));
		// tag may be null here, so this check has to come before anything reads through it.
		if (!dmaCheckTag(tag, ch, "Gif"))
			return false;
		// The chain helpers below get only the channel and the id, so the tag's QWC and MADR must
		// already be in the registers.
		loadTag(*tag);
		id = tag->Id();
		irq = tag->Irq();
		gifCycleCount += 2;
		const bool end = (id == DmaTagCall || id == DmaTagRet) ? dmaSourceChainCallRet(ch, id) : dmaSourceChainStep(ch, id);
		gifChainDone = end ? 1 : 0;
		setFqc(qwc());
		return true;
	}

	// P3Q while the block waits for the bus; the block's cost is two cycles a qword.
	bool sendBlock()
	{
		// P3Q stays set when the bus is refused. gifPath3Ready has then already booked a retry, so
		// callers just return without scheduling.
		gifStat() |= GIF_STAT_P3Q;
		if (!gifPath3Ready())
			return false;
		gifStat() &= ~GIF_STAT_P3Q;
		// The -1 of an unmapped block counts as no cycles; without the clamp it would shorten the
		// delay.
		gifCycleCount += 2 * std::max(gifDmaTransferBlock(), 0);
		return true;
	}

	// Ends the transfer. The interrupt test comes last, once STR, FQC and the CSR FIFO bits show
	// the channel as stopped.
	void channelFinish()
	{
		gifChannel().chcr &= ~DMA_CHCR_STR;
		gifStat() &= ~GIF_STAT_FQC;
		setCsrFifo(CSR_FIFO_EMPTY);
		gifChainDone = 0;
		gifCycleCount = 0;
		raiseDmacStat(D_STAT_CIS2);
	}

	// Either source is enough: the mask VIF1 sets or the M3R bit of GIF_MODE.
	bool path3Masked() { return vifRegs(1).PATH3MASK || (eeHwRegs.Word(HW_GIF_MODE) & GIF_MODE_M3R); }

	void pausedStep()
	{
		ConsoleWriteLine(MainConsole, "Gif dma temp paused? (non MFIFO GIF)");
		gifSchedule(16);
	}

	// A step while VIF1 or GIF_MODE masks path 3: a chain still reads its tags, and its block
	// goes once path 3 has come to rest.
	void maskedStep()
	{
		DmaChannelRegs& ch = gifChannel();
		bool tagRead = false;
		if (chainMode() && qwc() == 0 && (ch.chcr & DMA_CHCR_STR))
		{
			u32 id = 0;
			bool irq = false;
			if (!readTag(id, irq))
				return;
			tagRead = true;
		}
		// Path 3 is still in a packet or has not reached a masked one, so blocks keep flowing
		// until the parser meets a new packet under VIF1's mask.
		if (gifPathNibble(2) != GifPath_Path3Masked)
		{
			if (qwc() > 0 && !sendBlock())
				return;
			gifSchedule(gifCycleCount);
			return;
		}
		if (qwc() > 0)
		{
			// Nothing is scheduled here: the block sleeps with P3Q set until gifPath3Restart is
			// called when the mask goes.
			gifStat() |= GIF_STAT_P3Q;
			return;
		}
		if (gsSignalQueued == 1)
		{
			gifSchedule(128);
			return;
		}
		// Path 3 rests but still holds the GIF; let go of it so that queued path-1 data can move.
		if (apath() == 3)
		{
			setPath3Nibble(GifPath_Idle);
			releasePath3();
		}
		if (!(ch.chcr & DMA_CHCR_STR))
			return;
		if (gifChainDone)
		{
			channelFinish();
			return;
		}
		if (!(eeHwRegs.Word(HW_D_CTRL) & D_CTRL_DMAE))
		{
			ConsoleWarning(MainConsole, "gs dma masked, re-scheduling...");
			gifSchedule(64);
			return;
		}
		// One tag per step: empty tags that link to each other continue at the next event
		// instead of spinning here.
		if (tagRead)
		{
			gifSchedule(gifCycleCount);
			return;
		}
		// No tag to read (a chain with QWC 0 always reads one) and nothing to send: a normal
		// transfer of QWC 0, whose CHCR a suspended DMAC let the guest rewrite during a chain.
		// Going round again would find the same state for ever.
		channelFinish();
	}
}

bool gifPath3Ready()
{
	const u32 s3 = gifPathNibble(2);
	const u32 stat = gifStat();
	bool go = true;
	bool drain = false;
	// Path 3 is inside a packet and intermittent mode allows it to be interrupted between blocks.
	// Without IMT a packet under way falls through both conditions and goes on at once.
	if (s3 <= GifPath_Image && (eeHwRegs.Word(HW_GIF_MODE) & GIF_MODE_IMT))
	{
		const bool pathsFree = !(stat & (GIF_STAT_P1Q | GIF_STAT_P2Q)) && (apath() == 0 || apath() == 3);
		// 0x51 is DIRECTHL, which has to wait for path 3 itself. Path 3 may therefore pass a
		// queued path 2 in this case, but not a queued path 1.
		const bool directHl = (vif1State.cmd & 0x7f) == 0x51 && !(stat & GIF_STAT_P1Q);
		go = pathsFree || directHl;
		drain = (stat & GIF_STAT_P1Q) != 0;
	}
	else if (s3 == GifPath_Path3Masked || s3 == GifPath_Idle)
		go = !(stat & (GIF_STAT_P1Q | GIF_STAT_P2Q)) && apath() != 1 && apath() != 2;
	if (go)
	{
		gifStat() &= ~GIF_STAT_IP3;
		return true;
	}
	// IP3 has to be set before the drain below, because gifPath1DrainQueue takes the bus from an
	// active path 3 only when it is marked as interrupted.
	gifStat() |= GIF_STAT_IP3;
	if (drain)
		gifPath1DrainQueue();
	gifSchedule(16);
	return false;
}

void gifDmaStart()
{
	const DmaChannelRegs& ch = gifChannel();
	// Bit 28 is the value 16 in the FQC field, a full FIFO, until a step writes the real count.
	gifStat() |= 1u << 28;
	gifChainDone = chainMode() ? 0 : 1;
	setCsrFifo(CSR_FIFO_NOT_EMPTY);
	const u32 id = (ch.chcr >> 28) & 7;
	// A chain restarted with QWC left carries its last tag id in CHCR. After REFE or END only that
	// remaining block is due, and no tag may follow it.
	if (chainMode() && qwc() && (id == DmaTagRefe || id == DmaTagEnd))
		gifChainDone = 1;
	// Ring mode 3 in D_CTRL makes the GIF the drain of the MFIFO.
	if (((eeHwRegs.Word(HW_D_CTRL) >> 2) & 3) == 3)
		gifMfifoEventHandler();
	else
		gifDmaStep();
}

void gifDmaStep()
{
	DmaChannelRegs& ch = gifChannel();
	gifCycleCount = gifStallCycles;
	if (eeHwRegs.Word(HW_GIF_CTRL) & GIF_CTRL_PSE)
	{
		pausedStep();
		return;
	}
	if (stallDrainGif() && gifStallCycles != 0)
	{
		// Still stalled: look again in 4 cycles. gifStallCycles stays non-zero, so the next step
		// comes back to this test.
		if (ch.madr + qwc() * 16 > stallAddress())
		{
			gifSchedule(4);
			gifCycleCount = 0;
			return;
		}
		// The stall is over. With QWC 0 the step falls through to readTag, which fetches the same
		// REFS tag again from the rewound TADR.
		gifStallCycles = 0;
		ch.qwc = 0;
	}
	setCsrFifo(CSR_FIFO_NOT_EMPTY);
	setFqc(qwc());
	if (path3Masked())
	{
		maskedStep();
		return;
	}
	if (!chainMode() || qwc() > 0)
	{
		if (qwc() > 0)
		{
			if (!sendBlock())
				return;
			gifSchedule(gifCycleCount);
			return;
		}
		ConsoleWarning(DevelConsole, "GIF Normalmode or QWC going to invalid case? CHCR %x", ch.chcr);
	}
	else if (!gifChainDone)
	{
		u32 id = 0;
		bool irq = false;
		if (!readTag(id, irq))
			return;
		// A REFS block must not pass the stall address: MADR 0x1000 with QWC 4 ends at 0x1040, so
		// a STADR of 0x1020 stalls it.
		if (stallDrainGif() && !gifChainDone && ch.madr + qwc() * 16 > stallAddress() && id == DmaTagRefs)
		{
			// Read again once the stall address has moved past the block.
			eeHwRegs.Word(HW_D_STAT) |= D_STAT_SIS;
			ch.tadr -= 16;
			gifStallCycles = gifCycleCount;
			ch.qwc = 0;
			if (dmaStat() & (D_STAT_SIS << 16))
				eeDmacTestInterrupt();
			gifSchedule(gifCycleCount);
			gifCycleCount = 0;
			return;
		}
		// An IRQ tag ends the chain when TIE is set, but its own block is still sent because QWC
		// is non-zero at the next event.
		if ((ch.chcr & DMA_CHCR_TIE) && irq)
			gifChainDone = 1;
	}
	gifStallCycles = 0;
	// Only the tag has been handled so far; its block goes in the next step, after the tag's
	// cycles have passed.
	gifSchedule(gifCycleCount);
	setFqc(qwc());
}

void gifDmaEventHandler()
{
	gifPath3Restart();
}

void gifPath3Restart()
{
	if (gsSignalQueued)
	{
		gifSchedule(128);
		return;
	}
	// This comes before the STR test, so that a path 1 waiting for the GIF gets it even if the
	// channel has been stopped.
	if (gifPathNibble(2) >= GifPath_Path3LongPacket && apath() == 3)
	{
		setPath3Nibble(GifPath_Idle);
		releasePath3();
	}
	const DmaChannelRegs& ch = gifChannel();
	if (!(ch.chcr & DMA_CHCR_STR))
		return;
	// Work remains while qwords are left or another tag is due. The finish below is thus reached
	// one event after the last block, when its cycles have elapsed.
	if (qwc() != 0 || !gifChainDone)
	{
		if (eeHwRegs.Word(HW_D_CTRL) & D_CTRL_DMAE)
			gifDmaStep();
		else
		{
			ConsoleWarning(MainConsole, "gs dma masked, re-scheduling...");
			gifSchedule(64);
		}
		return;
	}
	channelFinish();
}

// ------------------------------------------------------------------------------------------
// Path-1 queue

bool gifPath1QueueAppend(const u8* data, u32 qwords)
{
	GifPath1Queue& q = gifPath1Queue;
	const u32 held = q.writePos - q.readPos;
	// Written as a subtraction so that a very large qwords cannot wrap around and pass the test.
	if (qwords > GIF_PATH1_QUEUE_QWORDS - held)
	{
		ConsoleWarning(MainConsole, "GIF path 1 queue full: %u qwords held, %u more refused", held, qwords);
		return false;
	}
	// The total fits but the tail does not: with readPos 900, writePos 1000 and 100 more qwords,
	// the 100 held move to the front and the new ones end at 200. The ranges can overlap, hence
	// memmove.
	if (q.writePos + qwords > GIF_PATH1_QUEUE_QWORDS)
	{
		std::memmove(q.data, q.data + q.readPos * 16, held * 16);
		q.readPos = 0;
		q.writePos = held;
	}
	std::memcpy(q.data + q.writePos * 16, data, qwords * 16);
	q.writePos += qwords;
	return true;
}

void gifPath1DrainQueue()
{
	GifPath1Queue& q = gifPath1Queue;
	const u32 stat = gifStat();
	// Path 1 may go when the GIF is free or already its own, or when path 3 owns it but was
	// interrupted.
	const bool mayGo = apath() <= 1 || ((stat & GIF_STAT_IP3) && apath() == 3);
	if (!mayGo || q.readPos == q.writePos || (stat & GIF_STAT_PSE))
	{
		if (stat & GIF_STAT_PSE)
			ConsoleWriteLine(DevelConsole, "Path1 paused by GIF_CTRL");
		ConsoleWriteLine(DevelConsole, "Looping??? IP3 %x APATH %x OPH %x", (stat >> 5) & 1, apath(), (stat >> 9) & 1);
		return;
	}
	// Cleared before sending, because the parser holds back the FINISH interrupt while any path is
	// marked as queued.
	gifStat() &= ~GIF_STAT_P1Q;
	while (q.readPos < q.writePos)
	{
		const u32 sent = sendGif(0, q.data + q.readPos * 16, q.writePos - q.readPos);
		q.readPos += sent;
		if (gifPathNibble(0) == GifPath_Idle)
			gifStat() &= ~(GIF_STAT_OPH | GIF_STAT_APATH);
		// A held SIGNAL stops the parser: the rest stays queued until the SIGNAL is
		// acknowledged (its CSR write drains again) instead of being pushed a qword at a time.
		if (q.readPos < q.writePos && (sent == 0 || gsSignalQueued))
		{
			gifStat() |= GIF_STAT_P1Q;
			return;
		}
	}
	// Everything was sent, so both positions return to the front and the whole buffer is free for
	// the next append.
	q.readPos = q.writePos = 0;
}

// ------------------------------------------------------------------------------------------
// GIF FIFO port

void VTLB_CALL gifFifoRead(u32 addr, R5900Quad* dest)
{
	ConsoleWriteLine(DevelConsole, "ReadFIFO/GIF, addr=0x%x", addr);
	// Reads back the register image, where gifFifoWrite leaves its last qword; no data is taken
	// from the GIF.
	std::memcpy(dest, &eeHwRegs.Word(GIF_FIFO), 16);
}

void VTLB_CALL gifFifoWrite(u32, const R5900Quad* value)
{
	alignas(16) static u8 staging[16];
	std::memcpy(&eeHwRegs.Word(GIF_FIFO), value, 16);
	std::memcpy(staging, value, 16);
	sendGif(2, staging, 1);
	if (gifPathNibble(2) == GifPath_Idle && apath() == 3)
	{
		// With DIR set the bus runs from the GS to the host, and OPH is left as it is.
		if (!(gifStat() & GIF_STAT_DIR))
			gifStat() &= ~GIF_STAT_OPH;
		gifStat() &= ~GIF_STAT_APATH;
		if (gifStat() & GIF_STAT_P1Q)
			gifPath1DrainQueue();
	}
}

// ------------------------------------------------------------------------------------------
// MFIFO

namespace
{
	u32 ringBase() { return eeHwRegs.Word(HW_D_RBOR) & 0x7fffffff; }
	// RBSR holds the ring size less 16: a ring of 0x1000 bytes has the mask 0xff0.
	u32 ringMask() { return eeHwRegs.Word(HW_D_RBSR); }

	void mfifoRingError()
	{
		const DmaChannelRegs& ch = gifChannel();
		ConsoleError(MainConsole, "GIF dmaChain error size=%d, madr=%lx, tadr=%lx", static_cast<int>(qwc()),
			static_cast<unsigned long>(ch.madr), static_cast<unsigned long>(ch.tadr));
		// DONE makes the next MFIFO event finish the channel instead of reading the same bad
		// address again.
		gifMfifoState = GIF_MFIFO_DONE;
	}

	bool mfifoReadTag()
	{
		DmaChannelRegs& ch = gifChannel();
		ch.tadr = dmaMfifoWrapAddress(ch.tadr);
		const u8* ring = dmaMfifoRingHost();
		if (!ring)
		{
			mfifoRingError();
			return false;
		}
		const DmaTag* tag = reinterpret_cast<const DmaTag*>(ring + (ch.tadr - ringBase()));
		loadTag(*tag);
		mfifoCycles += 2;
		// The tag itself takes one qword of what fromSPR supplied.
		gifMfifoQwc -= 1;
		switch (tag->Id())
		{
			case DmaTagRefe:
				ch.tadr = dmaMfifoWrapAddress(ch.tadr + 16);
				gifMfifoState = GIF_MFIFO_LAST_BLOCK;
				break;
			case DmaTagCnt:
				// CNT data follows its tag and the next tag follows the data: TADR 0x10100 with
				// QWC 3 gives MADR 0x10110 and TADR 0x10140.
				ch.madr = dmaMfifoWrapAddress(ch.tadr + 16);
				ch.tadr = dmaMfifoWrapAddress(ch.madr + qwc() * 16);
				gifMfifoState = 0;
				break;
			case DmaTagNext:
				ch.madr = dmaMfifoWrapAddress(ch.tadr + 16);
				// loadTag put this word into MADR; for NEXT it is the address of the next tag,
				// while the data follows the current one.
				ch.tadr = tag->word[1];
				gifMfifoState = 0;
				break;
			case DmaTagRef:
			case DmaTagRefs:
				// MADR keeps the tag's address, which may lie outside the ring; the next tag is
				// the next ring qword. REFS has no stall check in this mode.
				ch.tadr = dmaMfifoWrapAddress(ch.tadr + 16);
				gifMfifoState = 0;
				break;
			case DmaTagEnd:
				ch.madr = dmaMfifoWrapAddress(ch.tadr + 16);
				ch.tadr = dmaMfifoWrapAddress(ch.madr + qwc() * 16);
				gifMfifoState = GIF_MFIFO_LAST_BLOCK;
				break;
			default:
				break;
		}
		if ((ch.chcr & DMA_CHCR_TIE) && tag->Irq())
		{
			gifMfifoState = GIF_MFIFO_LAST_BLOCK;
			mfifoIrq = 1;
		}
		return true;
	}

	void mfifoSendData()
	{
		DmaChannelRegs& ch = gifChannel();
		const u32 madr = ch.madr & 0x7fffffff;
		// Data outside the ring was not written by fromSPR, so this branch leaves gifMfifoQwc
		// alone.
		if (madr < ringBase() || madr > ringBase() + ringMask())
		{
			const u8* data = dmaTranslateAddr(ch.madr, false);
			if (!data)
			{
				mfifoRingError();
				return;
			}
			mfifoCycles += 2 * gifPath3Transfer(std::min(qwc(), dmaQwcToRegionEnd(ch.madr)), data);
			return;
		}
		const u8* ring = dmaMfifoRingHost();
		if (!ring)
		{
			mfifoRingError();
			return;
		}
		// Send no more than fromSPR has supplied; the rest of QWC waits for later data. The clamp
		// keeps a negative count from becoming a huge unsigned one.
		const u32 n = std::min(qwc(), static_cast<u32>(std::max(gifMfifoQwc, 0)));
		// Qwords up to the ring's end: base 0x10000, mask 0xff0 and MADR 0x10fc0 give 4. A block
		// of 10 then goes as 4 from here and 6 from the ring's start.
		const u32 toEnd = (ringBase() + ringMask() + 16 - (madr & ~0xfu)) / 16;
		u32 sent = 0;
		if (n > toEnd)
		{
			sent = gifPath3Transfer(toEnd, ring + (madr - ringBase()));
			// If a held SIGNAL stopped the first part short, MADR has to stay where the parser
			// left it.
			if (sent == toEnd)
			{
				// Set before the second part, because the parser adds what it takes to MADR.
				ch.madr = ringBase();
				// A guest count larger than the ring still reads nothing past it.
				sent += gifPath3Transfer(std::min(n - toEnd, ringMask() / 16 + 1), ring);
			}
		}
		else
		{
			sent = gifPath3Transfer(n, ring + (madr - ringBase()));
			// A block that ends exactly at the ring's end leaves MADR one past it; wrap it for the
			// next step.
			ch.madr = dmaMfifoWrapAddress(ch.madr);
		}
		gifMfifoQwc -= static_cast<s32>(sent);
		mfifoCycles += 2 * sent;
	}
}

void gifMfifoTransfer(s32 qwords)
{
	DmaChannelRegs& ch = gifChannel();
	mfifoCycles = 0;
	mfifoIrq = 0;
	if (qwords > 0)
	{
		gifMfifoQwc += qwords;
		// A channel that is not waiting picks up the larger count at its own next event.
		if (!(gifMfifoState & GIF_MFIFO_WAITING))
			return;
		gifMfifoState &= ~GIF_MFIFO_WAITING;
		gifMfifoEmpty = 0;
	}
	if (eeHwRegs.Word(HW_GIF_CTRL) & GIF_CTRL_PSE)
	{
		ConsoleWriteLine(MainConsole, "Gif dma temp paused?");
		mfifoSchedule(16);
		return;
	}
	if (qwc() == 0)
	{
		// TADR has caught up with fromSPR's write address: the ring is empty. No event is booked,
		// so the next call with new qwords has to wake the channel.
		if ((ch.tadr & 0x7fffffff) == (dmaChannel(DmaFromSpr).madr & 0x7fffffff))
		{
			raiseDmacStat(D_STAT_MEIS);
			gifMfifoState |= GIF_MFIFO_WAITING;
			gifMfifoEmpty = 1;
			return;
		}
		if (!mfifoReadTag())
			return;
	}
	if (qwc() > 0)
		mfifoSendData();
	// Only marks the end; gifMfifoEventHandler does the finishing after the cycles of this block.
	if (qwc() == 0 && (gifMfifoState & GIF_MFIFO_LAST_BLOCK))
		gifMfifoState = GIF_MFIFO_DONE;
	mfifoSchedule(static_cast<s32>(mfifoCycles));
}

void gifMfifoEventHandler()
{
	mfifoCycles = 0;
	if (gsSignalQueued == 1)
	{
		mfifoSchedule(128);
		return;
	}
	if (gifPathNibble(2) == GifPath_Idle && apath() == 3)
		releasePath3();
	if (!gifPath3Ready())
		return;
	DmaChannelRegs& ch = gifChannel();
	if (!(ch.chcr & DMA_CHCR_STR))
	{
		ConsoleWriteLine(MainConsole, "WTF GIFMFIFO");
		eeCancelEvent(EeEventGifMfifo);
		return;
	}
	if (!(gifMfifoState & GIF_MFIFO_DONE))
	{
		// Zero qwords means nothing new arrived, only that the transfer goes on. With an empty
		// ring the channel waits as in gifMfifoTransfer.
		if (gifMfifoQwc > 0)
			gifMfifoTransfer(0);
		else
		{
			raiseDmacStat(D_STAT_MEIS);
			gifMfifoState |= GIF_MFIFO_WAITING;
			gifStat() &= ~(1u << 2);
			gifMfifoEmpty = 1;
		}
		return;
	}
	// After an IRQ stop the ring may still hold data for the next start, so its count survives.
	if (!mfifoIrq)
		gifMfifoQwc = 0;
	gifStat() &= ~(GIF_STAT_FQC | GIF_STAT_APATH | GIF_STAT_P3Q);
	// VIF1 may be waiting for the GIF to end its transfer; that wait is over.
	eeHwRegs.Word(VIF1_REGISTER_BASE + VifRegStat) &= ~VIF_STAT_VGW;
	ch.chcr &= ~DMA_CHCR_STR;
	gifChainDone = 0;
	gifCycleCount = 0;
	gifMfifoState = 0;
	raiseDmacStat(D_STAT_CIS2);
	setCsrFifo(CSR_FIFO_EMPTY);
}

// ------------------------------------------------------------------------------------------
// Reset and savestate

void gifDmaStateReset()
{
	gifPath1Queue.readPos = gifPath1Queue.writePos = 0;
	gifMfifoState = 0;
	gifMfifoQwc = 0;
	gifMfifoEmpty = 0;
	gifChainDone = 0;
	gifCycleCount = 0;
	gifStallCycles = 0;
}

void gifDmaFreeze(StateStream& stream)
{
	stream.FreezeTag("GIFdma");
	GifPath1Queue& q = gifPath1Queue;
	// Loaded values go into locals first, so that a bad length is refused before the running state
	// changes.
	s32 state = gifMfifoState;
	s32 mfifoQwc = gifMfifoQwc;
	u8 chainDone = gifChainDone;
	s32 cycles = gifCycleCount;
	s32 length = static_cast<s32>(q.writePos - q.readPos);
	stream.Freeze(state);
	stream.Freeze(mfifoQwc);
	stream.Freeze(chainDone);
	stream.Freeze(cycles);
	stream.Freeze(length);
	if (stream.IsSaving())
	{
		// Only the held qwords are saved, starting at readPos. With positions 10 and 30 that is 20
		// qwords, which load back as 0 and 20.
		stream.FreezeMem(q.data + q.readPos * 16, length * 16);
		return;
	}
	// The length sizes a copy into the queue: refuse it before anything loaded is used.
	if (length < 0 || length > static_cast<s32>(GIF_PATH1_QUEUE_QWORDS))
		stream.ThrowCorrupt(wxString::Format(
			"Invalid GIF path 1 queue length %d encountered on section 'HardwareRegisters'.", length));
	stream.FreezeMem(q.data, length * 16);
	q.readPos = 0;
	q.writePos = static_cast<u32>(length);
	gifMfifoState = state;
	gifMfifoQwc = mfifoQwc;
	gifChainDone = chainDone;
	gifCycleCount = cycles;
}

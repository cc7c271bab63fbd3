// The toIPU and fromIPU channels started through their CHCR writes, stepped by their event
// handlers (called as the event test calls them, with the pending bit cleared) and by the
// output FIFO, on the real event scheduling.
#include "ConsoleCapture.h"
#include "IpuTestMachine.h"

#include "ee/Dma.h"
#include "ee/InterpCop0.h"
#include "ee/Vtlb.h"

#include <cstring>

namespace
{
// Exercises the two IPU DMA channels step by step. A test sets MADR, QWC or TADR, starts the
// channel through CHCR, and then fires its event by hand, checking after each step what moved,
// where the registers stand and which delay was scheduled. toIPU fills the input FIFO, sleeps
// while it is full and is woken by FIFO reads; fromIPU is moved along by writes to the output
// FIFO. A channel whose last qword has moved is not stopped yet: that takes one more event.
const u32 CHCR_CHAIN = 1u << 2;

class IpuDmaTest : public IpuTestMachine
{
protected:

	// Fills n qwords of RAM at addr with bytes counting up from first.
	void PutRam(u32 addr, int n, u8 first)
	{
		const std::vector<u8> bytes = Qwords(n, first);
		std::memcpy(Ram(addr), bytes.data(), bytes.size());
	}

	void PutTag(u32 addr, u32 word0, u32 addrWord)
	{
		// A tag is one qword: count, tag id and interrupt bit in the first word, address in the
		// second.
		const u32 tag[4] = {word0, addrWord, 0, 0};
		std::memcpy(Ram(addr), tag, 16);
	}


	// Takes every queued qword out of the input FIFO, appending them to taken.
	void DrainInput(std::vector<u8>& taken)
	{
		u8 qword[16];
		// These reads have the side effect of waking a sleeping toIPU channel, so draining can
		// schedule its event.
		while (ipuBits.inCount > 0 && ipuInFifoRead(qword))
			taken.insert(taken.end(), qword, qword + 16);
	}

	// Valid without a pending event too: a sleeping channel keeps its wait marker here.
	u32 Delay(u32 n) const { return eeRegs.eventDelta[n]; }
	// A finished channel has STR clear and its bit raised in D_STAT; either one alone is not
	// enough.
	bool Stopped(DmaChannelRegs& channel, u32 statBit) { return !(channel.chcr & DMA_CHCR_STR) && (Reg(HW_D_STAT) & statBit); }
};
}

TEST_F(IpuDmaTest, NormalTransferFillsTheFifoInStepsAndSleepsWhileItIsFull)
{
	PutRam(0x1000, 20, 0);
	ToIpu().madr = 0x1000;
	ToIpu().qwc = 20;
	WaitingEmptyCsc();
	StartToIpu(0);
	// The FIFO holds 8, so 8 of the 20 qwords move, MADR advances by 8 * 16 = 0x80, and the delay
	// is two cycles for each qword moved.
	EXPECT_EQ(8u, ipuBits.inCount);
	EXPECT_EQ(12u, ToIpu().qwc);
	EXPECT_EQ(0x1080u, ToIpu().madr);
	EXPECT_TRUE(EventPending(EeEventToIpu));
	EXPECT_EQ(16u, Delay(EeEventToIpu));
	EXPECT_EQ(IPU_NO_COMMAND, ipuCommand.command) << "a busy command runs after the step";
	EXPECT_EQ(0, std::memcmp(ipuInFifo.data, Ram(0x1000), 128));

	// Full: the channel sleeps with its marker and no event.
	Ctrl() = 0;
	FireToIpu();
	EXPECT_FALSE(EventPending(EeEventToIpu));
	EXPECT_EQ(IPU1_FIFO_WAIT_MARKER, Delay(EeEventToIpu));
	EXPECT_EQ(12u, ToIpu().qwc);

	// Reads wake it once fewer than 3 are queued.
	u8 qword[16];
	// Six reads leave 2 qwords and no event, and the seventh wakes the channel: what counts is how
	// many a read finds, 3 for the sixth and 2 for the seventh.
	for (int i = 0; i < 6; ++i)
		ipuInFifoRead(qword);
	EXPECT_FALSE(EventPending(EeEventToIpu));
	ipuInFifoRead(qword);
	EXPECT_TRUE(EventPending(EeEventToIpu));
	EXPECT_EQ(32u, Delay(EeEventToIpu));

	FireToIpu();
	EXPECT_EQ(8u, ipuBits.inCount);
	// One qword was left, so 7 fit and 12 - 7 = 5 remain.
	EXPECT_EQ(5u, ToIpu().qwc);
	std::vector<u8> taken;
	DrainInput(taken);
	FireToIpu();
	EXPECT_EQ(0u, ToIpu().qwc);
	EXPECT_EQ(10u, Delay(EeEventToIpu));
	FireToIpu();
	EXPECT_TRUE(Stopped(ToIpu(), 1u << DmaToIpu));
	EXPECT_EQ(IPU_DMA_OVER, ipuDmaStatus.mode);
	DrainInput(taken);
	// The seven qwords read singly were thrown away, so taken starts at the eighth: the one left
	// over plus the 12 moved later make 13.
	EXPECT_EQ(0, std::memcmp(taken.data(), Ram(0x1000 + 16 * 7), 16 * 13));

	// After the end, steps do nothing.
	EXPECT_EQ(0, ipu1DmaStep());
}

TEST_F(IpuDmaTest, FullFifoKeepsTheDelayOfAPendingEvent)
{
	ipuInFifoWrite(Qwords(8).data(), 8);
	ToIpu().madr = 0x1000;
	ToIpu().qwc = 4;
	StartToIpu(0);
	EXPECT_EQ(IPU1_FIFO_WAIT_MARKER, Delay(EeEventToIpu));

	// Stands for a wake-up already scheduled. If a step on the full FIFO wrote its marker here,
	// that delay would be lost.
	eeScheduleEvent(EeEventToIpu, 16);
	EXPECT_EQ(0, ipu1DmaStep());
	EXPECT_TRUE(EventPending(EeEventToIpu));
	EXPECT_EQ(16u, Delay(EeEventToIpu));
}

TEST_F(IpuDmaTest, ChainFollowsNextThenRefeAndEnds)
{
	// The data of a NEXT tag follows the tag itself and its address names the next tag, while
	// REFE's address names the data. So MADR ends at 0x2010 + 0x40 here and at 0x4000 + 0x80 for
	// the second block.
	PutTag(0x2000, (DmaTagNext << 28) | 4, 0x3000);
	PutRam(0x2010, 4, 0x10);
	PutTag(0x3000, (DmaTagRefe << 28) | 8, 0x4000);
	PutRam(0x4000, 8, 0x80);
	ToIpu().tadr = 0x2000;
	ToIpu().qwc = 0;
	StartToIpu(CHCR_CHAIN);
	EXPECT_EQ(4u, ipuBits.inCount) << "a chain start with QWC 0 reads a tag at once";
	EXPECT_EQ(0x3000u, ToIpu().tadr);
	EXPECT_EQ(0x2050u, ToIpu().madr);
	EXPECT_EQ(8u, Delay(EeEventToIpu));

	std::vector<u8> taken;
	// Makes room first: with 4 qwords still queued the 8 of the second block would not fit in one
	// step.
	DrainInput(taken);
	FireToIpu();
	EXPECT_EQ(0x3010u, ToIpu().tadr);
	EXPECT_EQ(0x4080u, ToIpu().madr);
	// REFE is a last tag, noted as soon as it is read; the channel itself stops at the following
	// event.
	EXPECT_EQ(1, ipuDmaStatus.finished);
	EXPECT_EQ(u32(DmaTagRefe << 28), ToIpu().chcr & 0x70000000) << "the tag's upper half in CHCR";
	DrainInput(taken);
	ASSERT_EQ(16u * 12, taken.size());
	EXPECT_EQ(0, std::memcmp(taken.data(), Ram(0x2010), 64));
	EXPECT_EQ(0, std::memcmp(&taken[64], Ram(0x4000), 128));

	FireToIpu();
	EXPECT_TRUE(Stopped(ToIpu(), 1u << DmaToIpu));
	EXPECT_EQ(IPU_DMA_OVER, ipuDmaStatus.mode);
}

TEST_F(IpuDmaTest, CntTagEndsWithTieAndIrqOtherwiseTheChainGoesOn)
{
	for (bool tie : {true, false})
	{
		SCOPED_TRACE(tie);
		MachineMemory::Reset();
		eeHwRegistersReset();
		ipuDmaStateReset();
		eeRegs.pendingEvents = 0;
		// Set again because the register reset also clears the DMA enable bit.
		eeHwRegs.Word(HW_D_CTRL) = 1;
		// Bit 31 is the tag's interrupt request, which ends the chain when TIE is set in CHCR. The
		// two data qwords lie at 0x2010 and 0x2020, so the next tag is read from 0x2030.
		PutTag(0x2000, 0x80000000 | (DmaTagCnt << 28) | 2, 0);
		PutTag(0x2030, (DmaTagEnd << 28) | 1, 0);
		ToIpu().tadr = 0x2000;
		ToIpu().qwc = 0;
		StartToIpu(CHCR_CHAIN | (tie ? DMA_CHCR_TIE : 0));
		EXPECT_EQ(2u, ipuBits.inCount);
		EXPECT_EQ(0x2030u, ToIpu().tadr);
		FireToIpu();
		if (tie)
		{
			EXPECT_TRUE(Stopped(ToIpu(), 1u << DmaToIpu));
			continue;
		}
		EXPECT_EQ(3u, ipuBits.inCount) << "the END tag after the CNT block";
		EXPECT_EQ(0x2050u, ToIpu().tadr);
		FireToIpu();
		EXPECT_TRUE(Stopped(ToIpu(), 1u << DmaToIpu));
	}
}

TEST_F(IpuDmaTest, ChainTagOfQwcZeroTakesEffectInTheStepThatReadsIt)
{
	for (bool timingHack : {false, true})
	{
		SCOPED_TRACE(timingHack);
		emuConfig.gamefixes.Set(timingHack, Gamefix_EETiming);
		eeRegs.pendingEvents = 0;
		ipuClearFifos();
		// The first tag moves nothing, so its step takes no time and the delay is 0; the second
		// moves 2 qwords for a delay of 4. The timing fix turns both into 8.
		PutTag(0x2000, (DmaTagNext << 28) | 0, 0x3000);
		PutTag(0x3000, (DmaTagEnd << 28) | 2, 0);
		ToIpu().tadr = 0x2000;
		ToIpu().qwc = 0;
		StartToIpu(CHCR_CHAIN);
		EXPECT_EQ(0u, ipuBits.inCount);
		EXPECT_EQ(0x3000u, ToIpu().tadr);
		EXPECT_TRUE(EventPending(EeEventToIpu));
		EXPECT_EQ(timingHack ? 8u : 0u, Delay(EeEventToIpu));
		FireToIpu();
		EXPECT_EQ(2u, ipuBits.inCount);
		EXPECT_EQ(timingHack ? 8u : 4u, Delay(EeEventToIpu));
	}
}

TEST_F(IpuDmaTest, NormalStartWithoutQwordsIsRefused)
{
	eeRegs.cop0[Cop0Status] = StatusAdmittingInterrupts();
	for (bool masked : {false, true})
	{
		SCOPED_TRACE(masked);
		eeHwRegistersReset();
		// Puts the next event far off, so that a DMAC interrupt shows as a nearer one.
		eeNextEventCycle = eeRegs.cycle + HW_TEST_NEXT_EVENT;
		eeHwRegs.Word(HW_D_CTRL) = 1;
		// Bit 20 is toIPU's mask bit in the upper half of D_STAT. Setting it lets the channel's
		// interrupt through, so an event is due 4 cycles on; without it the distant event stays
		// next.
		Reg(HW_D_STAT) = masked ? (1u << 20) : 0;
		ipuResetState();
		WaitingEmptyCsc();
		// Raised beforehand so that the check can tell that the refused start clears them.
		Reg(IPU_CMD_HI) = Reg(IPU_TOP_HI) = IPU_HI_BUSY;
		ToIpu().qwc = 0;
		ConsoleCapture console;
		StartToIpu(0);
		EXPECT_EQ(1, console.Count("IPU1 Normal error!"));
		EXPECT_TRUE(Stopped(ToIpu(), 1u << DmaToIpu));
		EXPECT_EQ(0u, Ctrl() | Reg(IPU_CMD_HI) | Reg(IPU_TOP_HI));
		EXPECT_EQ(masked ? 4u : HW_TEST_NEXT_EVENT, NextEventDistance()) << "the DMAC interrupt";
		EXPECT_EQ(EMPTY_CSC, ipuCommand.command) << "the refused start runs no command";
	}
}

TEST_F(IpuDmaTest, UpperQwcBitsStopBothChannelsAtTheirStart)
{
	// The low half holds a usable count of 5, yet the set upper bit alone makes the start fail
	// with nothing moved.
	ToIpu().qwc = 0x10005;
	ConsoleCapture console;
	StartToIpu(0);
	EXPECT_EQ(0u, ToIpu().qwc);
	EXPECT_TRUE(Stopped(ToIpu(), 1u << DmaToIpu));
	EXPECT_EQ(1, console.Count("IPU1 Normal error!"));
	EXPECT_EQ(0u, ipuBits.inCount);

	FromIpu().qwc = 0x20003;
	WaitingEmptyCsc();
	StartFromIpu(0);
	EXPECT_EQ(0u, FromIpu().qwc);
	EXPECT_TRUE(Stopped(FromIpu(), 1u << DmaFromIpu));
	EXPECT_EQ(IPU_NO_COMMAND, ipuCommand.command) << "the start still runs a busy command";
}

TEST_F(IpuDmaTest, FromIpuIsPulledByTheOutputFifoAndEndsThroughItsEvent)
{
	FromIpu().madr = 0x5000;
	FromIpu().qwc = 20;
	// A command without the busy bit must not be run by the start, so it is still there
	// afterwards.
	ipuCommand.command = EMPTY_CSC;  // CTRL.BUSY is clear
	StartFromIpu(0);
	EXPECT_EQ(EMPTY_CSC, ipuCommand.command);
	const std::vector<u8> macroblock = Qwords(64, 3);
	// Of the 64 qwords offered, 20 go on to memory and 8 stay in the FIFO, so 28 are accepted and
	// the writer has to keep the rest.
	EXPECT_EQ(28, ipuOutFifoWrite(macroblock.data(), 64));
	EXPECT_EQ(8u, OutCount());
	EXPECT_EQ(0u, FromIpu().qwc);
	EXPECT_EQ(0x5140u, FromIpu().madr);
	EXPECT_EQ(0, std::memcmp(Ram(0x5000), macroblock.data(), 16 * 20));
	EXPECT_TRUE(EventPending(EeEventFromIpu));
	EXPECT_EQ(8u, Delay(EeEventFromIpu));

	FireFromIpu();
	EXPECT_TRUE(Stopped(FromIpu(), 1u << DmaFromIpu));
	EXPECT_EQ(0, ipuOutFifoWrite(macroblock.data(), 1)) << "the FIFO stays full while stopped";
}

TEST_F(IpuDmaTest, StallSourceNotesTheDrainChannelAndItsEventReportsIt)
{
	const struct
	{
		u32 std;
		const char* noted;
		const char* reported;
		u32 flag;
	} cases[] = {
		{1, "VIFSTALL", "IPU VIF Stall", IPU_DMA_VIF_STALL},
		{2, "GIFSTALL", "IPU GIF Stall", IPU_DMA_GIF_STALL},
		{3, "SIFSTALL", "IPU SIF Stall", IPU_DMA_SIF_STALL},
	};
	for (const auto& c : cases)
	{
		SCOPED_TRACE(c.noted);
		eeRegs.pendingEvents = 0;
		ipuClearFifos();
		// Enables DMA, makes fromIPU the stall source with 3 at bit 4, and picks the drain channel
		// at bit 6.
		Reg(HW_D_CTRL) = 1 | (3u << 4) | (c.std << 6);
		Reg(HW_D_STADR) = 0x80000000;
		FromIpu().madr = 0x5000;
		FromIpu().qwc = 2;
		StartFromIpu(0);
		// Capturing starts after the channel does, so the counts cover the FIFO write and the
		// event.
		ConsoleCapture console;
		ipuOutFifoWrite(Qwords(2).data(), 2);
		EXPECT_EQ(1, console.Count(c.noted));
		// The stall address follows MADR, 0x5000 + 2 * 16 = 0x5020, while its top bit keeps the
		// value set before.
		EXPECT_EQ(0x80005020u, Reg(HW_D_STADR));
		EXPECT_EQ(c.flag, ipuDmaFlags);
		FireFromIpu();
		EXPECT_EQ(1, console.Count(c.reported));
		EXPECT_EQ(0u, ipuDmaFlags);
	}
}

TEST_F(IpuDmaTest, EeTimingHackMakesEveryDelayEight)
{
	emuConfig.gamefixes.Set(true, Gamefix_EETiming);
	ToIpu().madr = 0x1000;
	ToIpu().qwc = 20;
	StartToIpu(0);
	// Eight qwords moved, which would be a delay of 16 without the fix.
	EXPECT_EQ(8u, Delay(EeEventToIpu));
	FireToIpu();
	// The marker is not a delay, so the fix leaves it alone.
	EXPECT_EQ(IPU1_FIFO_WAIT_MARKER, Delay(EeEventToIpu));
	std::vector<u8> taken;
	DrainInput(taken);
	EXPECT_EQ(8u, Delay(EeEventToIpu)) << "the wake-up";

	FromIpu().madr = 0x5000;
	FromIpu().qwc = 3;
	StartFromIpu(0);
	ipuOutFifoWrite(Qwords(3).data(), 3);
	EXPECT_EQ(8u, Delay(EeEventFromIpu));
}

TEST_F(IpuDmaTest, IpuWaitHackHoldsToIpuWhileTheGifIsBusy)
{
	emuConfig.gamefixes.Set(true, Gamefix_IpuWait);
	gifPathStatus = 0x525;  // path 2 working through PACKED data
	// The hold applies to normal and chain starts alike; the chain must not even move the data of
	// its first tag.
	for (u32 mode : {0u, CHCR_CHAIN})
	{
		SCOPED_TRACE(mode);
		eeRegs.pendingEvents = 0;
		ipuClearFifos();
		PutTag(0x2000, (DmaTagEnd << 28) | 2, 0);
		ToIpu().madr = 0x1000;
		ToIpu().tadr = 0x2000;
		ToIpu().qwc = mode ? 0 : 4;
		StartToIpu(mode);
		EXPECT_EQ(0u, ipuBits.inCount);
		EXPECT_TRUE(EventPending(EeEventToIpu));
		// While held, the channel tries again every 32 cycles instead of sleeping.
		EXPECT_EQ(32u, Delay(EeEventToIpu));
		// An event already pending keeps its delay.
		eeRegs.eventDelta[EeEventToIpu] = 100;
		EXPECT_EQ(0, ipu1DmaStep());
		EXPECT_EQ(100u, Delay(EeEventToIpu));
	}
	gifPathStatus = 0x555;
	FireToIpu();
	// The loop ended in chain mode, so these are the two qwords of the END tag.
	EXPECT_EQ(2u, ipuBits.inCount) << "moves once the GIF is idle";

	// With both fixes on, the hold remains but its retry delay becomes 8.
	emuConfig.gamefixes.Set(true, Gamefix_EETiming);
	gifPathStatus = 0x355;  // path 3 finished a long packet: still busy
	eeRegs.pendingEvents = 0;
	ToIpu().madr = 0x1000;
	ToIpu().qwc = 4;
	StartToIpu(0);
	EXPECT_EQ(8u, Delay(EeEventToIpu));
	// Still the two qwords from before, so the new transfer moved nothing.
	EXPECT_EQ(2u, ipuBits.inCount);
}

TEST_F(IpuDmaTest, TransfersStopAtTheEndOfTheirRegion)
{
	// The last qword of main memory, then the unconnected space's dummy area.
	PutRam(0x1fffff0, 1, 0x40);
	ToIpu().madr = 0x1fffff0;
	// Three qwords from the last one of the 32 MB: a step does not cross the end of a region, so
	// one moves now and the other two at the next event.
	ToIpu().qwc = 3;
	StartToIpu(0);
	EXPECT_EQ(1u, ipuBits.inCount);
	EXPECT_EQ(0x2000000u, ToIpu().madr);
	EXPECT_EQ(0, std::memcmp(ipuInFifo.data, Ram(0x1fffff0), 16));
	FireToIpu();
	EXPECT_EQ(3u, ipuBits.inCount);

	// fromIPU into the last qword of the scratchpad.
	FromIpu().madr = 0x80003ff0;
	FromIpu().qwc = 4;
	StartFromIpu(0);
	const std::vector<u8> out = Qwords(4, 0x90);
	ipuOutFifoWrite(out.data(), 4);
	EXPECT_EQ(0, std::memcmp(eeMemory + EEMEM_SCRATCHPAD + 0x3ff0, out.data(), 16));
	// Bits 16 to 30 are masked out, so the check covers the scratchpad bit and the offset, which
	// has moved on by one qword.
	EXPECT_EQ(0x80004000u, FromIpu().madr & 0x8000ffff);
	EXPECT_LT(FromIpu().qwc, 4u);
}

// The EE DMA controller through the memory map: the CHCR rule at every width, queued starts
// released by D_CTRL and D_ENABLEW, the SIF channel starts and the source-chain tag step.
#include "ConsoleCapture.h"
#include "HwTestMachine.h"

#include "ee/EventSchedule.h"
#include "ee/Gs.h"
#include "ee/Vtlb.h"

#include <vector>

namespace
{
class DmacTest : public HwTestMachine
{
protected:
	void SetUp() override
	{
		HwTestMachine::SetUp();
		dmacQueuedChannels = 0;
	}

	// The real starts leave their marks: the GIF start declares the GS FIFO not empty (CSR
	// bit 15), a VIF or scratchpad start schedules its channel's event.
	static u32 GifStarts() { return (gsRegister32(GS_CSR) >> 15) & 1; }
	static u32 EventStarts(u32 bit) { return (eeRegs.pendingEvents >> bit) & 1; }
	static void ForgetStarts()
	{
		gsRegister32(GS_CSR) = GS_CSR_RESET_VALUE;
		eeRegs.pendingEvents &= ~((1u << EeEventFromSpr) | (1u << EeEventToSpr) | (1u << EeEventVif0) | (1u << EeEventVif1));
	}

	u32 StartsOf(u32 channel) const
	{
		switch (channel)
		{
			case DmaVif0: return EventStarts(EeEventVif0);
			case DmaVif1: return EventStarts(EeEventVif1);
			case DmaGif: return GifStarts();
			// The IPU starts refuse a QWC with upper bits set by their D_STAT bit.
			case DmaFromIpu:
			case DmaToIpu: return (eeHwRegs.Word(HW_D_STAT) >> channel) & 1;
			case DmaFromSpr: return EventStarts(EeEventFromSpr);
			case DmaToSpr: return EventStarts(EeEventToSpr);
			default: return 0;
		}
	}
};

void GuestWrite(int width, u32 physical, u64 value)
{
	const u32 addr = Kseg1(physical);
	switch (width)
	{
		case 8: vtlbWrite8(addr, static_cast<u8>(value)); break;
		case 16: vtlbWrite16(addr, static_cast<u16>(value)); break;
		case 32: vtlbWrite32(addr, static_cast<u32>(value)); break;
		default: vtlbWrite64(addr, &value); break;
	}
}

const u32 GIF_CHCR = 0x1000a000;
const u32 ENABLER_RUNNING = 0x1201;
const u32 ENABLER_SUSPENDED = 0x11201;
// GIF's event and its MFIFO drain, plus SIF0's, which no GIF write may touch.
const u32 GIF_EVENTS = (1u << 2) | (1u << 11) | (1u << 5);

struct ChcrCase
{
	const char* what;
	int width;       // 8 writes byte 1 (the byte holding STR)
	u32 chcr;        // before the write
	u32 dctrl;
	u32 enabler;
	u64 value;
	u32 expectedChcr;
	u32 expectedStarts;
	u16 expectedQueued;   // queued before: bits 2 and 11 when the channel runs, else none
	u32 expectedPending;  // pending before: GIF_EVENTS
};

const ChcrCase chcrCases[] = {
	// Normal mode with QWC 0: the started channel reads no tag that would rewrite CHCR.
	{"idle, DMAC on: starts (32)", 32, 0, 1, ENABLER_RUNNING, 0x12340100, 0x12340100, 1, 0, GIF_EVENTS},
	{"idle, DMAC on: starts (64)", 64, 0, 1, ENABLER_RUNNING, 0xffffffff12340100ull, 0x12340100, 1, 0, GIF_EVENTS},
	{"idle, DMAC on: starts (16)", 16, 0, 1, ENABLER_RUNNING, 0x0100, 0x0100, 1, 0, GIF_EVENTS},
	{"idle, DMAC on: starts (8)", 8, 0, 1, ENABLER_RUNNING, 0x01, 0x0100, 1, 0, GIF_EVENTS},
	{"idle, DMAC off: queued (32)", 32, 0, 0, ENABLER_RUNNING, 0x0104, 0x0104, 0, 1u << 2, GIF_EVENTS},
	{"idle, DMAC off: queued (16)", 16, 0, 0, ENABLER_RUNNING, 0x0104, 0x0104, 0, 1u << 2, GIF_EVENTS},
	{"idle, DMAC off: queued (8)", 8, 0, 0, ENABLER_RUNNING, 0x01, 0x0100, 0, 1u << 2, GIF_EVENTS},
	{"idle, DMAC suspended: queued (64)", 64, 0, 1, ENABLER_SUSPENDED, 0x0104, 0x0104, 0, 1u << 2, GIF_EVENTS},
	{"idle, no STR: stored only", 32, 0, 1, ENABLER_RUNNING, 0x12340004, 0x12340004, 0, 0, GIF_EVENTS},
	{"running, suspended, STR clear: low half written, events forgotten (32)", 32, 0xabcd0105, 1,
		ENABLER_SUSPENDED, 0x00000045, 0xabcd0045, 0, 0, 1u << 5},
	{"running, suspended, STR clear (64)", 64, 0xabcd0105, 1, ENABLER_SUSPENDED, 0x9999999900000045ull, 0xabcd0045,
		0, 0, 1u << 5},
	{"running, suspended, STR clear (16)", 16, 0xabcd0105, 1, ENABLER_SUSPENDED, 0x0045, 0xabcd0045, 0, 0, 1u << 5},
	{"running, suspended, STR clear (8)", 8, 0xabcd0105, 1, ENABLER_SUSPENDED, 0x00, 0xabcd0000, 0, 0, 1u << 5},
	{"running, suspended, STR set: low half written", 32, 0xabcd0105, 1, ENABLER_SUSPENDED, 0x11110145,
		0xabcd0145, 0, (1u << 2) | (1u << 11), GIF_EVENTS},
	{"running: a rewrite with STR is ignored (32)", 32, 0xabcd0105, 1, ENABLER_RUNNING, 0x00000100, 0xabcd0105,
		0, (1u << 2) | (1u << 11), GIF_EVENTS},
	{"running: a rewrite with STR is ignored (8)", 8, 0xabcd0105, 1, ENABLER_RUNNING, 0x01, 0xabcd0105, 0,
		(1u << 2) | (1u << 11), GIF_EVENTS},
	{"running: STR clear forces a stop (32)", 32, 0xabcd0105, 1, ENABLER_RUNNING, 0, 0xabcd0005, 0, 0, 1u << 5},
	{"running: STR clear forces a stop (64)", 64, 0xabcd0105, 1, ENABLER_RUNNING, 0xffffffff00000000ull,
		0xabcd0005, 0, 0, 1u << 5},
	{"running: STR clear forces a stop (16)", 16, 0xabcd0105, 1, ENABLER_RUNNING, 0x0004, 0xabcd0005, 0, 0, 1u << 5},
	{"running: STR clear forces a stop (8)", 8, 0xabcd0105, 1, ENABLER_RUNNING, 0x00, 0xabcd0005, 0, 0, 1u << 5},
	{"running, DMAC off: STR clear forces a stop", 32, 0xabcd0105, 0, ENABLER_RUNNING, 0, 0xabcd0005, 0, 0,
		1u << 5},
};
} // namespace

TEST_F(DmacTest, ChcrWritesStartQueueIgnoreOrStopByTheChannelsState)
{
	for (const ChcrCase& c : chcrCases)
	{
		SCOPED_TRACE(c.what);
		ForgetStarts();
		Reg(GIF_CHCR) = c.chcr;
		Reg(HW_D_CTRL) = c.dctrl;
		Reg(HW_D_ENABLER) = c.enabler;
		Reg(HW_D_ENABLEW) = c.enabler;
		eeRegs.pendingEvents = GIF_EVENTS;
		dmacQueuedChannels = (c.chcr & DMA_CHCR_STR) ? (1u << 2) | (1u << 11) : 0;
		GuestWrite(c.width, c.width == 8 ? GIF_CHCR + 1 : GIF_CHCR, c.value);
		EXPECT_EQ(c.expectedChcr, Reg(GIF_CHCR)) << std::hex << Reg(GIF_CHCR);
		EXPECT_EQ(c.expectedStarts, GifStarts());
		EXPECT_EQ(c.expectedQueued, dmacQueuedChannels);
		EXPECT_EQ(c.expectedPending, eeRegs.pendingEvents);
	}
}

TEST_F(DmacTest, ChcrBytesOtherThanByte1AndTheUpperHalfwordAreStored)
{
	Reg(HW_D_CTRL) = 1;
	vtlbWrite8(Kseg1(GIF_CHCR), 0x05);
	vtlbWrite8(Kseg1(GIF_CHCR + 3), 0x12);
	vtlbWrite16(Kseg1(GIF_CHCR + 2), 0x3412);
	EXPECT_EQ(0x34120005u, Reg(GIF_CHCR));
	EXPECT_EQ(0u, GifStarts());
}

TEST_F(DmacTest, ForcedStopOfVif1ClearsItsEventAndItsMfifoDrain)
{
	const u32 vif1Chcr = 0x10009000;
	Reg(HW_D_CTRL) = 1;
	Reg(vif1Chcr) = 0x105;
	eeRegs.pendingEvents = (1u << 1) | (1u << 10) | (1u << 2);
	dmacQueuedChannels = (1u << 1) | (1u << 10);
	vtlbWrite32(Kseg1(vif1Chcr), 0);
	EXPECT_EQ(1u << 2, eeRegs.pendingEvents);
	EXPECT_EQ(0u, dmacQueuedChannels);
	EXPECT_EQ(0x5u, Reg(vif1Chcr));
}

TEST_F(DmacTest, EveryChannelsChcrReachesItsStart)
{
	const u32 channels[] = {DmaVif0, DmaVif1, DmaGif, DmaFromIpu, DmaToIpu, DmaFromSpr, DmaToSpr};
	Reg(HW_D_CTRL) = 1;
	dmaChannel(DmaFromIpu).qwc = dmaChannel(DmaToIpu).qwc = 0x10000;
	ConsoleCapture console;
	for (u32 channel : channels)
	{
		SCOPED_TRACE(channel);
		vtlbWrite32(Kseg1(dmaChannelBase[channel]), DMA_CHCR_STR);
		EXPECT_EQ(1u, StartsOf(channel));
	}
}

TEST_F(DmacTest, DCtrlStartsQueuedChannelsOnlyFromWideWrites)
{
	struct CtrlCase
	{
		const char* what;
		int width;
		u32 addr;
		u32 expectedStarts;  // of each of the two queued channels
	};
	const CtrlCase cases[] = {
		{"32-bit", 32, HW_D_CTRL, 1},
		{"64-bit", 64, HW_D_CTRL, 1},
		{"16-bit", 16, HW_D_CTRL, 0},
		{"8-bit", 8, HW_D_CTRL, 0},
	};
	for (const CtrlCase& c : cases)
	{
		SCOPED_TRACE(c.what);
		eeHwRegistersReset();
		ForgetStarts();
		vtlbWrite32(Kseg1(dmaChannelBase[DmaVif0]), DMA_CHCR_STR);
		vtlbWrite32(Kseg1(dmaChannelBase[DmaToSpr]), DMA_CHCR_STR);
		ASSERT_EQ((1u << DmaVif0) | (1u << DmaToSpr), dmacQueuedChannels);
		GuestWrite(c.width, c.addr, 1);
		EXPECT_EQ(1u, Reg(HW_D_CTRL) & 1);
		EXPECT_EQ(c.expectedStarts, EventStarts(EeEventVif0));
		EXPECT_EQ(c.expectedStarts, EventStarts(EeEventToSpr));
		EXPECT_EQ(c.expectedStarts ? 0u : (1u << DmaVif0) | (1u << DmaToSpr), dmacQueuedChannels);
	}
}

TEST_F(DmacTest, QueuedStartIsForgottenByAStopAndNeedsARisingDmae)
{
	// The queued channel counts as running: writing STR away stops it and drops its start.
	vtlbWrite32(Kseg1(dmaChannelBase[DmaVif0]), DMA_CHCR_STR);
	vtlbWrite32(Kseg1(dmaChannelBase[DmaVif0]), 0);
	EXPECT_EQ(0u, dmacQueuedChannels);
	vtlbWrite32(Kseg1(HW_D_CTRL), 1);
	EXPECT_EQ(0u, EventStarts(EeEventVif0));
	// DMAE already set: rewriting it starts nothing.
	Reg(dmaChannelBase[DmaVif0]) = DMA_CHCR_STR;
	dmacQueuedChannels = 1u << DmaVif0;
	vtlbWrite32(Kseg1(HW_D_CTRL), 1);
	EXPECT_EQ(0u, EventStarts(EeEventVif0));
	EXPECT_EQ(1u << DmaVif0, dmacQueuedChannels);
}

TEST_F(DmacTest, LeavingTheSuspendedStateStartsQueuedChannels)
{
	struct ResumeCase
	{
		const char* what;
		int width;
		u32 addr;
		u64 value;
	};
	const ResumeCase cases[] = {
		{"D_ENABLEW 32-bit", 32, HW_D_ENABLEW, 0x1201},
		{"D_ENABLEW 64-bit", 64, HW_D_ENABLEW, 0x1201},
		{"upper halfword", 16, HW_D_ENABLEW + 2, 0},
		{"byte 2", 8, HW_D_ENABLEW + 2, 0},
	};
	for (const ResumeCase& c : cases)
	{
		SCOPED_TRACE(c.what);
		eeHwRegistersReset();
		ForgetStarts();
		vtlbWrite32(Kseg1(HW_D_CTRL), 1);
		vtlbWrite32(Kseg1(HW_D_ENABLEW), ENABLER_SUSPENDED);
		vtlbWrite32(Kseg1(dmaChannelBase[DmaFromSpr]), DMA_CHCR_STR);
		ASSERT_EQ(0u, EventStarts(EeEventFromSpr));
		GuestWrite(c.width, c.addr, c.value);
		EXPECT_EQ(1u, EventStarts(EeEventFromSpr));
		EXPECT_EQ(0u, dmacQueuedChannels);
		EXPECT_EQ(0x1201u, Reg(HW_D_ENABLER));
	}
}

TEST_F(DmacTest, Sif2CompletesAtOnce)
{
	eeRegs.cop0[Cop0Status] = StatusAdmittingInterrupts();
	Reg(HW_D_CTRL) = 1;
	Reg(HW_D_STAT) = 1u << 23;
	ConsoleCapture capture;
	vtlbWrite32(Kseg1(dmaChannelBase[DmaSif2]), 0x104);
	EXPECT_EQ(0x4u, Reg(dmaChannelBase[DmaSif2]));
	EXPECT_EQ((1u << 23) | (1u << 7), Reg(HW_D_STAT));
	EXPECT_TRUE(capture.Contains("*ORVEX*: dmaSIF2"));
	EXPECT_EQ(4u, NextEventDistance());
}

TEST_F(DmacTest, SifStartsMarkTheEeSideAndRunTheTransferWhenTheIopSideWaits)
{
	struct SifCase
	{
		const char* what;
		u32 channel;
		SifState* sif;
		bool iopBusy;
		u32 expectedF240;  // F240 held bits 5 and 6 before
	};
	const SifCase cases[] = {
		{"SIF0, IOP idle", DmaSif0, &sif0, false, 0x2060},
		{"SIF0, IOP busy", DmaSif0, &sif0, true, 0x0040},
		{"SIF1, IOP idle", DmaSif1, &sif1, false, 0x4060},
		{"SIF1, IOP busy", DmaSif1, &sif1, true, 0x0020},
	};
	for (const SifCase& c : cases)
	{
		SCOPED_TRACE(c.what);
		eeHwRegistersReset();
		// The SIF records' layout is the savestate's: EE busy at byte 525, IOP busy at 533.
		u8* record = reinterpret_cast<u8*>(c.sif);
		record[533] = c.iopBusy;
		Reg(HW_D_CTRL) = 1;
		Reg(HW_SBUS_F240) = 0x60;
		vtlbWrite32(Kseg1(dmaChannelBase[c.channel]), DMA_CHCR_STR);
		EXPECT_EQ(c.expectedF240, Reg(HW_SBUS_F240));
		// A normal-mode start with nothing to move: with the IOP side waiting, the loop has run
		// and finished the EE side at once.
		EXPECT_EQ(c.iopBusy ? 0u : 1u, record[525]);
	}
}

TEST_F(DmacTest, SourceChainStepMovesMadrAndTadrByTagId)
{
	struct StepCase
	{
		u32 id;
		u32 madr, tadr;  // after the step
		bool ends;
	};
	// Before each step: MADR holds the tag's ADDR 0x1000, QWC 3, TADR the tag at 0x2000.
	const StepCase cases[] = {
		{DmaTagRefe, 0x1000, 0x2000, true},
		{DmaTagCnt, 0x2010, 0x2040, false},   // data follows the tag, the next tag follows the data
		{DmaTagNext, 0x2010, 0x1000, false},  // data follows the tag, the next tag is at ADDR
		{DmaTagRef, 0x1000, 0x2010, false},   // data at ADDR, the next tag follows this one
		{DmaTagRefs, 0x1000, 0x2010, false},
		{DmaTagCall, 0x1000, 0x2000, false},  // left to the caller
		{DmaTagRet, 0x1000, 0x2000, false},
		{DmaTagEnd, 0x2010, 0x2000, true},
	};
	for (const StepCase& c : cases)
	{
		SCOPED_TRACE(c.id);
		DmaChannelRegs& channel = dmaChannel(DmaToSpr);
		channel.madr = 0x1000;
		channel.qwc = 3;
		channel.tadr = 0x2000;
		EXPECT_EQ(c.ends, dmaSourceChainStep(channel, c.id));
		EXPECT_EQ(c.madr, channel.madr);
		EXPECT_EQ(c.tadr, channel.tadr);
		EXPECT_EQ(3u, channel.qwc);
	}
}

TEST_F(DmacTest, CallAndRetKeepAStackOfTwoReturnAddresses)
{
	struct CallRetCase
	{
		const char* what;
		u32 id;
		u32 addr;        // the tag's ADDR, in MADR before the step
		u32 asp;         // CHCR.ASP before
		u32 asr0, asr1;  // before
		u32 madr, tadr, expectedAsp, expectedAsr0, expectedAsr1;
		bool ends;
	};
	// The tag at TADR 0x2000 with QWC 3: its data at 0x2010, the return address 0x2040.
	const CallRetCase cases[] = {
		{"CALL at depth 0 pushes ASR0", DmaTagCall, 0x5000, 0, 0, 0, 0x2010, 0x5000, 1, 0x2040, 0, false},
		{"CALL at depth 1 pushes ASR1", DmaTagCall, 0x5000, 1, 0x7770, 0, 0x2010, 0x5000, 2, 0x7770, 0x2040, false},
		{"CALL at depth 2 overflows", DmaTagCall, 0x5000, 2, 0x7770, 0x8880, 0x2010, 0x2000, 2, 0x7770, 0x8880, true},
		{"CALL to 0 acts as CNT", DmaTagCall, 0, 0, 0, 0, 0x2010, 0x2040, 0, 0, 0, false},
		{"RET at depth 1 pops ASR0", DmaTagRet, 0, 1, 0x7770, 0, 0x2010, 0x7770, 0, 0, 0, false},
		{"RET at depth 2 pops ASR1", DmaTagRet, 0, 2, 0x7770, 0x8880, 0x2010, 0x8880, 1, 0x7770, 0, false},
		{"RET at depth 0 ends", DmaTagRet, 0, 0, 0, 0, 0x2010, 0x2000, 0, 0, 0, true},
	};
	for (const CallRetCase& c : cases)
	{
		SCOPED_TRACE(c.what);
		DmaChannelRegs& channel = dmaChannel(DmaGif);
		channel.chcr = 0x50000104 | (c.asp << 4);
		channel.madr = c.addr;
		channel.qwc = 3;
		channel.tadr = 0x2000;
		channel.asr0 = c.asr0;
		channel.asr1 = c.asr1;
		EXPECT_EQ(c.ends, dmaSourceChainCallRet(channel, c.id));
		EXPECT_EQ(c.madr, channel.madr);
		EXPECT_EQ(c.tadr, channel.tadr);
		EXPECT_EQ(c.expectedAsp, (channel.chcr >> 4) & 3);
		EXPECT_EQ(0x50000104u, channel.chcr & ~0x30u);
		EXPECT_EQ(c.expectedAsr0, channel.asr0);
		EXPECT_EQ(c.expectedAsr1, channel.asr1);
	}
}

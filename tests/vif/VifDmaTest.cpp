// The VIF0 and VIF1 DMA channels started through their CHCR and run event by event: the cost of
// a normal block, chain tags with their call stack, TIE, TTE and its stalls, stall control, the
// i-bit halt, the wait for the GIF, the GS download, blocks that reach a region's end, and a
// guest program that sends a chain to VU1.
#include "ConsoleCapture.h"
#include "GsThreadSession.h"
#include "GuestMachine.h"
#include "VifCodeMachine.h"
#include "Watchdog.h"

#include "ee/Intc.h"
#include "System/Plugins.h"

#include <functional>
#include <string>

namespace
{
const u32 CHCR_CHAIN = DMA_CHCR_STR | DMA_CHCR_DIR | (1u << 2);
const u32 CHCR_NORMAL = DMA_CHCR_STR | DMA_CHCR_DIR;
const u32 D_STAT_SIS = 1u << 13;

class VifDmaTest : public VifCodeMachine
{
protected:
	static void Start(int vif, u32 chcr, u32 madr, u32 qwc, u32 tadr = 0)
	{
		DmaChannelRegs& ch = Channel(vif ? DmaVif1 : DmaVif0);
		ch.madr = madr;
		ch.qwc = qwc;
		ch.tadr = tadr;
		vtlbWrite32(Kseg1(dmaChannelBase[vif ? DmaVif1 : DmaVif0]), chcr);
	}

	static int Run(int vif, int limit = 64)
	{
		return RunEvents(vif ? EeEventVif1 : EeEventVif0, vif ? vif1EventHandler : vif0EventHandler, limit);
	}

	// One event of the channel, as the event test runs it.
	static void Step(int vif)
	{
		eeRegs.pendingEvents &= ~(1u << vif);
		(vif ? vif1EventHandler : vif0EventHandler)();
	}

	static void PutWords(u32 addr, std::initializer_list<u32> words)
	{
		u32 i = 0;
		for (u32 w : words)
			std::memcpy(Ram(addr + 4 * i++), &w, 4);
	}

	// A tag whose words 2-3 are NOPs, so that a TTE channel passes nothing that acts.
	static void Tag(u32 addr, u32 id, u32 qwc, u32 target, bool irq = false)
	{
		PutWords(addr, {qwc | (id << 28) | (irq ? 0x80000000u : 0), target, 0, 0});
	}

	static bool Running(int vif) { return (Channel(vif ? DmaVif1 : DmaVif0).chcr & DMA_CHCR_STR) != 0; }
};

u32 fifo2Calls, fifoCalls, fifo2Qwords;
void PS2E_CALLBACK readFifo2(uint64_t* mem, int qwc)
{
	++fifo2Calls;
	fifo2Qwords += static_cast<u32>(qwc);
	for (int q = 0; q < qwc; ++q)
		mem[2 * q] = mem[2 * q + 1] = 0x1111111111111111ull * static_cast<u32>(q + 1);
}
void PS2E_CALLBACK readFifo(uint64_t* mem)
{
	++fifoCalls;
	mem[0] = mem[1] = 0x1111111111111111ull * fifoCalls;
}
} // namespace

TEST_F(VifDmaTest, NormalBlockCostsTwoThenTwoPerQwordAndFinishes)
{
	for (int vif = 0; vif < 2; ++vif)
	{
		SCOPED_TRACE(vif);
		SetUp();
		PutWords(0x1000, {VifCode(VifCmdStmod, 0, 1), 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, VifCode(VifCmdStcycl, 0, 0x0404)});
		Start(vif, CHCR_NORMAL, 0x1000, 3);
		const u32 bit = vif;
		EXPECT_TRUE(Pending(bit));
		EXPECT_EQ(4u, Delay(bit));
		EXPECT_EQ(3u, (vifRegs(vif).STAT & VIF_STAT_FQC) >> 24);
		Step(vif);
		EXPECT_EQ(2u, Delay(bit));
		EXPECT_EQ(1u, vifState(vif).progress & 1u);
		Step(vif);
		EXPECT_EQ(6u, Delay(bit));
		EXPECT_EQ(0u, Channel(vif).qwc);
		EXPECT_EQ(0x1030u, Channel(vif).madr);
		EXPECT_EQ(0x0404u, vifRegs(vif).CYCLE);
		EXPECT_EQ(1u, vifRegs(vif).MODE);
		Step(vif);
		EXPECT_FALSE(Running(vif));
		EXPECT_FALSE(Pending(bit));
		EXPECT_NE(0u, Reg(HW_D_STAT) & (1u << vif));
	}
}

TEST_F(VifDmaTest, ChainTagsFollowTheirIdsAndTheCallStack)
{
	struct ChainCase
	{
		const char* what;
		u32 chcrExtra;
		std::function<void()> build;
		std::function<void(const ConsoleCapture&)> after;
	};
	const ChainCase cases[] = {
		{"CNT, CALL, RET returns behind CALL's data, END", 0,
			[] {
				Tag(0x2000, DmaTagCnt, 2, 0);
				PutWords(0x2010, {VifCode(VifCmdStrow), 1, 2, 3, 4, 0, 0, 0});
				Tag(0x2030, DmaTagCall, 1, 0x3000);
				PutWords(0x2040, {VifCode(VifCmdStmod, 0, 1), 0, 0, 0});
				Tag(0x3000, DmaTagRet, 0, 0);
				Tag(0x2050, DmaTagEnd, 1, 0);
				PutWords(0x2060, {VifCode(VifCmdMark, 0, 0x77), 0, 0, 0});
			},
			[](const ConsoleCapture&) {
				EXPECT_EQ((std::vector<u32>{1, 2, 3, 4}), std::vector<u32>(vif1State.row, vif1State.row + 4));
				EXPECT_EQ(1u, vifRegs(1).MODE);
				EXPECT_EQ(0x77u, vifRegs(1).MARK);
				EXPECT_EQ(0u, Channel(DmaVif1).chcr & (3u << 4));
				EXPECT_EQ(0u, Channel(DmaVif1).asr0);
			}},
		{"RET at depth 0 ends the chain after its block", 0,
			[] {
				Tag(0x2000, DmaTagRet, 1, 0);
				PutWords(0x2010, {VifCode(VifCmdMark, 0, 5), 0, 0, 0});
				Tag(0x2020, DmaTagEnd, 1, 0);
				PutWords(0x2030, {VifCode(VifCmdMark, 0, 6), 0, 0, 0});
			},
			[](const ConsoleCapture&) { EXPECT_EQ(5u, vifRegs(1).MARK); }},
		{"a third CALL overflows the stack and ends the chain", 0,
			[] {
				Tag(0x2000, DmaTagCall, 0, 0x3000);
				Tag(0x3000, DmaTagCall, 0, 0x4000);
				Tag(0x4000, DmaTagCall, 1, 0x5000);
				PutWords(0x4010, {VifCode(VifCmdMark, 0, 7), 0, 0, 0});
				Tag(0x5000, DmaTagEnd, 1, 0);
				PutWords(0x5010, {VifCode(VifCmdMark, 0, 8), 0, 0, 0});
			},
			[](const ConsoleCapture& console) {
				EXPECT_EQ(1, console.Count("Call Stack Overflow (report if it fixes/breaks anything)"));
				EXPECT_EQ(7u, vifRegs(1).MARK);
				EXPECT_EQ(2u, (Channel(DmaVif1).chcr >> 4) & 3);
				EXPECT_EQ(0x4000u, Channel(DmaVif1).tadr);
			}},
		{"TIE: a tag with IRQ ends the chain after its block", DMA_CHCR_TIE,
			[] {
				Tag(0x2000, DmaTagCnt, 1, 0, true);
				PutWords(0x2010, {VifCode(VifCmdMark, 0, 1), 0, 0, 0});
				Tag(0x2020, DmaTagEnd, 1, 0);
				PutWords(0x2030, {VifCode(VifCmdMark, 0, 2), 0, 0, 0});
			},
			[](const ConsoleCapture&) { EXPECT_EQ(1u, vifRegs(1).MARK); }},
		{"IRQ without TIE goes on", 0,
			[] {
				Tag(0x2000, DmaTagCnt, 1, 0, true);
				PutWords(0x2010, {VifCode(VifCmdMark, 0, 1), 0, 0, 0});
				Tag(0x2020, DmaTagEnd, 1, 0);
				PutWords(0x2030, {VifCode(VifCmdMark, 0, 2), 0, 0, 0});
			},
			[](const ConsoleCapture&) { EXPECT_EQ(2u, vifRegs(1).MARK); }},
		{"REF and NEXT take their data from ADDR and their next tag from ADDR", 0,
			[] {
				Tag(0x2000, DmaTagRef, 1, 0x6000);
				PutWords(0x6000, {VifCode(VifCmdStmod, 0, 2), 0, 0, 0});
				Tag(0x2010, DmaTagNext, 1, 0x7000);
				PutWords(0x2020, {VifCode(VifCmdStcycl, 0, 0x0203), 0, 0, 0});
				Tag(0x7000, DmaTagEnd, 0, 0);
			},
			[](const ConsoleCapture&) {
				EXPECT_EQ(2u, vifRegs(1).MODE);
				EXPECT_EQ(0x0203u, vifRegs(1).CYCLE);
			}},
	};
	for (const ChainCase& c : cases)
	{
		SCOPED_TRACE(c.what);
		SetUp();
		c.build();
		ConsoleCapture console;
		Start(1, CHCR_CHAIN | c.chcrExtra, 0, 0, 0x2000);
		Run(1);
		EXPECT_FALSE(Running(1));
		c.after(console);
	}
}

TEST_F(VifDmaTest, TteWordsReachTheVifFirstAndAStallFetchesTheTagAgain)
{
	// An undefined code in word 2 stalls after one word; the tag comes again with word 3.
	PutWords(0x2000, {(DmaTagCnt << 28) | 1, 0, 0x08000000, VifCode(VifCmdStmod, 0, 2)});
	PutWords(0x2010, {VifCode(VifCmdStcycl, 0, 0x0102), 0, 0, 0});
	PutWords(0x2020, {DmaTagEnd << 28, 0, 0, 0});
	Start(1, CHCR_CHAIN | DMA_CHCR_TTE, 0, 0, 0x2000);
	Step(1);
	EXPECT_EQ(0x2000u, Channel(DmaVif1).tadr);
	EXPECT_EQ(0u, vifRegs(1).MODE);
	EXPECT_NE(0u, vifRegs(1).STAT & VIF_STAT_ER1);
	Step(1);
	EXPECT_EQ(2u, vifRegs(1).MODE);
	EXPECT_EQ(0x2020u, Channel(DmaVif1).tadr);
	Run(1);
	EXPECT_EQ(0x0102u, vifRegs(1).CYCLE);
	EXPECT_FALSE(Running(1));
}

// FIFO writes can leave a stall three words into a qword; a TTE tag then has no word left to
// pass (two less three would be a huge count).
TEST_F(VifDmaTest, TteTagPassesNothingPastAStallOffsetOfThree)
{
	PutWords(0x2000, {(DmaTagEnd << 28) | 1, 0, VifCode(VifCmdStmod, 0, 3), VifCode(VifCmdStmod, 0, 3)});
	PutWords(0x2010, {VifCode(VifCmdStcycl, 0, 0x0105), 0, 0, 0});
	Start(1, CHCR_CHAIN | DMA_CHCR_TTE, 0, 0, 0x2000);
	vif1State.stalled = 1;
	vif1State.stallOffset = 3;
	Run(1);
	EXPECT_EQ(0u, vifRegs(1).MODE);
	EXPECT_EQ(0x0105u, vifRegs(1).CYCLE);
	EXPECT_FALSE(Running(1));
}

TEST_F(VifDmaTest, RefsStallsUntilTheStallAddressMoves)
{
	Reg(HW_D_CTRL) = 1 | (1u << 6);  // VIF1 drains for stall control
	Reg(HW_D_STADR) = 0x6000;
	Tag(0x2000, DmaTagRefs, 1, 0x5ff0);
	PutWords(0x5ff0, {VifCode(VifCmdMark, 0, 9), 0, 0, 0});
	Tag(0x2010, DmaTagEnd, 0, 0);
	Start(1, CHCR_CHAIN, 0, 0, 0x2000);
	for (int i = 0; i < 3; ++i)
	{
		Step(1);
		EXPECT_NE(0u, Reg(HW_D_STAT) & D_STAT_SIS);
		EXPECT_EQ(0x2000u, Channel(DmaVif1).tadr);
		EXPECT_TRUE(Pending(EeEventVif1));
	}
	Reg(HW_D_STADR) = 0x6010;
	Run(1);
	EXPECT_EQ(9u, vifRegs(1).MARK);
	EXPECT_FALSE(Running(1));
}

TEST_F(VifDmaTest, AnIbitHaltsTheChannelUntilStallCancel)
{
	Reg(HW_INTC_MASK) = 1u << 5;
	PutWords(0x1000, {VifCode(VifCmdNop, 0, 0, true), VifCode(VifCmdStmod, 0, 1), 0, 0, 0, 0, 0, 0});
	Start(1, CHCR_NORMAL, 0x1000, 2);
	Run(1);
	EXPECT_NE(0u, Reg(HW_INTC_STAT) & (1u << 5));
	EXPECT_NE(0u, vifRegs(1).STAT & VIF_STAT_INT);
	EXPECT_NE(0u, vifRegs(1).STAT & VIF_STAT_VIS);
	EXPECT_TRUE(Running(1));
	EXPECT_FALSE(Pending(EeEventVif1));
	EXPECT_EQ(0u, vifRegs(1).MODE);

	vtlbWrite32(Kseg1(VIF1_REGISTER_BASE + VifRegFbrst), VIF_FBRST_STC);
	EXPECT_TRUE(Pending(EeEventVif1));
	Run(1);
	EXPECT_EQ(1u, vifRegs(1).MODE);
	EXPECT_FALSE(Running(1));
}

// An i-bit on the last word of a chain's block leaves QWC 0 with the chain not finished: the VIF
// still waits for FBRST.STC before it reads the next tag.
TEST_F(VifDmaTest, AnIbitAtTheEndOfAChainBlockWaitsForStallCancel)
{
	Reg(HW_INTC_MASK) = 1u << 5;
	Tag(0x1000, DmaTagCnt, 1, 0);
	PutWords(0x1010, {0, 0, 0, VifCode(VifCmdNop, 0, 0, true)});
	Tag(0x1020, DmaTagEnd, 1, 0);
	PutWords(0x1030, {VifCode(VifCmdStmod, 0, 1), 0, 0, 0});
	Start(1, CHCR_CHAIN, 0, 0, 0x1000);
	Run(1);
	EXPECT_NE(0u, vifRegs(1).STAT & VIF_STAT_VIS);
	EXPECT_EQ(0u, Channel(DmaVif1).qwc);
	EXPECT_EQ(0u, vif1State.done);
	EXPECT_TRUE(Running(1));
	EXPECT_FALSE(Pending(EeEventVif1));
	EXPECT_EQ(0x1020u, Channel(DmaVif1).tadr);
	EXPECT_EQ(0u, vifRegs(1).MODE);

	vtlbWrite32(Kseg1(VIF1_REGISTER_BASE + VifRegFbrst), VIF_FBRST_STC);
	Run(1);
	EXPECT_EQ(1u, vifRegs(1).MODE);
	EXPECT_FALSE(Running(1));
}

// FBRST.RST of a VIF whose channel an i-bit holds (STR set, no event) ends that transfer as a
// stopped channel: the guest's next chain starts and runs.
TEST_F(VifDmaTest, ResetOfAHeldChannelLetsTheNextChainRun)
{
	for (int vif = 0; vif < 2; ++vif)
	{
		SCOPED_TRACE(testing::Message() << "VIF" << vif);
		SetUp();
		Tag(0x1000, DmaTagCnt, 1, 0);
		PutWords(0x1010, {VifCode(VifCmdNop, 0, 0, true), 0, 0, 0});
		Tag(0x1020, DmaTagEnd, 0, 0);
		Start(vif, CHCR_CHAIN, 0, 0, 0x1000);
		Run(vif);
		ASSERT_TRUE(Running(vif));
		ASSERT_FALSE(Pending(vif ? EeEventVif1 : EeEventVif0));
		vtlbWrite32(Kseg1((vif ? VIF1_REGISTER_BASE : VIF0_REGISTER_BASE) + VifRegFbrst), VIF_FBRST_RST);
		EXPECT_FALSE(Running(vif));
		EXPECT_FALSE(Pending(vif ? EeEventVif1 : EeEventVif0));

		Tag(0x2000, DmaTagEnd, 1, 0);
		PutWords(0x2010, {VifCode(VifCmdStmask), 0x12345678, VifCode(VifCmdStmod, 0, 1), 0});
		Start(vif, CHCR_CHAIN, 0, 0, 0x2000);
		Run(vif);
		EXPECT_EQ(0x12345678u, vifRegs(vif).MASK);
		EXPECT_EQ(1u, vifRegs(vif).MODE);
		EXPECT_FALSE(Running(vif));
		EXPECT_NE(0u, Reg(HW_D_STAT) & (1u << vif)) << "the second chain finished";
	}
}

// A reset leaves a channel whose event is scheduled running: VIF1's event then runs with the
// cleared state, as before.
TEST_F(VifDmaTest, ResetKeepsAScheduledVif1Channel)
{
	PutWords(0x1000, {VifCode(VifCmdStmod, 0, 1), 0, 0, 0});
	Start(1, CHCR_NORMAL, 0x1000, 1);
	ASSERT_TRUE(Pending(EeEventVif1));
	vtlbWrite32(Kseg1(VIF1_REGISTER_BASE + VifRegFbrst), VIF_FBRST_RST);
	EXPECT_TRUE(Running(1));
	EXPECT_TRUE(Pending(EeEventVif1));
}

// A MSKPATH3 that waits for the next VIF1 event stalls the stream there: the command after it
// runs only once that event has applied the mask.
TEST_F(VifDmaTest, DeferredMskpath3HoldsTheNextCommandUntilTheMaskApplies)
{
	PutWords(0x1000, {VifCode(VifCmdMskpath3, 0, 0x8000), VifCode(VifCmdStmod, 0, 1), 0, 0});
	Start(1, CHCR_NORMAL, 0x1000, 1);
	for (int i = 0; i < 4 && vif1Path3MaskPending == 0; ++i)
		Step(1);
	ASSERT_EQ(0x11u, vif1Path3MaskPending) << "deferred while the channel runs";
	EXPECT_EQ(0u, vifRegs(1).MODE);
	EXPECT_TRUE(Pending(EeEventVif1));
	Step(1);
	EXPECT_EQ(1u, vifRegs(1).PATH3MASK);
	EXPECT_EQ(0u, vifRegs(1).MODE);
	Run(1);
	EXPECT_EQ(1u, vifRegs(1).MODE);
	EXPECT_FALSE(Running(1));
}

TEST_F(VifDmaTest, PathArbitrationHoldsDirectUntilPathThreeIsIdle)
{
	const GifQword tag = GifTag(0, true, 2, 0, 0);
	PutWords(0x1000, {VifCode(VifCmdDirect, 0, 1), 0, 0, 0, tag.word[0], tag.word[1], tag.word[2], tag.word[3]});
	gifPathStatus = 0x255;  // path 3 sends PACKED data
	const u32 from = mtgsThread.WritePos();
	Start(1, CHCR_NORMAL, 0x1000, 2);
	for (int i = 0; i < 6; ++i)
		Step(1);
	EXPECT_NE(0u, vifRegs(1).STAT & VIF_STAT_VGW);
	EXPECT_EQ(128u, Delay(EeEventVif1));
	EXPECT_TRUE(Path2DataSince(from).empty());
	EXPECT_TRUE(Running(1));

	gifPathStatus = 0x555;
	Run(1);
	EXPECT_EQ(16u, Path2DataSince(from).size());
	EXPECT_EQ(0u, vifRegs(1).STAT & VIF_STAT_VGW);
	EXPECT_FALSE(Running(1));
}

TEST_F(VifDmaTest, DownloadReadsWhatTheGsHoldsAndZeroesTheRest)
{
	GSreadFIFO2Fn* savedFifo2 = GSreadFIFO2;
	GSreadFIFOFn* savedFifo = GSreadFIFO;
	for (bool withFifo2 : {true, false})
	{
		SCOPED_TRACE(withFifo2 ? "GSreadFIFO2" : "GSreadFIFO");
		SetUp();
		GSreadFIFO2 = withFifo2 ? readFifo2 : nullptr;
		GSreadFIFO = readFifo;
		fifo2Calls = fifoCalls = fifo2Qwords = 0;
		std::memset(Ram(0x4000), 0xee, 6 * 16);
		vif1State.gsDownloadQwc = 4;
		Start(1, DMA_CHCR_STR, 0x4000, 6);
		Run(1);
		EXPECT_FALSE(Running(1));
		EXPECT_EQ(withFifo2 ? 1u : 0u, fifo2Calls);
		EXPECT_EQ(withFifo2 ? 4u : 0u, fifo2Qwords);
		EXPECT_EQ(withFifo2 ? 0u : 4u, fifoCalls);
		for (u32 q = 0; q < 6; ++q)
		{
			u64 lo;
			std::memcpy(&lo, Ram(0x4000 + 16 * q), 8);
			EXPECT_EQ(q < 4 ? 0x1111111111111111ull * (q + 1) : 0ull, lo) << q;
		}
		EXPECT_EQ(0u, vif1State.gsDownloadQwc);
		EXPECT_EQ(0u, vifRegs(1).STAT & VIF_STAT_FQC);
		EXPECT_EQ(0x4060u, Channel(DmaVif1).madr);
	}
	GSreadFIFO2 = savedFifo2;
	GSreadFIFO = savedFifo;
}

// A block never runs past the end of the region its address lies in: the rest comes from where
// the advanced address translates to.
TEST_F(VifDmaTest, BlocksStopAtTheEndOfTheirRegion)
{
	GSreadFIFO2Fn* savedFifo2 = GSreadFIFO2;
	GSreadFIFO2 = readFifo2;
	u8 romStart[32];
	std::memcpy(romStart, eeMemory + EEMEM_ROM, sizeof(romStart));

	// Reading: the second qword is read from the dummy area (zeros, NOPs), not from the ROM
	// behind RAM, which holds a VIFcode of its own here.
	const u32 lastRamQword = EEMEM_RAM_SIZE - 16;
	PutWords(lastRamQword, {VifCode(VifCmdStmod, 0, 1), 0, 0, 0});
	std::memset(eeMemory + EEMEM_DMA_DUMMY_READ, 0, 16);
	const u32 romCode = VifCode(VifCmdStmod, 0, 2);
	std::memcpy(eeMemory + EEMEM_ROM, &romCode, 4);
	Start(1, CHCR_NORMAL, lastRamQword, 2);
	Run(1);
	std::memcpy(eeMemory + EEMEM_ROM, romStart, 4);
	EXPECT_EQ(1u, vifRegs(1).MODE);
	EXPECT_FALSE(Running(1));

	// A download of 4 from two qwords before the end: two into RAM, two into the dummy write
	// area, nothing into the ROM.
	SetUp();
	fifo2Calls = fifo2Qwords = 0;
	vif1State.gsDownloadQwc = 4;
	std::memset(eeMemory + EEMEM_DMA_DUMMY_WRITE, 0xee, 32);
	Start(1, DMA_CHCR_STR, EEMEM_RAM_SIZE - 32, 4);
	Run(1);
	EXPECT_EQ(2u, fifo2Calls);
	EXPECT_EQ(4u, fifo2Qwords);
	EXPECT_EQ(0, std::memcmp(romStart, eeMemory + EEMEM_ROM, sizeof(romStart)));
	EXPECT_EQ(0x11u, *Ram(EEMEM_RAM_SIZE - 32));
	EXPECT_EQ(0x11u, eeMemory[EEMEM_DMA_DUMMY_WRITE]);
	EXPECT_FALSE(Running(1));

	// Unmapped space takes download data in the dummy write area; the read area stays.
	SetUp();
	std::memset(eeMemory + EEMEM_DMA_DUMMY_READ, 0, 16);
	vif1State.gsDownloadQwc = 1;
	Start(1, DMA_CHCR_STR, 0x08000000, 1);
	Run(1);
	EXPECT_EQ(0x11u, eeMemory[EEMEM_DMA_DUMMY_WRITE]);
	EXPECT_EQ(0u, eeMemory[EEMEM_DMA_DUMMY_READ]);
	GSreadFIFO2 = savedFifo2;
}

TEST_F(VifDmaTest, GuestProgramChainFillsVu1Memory)
{
	Watchdog watchdog(60, "the VIF guest program");
	GuestMachine machine("vif_guest");
	ASSERT_EQ(GuestMachine::Outcome::Done, machine.Run());
	EXPECT_EQ(0u, machine.ExitCode());
	EXPECT_EQ(2u, machine.ResultWord(14)) << "D_STAT bit 1";
	EXPECT_EQ(0x105u & ~DMA_CHCR_STR, machine.ResultWord(13) & 0xff);
	for (u32 i = 0; i < 8; ++i)
		EXPECT_EQ(0x11110000u + i, machine.ResultWord(i)) << i;
	for (u32 i = 8; i < 12; ++i)
		EXPECT_EQ(0xcafef00du, machine.ResultWord(i)) << i;
	EXPECT_EQ(0x66u, machine.ResultWord(12));
}

// The same download from the recording GS plug-in behind the GS thread: one GSreadFIFO2 call
// for the four qwords the GS holds, after the ring has drained.
TEST_F(VifDmaTest, DownloadReadsThePluginAfterTheRingDrains)
{
	Watchdog watchdog(60, "the VIF1 download from the GS thread");
	GsThreadSession gs;
	gs.ClearCalls();
	std::memset(Ram(0x4000), 0xee, 6 * 16);
	vif1State.gsDownloadQwc = 4;
	Start(1, DMA_CHCR_STR, 0x4000, 6);
	Run(1);
	EXPECT_FALSE(Running(1));
	EXPECT_EQ(std::vector<std::string>{"GSreadFIFO2 4"}, gs.Calls({"GSreadFIFO2", "GSreadFIFO"}));
	const std::vector<u8> zeros(6 * 16, 0);
	EXPECT_EQ(0, std::memcmp(zeros.data(), Ram(0x4000), zeros.size()));
}

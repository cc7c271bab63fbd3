// VIF1 draining the MFIFO ring behind fromSPR: blocks across the ring's end, what the ring
// holds, the empty-ring signal and the wake-up, tags inside and outside the ring, the finish;
// the test stream fed through the ring by fromSPR; and MSKPATH3 with the path-3 restart.
#include "ConsoleCapture.h"
#include "VifCodeMachine.h"

#include "ee/GifDma.h"
#include "ee/Intc.h"
#include "ee/SprDma.h"

#include <random>

namespace
{
const u32 RING = 0x100000;
const u32 RING_MASK = 0x3f0;  // 64 qwords
const u32 FROM_SPR = 0x1000d000;
const u32 D_STAT_MEIS = 1u << 14;
const u32 D_STAT_BEIS = 1u << 15;
const u32 CHCR_MFIFO = DMA_CHCR_STR | DMA_CHCR_DIR | (1u << 2);
const u32 CHCR_NORMAL_TO_VIF1 = DMA_CHCR_STR | DMA_CHCR_DIR;

class VifMfifoTest : public VifCodeMachine
{
protected:
	void SetUp() override
	{
		VifCodeMachine::SetUp();
		Reg(HW_D_CTRL) = 1 | (2u << 2);
		Reg(HW_D_RBOR) = RING;
		Reg(HW_D_RBSR) = RING_MASK;
		vif1MfifoQwc = 0;
		Channel(DmaVif1).chcr = CHCR_MFIFO;
	}

	static void PutWords(u32 addr, std::initializer_list<u32> words)
	{
		u32 i = 0;
		for (u32 w : words)
			std::memcpy(Ram(addr + 4 * i++), &w, 4);
	}
	static void SetProducer(u32 madr) { eeHwRegs.Word(FROM_SPR + 0x10) = madr; }
};
} // namespace

TEST_F(VifMfifoTest, BlockAcrossTheRingsEndGoesOnAtItsStart)
{
	DmaChannelRegs& ch = Channel(DmaVif1);
	PutWords(RING + RING_MASK - 16, {VifCode(VifCmdStrow), 1, 2, 3, 4, VifCode(VifCmdStmod, 0, 1), 0, 0});
	PutWords(RING, {VifCode(VifCmdMark, 0, 7), 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, VifCode(VifCmdStcycl, 0, 0x0203)});
	ch.madr = RING + RING_MASK - 16;
	ch.qwc = 6;
	ch.tadr = RING + 0x200;
	SetProducer(RING + 0x300);
	vif1MfifoQwc = 10;
	vif1State.progress = 1;
	vif1MfifoEventHandler();
	EXPECT_EQ((std::vector<u32>{1, 2, 3, 4}), std::vector<u32>(vif1State.row, vif1State.row + 4));
	EXPECT_EQ(1u, vifRegs(1).MODE);
	EXPECT_EQ(7u, vifRegs(1).MARK);
	EXPECT_EQ(0x0203u, vifRegs(1).CYCLE);
	EXPECT_EQ(RING + 64, ch.madr);
	EXPECT_EQ(0u, ch.qwc);
	EXPECT_EQ(4u, vif1MfifoQwc);
	EXPECT_TRUE(Pending(EeEventVif1Mfifo));
	EXPECT_EQ(12u, Delay(EeEventVif1Mfifo));  // 24 words
}

TEST_F(VifMfifoTest, BlockTakesWhatTheRingHoldsAndTheRestLater)
{
	DmaChannelRegs& ch = Channel(DmaVif1);
	ch.madr = RING;
	ch.qwc = 6;
	ch.tadr = RING + 0x200;
	SetProducer(RING + 0x300);
	vif1MfifoQwc = 2;
	vif1State.progress = 1;
	vif1MfifoEventHandler();
	EXPECT_EQ(4u, ch.qwc);
	EXPECT_EQ(RING + 32, ch.madr);
	EXPECT_EQ(0u, vif1MfifoQwc);
	vif1MfifoStep(4);
	vif1MfifoEventHandler();
	EXPECT_EQ(0u, ch.qwc);
	EXPECT_EQ(RING + 96, ch.madr);
}

TEST_F(VifMfifoTest, AnEmptyRingIsSignalledOnceAndNewDataWakesVif1)
{
	for (bool timingHack : {false, true})
	{
		SCOPED_TRACE(timingHack);
		SetUp();
		emuConfig.gamefixes.Set(timingHack, Gamefix_EETiming);
		Channel(DmaVif1).tadr = RING + 0x40;
		SetProducer(RING + 0x40);
		vifRegs(1).STAT |= 5u << 24;
		vif1MfifoEventHandler();
		EXPECT_NE(0u, Reg(HW_D_STAT) & D_STAT_MEIS);
		EXPECT_EQ(0u, vifRegs(1).STAT & VIF_STAT_FQC);
		EXPECT_FALSE(Pending(EeEventVif1Mfifo));
		Reg(HW_D_STAT) = 0;
		vif1MfifoEventHandler();
		EXPECT_EQ(0u, Reg(HW_D_STAT) & D_STAT_MEIS) << "said once per wait";

		vif1MfifoStep(3);
		EXPECT_EQ(3u, vif1MfifoQwc);
		EXPECT_EQ(16u, (vifRegs(1).STAT & VIF_STAT_FQC) >> 24);
		EXPECT_TRUE(Pending(EeEventVif1Mfifo));
		EXPECT_EQ(timingHack ? 8u : 4u, Delay(EeEventVif1Mfifo));
	}
}

TEST_F(VifMfifoTest, TagsMoveTadrAsTheRingAsks)
{
	struct TagCase
	{
		const char* what;
		u32 word0, word1;
		u32 tadr, madr;  // after the step
		const char* message = nullptr;
	};
	const u32 at = RING + RING_MASK;  // the ring's last qword: the next one wraps
	const TagCase cases[] = {
		{"CNT wraps past the ring's end", (DmaTagCnt << 28) | 2, 0, RING + 32, RING, nullptr},
		{"NEXT outside the ring is followed and named", (DmaTagNext << 28) | 1, 0x200000, 0x200000, RING,
			"Next tag = 200000 outside ring 100000 size 3f0"},
		{"REF keeps its data address outside the ring", (DmaTagRef << 28) | 1, 0x300000, RING, 0x300000, nullptr},
		{"CALL is read again", (DmaTagCall << 28) | 1, 0x2000, at, 0x2000, nullptr},
		{"RET is read again", (DmaTagRet << 28) | 1, 0, at, 0, nullptr},
		{"END wraps too", (DmaTagEnd << 28) | 1, 0, RING + 16, RING, nullptr},
	};
	for (const TagCase& c : cases)
	{
		SCOPED_TRACE(c.what);
		SetUp();
		PutWords(at, {c.word0, c.word1, 0, 0});
		Channel(DmaVif1).tadr = at;
		SetProducer(RING + 0x100);
		vif1MfifoQwc = 8;
		ConsoleCapture console;
		vif1MfifoStep(0);
		EXPECT_EQ(c.tadr, Channel(DmaVif1).tadr);
		EXPECT_EQ(c.madr, Channel(DmaVif1).madr);
		EXPECT_EQ(7u, vif1MfifoQwc);
		EXPECT_EQ(1u, vif1State.progress & 1u);
		if (c.message)
		{
			EXPECT_TRUE(console.Contains(c.message));
		}
	}

	// REF data comes from outside the ring, neither wrapped nor counted.
	SetUp();
	PutWords(0x300000, {VifCode(VifCmdStmod, 0, 2), 0, 0, 0});
	PutWords(at, {(DmaTagRef << 28) | 1, 0x300000, 0, 0});
	Channel(DmaVif1).tadr = at;
	SetProducer(RING + 0x100);
	vif1MfifoQwc = 8;
	vif1MfifoStep(0);
	vif1MfifoEventHandler();
	EXPECT_EQ(2u, vifRegs(1).MODE);
	EXPECT_EQ(0x300010u, Channel(DmaVif1).madr);
	EXPECT_EQ(7u, vif1MfifoQwc);
}

TEST_F(VifMfifoTest, UnmappedTagAddressIsABusErrorAndIsTriedAgain)
{
	Channel(DmaVif1).tadr = 0x18000000;
	SetProducer(RING);
	vif1MfifoQwc = 4;
	ConsoleCapture console;
	vif1MfifoStep(0);
	EXPECT_TRUE(console.Contains("Vif1 Tag BUSERR"));
	EXPECT_NE(0u, Reg(HW_D_STAT) & D_STAT_BEIS);
	EXPECT_EQ(0x18000000u, Channel(DmaVif1).tadr);
	EXPECT_EQ(0u, vif1State.progress & 1u);
	EXPECT_EQ(4u, vif1MfifoQwc);
}

TEST_F(VifMfifoTest, FinishedChainStopsTheChannelAndEventOneRoutesHere)
{
	vif1State.done = 1;
	Channel(DmaVif1).tadr = RING + 0x20;
	SetProducer(RING + 0x40);
	vif1MfifoEventHandler();
	EXPECT_EQ(0u, Channel(DmaVif1).chcr & DMA_CHCR_STR);
	EXPECT_NE(0u, Reg(HW_D_STAT) & 2u);

	// Event 1 with MFD 2 runs this handler, warning about a channel in normal mode.
	SetUp();
	Channel(DmaVif1).chcr = DMA_CHCR_STR | DMA_CHCR_DIR;
	vif1State.done = 1;
	ConsoleCapture console;
	vif1EventHandler();
	EXPECT_TRUE(console.Contains("MFIFO mode is normal (which isn't normal here)! 101"));
	EXPECT_NE(0u, Reg(HW_D_STAT) & 2u);
}

// The test stream as a chain of CNT tags (every other one with a qword of data, the rest empty
// with the data after the next tag), written into a 16-qword ring by fromSPR in pieces of 1 to
// 5 qwords, as fast as VIF1 drains it.
TEST_F(VifMfifoTest, TheTestStreamThroughTheRingEndsAsThroughNormalDma)
{
	const std::vector<u32> s = VifTestStream();
	const u32 streamQwords = static_cast<u32>(s.size() / 4);

	std::memcpy(Ram(0x20000), s.data(), s.size() * 4);
	u32 from = mtgsThread.WritePos();
	Channel(DmaVif1).madr = 0x20000;
	Channel(DmaVif1).qwc = streamQwords;
	Reg(HW_D_CTRL) = 1;
	Channel(DmaVif1).chcr = 0;
	vtlbWrite32(Kseg1(dmaChannelBase[DmaVif1]), CHCR_NORMAL_TO_VIF1);
	int interrupts = 0;
	for (int events = 0; (Channel(DmaVif1).chcr & DMA_CHCR_STR) && events < 2000; ++events)
	{
		eeRegs.pendingEvents &= ~(1u << EeEventVif1);
		vif1EventHandler();
		interrupts += TakeRaised();
	}
	const VifStreamOutcome normal = CaptureSince(interrupts, from);

	SetUp();
	Reg(HW_D_RBSR) = 0xf0;  // 16 qwords
	std::vector<u32> chain;
	for (u32 q = 0, k = 0; q < streamQwords; ++k)
	{
		const u32 n = std::min<u32>(1 + k % 3, streamQwords - q);
		const u32 tag[4] = {n | (DmaTagCnt << 28), 0, 0, 0};
		chain.insert(chain.end(), tag, tag + 4);
		chain.insert(chain.end(), s.begin() + 4 * q, s.begin() + 4 * (q + n));
		q += n;
	}
	const u32 end[4] = {DmaTagEnd << 28, 0, 0, 0};
	chain.insert(chain.end(), end, end + 4);
	const u32 chainQwords = static_cast<u32>(chain.size() / 4);
	ASSERT_LE(chainQwords * 16, 0x4000u);
	std::memcpy(Spr(0), chain.data(), chain.size() * 4);

	from = mtgsThread.WritePos();
	Channel(DmaVif1).tadr = RING;
	Channel(DmaVif1).qwc = 0;
	SetProducer(RING);
	Channel(DmaVif1).chcr = 0;
	vtlbWrite32(Kseg1(dmaChannelBase[DmaVif1]), CHCR_MFIFO);
	std::mt19937 random(41);
	u32 fed = 0;
	interrupts = 0;
	for (int rounds = 0; (Channel(DmaVif1).chcr & DMA_CHCR_STR) && rounds < 20000; ++rounds)
	{
		// A full ring would look empty (the write position back at TADR): one qword stays free.
		const u32 room = 15 - vif1MfifoQwc;
		const u32 piece = std::min<u32>({1 + random() % 5, room, chainQwords - fed});
		if (piece > 0 && !(Reg(FROM_SPR) & DMA_CHCR_STR))
		{
			Reg(FROM_SPR + 0x80) = fed * 16;
			Reg(FROM_SPR + 0x20) = piece;
			vtlbWrite32(Kseg1(FROM_SPR), DMA_CHCR_STR);
			fed += piece;
		}
		RunEvents(EeEventFromSpr, spr0EventHandler, 4);
		const bool pending = Pending(EeEventVif1Mfifo) || Pending(EeEventVif1);
		eeRegs.pendingEvents &= ~((1u << EeEventVif1Mfifo) | (1u << EeEventVif1));
		if (pending)
			vif1MfifoEventHandler();
		interrupts += TakeRaised();
	}
	EXPECT_EQ(chainQwords, fed);
	EXPECT_EQ(0u, Channel(DmaVif1).chcr & DMA_CHCR_STR);
	VifExpectSameOutcome(normal, CaptureSince(interrupts, from));
}

TEST_F(VifMfifoTest, Path3MaskRecordsAndItsReleaseRestartsTheGif)
{
	u32& gifStat = Reg(HW_GIF_STAT);
	const u32 mask1 = VifCode(VifCmdMskpath3, 0, 0x8000);
	const u32 mask0 = VifCode(VifCmdMskpath3, 0, 0);

	// Mask 1 through the FIFO port (channel idle): M3P and PATH3MASK, nothing else.
	auto throughFifo = [](u32 code) {
		R5900Quad q = {};
		q.UL[0] = code;
		vtlbWrite128(Kseg1(VIF1_FIFO), &q);
	};
	Channel(DmaVif1).chcr = 0;
	throughFifo(mask1);
	EXPECT_EQ(1u, vifRegs(1).PATH3MASK);
	EXPECT_EQ(2u, gifStat & 2u);
	EXPECT_EQ(0u, eeRegs.pendingEvents);

	// Mask 0 with no path-3 transfer queued (P3Q clear) restarts nothing, not even a GIF channel
	// that runs with a SIGNAL held.
	Channel(DmaGif).chcr = DMA_CHCR_STR;
	Channel(DmaGif).qwc = 0;
	gifChainDone = 1;
	gsSignalQueued = 1;
	throughFifo(mask0);
	EXPECT_EQ(0u, vifRegs(1).PATH3MASK);
	EXPECT_EQ(0u, gifStat & 2u);
	EXPECT_EQ(0u, eeRegs.pendingEvents);
	EXPECT_NE(0u, Channel(DmaGif).chcr & DMA_CHCR_STR);
	Channel(DmaGif).chcr = 0;
	gifChainDone = 0;
	gsSignalQueued = 0;
	throughFifo(mask1);
	ASSERT_EQ(1u, vifRegs(1).PATH3MASK);

	// Mask 0 with path 3 waiting and a SIGNAL held: the GIF event comes after 128.
	gifStat |= 1u << 6;  // P3Q
	gsSignalQueued = 1;
	throughFifo(mask0);
	EXPECT_EQ(0u, vifRegs(1).PATH3MASK);
	EXPECT_EQ(0u, gifStat & 2u);
	EXPECT_TRUE(Pending(EeEventGif));
	EXPECT_EQ(128u, Delay(EeEventGif));

	// A deferred change: the VIF1 event applies it and comes back after 8 cycles; the MFIFO
	// event applies it and goes on.
	SetUp();
	Reg(HW_D_CTRL) = 1;
	Channel(DmaVif1).chcr = DMA_CHCR_STR | DMA_CHCR_DIR;
	vif1Path3MaskPending = 0x11;
	vif1EventHandler();
	EXPECT_EQ(1u, vifRegs(1).PATH3MASK);
	EXPECT_EQ(8u, Delay(EeEventVif1));
	SetUp();
	vif1Path3MaskPending = 0x11;
	vif1State.done = 1;
	vif1MfifoEventHandler();
	EXPECT_EQ(1u, vifRegs(1).PATH3MASK);
	EXPECT_EQ(0u, Channel(DmaVif1).chcr & DMA_CHCR_STR) << "went on to the finish";
}

TEST_F(VifMfifoTest, ResetUnderTheMaskFinishesTheHeldGifTransfer)
{
	u32& gifStat = Reg(HW_GIF_STAT);
	vifRegs(1).PATH3MASK = 1;
	gifStat |= 2u | (3u << 24);
	gifPathStatus = 0x555;
	Channel(DmaGif).chcr = DMA_CHCR_STR;
	Channel(DmaGif).qwc = 0;
	gifChainDone = 1;
	gsRegister32(GS_CSR) = (gsRegister32(GS_CSR) & ~(3u << 14)) | (1u << 15);
	vtlbWrite32(Kseg1(VIF1_REGISTER_BASE + VifRegFbrst), VIF_FBRST_RST);
	EXPECT_EQ(0u, Channel(DmaGif).chcr & DMA_CHCR_STR);
	EXPECT_EQ(0u, gifStat & (0x1fu << 24));
	EXPECT_EQ(1u << 14, gsRegister32(GS_CSR) & (3u << 14));
	EXPECT_NE(0u, Reg(HW_D_STAT) & 4u);
	EXPECT_EQ(0u, gifStat & 2u);
	EXPECT_EQ(0u, vifRegs(1).PATH3MASK);
}

TEST_F(VifMfifoTest, LiftingTheMaskSendsTheWaitingGifPacketsAfterTheDirectOnes)
{
	// A GIF transfer waits for path 3 (P3Q) while the mask is up.
	Reg(HW_D_CTRL) = 1;
	vifRegs(1).PATH3MASK = 1;
	Reg(HW_GIF_STAT) |= 2u | (1u << 6);
	const GifQword image = GifTag(1, true, 2, 0, 0);
	std::memcpy(Ram(0x8000), &image, 16);
	FillQwords(Ram(0x8010), 0x300, 1);
	Channel(DmaGif).madr = 0x8000;
	Channel(DmaGif).qwc = 2;
	Channel(DmaGif).chcr = DMA_CHCR_STR;
	gifChainDone = 1;

	// VIF1, fed through its FIFO (no channel running), sends a DIRECT packet, then lifts the mask.
	Channel(DmaVif1).chcr = 0;
	const u32 from = mtgsThread.WritePos();
	const GifQword direct = GifTag(0, true, 2, 0, 0);
	const u32 words[6] = {VifCode(VifCmdDirect, 0, 1), direct.word[0], direct.word[1], direct.word[2], direct.word[3],
		VifCode(VifCmdMskpath3, 0, 0)};
	Feed(1, std::vector<u32>(words, words + 6), {});
	EXPECT_EQ(0u, vifRegs(1).PATH3MASK);
	EXPECT_EQ(0u, Reg(HW_GIF_STAT) & 2u);
	// Path 2, idle again, gives up the GIF as VIF1's next event or FIFO write would.
	vifReleasePath2(false);
	RunEvents(EeEventGif, gifDmaEventHandler, 8);

	std::vector<std::pair<u32, u32>> packets;
	for (u32 pos = from; pos != mtgsThread.WritePos();)
	{
		const u32 command = mtgsRing[pos].word[0];
		const u32 size = command <= MtgsPath3Data ? mtgsRing[pos].word[1] : 0;
		if (command <= MtgsPath3Data)
			packets.push_back({command, size});
		pos = (pos + 1 + size) & MtgsRingMask;
	}
	const std::vector<std::pair<u32, u32>> expected = {{MtgsPath2Data, 1}, {MtgsPath3Data, 1}, {MtgsPath3Data, 1}};
	EXPECT_EQ(expected, packets);
	EXPECT_EQ(0u, Channel(DmaGif).chcr & DMA_CHCR_STR);
}

// A ring laid across the end of main RAM: the words up to the end come from RAM, the rest from
// where the next address translates to, never from the ROM behind RAM.
TEST_F(VifMfifoTest, RingDataStopsAtTheEndOfItsRegion)
{
	const u32 base = EEMEM_RAM_SIZE - 0x100;
	Reg(HW_D_RBOR) = base;
	Reg(HW_D_RBSR) = 0x3f0;
	u8 rom[16];
	std::memcpy(rom, eeMemory + EEMEM_ROM, 16);
	const u32 romWords[4] = {VifCode(VifCmdStmod, 0, 3), 0, 0, 0};
	std::memcpy(eeMemory + EEMEM_ROM, romWords, 16);
	std::memset(eeMemory + EEMEM_DMA_DUMMY_READ, 0, 16);
	PutWords(EEMEM_RAM_SIZE - 32, {VifCode(VifCmdStmod, 0, 1), 0, 0, 0, 0, 0, 0, 0});
	DmaChannelRegs& ch = Channel(DmaVif1);
	ch.madr = EEMEM_RAM_SIZE - 32;
	ch.qwc = 4;
	ch.tadr = base + 0x200;
	SetProducer(base + 0x300);
	vif1MfifoQwc = 8;
	vif1State.progress = 1;
	vif1MfifoEventHandler();
	EXPECT_EQ(2u, ch.qwc);
	vif1MfifoEventHandler();
	std::memcpy(eeMemory + EEMEM_ROM, rom, 16);
	EXPECT_EQ(0u, ch.qwc);
	EXPECT_EQ(1u, vifRegs(1).MODE);
}

// FIFO writes can leave a stall three words into a qword: a TTE tag in the ring passes none.
TEST_F(VifMfifoTest, TteTagPassesNothingPastAStallOffsetOfThree)
{
	Channel(DmaVif1).chcr = CHCR_MFIFO | DMA_CHCR_TTE;
	PutWords(RING, {(DmaTagCnt << 28) | 1, 0, VifCode(VifCmdStmod, 0, 3), VifCode(VifCmdStmod, 0, 3)});
	Channel(DmaVif1).tadr = RING;
	SetProducer(RING + 0x100);
	vif1MfifoQwc = 4;
	vif1State.stalled = 1;
	vif1State.stallOffset = 3;
	vif1MfifoStep(0);
	EXPECT_EQ(0u, vifRegs(1).MODE);
	EXPECT_EQ(RING + 32, Channel(DmaVif1).tadr);
	EXPECT_EQ(1u, Channel(DmaVif1).qwc);
}

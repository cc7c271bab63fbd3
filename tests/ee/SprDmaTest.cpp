// fromSPR and toSPR started through their CHCR: normal, chain and interleave transfers, the
// event timing, completion with CIS8/CIS9 and the DMAC interrupt, the MFIFO feed, and copies
// that would leave RAM, the scratchpad or the ring.
#include "ConsoleCapture.h"
#include "DmaTestMachine.h"

#include "ee/GifDma.h"
#include "ee/SprDma.h"
#include "ee/Vtlb.h"
#include "iop/IopMemory.h"
#include "vif/Vif.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
const u32 FROM_SPR = 0x1000d000;
const u32 TO_SPR = 0x1000d400;
const u32 CHCR_NORMAL = 0x100;
const u32 CHCR_CHAIN = 0x104;
const u32 CHCR_INTERLEAVE = 0x108;

class SprDmaTest : public DmaTestMachine
{
protected:
	void SetUp() override
	{
		DmaTestMachine::SetUp();
		spr0Finished = spr1Finished = 0;
		spr0MfifoPending = 0;
		gifMfifoQwc = 0;
		gifMfifoState = 0;
		vif1MfifoQwc = 0;
	}

	// The channel's registers, then its CHCR through the memory map (the DMAC starts it).
	void Start(u32 base, u32 chcr, u32 madr, u32 qwc, u32 sadr, u32 tadr = 0)
	{
		Reg(base + 0x10) = madr;
		Reg(base + 0x20) = qwc;
		Reg(base + 0x30) = tadr;
		Reg(base + 0x80) = sadr;
		vtlbWrite32(Kseg1(base), chcr);
	}

	// The hardware reset again, for each row of a table, with the DMAC running.
	void ResetHardware()
	{
		eeHwRegistersReset();
		Reg(HW_D_CTRL) = 1;
		eeRegs.pendingEvents = 0;
	}

	int RunFromSpr() { return RunEvents(EeEventFromSpr, spr0EventHandler); }
	int RunToSpr() { return RunEvents(EeEventToSpr, spr1EventHandler); }
};
} // namespace

TEST_F(SprDmaTest, NormalFromSprMovesTheBlockAndFinishesAtTheNextEventWithTheInterrupt)
{
	for (bool timingHack : {false, true})
	{
		SCOPED_TRACE(timingHack);
		eeHwRegistersReset();
		Reg(HW_D_CTRL) = 1;
		Reg(HW_D_STAT) = 1u << 24;  // CIM8
		eeRegs.pendingEvents = 0;
		emuConfig.gamefixes.Set(timingHack, Gamefix_EETiming);
		FillQwords(Spr(0), 0, 0x100);
		std::memset(Ram(0x10000), 0, 0x1000);
		Start(FROM_SPR, CHCR_NORMAL, 0x10000, 0x100, 0);
		EXPECT_EQ(0, std::memcmp(Ram(0x10000), Spr(0), 0x1000));
		ASSERT_TRUE(Pending(EeEventFromSpr));
		EXPECT_EQ(timingHack ? 8u : 128u, Delay(EeEventFromSpr));
		EXPECT_EQ(0x11000u, Reg(FROM_SPR + 0x10));
		EXPECT_EQ(0u, Reg(FROM_SPR + 0x20));
		EXPECT_EQ(0x1000u, Reg(FROM_SPR + 0x80));
		eeNextEventCycle = eeRegs.cycle + HW_TEST_NEXT_EVENT;
		EXPECT_EQ(1, RunFromSpr());
		EXPECT_EQ(0u, Reg(FROM_SPR) & DMA_CHCR_STR);
		EXPECT_EQ(1u << 8, Reg(HW_D_STAT) & (1u << 8));
		EXPECT_EQ(4u, NextEventDistance()) << "the DMAC interrupt";
	}
}

TEST_F(SprDmaTest, NormalToSprFillsTheScratchpadAndSetsCis9)
{
	FillQwords(Ram(0x20000), 7, 6);
	Start(TO_SPR, CHCR_NORMAL, 0x20000, 6, 0x100);
	EXPECT_EQ(0, std::memcmp(Spr(0x100), Ram(0x20000), 6 * 16));
	EXPECT_EQ(3u, Delay(EeEventToSpr));
	EXPECT_EQ(1, RunToSpr());
	EXPECT_EQ(0u, Reg(TO_SPR) & DMA_CHCR_STR);
	EXPECT_EQ(1u << 9, Reg(HW_D_STAT) & (1u << 9));
}

TEST_F(SprDmaTest, FromSprChainEndsAtEndOrAtAnIrqTagOnlyWithTie)
{
	struct ChainCase
	{
		const char* what;
		u32 chcr;
		u32 events;    // handler runs until STR clears
		u32 blocks;    // blocks that reached RAM
	};
	// Tags at scratchpad 0: CNT (IRQ) 2 qwords to 0x30000, CNT 1 qword to 0x31000, END 1 to 0x32000.
	const ChainCase cases[] = {
		{"IRQ ignored without TIE", CHCR_CHAIN, 4, 3},
		{"IRQ with TIE ends the chain", CHCR_CHAIN | DMA_CHCR_TIE, 2, 1},
	};
	for (const ChainCase& c : cases)
	{
		SCOPED_TRACE(c.what);
		ResetHardware();
		std::memset(Ram(0x30000), 0, 0x3000);
		PutTag(Spr(0x000), DmaTagCnt, 2, 0x30000, true);
		FillQwords(Spr(0x010), 100, 2);
		PutTag(Spr(0x030), DmaTagCnt, 1, 0x31000);
		FillQwords(Spr(0x040), 200, 1);
		PutTag(Spr(0x050), DmaTagEnd, 1, 0x32000);
		FillQwords(Spr(0x060), 300, 1);
		Start(FROM_SPR, c.chcr, 0, 0, 0);
		EXPECT_EQ(static_cast<int>(c.events), RunFromSpr() + 1);
		EXPECT_EQ(0u, Reg(FROM_SPR) & DMA_CHCR_STR);
		EXPECT_EQ(0, std::memcmp(Ram(0x30000), Spr(0x010), 32));
		const u8 zero[16] = {};
		EXPECT_EQ(c.blocks == 3, std::memcmp(Ram(0x31000), Spr(0x040), 16) == 0);
		EXPECT_EQ(c.blocks == 3, std::memcmp(Ram(0x32000), Spr(0x060), 16) == 0);
		if (c.blocks == 1)
		{
			EXPECT_EQ(0, std::memcmp(Ram(0x31000), zero, 16));
		}
	}
}

TEST_F(SprDmaTest, ToSprChainWithTteLandsEachTagBeforeItsData)
{
	// REF 2 qwords from 0x41000, then END with 1 qword following the tag.
	PutTag(Ram(0x40000), DmaTagRef, 2, 0x41000, false, 0xaaaa);
	PutTag(Ram(0x40010), DmaTagEnd, 1, 0, false, 0xbbbb);
	FillQwords(Ram(0x40020), 50, 1);
	FillQwords(Ram(0x41000), 60, 2);
	Start(TO_SPR, CHCR_CHAIN | DMA_CHCR_TTE, 0, 0, 0, 0x40000);
	RunToSpr();
	EXPECT_EQ(0u, Reg(TO_SPR) & DMA_CHCR_STR);
	EXPECT_EQ(0, std::memcmp(Spr(0x00), Ram(0x40000), 16)) << "first tag";
	EXPECT_EQ(0, std::memcmp(Spr(0x10), Ram(0x41000), 32));
	EXPECT_EQ(0, std::memcmp(Spr(0x30), Ram(0x40010), 16)) << "second tag";
	EXPECT_EQ(0, std::memcmp(Spr(0x40), Ram(0x40020), 16));
	EXPECT_EQ(0x50u, Reg(TO_SPR + 0x80));
}

// A chain started with QWC set carries its tag's ID in CHCR: after an END or REFE tag that block
// is the last, any other ID goes on with the tag at TADR.
TEST_F(SprDmaTest, ToSprChainStartedWithABlockEndsAfterItOnlyForEndAndRefe)
{
	const struct
	{
		const char* what;
		u32 id;
		bool goesOn;
	} cases[] = {{"REFE", DmaTagRefe, false}, {"END", DmaTagEnd, false}, {"CNT", DmaTagCnt, true}};
	for (const auto& c : cases)
	{
		SCOPED_TRACE(c.what);
		ResetHardware();
		std::memset(Spr(0), 0, 0x40);
		FillQwords(Ram(0x42000), 70, 2);
		// What a chain that goes on reads: one more qword, then the end.
		PutTag(Ram(0x43000), DmaTagCnt, 1, 0);
		FillQwords(Ram(0x43010), 80, 1);
		PutTag(Ram(0x43020), DmaTagEnd, 0, 0);
		Start(TO_SPR, CHCR_CHAIN | (c.id << 28), 0x42000, 2, 0, 0x43000);
		RunToSpr();
		EXPECT_EQ(0u, Reg(TO_SPR) & DMA_CHCR_STR);
		EXPECT_EQ(1u << 9, Reg(HW_D_STAT) & (1u << 9));
		EXPECT_EQ(0, std::memcmp(Spr(0), Ram(0x42000), 32));
		const u8 zero[16] = {};
		EXPECT_EQ(0, std::memcmp(Spr(0x20), c.goesOn ? Ram(0x43010) : zero, 16));
		EXPECT_EQ(c.goesOn ? 0x43020u : 0x43000u, Reg(TO_SPR + 0x30)) << "at the END tag, or untouched";
	}
}

TEST_F(SprDmaTest, InterleaveMovesTqwcBlocksAndSkipsSqwc)
{
	Reg(HW_D_SQWC) = (2u << 16) | 1;
	FillQwords(Spr(0), 0, 6);
	std::memset(Ram(0x50000), 0xee, 9 * 16);
	Start(FROM_SPR, CHCR_INTERLEAVE, 0x50000, 6, 0);
	EXPECT_EQ(0x50000u + 9 * 16, Reg(FROM_SPR + 0x10));
	EXPECT_EQ(0u, Reg(FROM_SPR + 0x20));
	EXPECT_EQ(3u, Delay(EeEventFromSpr));
	u8 skipped[16];
	std::memset(skipped, 0xee, 16);
	for (u32 block = 0; block < 3; ++block)
	{
		EXPECT_EQ(0, std::memcmp(Ram(0x50000 + block * 48), Spr(block * 32), 32)) << block;
		EXPECT_EQ(0, std::memcmp(Ram(0x50000 + block * 48 + 32), skipped, 16)) << block;
	}
	RunFromSpr();
	EXPECT_EQ(1u << 8, Reg(HW_D_STAT) & (1u << 8));
}

TEST_F(SprDmaTest, MfifoFeedWrapsAtTheRingsEndAndTellsTheGifInTheSameEvent)
{
	// A ring of 64 qwords at 0x100000; the write starts at its last 4.
	Reg(HW_D_CTRL) = 1 | (3u << 2);
	Reg(HW_D_RBOR) = 0x100000;
	Reg(HW_D_RBSR) = 0x3f0;
	FillQwords(Spr(0), 0, 10);
	Start(FROM_SPR, CHCR_NORMAL, 0x1003c0, 10, 0);
	EXPECT_EQ(0, std::memcmp(Ram(0x1003c0), Spr(0), 4 * 16));
	EXPECT_EQ(0, std::memcmp(Ram(0x100000), Spr(0x40), 6 * 16));
	EXPECT_EQ(10, gifMfifoQwc);
	EXPECT_EQ(0, spr0MfifoPending);
	EXPECT_EQ(0x100060u, Reg(FROM_SPR + 0x10));
	// The same feed with MFD 2 goes to VIF1.
	Reg(HW_D_CTRL) = 1 | (2u << 2);
	Reg(FROM_SPR) = 0;
	Start(FROM_SPR, CHCR_NORMAL, 0x100060, 3, 0);
	EXPECT_EQ(3u, vif1MfifoQwc);
}

TEST_F(SprDmaTest, CopiesStayInsideRamTheScratchpadAndTheRing)
{
	ConsoleCapture console;
	u8 rom[16];
	std::memcpy(rom, eeMemory + EEMEM_ROM, 16);

	// 0xffff qwords from one qword before RAM's end: only that qword is copied.
	FillQwords(Spr(0), 0, 1);
	Start(FROM_SPR, CHCR_NORMAL, 0x01fffff0, 0xffff, 0);
	EXPECT_EQ(0, std::memcmp(Ram(0x01fffff0), Spr(0), 16));
	EXPECT_EQ(0, std::memcmp(eeMemory + EEMEM_ROM, rom, 16));
	RunFromSpr();
	Start(TO_SPR, CHCR_NORMAL, 0x01fffff0, 0xffff, 0x100);
	EXPECT_EQ(0, std::memcmp(Spr(0x100), Ram(0x01fffff0), 16));
	RunToSpr();

	// A block at scratchpad 0x3ff0 continues at the scratchpad's start.
	FillQwords(Spr(0x3ff0), 40, 1);
	FillQwords(Spr(0), 41, 3);
	Start(FROM_SPR, CHCR_NORMAL, 0x60000, 4, 0x3ff0);
	EXPECT_EQ(0, std::memcmp(Ram(0x60000), Spr(0x3ff0), 16));
	EXPECT_EQ(0, std::memcmp(Ram(0x60010), Spr(0), 48));
	RunFromSpr();

	// A ring reaching past RAM is refused: nothing is written.
	Reg(HW_D_CTRL) = 1 | (3u << 2);
	Reg(HW_D_RBOR) = 0x01fff000;
	Reg(HW_D_RBSR) = 0xfff0;
	console.Clear();
	Start(FROM_SPR, CHCR_NORMAL, 0x01fff000, 0x1000, 0);
	EXPECT_TRUE(console.Contains("*ORVEX*: DMA error: 01fff000"));
	EXPECT_EQ(0, std::memcmp(eeMemory + EEMEM_ROM, rom, 16));
}

// A size mask with bits 4-31 set describes a ring of 4 GB, not one of 0 bytes: it reaches past
// RAM and is refused, however far MADR points (0x02880000 is the IOP RAM behind EE memory).
TEST_F(SprDmaTest, MfifoRingOfEveryMaskBitIsRefused)
{
	FillQwords(Spr(0), 0x600, 2);
	const std::vector<u8> iopBefore(iopRam, iopRam + IOP_MEMORY_BLOCK_SIZE);
	const std::vector<u8> eeBefore(eeMemory + EEMEM_ROM, eeMemory + EEMEM_SIZE);
	for (u32 rbsr : {0xfffffff0u, 0xffffffffu})
		for (u32 madr : {0x02880000u, 0x40000000u})
		{
			SCOPED_TRACE(testing::Message() << std::hex << "D_RBSR " << rbsr << " MADR " << madr);
			ResetHardware();
			Reg(HW_D_CTRL) = 0xd;  // DMAE, the GIF drains the ring
			Reg(HW_D_RBOR) = 0;
			Reg(HW_D_RBSR) = rbsr;
			ConsoleCapture console;
			Start(FROM_SPR, CHCR_NORMAL, madr, 2, 0);
			EXPECT_TRUE(console.Contains("*ORVEX*: DMA error: 00000000"));
			EXPECT_EQ(0, std::memcmp(iopRam, iopBefore.data(), iopBefore.size()));
			EXPECT_EQ(0, std::memcmp(eeMemory + EEMEM_ROM, eeBefore.data(), eeBefore.size()));
			RunFromSpr();
			EXPECT_EQ(0u, Reg(FROM_SPR) & DMA_CHCR_STR);
		}
}

TEST_F(SprDmaTest, VuDataWindowsTakeBlocksUpToTheirEnd)
{
	// VU1 data: 16 KB contiguous; a block from its last qword but one stops at its end.
	FillQwords(Spr(0), 0, 4);
	u8* vu1Data = vtlbPhysicalHost(0x1100c000);
	ASSERT_NE(nullptr, vu1Data);
	Start(FROM_SPR, CHCR_NORMAL, 0x1100ffe0, 0xffff, 0);
	EXPECT_EQ(0, std::memcmp(vu1Data + 0x3fe0, Spr(0), 32));
	RunFromSpr();
	// VU0 data (4 KB, mirrored): a block runs to the end of one mirror only.
	u8* vu0Data = vtlbPhysicalHost(0x11004000);
	ASSERT_NE(nullptr, vu0Data);
	std::memset(vu0Data, 0, 16);
	Start(FROM_SPR, CHCR_NORMAL, 0x11004ff0, 4, 0);
	EXPECT_EQ(0, std::memcmp(vu0Data + 0xff0, Spr(0), 16));
	const u8 zero[16] = {};
	EXPECT_EQ(0, std::memcmp(vu0Data, zero, 16)) << "the mirror's start is not written";
}

TEST_F(SprDmaTest, FailedBlockStillFinishesAtTheNextEvent)
{
	ConsoleCapture console;
	Start(FROM_SPR, CHCR_NORMAL, 0x12000000, 4, 0);
	EXPECT_TRUE(console.Contains("*ORVEX*: DMA error: 12000000"));
	ASSERT_TRUE(Pending(EeEventFromSpr));
	EXPECT_EQ(0u, Delay(EeEventFromSpr));
	EXPECT_EQ(1, RunFromSpr());
	EXPECT_EQ(0u, Reg(FROM_SPR) & DMA_CHCR_STR);
}

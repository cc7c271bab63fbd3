// The IOP DMA channels served by the IOP core: the ordering-table clear and both directions of
// the SIF link, run with the EE's SIF channels on the other end of the FIFO.
#include "iop/IopDma.h"
#include "iop/IopHw.h"
#include "iop/IopCounters.h"
#include "iop/IopMemory.h"
#include "iop/IopPluginCallbacks.h"
#include "iop/R3000.h"

#include "ConsoleCapture.h"
#include "MachineMemory.h"
#include "PluginTestSupport.h"
#include "Watchdog.h"
#include "ee/Intc.h"
#include "ee/Dma.h"
#include "ee/Memory.h"
#include "ee/R5900.h"
#include "Utilities/Console.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace
{
	std::vector<std::pair<u32, u32>> invalidated;

	void RecordInvalidate(u32 address, u32 words) { invalidated.emplace_back(address, words); }

	const u32 SIF0_MADR = 0x1f801520;
	const u32 SIF0_CHCR = 0x1f801528;
	const u32 SIF0_TADR = 0x1f80152c;
	const u32 SIF1_MADR = 0x1f801530;
	const u32 OTC_MADR = 0x1f8010e0;
	const u32 OTC_CHCR = 0x1f8010e8;

	class IopDmaTest : public testing::Test
	{
	protected:
		void SetUp() override
		{
			MachineMemory::Reset();
			psxMemMapReset();
			psxCpuReset();
			std::memset(&sif0, 0, sizeof(sif0));
			std::memset(&sif1, 0, sizeof(sif1));
			eeRegs.pendingEvents = 0;
			eeHwRegs.Word(HW_D_CTRL) = 1;
			eeHwRegs.Word(HW_SBUS_F240) = 0xffff;
			invalidated.clear();
			provider = *iopActiveCpu;
			provider.invalidate = RecordInvalidate;
			if (!savedCpu)
				savedCpu = iopActiveCpu;
			iopActiveCpu = &provider;
		}

		void TearDown() override
		{
			iopActiveCpu = savedCpu;
			DevelLogEnabled = false;
		}

		static u8* EeRam(u32 addr) { return eeMemory + EEMEM_RAM + addr; }
		static u32 IopWord(u32 addr)
		{
			u32 value;
			std::memcpy(&value, iopRam + addr, 4);
			return value;
		}
		static void SetIopWords(u32 addr, std::initializer_list<u32> words)
		{
			for (u32 w : words)
			{
				std::memcpy(iopRam + (addr & 0x1fffff), &w, 4);
				addr += 4;
			}
		}
		static u32 Hw(u32 addr) { return iopHwLoad<u32>(addr); }
		static void SetHw(u32 addr, u32 value) { iopHwStore<u32>(addr, value); }
		static u32 Pattern(u32 n) { return 0x5a000000 + n * 0x10001; }
		static void PutWord(u8* dest, u32 value) { std::memcpy(dest, &value, 4); }
		static u32 WordAt(const u8* host)
		{
			u32 value;
			std::memcpy(&value, host, 4);
			return value;
		}

		R3000CpuProvider provider;
		const R3000CpuProvider* savedCpu = nullptr;
	};
}

TEST_F(IopDmaTest, Sif0ChainArrivesWhereTheTagsSayThroughAFullFifo)
{
	// Tag 1: 198 words from 0x10000, rounded up to 200, for an EE CNT block of 50 qwords; more
	// than the FIFO holds, so the IOP side waits for the EE side within the run. Tag 2 ends
	// the chain (bit 30) with 8 words that start 8 bytes before the end of IOP RAM.
	SetIopWords(0x8000, {0x10000, 198, (1u << 28) | 50, 0x1000});
	SetIopWords(0x8010, {0x401ffff8, 8, (7u << 28) | 2, 0x2000});
	for (u32 n = 0; n < 200; ++n)
		SetIopWords(0x10000 + 4 * n, {Pattern(n)});
	for (u32 n = 0; n < 8; ++n)
		SetIopWords(0x1ffff8 + 4 * n, {Pattern(1000 + n)});
	SetHw(SIF0_TADR, 0x8000);

	DmaChannelRegs& ee = dmaChannel(DmaSif0);
	ee.chcr = DMA_CHCR_STR | (1u << 2);
	ee.qwc = 0;
	sif0.eeBusy = 1;
	sif0Transfer();

	for (u32 n = 0; n < 200; ++n)
	{
		u32 word;
		std::memcpy(&word, EeRam(0x1000 + 4 * n), 4);
		ASSERT_EQ(Pattern(n), word) << n;
	}
	for (u32 n = 0; n < 8; ++n)
	{
		u32 word;
		std::memcpy(&word, EeRam(0x2000 + 4 * n), 4);
		EXPECT_EQ(Pattern(1000 + n), word) << n;
	}
	EXPECT_EQ(0u, sif0.fifo.count);
	EXPECT_EQ(0, sif0.iopBusy);
	EXPECT_EQ(0, sif0.eeBusy);
	EXPECT_EQ(0u, sif0.iopTag[0]);
	EXPECT_EQ(0x8020u, Hw(SIF0_TADR));
	EXPECT_EQ(0x2020u, 0x2020u & ~eeHwRegs.Word(HW_SBUS_F240));
	EXPECT_EQ(0x2020u, 0xffffu & ~eeHwRegs.Word(HW_SBUS_F240)) << "only the SIF0 bits";
	// A quarter of the words on the IOP side, two EE cycles a quadword on the EE side.
	EXPECT_TRUE(iopRegs.pendingEvents & (1u << IopEvent_Sif0));
	EXPECT_EQ(52u, iopRegs.eventDelta[IopEvent_Sif0]);
	EXPECT_TRUE(eeRegs.pendingEvents & (1u << 5));
	EXPECT_EQ(104u, eeRegs.eventDelta[5]);
	EXPECT_EQ(0x2020u, ee.madr);
}

TEST_F(IopDmaTest, Sif0EmptyLastBlockIsChargedOneCycle)
{
	DevelLogEnabled = true;
	ConsoleCapture capture;
	SetIopWords(0x8000, {0x80000000, 0, (7u << 28), 0x1000});
	SetHw(SIF0_TADR, 0x8000);
	DmaChannelRegs& ee = dmaChannel(DmaSif0);
	ee.chcr = DMA_CHCR_STR | (1u << 2);
	ee.qwc = 0;
	sif0.eeBusy = 1;
	sif0Transfer();

	EXPECT_TRUE(capture.Contains("SIF0 IOP: cycles = 0"));
	EXPECT_EQ(1u, iopRegs.eventDelta[IopEvent_Sif0]);
	EXPECT_TRUE(iopRegs.pendingEvents & (1u << IopEvent_Sif0));
	EXPECT_EQ(0, sif0.eeBusy);
	EXPECT_EQ(2u, eeRegs.eventDelta[5]) << "the EE side counts at least one quadword";
	EXPECT_EQ(0u, sif0.fifo.count);
}

TEST_F(IopDmaTest, Sif0IopSideWaitsForTheEeSideAcrossRuns)
{
	// The EE side is not started yet: the IOP side fills the FIFO and waits.
	SetIopWords(0x8000, {0x40010000, 200, (7u << 28) | 50, 0x1000});
	for (u32 n = 0; n < 200; ++n)
		SetIopWords(0x10000 + 4 * n, {Pattern(n)});
	SetHw(SIF0_TADR, 0x8000);
	sif0Transfer();
	EXPECT_EQ(128, sif0.fifo.count);
	EXPECT_EQ(1, sif0.iopBusy);
	EXPECT_FALSE(iopRegs.pendingEvents & (1u << IopEvent_Sif0));

	DmaChannelRegs& ee = dmaChannel(DmaSif0);
	ee.chcr = DMA_CHCR_STR | (1u << 2);
	ee.qwc = 0;
	sif0.eeBusy = 1;
	sif0Transfer();
	u32 last;
	std::memcpy(&last, EeRam(0x1000 + 4 * 199), 4);
	EXPECT_EQ(Pattern(199), last);
	EXPECT_EQ(0, sif0.iopBusy);
	EXPECT_EQ(0, sif0.eeBusy);
}

TEST_F(IopDmaTest, Sif0TagWaitsForAQuadwordOfRoom)
{
	// Two free words: the next tag's quadword does not fit, so nothing is overwritten.
	for (u32 n = 0; n < 128; ++n)
		sif0.fifo.data[n] = Pattern(n);
	sif0.fifo.count = 126;
	sif0.fifo.writePos = 126;
	SetIopWords(0x8000, {0x40010000, 4, 0, 0});
	SetHw(SIF0_TADR, 0x8000);
	sif0Transfer();
	EXPECT_EQ(126, sif0.fifo.count);
	EXPECT_EQ(Pattern(0), sif0.fifo.data[0]);
	EXPECT_EQ(0x8000u, Hw(SIF0_TADR));
	EXPECT_EQ(1, sif0.iopBusy);
}

TEST_F(IopDmaTest, Sif1WritesIopRamAndReportsIt)
{
	// Without TTE the IOP tags travel in the data: a CNT block carries a tag for 8 words at
	// 0x20000, a REF block one for 4 words that wrap at the end of IOP RAM and end the chain.
	const u32 tag1[4] = {(1u << 28) | 3, 0, 0, 0};
	const u32 iop1[4] = {0x20000, 8, 0, 0};
	std::memcpy(EeRam(0x3000), tag1, 16);
	std::memcpy(EeRam(0x3010), iop1, 16);
	for (u32 n = 0; n < 8; ++n)
		PutWord(EeRam(0x3020 + 4 * n), Pattern(n));
	const u32 tag2[4] = {(3u << 28) | 2, 0x5000, 0, 0};
	const u32 iop2[4] = {0x401ffff8, 4, 0, 0};
	std::memcpy(EeRam(0x3040), tag2, 16);
	std::memcpy(EeRam(0x5000), iop2, 16);
	for (u32 n = 0; n < 4; ++n)
		PutWord(EeRam(0x5010 + 4 * n), Pattern(100 + n));
	const u32 tag3[4] = {(7u << 28), 0, 0, 0};
	std::memcpy(EeRam(0x3050), tag3, 16);

	DmaChannelRegs& ee = dmaChannel(DmaSif1);
	ee.chcr = DMA_CHCR_STR | (1u << 2) | DMA_CHCR_DIR;
	ee.qwc = 0;
	ee.tadr = 0x3000;
	sif1.eeBusy = 1;
	sif1Transfer();

	for (u32 n = 0; n < 8; ++n)
		EXPECT_EQ(Pattern(n), IopWord(0x20000 + 4 * n)) << n;
	EXPECT_EQ(Pattern(100), IopWord(0x1ffff8));
	EXPECT_EQ(Pattern(101), IopWord(0x1ffffc));
	EXPECT_EQ(Pattern(102), IopWord(0));
	EXPECT_EQ(Pattern(103), IopWord(4));
	const std::vector<std::pair<u32, u32>> expected = {{0x20000, 8}, {0x1ffff8, 4}};
	EXPECT_EQ(expected, invalidated);
	EXPECT_EQ(0x200008u, Hw(SIF1_MADR));
	EXPECT_EQ(0, sif1.iopBusy);
	EXPECT_EQ(0, sif1.eeBusy);
	EXPECT_EQ(0u, sif1.fifo.count);
	EXPECT_EQ(3u, iopRegs.eventDelta[IopEvent_Sif1]);
	EXPECT_EQ(10u, eeRegs.eventDelta[6]) << "five quadwords";
	EXPECT_EQ(0x4040u, 0xffffu & ~eeHwRegs.Word(HW_SBUS_F240));
}

TEST_F(IopDmaTest, Sif1TagIdsMoveTheAddresses)
{
	// Each chain: one tag at 0x3000 of one quadword, then (when the tag does not end it) an END
	// tag of no data where TADR leads. The IOP side already holds a tag for the one quadword.
	struct Case
	{
		u32 id;
		u32 data;       // where the quadword that reaches the IOP lies
		u32 finalTadr;
		const char* message;
	};
	const Case cases[] = {
		{0, 0x5000, 0x3010, nullptr},  // refe
		{1, 0x3010, 0x3030, nullptr},  // cnt, END at 0x3020
		{2, 0x3010, 0x5010, nullptr},  // next, END at 0x5000
		{3, 0x5000, 0x3020, nullptr},  // ref, END at 0x3010
		{4, 0x5000, 0x3020, nullptr},  // refs
		{5, 0x6000, 0x3000, "Bad addr1 source chain"},  // call
		{6, 0x6000, 0x3000, "Bad addr1 source chain"},  // ret
		{7, 0x3010, 0x3020, nullptr},  // end
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.id);
		SetUp();
		ConsoleCapture capture;
		const u32 end[4] = {7u << 28, 0, 0, 0};
		std::memcpy(EeRam(0x3020), end, 16);
		std::memcpy(EeRam(0x5000), end, 16);
		std::memcpy(EeRam(0x3010), end, 16);
		const u32 tag[4] = {(c.id << 28) | 1, 0x5000, 0, 0};
		std::memcpy(EeRam(0x3000), tag, 16);
		const u32 data[4] = {0x11, 0x22, 0x33, 0x44};
		std::memcpy(EeRam(c.data), data, 16);

		DmaChannelRegs& ee = dmaChannel(DmaSif1);
		ee.chcr = DMA_CHCR_STR | (1u << 2) | DMA_CHCR_DIR;
		ee.qwc = 0;
		ee.tadr = 0x3000;
		ee.madr = 0x6000;
		sif1.eeBusy = 1;
		sif1.iopCounter = 4;
		sif1.iopEnd = 1;
		SetHw(SIF1_MADR, 0x30000);
		sif1Transfer();

		EXPECT_EQ(0x11u, IopWord(0x30000));
		EXPECT_EQ(0x44u, IopWord(0x3000c));
		EXPECT_EQ(c.finalTadr, ee.tadr);
		EXPECT_EQ(0, sif1.eeBusy);
		EXPECT_EQ(0, sif1.iopBusy);
		if (c.message)
			EXPECT_TRUE(capture.Contains(c.message));
		else
			EXPECT_FALSE(capture.Contains("Bad addr1"));
	}
}

TEST_F(IopDmaTest, Sif1WithTteWaitsForRoomAndEndsOddBlocksCleanly)
{
	// With TTE the EE tag's upper half is the IOP tag's first two words; the IOP tag's other two
	// words and then 6 words of data (not a multiple of 4) come from the block.
	const u32 tag[4] = {(7u << 28) | 2, 0, 0x40020000, 6};
	std::memcpy(EeRam(0x3000), tag, 16);
	const u32 block[8] = {0, 0, Pattern(0), Pattern(1), Pattern(2), Pattern(3), Pattern(4), Pattern(5)};
	std::memcpy(EeRam(0x3010), block, 32);
	DmaChannelRegs& ee = dmaChannel(DmaSif1);
	ee.chcr = DMA_CHCR_STR | (1u << 2) | DMA_CHCR_DIR | DMA_CHCR_TTE;
	ee.qwc = 0;
	ee.tadr = 0x3000;
	sif1.eeBusy = 1;
	// One free word: the tag must not be taken until the IOP side has made room.
	for (u32 n = 0; n < 128; ++n)
		sif1.fifo.data[n] = Pattern(500 + n);
	sif1.fifo.count = 127;
	sif1.fifo.readPos = 0;
	sif1.fifo.writePos = 127;
	sif1.iopCounter = 127;
	sif1.iopEnd = 0;
	SetHw(SIF1_MADR, 0x40000);
	sif1Transfer();

	for (u32 n = 0; n < 127; ++n)
		ASSERT_EQ(Pattern(500 + n), IopWord(0x40000 + 4 * n)) << "unread word " << n << " kept";
	for (u32 n = 0; n < 6; ++n)
		EXPECT_EQ(Pattern(n), IopWord(0x20000 + 4 * n)) << n;
	EXPECT_EQ(0, sif1.eeBusy);
	EXPECT_EQ(0, sif1.iopBusy);
	EXPECT_EQ(0, sif1.fifo.count);
}

TEST_F(IopDmaTest, Sif1WithTheEeChannelStoppedDropsTheEeSide)
{
	DevelLogEnabled = true;
	ConsoleCapture capture;
	dmaChannel(DmaSif1).chcr = 0;
	sif1.eeBusy = 1;
	sif1.eeEnd = 1;
	sif1Transfer();
	EXPECT_TRUE(capture.Contains("Replacement for irq prevention hack EE SIF1"));
	EXPECT_EQ(0, sif1.eeBusy);
	EXPECT_EQ(0, sif1.eeEnd);
	EXPECT_EQ(1, sif1.iopBusy) << "the IOP side waits for data";
}

TEST_F(IopDmaTest, ChainsOfTagsWithoutDataEndTheRunAndWaitForTheNext)
{
	Watchdog watchdog(20, "a SIF run over tags that move no data");
	DevelLogEnabled = true;
	ConsoleCapture capture;

	// SIF1: a NEXT tag of no data naming itself.
	const u32 self[4] = {(2u << 28), 0x3000, 0, 0};
	std::memcpy(EeRam(0x3000), self, 16);
	DmaChannelRegs& ee1 = dmaChannel(DmaSif1);
	ee1.chcr = DMA_CHCR_STR | (1u << 2) | DMA_CHCR_DIR;
	ee1.qwc = 0;
	ee1.tadr = 0x3000;
	sif1.eeBusy = 1;
	sif1Transfer();
	EXPECT_EQ(1, sif1.eeBusy) << "the channel stays busy";
	EXPECT_EQ(1, sif1.iopBusy);
	EXPECT_EQ(0x3000u, ee1.tadr);
	EXPECT_TRUE(capture.Contains("SIF1: 4096 tags in a row moved no data"));
	// The next run goes on from the same tag: now an END tag of one quadword for a waiting IOP side.
	const u32 end[4] = {(7u << 28) | 1, 0, 0, 0};
	const u32 data[4] = {0x11, 0x22, 0x33, 0x44};
	std::memcpy(EeRam(0x3000), end, 16);
	std::memcpy(EeRam(0x3010), data, 16);
	sif1.iopCounter = 4;
	sif1.iopEnd = 1;
	SetHw(SIF1_MADR, 0x30000);
	sif1Transfer();
	EXPECT_EQ(0x44u, IopWord(0x3000c));
	EXPECT_EQ(0, sif1.eeBusy);
	EXPECT_EQ(0, sif1.iopBusy);

	// SIF0: IOP tags of empty blocks without an end, all through zeroed IOP RAM, each bringing an
	// EE tag of no data.
	std::memset(iopRam, 0, IOP_RAM_SIZE);
	SetHw(SIF0_TADR, 0);
	DmaChannelRegs& ee0 = dmaChannel(DmaSif0);
	ee0.chcr = DMA_CHCR_STR | (1u << 2);
	ee0.qwc = 0;
	sif0.eeBusy = 1;
	sif0Transfer();
	EXPECT_EQ(1, sif0.eeBusy);
	EXPECT_EQ(1, sif0.iopBusy);
	EXPECT_TRUE(capture.Contains("SIF0: 4096 tags in a row moved no data"));
}

TEST_F(IopDmaTest, Sif1WithLessThanAQuadwordFreeWaitsOnceTheIopSideIsDone)
{
	Watchdog watchdog(20, "SIF1 with fewer than four free FIFO words");
	for (u32 free = 1; free <= 3; ++free)
	{
		SCOPED_TRACE(free);
		SetUp();
		sif1.fifo.count = static_cast<s32>(128 - free);
		sif1.fifo.writePos = 128 - free;
		sif1.iopEnd = 1;  // the IOP side finishes in the first pass and reads nothing more
		DmaChannelRegs& ee = dmaChannel(DmaSif1);
		ee.chcr = DMA_CHCR_STR | DMA_CHCR_DIR;
		ee.qwc = 5;
		ee.madr = 0x3000;
		sif1.eeBusy = 1;
		sif1Transfer();
		EXPECT_EQ(0, sif1.iopBusy);
		EXPECT_EQ(1, sif1.eeBusy);
		EXPECT_EQ(5u, ee.qwc);
		EXPECT_EQ(0x3000u, ee.madr);
		EXPECT_EQ(static_cast<s32>(128 - free), sif1.fifo.count);
	}
}

TEST_F(IopDmaTest, SifEeSidesStopAtTheEndOfRamAndOfTheScratchpad)
{
	// Two quadwords from the last one of a region: the second is the address after the region,
	// which for RAM is unconnected space and for the scratchpad its own start, never the host
	// memory that follows the region's block (the scratchpad's is RAM, RAM's is the BIOS ROM).
	u8* const rom = eeMemory + EEMEM_ROM;
	const u32 romWords[4] = {0x44332211, 0x88776655, 0xccbbaa99, 0x00ffeedd};
	const u32 last[4] = {Pattern(1), Pattern(2), Pattern(3), Pattern(4)};
	const u32 scratchStart[4] = {Pattern(5), Pattern(6), Pattern(7), Pattern(8)};
	const u32 ramStart[4] = {Pattern(9), Pattern(10), Pattern(11), Pattern(12)};
	const u32 zeros[4] = {};
	const struct
	{
		u32 address;
		u8* lastHost;
		const u32* next;  // what SIF1 reads after the last quadword
	} cases[] = {
		{0x01fffff0, EeRam(0x01fffff0), zeros},
		{0x80003ff0, eeMemory + EEMEM_SCRATCHPAD + 0x3ff0, scratchStart},
	};
	for (const auto& c : cases)
	{
		SCOPED_TRACE(c.address);
		// SIF0: an IOP block of 8 words behind an EE END tag for 2 quadwords at the address.
		SetUp();
		std::memcpy(rom, romWords, 16);
		std::memcpy(EeRam(0), ramStart, 16);
		std::memcpy(eeMemory + EEMEM_SCRATCHPAD, scratchStart, 16);
		SetIopWords(0x8000, {0x40010000, 8, (7u << 28) | 2, c.address});
		for (u32 n = 0; n < 8; ++n)
			SetIopWords(0x10000 + 4 * n, {Pattern(100 + n)});
		SetHw(SIF0_TADR, 0x8000);
		DmaChannelRegs& ee0 = dmaChannel(DmaSif0);
		ee0.chcr = DMA_CHCR_STR | (1u << 2);
		ee0.qwc = 0;
		sif0.eeBusy = 1;
		sif0Transfer();
		EXPECT_EQ(0, sif0.eeBusy);
		EXPECT_EQ(Pattern(100), WordAt(c.lastHost));
		EXPECT_EQ(Pattern(103), WordAt(c.lastHost + 12));
		EXPECT_EQ(0, std::memcmp(rom, romWords, 16)) << "the BIOS ROM is unchanged";
		EXPECT_EQ(0, std::memcmp(EeRam(0), ramStart, 16)) << "RAM's start is unchanged";
		if (c.address & 0x80000000)
		{
			EXPECT_EQ(Pattern(104), WordAt(eeMemory + EEMEM_SCRATCHPAD)) << "the scratchpad wraps";
		}

		// SIF1 in normal mode: 2 quadwords from the address, to an IOP side waiting for 8 words.
		SetUp();
		std::memcpy(rom, romWords, 16);
		std::memcpy(EeRam(0), ramStart, 16);
		std::memcpy(eeMemory + EEMEM_SCRATCHPAD, scratchStart, 16);
		std::memcpy(c.lastHost, last, 16);
		DmaChannelRegs& ee1 = dmaChannel(DmaSif1);
		ee1.chcr = DMA_CHCR_STR | DMA_CHCR_DIR;
		ee1.qwc = 2;
		ee1.madr = c.address;
		sif1.eeBusy = 1;
		sif1.iopCounter = 8;
		sif1.iopEnd = 1;
		SetHw(SIF1_MADR, 0x30000);
		sif1Transfer();
		EXPECT_EQ(0, sif1.eeBusy);
		for (u32 n = 0; n < 4; ++n)
		{
			EXPECT_EQ(last[n], IopWord(0x30000 + 4 * n)) << n;
			EXPECT_EQ(c.next[n], IopWord(0x30010 + 4 * n)) << n;
		}
	}
}

TEST_F(IopDmaTest, OrderingTableClearLinksEntriesDownwards)
{
	struct Case
	{
		u32 madr;
		u32 count;
		u32 chcr;
		std::vector<std::pair<u32, u32>> words;  // offset, value
	};
	const u32 none = 0xdeadbeef;
	const Case cases[] = {
		{0x1000, 0, 0x11000002, {{0x1004, 0xffffff}, {0x1000, none}}},
		{0x1000, 1, 0x11000002, {{0x1000, 0xffffff}, {0xffc, none}}},
		{0x1000, 5, 0x11000002,
			{{0x1000, 0xffc}, {0xffc, 0xff8}, {0xff8, 0xff4}, {0xff4, 0xff0}, {0xff0, 0xffffff}, {0xfec, none}}},
		// More entries than lie below madr: the walk stops at the start of RAM.
		{0x8, 5, 0x11000002, {{0x8, 0x4}, {0x4, 0x0}, {0x0, 0xffffff}, {0x1ffffc, none}}},
		{0x1000, 5, 0x01000002, {{0x1000, none}, {0xffc, none}}},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.count);
		for (u32 offset : {0x0u, 0x4u, 0x8u, 0xfecu, 0xff0u, 0xff4u, 0xff8u, 0xffcu, 0x1000u, 0x1004u, 0x1ffffcu})
			SetIopWords(offset, {none});
		SetHw(0x1f8010f4, 1u << 22);
		SetHw(IOP_HW_I_STAT, 0);
		SetHw(OTC_MADR, c.madr);
		SetHw(OTC_CHCR, c.chcr);
		psxDmaOtcStart(c.count, c.madr, c.chcr);
		for (const auto& w : c.words)
			EXPECT_EQ(w.second, IopWord(w.first)) << std::hex << w.first;
		EXPECT_EQ(0u, Hw(OTC_CHCR) & (1u << 24));
		EXPECT_TRUE(Hw(0x1f8010f4) & (1u << 30)) << "DICR flag of channel 6";
		EXPECT_TRUE(Hw(IOP_HW_I_STAT) & 8);
	}
}

namespace
{
	bool HasLine(const std::vector<std::string>& lines, const std::string& prefix)
	{
		for (const std::string& line : lines)
			if (line.compare(0, prefix.size(), prefix) == 0)
				return true;
		return false;
	}
}

TEST_F(IopDmaTest, Spu2AndDev9ChannelsCallTheirPluginEntries)
{
	PluginCallLog log;
	PluginStatus spu2(PluginId_SPU2, Text(TestPluginPath("SPU2", "recording")));
	PluginStatus dev9(PluginId_DEV9, Text(TestPluginPath("DEV9", "recording")));
	ConsoleCapture capture;
	SetHw(IOP_HW_DPCR, 8u << 16);                // channel 4
	SetHw(IOP_HW_DPCR2, (8u << 0) | (8u << 4));  // channels 7 and 8
	SetHw(0x1f8010f4, 1u << 20);
	SetHw(0x1f801574, (1u << 16) | (1u << 17));
	log.Clear();

	// Channel 4 writes 16 blocks of 4 words (counted in halfwords); the SPU2 is serviced again
	// after 3 cycles a word.
	SetHw(0x1f8010c0, 0x1000);
	SetHw(0x1f8010c4, 0x00040010);
	psxMemStore32(0x1f8010c8, 0x01000201);
	EXPECT_TRUE(HasLine(log.Lines(), "SPU2async"));
	EXPECT_TRUE(HasLine(log.Lines(), "SPU2writeDMA4Mem 128"));
	EXPECT_EQ(192u, iopCounters[IOP_COUNTER_SPU2].cycleDelta);
	EXPECT_EQ(1u << 24, Hw(0x1f8010c8) & (1u << 24)) << "busy until the plug-in calls back";
	psxDmaSpu2Core0Done();
	EXPECT_TRUE(HasLine(log.Lines(), "SPU2interruptDMA4"));
	EXPECT_EQ(0u, Hw(0x1f8010c8) & (1u << 24));
	EXPECT_TRUE(Hw(0x1f8010f4) & (1u << 28));

	// Channel 7 reads, and the IOP code there is dropped.
	SetHw(0x1f801500, 0x2000);
	SetHw(0x1f801504, 0x00020008);
	psxMemStore32(0x1f801508, 0x01000200);
	EXPECT_TRUE(HasLine(log.Lines(), "SPU2readDMA7Mem 32"));
	EXPECT_EQ((std::vector<std::pair<u32, u32>>{{0x2000, 16}}), invalidated);
	psxDmaSpu2Core1Done();
	EXPECT_EQ(0u, Hw(0x1f801508) & (1u << 24));
	EXPECT_TRUE(Hw(0x1f801574) & (1u << 24));

	// A block past the end of IOP RAM is cut there: 0x100 bytes are 128 halfwords.
	log.Clear();
	SetHw(0x1f8010c0, 0x1fff00);
	SetHw(0x1f8010c4, 0xffffffff);
	psxMemStore32(0x1f8010c8, 0x01000201);
	EXPECT_TRUE(HasLine(log.Lines(), "SPU2writeDMA4Mem 128"));
	SetHw(0x1f8010c0, 0x1000);
	SetHw(0x1f8010c4, 0x00040010);

	// An unknown direction is reported and the channel stays busy.
	psxMemStore32(0x1f8010c8, 0x01000000);
	EXPECT_TRUE(capture.Contains("*** DMA 4 - SPU unknown *** 1000000 addr = 1000 size = 40010"));
	EXPECT_EQ(1u << 24, Hw(0x1f8010c8) & (1u << 24));

	// DEV9 moves 8 bytes a word, cut at the end of IOP RAM; the count overflows 32 bits here.
	const struct
	{
		u32 madr, bcr, chcr;
		const char* call;
	} dev9Cases[] = {
		{0x3000, 0x00040010, 0x01000200, "DEV9readDMA8Mem 512"},
		{0x3000, 0x00040010, 0x01000201, "DEV9writeDMA8Mem 512"},
		{0x1fff00, 0x00040010, 0x01000200, "DEV9readDMA8Mem 256"},
		{0x1000, 0xffffffff, 0x01000201, "DEV9writeDMA8Mem 2093056"},
		{0x1000, 0x80004000, 0x01000200, "DEV9readDMA8Mem 2093056"},  // exactly 2^32 bytes
		{0x1000, 0x00040010, 0x01000001, nullptr},
	};
	for (const auto& c : dev9Cases)
	{
		SCOPED_TRACE(c.madr);
		log.Clear();
		SetHw(0x1f801574, 1u << 17);
		SetHw(0x1f801510, c.madr);
		SetHw(0x1f801514, c.bcr);
		psxMemStore32(0x1f801518, c.chcr);
		if (c.call)
			EXPECT_EQ(std::vector<std::string>{c.call}, log.Lines());
		else
			EXPECT_TRUE(log.Lines().empty());
		EXPECT_EQ(0u, Hw(0x1f801518) & (1u << 24));
		EXPECT_TRUE(Hw(0x1f801574) & (1u << 25));
	}
	EXPECT_TRUE(capture.Contains("cut at the end of IOP RAM"));
}

namespace
{
	int handlerAnswer = 0;
	int PS2E_CALLBACK AnsweringHandler() { return handlerAnswer; }
}

TEST_F(IopDmaTest, PluginCallbacksRaiseTheirLinesAndTheEeLine)
{
	const struct
	{
		void (*call)();
		PluginIrqHandlerFn** handler;
		int answer;
		u32 line;  // 0: none
	} cases[] = {
		{[] { psxSpu2IrqCallback(); }, nullptr, 0, 9},
		{[] { psxFwIrqCallback(); }, nullptr, 0, 24},
		{psxDev9Interrupt, &dev9IrqHandler, -1, 13},
		{psxDev9Interrupt, &dev9IrqHandler, 1, 13},
		{psxDev9Interrupt, &dev9IrqHandler, 0, 0},
		{psxUsbInterrupt, &usbIrqHandler, -1, 22},
		{psxUsbInterrupt, &usbIrqHandler, 1, 22},
		{psxUsbInterrupt, &usbIrqHandler, 0, 0},
	};
	for (const auto& c : cases)
	{
		SCOPED_TRACE(c.line);
		SetHw(IOP_HW_I_STAT, 0);
		eeHwRegs.Word(HW_INTC_STAT) = 0;
		if (c.handler)
			*c.handler = c.answer < 0 ? nullptr : AnsweringHandler;
		handlerAnswer = c.answer;
		c.call();
		EXPECT_EQ(c.line ? 1u << c.line : 0u, Hw(IOP_HW_I_STAT));
		EXPECT_EQ(c.line ? 2u : 0u, eeHwRegs.Word(HW_INTC_STAT) & 2);
		if (c.handler)
			*c.handler = nullptr;
	}

	psxDev9IrqCallback(50);
	psxUsbIrqCallback(70);
	EXPECT_EQ(50u, iopRegs.eventDelta[IopEvent_Dev9]);
	EXPECT_EQ(70u, iopRegs.eventDelta[IopEvent_Usb]);
	EXPECT_TRUE(iopRegs.pendingEvents & (1u << IopEvent_Dev9));
	EXPECT_TRUE(iopRegs.pendingEvents & (1u << IopEvent_Usb));
}

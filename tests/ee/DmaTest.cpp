// DMA address translation with its bus error, tag loading, tag texts, and the SIF FIFOs
// with their wrap-around and the SIF0 tag reception.
#include "ConsoleCapture.h"
#include "MachineMemory.h"

#include "ee/Dma.h"
#include "ee/Memory.h"

#include <cstring>
#include <gtest/gtest.h>

namespace
{
	// Calls the DMA and SIF functions directly on guest state that each test arranges by hand,
	// then checks returned pointers, registers, FIFO positions and console lines. SetUp clears
	// memory, the hardware registers and sif0, but not sif1 itself, so the test that uses its FIFO
	// clears it first. SIF0 tags travel as on the machine: pushTag puts the words into the FIFO,
	// and sif0ReceiveTag takes them out and loads the channel.
	class DmaTest : public ::testing::Test
	{
	protected:
		void SetUp() override
		{
			MachineMemory::Reset();
			std::memset(&eeHwRegs, 0, sizeof(eeHwRegs));
			std::memset(&sif0, 0, sizeof(sif0));
		}
	};

	// Negative, so it can share the offset column with real offsets into eeMemory.
	const s64 busError = -1;
}

TEST_F(DmaTest, AddressesTranslateToTheirRegionsWithTheLowBitsDropped)
{
	struct Case
	{
		u32 addr;
		bool write;
		s64 offset;  // into eeMemory, or busError
	};
	// The two scratchpad views differ past 16 KB: 0x8000fffc wraps to 0x3ff0, while 0x10004000 is
	// a bus error. Between RAM and 0x10000000 the address selects no offset, just the dummy area
	// for the direction.
	const Case cases[] = {
		{0x80001230, false, EEMEM_SCRATCHPAD + 0x1230},
		{0x10001230, false, EEMEM_SCRATCHPAD + 0x1230},
		{0x8000fffc, true, EEMEM_SCRATCHPAD + 0x3ff0},   // scratchpad wraps at 16 KB
		{0x0000001f, false, EEMEM_RAM + 0x10},
		{0x01fffff8, true, EEMEM_RAM + 0x1fffff0},
		{0x21000104, false, EEMEM_RAM + 0x1000100},      // 512 MB view
		{0x02000010, true, EEMEM_DMA_DUMMY_WRITE},
		{0x02000010, false, EEMEM_DMA_DUMMY_READ},
		{0x0ffffff0, false, EEMEM_DMA_DUMMY_READ},
		{0x10003ff0, false, EEMEM_SCRATCHPAD + 0x3ff0},
		{0x10004000, false, busError},
		{0x11000000, false, busError},
		{0x1fc00000, false, busError},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(::testing::Message() << std::hex << c.addr << (c.write ? " write" : " read"));
		// Fresh for each case, because a failed translation clears STR in the caller's variable.
		u32 chcr = DMA_CHCR_STR;
		ConsoleCapture console;
		u8* host = dmaGetAddr(c.addr, chcr, DmaGif, c.write);
		if (c.offset == busError)
		{
			EXPECT_EQ(nullptr, host);
			EXPECT_EQ(0u, chcr & DMA_CHCR_STR);
		}
		else
		{
			EXPECT_EQ(eeMemory + c.offset, host);
			EXPECT_EQ(DMA_CHCR_STR, chcr);
			EXPECT_TRUE(console.Lines().empty());
		}
	}
}

TEST_F(DmaTest, BadAddressSignalsTheBusErrorToTheGuest)
{
	ConsoleCapture console;
	DmaChannelRegs& sif1ch = dmaChannel(DmaSif1);
	sif1ch.chcr = DMA_CHCR_STR | 0x105;
	EXPECT_EQ(nullptr, dmaGetAddr(0x11000000, sif1ch.chcr, DmaSif1, false));
	EXPECT_TRUE(console.Contains("*ORVEX*: DMA error: 11000000"));
	EXPECT_TRUE(console.Contains("dmaGetAddr BUSERR"));
	// Bit 15 is the bus error status; the channel's own bit is raised with it.
	EXPECT_EQ(0x8000u | (1u << DmaSif1), eeHwRegs.Word(HW_D_STAT));
	// Only STR (0x100) goes; the direction and mode bits in 0x005 survive.
	EXPECT_EQ(0x005u, sif1ch.chcr);
}

TEST_F(DmaTest, TransfersKnowHowFarTheirRegionReaches)
{
	EXPECT_EQ(1u, dmaQwcToRegionEnd(0x01fffff0));
	EXPECT_EQ(0x200000u, dmaQwcToRegionEnd(0x00000000));
	EXPECT_EQ(1u, dmaQwcToRegionEnd(0x80003ff0));
	EXPECT_EQ(0x400u, dmaQwcToRegionEnd(0x10000000));
	// Counting to 0x10000000 would leave 0x0fffff00 only 16 quadwords, so the whole dummy area
	// must be reported whatever the address.
	EXPECT_EQ(0x10000u, dmaQwcToRegionEnd(0x02000000));  // the dummy areas, always from their start
	EXPECT_EQ(0u, dmaQwcToRegionEnd(0x12000000));
	// The largest transfer a tag can ask for fits the dummy areas.
	EXPECT_GE(dmaQwcToRegionEnd(0x0fffff00), 0xffffu);
}

TEST_F(DmaTest, CheckTagLoadsTheUpperChcrAndQwc)
{
	DmaChannelRegs& gif = dmaChannel(DmaGif);
	gif.chcr = 0x1234015d;
	gif.madr = 0x1000;
	gif.tadr = 0x2000;
	// The first word comes to 0xf8001234: its upper half replaces 0x1234 in chcr, giving
	// 0xf800015d, and its lower half becomes qwc. The address word is not loaded into madr.
	const DmaTag tag = {{0xb8001234u | (7u << 28), 0x00400000, 0, 0}};
	EXPECT_TRUE(dmaCheckTag(&tag, gif, "GIF"));
	EXPECT_EQ(((tag.word[0]) & 0xffff0000) | 0x015d, gif.chcr);
	EXPECT_EQ(0x1234u, gif.qwc);
	EXPECT_EQ(0x1000u, gif.madr);
	EXPECT_EQ(0x2000u, gif.tadr);

	ConsoleCapture console;
	EXPECT_FALSE(dmaCheckTag(nullptr, gif, "GIF"));
	EXPECT_TRUE(console.Contains("GIF BUSERR"));
	// Unlike dmaGetAddr, a null tag raises only the bus error bit, without the channel's.
	EXPECT_EQ(0x8000u, eeHwRegs.Word(HW_D_STAT));
}

TEST_F(DmaTest, TagAndChannelTexts)
{
	const struct
	{
		u32 word;
		const char* text;
	} cases[] = {
		{0x00000010, "REFE 00000010"}, {0x10000001, "CNT"}, {0x20000002, "NEXT 20000002"},
		{0x30000003, "REF 30000003"}, {0xc0000004, "REFS C0000004"}, {0x50000005, "CALL"},
		{0x60000006, "RET"}, {0xf0000007, "END"},
	};
	for (const auto& c : cases)
		EXPECT_EQ(wxString(c.text), dmaTagIdText(c.word));

	DmaChannelRegs& ch = dmaChannel(DmaVif1);
	ch.chcr = 0x145;
	ch.madr = 0x80001000;
	// Wider than 16 bits on purpose: the text shows only the low half, 2345.
	ch.qwc = 0x12345;
	ch.tadr = 0xabc0;
	EXPECT_EQ(wxString(L"chcr = 145, madr = 80001000, qwc  = 2345"), dmaChannelText(ch));
	EXPECT_EQ(wxString(L"chcr = 145, madr = 80001000, qwc  = 2345, tadr = abc0"), dmaChainChannelText(ch));
}

TEST_F(DmaTest, SifFifoWrapsAroundTheEndOfItsWords)
{
	SifFifo& fifo = sif1.fifo;
	std::memset(&fifo, 0, sizeof(fifo));
	// Four words fit before the end of the 128-word ring and two wrap, so writePos becomes (124 +
	// 6) & 127 = 2.
	fifo.writePos = 124;
	fifo.readPos = 124;
	const u32 words[6] = {1, 2, 3, 4, 5, 6};
	sifFifoWrite(words, 6, fifo);
	EXPECT_EQ(2u, fifo.writePos);
	EXPECT_EQ(6, fifo.count);
	EXPECT_EQ(1u, fifo.data[124]);
	EXPECT_EQ(4u, fifo.data[127]);
	EXPECT_EQ(5u, fifo.data[0]);
	EXPECT_EQ(6u, fifo.data[1]);

	u32 out[6] = {};
	sifFifoRead(out, 6, fifo);
	EXPECT_EQ(0, std::memcmp(out, words, sizeof(words)));
	EXPECT_EQ(2u, fifo.readPos);
	EXPECT_EQ(0, fifo.count);

	// A full lap: 128 words in, 128 out, in order.
	u32 lap[128], back[128];
	for (u32 n = 0; n < 128; n++)
		lap[n] = n * 7;
	sifFifoWrite(lap, 128, fifo);
	// A full FIFO has equal positions just like an empty one; only count tells them apart.
	EXPECT_EQ(2u, fifo.writePos);
	sifFifoRead(back, 128, fifo);
	EXPECT_EQ(0, std::memcmp(lap, back, sizeof(lap)));
}

namespace
{
	void pushTag(u32 word0, u32 word1)
	{
		const u32 tag[4] = {word0, word1, 0, 0};
		sifFifoWrite(tag, 4, sif0.fifo);
	}
}

TEST_F(DmaTest, Sif0TagLoadsTheChannelAndSetsTheEndFlag)
{
	struct Case
	{
		const char* what;
		u32 chcr;
		u32 word0;
		u8 end;
	};
	// Bit 7 of chcr is TIE. The END id ends the transfer by itself, while the IRQ bit does so only
	// with TIE set.
	const Case cases[] = {
		{"END without TIE", 0x100, (7u << 28) | 4, 1},
		{"IRQ with TIE", 0x180, (1u << 31) | (1u << 28) | 4, 1},
		{"IRQ without TIE", 0x100, (1u << 31) | (1u << 28) | 4, 0},
		{"plain CNT", 0x180, (1u << 28) | 4, 0},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.what);
		// The framework runs SetUp once per test, so it is repeated here to keep eeEnd and the
		// registers of one case out of the next.
		SetUp();
		sif0.fifo.readPos = sif0.fifo.writePos = 126;  // the tag straddles the end
		DmaChannelRegs& ch = dmaChannel(DmaSif0);
		ch.chcr = c.chcr;
		pushTag(c.word0, 0x00200000);
		EXPECT_TRUE(sif0ReceiveTag());
		EXPECT_EQ(c.end, sif0.eeEnd);
		EXPECT_EQ(4u, ch.qwc);
		EXPECT_EQ(0x00200000u, ch.madr);
		EXPECT_EQ((c.word0 & 0xffff0000) | (c.chcr & 0xffff), ch.chcr);
		EXPECT_EQ(0, sif0.fifo.count);
		EXPECT_EQ(2u, sif0.fifo.readPos);
	}
}

TEST_F(DmaTest, Sif0CntsTagMovesTheStallAddressOnlyWithStallControl)
{
	eeHwRegs.Word(HW_D_STADR) = 0x80000000;
	pushTag(3, 0x00001000);  // CNTS, 3 qwords
	sif0ReceiveTag();
	EXPECT_EQ(0x80000000u, eeHwRegs.Word(HW_D_STADR));

	eeHwRegs.Word(HW_D_CTRL) = 0x10;
	pushTag(3, 0x00001000);
	sif0ReceiveTag();
	// The stall address is the end of the transfer: 0x1000 + 3 * 16 = 0x1030, with bit 31 still
	// set as before.
	EXPECT_EQ(0x80001030u, eeHwRegs.Word(HW_D_STADR));
}

// The GIF tag parser on hand-built tags: how much of the data forms a packet for each tag kind,
// path 3 cut after each tag, A+D writes that set the download size, the path-1 wrap in VU1
// memory and its limit, and the GIF channel's address and count moved by what was consumed.
#include "ConsoleCapture.h"
#include "GsTestMachine.h"

#include "ee/Dma.h"
#include "vu/VuRegisters.h"

#include <cstring>

namespace
{
class GifPathTest : public GsTestMachine
{
};

std::vector<GifQword> WithFillers(GifQword tag, u32 n)
{
	std::vector<GifQword> data = {tag};
	for (u32 i = 0; i < n; ++i)
		data.push_back(Filler(i + 1));
	return data;
}
} // namespace

TEST_F(GifPathTest, PackedWithoutAdIsSkippedWholeOrPartly)
{
	// NLOOP 3, NREG 2 (registers 1 and 4): six data qwords.
	const GifQword tag = GifTag(3, true, 0, 2, 0x41);
	EXPECT_EQ(7u, Parse(1, WithFillers(tag, 6)));
	EXPECT_TRUE(gifPathStates[1].IsIdle());
	EXPECT_EQ(5u, gifPathNibble(1));
	EXPECT_EQ(0u, gifPathStates[1].adCount);

	// Three of the six: one whole loop and one register of the next.
	EXPECT_EQ(4u, Parse(1, WithFillers(tag, 3)));
	EXPECT_EQ(2u, gifPathStates[1].nloop);
	EXPECT_EQ(1u, gifPathStates[1].curReg);
	EXPECT_EQ(2u, gifPathNibble(1));
	EXPECT_EQ(0xa00u, Reg(HW_GIF_STAT) & 0xe00) << "APATH 2 and OPH";
	const std::vector<GifQword> rest = {Filler(4), Filler(5), Filler(6), Filler(7)};
	EXPECT_EQ(3u, Parse(1, rest)) << "the tag's last three qwords; the fourth is left";
	EXPECT_TRUE(gifPathStates[1].IsIdle());
}

TEST_F(GifPathTest, ReglistOfNineRegistersTakesFiveQwords)
{
	const GifQword tag = GifTag(3, true, 1, 3, 0x321);
	EXPECT_EQ(6u, Parse(1, WithFillers(tag, 8)));
	EXPECT_TRUE(gifPathStates[1].IsIdle());

	// Two qwords hold four registers: one loop and one register.
	EXPECT_EQ(3u, Parse(1, WithFillers(tag, 2)));
	EXPECT_EQ(2u, gifPathStates[1].nloop);
	EXPECT_EQ(1u, gifPathStates[1].curReg);
}

TEST_F(GifPathTest, Path3TagAndImageArriveAsTwoPackets)
{
	const std::vector<GifQword> data = WithFillers(GifTag(4, true, 2, 0, 0), 4);
	EXPECT_EQ(1u, Parse(2, data));
	EXPECT_EQ(1u, gifPathNibble(2));
	EXPECT_EQ(0xe00u, Reg(HW_GIF_STAT) & 0xe00) << "APATH 3 and OPH";
	EXPECT_EQ(4u, gifPathParse(2, reinterpret_cast<const u8*>(&data[1]), 4));
	EXPECT_TRUE(gifPathStates[2].IsIdle());
	EXPECT_EQ(5u, gifPathNibble(2));

	// A packet of more than 8 qwords leaves path 3 at 3.
	const std::vector<GifQword> longer = WithFillers(GifTag(9, true, 2, 0, 0), 9);
	EXPECT_EQ(1u, Parse(2, longer));
	EXPECT_EQ(9u, gifPathParse(2, reinterpret_cast<const u8*>(&longer[1]), 9));
	EXPECT_EQ(3u, gifPathNibble(2));

	// Masked by VIF1 while idle: the nibble becomes 4 and the parse stops.
	gifPathStatus = 0x555;
	vifRegs(1).PATH3MASK = 1;
	EXPECT_EQ(1u, Parse(2, data));
	EXPECT_EQ(4u, gifPathNibble(2));
}

TEST_F(GifPathTest, Path3MovesTheRunningGifChannelByWhatItConsumed)
{
	DmaChannelRegs& gif = dmaChannel(DmaGif);
	const std::vector<GifQword> data = WithFillers(GifTag(4, true, 2, 0, 0), 4);
	gif.chcr = DMA_CHCR_STR;
	gif.madr = 0x1000;
	gif.qwc = 0x10005;
	EXPECT_EQ(1u, Parse(2, data));
	EXPECT_EQ(0x1010u, gif.madr);
	EXPECT_EQ(0x10004u, gif.qwc);
	EXPECT_EQ(4u, gifPathParse(2, reinterpret_cast<const u8*>(&data[1]), 4));
	EXPECT_EQ(0x1050u, gif.madr);
	EXPECT_EQ(0x10000u, gif.qwc) << "QWC is 16 bits";

	gif.chcr = 0;
	EXPECT_EQ(1u, Parse(2, data));
	EXPECT_EQ(0x1050u, gif.madr);
}

TEST_F(GifPathTest, TrxdirToHostSetsTheDownloadSizeByPixelFormat)
{
	const struct
	{
		u32 spsm;
		u32 qwords;  // 16 x 16 pixels
	} cases[] = {
		{0x00, 64}, {0x01, 48}, {0x02, 32}, {0x0a, 32}, {0x13, 16}, {0x1b, 16},
		{0x14, 8}, {0x24, 8}, {0x2c, 8},  // PSMT4, PSMT4HL, PSMT4HH
	};
	for (const auto& c : cases)
	{
		SCOPED_TRACE(c.spsm);
		Reg(HW_GIF_STAT) = 0;
		gsDownloadRegs = {};
		ConsoleCapture console;
		const std::vector<GifQword> data = {GifTag(1, true, 0, 3, 0xeee), AdWrite(0x50, static_cast<u64>(c.spsm) << 24),
			AdWrite(0x52, (16ull << 32) | 16), AdWrite(0x53, 1)};
		EXPECT_EQ(4u, Parse(1, data));
		EXPECT_EQ(c.qwords, gsDownloadRegs.downloadQwords);
		EXPECT_EQ(c.qwords, vif1State.gsDownloadQwc);
		EXPECT_EQ((16ull << 32) | 16, vif1State.gsTrxreg);
		EXPECT_EQ(0x200u, Reg(HW_GIF_STAT) & 0x200);
		EXPECT_FALSE(console.Contains("Illegal format"));
	}

	// Formats 5-7 of the low bits are no GS format: logged, counted at 32 bits.
	ConsoleCapture console;
	const std::vector<GifQword> illegal = {GifTag(1, true, 0, 3, 0xeee), AdWrite(0x50, 0x0dull << 24),
		AdWrite(0x52, (16ull << 32) | 16), AdWrite(0x53, 1)};
	EXPECT_EQ(4u, Parse(1, illegal));
	EXPECT_EQ(64u, gsDownloadRegs.downloadQwords);
	EXPECT_TRUE(console.Contains("Illegal format for GS upload: SPSM=015"));

	// Host to GS (TRXDIR 0) starts no download.
	gsDownloadRegs.downloadQwords = 0;
	const std::vector<GifQword> upload = {GifTag(1, true, 0, 1, 0xe), AdWrite(0x53, 0)};
	EXPECT_EQ(2u, Parse(1, upload));
	EXPECT_EQ(0u, gsDownloadRegs.downloadQwords);
}

TEST_F(GifPathTest, Path1WrapsInVu1MemoryOnlyAndStopsAtItsLimit)
{
	u8* vu1 = vuMemory + VU1_DATA_OFFSET;
	// A tag and one qword before VU1 memory's end, two qwords at its start.
	const GifQword tag = GifTag(3, true, 2, 0, 0);
	std::memcpy(vu1 + 0x3fe0, &tag, 16);
	EXPECT_EQ(4u, gifPathParse(0, vu1 + 0x3fe0, 2, true));
	EXPECT_TRUE(gifPathStates[0].IsIdle());

	// The same data from elsewhere (the path-1 queue) ends where the data ends.
	std::vector<GifQword> queued = WithFillers(tag, 1);
	EXPECT_EQ(2u, Parse(0, queued));
	EXPECT_EQ(2u, gifPathStates[0].nloop);
	gifPathReset();

	// A packet longer than VU1 memory: cut at 1023 qwords with a warning.
	ConsoleCapture console;
	const GifQword huge = GifTag(2000, true, 2, 0, 0);
	std::memcpy(vu1 + 0x3fe0, &huge, 16);
	EXPECT_EQ(1023u, gifPathParse(0, vu1 + 0x3fe0, 2, true));
	EXPECT_EQ(0u, gifPathStates[0].nloop);
	EXPECT_TRUE(console.Contains("GIFTAG error, size exceeded VU memory size 3ff"));
}

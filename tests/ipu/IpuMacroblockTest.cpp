// IDEC and BDEC on macroblocks written bit by bit: DC prediction across blocks and macroblocks,
// address increments, field and frame block placement, the start code check, the output formats
// and resuming where input or output ran out.
#include "IpuCommandTest.h"

#include <algorithm>
#include <cstring>

namespace
{
// Intra blocks whose DC differential is 0 (size 0) and that end at once.
const char* const LUMA_FLAT = "100 10";
const char* const CHROMA_FLAT = "00 10";
// A luma DC differential of +8 (size 4), then end_of_block.
const char* const LUMA_PLUS_8 = "110 1000 10";
const char* const SLICE_END = "0000 0000 0000 0000 0000 0001";

std::string Macroblock(
	const std::string& type, const char* b0 = LUMA_FLAT, const char* b2 = LUMA_FLAT, const char* b3 = LUMA_FLAT)
{
	return type + b0 + LUMA_FLAT + b2 + b3 + CHROMA_FLAT + CHROMA_FLAT;
}

// Three macroblocks with quant, AC codes, escapes, an escaped increment and an increment of 3.
std::string ThreeMacroblockSlice()
{
	return Macroblock("01 00110", LUMA_PLUS_8, "110 1000 011 1 0010 1 0 10") + "0000 0001 000 1" +
		Macroblock("1", "101 010 0000 01 000011 0000 1111 1111 10") + "010" + Macroblock("1") + SLICE_END;
}

// The RGB32 grey a luma sample gives with neutral chroma: (yL + 1) >> 1, yL = (Y - 16) * 596 >> 8.
u8 Grey(int y)
{
	return static_cast<u8>((((y - 16) * 596 >> 8) + 1) >> 1);
}

class IpuMacroblockTest : public IpuCommandTest
{
protected:
	static const u32 IDEC = 0x10000000, BDEC = 0x20000000;
	static const u32 DTD = 1u << 24, BDEC_DT = 1u << 25, BDEC_DCR = 1u << 26, BDEC_MBI = 1u << 27;

	RunResult Decode(u32 word, const std::string& bits, u32 drain = IPU_FIFO_QWORDS)
	{
		return RunCommand(word, BitBytes(bits + std::string(64, '1')), drain);
	}

	// The luma sample at row, column of the RAW16 output.
	static s16 Raw16Luma(const RunResult& r, int row, int column)
	{
		s16 v;
		std::memcpy(&v, &r.output[2 * (16 * row + column)], 2);
		return v;
	}
};
}  // namespace

TEST_F(IpuMacroblockTest, IdecIncrementsKeepOrResetTheDcPrediction)
{
	struct Case
	{
		const char* what;
		std::string between;
		int mpeg1;
		u8 secondGrey;
	};
	const Case cases[] = {
		{"increment 1 keeps the predictors", "1", 0, Grey(136)},
		{"increment 2 resets them", "011", 0, Grey(128)},
		{"an escape, then increment 1, resets them", "0000 0001 000 1", 0, Grey(128)},
		{"stuffing is skipped in MPEG-2", "0000 0001 111 1", 0, Grey(136)},
		{"stuffing is skipped in MPEG-1", "0000 0001 111 0000 0001 111 1", 1, Grey(136)},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.what);
		ipuResetState();
		Ctrl() = c.mpeg1 ? 1u << 23 : 0;
		const std::string bits = Macroblock("1", LUMA_PLUS_8) + c.between + Macroblock("1") + SLICE_END;
		const RunResult r = Decode(IDEC, bits);
		ASSERT_TRUE(r.done);
		ASSERT_EQ(2u * 1024, r.output.size());
		EXPECT_EQ(Grey(136), r.output[0]);
		EXPECT_EQ(Grey(136), r.output[4 * (16 * 15 + 15)]) << "the whole first macroblock";
		EXPECT_EQ(c.secondGrey, r.output[1024]);
		EXPECT_EQ(0x80, r.output[1024 + 3]);
		EXPECT_EQ(63u, ipuCodedBlockPattern);
		EXPECT_TRUE(IpuInterrupt());
	}
}

TEST_F(IpuMacroblockTest, DctTypePlacesTheLowerLumaBlocks)
{
	struct Case
	{
		const char* what;
		u32 word;
		std::string type;
		bool field;
	};
	const Case cases[] = {
		{"IDEC without DTD reads no dct_type", IDEC, "1", false},
		{"IDEC with DTD, frame DCT", IDEC | DTD, "1 0", false},
		{"IDEC with DTD, field DCT", IDEC | DTD, "1 1", true},
		{"BDEC frame DCT", BDEC | BDEC_MBI | BDEC_DCR, "", false},
		{"BDEC field DCT", BDEC | BDEC_MBI | BDEC_DCR | BDEC_DT, "", true},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.what);
		ipuResetState();
		// Blocks 0 and 1 at 128, blocks 2 and 3 at 136.
		const RunResult r = Decode(c.word, Macroblock(c.type, LUMA_FLAT, LUMA_PLUS_8) + SLICE_END);
		ASSERT_TRUE(r.done);
		for (int row = 0; row < 16; row++)
		{
			const bool lower = c.field ? (row & 1) : row >= 8;
			const int want = lower ? 136 : 128;
			for (int column : {0, 15})
			{
				if (c.word & BDEC)
					EXPECT_EQ(want, Raw16Luma(r, row, column)) << row;
				else
					EXPECT_EQ(Grey(want), r.output[4 * (16 * row + column)]) << row;
			}
		}
	}
}

TEST_F(IpuMacroblockTest, StartCodeCheckAlignsOnlyOnZeroBytes)
{
	const std::string mb = Macroblock("1");  // 29 bits
	struct Case
	{
		const char* what;
		u32 fb;
		std::string after;
		u32 bitPos;
		bool scd;
		u32 top;
	};
	const Case cases[] = {
		{"zero byte: up to the byte boundary", 0, "000 0000 0000 0000 0000 0000 0001 1011 0011", 32, true, 0x000001b3},
		{"not a zero byte: where the slice ended", 0, "0000 0010 0101 0101 0101 0101 0101 0101", 29, false,
			0x02555555},
		// FB 3 puts the slice's end on bit 32.
		{"zero byte on a byte boundary: no move", 3, "0000 0000 0000 0000 0000 0001 1011 0011", 32, true,
			0x000001b3},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.what);
		ipuResetState();
		const RunResult r = Decode(IDEC | c.fb, std::string(c.fb, '1') + mb + c.after);
		ASSERT_TRUE(r.done);
		EXPECT_EQ(c.bitPos, ipuBits.bitPos);
		EXPECT_EQ(c.scd, (Ctrl() & IPU_CTRL_SCD) != 0);
		EXPECT_EQ(c.top, Reg(IPU_TOP));
		EXPECT_EQ(0u, (Reg(IPU_TOP_HI) | Reg(IPU_CMD_HI)) & IPU_HI_BUSY);
	}
}

TEST_F(IpuMacroblockTest, IdecOutputResumesWithoutConvertingAgain)
{
	const std::string bits = Macroblock("1", LUMA_PLUS_8) + SLICE_END + std::string(64, '1');
	Queue(BitBytes(bits, 2));
	Start(IDEC);
	ASSERT_EQ(2u, ipuCommand.stage);
	ASSERT_EQ(2u, ipuCommand.step);
	EXPECT_EQ(56, ipuDecoder.outRemaining);
	// A conversion now would clear every pixel.
	ipuThresholds[0] = 0xff;
	std::vector<u8> output(16 * 64);
	for (int taken = 0; taken < 64;)
	{
		const int n = static_cast<int>(OutCount());
		ASSERT_GT(n, 0);
		ipuOutFifoRead(&output[16 * taken], n);
		taken += n;
		Read32(IPU_CTRL);
	}
	EXPECT_EQ(0u, Ctrl() & IPU_CTRL_BUSY);
	for (int pixel = 0; pixel < 256; pixel++)
		ASSERT_EQ(Grey(136), output[4 * pixel]) << pixel;

	// RGB16: 32 qwords; signed output flips the colour bits.
	ipuResetState();
	ipuThresholds[0] = 0;
	const RunResult rgb16 = Decode(IDEC | (1u << 27), Macroblock("1") + SLICE_END);
	ASSERT_EQ(16u * 32, rgb16.output.size());
	const u16 grey5 = Grey(128) >> 3;
	EXPECT_EQ(grey5 | (grey5 << 5) | (grey5 << 10), rgb16.output[0] | (rgb16.output[1] << 8));
	ipuResetState();
	const RunResult sgn = Decode(IDEC | (1u << 25), Macroblock("1") + SLICE_END);
	EXPECT_EQ(Grey(128) ^ 0x80, sgn.output[0]);
	EXPECT_EQ(0x80, sgn.output[3]);
}

TEST_F(IpuMacroblockTest, IdecWaitsForTheDcCodeOfBlock3)
{
	// The slice starts at bit 84, so block 3's DC code (at bit 100) would run past the first qword.
	const std::string bits =
		std::string(84, '0') + Macroblock("1", LUMA_FLAT, LUMA_FLAT, LUMA_PLUS_8) + SLICE_END;
	const std::vector<u8> bytes = BitBytes(bits + std::string(64, '1'));
	Start(84);  // BCLR
	Queue(std::vector<u8>(bytes.begin(), bytes.begin() + 16));
	Start(IDEC);
	EXPECT_EQ(2u, ipuCommand.stage);
	EXPECT_EQ(1u, ipuCommand.step);
	EXPECT_EQ(4u, ipuCommand.block);
	EXPECT_EQ(1u, ipuCommand.dcPending);
	Queue(std::vector<u8>(bytes.begin() + 16, bytes.end()));
	Read32(IPU_CTRL);
	EXPECT_EQ(8u, OutCount());
	EXPECT_EQ(136, ipuDecoder.mb8[16 * 15 + 15]);
	EXPECT_EQ(128, ipuDecoder.mb8[16 * 15 + 7]);
	EXPECT_EQ(128, ipuDecoder.mb8[0]);
}

TEST_F(IpuMacroblockTest, BdecWritesRaw16)
{
	// Intra: a flat 200 (DC differential +72 from 128) in every luma block, chroma 128.
	const RunResult intra =
		Decode(BDEC | BDEC_MBI | BDEC_DCR, Macroblock("", "111110 1001000 10") + "0000 0000 1111 1111");
	ASSERT_TRUE(intra.done);
	ASSERT_EQ(16u * 48, intra.output.size());
	for (int i = 0; i < 384; i++)
	{
		s16 v;
		std::memcpy(&v, &intra.output[2 * i], 2);
		ASSERT_EQ(i < 256 ? 200 : 128, v) << i;
	}
	EXPECT_EQ(63u, ipuCodedBlockPattern);
	EXPECT_EQ(0x03ffffffu, Reg(IPU_TOP)) << "from the byte boundary after the zero byte";
	EXPECT_TRUE(IpuInterrupt());

	// Non-intra, pattern 32 (block 0 only): an escape of -63 dequantises to -64, samples -8.
	ipuResetState();
	std::memset(ipuDecoder.nonIntraQuantMatrix, 16, 64);
	Ctrl() = 1u << 22;  // non-linear scale: QSC 1 is 1
	const RunResult coded = Decode(BDEC | (1u << 16), "1010 0000 01 000000 1111 1100 0001 10");
	ASSERT_TRUE(coded.done);
	ASSERT_EQ(16u * 48, coded.output.size());
	for (int row = 0; row < 16; row++)
		for (int column = 0; column < 16; column++)
			ASSERT_EQ(row < 8 && column < 8 ? -8 : 0, Raw16Luma(coded, row, column)) << row << " " << column;
	EXPECT_EQ(32u, ipuCodedBlockPattern);
}

TEST_F(IpuMacroblockTest, BdecKeepsThePredictorsWithoutDcr)
{
	struct Step
	{
		u32 dcr;
		const char* block0;
		int luma;
	};
	const Step steps[] = {{BDEC_DCR, LUMA_PLUS_8, 136}, {0, LUMA_FLAT, 136}, {0, LUMA_PLUS_8, 144}, {BDEC_DCR, LUMA_FLAT, 128}};
	for (const Step& s : steps)
	{
		SCOPED_TRACE(s.luma);
		ipuClearFifos();
		std::memset(&ipuBits, 0, sizeof(ipuBits));
		const RunResult r = Decode(BDEC | BDEC_MBI | s.dcr, Macroblock("", s.block0) + "1111 1111");
		ASSERT_TRUE(r.done);
		EXPECT_EQ(s.luma, Raw16Luma(r, 15, 15));
	}
}

TEST_F(IpuMacroblockTest, SlicesDecodeAlikeWhateverTheInputAndOutputPace)
{
	// Three macroblocks with escapes and coefficients, decoded whole, then a qword at a time with
	// the output drained one qword at a time and a savestate round trip at every suspension.
	const std::string slice = ThreeMacroblockSlice();
	for (u32 word : {IDEC, IDEC | (1u << 27) | (1u << 25)})
	{
		ipuResetState();
		std::memset(ipuDecoder.intraQuantMatrix, 16, 64);
		const RunResult whole = Decode(word, slice);
		ASSERT_TRUE(whole.done);
		const std::vector<u8> reference = whole.output;
		const u32 top = Reg(IPU_TOP);

		ipuResetState();
		std::memset(ipuDecoder.intraQuantMatrix, 16, 64);
		const std::vector<u8> bytes = BitBytes(slice + std::string(64, '1'));
		std::vector<u8> output;
		size_t fed = 0;
		Start(word);
		int suspensions = 0;
		for (int guard = 0; (Ctrl() & IPU_CTRL_BUSY) && guard < 10000; guard++)
		{
			suspensions++;
			// The registers travel in their own section.
			const std::vector<u8> registers(&eeHwRegs.image[0x2000], &eeHwRegs.image[0x2040]);
			const std::vector<u8> saved = SaveIpu();
			ipuResetState();
			std::memset(&ipuDecoder, 0x5a, sizeof(ipuDecoder));
			std::memcpy(&eeHwRegs.image[0x2000], registers.data(), registers.size());
			LoadIpu(saved);
			if (OutCount() > 0)
			{
				output.resize(output.size() + 16);
				ipuOutFifoRead(&output[output.size() - 16], 1);
			}
			else if (fed < bytes.size() / 16)
				fed += ipuInFifoWrite(&bytes[16 * fed], 1);
			Read32(IPU_CTRL);
		}
		while (OutCount() > 0)
		{
			output.resize(output.size() + 16);
			ipuOutFifoRead(&output[output.size() - 16], 1);
		}
		EXPECT_EQ(0u, Ctrl() & IPU_CTRL_BUSY);
		EXPECT_GT(suspensions, 10);
		EXPECT_TRUE(reference == output);
		EXPECT_EQ(top, Reg(IPU_TOP));
	}
}

TEST_F(IpuMacroblockTest, IdecRunsThroughBothChannels)
{
	const std::string slice = ThreeMacroblockSlice();
	std::memset(ipuDecoder.intraQuantMatrix, 16, 64);
	const RunResult whole = Decode(IDEC, slice);
	ASSERT_TRUE(whole.done);
	ASSERT_EQ(3u * 1024, whole.output.size());

	// The stream in RAM goes in by toIPU transfers of one qword; fromIPU takes the slice's output.
	ipuResetState();
	std::memset(ipuDecoder.intraQuantMatrix, 16, 64);
	const std::vector<u8> bytes = BitBytes(slice + std::string(64, '1'));
	std::memcpy(Ram(0x10000), bytes.data(), bytes.size());
	FromIpu().madr = 0x40000;
	FromIpu().qwc = 3 * 64;
	Start(IDEC);
	StartFromIpu(0);
	auto fireEvents = [this] {
		for (int n = 0; n < 100 && (EventPending(EeEventToIpu) || EventPending(EeEventFromIpu)); n++)
		{
			if (EventPending(EeEventToIpu))
				FireToIpu();
			if (EventPending(EeEventFromIpu))
				FireFromIpu();
		}
	};
	for (size_t q = 0; q < bytes.size() / 16 && (Ctrl() & IPU_CTRL_BUSY); q++)
	{
		ToIpu().madr = 0x10000 + 16 * static_cast<u32>(q);
		ToIpu().qwc = 1;
		StartToIpu(0);
		fireEvents();
	}
	fireEvents();
	EXPECT_EQ(0u, Ctrl() & IPU_CTRL_BUSY);
	EXPECT_EQ(0u, FromIpu().qwc);
	EXPECT_EQ(0, std::memcmp(Ram(0x40000), whole.output.data(), whole.output.size()));
	EXPECT_TRUE(IpuInterrupt());
}

TEST_F(IpuMacroblockTest, CoefficientsOfAnAbandonedBlockDoNotReachTheNextCommand)
{
	// Forty-five AC codes of level 1 (11, sign 0) run past the one qword queued, so the command
	// stops inside block 0 with coefficients stored; a new IDEC of a flat macroblock follows.
	std::string run;
	for (int n = 0; n < 45; n++)
		run += "110";
	const struct
	{
		const char* name;
		u32 word;
		std::string bits;
	} cases[] = {
		{"IDEC", IDEC | (1u << 16), "1 100 " + run},
		{"BDEC intra", BDEC | BDEC_MBI | (1u << 16), "100 " + run},
		{"BDEC non-intra", BDEC | (1u << 16), "1010 10 " + run},
	};
	for (const auto& c : cases)
	{
		SCOPED_TRACE(c.name);
		ipuResetState();
		std::memset(ipuDecoder.intraQuantMatrix, 16, 64);
		std::memset(ipuDecoder.nonIntraQuantMatrix, 16, 64);
		const std::vector<u8> bytes = BitBytes(c.bits);
		Queue(std::vector<u8>(bytes.begin(), bytes.begin() + 16));
		Start(c.word);
		ASSERT_EQ(2u, ipuCommand.stage);
		ASSERT_NE(0, std::count_if(ipuDecoder.coefBlock, ipuDecoder.coefBlock + 64, [](s16 v) { return v != 0; }));

		ipuClearFifos();
		std::memset(&ipuBits, 0, sizeof(ipuBits));
		const RunResult r = Decode(IDEC, Macroblock("1") + SLICE_END);
		ASSERT_TRUE(r.done);
		ASSERT_EQ(16u * 64, r.output.size());
		for (int pixel = 0; pixel < 256; pixel++)
			ASSERT_EQ(Grey(128), r.output[4 * pixel]) << pixel;
	}
}

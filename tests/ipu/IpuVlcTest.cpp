// The shared symbol steps on bit strings written out in the code tables' own form, fed through the
// input FIFO and the bit window.
#include "IpuTestMachine.h"

#include "IpuVlc.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace
{
// Checks single decoder steps for two things at once: the value returned and how far the bit
// position moves. The table-driven tests reset the decoder, set the fields a step depends on,
// queue the row's bits with Feed, run one step and compare the result and ipuBits.bitPos.
// ipuDecoder and ipuBits are globals shared by all the tests, so the reset has to come before a
// row's fields and bits. For address increments and block patterns, bits without a code must
// return 0 and leave the position alone.
class IpuVlcTest : public IpuTestMachine
{
protected:
	// The decoder reset follows the machine reset, so tests that do not reset again themselves
	// also start at bit position 0.
	void SetUp() override
	{
		IpuTestMachine::SetUp();
		ipuResetState();
	}
};

// The step reads a size code, then that many bits of differential, adds it to the component's
// predictor and stores the scaled sum as coefficient 0. A differential starting with a 0 bit is
// negative: its raw value minus (2^size - 1).
TEST_F(IpuVlcTest, DcCoefficientDecodesSizeDifferentialAndPrediction)
{
	struct Case
	{
		// Component 0 uses the luma size codes, 1 and 2 the chroma ones; the predictor is
		// multiplied by 8 >> precision to give the coefficient.
		int component, precision;
		s16 predictor;
		const char* bits;
		s16 predictorAfter, coefficient;
		u32 consumed;
	};
	// In "101 010" the code 101 means size 3 and 010 is raw 2, so the differential is 2 - 7 = -5;
	// precision 1 multiplies it by 4, giving -20 after 6 bits. In the first wrapping row 32767 + 1
	// becomes -32768, and 8 times that has zeros in its low 16 bits, hence coefficient 0.
	const Case cases[] = {
		{0, 0, 128, "100", 128, 1024, 3},
		{0, 0, 128, "00 1", 129, 1032, 3},
		{0, 0, 128, "00 0", 127, 1016, 3},
		{0, 1, 0, "101 010", -5, -20, 6},
		{0, 0, 0, "1111 110 0000 0000", -255, -2040, 15},
		{0, 3, 0, "1111 110 0000 0000", -255, -255, 15},
		{0, 0, 0, "1111 1110 1 0000 0000", 256, 2048, 17},
		{0, 0, 0, "1111 1111 1 111 1111 1111", 2047, 16376, 20},
		{1, 0, 0, "1111 1111 11 100 0000 0000", 1024, 8192, 21},
		{2, 0, 0, "1111 1111 11 000 0000 0000", -2047, -16376, 21},
		{1, 0, 0, "00", 0, 0, 2},
		{2, 2, 100, "10 11", 103, 206, 4},
		// The predictor wraps in 16 bits and the stored value is cut to 16 bits.
		{0, 0, 32767, "00 1", -32768, 0, 3},
		{2, 2, -32768, "00", -32768, 0, 2},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.bits);
		// Without this, bits left from the previous row would come before the new ones and the
		// consumed count would not start at 0.
		ipuResetState();
		ipuDecoder.intraDcPrecision = c.precision;
		ipuDecoder.dcPredictor[c.component] = c.predictor;
		Feed(c.bits);
		// No window fill comes first here: this step fetches its own bits and reports by its
		// result whether there were enough.
		ASSERT_TRUE(ipuDecodeDcCoefficient(c.component));
		EXPECT_EQ(ipuDecoder.dcPredictor[c.component], c.predictorAfter);
		EXPECT_EQ(ipuDecoder.coefBlock[0], c.coefficient);
		EXPECT_EQ(ipuBits.bitPos, c.consumed);
		// The other two predictors are 0 after the reset, so an update to the wrong component
		// shows up here.
		for (int other = 0; other < 3; other++)
		{
			if (other != c.component)
			{
				EXPECT_EQ(ipuDecoder.dcPredictor[other], 0);
			}
		}
	}
}

// The DC step never reads bits that have not arrived: short of 32 bits it consumes nothing.
TEST_F(IpuVlcTest, DcCoefficientWaitsForItsBits)
{
	// One qword is 128 bits; skipping 100 leaves 28, four short of what the step demands, even
	// though a short code would fit in them.
	Feed("", 1);
	ASSERT_TRUE(ipuFillWindow(8));
	ipuSkipBits(100);
	// Marker values: decoding the zero bits that remain would be size 1 with differential -1,
	// turning the 7 into 6.
	ipuDecoder.dcPredictor[0] = 7;
	ipuDecoder.coefBlock[0] = 99;
	EXPECT_FALSE(ipuDecodeDcCoefficient(0));
	EXPECT_EQ(ipuBits.bitPos, 100u);
	EXPECT_EQ(ipuDecoder.dcPredictor[0], 7);
	EXPECT_EQ(ipuDecoder.coefBlock[0], 99);
	// The code "00 1" at bit 128, the start of the second qword, arrives with the next qword.
	Feed("001", 1);
	ipuSkipBits(28);
	EXPECT_EQ(ipuBits.bitPos, 0u);  // the first qword is dropped
	// Going from 7 to 8 also proves that the refused attempt left no partial change behind.
	ASSERT_TRUE(ipuDecodeDcCoefficient(0));
	EXPECT_EQ(ipuDecoder.dcPredictor[0], 8);
	EXPECT_EQ(ipuBits.bitPos, 3u);
}

TEST_F(IpuVlcTest, QuantiserScaleAndDmVector)
{
	// The non-linear column of the quantiser scale table, by code.
	const int nonLinear[32] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 10, 12, 14, 16, 18, 20, 22, 24, 28, 32, 36, 40, 44, 48, 52,
		56, 64, 72, 80, 88, 96, 104, 112};
	for (int type = 0; type < 2; type++)
		for (int code = 0; code < 32; code++)
		{
			ipuResetState();
			ipuDecoder.qScaleType = type;
			std::string bits;
			// The stream carries the code most significant bit first.
			for (int b = 4; b >= 0; b--)
				bits += (code >> b) & 1 ? '1' : '0';
			Feed(bits + "1");
			ASSERT_TRUE(ipuFillBitWindow());
			ipuDecodeQuantiserScale();
			// Code 9, for example, gives 18 in the linear column and 10 in the non-linear one.
			EXPECT_EQ(ipuDecoder.quantizerScale, type ? nonLinear[code] : 2 * code) << type << " " << code;
			EXPECT_EQ(ipuBits.bitPos, 5u);
		}

	struct Case
	{
		const char* bits;
		s32 value;
		u32 length;
	};
	// The digit after the space is not part of the code; the length proves it stays unread.
	const Case cases[] = {{"0 1", 0, 1}, {"10 1", 1, 2}, {"11 0", -1, 2}};
	for (const Case& c : cases)
	{
		ipuResetState();
		Feed(c.bits);
		ASSERT_TRUE(ipuFillBitWindow());
		EXPECT_EQ(ipuDecodeDmVector(), c.value) << c.bits;
		EXPECT_EQ(ipuBits.bitPos, c.length) << c.bits;
	}
}

// Every macroblock_type code of I, P and B pictures, with what completes it, and the invalid codes.
TEST_F(IpuVlcTest, MacroblockTypesDecodeToTheirModes)
{
	// Modes: 1 intra, 2 pattern, 4 backward, 8 forward, 0x10 quant.
	struct Case
	{
		int type;
		const char* code;
		s32 modes;
		// Bits taken by the code alone, 0 where nothing may be consumed; the dct_type bit is added
		// in the loop.
		u32 length;
	};
	// Picture type 4 has the single code "1", yet its "0" still consumes a bit, unlike the invalid
	// codes of types 1 to 3. Types 0 and 5 decode nothing.
	const Case cases[] = {
		{1, "1", 0x01, 1}, {1, "01", 0x11, 2}, {1, "00", 0, 0},
		{2, "1", 0x0a, 1}, {2, "01", 0x02, 2}, {2, "001", 0x08, 3}, {2, "0001 1", 0x01, 5}, {2, "0001 0", 0x1a, 5},
		{2, "0000 1", 0x12, 5}, {2, "0000 01", 0x11, 6}, {2, "0000 00", 0, 0},
		{3, "10", 0x0c, 2}, {3, "11", 0x0e, 2}, {3, "010", 0x04, 3}, {3, "011", 0x06, 3}, {3, "0010", 0x08, 4},
		{3, "0011", 0x0a, 4}, {3, "0001 1", 0x01, 5}, {3, "0001 0", 0x1e, 5}, {3, "0000 11", 0x1a, 6},
		{3, "0000 10", 0x16, 6}, {3, "0000 01", 0x11, 6}, {3, "0000 00", 0, 0},
		{4, "1", 1, 1}, {4, "0", 0, 1}, {0, "1", 0, 0}, {5, "1", 0, 0},
	};
	for (const Case& c : cases)
		for (int framePred = 0; framePred < 2; framePred++)
			for (int dctBit = 0; dctBit < 2; dctBit++)
			{
				SCOPED_TRACE(testing::Message() << "type " << c.type << " code " << c.code << " framePred " << framePred
												<< " dct " << dctBit);
				ipuResetState();
				ipuDecoder.pictureCodingType = c.type;
				ipuDecoder.framePredFrameDct = framePred;
				// The next bit is dct_type when the frame prediction flag is clear; the rest are ones.
				Feed(std::string(c.code) + (dctBit ? "1" : "0") + std::string(40, '1'));
				ASSERT_TRUE(ipuFillBitWindow());
				s32 want = c.modes;
				u32 length = c.length;
				// Type 4 is left out because its result gains neither the 0x80 flag nor a dct_type
				// bit.
				const bool valid = c.modes != 0 && c.type != 4;
				// With frame prediction set, 0x80 is added for any valid B code but in P pictures
				// only for forward ones: P "1" becomes 0x8a, while P "01" stays 0x02.
				if (valid && framePred && (c.type == 3 || (c.modes & 0x08)))
					want |= 0x80;
				// The dct_type bit is read even when the macroblock has no pattern: P "001"
				// followed by a 1 gives 0x28 after 4 bits.
				if (valid && !framePred)
				{
					want |= dctBit ? 0x20 : 0;
					length++;
				}
				EXPECT_EQ(ipuDecodeMacroblockType(), want);
				EXPECT_EQ(ipuBits.bitPos, length);
			}
}

TEST_F(IpuVlcTest, AddressIncrementsEscapesAndStuffing)
{
	// The increment codes 1..33 in order.
	const char* const codes[33] = {"1", "011", "010", "0011", "0010", "0001 1", "0001 0", "0000 111", "0000 110",
		"0000 1011", "0000 1010", "0000 1001", "0000 1000", "0000 0111", "0000 0110", "0000 0101 11", "0000 0101 10",
		"0000 0101 01", "0000 0101 00", "0000 0100 11", "0000 0100 10", "0000 0100 011", "0000 0100 010",
		"0000 0100 001", "0000 0100 000", "0000 0011 111", "0000 0011 110", "0000 0011 101", "0000 0011 100",
		"0000 0011 011", "0000 0011 010", "0000 0011 001", "0000 0011 000"};
	struct Case
	{
		std::string code;
		int mpeg1;
		s32 value;
		u32 length;
	};
	std::vector<Case> cases;
	for (int i = 0; i < 33; i++)
	{
		std::string code = codes[i];
		const u32 length = static_cast<u32>(code.size() - std::count(code.begin(), code.end(), ' '));
		cases.push_back({code, 0, i + 1, length});
	}
	// The escape returns 35 in both modes. Stuffing returns 34 in MPEG-1 only; in MPEG-2 the same
	// bits are invalid and must stay unread.
	cases.push_back({"0000 0001 000", 0, 35, 11});
	cases.push_back({"0000 0001 000", 1, 35, 11});
	cases.push_back({"0000 0001 111", 1, 34, 11});
	cases.push_back({"0000 0001 111", 0, 0, 0});
	cases.push_back({"0000 0000 000", 0, 0, 0});
	cases.push_back({"0000 0010 111", 1, 0, 0});
	// Different bits behind a code must change neither its value nor its length.
	for (const Case& c : cases)
		for (const char* tail : {"", "1111 1111 1111 1111", "0000 0000 0000 0000"})
		{
			SCOPED_TRACE(c.code + " then " + tail);
			ipuResetState();
			ipuDecoder.mpeg1 = c.mpeg1;
			Feed(c.code + tail);
			ASSERT_TRUE(ipuFillBitWindow());
			EXPECT_EQ(ipuDecodeMbAddrInc(), c.value);
			EXPECT_EQ(ipuBits.bitPos, c.length);
		}
}

TEST_F(IpuVlcTest, CodedBlockPatternsDecodeToTheirBlocks)
{
	// The coded_block_pattern codes in table order.
	const struct
	{
		const char* code;
		s32 pattern;
	} codes[] = {{"111", 60}, {"1101", 4}, {"1100", 8}, {"1011", 16}, {"1010", 32}, {"1001 1", 12}, {"1001 0", 48},
		{"1000 1", 20}, {"1000 0", 40}, {"0111 1", 28}, {"0111 0", 44}, {"0110 1", 52}, {"0110 0", 56},
		{"0101 1", 1}, {"0101 0", 61}, {"0100 1", 2}, {"0100 0", 62}, {"0011 11", 24}, {"0011 10", 36},
		{"0011 01", 3}, {"0011 00", 63}, {"0010 111", 5}, {"0010 110", 9}, {"0010 101", 17}, {"0010 100", 33},
		{"0010 011", 6}, {"0010 010", 10}, {"0010 001", 18}, {"0010 000", 34}, {"0001 1111", 7}, {"0001 1110", 11},
		{"0001 1101", 19}, {"0001 1100", 35}, {"0001 1011", 13}, {"0001 1010", 49}, {"0001 1001", 21},
		{"0001 1000", 41}, {"0001 0111", 14}, {"0001 0110", 50}, {"0001 0101", 22}, {"0001 0100", 42},
		{"0001 0011", 15}, {"0001 0010", 51}, {"0001 0001", 23}, {"0001 0000", 43}, {"0000 1111", 25},
		{"0000 1110", 37}, {"0000 1101", 26}, {"0000 1100", 38}, {"0000 1011", 29}, {"0000 1010", 45},
		{"0000 1001", 53}, {"0000 1000", 57}, {"0000 0111", 30}, {"0000 0110", 46}, {"0000 0101", 54},
		{"0000 0100", 58}, {"0000 0011 1", 31}, {"0000 0011 0", 47}, {"0000 0010 1", 55}, {"0000 0010 0", 59},
		{"0000 0001 1", 27}, {"0000 0001 0", 39}, {"0000 0000 1", 0}};
	for (const auto& c : codes)
		for (const char* tail : {"1111 1111 1111 1111", "0000 0000 0000 0000"})
		{
			SCOPED_TRACE(c.code);
			ipuResetState();
			Feed(std::string(c.code) + tail);
			ASSERT_TRUE(ipuFillBitWindow());
			EXPECT_EQ(ipuDecodeCodedBlockPattern(), c.pattern);
			EXPECT_EQ(ipuBits.bitPos, BitCount(c.code));
		}
	// The all-zero 9-bit pattern has no code.
	ipuResetState();
	Feed("0000 0000 0111 1111");
	ASSERT_TRUE(ipuFillBitWindow());
	// The valid code "0000 0000 1" also returns 0, so only the unmoved position tells the two
	// apart.
	EXPECT_EQ(ipuDecodeCodedBlockPattern(), 0);
	EXPECT_EQ(ipuBits.bitPos, 0u);
}

TEST_F(IpuVlcTest, MotionCodesDecodeWithTheirSigns)
{
	// motion_code -16..16 as the table writes them, sign bit last.
	const char* const codes[33] = {"0000 0011 001", "0000 0011 011", "0000 0011 101", "0000 0011 111",
		"0000 0100 001", "0000 0100 011", "0000 0100 11", "0000 0101 01", "0000 0101 11", "0000 0111", "0000 1001",
		"0000 1011", "0000 111", "0001 1", "0011", "011", "1", "010", "0010", "0001 0", "0000 110", "0000 1010",
		"0000 1000", "0000 0110", "0000 0101 10", "0000 0101 00", "0000 0100 10", "0000 0100 010",
		"0000 0100 000", "0000 0011 110", "0000 0011 100", "0000 0011 010", "0000 0011 000"};
	struct Case
	{
		std::string code;
		s32 value;
		u32 length;
	};
	std::vector<Case> cases;
	// Index 16 is the lone "1", motion code 0; lower indices are negative and end in sign bit 1.
	for (int i = 0; i < 33; i++)
		cases.push_back({codes[i], i - 16, BitCount(codes[i])});
	// The ten-bit patterns without a code are magnitude 1 over 10 bits, then the sign.
	for (int pattern = 0; pattern < 12; pattern++)
		for (int sign = 0; sign < 2; sign++)
		{
			std::string code = "000000";
			for (int b = 3; b >= 0; b--)
				code += (pattern >> b) & 1 ? '1' : '0';
			cases.push_back({code + (sign ? "1" : "0"), sign ? -1 : 1, 11});
		}
	for (const Case& c : cases)
		for (const char* tail : {"1111 1111 1111 1111", "0000 0000 0000 0000"})
		{
			SCOPED_TRACE(c.code);
			ipuResetState();
			Feed(c.code + tail);
			ASSERT_TRUE(ipuFillBitWindow());
			EXPECT_EQ(ipuDecodeMotionCode(), c.value);
			EXPECT_EQ(ipuBits.bitPos, c.length);
		}
}

TEST_F(IpuVlcTest, VdecDecodesTheCodeItsTableNames)
{
	const u32 MP1 = 1u << 23, B_PICTURE = 3u << 24, P_PICTURE = 2u << 24;
	struct Case
	{
		u32 tbl, ctrl;
		const char* bits;
		u32 value, length;
	};
	// Negative results are expected as 16 bits with the upper half clear: -1 reads 0xffff and -16
	// reads 0xfff0.
	const Case cases[] = {
		{0, MP1, "0000 0001 111", 34, 11},
		{0, 0, "0000 0001 111", 0, 0},
		{0, 0, "0000 0001 000", 35, 11},
		{0, 0, "0000 0101 01", 18, 10},
		// B pictures: frame motion for every macroblock, intra too.
		{1, B_PICTURE, "0001 1", 0x81, 5},
		{1, B_PICTURE, "11", 0x8e, 2},
		{1, B_PICTURE, "0000 01", 0x91, 6},
		{1, P_PICTURE, "01", 0x02, 2},
		{1, P_PICTURE, "1", 0x8a, 1},
		{2, 0, "1", 0, 1},
		{2, 0, "011", 0xffff, 3},
		{2, 0, "0010", 2, 4},
		{2, 0, "0000 0011 001", 0xfff0, 11},
		{3, 0, "11", 0xffff, 2},
		{3, 0, "10", 1, 2},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(testing::Message() << "TBL " << c.tbl << " " << c.bits);
		ipuResetState();
		Reg(IPU_CTRL) = c.ctrl;
		// The macroblock rows still expect frame prediction: P "1" must give 0x8a after 1 bit,
		// whereas decoding with the flag clear would take the next 1 as dct_type and give 0x2a
		// after 2.
		ipuDecoder.framePredFrameDct = 0;
		// Set to the opposite of what CTRL says, so a stale decoder field would fail the stuffing
		// rows.
		ipuDecoder.mpeg1 = c.ctrl & MP1 ? 0 : 1;  // VDEC takes both from CTRL
		Feed(std::string(c.bits) + "1111 1111 1111 1111");
		ASSERT_TRUE(ipuFillBitWindow());
		// The table number goes in from bit 26 of the command word.
		EXPECT_EQ(ipuDecodeVdec(0x30000000 | (c.tbl << 26)), c.value);
		EXPECT_EQ(ipuBits.bitPos, c.length);
	}
}

TEST_F(IpuVlcTest, ClearCoefBlockZeroesOnlyTheBlock)
{
	// A non-zero fill makes both failures visible: a coefficient left uncleared, and a clear that
	// reaches the matrix checked below.
	std::memset(&ipuDecoder, 0x5a, sizeof(ipuDecoder));
	ipuClearCoefBlock();
	for (s16 v : ipuDecoder.coefBlock)
		EXPECT_EQ(v, 0);
	EXPECT_EQ(ipuDecoder.nonIntraQuantMatrix[0], 0x5a);
}
}  // namespace

// The shared symbol steps on bit strings written out in the code tables' own form, fed through the
// input FIFO and the bit window.
#include "IpuTestMachine.h"

#include "IpuVlc.h"

#include <cstring>
#include <string>

namespace
{
class IpuVlcTest : public IpuTestMachine
{
protected:
	void SetUp() override
	{
		IpuTestMachine::SetUp();
		ipuResetState();
	}

	// Queues the bits ("0"/"1", spaces ignored), padded with zeros to whole qwords.
	static void Feed(const std::string& text, int qwords = 2)
	{
		std::vector<u8> bytes(16 * qwords, 0);
		size_t bit = 0;
		for (char c : text)
			if (c == '0' || c == '1')
			{
				if (c == '1')
					bytes[bit / 8] |= static_cast<u8>(0x80 >> (bit % 8));
				bit++;
			}
		ASSERT_LE(bit, bytes.size() * 8);
		ASSERT_EQ(qwords, ipuInFifoWrite(bytes.data(), qwords));
	}
};

TEST_F(IpuVlcTest, DcCoefficientDecodesSizeDifferentialAndPrediction)
{
	struct Case
	{
		int component, precision;
		s16 predictor;
		const char* bits;
		s16 predictorAfter, coefficient;
		u32 consumed;
	};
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
		ipuResetState();
		ipuDecoder.intraDcPrecision = c.precision;
		ipuDecoder.dcPredictor[c.component] = c.predictor;
		Feed(c.bits);
		ASSERT_TRUE(ipuDecodeDcCoefficient(c.component));
		EXPECT_EQ(ipuDecoder.dcPredictor[c.component], c.predictorAfter);
		EXPECT_EQ(ipuDecoder.coefBlock[0], c.coefficient);
		EXPECT_EQ(ipuBits.bitPos, c.consumed);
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
	Feed("", 1);
	ASSERT_TRUE(ipuFillWindow(8));
	ipuSkipBits(100);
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
			for (int b = 4; b >= 0; b--)
				bits += (code >> b) & 1 ? '1' : '0';
			Feed(bits + "1");
			ASSERT_TRUE(ipuFillBitWindow());
			ipuDecodeQuantiserScale();
			EXPECT_EQ(ipuDecoder.quantizerScale, type ? nonLinear[code] : 2 * code) << type << " " << code;
			EXPECT_EQ(ipuBits.bitPos, 5u);
		}

	struct Case
	{
		const char* bits;
		s32 value;
		u32 length;
	};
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

TEST_F(IpuVlcTest, ClearCoefBlockZeroesOnlyTheBlock)
{
	std::memset(&ipuDecoder, 0x5a, sizeof(ipuDecoder));
	ipuClearCoefBlock();
	for (s16 v : ipuDecoder.coefBlock)
		EXPECT_EQ(v, 0);
	EXPECT_EQ(ipuDecoder.nonIntraQuantMatrix[0], 0x5a);
}
}  // namespace

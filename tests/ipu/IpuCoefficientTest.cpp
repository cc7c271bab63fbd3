// The block decoders on bit strings written in the coefficient tables' own form: every code, the
// dequantisation rules, saturation, the two scans, and resuming wherever the input runs dry.
#include "IpuTestMachine.h"

#include "ipu/IpuIdct.h"
#include "ipu/IpuVlc.h"

#include <random>
#include <string>
#include <vector>

namespace
{
// One variable-length code with the run of zero coefficients it skips and the magnitude it
// carries. Spaces in the text only group the bits, and lengths are taken with BitCount rather than
// from the string size.
struct TableCode
{
	const char* code;  // "s" is the sign bit
	int run, level;
};

// The coefficient table zero by run and level; a non-intra block's first (0, 1) is "1 s" instead.
const TableCode tableZero[] = {{"11 s", 0, 1}, {"0100 s", 0, 2}, {"0010 1 s", 0, 3}, {"0000 110 s", 0, 4},
	{"0010 0110 s", 0, 5}, {"0010 0001 s", 0, 6}, {"0000 0010 10 s", 0, 7}, {"0000 0001 1101 s", 0, 8},
	{"0000 0001 1000 s", 0, 9}, {"0000 0001 0011 s", 0, 10}, {"0000 0001 0000 s", 0, 11},
	{"0000 0000 1101 0 s", 0, 12}, {"0000 0000 1100 1 s", 0, 13}, {"0000 0000 1100 0 s", 0, 14},
	{"0000 0000 1011 1 s", 0, 15}, {"0000 0000 0111 11 s", 0, 16}, {"0000 0000 0111 10 s", 0, 17},
	{"0000 0000 0111 01 s", 0, 18}, {"0000 0000 0111 00 s", 0, 19}, {"0000 0000 0110 11 s", 0, 20},
	{"0000 0000 0110 10 s", 0, 21}, {"0000 0000 0110 01 s", 0, 22}, {"0000 0000 0110 00 s", 0, 23},
	{"0000 0000 0101 11 s", 0, 24}, {"0000 0000 0101 10 s", 0, 25}, {"0000 0000 0101 01 s", 0, 26},
	{"0000 0000 0101 00 s", 0, 27}, {"0000 0000 0100 11 s", 0, 28}, {"0000 0000 0100 10 s", 0, 29},
	{"0000 0000 0100 01 s", 0, 30}, {"0000 0000 0100 00 s", 0, 31}, {"0000 0000 0011 000 s", 0, 32},
	{"0000 0000 0010 111 s", 0, 33}, {"0000 0000 0010 110 s", 0, 34}, {"0000 0000 0010 101 s", 0, 35},
	{"0000 0000 0010 100 s", 0, 36}, {"0000 0000 0010 011 s", 0, 37}, {"0000 0000 0010 010 s", 0, 38},
	{"0000 0000 0010 001 s", 0, 39}, {"0000 0000 0010 000 s", 0, 40}, {"011 s", 1, 1}, {"0001 10 s", 1, 2},
	{"0010 0101 s", 1, 3}, {"0000 0011 00 s", 1, 4}, {"0000 0001 1011 s", 1, 5}, {"0000 0000 1011 0 s", 1, 6},
	{"0000 0000 1010 1 s", 1, 7}, {"0000 0000 0011 111 s", 1, 8}, {"0000 0000 0011 110 s", 1, 9},
	{"0000 0000 0011 101 s", 1, 10}, {"0000 0000 0011 100 s", 1, 11}, {"0000 0000 0011 011 s", 1, 12},
	{"0000 0000 0011 010 s", 1, 13}, {"0000 0000 0011 001 s", 1, 14}, {"0000 0000 0001 0011 s", 1, 15},
	{"0000 0000 0001 0010 s", 1, 16}, {"0000 0000 0001 0001 s", 1, 17}, {"0000 0000 0001 0000 s", 1, 18},
	{"0101 s", 2, 1}, {"0000 100 s", 2, 2}, {"0000 0010 11 s", 2, 3}, {"0000 0001 0100 s", 2, 4},
	{"0000 0000 1010 0 s", 2, 5}, {"0011 1 s", 3, 1}, {"0010 0100 s", 3, 2}, {"0000 0001 1100 s", 3, 3},
	{"0000 0000 1001 1 s", 3, 4}, {"0011 0 s", 4, 1}, {"0000 0011 11 s", 4, 2}, {"0000 0001 0010 s", 4, 3},
	{"0001 11 s", 5, 1}, {"0000 0010 01 s", 5, 2}, {"0000 0000 1001 0 s", 5, 3}, {"0001 01 s", 6, 1},
	{"0000 0001 1110 s", 6, 2}, {"0000 0000 0001 0100 s", 6, 3}, {"0001 00 s", 7, 1}, {"0000 0001 0101 s", 7, 2},
	{"0000 111 s", 8, 1}, {"0000 0001 0001 s", 8, 2}, {"0000 101 s", 9, 1}, {"0000 0000 1000 1 s", 9, 2},
	{"0010 0111 s", 10, 1}, {"0000 0000 1000 0 s", 10, 2}, {"0010 0011 s", 11, 1}, {"0000 0000 0001 1010 s", 11, 2},
	{"0010 0010 s", 12, 1}, {"0000 0000 0001 1001 s", 12, 2}, {"0010 0000 s", 13, 1},
	{"0000 0000 0001 1000 s", 13, 2}, {"0000 0011 10 s", 14, 1}, {"0000 0000 0001 0111 s", 14, 2},
	{"0000 0011 01 s", 15, 1}, {"0000 0000 0001 0110 s", 15, 2}, {"0000 0010 00 s", 16, 1},
	{"0000 0000 0001 0101 s", 16, 2}, {"0000 0001 1111 s", 17, 1}, {"0000 0001 1010 s", 18, 1},
	{"0000 0001 1001 s", 19, 1}, {"0000 0001 0111 s", 20, 1}, {"0000 0001 0110 s", 21, 1},
	{"0000 0000 1111 1 s", 22, 1}, {"0000 0000 1111 0 s", 23, 1}, {"0000 0000 1110 1 s", 24, 1},
	{"0000 0000 1110 0 s", 25, 1}, {"0000 0000 1101 1 s", 26, 1}, {"0000 0000 0001 1111 s", 27, 1},
	{"0000 0000 0001 1110 s", 28, 1}, {"0000 0000 0001 1101 s", 29, 1}, {"0000 0000 0001 1100 s", 30, 1},
	{"0000 0000 0001 1011 s", 31, 1}};

// Table one's codes of up to 10 bits by run and level; its longer codes are table zero's.
const TableCode tableOne[] = {{"10 s", 0, 1}, {"110 s", 0, 2}, {"0111 s", 0, 3}, {"1110 0 s", 0, 4},
	{"1110 1 s", 0, 5}, {"0001 01 s", 0, 6}, {"0001 00 s", 0, 7}, {"1111 011 s", 0, 8}, {"1111 100 s", 0, 9},
	{"0010 0011 s", 0, 10}, {"0010 0010 s", 0, 11}, {"1111 1010 s", 0, 12}, {"1111 1011 s", 0, 13},
	{"1111 1110 s", 0, 14}, {"1111 1111 s", 0, 15}, {"010 s", 1, 1}, {"0011 0 s", 1, 2}, {"1111 001 s", 1, 3},
	{"0010 0111 s", 1, 4}, {"0010 0000 s", 1, 5}, {"0010 1 s", 2, 1}, {"0000 111 s", 2, 2}, {"1111 1100 s", 2, 3},
	{"0000 0011 00 s", 2, 4}, {"0011 1 s", 3, 1}, {"0010 0110 s", 3, 2}, {"0001 10 s", 4, 1},
	{"1111 1101 s", 4, 2}, {"0001 11 s", 5, 1}, {"0000 0010 0 s", 5, 2}, {"0000 110 s", 6, 1}, {"0000 100 s", 7, 1},
	{"0000 101 s", 8, 1}, {"1111 000 s", 9, 1}, {"1111 010 s", 10, 1}, {"0010 0001 s", 11, 1},
	{"0010 0101 s", 12, 1}, {"0010 0100 s", 13, 1}, {"0000 0010 1 s", 14, 1}, {"0000 0011 1 s", 15, 1},
	{"0000 0011 01 s", 16, 1}};

// The prefix is followed by a 6-bit run and then an explicit level, whose width depends on the
// MPEG mode, as EscapeBits writes it.
const char* const ESCAPE = "0000 01";

// Relies on the code's last character being the "s" placeholder, which is overwritten by the sign:
// 1 for negative, 0 for positive.
std::string WithSign(const char* code, bool negative)
{
	std::string text = code;
	text.back() = negative ? '1' : '0';
	return text;
}

// Writes the low bits of value, most significant first, so Binary(5, 6) gives 000101. Higher bits
// are dropped, which lets callers pass masked negative numbers.
std::string Binary(u32 value, int bits)
{
	std::string text;
	for (int b = bits - 1; b >= 0; b--)
		text += (value >> b) & 1 ? '1' : '0';
	return text;
}

// The decoder settings a block is decoded under.
struct BlockSetup
{
	bool intra = true;
	int mpeg1 = 0, tableOne = 0, alternate = 0;
	s32 qs = 1;
	// Weights are indexed by scan position, not by raster or stored position; Dequantised reads
	// w[i] with the same i that it is given as scan position.
	u8 w[64];
	// Used by intra blocks only. It is expected back unchanged, with neither weighting nor
	// saturation applied.
	s16 dc = 0;

	// With weight 16 and scale 1 a positive level comes back as itself: intra 2 * 5 * 16 / 32 = 5,
	// non-intra (2 * 5 + 1) * 16 / 32 = 5 after rounding down.
	explicit BlockSetup(u8 weight = 16) { std::fill(std::begin(w), std::end(w), weight); }

	void Apply() const
	{
		// The reset has to come before the settings, because it returns the decoder to its cleared
		// state.
		ipuResetState();
		ipuDecoder.mpeg1 = mpeg1;
		ipuDecoder.intraVlcFormat = tableOne;
		ipuDecoder.alternateScan = static_cast<u8>(alternate);
		ipuDecoder.quantizerScale = qs;
		std::memcpy(intra ? ipuDecoder.intraQuantMatrix : ipuDecoder.nonIntraQuantMatrix, w, 64);
		// The other matrix must not be read.
		std::memset(intra ? ipuDecoder.nonIntraQuantMatrix : ipuDecoder.intraQuantMatrix, 0xee, 64);
		// The block decoder starts an intra block at scan position 1, so the DC must already be in
		// place before Decode is called.
		if (intra)
			ipuDecoder.coefBlock[0] = dc;
	}

	// Maps a scan position to an index in coefBlock. That index is in the stored order, not raster
	// order: position 5 gives 1 in the normal scan and 36 in the alternate one.
	const u8* Scan() const { return alternate ? ipuScanAlt : ipuScanNorm; }
	// Table one uses 10 as the start of its (0, 1) code, so it needs a different end_of_block.
	// Outside MPEG-2 intra blocks the format setting has no effect on the terminator.
	const char* EndOfBlock() const { return intra && tableOne && !mpeg1 ? "0110" : "10"; }
	// Returns true once the block is finished and false when the decoder suspended for lack of
	// input; calling it again after more input resumes the same block.
	bool Decode() const { return intra ? ipuGetIntraBlock() : ipuGetNonIntraBlock(); }
};

// Rounds toward minus infinity for a positive b, like an arithmetic right shift, where the plain
// C++ division truncates toward zero. FloorDiv(-2, 32) is -((2 + 31) / 32) = -1, not 0.
s64 FloorDiv(s64 a, s64 b)
{
	return a >= 0 ? a / b : -((-a + b - 1) / b);
}

// Bits consumed since the first of `fed` qwords.
u32 StreamPosition(int fed)
{
	// Qwords still in the FIFO or in the window are not yet passed, so subtracting both from fed
	// leaves the fully consumed ones. With 2 fed, none in the FIFO, 1 in the window and bitPos 5,
	// the position is 128 + 5 = 133.
	return 128 * (fed - ipuBits.inCount - ipuBits.fill) + ipuBits.bitPos;
}

// Clamps to the signed 12-bit range while still in 64 bits, so the narrowing cast cannot change
// the value.
s32 Saturate(s64 v)
{
	return static_cast<s32>(std::min<s64>(2047, std::max<s64>(-2048, v)));
}

// Odd values stay, even ones step one toward zero, and 0 becomes -1, as the hardware does it.
s64 MakeOdd(s64 v)
{
	if (v == 0)
		return -1;
	// An odd negative value has remainder -1 in C++, hence the test against 0 rather than 1. So 10
	// becomes 9, -6 becomes -5, and -5 stays.
	return v % 2 != 0 ? v : (v > 0 ? v - 1 : v + 1);
}

// The value a coded level (magnitude, sign bit) or an escape level gives at scan position i.
s32 Dequantised(const BlockSetup& s, int i, int level, bool escape)
{
	const s64 w = s.w[i], qs = s.qs;
	// A coded level goes through the formula as a magnitude and gets its sign last; an escape
	// level keeps its sign throughout. With weight and scale 1 in an MPEG-2 intra block, a coded
	// -1 therefore gives 0, while an escaped -1 rounds down to -1.
	const s64 magnitude = escape ? level : std::abs(level);
	s64 v;
	if (s.intra)
		v = FloorDiv(2 * magnitude * w * qs, 32);
	else if (escape && s.mpeg1)
	{
		// The half step follows the sign of the level, and an escape level of 0 counts as
		// positive, giving k = 1.
		const s64 k = 2 * magnitude + (magnitude >= 0 ? 1 : -1);
		// Truncation differs from flooring here: level -1 with weight 16 and scale 3 gives -144 /
		// 32 = -4, which becomes -3 when made odd, whereas flooring would give -5.
		v = k * w * qs / 32;  // toward zero
	}
	else
		v = FloorDiv((2 * magnitude + (magnitude >= 0 ? 1 : -1)) * w * qs, 32);
	// Done before the sign is applied, so for coded levels it acts on the magnitude. A magnitude
	// that scales to 0 becomes -1, and a set sign bit then turns it into +1.
	if (s.mpeg1)
		v = MakeOdd(v);
	if (!escape && level < 0)
		v = -v;
	// Clamping comes last, after the sign, because the range is not symmetric: -2048 is reachable
	// but +2048 is not.
	return Saturate(v);
}

// An escape's run and level in the bitstream's form.
std::string EscapeBits(const BlockSetup& s, int run, int level)
{
	std::string text = std::string(ESCAPE) + Binary(static_cast<u32>(run), 6);
	// MPEG-2 levels are 12-bit two's complement, so -1 is written as 1111 1111 1111.
	if (!s.mpeg1)
		return text + Binary(static_cast<u32>(level) & 0xfff, 12);
	// One byte holds -127 to 127 except 0. The bytes 0000 0000 and 1000 0000 are kept free to
	// announce the two-byte form.
	if (level > -128 && level < 128 && level != 0)
		return text + Binary(static_cast<u32>(level) & 0xff, 8);
	// The first byte gives the sign and the second the low 8 bits: 200 is 0000 0000 1100 1000 and
	// -200 is 1000 0000 0011 1000. The level must lie within -255 to 255, or the low byte no
	// longer identifies it.
	return text + (level >= 0 ? "0000 0000" : "1000 0000") + Binary(static_cast<u32>(level) & 0xff, 8);
}

class IpuCoefficientTest : public IpuTestMachine
{
protected:
	void SetUp() override
	{
		IpuTestMachine::SetUp();
		ipuResetState();
	}

	// A copy of what one decode left behind, so that it outlives the next reset. The block is in
	// stored order and consumed excludes the padding behind the block.
	struct Outcome
	{
		bool done;
		s16 block[64];
		u32 consumed;
	};

	// Decodes the block from bits (followed by ones) fed in one piece.
	static Outcome DecodeWhole(const BlockSetup& s, const std::string& bits)
	{
		s.Apply();
		// The trailing ones give the decoder bits to look ahead at past the block's end and
		// guarantee that the whole block lies in complete qwords. They also cannot be mistaken for
		// a run of zeros that ends a block.
		const std::vector<u8> bytes = BitBytes(bits + std::string(128, '1'));
		// Everything is written in a single call, so it has to fit in the input FIFO;
		// StreamPosition also assumes that all of it was accepted.
		EXPECT_LE(bytes.size(), 16u * IPU_FIFO_QWORDS);
		ipuInFifoWrite(bytes.data(), static_cast<int>(bytes.size() / 16));
		Outcome out;
		out.done = s.Decode();
		std::memcpy(out.block, ipuDecoder.coefBlock, sizeof(out.block));
		out.consumed = StreamPosition(static_cast<int>(bytes.size() / 16));
		return out;
	}
};

// Puts each code alone in a block, with both signs, and checks all 64 coefficients, so a value
// stored in an additional place fails as well as a wrong one.
TEST_F(IpuCoefficientTest, EveryCodeDecodesToItsRunAndLevel)
{
	struct Mode
	{
		const char* what;
		bool intra;
		int tableOne;
	};
	// The two non-intra modes have identical settings and are told apart by their text, which
	// later decides whether the first code is swapped or preceded by another.
	const Mode modes[] = {{"intra, table zero", true, 0}, {"intra, table one", true, 1},
		{"non-intra, first code", false, 0}, {"non-intra, after a first code", false, 0}};
	for (const Mode& m : modes)
	{
		std::vector<TableCode> codes;
		// Table zero has no codes between 10 and 12 bits long, so the threshold separates the
		// replaced codes from the shared ones whether or not the sign is counted.
		for (const TableCode& c : tableZero)
			if (!m.tableOne || BitCount(c.code) >= 12)  // shared by both tables
				codes.push_back(c);
		if (m.tableOne)
			codes.insert(codes.end(), std::begin(tableOne), std::end(tableOne));
		// This relies on (0, 1) being the first entry of table zero. At the start of a non-intra
		// block, 11 would be read as the code 1 with a negative sign.
		if (std::string(m.what) == "non-intra, first code")
			codes.front() = {"1 s", 0, 1};
		const bool afterFirst = std::string(m.what) == "non-intra, after a first code";
		for (const TableCode& c : codes)
			for (int negative = 0; negative < 2; negative++)
			{
				SCOPED_TRACE(testing::Message() << m.what << ": " << c.code << " sign " << negative);
				// Default weight and scale leave each level unchanged, so the expected value can
				// be taken straight from the table.
				BlockSetup s;
				s.intra = m.intra;
				s.tableOne = m.tableOne;
				s.dc = 77;
				// A first code 1 (0, 1) ahead moves the code under test to position 1.
				const std::string lead = afterFirst ? "1 0" : "";
				// Intra blocks start behind the DC and the lead occupies position 0, so in those
				// modes a run of 31 lands at 32; as a non-intra first code it lands at 31.
				const int position = (m.intra || afterFirst ? 1 : 0) + c.run;
				const std::string bits = lead + WithSign(c.code, negative) + s.EndOfBlock();
				const Outcome out = DecodeWhole(s, bits);
				ASSERT_TRUE(out.done);
				s16 want[64] = {};
				want[0] = m.intra ? 77 : 0;
				if (afterFirst)
					want[s.Scan()[0]] = 1;
				want[s.Scan()[position]] = static_cast<s16>(negative ? -c.level : c.level);
				for (int k = 0; k < 64; k++)
					ASSERT_EQ(out.block[k], want[k]) << "index " << k;
				// Exactly the code and end_of_block are consumed, with no padding bit taken.
				EXPECT_EQ(out.consumed, BitCount(bits));
				// Finishing a block must clear the resume position and state, or the next block
				// would continue in the middle.
				EXPECT_EQ(ipuCommand.coefIndex, 0u);
				EXPECT_EQ(ipuCommand.coefState, 0u);
			}
	}
}

TEST_F(IpuCoefficientTest, DequantisesEscapesSaturatesAndEndsBlocks)
{
	// One hand-computed block. Coefficients not listed in stored must be zero, apart from nothing
	// else being implied by the description.
	struct Case
	{
		const char* what;
		bool intra;
		int mpeg1, alternate;
		s32 qs;
		// Zero is a marker, not a real weight: it selects a matrix in which position 5 differs
		// from all others.
		u8 weight;
		std::string bits;
		std::vector<std::pair<int, int>> stored;  // scan position, value
		u32 consumed;
	};
	const int DC = 1024;
	// Two examples: weight 13 and scale 7 give 3 * 13 * 7 = 273, and 273 >> 5 = 8. In the run past
	// 63, the first code stores at 1 + 31 = 32 in 17 bits; the second would reach 33 + 31 = 64, so
	// only its 16 code bits are consumed, giving 33.
	const std::vector<Case> cases = {
		{"end_of_block first keeps only the DC", true, 0, 0, 5, 16, "10 0100 0", {{0, DC}}, 2},
		{"non-intra first code 1, sign 0: (3 W qs) >> 5", false, 0, 0, 7, 13, "1 0 10", {{0, 8}}, 4},
		{"non-intra levels, MPEG-2", false, 0, 0, 4, 16, "0100 0 011 1 10", {{0, 10}, {2, -6}}, 11},
		{"non-intra levels, MPEG-1: magnitudes made odd", false, 1, 0, 4, 16, "0100 0 011 1 10", {{0, 9}, {2, -5}},
			11},
		{"intra level, MPEG-1", true, 1, 0, 2, 16, "0100 0 10", {{0, DC}, {1, 3}}, 7},
		{"MPEG-2 intra escape of -1 rounds down", true, 0, 0, 1, 1, "0000 01 000000 1111 1111 1111 10",
			{{0, DC}, {1, -1}}, 26},
		{"MPEG-1 non-intra escape of -1: 0 made odd", false, 1, 0, 1, 1, "0000 01 000000 1111 1111 10", {{0, -1}},
			22},
		{"MPEG-1 two-byte escapes", true, 1, 0, 1, 16,
			"0000 01 000000 0000 0000 1100 1000 0000 01 000010 1000 0000 0011 1000 10",
			{{0, DC}, {1, 199}, {4, -199}}, 58},
		{"3000 saturates to 2047, -5000 to -2048", true, 0, 0, 1, 64,
			"0000 01 000000 0010 1110 1110 0000 01 000000 1011 0001 1110 10", {{0, DC}, {1, 2047}, {2, -2048}},
			50},
		{"12 zero bits end a block", true, 0, 0, 1, 16, "011 0 0000 0000 0000 0111", {{0, DC}, {2, 1}}, 4},
		{"a run past 63 ends the block unread", true, 0, 0, 1, 16,
			"0000 0000 0001 1011 0 0000 0000 0001 1011 1", {{0, DC}, {32, 1}}, 33},
		{"an intra escape to 64 ends the block unread", true, 0, 0, 1, 16, "0000 01 111111 0000 0000 0001", {{0, DC}},
			12},
		{"an escape to 64 after a level ends the block unread", true, 0, 0, 1, 16,
			"011 0 0000 01 111101 0000 0000 0001", {{0, DC}, {2, 1}}, 16},
		{"a non-intra escape reaches position 63", false, 0, 0, 1, 16, "0000 01 111111 0000 0000 0001 10",
			{{63, 1}}, 26},
		// Scan position 5 is raster (0, 2) in the zig-zag scan and (1, 1) in the alternate one.
		{"zig-zag position 5", true, 0, 0, 1, 0, "0011 0 0 10", {{0, DC}, {5, 3}}, 8},
		{"alternate position 5", true, 0, 1, 1, 0, "0011 0 0 10", {{0, DC}, {5, 3}}, 8},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.what);
		// For the position 5 cases, level 1 gives 2 * 48 / 32 = 3 with the right weight but 2 *
		// 200 / 32 = 12 with a neighbour's, so a weight looked up by the wrong index shows.
		BlockSetup s(c.weight ? c.weight : 200);
		if (!c.weight)
			s.w[5] = 48;
		s.intra = c.intra;
		s.mpeg1 = c.mpeg1;
		s.alternate = c.alternate;
		s.qs = c.qs;
		s.dc = c.intra ? DC : 0;
		const Outcome out = DecodeWhole(s, c.bits);
		ASSERT_TRUE(out.done);
		s16 want[64] = {};
		for (const auto& p : c.stored)
			want[s.Scan()[p.first]] = static_cast<s16>(p.second);
		for (int k = 0; k < 64; k++)
			EXPECT_EQ(out.block[k], want[k]) << "index " << k;
		EXPECT_EQ(out.consumed, c.consumed);
	}
	// Position 5 in the stored order: raster (0, 2) for the zig-zag scan, (1, 1) for the alternate.
	EXPECT_EQ(ipuScanNorm[5], 1);
	// The expected blocks above are laid out with these same scan tables, so an error in a table
	// could cancel itself out; the literal values check the tables independently.
	EXPECT_EQ(ipuScanAlt[5], 36);
}

// The last code decoded stays as the resumable entry that savestates carry: run (64 end_of_block,
// 65 escape), level and the code's length without its sign, a byte each from the lowest.
TEST_F(IpuCoefficientTest, TheLastCodeStaysAsTheResumableEntry)
{
	struct Case
	{
		const char* what;
		int tableOne;
		std::string bits;
		u32 entry;
		u32 consumed;
	};
	// Reading the entries: 0x00020040 is run 0x40, end_of_block, level 0, length 2; 0x0010011f is
	// run 31, level 1, length 16; 0x00060041 is run 0x41, escape, length 6.
	const Case cases[] = {
		{"end_of_block, table zero", 0, "0100 1 10", 0x00020040, 7},
		{"end_of_block, table one", 1, "110 1 0110", 0x00040040, 8},
		{"a long level's code past the block, its sign unread", 0,
			"0000 0000 0001 1011 0 0000 0000 0001 1011 1", 0x0010011f, 33},
		{"a short level's code past the block, its sign unread", 0, "0000 01 111101 0000 0000 0001 0101 1",
			0x00040102, 28},
		{"an escape to 64", 0, "0000 01 111111 0000 0000 0001", 0x00060041, 12},
		{"12 zero bits leave the code before them", 0, "011 0 0000 0000 0000 0111", 0x00030101, 4},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.what);
		BlockSetup s;
		s.tableOne = c.tableOne;
		const Outcome out = DecodeWhole(s, c.bits);
		ASSERT_TRUE(out.done);
		EXPECT_EQ(ipuDecoder.coefTableEntry, c.entry);
		EXPECT_EQ(out.consumed, c.consumed);
	}
}

// Random blocks: a code stream written from the tables, then end_of_block.
struct RandomBlock
{
	BlockSetup setup;
	std::string bits;
	s16 want[64] = {};
};

// Writes the bits and the expected block side by side. The result depends on the order and number
// of draws from rng, so adding or moving a draw changes this block and those after it.
RandomBlock MakeRandomBlock(std::mt19937& rng)
{
	RandomBlock b;
	BlockSetup& s = b.setup;
	s.intra = rng() & 1;
	s.mpeg1 = rng() & 1;
	// Table one is chosen only where EndOfBlock also honours it; the two conditions must stay in
	// step.
	s.tableOne = s.intra && !s.mpeg1 && (rng() & 1);
	s.alternate = rng() & 1;
	s.qs = static_cast<s32>(1 + rng() % 112);
	for (u8& w : s.w)
		w = static_cast<u8>(1 + rng() % 255);
	s.dc = static_cast<s16>(rng());
	std::vector<TableCode> codes;
	for (const TableCode& c : tableZero)
		if (!s.tableOne || IpuTestMachine::BitCount(c.code) >= 12)
			codes.push_back(c);
	if (s.tableOne)
		codes.insert(codes.end(), std::begin(tableOne), std::end(tableOne));
	b.want[0] = s.intra ? s.dc : 0;
	int i = s.intra ? 1 : 0;
	const int count = static_cast<int>(rng() % 12);
	for (int n = 0; n < count; n++)
	{
		int run, level;
		bool escape = rng() % 4 == 0;
		if (escape)
		{
			run = static_cast<int>(rng() % 8);
			// MPEG-1 levels span -255 to 255 and MPEG-2 levels -2048 to 2047, the ranges
			// EscapeBits can express. Both include 0.
			level = s.mpeg1 ? static_cast<int>(rng() % 511) - 255 : static_cast<int>(rng() % 4096) - 2048;
			// A run beyond position 63 would make the decoder end the block early, leaving the
			// end_of_block bits unread, so generation stops before writing such a code.
			if (i + run > 63)
				break;
			b.bits += EscapeBits(s, run, level);
		}
		else
		{
			const TableCode& c = codes[rng() % codes.size()];
			if (i + c.run > 63)
				break;
			const bool negative = rng() & 1;
			run = c.run;
			level = negative ? -c.level : c.level;
			// Only the very first code of a non-intra block has the short form; the same run and
			// level later on uses 11.
			const bool firstOne = !s.intra && i == 0 && c.run == 0 && c.level == 1;
			b.bits += WithSign(firstOne ? "1 s" : c.code, negative);
		}
		// The run is skipped first, the level is stored at the position reached, and only then
		// does i move to the next free one.
		i += run;
		b.want[s.Scan()[i]] = static_cast<s16>(Dequantised(s, i, level, escape));
		i++;
	}
	// A non-intra block cannot start with end_of_block.
	if (!s.intra && i == 0)
	{
		// Here 10 would be read as the code 1 with sign 0 instead of end_of_block, so a level of 1
		// is written to make the block valid.
		b.bits += "1 0";
		b.want[s.Scan()[0]] = static_cast<s16>(Dequantised(s, 0, 1, false));
	}
	b.bits += s.EndOfBlock();
	return b;
}

// The fixed seed makes the same blocks come up in each run, and the trace prints the bits of a
// failing one.
TEST_F(IpuCoefficientTest, RandomCodesDequantiseAsTheFormulas)
{
	std::mt19937 rng(1180);
	for (int n = 0; n < 3000; n++)
	{
		const RandomBlock b = MakeRandomBlock(rng);
		SCOPED_TRACE(testing::Message() << "block " << n << " intra " << b.setup.intra << " mpeg1 " << b.setup.mpeg1
										<< " table one " << b.setup.tableOne << " bits " << b.bits);
		const Outcome out = DecodeWhole(b.setup, b.bits);
		ASSERT_TRUE(out.done);
		for (int k = 0; k < 64; k++)
			ASSERT_EQ(out.block[k], b.want[k]) << "index " << k;
		ASSERT_EQ(out.consumed, IpuTestMachine::BitCount(b.bits));
	}
}

// The block's first `cut` bits end one qword; the rest come a qword at a time, each only after the
// decoder has suspended. With saveLoad, every suspension in level next goes through a savestate
// into a cleared IPU.
void DecodeCut(const BlockSetup& s, const std::string& bits, int cut, bool saveLoad, s16* block, u32& consumed,
	int& levelNextStops)
{
	s.Apply();
	// The leading ones push the block so that its first cut bits finish qword one: cut 0 leaves
	// that qword all padding, cut 128 leaves none.
	const std::vector<u8> bytes = IpuTestMachine::BitBytes(std::string(128 - cut, '1') + bits + std::string(128, '1'));
	const int total = static_cast<int>(bytes.size() / 16);
	ASSERT_EQ(1, ipuInFifoWrite(bytes.data(), 1));
	int fed = 1;
	// The window must hold data before the padding can be skipped; the skip leaves the position at
	// the block's first bit.
	ASSERT_TRUE(ipuFillWindow(8));
	ipuSkipBits(128 - cut);
	while (!s.Decode())
	{
		// Asked again without new input, the suspended step changes nothing.
		const IpuBitWindow bitsBefore = ipuBits;
		// Together the three snapshots cover the bit window, the resume position and state, and
		// the decoder's coefficients and last code.
		const IpuCommandState commandBefore = ipuCommand;
		const IpuDecoder decoderBefore = ipuDecoder;
		ASSERT_FALSE(s.Decode());
		ASSERT_EQ(0, std::memcmp(&bitsBefore, &ipuBits, sizeof(ipuBits)));
		ASSERT_EQ(0, std::memcmp(&commandBefore, &ipuCommand, sizeof(ipuCommand)));
		ASSERT_EQ(0, std::memcmp(&decoderBefore, &ipuDecoder, sizeof(ipuDecoder)));
		// State 1 means a code has been taken and its level or sign is still to be read, so the
		// stored table entry is needed to continue.
		if (ipuCommand.coefState == 1)
		{
			levelNextStops++;
			if (saveLoad)
			{
				const std::vector<u8> saved = IpuTestMachine::SaveIpu();
				ipuResetState();
				// A junk entry is planted after the reset, so resuming can only succeed if loading
				// really restores the saved one.
				ipuDecoder.coefTableEntry = 0x00ff41ff;
				IpuTestMachine::LoadIpu(saved);
			}
		}
		// Stops a decoder that keeps asking for input, before the next write would read past the
		// end of bytes.
		ASSERT_LT(fed, total) << "suspended with all input delivered";
		ASSERT_EQ(1, ipuInFifoWrite(&bytes[16 * fed], 1));
		fed++;
	}
	std::memcpy(block, ipuDecoder.coefBlock, 128);
	// The skipped padding is taken off, making the count comparable with that of DecodeWhole.
	consumed = StreamPosition(fed) - (128 - cut);
}

TEST_F(IpuCoefficientTest, BlocksResumeWhereverTheInputRunsDry)
{
	std::mt19937 rng(2992);
	std::vector<RandomBlock> blocks;
	// One block of each kind with enough codes to cross a qword, then a few more random ones.
	while (blocks.size() < 10)
	{
		RandomBlock b = MakeRandomBlock(rng);
		// The size here counts characters including spaces, not bits. The first six blocks must be
		// long; the last four may be of any length.
		if (b.bits.size() > 150 || blocks.size() >= 6)
			blocks.push_back(b);
	}
	for (const RandomBlock& b : blocks)
	{
		// The block decoded in one piece is the reference for each cut.
		const Outcome whole = DecodeWhole(b.setup, b.bits);
		ASSERT_TRUE(whole.done);
		const int length = static_cast<int>(BitCount(b.bits));
		for (int saveLoad = 0; saveLoad < 2; saveLoad++)
		{
			int levelNextStops = 0;
			// A cut cannot exceed 128, since that many bits fill the first qword; a cut equal to
			// the length puts the whole block in it.
			for (int cut = 0; cut <= length && cut <= 128; cut++)
			{
				SCOPED_TRACE(testing::Message() << b.bits << " cut at " << cut << " save/load " << saveLoad);
				s16 block[64];
				u32 consumed = 0;
				DecodeCut(b.setup, b.bits, cut, saveLoad != 0, block, consumed, levelNextStops);
				// A fatal assertion inside DecodeCut returns only from that function, so the test
				// has to stop itself before comparing unfinished results.
				if (HasFatalFailure())
					return;
				for (int k = 0; k < 64; k++)
					ASSERT_EQ(block[k], whole.block[k]) << "index " << k;
				ASSERT_EQ(consumed, whole.consumed);
				ASSERT_EQ(ipuCommand.coefIndex, 0u);
				ASSERT_EQ(ipuCommand.coefState, 0u);
			}
			// Confirms that the resume path was really exercised. Very short blocks are exempt, as
			// they offer few places to cut.
			if (length > 20)
			{
				EXPECT_GT(levelNextStops, 0) << "no cut fell between a code and its level: " << b.bits;
			}
		}
	}
}

TEST_F(IpuCoefficientTest, LoadedStateInLevelNextPastTheEndEndsTheBlock)
{
	// Only a crafted savestate gets an intra block here: position 63 stored, its next level pending.
	BlockSetup s;
	s.Apply();
	// Feeding comes after Apply, whose reset would otherwise discard the input.
	Feed("0 0000 0000 0000 0000", 2);
	ipuCommand.coefIndex = 63;
	ipuCommand.coefState = 1;
	// A pending code with run 0, level 1 and length 1; storing it would need position 64.
	ipuDecoder.coefTableEntry = 0x00010100;
	ASSERT_TRUE(ipuGetIntraBlock());
	// The block must end without reading the sign or storing a level. The DC is left at its
	// default 0, so the whole block stays zero.
	EXPECT_EQ(ipuBits.bitPos, 0u);
	for (s16 v : ipuDecoder.coefBlock)
		EXPECT_EQ(v, 0);
}
}  // namespace

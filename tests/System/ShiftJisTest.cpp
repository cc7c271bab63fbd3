// Shift-JIS conversion checked against glibc's iconv SHIFT_JIS decoder over every single byte and
// every byte pair, apart from the deviations the emulated programs' texts call for.
#include "ShiftJis.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <iconv.h>
#include <vector>

namespace
{
// iconv's reading of a byte sequence as UTF-16 code units; empty when it rejects the sequence.
class IconvShiftJis
{
public:
	IconvShiftJis()
		: cd(iconv_open("UTF-16LE", "SHIFT_JIS"))
	{
	}
	~IconvShiftJis()
	{
		// iconv_open reports failure as (iconv_t)-1 rather than null, and that value must not
		// reach iconv_close.
		if (cd != reinterpret_cast<iconv_t>(-1))
			iconv_close(cd);
	}
	bool IsOpen() const { return cd != reinterpret_cast<iconv_t>(-1); }

	// The sequence may hold at most 8 bytes, the size of the local copy; the callers pass one or
	// two. The copy is there because iconv takes a pointer to non-const input.
	std::vector<unsigned> Decode(const unsigned char* bytes, size_t length)
	{
		char in[8];
		unsigned char out[16];
		std::memcpy(in, bytes, length);
		char* inPtr = in;
		char* outPtr = reinterpret_cast<char*>(out);
		size_t inLeft = length, outLeft = sizeof(out);
		// A call with null buffers puts the descriptor back in its initial state, so a sequence
		// rejected earlier cannot affect this one.
		iconv(cd, nullptr, nullptr, nullptr, nullptr);
		std::vector<unsigned> units;
		// An invalid sequence and one cut off after its lead byte both return -1, so both come
		// back as an empty vector.
		if (iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft) == static_cast<size_t>(-1) || inLeft != 0)
			return units;
		// The low byte comes first: 0x42 0x30 becomes 0x3042.
		for (unsigned char* p = out; p < reinterpret_cast<unsigned char*>(outPtr); p += 2)
			units.push_back(p[0] | (p[1] << 8));
		return units;
	}

private:
	iconv_t cd;
};

// The converter gets no length, so a terminator is appended here. A zero inside the bytes would
// end the text early, which is why the loops below start at 1.
std::vector<unsigned> convert(const std::vector<unsigned char>& bytes)
{
	std::vector<char> text(bytes.begin(), bytes.end());
	text.push_back(0);
	wxString out;
	sjisToUnicode(text.data(), out);
	std::vector<unsigned> units;
	for (wxString::const_iterator it = out.begin(); it != out.end(); ++it)
		units.push_back(static_cast<unsigned>((*it).GetValue()));
	return units;
}

// 0x85-0x87 and 0xEB upwards are left out, so the tests expect those bytes to stand alone.
bool isLeadByte(unsigned b)
{
	return (b >= 0x81 && b <= 0x84) || (b >= 0x88 && b <= 0x9F) || (b >= 0xE0 && b <= 0xEA);
}

TEST(ShiftJisTest, SingleBytesAgreeWithIconv)
{
	IconvShiftJis iconvSjis;
	ASSERT_TRUE(iconvSjis.IsOpen());
	for (unsigned b = 1; b < 256; ++b)
	{
		if (isLeadByte(b))
			continue;
		const unsigned char byte = static_cast<unsigned char>(b);
		std::vector<unsigned> expected = iconvSjis.Decode(&byte, 1);
		// Bytes that are neither characters nor lead bytes pass through as their own value.
		if (expected.empty())
		{
			// Pins down which bytes iconv may reject, so that the fallback below cannot hide a
			// rejected character.
			EXPECT_TRUE(b == 0x80 || (b >= 0x85 && b <= 0x87) || b == 0xA0 || b >= 0xEB) << std::hex << b;
			expected.assign(1, b);
		}
		EXPECT_EQ(expected, convert({byte})) << "byte 0x" << std::hex << b;
	}
}

TEST(ShiftJisTest, EveryBytePairAgreesWithIconvExceptTheSystemsOwnCodes)
{
	IconvShiftJis iconvSjis;
	ASSERT_TRUE(iconvSjis.IsOpen());
	int mismatches = 0;
	for (unsigned lead = 1; lead < 256; ++lead)
	{
		for (unsigned trail = 1; trail < 256; ++trail)
		{
			const unsigned char pair[2] = {static_cast<unsigned char>(lead), static_cast<unsigned char>(trail)};
			const unsigned code = (lead << 8) | trail;
			std::vector<unsigned> expected;
			if (!isLeadByte(lead))
			{
				// Two single characters.
				expected = convert({pair[0]});
				// A trailing lead byte converts to nothing on its own: for 0x41 0x82 only the unit
				// of 0x41 is expected.
				const std::vector<unsigned> second = convert({pair[1]});
				expected.insert(expected.end(), second.begin(), second.end());
			}
			else if (code == 0x815F)
				expected.assign(1, 0x005C);  // reverse solidus: the single byte 0x5C is the yen sign
			else if (code == 0x815C)
				expected.assign(1, 0x2014);
			else if (code == 0x81AD)
				expected.assign(1, 0xFF07);
			else
			{
				expected = iconvSjis.Decode(pair, 2);
				if (expected.empty())
					expected.assign(1, 0xCDCD);  // a pair the mapping does not define
			}
			const std::vector<unsigned> actual = convert({pair[0], pair[1]});
			// Only the first 20 mismatches are printed, as a broken table could fail on thousands
			// of the 65025 pairs; the total is checked after the loops.
			if (expected != actual && ++mismatches <= 20)
				ADD_FAILURE() << "pair 0x" << std::hex << code << ": expected " << (expected.empty() ? 0 : expected[0])
							  << " got " << (actual.empty() ? 0 : actual[0]);
		}
	}
	EXPECT_EQ(0, mismatches);
}

TEST(ShiftJisTest, KnownCharactersAndTerminators)
{
	const struct
	{
		std::vector<unsigned char> bytes;
		std::vector<unsigned> units;
		const char* what;
	} cases[] = {
		{{0x82, 0xA0}, {0x3042}, "hiragana a"},
		{{0x5C}, {0x00A5}, "yen sign"},
		{{0xB1}, {0xFF71}, "half-width katakana a"},
		{{0x83, 0x5B}, {0x30BC}, "katakana ze"},
		{{'A', 0x82, 0xA0, 'b'}, {'A', 0x3042, 'b'}, "mixed text"},
		{{'o', 'k', 0x82}, {'o', 'k'}, "a lone lead byte before the terminator ends the text"},
		{{0x82, 0x20}, {0xCDCD}, "an undefined pair takes both bytes"},
	};
	for (const auto& c : cases)
		EXPECT_EQ(c.units, convert(c.bytes)) << c.what;
}

TEST(ShiftJisTest, LimitedConversionStopsAtTheLimitOrTheTerminator)
{
	// The literal is split because the hex escape would otherwise take in the c and d that follow.
	const char text[] = "ab\x82\xA0" "cd";
	wxString out = "stale";
	sjisToUnicodeN(2, text, out);
	EXPECT_EQ(wxString("ab"), out);
	// The limit cuts the double-byte character after its lead byte.
	sjisToUnicodeN(3, text, out);
	EXPECT_EQ(wxString("ab"), out);
	sjisToUnicodeN(4, text, out);
	EXPECT_EQ(3u, out.length());
	EXPECT_EQ(0x3042, static_cast<int>(out[2].GetValue()));
	// The terminator ends the text before the limit: six bytes give five characters, as 0x82 0xA0
	// is one.
	sjisToUnicodeN(100, text, out);
	EXPECT_EQ(5u, out.length());
	sjisToUnicodeN(0, text, out);
	EXPECT_TRUE(out.empty());
	// The call before left the string empty, so it is refilled to show that null input clears it.
	out = "stale";
	sjisToUnicode(nullptr, out);
	EXPECT_TRUE(out.empty());
}
} // namespace

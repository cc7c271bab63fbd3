// Shift-JIS to wide text: JIS X 0201 single bytes and JIS X 0208 double-byte characters, one
// UTF-16 code unit per character, with the deviations the emulated programs' texts expect.
#include "ShiftJis.h"

#include <cstdint>

namespace
{
const std::uint16_t sjisDoubleByteTable[] = {
#include "ShiftJisTable.inc"
};

const unsigned sjisTrailFirst = 0x40;
const unsigned sjisTrailCount = 0xFD - 0x40;

static_assert(sizeof(sjisDoubleByteTable) / sizeof(sjisDoubleByteTable[0]) == 39 * sjisTrailCount,
	"one table row per lead byte");

// A pair the mapping does not define.
const wxChar sjisUndefined = 0xCDCD;

// Row of a lead byte in the table, or -1 when the byte is no lead byte.
int sjisLeadRow(unsigned char b)
{
	if (b >= 0x81 && b <= 0x84)
		return b - 0x81;
	if (b >= 0x88 && b <= 0x9F)
		return 4 + (b - 0x88);
	if (b >= 0xE0 && b <= 0xEA)
		return 28 + (b - 0xE0);
	return -1;
}

wxChar sjisSingleByte(unsigned char b)
{
	if (b == 0x5C)
		return 0x00A5;  // yen sign
	if (b == 0x7E)
		return 0x203E;  // overline
	if (b >= 0xA1 && b <= 0xDF)
		return 0xFF61 + (b - 0xA1);  // half-width katakana
	// ASCII, and the bytes that are neither single characters nor lead bytes, keep their value.
	return b;
}

wxChar sjisDoubleByte(unsigned char lead, int row, unsigned char trail)
{
	const unsigned code = (lead << 8) | trail;
	// The emulated programs' fonts have an em dash and a full-width apostrophe at these codes.
	if (code == 0x815C)
		return 0x2014;
	if (code == 0x81AD)
		return 0xFF07;
	if (trail < sjisTrailFirst || trail >= sjisTrailFirst + sjisTrailCount)
		return sjisUndefined;
	const std::uint16_t unit = sjisDoubleByteTable[row * sjisTrailCount + (trail - sjisTrailFirst)];
	return unit ? unit : sjisUndefined;
}
} // namespace

void sjisToUnicodeN(std::size_t limit, const char* sjis, wxString& out)
{
	out.clear();
	if (!sjis)
		return;
	const unsigned char* in = reinterpret_cast<const unsigned char*>(sjis);
	std::size_t i = 0;
	while (i < limit && in[i] != 0)
	{
		const int row = sjisLeadRow(in[i]);
		if (row < 0)
		{
			out += sjisSingleByte(in[i]);
			++i;
			continue;
		}
		// A lead byte without its trail byte ends the text.
		if (i + 1 >= limit || in[i + 1] == 0)
			break;
		out += sjisDoubleByte(in[i], row, in[i + 1]);
		i += 2;
	}
}

void sjisToUnicode(const char* sjis, wxString& out)
{
	sjisToUnicodeN(static_cast<std::size_t>(-1), sjis, out);
}

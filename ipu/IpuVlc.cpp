// The IPU's shared symbol steps and block decoders. Each step peeks the window once, finds its code
// by table lookup and consumes only what it decoded; the tables are built at start-up from the
// codes written out as bit strings.
#include "IpuVlc.h"

#include "IpuIdct.h"
#include "IpuSimd.h"
#include "IpuState.h"

#include "ee/Hw.h"

#include <algorithm>
#include <cstring>

namespace
{
struct SymbolEntry
{
	u8 value;
	u8 length;
};

// dct_dc_size codes, by size.
const char* const dcLumaCodes[12] = {"100", "00", "01", "101", "110", "1110", "11110", "111110", "1111110",
	"11111110", "111111110", "111111111"};
const char* const dcChromaCodes[12] = {"00", "01", "10", "110", "1110", "11110", "111110", "1111110", "11111110",
	"111111110", "1111111110", "1111111111"};

// A coefficient code: run 64 is end_of_block, 65 escape; the length leaves out the sign bit.
struct CoefEntry
{
	u8 run;
	u8 level;
	u8 length;
};
const u8 COEF_END_OF_BLOCK = 64, COEF_ESCAPE = 65;

// Bits in a code written as "0000 01".
u32 codeLength(const char* text)
{
	u32 length = 0;
	for (const char* c = text; *c; c++)
		length += *c != ' ';
	return length;
}

// Every index of a table on `bits` bits whose leading bits are the code holds the entry, with the
// code's length; the table starts at index base.
template <typename Entry>
void fillCode(Entry* table, u32 bits, u32 base, const char* text, Entry entry)
{
	u32 code = 0, length = 0;
	for (const char* c = text; *c; c++)
	{
		if (*c == ' ')
			continue;
		code = (code << 1) | static_cast<u32>(*c - '0');
		length++;
	}
	entry.length = static_cast<u8>(length);
	const u32 first = code << (bits - length), count = 1u << (bits - length);
	for (u32 i = first; i < first + count; i++)
		table[i - base] = entry;
}

void fillCode(SymbolEntry* table, u32 bits, u32 base, const char* text, u32 value)
{
	fillCode(table, bits, base, text, SymbolEntry{static_cast<u8>(value), 0});
}

// DC sizes: short tables on 5 bits (0..30); codes starting 11111 go to a long table on 9 (luma) or
// 10 (chroma) bits, indexed from 496 or 992.
struct DcTables
{
	SymbolEntry lumaShort[32], lumaLong[16];
	SymbolEntry chromaShort[32], chromaLong[32];

	DcTables()
	{
		for (u32 size = 0; size < 12; size++)
		{
			const char* luma = dcLumaCodes[size];
			const char* chroma = dcChromaCodes[size];
			if (std::strlen(luma) <= 5)
				fillCode(lumaShort, 5, 0, luma, size);
			else
				fillCode(lumaLong, 9, 496, luma, size);
			if (std::strlen(chroma) <= 5)
				fillCode(chromaShort, 5, 0, chroma, size);
			else
				fillCode(chromaLong, 10, 992, chroma, size);
		}
	}
};
const DcTables dcTables;

// macroblock_type modes.
const u32 MB_INTRA = 0x01, MB_PATTERN = 0x02, MB_BACKWARD = 0x04, MB_FORWARD = 0x08, MB_QUANT = 0x10;
const u32 MB_FIELD_DCT = 0x20, MB_FRAME_MOTION = 0x80;

// P types on 5 bits (peek 6 >> 1) and B types on 6 bits, by code.
struct TypeTables
{
	SymbolEntry p[32] = {}, b[64] = {};

	TypeTables()
	{
		const struct
		{
			const char* code;
			u32 modes;
		} pTypes[] = {{"1", MB_FORWARD | MB_PATTERN}, {"01", MB_PATTERN}, {"001", MB_FORWARD}, {"00011", MB_INTRA},
			{"00010", MB_QUANT | MB_FORWARD | MB_PATTERN}, {"00001", MB_QUANT | MB_PATTERN},
			{"000001", MB_QUANT | MB_INTRA}},
		  bTypes[] = {{"10", MB_FORWARD | MB_BACKWARD}, {"11", MB_FORWARD | MB_BACKWARD | MB_PATTERN},
			  {"010", MB_BACKWARD}, {"011", MB_BACKWARD | MB_PATTERN}, {"0010", MB_FORWARD},
			  {"0011", MB_FORWARD | MB_PATTERN}, {"00011", MB_INTRA},
			  {"00010", MB_QUANT | MB_FORWARD | MB_BACKWARD | MB_PATTERN},
			  {"000011", MB_QUANT | MB_FORWARD | MB_PATTERN}, {"000010", MB_QUANT | MB_BACKWARD | MB_PATTERN},
			  {"000001", MB_QUANT | MB_INTRA}};
		for (const auto& t : pTypes)
		{
			// Six-bit codes: the 5-bit index drops their last bit, which is 1.
			if (std::strlen(t.code) == 6)
				p[0] = {static_cast<u8>(t.modes), 6};
			else
				fillCode(p, 5, 0, t.code, t.modes);
		}
		for (const auto& t : bTypes)
			fillCode(b, 6, 0, t.code, t.modes);
	}
};
const TypeTables typeTables;

// macroblock_address_increment codes, by increment - 1: 1 to 5 bits on a 5-bit table (from 2),
// 7 to 11 bits on an 11-bit table (from 24).
const char* const addressIncrementCodes[33] = {"1", "011", "010", "0011", "0010", "00011", "00010", "0000111",
	"0000110", "00001011", "00001010", "00001001", "00001000", "00000111", "00000110", "0000010111", "0000010110",
	"0000010101", "0000010100", "0000010011", "0000010010", "00000100011", "00000100010", "00000100001",
	"00000100000", "00000011111", "00000011110", "00000011101", "00000011100", "00000011011", "00000011010",
	"00000011001", "00000011000"};

struct AddressTables
{
	SymbolEntry shortCodes[32] = {}, longCodes[128] = {};

	AddressTables()
	{
		for (u32 i = 0; i < 33; i++)
		{
			if (std::strlen(addressIncrementCodes[i]) <= 5)
				fillCode(shortCodes, 5, 0, addressIncrementCodes[i], i);
			else
				fillCode(longCodes, 11, 0, addressIncrementCodes[i], i);
		}
	}
};
const AddressTables addressTables;

const u32 MACROBLOCK_ESCAPE = 8, MACROBLOCK_STUFFING = 15;  // 0000 0001 000 and 0000 0001 111

// coded_block_pattern codes, by pattern: up to 7 bits on a 7-bit table (from 16), 8 and 9 bits on
// a 9-bit table (from 0).
const char* const codedBlockPatternCodes[64] = {"0000 0000 1", "0101 1", "0100 1", "0011 01", "1101", "0010 111",
	"0010 011", "0001 1111", "1100", "0010 110", "0010 010", "0001 1110", "1001 1", "0001 1011", "0001 0111",
	"0001 0011", "1011", "0010 101", "0010 001", "0001 1101", "1000 1", "0001 1001", "0001 0101", "0001 0001",
	"0011 11", "0000 1111", "0000 1101", "0000 0001 1", "0111 1", "0000 1011", "0000 0111", "0000 0011 1", "1010",
	"0010 100", "0010 000", "0001 1100", "0011 10", "0000 1110", "0000 1100", "0000 0001 0", "1000 0", "0001 1000",
	"0001 0100", "0001 0000", "0111 0", "0000 1010", "0000 0110", "0000 0011 0", "1001 0", "0001 1010",
	"0001 0110", "0001 0010", "0110 1", "0000 1001", "0000 0101", "0000 0010 1", "0110 0", "0000 1000",
	"0000 0100", "0000 0010 0", "111", "0101 0", "0100 0", "0011 00"};

struct PatternTables
{
	SymbolEntry shortCodes[112] = {}, longCodes[64] = {};

	PatternTables()
	{
		for (u32 pattern = 0; pattern < 64; pattern++)
		{
			const char* code = codedBlockPatternCodes[pattern];
			if (codeLength(code) <= 7)
				fillCode(shortCodes, 7, 16, code, pattern);
			else
				fillCode(longCodes, 9, 0, code, pattern);
		}
		// The all-zero 9-bit pattern has no code: pattern 0, nothing consumed.
		longCodes[0] = {0, 0};
	}
};
const PatternTables patternTables;

// motion_code magnitudes 1..16 without their sign bit: 1 to 4 on a 4-bit table (4 is 0000 11, at
// index 0), 5 to 16 on a 10-bit table.
const char* const motionCodes[16] = {"01", "001", "0001", "0000 11", "0000 101", "0000 100", "0000 011",
	"0000 0101 1", "0000 0101 0", "0000 0100 1", "0000 0100 01", "0000 0100 00", "0000 0011 11", "0000 0011 10",
	"0000 0011 01", "0000 0011 00"};

struct MotionTables
{
	SymbolEntry shortCodes[16] = {}, longCodes[48] = {};

	MotionTables()
	{
		for (u32 i = 0; i < 3; i++)
			fillCode(shortCodes, 4, 0, motionCodes[i], i);
		shortCodes[0] = {3, 6};
		for (u32 i = 4; i < 16; i++)
			fillCode(longCodes, 10, 0, motionCodes[i], i);
		// 0000 0000 00 to 0000 0010 11 have no code; they decode as magnitude 1 over 10 bits.
		for (u32 i = 0; i < 12; i++)
			longCodes[i] = {0, 10};
	}
};
const MotionTables motionTables;

struct CoefCode
{
	const char* code;
	u8 run, level;
};

// DCT coefficient codes of table zero without their sign bit. Codes of 12 to 16 bits serve both
// tables.
const CoefCode coefTableZero[] = {{"10", COEF_END_OF_BLOCK, 0}, {"11", 0, 1}, {"011", 1, 1}, {"0100", 0, 2},
	{"0101", 2, 1}, {"0010 1", 0, 3}, {"0011 1", 3, 1}, {"0011 0", 4, 1}, {"0001 10", 1, 2}, {"0001 11", 5, 1},
	{"0001 01", 6, 1}, {"0001 00", 7, 1}, {"0000 01", COEF_ESCAPE, 0}, {"0000 110", 0, 4}, {"0000 100", 2, 2},
	{"0000 111", 8, 1}, {"0000 101", 9, 1}, {"0010 0110", 0, 5}, {"0010 0001", 0, 6}, {"0010 0101", 1, 3},
	{"0010 0100", 3, 2}, {"0010 0111", 10, 1}, {"0010 0011", 11, 1}, {"0010 0010", 12, 1}, {"0010 0000", 13, 1},
	{"0000 0010 10", 0, 7}, {"0000 0011 00", 1, 4}, {"0000 0010 11", 2, 3}, {"0000 0011 11", 4, 2},
	{"0000 0010 01", 5, 2}, {"0000 0011 10", 14, 1}, {"0000 0011 01", 15, 1}, {"0000 0010 00", 16, 1},
	{"0000 0001 1101", 0, 8}, {"0000 0001 1000", 0, 9}, {"0000 0001 0011", 0, 10}, {"0000 0001 0000", 0, 11},
	{"0000 0001 1011", 1, 5}, {"0000 0001 0100", 2, 4}, {"0000 0001 1100", 3, 3}, {"0000 0001 0010", 4, 3},
	{"0000 0001 1110", 6, 2}, {"0000 0001 0101", 7, 2}, {"0000 0001 0001", 8, 2}, {"0000 0001 1111", 17, 1},
	{"0000 0001 1010", 18, 1}, {"0000 0001 1001", 19, 1}, {"0000 0001 0111", 20, 1}, {"0000 0001 0110", 21, 1},
	{"0000 0000 1101 0", 0, 12}, {"0000 0000 1100 1", 0, 13}, {"0000 0000 1100 0", 0, 14},
	{"0000 0000 1011 1", 0, 15}, {"0000 0000 1011 0", 1, 6}, {"0000 0000 1010 1", 1, 7},
	{"0000 0000 1010 0", 2, 5}, {"0000 0000 1001 1", 3, 4}, {"0000 0000 1001 0", 5, 3},
	{"0000 0000 1000 1", 9, 2}, {"0000 0000 1000 0", 10, 2}, {"0000 0000 1111 1", 22, 1},
	{"0000 0000 1111 0", 23, 1}, {"0000 0000 1110 1", 24, 1}, {"0000 0000 1110 0", 25, 1},
	{"0000 0000 1101 1", 26, 1}, {"0000 0000 0111 11", 0, 16}, {"0000 0000 0111 10", 0, 17},
	{"0000 0000 0111 01", 0, 18}, {"0000 0000 0111 00", 0, 19}, {"0000 0000 0110 11", 0, 20},
	{"0000 0000 0110 10", 0, 21}, {"0000 0000 0110 01", 0, 22}, {"0000 0000 0110 00", 0, 23},
	{"0000 0000 0101 11", 0, 24}, {"0000 0000 0101 10", 0, 25}, {"0000 0000 0101 01", 0, 26},
	{"0000 0000 0101 00", 0, 27}, {"0000 0000 0100 11", 0, 28}, {"0000 0000 0100 10", 0, 29},
	{"0000 0000 0100 01", 0, 30}, {"0000 0000 0100 00", 0, 31}, {"0000 0000 0011 000", 0, 32},
	{"0000 0000 0010 111", 0, 33}, {"0000 0000 0010 110", 0, 34}, {"0000 0000 0010 101", 0, 35},
	{"0000 0000 0010 100", 0, 36}, {"0000 0000 0010 011", 0, 37}, {"0000 0000 0010 010", 0, 38},
	{"0000 0000 0010 001", 0, 39}, {"0000 0000 0010 000", 0, 40}, {"0000 0000 0011 111", 1, 8},
	{"0000 0000 0011 110", 1, 9}, {"0000 0000 0011 101", 1, 10}, {"0000 0000 0011 100", 1, 11},
	{"0000 0000 0011 011", 1, 12}, {"0000 0000 0011 010", 1, 13}, {"0000 0000 0011 001", 1, 14},
	{"0000 0000 0001 0011", 1, 15}, {"0000 0000 0001 0010", 1, 16}, {"0000 0000 0001 0001", 1, 17},
	{"0000 0000 0001 0000", 1, 18}, {"0000 0000 0001 0100", 6, 3}, {"0000 0000 0001 1010", 11, 2},
	{"0000 0000 0001 1001", 12, 2}, {"0000 0000 0001 1000", 13, 2}, {"0000 0000 0001 0111", 14, 2},
	{"0000 0000 0001 0110", 15, 2}, {"0000 0000 0001 0101", 16, 2}, {"0000 0000 0001 1111", 27, 1},
	{"0000 0000 0001 1110", 28, 1}, {"0000 0000 0001 1101", 29, 1}, {"0000 0000 0001 1100", 30, 1},
	{"0000 0000 0001 1011", 31, 1}};

// Codes of table one up to 10 bits, without their sign bit.
const CoefCode coefTableOne[] = {{"0110", COEF_END_OF_BLOCK, 0}, {"10", 0, 1}, {"010", 1, 1}, {"110", 0, 2},
	{"0010 1", 2, 1}, {"0111", 0, 3}, {"0011 1", 3, 1}, {"0001 10", 4, 1}, {"0011 0", 1, 2}, {"0001 11", 5, 1},
	{"0000 110", 6, 1}, {"0000 100", 7, 1}, {"1110 0", 0, 4}, {"0000 111", 2, 2}, {"0000 101", 8, 1},
	{"1111 000", 9, 1}, {"0000 01", COEF_ESCAPE, 0}, {"1110 1", 0, 5}, {"0001 01", 0, 6}, {"1111 001", 1, 3},
	{"0010 0110", 3, 2}, {"1111 010", 10, 1}, {"0010 0001", 11, 1}, {"0010 0101", 12, 1}, {"0010 0100", 13, 1},
	{"0001 00", 0, 7}, {"0010 0111", 1, 4}, {"1111 1100", 2, 3}, {"1111 1101", 4, 2}, {"0000 0010 0", 5, 2},
	{"0000 0010 1", 14, 1}, {"0000 0011 1", 15, 1}, {"0000 0011 01", 16, 1}, {"1111 011", 0, 8},
	{"1111 100", 0, 9}, {"0010 0011", 0, 10}, {"0010 0010", 0, 11}, {"0010 0000", 1, 5}, {"0000 0011 00", 2, 4},
	{"1111 1010", 0, 12}, {"1111 1011", 0, 13}, {"1111 1110", 0, 14}, {"1111 1111", 0, 15}};

// The lookups chosen by the leading bits (see coefficientEntry); indexes below a table's first
// code are never looked up.
struct CoefTables
{
	CoefEntry first[16] = {}, ac[16] = {}, zero8[64] = {}, zero10[16] = {};
	CoefEntry one8[256] = {}, one10[16] = {};
	CoefEntry long12[16] = {}, long13[16] = {}, long14[16] = {}, long15[16] = {}, long16[16] = {};

	CoefTables()
	{
		CoefEntry* const longTables[5] = {long12, long13, long14, long15, long16};
		for (const CoefCode& c : coefTableZero)
		{
			const CoefEntry entry = {c.run, c.level, 0};
			const u32 length = codeLength(c.code);
			if (c.code[0] == '1' || c.code[1] == '1')
				fillCode(ac, 4, 0, c.code, entry);
			else if (length <= 8)
				fillCode(zero8, 8, 0, c.code, entry);
			else if (length <= 10)
				fillCode(zero10, 10, 8, c.code, entry);
			else
				fillCode(longTables[length - 12], length, 16, c.code, entry);
		}
		std::memcpy(first, ac, sizeof(first));
		// A non-intra block's first code 1 is level 1: its end_of_block cannot come first.
		fillCode(first, 4, 0, "1", CoefEntry{0, 1, 0});
		for (const CoefCode& c : coefTableOne)
		{
			const CoefEntry entry = {c.run, c.level, 0};
			if (codeLength(c.code) <= 8)
				fillCode(one8, 8, 0, c.code, entry);
			else
				fillCode(one10, 10, 8, c.code, entry);
		}
	}
};
const CoefTables coefTables;

// The entry for the 16 bits c; length 0 (no code) when c has 12 leading zeros.
inline CoefEntry coefficientEntry(u32 c, bool tableOne, bool firstOfNonIntra)
{
	if (tableOne && c >= 0x400)
		return coefTables.one8[c >> 8];
	if (c >= 0x4000)
		return firstOfNonIntra ? coefTables.first[c >> 12] : coefTables.ac[c >> 12];
	if (c >= 0x400)
		return coefTables.zero8[c >> 8];
	if (c >= 0x200)
		return tableOne ? coefTables.one10[(c >> 6) - 8] : coefTables.zero10[(c >> 6) - 8];
	if (c >= 0x100)
		return coefTables.long12[(c >> 4) - 16];
	if (c >= 0x80)
		return coefTables.long13[(c >> 3) - 16];
	if (c >= 0x40)
		return coefTables.long14[(c >> 2) - 16];
	if (c >= 0x20)
		return coefTables.long15[(c >> 1) - 16];
	if (c >= 0x10)
		return coefTables.long16[c - 16];
	return {COEF_END_OF_BLOCK, 0, 0};
}

u32 packCoefEntry(const CoefEntry& entry)
{
	return entry.run | (u32(entry.level) << 8) | (u32(entry.length) << 16);
}

CoefEntry unpackCoefEntry(u32 word)
{
	return {static_cast<u8>(word), static_cast<u8>(word >> 8), static_cast<u8>(word >> 16)};
}

// Takes n bits (n <= 16) off the window; the caller has asked for 16 bits.
u32 takeBits(u32 n)
{
	const u32 value = ipuPeekBits32() >> (32 - n);
	ipuSkipBits(n);
	return value;
}

// The two ways the level step reads its bits: through the window's own position, and from a
// position the caller holds while the window has both qwords (see decodeFullWindow).
struct WindowBits
{
	u32 take(u32 n) { return takeBits(n); }
};

struct HeldBits
{
	u32 bit;
	u32 take(u32 n)
	{
		const u32 value = ipuPeekWindowBits(bit) >> (32 - n);
		bit += n;
		return value;
	}
};

template <typename Bits>
s32 takeSignedBits(Bits& bits, u32 n)
{
	// Shifted unsigned into the top, then back arithmetically: sign extension without overflow.
	return static_cast<s32>(bits.take(n) << (32 - n)) >> (32 - n);
}

s32 oddify(s32 v)
{
	return v >= 0 ? (v - 1) | 1 : v | 1;
}

// The level step of a decoded code at scan position i: level, sign and dequantisation, saturated.
template <typename Bits>
s32 dequantise(const CoefEntry& entry, bool intra, u32 i, Bits& bits)
{
	const IpuDecoder& d = ipuDecoder;
	const s32 w = intra ? d.intraQuantMatrix[i] : d.nonIntraQuantMatrix[i];
	const s32 qs = d.quantizerScale;
	s32 v;
	if (entry.run != COEF_ESCAPE)
	{
		const s32 level = entry.level;
		v = intra ? (w * level * qs) >> 4 : ((2 * level + 1) * w * qs) >> 5;
		if (d.mpeg1)
			v = (v - 1) | 1;
		if (bits.take(1))
			v = -v;
	}
	else
	{
		s32 level;
		if (d.mpeg1)
		{
			// 8-bit level; 0 and -128 announce a second byte that extends it to -256..255.
			level = takeSignedBits(bits, 8);
			if ((level & 0x7f) == 0)
				level = 2 * level + static_cast<s32>(bits.take(8));
		}
		else
			level = takeSignedBits(bits, 12);
		if (intra)
			v = (w * level * qs) >> 4;
		else
		{
			const s32 k = level >= 0 ? 2 * level + 1 : 2 * level - 1;
			v = d.mpeg1 ? k * w * qs / 32 : (k * w * qs) >> 5;
		}
		if (d.mpeg1)
			v = oddify(v);
	}
	return std::min(2047, std::max(-2048, v));
}

// Every 10-bit prefix of a code of up to 10 bits (prefixes from 0000 0010 00) as a packed entry of
// the form packCoefEntry gives, by table; and every 16-bit prefix below that, where both tables
// share their codes of 12 to 16 bits (length 0 below 0000 0000 0001).
struct PackedCoefTables
{
	u32 entries[2][1024] = {};
	u32 longCodes[0x200] = {};

	PackedCoefTables()
	{
		for (u32 one = 0; one < 2; one++)
			for (u32 prefix = 8; prefix < 1024; prefix++)
				entries[one][prefix] = packCoefEntry(coefficientEntry(prefix << 6, one != 0, false));
		for (u32 prefix = 0; prefix < 0x200; prefix++)
			longCodes[prefix] = packCoefEntry(coefficientEntry(prefix, false, false));
	}
};
const PackedCoefTables packedCoefTables;

// The in-window loop's own entries, with the sign bit after a level's code taken in the same
// lookup: bits 0-4 the length with that bit, 8-15 the run (64 end_of_block, 65 escape), 16-31 the
// signed level; 0 for no code. A packed entry with its sign:
u32 foldSign(u32 packed, bool negative)
{
	const u32 run = packed & 0xff, level = (packed >> 8) & 0xff, length = packed >> 16;
	if (length == 0)
		return 0;
	if (run >= COEF_END_OF_BLOCK)
		return length | (run << 8);
	return (length + 1) | (run << 8) | (static_cast<u32>(negative ? -static_cast<s32>(level) : level) << 16);
}

// The entry of coefTableEntry's form that an in-window entry stands for.
u32 unfoldSign(u32 folded)
{
	const u32 length = folded & 31, run = (folded >> 8) & 0xff;
	if (run >= COEF_END_OF_BLOCK)
		return run | (length << 16);
	const s32 level = static_cast<s32>(folded) >> 16;
	return run | (static_cast<u32>(level < 0 ? -level : level) << 8) | ((length - 1) << 16);
}

// Short codes (up to 10 bits) by the 11 bits from the position, by table; below 0000 0010 00 the
// codes both tables share, by 17 bits (the first six are zero).
struct FoldedCoefTables
{
	u32 shortCodes[2][2048] = {};
	u32 longCodes[1024] = {};
	// A non-intra block's first code 1 with its sign.
	u32 firstOne[2] = {};

	FoldedCoefTables()
	{
		for (u32 one = 0; one < 2; one++)
			for (u32 index = 16; index < 2048; index++)
			{
				const u32 packed = packedCoefTables.entries[one][index >> 1];
				shortCodes[one][index] = foldSign(packed, (index >> (10 - (packed >> 16))) & 1);
			}
		for (u32 index = 0; index < 1024; index++)
		{
			const u32 packed = packedCoefTables.longCodes[index >> 1];
			longCodes[index] = foldSign(packed, (index >> (16 - (packed >> 16))) & 1);
		}
		firstOne[0] = foldSign(0x10100, false);
		firstOne[1] = foldSign(0x10100, true);
	}
};
const FoldedCoefTables foldedCoefTables;

// The in-window loop's last code, kept in memory rather than in a register the loop lacks.
u32 lastCode;

// The longest step, an MPEG-1 escape with its run and two-byte level.
const u32 LONGEST_STEP = 28;

// The symbols of a block while the window holds what the whole step needs, the common case: with
// both qwords, a step that starts below bit 128 ends below 156, inside the window; with one, a step
// that starts at most LONGEST_STEP bits before 128. The general steps could not run dry inside such
// a step, and the advance they would make on passing bit 128 changes nothing the rest of the step
// reads. So the position stays in a register, with the 32 window bits from it in another, read
// again when fewer than a code and its sign remain; it is written back, with that one advance,
// when a step would start at `limit` or beyond (the general steps go on from there, refilling
// first) or when the block ends. True at the block's end.
template <bool intra, bool mpeg1, bool tableOne, bool alternate>
bool decodeInWindow(u32& i, u32 limit)
{
	// Fixed tables, so that the loop addresses them directly and keeps registers.
	const u8* const scan = alternate ? ipuScanAlt : ipuScanNorm;
	const u32* const shortCodes = foldedCoefTables.shortCodes[tableOne ? 1 : 0];
	const IpuDecoder& d = ipuDecoder;
	const u8* const matrix = intra ? d.intraQuantMatrix : d.nonIntraQuantMatrix;
	s16* const block = ipuDecoder.coefBlock;
	u32 bit = ipuBits.bitPos;
	// The window bits from the position, shifted along as it moves. One test a step: at `next` the
	// position has reached the limit or passed the point where fewer than a short code and its sign
	// (11 bits) remain, and the bits are read again. A longer code (up to 17 bits with its sign)
	// reads them again itself when it would pass windowEnd, the end of the bits read.
	u32 window, next, windowEnd;
	auto read = [&] {
		window = ipuPeekWindowBits(bit);
		next = std::min(limit, bit + 22);
		windowEnd = bit + 32;
	};
	read();
	lastCode = 0;
	bool end = true;
	for (;;)
	{
		if (bit >= next)
		{
			if (bit >= limit)
			{
				end = false;
				break;
			}
			read();
		}
		u32 e;
		// A non-intra block's first code 1 is level 1 (run 0, one bit and the sign).
		if (!intra && i == 0 && (window >> 31))
			e = foldedCoefTables.firstOne[(window >> 30) & 1];
		else if (window >= 0x02000000)
			e = shortCodes[window >> 21];
		else
		{
			if (bit + 17 > windowEnd)
				read();
			e = foldedCoefTables.longCodes[window >> 15];
			if (e == 0)
				break;
		}
		lastCode = e;
		const u32 length = e & 31;
		window <<= length;
		bit += length;
		const u32 run = (e >> 8) & 0xff;
		// One test for end_of_block (run 64), an escape (65) and a run past the block.
		if (i + run >= 64)
		{
			if (run != COEF_ESCAPE)
			{
				// A level's code past the block leaves its sign bit unread (end_of_block has no level).
				if (e >> 16)
					bit--;
				break;
			}
			HeldBits bits{bit};
			i += bits.take(6);
			if (i >= 64)
			{
				bit = bits.bit;
				break;
			}
			block[scan[i]] = static_cast<s16>(dequantise(CoefEntry{COEF_ESCAPE, 0, 6}, intra, i, bits));
			bit = bits.bit;
			next = 0;
		}
		else
		{
			i += run;
			s32 v;
			if (intra && !mpeg1)
			{
				// The signed product rounded toward zero: 15 added to a negative one (the top four
				// bits of e are the level's sign).
				v = (matrix[i] * d.quantizerScale * (static_cast<s32>(e) >> 16) + static_cast<s32>(e >> 28)) >> 4;
				if (static_cast<u32>(v + 2048) > 4095)
					v = v < 0 ? -2048 : 2047;
			}
			else
			{
				const s32 negative = static_cast<s32>(e) >> 31;
				const s32 level = ((static_cast<s32>(e) >> 16) ^ negative) - negative;
				v = intra ? (matrix[i] * level * d.quantizerScale) >> 4
						  : ((2 * level + 1) * matrix[i] * d.quantizerScale) >> 5;
				if (mpeg1)
					v = (v - 1) | 1;
				// v is -1 at the least (MPEG-1, weight 0), so only its top is saturated before the
				// sign: to 2047, or to 2048 when it is negated.
				if (v > 2047)
					v = 2047 - negative;
				v = (v ^ negative) - negative;
			}
			block[scan[i]] = static_cast<s16>(v);
		}
		i++;
	}
	if (lastCode)
		ipuDecoder.coefTableEntry = unfoldSign(lastCode);
	// Every way out but a stored coefficient's leaves the caller to set the state again.
	ipuCommand.coefState = 0;
	ipuBits.bitPos = bit;
	if (bit >= 128)
		ipuAdvanceWindow();
	return end;
}

template <bool intra, bool alternate>
bool decodeInWindow(u32& i, bool tableOne, u32 limit)
{
	if (ipuDecoder.mpeg1)
		return decodeInWindow<intra, true, false, alternate>(i, limit);
	return tableOne ? decodeInWindow<intra, false, true, alternate>(i, limit)
					: decodeInWindow<intra, false, false, alternate>(i, limit);
}

// Both block decoders: intra blocks start at scan position 1 and keep in coefIndex the last position
// stored; non-intra blocks start at 0 and keep the next position.
template <bool intra>
bool decodeBlock()
{
	IpuCommandState& state = ipuCommand;
	const u8* scan = ipuDecoder.alternateScan ? ipuScanAlt : ipuScanNorm;
	const bool tableOne = intra && ipuDecoder.intraVlcFormat && !ipuDecoder.mpeg1;
	const u32 kept = intra ? 1 : 0;
	u32 i = state.coefIndex + kept;
	bool levelNext = state.coefState == 1;
	for (;;)
	{
		// The code step's own fill first: it takes what the input FIFO holds, so that only a window
		// with nothing more to come runs on one qword.
		if (!levelNext && ipuFillWindow(16))
		{
			const u32 limit = ipuBits.fill == 2 ? 128 : 128 - LONGEST_STEP + 1;
			if (ipuBits.bitPos < limit)
			{
				if (ipuDecoder.alternateScan ? decodeInWindow<intra, true>(i, tableOne, limit)
											 : decodeInWindow<intra, false>(i, tableOne, limit))
					break;
				continue;
			}
		}
		if (!levelNext)
		{
			if (!ipuFillWindow(16))
			{
				state.coefIndex = i - kept;
				return false;
			}
			CoefEntry entry = coefficientEntry(ipuPeekBits32() >> 16, tableOne, !intra && i == 0);
			if (entry.length == 0)
				break;
			ipuSkipBits(entry.length);
			ipuDecoder.coefTableEntry = packCoefEntry(entry);
			if (entry.run == COEF_END_OF_BLOCK)
				break;
			const u32 run = entry.run == COEF_ESCAPE ? takeBits(6) : entry.run;
			i += run;
			if (i >= 64)
				break;
		}
		levelNext = false;
		// Only a loaded state can resume past the block's end.
		if (i >= 64)
			break;
		if (!ipuFillWindow(16))
		{
			state.coefState = 1;
			state.coefIndex = i - kept;
			return false;
		}
		WindowBits bits;
		ipuDecoder.coefBlock[scan[i]] =
			static_cast<s16>(dequantise(unpackCoefEntry(ipuDecoder.coefTableEntry), intra, i, bits));
		state.coefState = 0;
		i++;
	}
	state.coefIndex = 0;
	state.coefState = 0;
	return true;
}

const u8 nonLinearQuantiserScale[32] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 10, 12, 14, 16, 18, 20, 22, 24, 28, 32, 36, 40,
	44, 48, 52, 56, 64, 72, 80, 88, 96, 104, 112};
}  // namespace

void ipuClearCoefBlock()
{
	ipuClearQwords(ipuDecoder.coefBlock, sizeof(ipuDecoder.coefBlock) / 16);
}

bool ipuDecodeDcCoefficient(int component)
{
	if (!ipuFillBitWindow())
		return false;
	const u32 bits = ipuPeekBits32();
	const u32 s5 = bits >> 27;
	SymbolEntry entry;
	if (component == 0)
		entry = s5 < 31 ? dcTables.lumaShort[s5] : dcTables.lumaLong[(bits >> 23) - 496];
	else
		entry = s5 < 31 ? dcTables.chromaShort[s5] : dcTables.chromaLong[(bits >> 22) - 992];
	const u32 size = entry.value;
	s32 differential = 0;
	if (size != 0)
	{
		const u32 r = (bits << entry.length) >> (32 - size);
		differential = (r & (1u << (size - 1))) ? static_cast<s32>(r) : static_cast<s32>(r) - (1 << size) + 1;
	}
	ipuSkipBits(entry.length + size);
	s16& predictor = ipuDecoder.dcPredictor[component];
	predictor = static_cast<s16>(static_cast<u16>(predictor) + static_cast<u32>(differential));
	// Shifted unsigned: the predictor may be negative.
	ipuDecoder.coefBlock[0] =
		static_cast<s16>(static_cast<u16>(static_cast<u32>(predictor) << (3 - ipuDecoder.intraDcPrecision)));
	return true;
}

s32 ipuQuantiserScale(u32 code, bool nonLinear)
{
	return nonLinear ? nonLinearQuantiserScale[code & 31] : static_cast<s32>(2 * (code & 31));
}

void ipuDecodeQuantiserScale()
{
	const u32 code = ipuPeekBits32() >> 27;
	ipuSkipBits(5);
	ipuDecoder.quantizerScale = ipuQuantiserScale(code, ipuDecoder.qScaleType != 0);
}

s32 ipuDecodeDmVector()
{
	const u32 c = ipuPeekBits32() >> 30;
	if (c < 2)
	{
		ipuSkipBits(1);
		return 0;
	}
	ipuSkipBits(2);
	return c == 2 ? 1 : -1;
}

s32 ipuDecodeMacroblockType()
{
	const u32 bits = ipuPeekBits32();
	SymbolEntry entry;
	switch (ipuDecoder.pictureCodingType)
	{
		case 1:
			if ((bits >> 30) == 0)
				return 0;
			entry = (bits >> 31) ? SymbolEntry{MB_INTRA, 1} : SymbolEntry{MB_INTRA | MB_QUANT, 2};
			break;
		case 2:
		case 3:
		{
			const u32 c = bits >> 26;
			if (c == 0)
				return 0;
			entry = ipuDecoder.pictureCodingType == 2 ? typeTables.p[c >> 1] : typeTables.b[c];
			break;
		}
		case 4:
			ipuSkipBits(1);
			return static_cast<s32>(bits >> 31);
		default:
			return 0;
	}
	ipuSkipBits(entry.length);
	u32 modes = entry.value;
	if (ipuDecoder.framePredFrameDct)
	{
		// Frame pictures only: frame motion for P forward and every B macroblock.
		if (ipuDecoder.pictureCodingType == 3 || (modes & MB_FORWARD))
			modes |= MB_FRAME_MOTION;
	}
	else
	{
		if (ipuPeekBits32() >> 31)
			modes |= MB_FIELD_DCT;
		ipuSkipBits(1);
	}
	return static_cast<s32>(modes);
}

s32 ipuDecodeMbAddrInc()
{
	return ipuDecodeMbAddrIncCode(ipuDecoder.mpeg1 != 0);
}

s32 ipuDecodeMbAddrIncCode(bool stuffing)
{
	const u32 c = ipuPeekBits32() >> 16;
	SymbolEntry entry;
	if (c >= 0x1000)
		entry = addressTables.shortCodes[c >> 11];
	else if (c >= 0x300)
		entry = addressTables.longCodes[c >> 5];
	else
	{
		const u32 e = c >> 5;
		if (e == MACROBLOCK_ESCAPE || (e == MACROBLOCK_STUFFING && stuffing))
		{
			ipuSkipBits(11);
			return e == MACROBLOCK_ESCAPE ? 35 : 34;
		}
		return 0;
	}
	ipuSkipBits(entry.length);
	return entry.value + 1;
}

bool ipuGetIntraBlock()
{
	return decodeBlock<true>();
}

bool ipuGetNonIntraBlock()
{
	return decodeBlock<false>();
}

s32 ipuDecodeCodedBlockPattern()
{
	const u32 c = ipuPeekBits32() >> 16;
	const SymbolEntry entry = c >= 0x2000 ? patternTables.shortCodes[(c >> 9) - 16] : patternTables.longCodes[c >> 7];
	ipuSkipBits(entry.length);
	return entry.value;
}

s32 ipuDecodeMotionCode()
{
	const u32 c = ipuPeekBits32() >> 16;
	if (c >= 0x8000)
	{
		ipuSkipBits(1);
		return 0;
	}
	const SymbolEntry entry =
		((c >> 12) != 0 || (c >> 10) == 3) ? motionTables.shortCodes[c >> 12] : motionTables.longCodes[c >> 6];
	ipuSkipBits(entry.length);
	const s32 magnitude = entry.value + 1;
	return takeBits(1) ? -magnitude : magnitude;
}

u32 ipuDecodeVdec(u32 command)
{
	const u32 ctrl = eeHwRegs.Word(IPU_CTRL);
	s32 value = 0;
	switch ((command >> 26) & 3)
	{
		case 0:
			ipuDecoder.mpeg1 = (ctrl & IPU_CTRL_MP1) != 0;
			value = ipuDecodeMbAddrInc();
			break;
		case 1:
			ipuDecoder.pictureCodingType = static_cast<s32>((ctrl & IPU_CTRL_PCT) >> 24);
			ipuDecoder.framePredFrameDct = 1;
			value = ipuDecodeMacroblockType();
			break;
		case 2:
			value = ipuDecodeMotionCode();
			break;
		default:
			value = ipuDecodeDmVector();
			break;
	}
	return static_cast<u32>(value) & 0xffff;
}

// The IPU's shared symbol steps. Each peeks the window once, finds its code by table lookup and
// consumes only what it decoded.
#include "IpuVlc.h"

#include "IpuState.h"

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

// Every index of a table on `bits` bits whose leading bits are the code holds {value, length};
// the table starts at index base.
void fillCode(SymbolEntry* table, u32 bits, u32 base, const char* text, u32 value)
{
	u32 code = 0, length = 0;
	for (const char* c = text; *c; c++, length++)
		code = (code << 1) | static_cast<u32>(*c - '0');
	const u32 first = code << (bits - length), count = 1u << (bits - length);
	for (u32 i = first; i < first + count; i++)
		table[i - base] = {static_cast<u8>(value), static_cast<u8>(length)};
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

const u8 nonLinearQuantiserScale[32] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 10, 12, 14, 16, 18, 20, 22, 24, 28, 32, 36, 40,
	44, 48, 52, 56, 64, 72, 80, 88, 96, 104, 112};
}  // namespace

void ipuClearCoefBlock()
{
	std::memset(ipuDecoder.coefBlock, 0, sizeof(ipuDecoder.coefBlock));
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
	const u32 c = ipuPeekBits32() >> 16;
	SymbolEntry entry;
	if (c >= 0x1000)
		entry = addressTables.shortCodes[c >> 11];
	else if (c >= 0x300)
		entry = addressTables.longCodes[c >> 5];
	else
	{
		const u32 e = c >> 5;
		if (e == MACROBLOCK_ESCAPE || (e == MACROBLOCK_STUFFING && ipuDecoder.mpeg1))
		{
			ipuSkipBits(11);
			return e == MACROBLOCK_ESCAPE ? 35 : 34;
		}
		return 0;
	}
	ipuSkipBits(entry.length);
	return entry.value + 1;
}

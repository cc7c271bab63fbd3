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

// Short tables on 5 bits (0..30); codes starting 11111 go to a long table on 9 (luma) or 10 (chroma)
// bits, indexed from 496 or 992.
struct DcTables
{
	SymbolEntry lumaShort[31], lumaLong[16];
	SymbolEntry chromaShort[31], chromaLong[32];

	DcTables()
	{
		std::memset(this, 0, sizeof(*this));
		Fill(dcLumaCodes, lumaShort, lumaLong, 9);
		Fill(dcChromaCodes, chromaShort, chromaLong, 10);
	}

	// Every index whose leading bits are the code holds it.
	static void Fill(const char* const (&codes)[12], SymbolEntry* shortTable, SymbolEntry* longTable, u32 longBits)
	{
		for (u32 size = 0; size < 12; size++)
		{
			u32 code = 0, length = 0;
			for (const char* c = codes[size]; *c; c++, length++)
				code = (code << 1) | static_cast<u32>(*c - '0');
			const u32 bits = length <= 5 ? 5 : longBits;
			const u32 first = code << (bits - length), count = 1u << (bits - length);
			for (u32 i = first; i < first + count; i++)
			{
				if (bits == 5)
					shortTable[i] = {static_cast<u8>(size), static_cast<u8>(length)};
				else
					longTable[i - (31u << (longBits - 5))] = {static_cast<u8>(size), static_cast<u8>(length)};
			}
		}
	}
};
const DcTables dcTables;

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

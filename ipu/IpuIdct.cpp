// The IPU's integer inverse DCT: a row pass then a column pass in place on the 8x8 coefficient
// block, whose rows and columns both store frequencies in the order 0, 2, 4, 6, 1, 3, 5, 7.
// The products wrap in 32 bits as the hardware's do: saturated coefficients overflow them, so the
// arithmetic is unsigned and only the shifts see signed values.
#include "IpuIdct.h"

#include <cstring>

u8 ipuClampTable[1024];
u8 ipuScanNorm[64];
u8 ipuScanAlt[64];

namespace
{
// The two coefficient scans as raster positions, in scan order.
const u8 zigzagScan[64] = {
	0, 1, 8, 16, 9, 2, 3, 10, 17, 24, 32, 25, 18, 11, 4, 5,
	12, 19, 26, 33, 40, 48, 41, 34, 27, 20, 13, 6, 7, 14, 21, 28,
	35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23, 30, 37, 44, 51,
	58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63,
};
const u8 alternateScan[64] = {
	0, 8, 16, 24, 1, 9, 2, 10, 17, 25, 32, 40, 48, 56, 57, 49,
	41, 33, 26, 18, 3, 11, 4, 12, 19, 27, 34, 42, 50, 58, 35, 43,
	51, 59, 20, 28, 5, 13, 6, 14, 21, 29, 36, 44, 52, 60, 37, 45,
	53, 61, 22, 30, 7, 15, 23, 31, 38, 46, 54, 62, 39, 47, 55, 63,
};

const u32 W1 = 2841, W2 = 2676, W3 = 2408, W5 = 1609, W6 = 1108, W7 = 565;

struct IdctTablesInit
{
	IdctTablesInit() { ipuIdctInit(); }
} idctTablesInit;

inline s32 sar(u32 v, int n) { return static_cast<s32>(v) >> n; }
inline u32 w(s32 v) { return static_cast<u32>(v); }

// One pass over eight values held by frequency in the stored order at s[0], s[k], ... s[7k].
// Row: round is 128 on the even part, B1/B2 shifted after the product; column: 32 on the DC term,
// shifted before it.
template <bool column>
void idctPass(s16* s, int k, s32* out)
{
	const u32 x0 = w(s[0]), x4 = w(s[2 * k]), x2 = w(s[1 * k]), x6 = w(s[3 * k]);
	const u32 x1 = w(s[4 * k]), x5 = w(s[6 * k]), x3 = w(s[5 * k]), x7 = w(s[7 * k]);
	u32 e0, e1;
	if (column)
	{
		e0 = (x0 + 32) * 2048 + x4 * 2048;
		e1 = (x0 + 32) * 2048 - x4 * 2048;
	}
	else
	{
		e0 = (x0 + x4) * 2048 + 128;
		e1 = (x0 - x4) * 2048 + 128;
	}
	const u32 e2 = x2 * W2 + x6 * W6, e3 = x2 * W6 - x6 * W2;
	const u32 a[4] = {e0 + e2, e1 + e3, e1 - e3, e0 - e2};
	const u32 o0 = x1 * W1 + x7 * W7, o1 = x1 * W7 - x7 * W1;
	const u32 o2 = x3 * W3 + x5 * W5, o3 = x5 * W3 - x3 * W5;
	const u32 c1 = o0 - o2, c2 = o1 - o3;
	u32 b1, b2;
	if (column)
	{
		b1 = (w(sar(c1, 8)) + w(sar(c2, 8))) * 181;
		b2 = (w(sar(c1, 8)) - w(sar(c2, 8))) * 181;
	}
	else
	{
		b1 = w(sar((c1 + c2) * 181, 8));
		b2 = w(sar((c1 - c2) * 181, 8));
	}
	const u32 b[4] = {o0 + o2, b1, b2, o1 + o3};
	const int shift = column ? 17 : 8;
	for (int n = 0; n < 4; n++)
	{
		out[n] = sar(a[n] + b[n], shift);
		out[7 - n] = sar(a[n] - b[n], shift);
	}
}

// Leaves the 64 samples in raster order in the block.
void idct(s16* block)
{
	s32 out[8];
	for (int r = 0; r < 8; r++)
	{
		s16* row = block + 8 * r;
		bool acZero = true;
		for (int i = 1; i < 8; i++)
			acZero = acZero && row[i] == 0;
		if (acZero)
		{
			// What the full formulas give for a lone DC term.
			const s16 dc = static_cast<s16>(w(row[0]) * 8);
			for (int i = 0; i < 8; i++)
				row[i] = dc;
			continue;
		}
		idctPass<false>(row, 1, out);
		for (int i = 0; i < 8; i++)
			row[i] = static_cast<s16>(out[i]);
	}
	s32 columns[8][8];
	for (int c = 0; c < 8; c++)
		idctPass<true>(block + c, 8, columns[c]);
	for (int r = 0; r < 8; r++)
		for (int c = 0; c < 8; c++)
			block[8 * r + c] = static_cast<s16>(columns[c][r]);
}
}  // namespace

void ipuIdctInit()
{
	for (int i = -384; i < 640; i++)
		ipuClampTable[i + 384] = static_cast<u8>(i < 0 ? 0 : i > 255 ? 255 : i);
	for (int i = 0; i < 64; i++)
	{
		ipuScanNorm[i] = static_cast<u8>(ipuCoefIndex(zigzagScan[i]));
		ipuScanAlt[i] = static_cast<u8>(ipuCoefIndex(alternateScan[i]));
	}
}

void ipuIdctCopy(s16* block, u8* dest, int stride)
{
	idct(block);
	for (int r = 0; r < 8; r++)
	{
		s16* row = block + 8 * r;
		for (int c = 0; c < 8; c++)
		{
			const int v = row[c];
			dest[r * stride + c] = v >= -384 && v < 640 ? ipuClampTable[v + 384] : v < 0 ? 0 : 255;
		}
		std::memset(row, 0, 8 * sizeof(s16));
	}
}

void ipuIdctNonIntra(s16* block, s16* dest, int stride)
{
	idct(block);
	for (int r = 0; r < 8; r++)
	{
		std::memcpy(dest + r * stride, block + 8 * r, 8 * sizeof(s16));
		std::memset(block + 8 * r, 0, 8 * sizeof(s16));
	}
}

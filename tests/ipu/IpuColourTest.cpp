// The colour conversion against the scalar formulas written here, over every (Y, Cb, Cr) triple,
// and the thresholds, sign conversion and RGB16 packing on chosen pixels.
#include "IpuColour.h"
#include "IpuSimdEncodings.h"
#include "IpuState.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <random>

namespace
{
// Checks the IPU colour conversion, pixel by pixel, against plain integer arithmetic written out
// here. A test puts Y, Cb and Cr bytes into decoder.mb8, runs the code under test, reads rgb32 or
// rgb16 back, and compares with Expected, which recomputes the colour from the same mb8 bytes.
// That makes mb8 both input and reference, so it must still be unchanged when the results are
// compared. The two thresholds are globals outside the decoder; tests set them before converting.
struct Rgba
{
	u8 r, g, b, a;
};

int ClampByte(int v) { return v < 0 ? 0 : v > 255 ? 255 : v; }

// floor(a * b / 256) on the host, without relying on shifts of negative values.
int ScaledFloor(int a, int b)
{
	// Plain division rounds toward zero, so a negative product is negated, rounded up and negated
	// again. For p = -1 this gives -(256 / 256) = -1, where -1 / 256 would give 0.
	const int p = a * b;
	return p >= 0 ? p / 256 : -((-p + 255) / 256);
}

Rgba Reference(int y, int cb, int cr)
{
	// Worked through for (81, 90, 240): cr is 112 and cb is -38, so rC = 357, gC = -182 + 29 =
	// -153, bC = -154 and yL = 151. Red is half(509) = 254; green half(-1) and blue half(-2) are
	// both -1, which clamps to 0. The two green products are floored separately, before they are
	// added.
	cb -= 128;
	cr -= 128;
	const int rC = ScaledFloor(cr, 816);
	const int gC = ScaledFloor(cr, -416) + ScaledFloor(cb, -200);
	const int bC = ScaledFloor(cb, 1032);
	// Luma below 16 counts as 16, so Y 0 and Y 16 give the same black.
	const int yL = ScaledFloor(std::max(y - 16, 0), 596);
	// (t + 1) >> 1 as a floor division by two.
	auto half = [](int t) { return t >= 0 ? t / 2 : -((-t + 1) / 2); };
	return {static_cast<u8>(ClampByte(half(rC + yL + 1))), static_cast<u8>(ClampByte(half(gC + yL + 1))),
		static_cast<u8>(ClampByte(half(bC + yL + 1))), 0x80};
}

// Pixel (row, column) of a macroblock and its chroma sample.
int LumaIndex(int row, int col) { return 16 * row + col; }
// Chroma has half the resolution both ways: the 2x2 pixels at rows 2-3, columns 4-5 all map to
// sample 8 * 1 + 2 = 10.
int ChromaIndex(int row, int col) { return 8 * (row / 2) + col / 2; }

class IpuColourTest : public testing::Test
{
protected:
	void SetUp() override
	{
		std::memset(&decoder, 0, sizeof(decoder));
		std::memset(ipuThresholds, 0, sizeof(ipuThresholds));
	}
	// Cleared again after the test because the thresholds are global and would otherwise stay set
	// for whatever runs next in the process.
	void TearDown() override { std::memset(ipuThresholds, 0, sizeof(ipuThresholds)); }

	void SetPixel(int row, int col, u8 y, u8 cb, u8 cr)
	{
		// mb8 holds 256 luma bytes, then 64 Cb from 256 and 64 Cr from 320. The chroma bytes
		// belong to the whole 2x2 block, so setting one pixel also recolours its three neighbours,
		// and the last write to a block wins.
		decoder.mb8[LumaIndex(row, col)] = y;
		decoder.mb8[256 + ChromaIndex(row, col)] = cb;
		decoder.mb8[320 + ChromaIndex(row, col)] = cr;
	}
	Rgba Pixel(int row, int col) const
	{
		Rgba p;
		std::memcpy(&p, decoder.rgb32 + 4 * LumaIndex(row, col), 4);
		return p;
	}
	Rgba Expected(int row, int col) const
	{
		return Reference(decoder.mb8[LumaIndex(row, col)], decoder.mb8[256 + ChromaIndex(row, col)],
			decoder.mb8[320 + ChromaIndex(row, col)]);
	}
	void FillRandom(u32 seed)
	{
		// A fixed seed gives the same bytes on each run, so a failure can be repeated.
		std::mt19937 rng(seed);
		for (u8& b : decoder.mb8)
			b = static_cast<u8>(rng());
	}

	IpuDecoder decoder;
};

#define EXPECT_RGBA(got, want) \
	do \
	{ \
		const Rgba g_ = (got), w_ = (want); \
		EXPECT_TRUE(g_.r == w_.r && g_.g == w_.g && g_.b == w_.b && g_.a == w_.a) \
			<< "got " << int(g_.r) << "," << int(g_.g) << "," << int(g_.b) << "," << int(g_.a) << " want " \
			<< int(w_.r) << "," << int(w_.g) << "," << int(w_.b) << "," << int(w_.a); \
	} while (0)

TEST_F(IpuColourTest, EveryTripleConvertsAsTheFormula)
{
	UnderEachEncoding([&] {
		const auto start = std::chrono::steady_clock::now();
		// Macroblock m: 64 (Cb, Cr) pairs of group m >> 6, each with the four Y values 4 (m & 63) + k.
		int mismatches = 0;
		for (int m = 0; m < 65536; m++)
		{
			for (int row = 0; row < 16; row++)
				for (int col = 0; col < 16; col++)
				{
					// For m = 65 the group is 1, so the pairs are 64 to 127: Cb 0 with Cr 64 to
					// 127, and Y 4 to 7 within each 2x2 block. 65536 macroblocks of 256 pixels
					// give the 2^24 triples without repeats.
					const int pair = (m >> 6) * 64 + ChromaIndex(row, col);
					SetPixel(row, col, static_cast<u8>(4 * (m & 63) + 2 * (row & 1) + (col & 1)), static_cast<u8>(pair >> 8),
						static_cast<u8>(pair & 255));
				}
			ipuYcbcrToRgb32(decoder);
			for (int row = 0; row < 16; row++)
				for (int col = 0; col < 16; col++)
				{
					const Rgba got = Pixel(row, col), want = Expected(row, col);
					// Details are printed for the first ten mismatches; the count goes on, so the
					// total below is still exact.
					if (std::memcmp(&got, &want, 4) != 0 && mismatches++ < 10)
						ADD_FAILURE() << "Y " << int(decoder.mb8[LumaIndex(row, col)]) << " Cb "
									  << int(decoder.mb8[256 + ChromaIndex(row, col)]) << " Cr "
									  << int(decoder.mb8[320 + ChromaIndex(row, col)]) << " got " << int(got.r) << ","
									  << int(got.g) << "," << int(got.b) << "," << int(got.a) << " want " << int(want.r)
									  << "," << int(want.g) << "," << int(want.b);
				}
		}
		EXPECT_EQ(mismatches, 0);
		const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
		std::printf("all 2^24 triples in %.2f s\n", seconds);
	});
}

TEST_F(IpuColourTest, KnownColours)
{
	UnderEachEncoding([&] {
		struct Case
		{
			u8 y, cb, cr;
			Rgba want;
		};
		// White, black, luma under the black level, and a saturated red whose green and blue fall
		// below zero and clamp.
		const Case cases[] = {
			{235, 128, 128, {255, 255, 255, 0x80}},
			{16, 128, 128, {0, 0, 0, 0x80}},
			{0, 128, 128, {0, 0, 0, 0x80}},
			{81, 90, 240, {254, 0, 0, 0x80}},
		};
		for (const Case& c : cases)
		{
			SCOPED_TRACE(int(c.y));
			for (int row = 0; row < 16; row++)
				for (int col = 0; col < 16; col++)
					SetPixel(row, col, c.y, c.cb, c.cr);
			ipuYcbcrToRgb32(decoder);
			for (int i = 0; i < 256; i++)
				EXPECT_RGBA(Pixel(i / 16, i % 16), c.want);
		}
	});
}

TEST_F(IpuColourTest, ThresholdsClearOrMarkDarkPixels)
{
	UnderEachEncoding([&] {
		struct Case
		{
			u8 th0, th1;
		};
		// Each rule alone, both with either one larger, and both off. With TH0 0x60 over TH1 0x30,
		// whatever TH1 could mark has already been cleared.
		const Case cases[] = {{1, 0}, {0, 0x20}, {0x30, 0x60}, {0x60, 0x30}, {0, 0}};
		for (const Case& c : cases)
		{
			SCOPED_TRACE(testing::Message() << "TH0 " << int(c.th0) << " TH1 " << int(c.th1));
			FillRandom(c.th0 * 256 + c.th1);
			// Dark pixels, some exactly black, so that each rule has pixels to act on.
			for (int i = 0; i < 64; i++)
				SetPixel(i / 8, 2 * (i % 8), static_cast<u8>(i < 16 ? 16 : 16 + i), 128, 128);
			ipuThresholds[0] = c.th0;
			ipuThresholds[1] = c.th1;
			ipuYcbcrToRgb32(decoder);
			int cleared = 0, marked = 0;
			for (int row = 0; row < 16; row++)
				for (int col = 0; col < 16; col++)
				{
					Rgba want = Expected(row, col);
					const bool below0 = want.r < c.th0 && want.g < c.th0 && want.b < c.th0;
					const bool below1 = want.r < c.th1 && want.g < c.th1 && want.b < c.th1;
					// Clearing takes precedence over marking. No byte is below 0, so a threshold
					// of 0 turns its rule off.
					if (c.th0 != 0 && below0)
					{
						want = {0, 0, 0, 0};
						cleared++;
					}
					else if (below1)
					{
						want.a = 0x40;
						marked++;
					}
					EXPECT_RGBA(Pixel(row, col), want);
				}
			// TH0 1 clears the black pixels only, which the per-pixel check holds; both rules had work.
			if (c.th0 == 1)
			{
				EXPECT_GE(cleared, 16);
			}
			if (c.th1 == 0x20 && c.th0 == 0)
			{
				// Neutral chroma with Y up to 43 gives a grey of at most 31, so besides the 16
				// black pixels another 12 of those set above must be marked.
				EXPECT_GT(marked, 16);
			}
		}
	});
}

// A colour exactly at a threshold is not below it: neither cleared by TH0 nor marked by TH1.
TEST_F(IpuColourTest, ThresholdsCompareStrictlyBelow)
{
	// Y 100 gives yL = 195 and a grey of 196 / 2 = 98. Equal channels let one value stand exactly
	// at the threshold for all three.
	const Rgba grey = Reference(100, 128, 128);
	ASSERT_TRUE(grey.r == grey.g && grey.g == grey.b);
	const u8 v = grey.r;
	const struct
	{
		u8 th0, th1;
		Rgba want;
	} cases[] = {
		{0, v, grey},
		{0, static_cast<u8>(v + 1), {v, v, v, 0x40}},
		{v, 0, grey},
		{static_cast<u8>(v + 1), 0, {0, 0, 0, 0}},
		{v, static_cast<u8>(v + 1), {v, v, v, 0x40}},
	};
	for (const auto& c : cases)
	{
		SCOPED_TRACE(testing::Message() << "TH0 " << int(c.th0) << " TH1 " << int(c.th1) << " colour " << int(v));
		for (int i = 0; i < 256; i++)
			SetPixel(i / 16, i % 16, 100, 128, 128);
		ipuThresholds[0] = c.th0;
		ipuThresholds[1] = c.th1;
		ipuYcbcrToRgb32(decoder);
		EXPECT_RGBA(Pixel(3, 5), c.want);
	}
}

TEST_F(IpuColourTest, SignConversionAndRgb16Packing)
{
	const Rgba pixels[] = {{255, 255, 255, 0x80}, {255, 255, 255, 0x40}, {0, 0, 0, 0}, {255, 0, 128, 0x80}, {8, 16, 248, 0x40}};
	// Five bits per channel with red lowest, and bit 15 set for alpha 0x40. {8, 16, 248, 0x40}
	// packs as 1 + (2 << 5) + (31 << 10) + 0x8000 = 0xfc41.
	const u16 packed[] = {0x7fff, 0xffff, 0, 0x401f, 0xfc41};
	const Rgba signConverted[] = {{0x7f, 0x7f, 0x7f, 0x80}, {0x7f, 0x7f, 0x7f, 0x40}, {0x80, 0x80, 0x80, 0}, {0x7f, 0x80, 0x00, 0x80},
		{0x88, 0x90, 0x78, 0x40}};
	// Five values over rows of sixteen shift from row to row, so each value is tried in each
	// column.
	for (int i = 0; i < 256; i++)
		std::memcpy(decoder.rgb32 + 4 * i, &pixels[i % 5], 4);
	// Packing comes first because the sign conversion changes rgb32 in place, and the packed
	// values above are those of the unconverted colours.
	ipuPackRgb16(decoder);
	for (int i = 0; i < 256; i++)
		EXPECT_EQ(decoder.rgb16[i], packed[i % 5]) << i;
	ipuSignConvertRgb32(decoder);
	for (int i = 0; i < 256; i++)
		EXPECT_RGBA(Pixel(i / 16, i % 16), signConverted[i % 5]);
}

// The commands' sequence: sign conversion after the thresholds, packing from the final rgb32.
TEST_F(IpuColourTest, ConvertRunsTheStepsInOrder)
{
	FillRandom(7);
	for (int i = 0; i < 16; i++)
		SetPixel(0, i, 16, 128, 128);  // black, cleared by TH0
	ipuThresholds[0] = 1;
	ipuColourConvert(decoder, true, true);
	for (int row = 0; row < 16; row++)
		for (int col = 0; col < 16; col++)
		{
			Rgba want = Expected(row, col);
			// Cleared before the sign flip, black ends as {0x80, 0x80, 0x80, 0}. In the opposite
			// order its channels would already be 0x80, TH0 1 would not match, and alpha would
			// stay 0x80.
			if (want.r == 0 && want.g == 0 && want.b == 0)
				want = {0, 0, 0, 0};
			want.r ^= 0x80;
			want.g ^= 0x80;
			want.b ^= 0x80;
			EXPECT_RGBA(Pixel(row, col), want);
			// Packed after the sign conversion, as the command does.
			const Rgba signed_ = Pixel(row, col);
			EXPECT_EQ(decoder.rgb16[16 * row + col],
				static_cast<u16>((signed_.r >> 3) | ((signed_.g >> 3) << 5) | ((signed_.b >> 3) << 10) | (signed_.a == 0x40 ? 0x8000 : 0)))
				<< row << "," << col;
		}
}
}  // namespace

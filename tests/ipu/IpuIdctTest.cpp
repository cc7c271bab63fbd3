// The inverse DCT against a double-precision reference under the IEEE 1180 accuracy procedure,
// its fixed cases, and the scan tables against the scans written out as in the MPEG-2 figures.
#include "IpuIdct.h"
#include "IpuScanFigures.h"
#include "IpuSimdEncodings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>

namespace
{
// Stored place of a frequency within a row or column of the coefficient block.
const int storedPlace[8] = {0, 4, 1, 5, 2, 6, 3, 7};

// Even frequencies take places 0 to 3 and odd ones 4 to 7, in rows and columns alike: v = 1, u = 2
// lands at 8 * 4 + 1 = 33.
s16* PlaceCoefficient(s16* block, int v, int u) { return &block[8 * storedPlace[v] + storedPlace[u]]; }

// Both tables are zero until BuildCosTable fills them, so it has to run before RunIeee1180.
double forwardBasis[8][8];  // [u][x] = C(u)/2 * cos((2x+1)u pi/16)
double inverseBasis[8][8];  // its transpose

void BuildCosTable()
{
	for (int x = 0; x < 8; x++)
		for (int u = 0; u < 8; u++)
		{
			// The extra sqrt(0.5) at u = 0 makes the basis rows orthonormal, which is why the
			// plain transpose undoes the transform.
			forwardBasis[u][x] = (u == 0 ? std::sqrt(0.5) : 1.0) / 2 * std::cos((2 * x + 1) * u * M_PI / 16);
			inverseBasis[x][u] = forwardBasis[u][x];
		}
}

// out = M in M^T in double precision: the 2-D DCT with the forward basis, its inverse with the other.
void Separable(const double (&m)[8][8], const double in[64], double out[64])
{
	// The first pass transforms the columns into tmp, the second the rows of tmp into out. The
	// input is last read before out is first written.
	double tmp[64];
	for (int i = 0; i < 8; i++)
		for (int j = 0; j < 8; j++)
		{
			double s = 0;
			for (int k = 0; k < 8; k++)
				s += m[i][k] * in[8 * k + j];
			tmp[8 * i + j] = s;
		}
	for (int i = 0; i < 8; i++)
		for (int j = 0; j < 8; j++)
		{
			double s = 0;
			for (int k = 0; k < 8; k++)
				s += tmp[8 * i + k] * m[j][k];
			out[8 * i + j] = s;
		}
}

// The procedure's own random generator, in 32-bit arithmetic.
class Ieee1180Random
{
public:
	// low is a magnitude: the result lies in -low..high. With 256 and 255 the scaled value is in
	// [0, 512), truncates to 0..511 and becomes -256..255 after the subtraction.
	long Next(long low, long high)
	{
		state = state * 1103515245u + 12345u;
		// The masked state is at most 0x7ffffffe, one below the divisor, so the quotient stays
		// under 1 and the result can't reach high + 1.
		const double x = static_cast<double>(state & 0x7ffffffe) / static_cast<double>(0x7fffffff) * (low + high + 1);
		return static_cast<long>(x) - low;
	}

private:
	// RunIeee1180 builds a new generator each time, so the runs for sign 1 and -1 over one range
	// see the same blocks with the pixels negated.
	u32 state = 1;
};

double Clamp(double v, double low, double high) { return v < low ? low : v > high ? high : v; }

struct Figures
{
	int peak = 0;
	double worstPixelMse = 0, overallMse = 0, worstPixelMean = 0, overallMean = 0;
};

// Random pixels go through the double-precision forward DCT, and the rounded coefficients feed
// both the reference inverse and ipuIdctNonIntra. Both start from the same integers, so only the
// error of the inverse is measured.
Figures RunIeee1180(long low, long high, int sign)
{
	const int blocks = 10000;
	Ieee1180Random random;
	double errSum[64] = {}, errSquares[64] = {};
	Figures figures;
	for (int b = 0; b < blocks; b++)
	{
		double pixels[64], coefs[64], reference[64];
		for (int i = 0; i < 64; i++)
			pixels[i] = static_cast<double>(sign * random.Next(low, high));
		Separable(forwardBasis, pixels, coefs);
		alignas(16) s16 block[64] = {};
		for (int i = 0; i < 64; i++)
		{
			coefs[i] = Clamp(std::floor(coefs[i] + 0.5), -2048, 2047);
			*PlaceCoefficient(block, i >> 3, i & 7) = static_cast<s16>(coefs[i]);
		}
		Separable(inverseBasis, coefs, reference);
		s16 ours[64];
		ipuIdctNonIntra(block, ours, 8);
		for (int i = 0; i < 64; i++)
		{
			// Both sides are clipped before they are compared, so a result of 256 against a
			// reference of 255 counts as no error.
			const int want = static_cast<int>(Clamp(std::floor(reference[i] + 0.5), -256, 255));
			const int got = static_cast<int>(Clamp(ours[i], -256, 255));
			const int err = got - want;
			figures.peak = std::max(figures.peak, std::abs(err));
			// Signed errors cancel out unless there is a bias; their squares can't cancel.
			errSum[i] += err;
			errSquares[i] += err * err;
		}
	}
	double totalSum = 0, totalSquares = 0;
	for (int i = 0; i < 64; i++)
	{
		figures.worstPixelMse = std::max(figures.worstPixelMse, errSquares[i] / blocks);
		figures.worstPixelMean = std::max(figures.worstPixelMean, std::fabs(errSum[i]) / blocks);
		totalSum += errSum[i];
		totalSquares += errSquares[i];
	}
	figures.overallMse = totalSquares / (64.0 * blocks);
	// Here errors also cancel between positions: sums of +30 at one and -30 at another each give a
	// pixel mean of 0.003 but add nothing to the overall mean.
	figures.overallMean = std::fabs(totalSum) / (64.0 * blocks);
	return figures;
}

TEST(IpuIdctTest, MeetsTheIeee1180Accuracy)
{
	UnderEachEncoding([] {
		BuildCosTable();
		const long ranges[3][2] = {{256, 255}, {5, 5}, {300, 300}};
		for (const auto& range : ranges)
			for (int sign : {1, -1})
			{
				SCOPED_TRACE(testing::Message() << "range -" << range[0] << ".." << range[1] << " sign " << sign);
				const Figures f = RunIeee1180(range[0], range[1], sign);
				std::printf("-%ld..%ld sign %d: peak %d, pixel mse %.4f, overall mse %.4f, pixel mean %.4f, overall mean %.5f\n",
					range[0], range[1], sign, f.peak, f.worstPixelMse, f.overallMse, f.worstPixelMean, f.overallMean);
				EXPECT_LE(f.peak, 1);
				// With errors of at most 1, this lets 600 of the 10000 blocks be off at any one
				// position.
				EXPECT_LE(f.worstPixelMse, 0.06);
				EXPECT_LE(f.overallMse, 0.02);
				EXPECT_LE(f.worstPixelMean, 0.015);
				EXPECT_LE(f.overallMean, 0.0015);
			}
		// A zero block stays zero.
		alignas(16) s16 block[64] = {};
		s16 out[64];
		ipuIdctNonIntra(block, out, 8);
		for (s16 v : out)
			EXPECT_EQ(v, 0);
	});
}

TEST(IpuIdctTest, LoneDcCoefficientsGiveFlatBlocks)
{
	UnderEachEncoding([] {
		struct Case
		{
			s16 dc;
			bool intra;
			int sample;
		};
		// A lone DC comes out as dc / 8, rounded: 2047 / 8 = 255.875 gives 256, since the
		// non-intra output isn't clamped to 8 bits, while the intra -1024 gives -128 and is
		// clamped to 0.
		const Case cases[] = {{1024, true, 128}, {2040, true, 255}, {-1024, true, 0}, {-64, false, -8}, {2047, false, 256}};
		for (const Case& c : cases)
		{
			SCOPED_TRACE(c.dc);
			alignas(16) s16 block[64] = {};
			block[0] = c.dc;
			if (c.intra)
			{
				u8 out[8 * 20];
				// The stride of 20 leaves 12 columns beside each row of the block; the fill
				// exposes a write into them.
				std::memset(out, 0xAA, sizeof(out));
				ipuIdctCopy(block, out, 20);
				for (int r = 0; r < 8; r++)
					for (int col = 0; col < 20; col++)
						EXPECT_EQ(out[20 * r + col], col < 8 ? c.sample : 0xAA) << r << "," << col;
			}
			else
			{
				s16 out[8 * 16];
				for (s16& v : out)
					v = 0x5555;
				ipuIdctNonIntra(block, out, 16);
				for (int r = 0; r < 8; r++)
					for (int col = 0; col < 16; col++)
						EXPECT_EQ(out[16 * r + col], col < 8 ? c.sample : 0x5555) << r << "," << col;
			}
			for (s16 v : block)
				ASSERT_EQ(v, 0);
		}
	});
}

// The documented integer transform step by step in 32-bit wrapping arithmetic, every >> on the
// signed value and every stored result cut to 16 bits: the reference where the products overflow.
s32 Sar(u32 v, int n) { return static_cast<s32>(v) >> n; }

// One 8-point pass over x in natural frequency order: the even part a and the odd part b combine
// into outputs n and 7 - n. Rows leave a lone DC at 8 times its value and columns divide by 64:
// 1024 becomes (1024 * 2048 + 128) >> 8 = 8192, then (8192 + 32) * 2048 >> 17 = 128.
void DocumentedPass(const u32 (&x)[8], bool column, s16 (&out)[8])
{
	const u32 W1 = 2841, W2 = 2676, W3 = 2408, W5 = 1609, W6 = 1108, W7 = 565;
	// The rounding term is half the final divisor: 32 * 2048 is half of 1 << 17, and 128 is half
	// of 1 << 8.
	const u32 e0 = column ? (x[0] + 32) * 2048 + x[4] * 2048 : (x[0] + x[4]) * 2048 + 128;
	const u32 e1 = column ? (x[0] + 32) * 2048 - x[4] * 2048 : (x[0] - x[4]) * 2048 + 128;
	const u32 e2 = x[2] * W2 + x[6] * W6, e3 = x[2] * W6 - x[6] * W2;
	const u32 a[4] = {e0 + e2, e1 + e3, e1 - e3, e0 - e2};
	const u32 o0 = x[1] * W1 + x[7] * W7, o1 = x[1] * W7 - x[7] * W1;
	const u32 o2 = x[3] * W3 + x[5] * W5, o3 = x[5] * W3 - x[3] * W5;
	const u32 c1 = o0 - o2, c2 = o1 - o3;
	u32 b1, b2;
	if (column)
	{
		// Columns drop the low 8 bits before the multiplication, rows after it, and the results
		// differ: c1 = c2 = 255 gives 0 here but 510 * 181 >> 8 = 360 in the row form.
		b1 = (static_cast<u32>(Sar(c1, 8)) + static_cast<u32>(Sar(c2, 8))) * 181;
		b2 = (static_cast<u32>(Sar(c1, 8)) - static_cast<u32>(Sar(c2, 8))) * 181;
	}
	else
	{
		b1 = static_cast<u32>(Sar((c1 + c2) * 181, 8));
		b2 = static_cast<u32>(Sar((c1 - c2) * 181, 8));
	}
	const u32 b[4] = {o0 + o2, b1, b2, o1 + o3};
	const int shift = column ? 17 : 8;
	for (int n = 0; n < 4; n++)
	{
		out[n] = static_cast<s16>(Sar(a[n] + b[n], shift));
		out[7 - n] = static_cast<s16>(Sar(a[n] - b[n], shift));
	}
}

// Samples in raster order from a block in the stored order.
void DocumentedIdct(const s16* block, s16* samples)
{
	// The rows keep their stored order here; the column loop puts the vertical frequencies in
	// order through storedPlace.
	s16 rows[8][8];
	for (int r = 0; r < 8; r++)
	{
		u32 x[8];
		for (int f = 0; f < 8; f++)
			x[f] = static_cast<u32>(static_cast<s32>(block[8 * r + storedPlace[f]]));
		DocumentedPass(x, false, rows[r]);
	}
	for (int c = 0; c < 8; c++)
	{
		u32 y[8];
		for (int f = 0; f < 8; f++)
			y[f] = static_cast<u32>(static_cast<s32>(rows[storedPlace[f]][c]));
		s16 column[8];
		DocumentedPass(y, true, column);
		for (int n = 0; n < 8; n++)
			samples[8 * n + c] = column[n];
	}
}

// Saturated coefficients overflow the hardware's 32-bit products: the transform must still follow
// the documented steps (the sanitizer build checks that it stays defined) and leave the block cleared.
TEST(IpuIdctTest, SaturatedRandomBlocksFollowTheWrappingStepsAndLeaveTheBlockCleared)
{
	UnderEachEncoding([] {
		std::mt19937 rng(1180);
		std::uniform_int_distribution<int> value(-2048, 2047);
		for (int n = 0; n < 2000; n++)
		{
			alignas(16) s16 block[64];
			for (s16& v : block)
				v = static_cast<s16>(value(rng));
			s16 want[64];
			// The reference has to be computed first, because the transform under test clears the
			// block.
			DocumentedIdct(block, want);
			u8 pixels[64];
			s16 samples[64];
			// Odd blocks check the output clamped to 8 bits, even ones the unclamped 16-bit
			// samples.
			if (n & 1)
			{
				ipuIdctCopy(block, pixels, 8);
				for (int i = 0; i < 64; i++)
					ASSERT_EQ(pixels[i], std::min(255, std::max(0, static_cast<int>(want[i])))) << n << " sample " << i;
			}
			else
			{
				ipuIdctNonIntra(block, samples, 8);
				for (int i = 0; i < 64; i++)
					ASSERT_EQ(samples[i], want[i]) << n << " sample " << i;
			}
			for (s16 v : block)
				ASSERT_EQ(v, 0) << n;
		}
	});
}

TEST(IpuIdctTest, ClampTableAndScansMatchTheirDefinitions)
{
	// Index 0 stands for -384, so the loop checks 1024 entries, up to the one for 639.
	for (int i = -384; i < 640; i++)
		EXPECT_EQ(ipuClampTable[i + 384], std::min(255, std::max(0, i))) << i;

	alignas(16) s16 probe[64] = {};
	for (int raster = 0; raster < 64; raster++)
	{
		// Only the distance from probe counts; its contents are never read. Raster 10 (v = 1, u =
		// 2) gives 33, which each scan table must hold at the scan position its figure gives for
		// raster 10.
		const int stored = static_cast<int>(PlaceCoefficient(probe, raster >> 3, raster & 7) - probe);
		EXPECT_EQ(ipuScanNorm[ZIGZAG_FIGURE[raster]], stored) << raster;
		EXPECT_EQ(ipuScanAlt[ALTERNATE_FIGURE[raster]], stored) << raster;
	}
}
}  // namespace

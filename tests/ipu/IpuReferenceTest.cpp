// I and P pictures of mpeg2enc's streams (tests/ipu/streams, tools/gen-ipu-streams.sh) decoded
// the way a game drives the IPU, against mpeg2dec's decode of the same streams. The driver parses
// the sequence, picture and slice headers itself, loads SETIQ in the active scan order, sets CTRL,
// and per slice uses BCLR at its data, then VDEC and BDEC per macroblock, or VDEC once and IDEC.
#include "IpuCommandTest.h"
#include "IpuScanFigures.h"
#include "IpuDriver.h"
#include "MpegStreamParser.h"
#include "TempDir.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace
{
// A file that can't be opened gives an empty vector, which the tests reject before parsing.
std::vector<u8> ReadFile(const std::string& path)
{
	std::ifstream file(path, std::ios::binary);
	return std::vector<u8>(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// The chroma planes have half the width and half the height of y. ReadPgm leaves all three empty
// when its file is too short.
struct Picture
{
	std::vector<u8> y, cb, cr;  // 8-bit planes
};

// A motion vector from its code and residual, the prediction and the f_code's residual size.
int DecodeVector(int prediction, int code, int residual, int rSize)
{
	// Vectors live in low..high, 32 * f values. With rSize 1, f is 2 and the range is -32..31;
	// code 3 with residual 1 gives a delta of 2 * 2 + 1 + 1 = 6, and a prediction of 30 wraps from
	// 36 to -28.
	const int f = 1 << rSize, high = 16 * f - 1, low = -16 * f, range = 32 * f;
	int delta = code;
	if (f != 1 && code != 0)
	{
		delta = (std::abs(code) - 1) * f + residual + 1;
		if (code < 0)
			delta = -delta;
	}
	int vector = prediction + delta;
	if (vector < low)
		vector += range;
	if (vector > high)
		vector -= range;
	return vector;
}

// The size x size block at (x0, y0) of a plane, moved by a vector in half samples.
std::vector<int> Predict(const std::vector<u8>& plane, int width, int height, int x0, int y0, int size, int mvx, int mvy)
{
	// Coordinates are clamped to the plane, so a vector that points past an edge repeats the edge
	// samples.
	auto at = [&](int x, int y) {
		return int(plane[std::min(std::max(y, 0), height - 1) * width + std::min(std::max(x, 0), width - 1)]);
	};
	std::vector<int> out(size * size);
	const int hx = mvx & 1, hy = mvy & 1;
	for (int y = 0; y < size; y++)
		for (int x = 0; x < size; x++)
		{
			// The shift rounds down and the low bit adds the half: -3 gives -2 whole samples plus
			// a half, which is -1.5.
			const int px = x0 + x + (mvx >> 1), py = y0 + y + (mvy >> 1);
			const int a = at(px, py), b = at(px + hx, py), c = at(px, py + hy), d = at(px + hx, py + hy);
			// Without a horizontal half, c is averaged with a; if there is no vertical half
			// either, c equals a and (2a + 1) >> 1 returns a unchanged.
			out[y * size + x] = hx && hy ? (a + b + c + d + 2) >> 2 : (a + (hx ? b : c) + 1) >> 1;
		}
	return out;
}

// DecodeWithBdec and DecodePredicted rebuild 8-bit planes from BDEC output, and CheckIdec compares
// IDEC output with such planes. They share the driver and its output buffer, which is cleared
// before each decoding command so that its size tells what that command produced.
class IpuReferenceTest : public IpuCommandTest
{
protected:
	IpuDriver driver;
	IpuDriver::Bytes& output = driver.output;
	int suspensions = 0;
	bool patternsSeen[64] = {};  // by the BDECs of non-intra macroblocks

	void SetUp() override
	{
		IpuCommandTest::SetUp();
		driver.atPoll = [this] { SaveAndLoad(); };
	}

	// Replaces the whole IPU state by its saved copy in the middle of a command. The decoder is
	// filled with 0xa5 before loading, so a field the savestate leaves out would disturb the
	// decode. The register range is carried separately, since the reset comes between saving and
	// loading.
	void SaveAndLoad()
	{
		suspensions++;
		const std::vector<u8> registers(&eeHwRegs.image[0x2000], &eeHwRegs.image[0x2040]);
		const std::vector<u8> saved = SaveIpu();
		ipuResetState();
		std::memset(&ipuDecoder, 0xa5, sizeof(ipuDecoder));
		std::memcpy(&eeHwRegs.image[0x2000], registers.data(), registers.size());
		LoadIpu(saved);
	}

	// The assertion returns from Run only, so callers go on after a stuck command until they check
	// HasFatalFailure or the output size.
	void Run(u32 word)
	{
		ASSERT_TRUE(driver.Run(word)) << "command " << std::hex << word << " stuck";
	}

	int AddressIncrement()
	{
		const int increment = driver.AddressIncrement();
		EXPECT_GT(increment, 0);
		EXPECT_EQ(1u, Reg(IPU_CMD) >> 16);
		return increment;
	}

	void Setup(const Sequence& seq, const PictureJob& job)
	{
		ASSERT_TRUE(driver.Setup(seq, job));
	}

	// Every macroblock by VDEC and BDEC into 8-bit planes.
	Picture DecodeWithBdec(const std::vector<u8>& data, const Sequence& seq, const PictureJob& job)
	{
		Picture p{std::vector<u8>(seq.width * seq.height), std::vector<u8>(seq.width * seq.height / 4),
			std::vector<u8>(seq.width * seq.height / 4)};
		Setup(seq, job);
		driver.SetStream(data);
		const int mbWidth = seq.width / 16;
		for (const Slice& s : job.slices)
		{
			if (!driver.SeekTo(s.dataBit))
			{
				ADD_FAILURE() << "BCLR";
				return p;
			}
			u32 qsc = s.quantiserScaleCode;
			// One before the first macroblock of the row, so that an increment of 1 lands on
			// column 0: row 2 at 22 macroblocks a row starts from 43 and reaches 44.
			int address = s.row * mbWidth - 1;
			bool first = true;
			for (;;)
			{
				const int increment = AddressIncrement();
				EXPECT_TRUE(first || increment == 1) << "no skipped macroblocks in intra pictures";
				address += increment;
				Run(0x34000000);  // macroblock_type
				// Bit 0 marks an intra macroblock, and 0x10 one that carries its own
				// quantiser_scale_code.
				const u32 modes = Reg(IPU_CMD) & 0xffff;
				EXPECT_EQ(1u, modes & 1) << "intra macroblock";
				// dct_type and quantiser_scale_code follow the type; BDEC takes them from its word.
				Run(0x40000000);
				// The header bits are only peeked at in TOP; fb counts them so that BDEC skips
				// them. With both fields present, dct_type is bit 31, the shift brings the five
				// scale bits to the top, and fb ends at 6.
				u32 next = Reg(IPU_TOP), fb = 0, fieldDct = 0;
				if (seq.mpeg2 && !job.coding.framePredFrameDct)
				{
					fieldDct = next >> 31;
					next <<= 1;
					fb++;
				}
				// Without a new code, qsc keeps the value from an earlier macroblock or from the
				// slice header.
				if (modes & 0x10)
				{
					qsc = next >> 27;
					fb += 5;
				}
				output.clear();
				// Bit 26 resets the DC predictors and is set only for the first macroblock of the
				// slice; the later ones are intra and follow without gaps, so they predict from
				// their predecessor.
				Run(0x20000000 | fb | (qsc << 16) | (fieldDct << 25) | ((first ? 1u : 0u) << 26) | (1u << 27));
				EXPECT_EQ(16u * 48, output.size());
				const int mbx = address % mbWidth, mby = address / mbWidth;
				// EXPECT_EQ doesn't stop the test, so the loop checks the size again and never
				// reads past a short output. The 384 samples are 256 of luma, 64 of cb and 64 of
				// cr.
				for (int i = 0; i < 384 && output.size() == 16 * 48; i++)
				{
					s16 v;
					std::memcpy(&v, &output[2 * i], 2);
					EXPECT_TRUE(v >= 0 && v <= 255);
					const u8 sample = static_cast<u8>(v);
					if (i < 256)
						p.y[(16 * mby + i / 16) * seq.width + 16 * mbx + i % 16] = sample;
					else
					{
						// Position within an 8x8 chroma block: i = 330 gives 74 % 64 = 10, which
						// is row 1, column 2 of cr.
						const int c = (i - 256) % 64;
						std::vector<u8>& plane = i < 320 ? p.cb : p.cr;
						plane[(8 * mby + c / 8) * (seq.width / 2) + 8 * mbx + c % 8] = sample;
					}
				}
				first = false;
				// The slice ends at a start code: 23 zero bits.
				if ((Reg(IPU_TOP) >> 9) == 0)
				{
					EXPECT_NE(0u, Ctrl() & IPU_CTRL_SCD);
					break;
				}
			}
		}
		return p;
	}

	// A P picture: the macroblock layer by VDEC and FDEC (whose bits the next command skips with
	// FB), the residuals or intra samples by BDEC, the prediction from the reference picture here.
	Picture DecodePredicted(const std::vector<u8>& data, const Sequence& seq, const PictureJob& job, const Picture& ref)
	{
		const int w = seq.width, h = seq.height, mbWidth = w / 16;
		Picture p{std::vector<u8>(w * h), std::vector<u8>(w * h / 4), std::vector<u8>(w * h / 4)};
		Setup(seq, job);
		driver.SetStream(data);
		// Writes one macroblock as prediction plus coded samples, clamped to 0..255; for intra the
		// prediction counts as 0. The chroma vector is the luma one divided by 2 towards zero, so
		// -3 becomes -1, again in half samples of the smaller plane.
		auto store = [&](int address, int mvx, int mvy, const s16* coded, bool intra) {
			const int mbx = address % mbWidth, mby = address / mbWidth;
			const std::vector<int> y = Predict(ref.y, w, h, 16 * mbx, 16 * mby, 16, mvx, mvy);
			const std::vector<int> cb = Predict(ref.cb, w / 2, h / 2, 8 * mbx, 8 * mby, 8, mvx / 2, mvy / 2);
			const std::vector<int> cr = Predict(ref.cr, w / 2, h / 2, 8 * mbx, 8 * mby, 8, mvx / 2, mvy / 2);
			for (int i = 0; i < 384; i++)
			{
				const int c = (i - 256) % 64;
				const int predicted = intra ? 0 : i < 256 ? y[i] : i < 320 ? cb[c] : cr[c];
				const u8 sample = static_cast<u8>(std::min(255, std::max(0, predicted + coded[i])));
				if (i < 256)
					p.y[(16 * mby + i / 16) * w + 16 * mbx + i % 16] = sample;
				else
					(i < 320 ? p.cb : p.cr)[(8 * mby + c / 8) * (w / 2) + 8 * mbx + c % 8] = sample;
			}
		};
		const s16 none[384] = {};
		for (const Slice& s : job.slices)
		{
			if (!driver.SeekTo(s.dataBit))
			{
				ADD_FAILURE() << "BCLR";
				return p;
			}
			// pending counts bits already read from TOP but not yet consumed. The next command
			// that takes an FB field must skip them, and pending is then cleared, or bits would be
			// lost or read twice.
			u32 qsc = s.quantiserScaleCode, pending = 0;
			int address = s.row * mbWidth - 1, pmv[2] = {0, 0};
			bool first = true, previousIntra = false;
			for (;;)
			{
				// AddressIncrement passes no skip count, so leftover bits have to be consumed here
				// first. The same command refreshes TOP for the start code check.
				Run(0x40000000 | pending);
				pending = 0;
				if ((Reg(IPU_TOP) >> 9) == 0)
					break;  // a start code: the slice has ended
				const int increment = AddressIncrement();
				// An increment that isn't positive would keep the address from advancing, so the
				// decode gives up with the picture as it stands.
				if (HasFatalFailure() || increment <= 0)
					return p;
				// Skipped macroblocks: predicted with a zero vector, nothing coded.
				for (int k = 1; !first && k < increment; k++)
					store(address + k, 0, 0, none, false);
				// A gap restarts the vector prediction, and clearing previousIntra makes a
				// following intra macroblock reset its DC predictors. The first increment of a
				// slice only positions it and skips nothing: later, address 44 with an increment
				// of 3 fills 45 and 46 and decodes 47.
				if (!first && increment > 1)
				{
					pmv[0] = pmv[1] = 0;
					previousIntra = false;
				}
				address += increment;
				Run(0x34000000);
				const u32 modes = Reg(IPU_CMD) & 0xffff;
				// These bits choose what follows in the stream: forward brings two vector
				// components, while intra or pattern brings blocks for BDEC.
				const bool intra = modes & 1, pattern = modes & 2, forward = modes & 8;
				if (modes & 0x10)
				{
					Run(0x40000000);
					qsc = Reg(IPU_TOP) >> 27;
					pending = 5;
				}
				int mv[2] = {0, 0};
				// Component 0 is horizontal and 1 vertical. The first VDEC also skips the
				// quantiser bits if there were any, the second the residual of the first.
				if (forward)
					for (int t = 0; t < 2; t++)
					{
						Run(0x38000000 | pending);
						pending = 0;
						const int code = static_cast<s16>(Reg(IPU_CMD) & 0xffff);
						const int rSize = job.forwardFCode[t] - 1;
						int residual = 0;
						// The residual is the top rSize bits of TOP, for example TOP >> 30 for an
						// f_code of 3. A size of 0 must not get here, as a 32-bit shift by 32 is
						// undefined.
						if (rSize > 0 && code != 0)
						{
							Run(0x40000000);
							residual = static_cast<int>(Reg(IPU_TOP) >> (32 - rSize));
							pending = static_cast<u32>(rSize);
						}
						// The predictor keeps the vector as coded; only mv is doubled for full-pel
						// pictures, to bring it to the half samples that Predict expects.
						mv[t] = pmv[t] = DecodeVector(pmv[t], code, residual, rSize);
						if (job.fullPelForward)
							mv[t] *= 2;
					}
				else
					pmv[0] = pmv[1] = 0;  // intra, or no motion compensation: the vectors restart
				// Stays zero when no blocks are coded, so store then writes the bare prediction.
				s16 coded[384] = {};
				if (intra || pattern)
				{
					output.clear();
					// DC prediction carries over only between neighbouring intra macroblocks of a
					// slice.
					const u32 dcr = first || !previousIntra ? 1u : 0u;
					Run(0x20000000 | pending | (qsc << 16) | (dcr << 26) | (intra ? 1u << 27 : 0));
					pending = 0;
					if (output.size() != 16 * 48)
					{
						ADD_FAILURE() << "BDEC output " << output.size();
						return p;
					}
					std::memcpy(coded, output.data(), sizeof(coded));
					if (!intra)
						patternsSeen[ipuCodedBlockPattern & 63] = true;
				}
				store(address, mv[0], mv[1], coded, intra);
				previousIntra = intra;
				first = false;
			}
		}
		return p;
	}

	// Each slice by one VDEC and IDEC; its RGB32 or RGB16 macroblocks must be the colour conversion
	// of the 8-bit picture's macroblocks.
	void CheckIdec(const std::vector<u8>& data, const Sequence& seq, const PictureJob& job, const Picture& p, bool rgb16)
	{
		// Bytes per macroblock: 256 pixels of 2 or 4 bytes.
		const size_t size = rgb16 ? 512 : 1024;
		Setup(seq, job);
		driver.SetStream(data);
		const int mbWidth = seq.width / 16;
		for (const Slice& s : job.slices)
		{
			ASSERT_TRUE(driver.SeekTo(s.dataBit));
			// VDEC takes the first address increment, so IDEC starts at the macroblock_type and
			// handles the later increments itself.
			const int address = s.row * mbWidth - 1 + AddressIncrement();
			output.clear();
			Run(0x10000000 | (s.quantiserScaleCode << 16) | (job.coding.framePredFrameDct ? 0 : 1u << 24) |
				(rgb16 ? 1u << 27 : 0));
			EXPECT_EQ(0x000001u, Reg(IPU_TOP) >> 8) << "TOP holds the next start code";
			EXPECT_NE(0u, Ctrl() & IPU_CTRL_SCD);
			ASSERT_EQ(0u, output.size() % size);
			for (size_t m = 0; m < output.size() / size; m++)
			{
				const int at = address + static_cast<int>(m), mbx = at % mbWidth, mby = at / mbWidth;
				// A separate decoder object, so the conversion leaves the live ipuDecoder alone.
				// mb8 holds luma from 0, cb from 256 and cr from 320.
				IpuDecoder expected = {};
				for (int i = 0; i < 256; i++)
					expected.mb8[i] = p.y[(16 * mby + i / 16) * seq.width + 16 * mbx + i % 16];
				for (int i = 0; i < 64; i++)
				{
					const size_t c = (8 * mby + i / 8) * (seq.width / 2) + 8 * mbx + i % 8;
					expected.mb8[256 + i] = p.cb[c];
					expected.mb8[320 + i] = p.cr[c];
				}
				ipuColourConvert(expected, false, rgb16);
				const void* want = rgb16 ? static_cast<const void*>(expected.rgb16) : expected.rgb32;
				EXPECT_EQ(0, std::memcmp(want, &output[size * m], size)) << "macroblock " << at;
			}
		}
	}
};

// The image stacks the chroma under the luma, each row holding a cb line and then a cr line. At
// 352x288 it is 432 rows high; chroma starts at byte 101376, with 176 bytes of cb followed by 176
// of cr.
Picture ReadPgm(const std::string& path, int width, int height)
{
	const std::vector<u8> file = ReadFile(path);
	Picture p;
	const std::string header = "P5\n" + std::to_string(width) + " " + std::to_string(height * 3 / 2) + "\n255\n";
	EXPECT_EQ(header, std::string(file.begin(), file.begin() + std::min(file.size(), header.size())));
	const u8* d = file.data() + header.size();
	if (file.size() < header.size() + size_t(width) * height * 3 / 2)
		return p;
	p.y.assign(d, d + width * height);
	for (int row = 0; row < height / 2; row++)
	{
		const u8* line = d + width * height + row * width;
		p.cb.insert(p.cb.end(), line, line + width / 2);
		p.cr.insert(p.cr.end(), line + width / 2, line + width);
	}
	return p;
}

int LargestDifference(const std::vector<u8>& a, const std::vector<u8>& b)
{
	// Planes of different size score 256, more than two 8-bit samples can differ, so they fail the
	// limit of 1.
	int worst = a.size() == b.size() ? 0 : 256;
	for (size_t i = 0; i < a.size() && i < b.size(); i++)
		worst = std::max(worst, std::abs(a[i] - b[i]));
	return worst;
}

}  // namespace

TEST_F(IpuReferenceTest, IntraPicturesMatchTheReferenceDecoder)
{
	const char* const streams[] = {"mpeg1-intra.m1v", "mpeg2-intra.m2v", "mpeg2-dc10.m2v", "mpeg2-zigzag.m2v",
		"mpeg2-fielddct.m2v", "mpeg2-hires.m2v"};
	for (const char* name : streams)
	{
		SCOPED_TRACE(name);
		const std::string path = std::string(ORVEX_IPU_STREAMS) + "/" + name;
		const std::vector<u8> data = ReadFile(path);
		ASSERT_FALSE(data.empty());
		TempDir dir;
		// The decoder's numbered pictures are read from the temporary directory, so it has to run
		// inside it.
		const std::string command =
			"cd '" + dir.Path() + "' && '" + ORVEX_MPEG2DEC + "' -c -o pgm '" + path + "' >/dev/null 2>&1";
		ASSERT_EQ(0, std::system(command.c_str())) << command;
		Sequence seq;
		const std::vector<PictureJob> pictures = ParseStream(data, seq);
		ASSERT_EQ(4u, pictures.size());
		for (size_t n = 0; n < pictures.size(); n++)
		{
			SCOPED_TRACE(testing::Message() << "picture " << n);
			ASSERT_EQ(1, pictures[n].codingType) << "intra pictures only";
			ASSERT_EQ(3, pictures[n].coding.pictureStructure) << "frame pictures";
			const Picture reference = ReadPgm(dir.File(std::to_string(n) + ".pgm"), seq.width, seq.height);
			driver.slow = false;
			const Picture ours = DecodeWithBdec(data, seq, pictures[n]);
			if (HasFatalFailure())
				return;
			// The same decode with the input and output a qword at a time across savestates.
			driver.slow = true;
			// Counting restarts here so that the check below proves the slow decode really was
			// interrupted.
			suspensions = 0;
			const Picture slowly = DecodeWithBdec(data, seq, pictures[n]);
			driver.slow = false;
			EXPECT_GT(suspensions, 100);
			if (HasFatalFailure())
				return;
			// Pacing must not change a single sample, whereas a difference of 1 from the reference
			// decoder is accepted, as inverse DCTs may round differently.
			EXPECT_TRUE(ours.y == slowly.y && ours.cb == slowly.cb && ours.cr == slowly.cr);
			EXPECT_LE(LargestDifference(ours.y, reference.y), 1);
			EXPECT_LE(LargestDifference(ours.cb, reference.cb), 1);
			EXPECT_LE(LargestDifference(ours.cr, reference.cr), 1);
			CheckIdec(data, seq, pictures[n], ours, false);
			CheckIdec(data, seq, pictures[n], ours, true);
			driver.slow = true;
			// The slow run covers one format a picture: RGB32 for even n, RGB16 for odd.
			CheckIdec(data, seq, pictures[n], ours, n % 2 != 0);
			driver.slow = false;
		}
	}
}

TEST_F(IpuReferenceTest, PredictedPicturesMatchTheReferenceDecoder)
{
	// The 352x288 streams hold a few hundred coded P macroblocks a picture, enough to meet every
	// coded_block_pattern, the 9-bit codes among them.
	const struct
	{
		const char* name;
		size_t pictures;
	} streams[] = {{"mpeg1-p.m1v", 4}, {"mpeg2-p.m2v", 4}, {"mpeg1-p-cif.m1v", 6}, {"mpeg2-p-cif.m2v", 6}};
	for (const auto& stream : streams)
	{
		const char* name = stream.name;
		SCOPED_TRACE(name);
		// Cleared for each stream, so a pattern met in an earlier stream doesn't count for this
		// one.
		std::fill(std::begin(patternsSeen), std::end(patternsSeen), false);
		const std::string path = std::string(ORVEX_IPU_STREAMS) + "/" + name;
		const std::vector<u8> data = ReadFile(path);
		ASSERT_FALSE(data.empty());
		TempDir dir;
		const std::string command =
			"cd '" + dir.Path() + "' && '" + ORVEX_MPEG2DEC + "' -c -o pgm '" + path + "' >/dev/null 2>&1";
		ASSERT_EQ(0, std::system(command.c_str())) << command;
		Sequence seq;
		const std::vector<PictureJob> pictures = ParseStream(data, seq);
		ASSERT_EQ(stream.pictures, pictures.size());
		ASSERT_EQ(1, pictures[0].codingType);
		Picture reference = ReadPgm(dir.File("0.pgm"), seq.width, seq.height);
		int predicted = 0;
		for (size_t n = 1; n < pictures.size(); n++)
		{
			SCOPED_TRACE(testing::Message() << "picture " << n);
			ASSERT_EQ(2, pictures[n].codingType);
			// DecodePredicted reads no dct_type and leaves the field DCT bit of BDEC clear, which
			// fits only pictures with this flag set.
			ASSERT_EQ(1, pictures[n].coding.framePredFrameDct);
			const Picture next = ReadPgm(dir.File(std::to_string(n) + ".pgm"), seq.width, seq.height);
			const Picture ours = DecodePredicted(data, seq, pictures[n], reference);
			driver.slow = true;
			const Picture slowly = DecodePredicted(data, seq, pictures[n], reference);
			driver.slow = false;
			if (HasFatalFailure())
				return;
			EXPECT_TRUE(ours.y == slowly.y && ours.cb == slowly.cb && ours.cr == slowly.cr);
			EXPECT_LE(LargestDifference(ours.y, next.y), 1);
			EXPECT_LE(LargestDifference(ours.cb, next.cb), 1);
			EXPECT_LE(LargestDifference(ours.cr, next.cr), 1);
			predicted++;
			// The next picture is predicted from the reference decoder's output, not from ours, so
			// differences of 1 can't add up from picture to picture.
			reference = next;
		}
		EXPECT_EQ(static_cast<int>(stream.pictures) - 1, predicted);
		if (seq.width >= 352)
		{
			for (u32 pattern : {27u, 39u, 47u, 59u})
				EXPECT_TRUE(patternsSeen[pattern]) << "coded_block_pattern " << pattern << " not in the stream";
		}
	}
}

// Intra pictures of mpeg2enc's streams (tests/ipu/streams, tools/gen-ipu-streams.sh) decoded
// the way a game drives the IPU, against mpeg2dec's decode of the same streams. The driver parses
// the sequence, picture and slice headers itself, loads SETIQ in the active scan order, sets CTRL,
// and per slice uses BCLR at its data, then VDEC and BDEC per macroblock, or VDEC once and IDEC.
#include "IpuCommandTest.h"
#include "IpuScanFigures.h"
#include "TempDir.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace
{
std::vector<u8> ReadFile(const std::string& path)
{
	std::ifstream file(path, std::ios::binary);
	return std::vector<u8>(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// Big-endian bit reader over the host copy of the stream, for the headers.
struct HeaderReader
{
	const std::vector<u8>& data;
	size_t bit;

	u32 Get(u32 n)
	{
		u32 v = 0;
		for (u32 i = 0; i < n; i++, bit++)
			v = (v << 1) | ((data[bit >> 3] >> (7 - (bit & 7))) & 1);
		return v;
	}
};

// The default intra matrix of the standard, in raster order.
const u8 DEFAULT_INTRA[64] = {8, 16, 19, 22, 26, 27, 29, 34, 16, 16, 22, 24, 27, 29, 34, 37, 19, 22, 26, 27, 29, 34, 34,
	38, 22, 22, 26, 27, 29, 34, 37, 40, 22, 26, 27, 29, 32, 35, 40, 48, 26, 27, 29, 32, 35, 40, 48, 58, 26, 27, 29,
	34, 38, 46, 56, 69, 27, 29, 35, 38, 46, 56, 69, 83};

struct Picture
{
	std::vector<u8> y, cb, cr;  // 8-bit planes
};

struct Sequence
{
	int width = 0, height = 0;
	bool mpeg2 = false;
	u8 intraRaster[64];
};

struct PictureCoding
{
	int dcPrecision = 0, framePredFrameDct = 1, qScaleType = 0, intraVlcFormat = 0, alternateScan = 0;
};

struct Slice
{
	int row;
	size_t dataBit;  // first bit after the slice header
	u32 quantiserScaleCode;
};

struct PictureJob
{
	PictureCoding coding;
	u8 intraRaster[64];
	std::vector<Slice> slices;
};

// The pictures of an intra-only elementary stream with their slices.
std::vector<PictureJob> ParseStream(const std::vector<u8>& data, Sequence& seq)
{
	std::vector<PictureJob> pictures;
	for (size_t i = 0; i + 4 <= data.size(); i++)
	{
		if (data[i] != 0 || data[i + 1] != 0 || data[i + 2] != 1)
			continue;
		const u8 code = data[i + 3];
		HeaderReader r{data, 8 * (i + 4)};
		if (code == 0xb3)
		{
			seq.width = static_cast<int>(r.Get(12));
			seq.height = static_cast<int>(r.Get(12));
			r.Get(4 + 4 + 18 + 1 + 10 + 1);
			std::copy(std::begin(DEFAULT_INTRA), std::end(DEFAULT_INTRA), seq.intraRaster);
			if (r.Get(1))
				for (int k = 0; k < 64; k++)
				{
					const int raster = static_cast<int>(std::find(ZIGZAG_FIGURE, ZIGZAG_FIGURE + 64, k) - ZIGZAG_FIGURE);
					seq.intraRaster[raster] = static_cast<u8>(r.Get(8));
				}
		}
		else if (code == 0xb5)
		{
			const u32 id = r.Get(4);
			if (id == 1)
				seq.mpeg2 = true;
			else if (id == 3 && r.Get(1))
				for (int k = 0; k < 64; k++)
				{
					const int raster = static_cast<int>(std::find(ZIGZAG_FIGURE, ZIGZAG_FIGURE + 64, k) - ZIGZAG_FIGURE);
					pictures.back().intraRaster[raster] = static_cast<u8>(r.Get(8));
				}
			else if (id == 8)
			{
				PictureCoding& c = pictures.back().coding;
				r.Get(16);
				c.dcPrecision = static_cast<int>(r.Get(2));
				EXPECT_EQ(3u, r.Get(2)) << "frame pictures";
				r.Get(1);
				c.framePredFrameDct = static_cast<int>(r.Get(1));
				r.Get(1);
				c.qScaleType = static_cast<int>(r.Get(1));
				c.intraVlcFormat = static_cast<int>(r.Get(1));
				c.alternateScan = static_cast<int>(r.Get(1));
			}
		}
		else if (code == 0x00)
		{
			r.Get(10);
			EXPECT_EQ(1u, r.Get(3)) << "intra pictures only";
			pictures.push_back({});
			std::copy(seq.intraRaster, seq.intraRaster + 64, pictures.back().intraRaster);
		}
		else if (code >= 0x01 && code <= 0xaf)
		{
			Slice s;
			s.row = code - 1;
			s.quantiserScaleCode = r.Get(5);
			while (r.Get(1))  // extra_bit_slice (and intra_slice's byte in MPEG-2)
				r.Get(8);
			s.dataBit = r.bit;
			pictures.back().slices.push_back(s);
		}
	}
	return pictures;
}

class IpuReferenceTest : public IpuCommandTest
{
protected:
	std::vector<u8> stream;
	size_t fed = 0;  // qwords of stream queued
	std::vector<u8> output;

	// Slow: one qword in or out per run, and a savestate into a scrambled IPU at every suspension.
	bool slow = false;

	// Runs the command just started until it ends, queueing stream qwords and collecting output.
	void Finish()
	{
		for (int idle = 0; (Ctrl() & IPU_CTRL_BUSY) && idle < 4;)
		{
			const size_t before = fed + output.size();
			if (slow)
				SaveAndLoad();
			const u32 n = slow ? std::min(OutCount(), 1u) : OutCount();
			if (n)
			{
				output.resize(output.size() + 16 * n);
				ipuOutFifoRead(&output[output.size() - 16 * n], static_cast<int>(n));
			}
			if (fed < stream.size() / 16 && (!slow || n == 0))
				fed += ipuInFifoWrite(&stream[16 * fed], slow ? 1 : static_cast<int>(stream.size() / 16 - fed));
			// A register read runs the command, as a game's polling does.
			Read32(IPU_CTRL);
			idle = fed + output.size() == before ? idle + 1 : 0;
		}
		ASSERT_EQ(0u, Ctrl() & IPU_CTRL_BUSY) << "command " << std::hex << ipuCommand.command << " stuck";
		const u32 n = OutCount();
		output.resize(output.size() + 16 * n);
		if (n)
			ipuOutFifoRead(&output[output.size() - 16 * n], static_cast<int>(n));
	}

	int suspensions = 0;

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

	void Run(u32 word)
	{
		Start(word);
		Finish();
	}

	// BCLR at bit `bit` of the stream, with the stream queued from that qword on.
	void SeekTo(size_t bit)
	{
		Run(static_cast<u32>(bit & 127));
		fed = bit / 128;
	}

	// The address increment before a macroblock: escapes add 33, stuffing is skipped.
	int AddressIncrement()
	{
		int total = 0;
		for (;;)
		{
			Run(0x30000000);
			const u32 value = Reg(IPU_CMD) & 0xffff;
			EXPECT_EQ(1u, Reg(IPU_CMD) >> 16);
			if (value == 35)
				total += 33;
			else if (value != 34)
				return total + static_cast<int>(value);
		}
	}

	void Setup(const Sequence& seq, const PictureJob& job)
	{
		const PictureCoding& c = job.coding;
		ipuResetState();
		Ctrl() = (seq.mpeg2 ? 0 : 1u << 23) | (u32(c.intraVlcFormat) << 21) | (u32(c.qScaleType) << 22) |
			(u32(c.alternateScan) << 20) | (u32(c.dcPrecision) << 16) | (1u << 24);
		// The IPU takes the matrix by scan position of the active scan.
		const int* figure = c.alternateScan ? ALTERNATE_FIGURE : ZIGZAG_FIGURE;
		std::vector<u8> matrix(64);
		for (int raster = 0; raster < 64; raster++)
			matrix[figure[raster]] = job.intraRaster[raster];
		stream = matrix;
		fed = 0;
		Run(0x50000000);
	}

	// Every macroblock by VDEC and BDEC into 8-bit planes.
	Picture DecodeWithBdec(const std::vector<u8>& data, const Sequence& seq, const PictureJob& job)
	{
		Picture p{std::vector<u8>(seq.width * seq.height), std::vector<u8>(seq.width * seq.height / 4),
			std::vector<u8>(seq.width * seq.height / 4)};
		Setup(seq, job);
		stream = data;
		stream.resize((stream.size() + 15) / 16 * 16 + 32, 0);
		const int mbWidth = seq.width / 16;
		for (const Slice& s : job.slices)
		{
			SeekTo(s.dataBit);
			u32 qsc = s.quantiserScaleCode;
			int address = s.row * mbWidth - 1;
			bool first = true;
			for (;;)
			{
				const int increment = AddressIncrement();
				EXPECT_TRUE(first || increment == 1) << "no skipped macroblocks in intra pictures";
				address += increment;
				Run(0x34000000);  // macroblock_type
				const u32 modes = Reg(IPU_CMD) & 0xffff;
				EXPECT_EQ(1u, modes & 1) << "intra macroblock";
				// dct_type and quantiser_scale_code follow the type; BDEC takes them from its word.
				Run(0x40000000);
				u32 next = Reg(IPU_TOP), fb = 0, fieldDct = 0;
				if (seq.mpeg2 && !job.coding.framePredFrameDct)
				{
					fieldDct = next >> 31;
					next <<= 1;
					fb++;
				}
				if (modes & 0x10)
				{
					qsc = next >> 27;
					fb += 5;
				}
				output.clear();
				Run(0x20000000 | fb | (qsc << 16) | (fieldDct << 25) | ((first ? 1u : 0u) << 26) | (1u << 27));
				EXPECT_EQ(16u * 48, output.size());
				const int mbx = address % mbWidth, mby = address / mbWidth;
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

	// Each slice by one VDEC and IDEC; its RGB32 macroblocks must be the colour conversion of the
	// 8-bit picture's macroblocks.
	void CheckIdec(const std::vector<u8>& data, const Sequence& seq, const PictureJob& job, const Picture& p)
	{
		Setup(seq, job);
		stream = data;
		stream.resize((stream.size() + 15) / 16 * 16 + 32, 0);
		const int mbWidth = seq.width / 16;
		for (const Slice& s : job.slices)
		{
			SeekTo(s.dataBit);
			const int address = s.row * mbWidth - 1 + AddressIncrement();
			output.clear();
			Run(0x10000000 | (s.quantiserScaleCode << 16) | (job.coding.framePredFrameDct ? 0 : 1u << 24));
			EXPECT_EQ(0x000001u, Reg(IPU_TOP) >> 8) << "TOP holds the next start code";
			EXPECT_NE(0u, Ctrl() & IPU_CTRL_SCD);
			ASSERT_EQ(0u, output.size() % 1024);
			for (size_t m = 0; m < output.size() / 1024; m++)
			{
				const int at = address + static_cast<int>(m), mbx = at % mbWidth, mby = at / mbWidth;
				IpuDecoder expected = {};
				for (int i = 0; i < 256; i++)
					expected.mb8[i] = p.y[(16 * mby + i / 16) * seq.width + 16 * mbx + i % 16];
				for (int i = 0; i < 64; i++)
				{
					const size_t c = (8 * mby + i / 8) * (seq.width / 2) + 8 * mbx + i % 8;
					expected.mb8[256 + i] = p.cb[c];
					expected.mb8[320 + i] = p.cr[c];
				}
				ipuColourConvert(expected, false, false);
				EXPECT_EQ(0, std::memcmp(expected.rgb32, &output[1024 * m], 1024)) << "macroblock " << at;
			}
		}
	}
};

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
		const std::string command =
			"cd '" + dir.Path() + "' && '" + ORVEX_MPEG2DEC + "' -c -o pgm '" + path + "' >/dev/null 2>&1";
		ASSERT_EQ(0, std::system(command.c_str())) << command;
		Sequence seq;
		const std::vector<PictureJob> pictures = ParseStream(data, seq);
		ASSERT_EQ(4u, pictures.size());
		for (size_t n = 0; n < pictures.size(); n++)
		{
			SCOPED_TRACE(testing::Message() << "picture " << n);
			const Picture reference = ReadPgm(dir.File(std::to_string(n) + ".pgm"), seq.width, seq.height);
			slow = false;
			const Picture ours = DecodeWithBdec(data, seq, pictures[n]);
			if (HasFatalFailure())
				return;
			// The same decode with the input and output a qword at a time across savestates.
			slow = true;
			suspensions = 0;
			const Picture slowly = DecodeWithBdec(data, seq, pictures[n]);
			slow = false;
			EXPECT_GT(suspensions, 100);
			if (HasFatalFailure())
				return;
			EXPECT_TRUE(ours.y == slowly.y && ours.cb == slowly.cb && ours.cr == slowly.cr);
			EXPECT_LE(LargestDifference(ours.y, reference.y), 1);
			EXPECT_LE(LargestDifference(ours.cb, reference.cb), 1);
			EXPECT_LE(LargestDifference(ours.cr, reference.cr), 1);
			CheckIdec(data, seq, pictures[n], ours);
			slow = true;
			CheckIdec(data, seq, pictures[n], ours);
			slow = false;
		}
	}
}

// Intra pictures of mpeg2enc's streams (tests/ipu/streams, tools/gen-ipu-streams.sh) decoded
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
std::vector<u8> ReadFile(const std::string& path)
{
	std::ifstream file(path, std::ios::binary);
	return std::vector<u8>(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

struct Picture
{
	std::vector<u8> y, cb, cr;  // 8-bit planes
};

class IpuReferenceTest : public IpuCommandTest
{
protected:
	IpuDriver driver;
	std::vector<u8>& output = driver.output;
	int suspensions = 0;

	void SetUp() override
	{
		IpuCommandTest::SetUp();
		driver.atPoll = [this] { SaveAndLoad(); };
	}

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
		driver.SetStream(data);
		const int mbWidth = seq.width / 16;
		for (const Slice& s : job.slices)
		{
			ASSERT_TRUE(driver.SeekTo(s.dataBit));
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
			ASSERT_EQ(1, pictures[n].codingType) << "intra pictures only";
			ASSERT_EQ(3, pictures[n].coding.pictureStructure) << "frame pictures";
			const Picture reference = ReadPgm(dir.File(std::to_string(n) + ".pgm"), seq.width, seq.height);
			driver.slow = false;
			const Picture ours = DecodeWithBdec(data, seq, pictures[n]);
			if (HasFatalFailure())
				return;
			// The same decode with the input and output a qword at a time across savestates.
			driver.slow = true;
			suspensions = 0;
			const Picture slowly = DecodeWithBdec(data, seq, pictures[n]);
			driver.slow = false;
			EXPECT_GT(suspensions, 100);
			if (HasFatalFailure())
				return;
			EXPECT_TRUE(ours.y == slowly.y && ours.cb == slowly.cb && ours.cr == slowly.cr);
			EXPECT_LE(LargestDifference(ours.y, reference.y), 1);
			EXPECT_LE(LargestDifference(ours.cb, reference.cb), 1);
			EXPECT_LE(LargestDifference(ours.cr, reference.cr), 1);
			CheckIdec(data, seq, pictures[n], ours);
			driver.slow = true;
			CheckIdec(data, seq, pictures[n], ours);
			driver.slow = false;
		}
	}
}

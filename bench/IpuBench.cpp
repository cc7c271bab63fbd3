// Benchmark of IDEC: a 320x224 stream of 60 intra pictures made by mpeg2enc, decoded ten times
// slice by slice to RGB32 through the IPU as a game drives it, and by mpeg2dec (C code, no output)
// in the same run on the stream written ten times over, so that its process start weighs a tenth;
// macroblocks per second for both. Not a test: the figures depend on the machine.
#include "IpuDriver.h"
#include "MachineMemory.h"
#include "TempDir.h"

#include "ee/Hw.h"
#include "ee/R5900.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

namespace
{
const int WIDTH = 320, HEIGHT = 224, FRAMES = 60, REPEATS = 10;

void WriteFrames(const std::string& path)
{
	std::ofstream f(path, std::ios::binary);
	f << "YUV4MPEG2 W" << WIDTH << " H" << HEIGHT << " F30:1 Ip A1:1 C420jpeg\n";
	std::vector<char> frame(WIDTH * HEIGHT * 3 / 2);
	for (int n = 0; n < FRAMES; n++)
	{
		for (int y = 0; y < HEIGHT; y++)
			for (int x = 0; x < WIDTH; x++)
				frame[y * WIDTH + x] = static_cast<char>(128 + 100 * std::sin((x + 3 * n) * 0.07) * std::cos(y * 0.05));
		for (int i = 0; i < WIDTH * HEIGHT / 2; i++)
			frame[WIDTH * HEIGHT + i] = static_cast<char>((i * 7 + n * 5) & 255);
		f << "FRAME\n";
		f.write(frame.data(), static_cast<std::streamsize>(frame.size()));
	}
}

double Seconds(std::chrono::steady_clock::time_point since)
{
	return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}
}  // namespace

int main()
{
	TempDir dir;
	WriteFrames(dir.File("frames.y4m"));
	const std::string stream = dir.File("bench.m2v");
	const std::string encode = "mpeg2enc -v 0 -f 3 -b 8000 -g 1 -G 1 -o '" + stream + "' < '" + dir.File("frames.y4m") + "'";
	if (std::system(encode.c_str()) != 0)
	{
		std::fprintf(stderr, "IpuBench: mpeg2enc failed\n");
		return 1;
	}
	std::ifstream file(stream, std::ios::binary);
	const std::vector<u8> data((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
	const double macroblocks = double(REPEATS) * FRAMES * (WIDTH / 16) * (HEIGHT / 16);
	const std::string repeated = dir.File("bench10.m2v");
	{
		std::ofstream out(repeated, std::ios::binary);
		for (int r = 0; r < REPEATS; r++)
			out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
	}

	MachineMemory::Reset();
	std::memset(&eeRegs, 0, sizeof(eeRegs));
	eeHwRegistersReset();
	Sequence seq;
	const std::vector<PictureJob> pictures = ParseStream(data, seq);
	IpuDriver driver;
	driver.SetStream(data);
	size_t written = 0;
	const auto start = std::chrono::steady_clock::now();
	for (int r = 0; r < REPEATS; r++)
	{
		for (const PictureJob& job : pictures)
		{
			driver.Setup(seq, job);
			for (const Slice& s : job.slices)
			{
				driver.SeekTo(s.dataBit);
				driver.AddressIncrement();
				driver.output.clear();
				if (!driver.Run(0x10000000 | (s.quantiserScaleCode << 16) | (job.coding.framePredFrameDct ? 0 : 1u << 24)))
				{
					std::fprintf(stderr, "IpuBench: IDEC stopped\n");
					return 1;
				}
				written += driver.output.size() / 1024;
			}
		}
	}
	const double ipuTime = Seconds(start);

	const auto referenceStart = std::chrono::steady_clock::now();
	const std::string decode = "mpeg2dec -c -o null '" + repeated + "' > /dev/null 2>&1";
	if (std::system(decode.c_str()) != 0)
	{
		std::fprintf(stderr, "IpuBench: mpeg2dec failed\n");
		return 1;
	}
	const double referenceTime = Seconds(referenceStart);
	std::printf("IDEC to RGB32: %zu of %.0f macroblocks in %.3f s, %.0f macroblocks/s\n", written, macroblocks, ipuTime,
		written / ipuTime);
	std::printf("mpeg2dec -c -o null: %.0f macroblocks in %.3f s, %.0f macroblocks/s (one process start included)\n",
		macroblocks, referenceTime, macroblocks / referenceTime);
	std::printf("IDEC / mpeg2dec: %.2fx\n", referenceTime / ipuTime);
	return written == macroblocks ? 0 : 1;
}

// Reads every sector of a 100,000-sector disc through the ISO source, once as a plain image and
// once as its block dump, and prints both rates in MB/s.
#include "IsoBuilder.h"
#include "TestFiles.h"

#include "iop/cdvd/CdvdSource.h"
#include "iop/cdvd/IsoImage.h"

#include <chrono>
#include <cstdio>
#include <cstring>

namespace
{
	constexpr uint32_t DiscSectors = 100000;

	// Seconds to read the whole disc; -1 when a read fails.
	double ReadWholeDisc(const std::string& path)
	{
		if (cdvdIsoApi.open(path.c_str()) != 0)
			return -1;
		uint8_t buffer[2048];
		uint32_t sum = 0;
		const auto start = std::chrono::steady_clock::now();
		for (uint32_t lsn = 0; lsn < DiscSectors; ++lsn)
		{
			if (cdvdIsoApi.readTrack(lsn, CdvdRead_User2048) != 0 || cdvdIsoApi.getBuffer2(buffer) != 0)
				return -1;
			sum += buffer[lsn % 2048];
		}
		const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
		cdvdIsoApi.close();
		std::printf("  (checksum %u)\n", sum);
		return elapsed.count();
	}
}

int main()
{
	TempDir dir;
	std::vector<uint8_t> disc = ReadBytesFile(MakeIsoImage(dir, "bench", {{"SYSTEM.CNF", "BOOT2 = cdrom0:\\GAME.ELF;1\n"}}));
	const size_t used = disc.size();
	disc.resize(size_t(DiscSectors) * 2048);
	for (size_t i = used; i < disc.size(); ++i)
		disc[i] = static_cast<uint8_t>(i * 2654435761u >> 24);
	const std::string plain = dir.File("disc.iso");
	WriteBytesFile(plain, disc);

	// The dump as reading the disc from start to end writes it.
	const std::string dumpPath = dir.File("disc.dump");
	IsoImage* dump = isoCreate(dumpPath.c_str());
	if (!dump || !isoWriteDumpHeader(dump, 2048, DiscSectors))
		return 1;
	for (uint32_t lsn = 0; lsn < DiscSectors; ++lsn)
	{
		if (!isoWriteDumpBlock(disc.data() + size_t(lsn) * 2048, 2048, lsn, dump))
			return 1;
	}
	isoRelease(dump);

	const double plainSeconds = ReadWholeDisc(plain);
	const double dumpSeconds = ReadWholeDisc(dumpPath);
	if (plainSeconds <= 0 || dumpSeconds <= 0)
	{
		std::printf("reading the disc failed\n");
		return 1;
	}
	const double megabytes = DiscSectors * 2048.0 / (1024 * 1024);
	std::printf("plain image: %.1f MB/s\n", megabytes / plainSeconds);
	std::printf("block dump:  %.1f MB/s (%.2fx the plain image's time)\n", megabytes / dumpSeconds, dumpSeconds / plainSeconds);
	return 0;
}

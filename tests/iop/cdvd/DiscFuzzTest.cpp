// Damaged discs: mutated volume descriptors and directory records, mutated block-dump headers and
// truncated images give clean errors (the exception family or a refused open) and finish in a
// bounded number of sector reads. The sanitizer build runs the same cases for memory errors.
#include "ConsoleCapture.h"
#include "IsoBuilder.h"
#include "MemorySectorReader.h"
#include "TestFiles.h"

#include "iop/cdvd/CdvdSource.h"
#include "iop/cdvd/IsoImage.h"
#include "Utilities/Exceptions.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <random>

namespace
{
	std::vector<IsoTreeFile> FuzzTree()
	{
		std::vector<IsoTreeFile> files = {
			{"SYSTEM.CNF", "BOOT2 = cdrom0:\\GAME.ELF;1\r\nVER = 1.00\r\n"},
			{"GAME.ELF", std::string(5000, 'E')},
			{"EMPTY.BIN", ""},
			{"A/B/C/D/DEEP.TXT", "deep"},
			{"VIDEO_TS/VIDEO_TS.IFO", "ifo"},
		};
		for (int i = 0; i < 80; ++i)
			files.push_back({"MANY/F" + std::to_string(100 + i) + ".DAT", std::string(size_t(i * 11), 'm')});
		return files;
	}

	// Looks up and reads every path of the listing; only the exception family may come out.
	void WalkDisc(IsoFsSectorReader& reader, const std::map<std::string, IsoInfoEntry>& listing)
	{
		try
		{
			const IsoFsDirectory root(reader);
			int many = 0;
			for (const auto& item : listing)
			{
				// A few of the big folder's files: each lookup there reloads the whole folder.
				if (item.first.compare(0, 5, "MANY/") == 0 && ++many % 8 != 0)
					continue;
				try
				{
					const wxString path = wxString::FromUTF8(item.first.c_str());
					const IsoFsEntry entry = root.FindFile(path);
					if (entry.IsDirectory())
					{
						IsoFsDirectory folder(reader, entry);
						continue;
					}
					IsoFsFile file(root, path);
					std::vector<uint8_t> bytes(8192);
					file.Read(bytes.data(), static_cast<int>(bytes.size()));
					for (int line = 0; line < 4 && !file.IsEof(); ++line)
						file.ReadLine();
				}
				catch (const Exception::BaseException&)
				{
				}
			}
		}
		catch (const Exception::BaseException&)
		{
		}
	}

	class DiscFuzzTest : public ::testing::Test
	{
	protected:
		void SetUp() override
		{
			image = MakeIsoImage(dir, "fuzz", FuzzTree());
			bytes = ReadBytesFile(image);
			listing = IsoInfoListing(image);
		}

		TempDir dir;
		std::string image;
		std::vector<uint8_t> bytes;
		std::map<std::string, IsoInfoEntry> listing;
		std::mt19937 random{20261226};
	};
}

TEST_F(DiscFuzzTest, MutatedDescriptorsAndRecordsGiveCleanErrors)
{
	// The sectors that steer the reader: the volume descriptors and every directory.
	std::vector<uint32_t> targets = {16, 17};
	const uint32_t rootExtent = bytes[16 * 2048 + 158] | (bytes[16 * 2048 + 159] << 8);
	targets.push_back(rootExtent);
	for (const auto& item : listing)
	{
		if (item.second.directory)
			for (uint32_t s = 0; s * 2048 < item.second.size; ++s)
				targets.push_back(item.second.extent + s);
	}

	ConsoleCapture quiet;
	for (int round = 0; round < 300; ++round)
	{
		MemorySectorReader reader(bytes);
		const uint32_t sector = targets[random() % targets.size()];
		const int mutations = 1 + static_cast<int>(random() % 8);
		for (int m = 0; m < mutations; ++m)
		{
			// Mostly the bytes of records' lengths, positions, sizes and names.
			const uint32_t offset = random() % (round % 2 ? 2048 : 200);
			reader.image[size_t(sector) * 2048 + offset] = static_cast<uint8_t>(random() % 3 ? random() : 0xFF);
		}
		WalkDisc(reader, listing);
		// Bounded: every lookup reads at most its folders, each at most the directory cap.
		EXPECT_LT(reader.reads, 200000) << "round " << round;
		quiet.Clear();
	}
}

TEST_F(DiscFuzzTest, MutatedDumpHeadersAndEntriesGiveCleanErrors)
{
	const uint32_t sizes[] = {0, 1, 4, 2047, 2048, 2336, 2352, 2448, 2449, 0x7FFFFFFF, 0xFFFFFFFC, 0xFFFFFFFF};
	const std::string path = dir.File("fuzz.dump");
	ConsoleCapture quiet;
	for (int round = 0; round < 200; ++round)
	{
		std::vector<uint8_t> dump = {'B', 'D', 'V', static_cast<uint8_t>(round % 2 ? '2' : '3')};
		const uint32_t blocksize = round % 3 ? sizes[random() % 12] : static_cast<uint32_t>(random());
		const uint32_t header[] = {blocksize, static_cast<uint32_t>(random() % 4 ? random() % 64 : random()),
			static_cast<uint32_t>(random() % 2 ? 0 : random() % 3000)};
		for (uint32_t value : header)
			for (int i = 0; i < 4; ++i)
				dump.push_back(static_cast<uint8_t>(value >> (8 * i)));
		// Entries of the real image's first sectors, then noise, cut anywhere.
		for (uint32_t lsn = 14; lsn < 20 && blocksize <= 2448; ++lsn)
		{
			for (int i = 0; i < 4; ++i)
				dump.push_back(static_cast<uint8_t>(lsn >> (8 * i)));
			dump.insert(dump.end(), bytes.begin() + lsn * 2048, bytes.begin() + lsn * 2048 + std::min<uint32_t>(blocksize, 2048));
			dump.resize(dump.size() + (blocksize > 2048 ? blocksize - 2048 : 0), 0);
		}
		dump.resize(std::min<size_t>(dump.size(), random() % (dump.size() + 100)) + 0);
		WriteBytesFile(path, dump);
		IsoImage* opened = isoOpen(path.c_str());
		if (!opened)
			continue;
		uint8_t buffer[IsoRawSectorSize];
		for (uint32_t lsn : {0u, 14u, 16u, 19u, opened->blocks, 0xFFFFFFFFu})
			isoReadBlock(buffer, opened, lsn);
		isoRelease(opened);
		quiet.Clear();
	}
}

TEST_F(DiscFuzzTest, TruncatedImagesGiveCleanErrors)
{
	const std::vector<uint8_t> raw = WrapSectors(bytes, 2352);
	const std::string path = dir.File("cut.img");
	ConsoleCapture quiet;
	for (int round = 0; round < 60; ++round)
	{
		const std::vector<uint8_t>& whole = round % 2 ? raw : bytes;
		const size_t length = random() % whole.size();
		WriteBytesFile(path, std::vector<uint8_t>(whole.begin(), whole.begin() + length));
		if (cdvdIsoApi.open(path.c_str()) != 0)
			continue;
		CdvdSourceApi* saved = cdvdActiveApi;
		cdvdActiveApi = &cdvdIsoApi;
		IsoFsCdvdReader reader;
		WalkDisc(reader, listing);
		try
		{
			cdvdDetectFileSystem(CdvdDisc_Cd);
		}
		catch (const Exception::BaseException&)
		{
		}
		cdvdActiveApi = saved;
		cdvdIsoApi.close();
		quiet.Clear();
	}
}

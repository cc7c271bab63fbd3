// The ISO9660 reader against isoinfo: every path of trees made by genisoimage and xorriso is
// found with isoinfo's extent and size and reads isoinfo's bytes; and the edge cases of paths,
// Joliet discs, empty files, lines, multi-sector directories and damaged records.
#include "ConsoleCapture.h"
#include "IsoBuilder.h"
#include "MemorySectorReader.h"
#include "TestFiles.h"

#include "Utilities/Exceptions.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

namespace
{
	// Makes file contents that depend on position and seed. The i >> 11 term adds one per
	// 2048-byte sector; without it, every sector of a file would be the same, since 131 * 2048 is
	// a multiple of 256, and reading the wrong sector would go unnoticed. With seed 1, byte 0 is
	// 17 and byte 2048 is 18.
	std::string Pattern(size_t size, int seed)
	{
		std::string bytes(size, 0);
		for (size_t i = 0; i < size; ++i)
			bytes[i] = static_cast<char>((i * 131 + seed * 17 + (i >> 11)) & 0xFF);
		return bytes;
	}

	// Deep folders, a directory of several sectors, an empty file and folder, files of many sectors.
	std::vector<IsoTreeFile> TestTree()
	{
		std::vector<IsoTreeFile> files = {
			{"SYSTEM.CNF", "LINE1\r\nLINE2"},
			{"EMPTY.BIN", ""},
			{"NOTHING/", ""},
			{"VIDEO_TS/VIDEO_TS.IFO", Pattern(3000, 1)},
			{"A/B/C/D/E/F/G/H/I/DEEP.TXT", "deep"},
			{"A/B/MID.DAT", Pattern(2048, 2)},
			{"LARGE.BIN", Pattern(5 * 2048 + 77, 3)},
		};
		// Each record takes at least 33 + 13 bytes, so 120 of them need more than two sectors.
		// File i is 37 * i bytes long, so its size identifies it, and the zero-padded number keeps
		// name order equal to number order.
		for (int i = 0; i < 120; ++i)
		{
			char name[32];
			std::snprintf(name, sizeof(name), "MANY/FILE%03d.DAT", i);
			files.push_back({name, Pattern(static_cast<size_t>(i * 37), i)});
		}
		return files;
	}

	wxString Wide(const std::string& text)
	{
		return wxString::FromUTF8(text.c_str());
	}

	class IsoFsTest : public ::testing::Test
	{
	protected:
		std::string Image(const IsoImageOptions& options = IsoImageOptions())
		{
			// The counter gives each image of a test its own name, so a second image does not
			// replace the first.
			return MakeIsoImage(dir, "tree" + std::to_string(++images), TestTree(), options);
		}

		TempDir dir;
		int images = 0;
	};
}

TEST_F(IsoFsTest, EveryPathMatchesIsoinfo)
{
	for (IsoTool tool : {IsoTool::Genisoimage, IsoTool::Xorriso})
	{
		IsoImageOptions options;
		options.tool = tool;
		const std::string image = Image(options);
		SCOPED_TRACE(image);
		const std::map<std::string, IsoInfoEntry> listing = IsoInfoListing(image);
		// The tree has 138 paths: 120 files in MANY and 18 other files and folders. Without this
		// check, a short or empty listing would let the loop pass with little compared.
		ASSERT_GT(listing.size(), 130u);
		InsertedIsoDisc disc(image);
		IsoFsCdvdReader reader;
		IsoFsDirectory root(reader);
		EXPECT_EQ(wxString(L"ISO9660"), root.FsTypeName());
		// Counts the files under MANY/ only, because the condition below stops before the
		// increment for directories and other paths. The 10th, 20th and so on up to the 120th are
		// read in full.
		int extracted = 0;
		for (const auto& item : listing)
		{
			SCOPED_TRACE(item.first);
			const IsoFsEntry entry = root.FindFile(Wide(item.first));
			EXPECT_EQ(item.second.extent, entry.lba);
			EXPECT_EQ(item.second.size, entry.size);
			EXPECT_EQ(item.second.directory, entry.IsDirectory());
			// Every file outside the big folder and every tenth inside, against isoinfo -x.
			if (item.second.directory || (item.first.compare(0, 5, "MANY/") == 0 && ++extracted % 10 != 0))
				continue;
			IsoFsFile file(reader, Wide(item.first));
			// Asks for ten bytes more than the file holds, so Read must stop at the file's end and
			// not at the end of its last sector. The buffer is trimmed again before the
			// comparison.
			std::vector<uint8_t> bytes(entry.size + 10);
			EXPECT_EQ(static_cast<int>(entry.size), file.Read(bytes.data(), static_cast<int>(bytes.size())));
			bytes.resize(entry.size);
			EXPECT_EQ(IsoInfoExtract(image, item.first), bytes);
			EXPECT_TRUE(file.IsEof());
		}
	}
}

TEST_F(IsoFsTest, PathsNeedTheirVersionAndFolders)
{
	const std::string image = Image();
	InsertedIsoDisc disc(image);
	IsoFsCdvdReader reader;
	IsoFsDirectory root(reader);
	// The version is part of the name. Both kinds of slash separate folders, and a leading or
	// trailing one is accepted.
	EXPECT_EQ(3000u, root.FindFile(L"VIDEO_TS/VIDEO_TS.IFO;1").size);
	EXPECT_EQ(3000u, root.FindFile(L"\\VIDEO_TS\\VIDEO_TS.IFO;1").size);
	EXPECT_TRUE(root.FindFile(L"A/B/C/").IsDirectory());

	struct Case
	{
		const wchar_t* path;
		// The name the exception must carry. When a folder is missing it is the part that was not
		// found, so NOPE/X;1 reports NOPE.
		const wchar_t* reported;
	};
	const Case missing[] = {
		{L"SYSTEM.CNF", L"SYSTEM.CNF"},
		{L"system.cnf;1", L"system.cnf;1"},
		{L"SYSTEM.CNF;1/X.DAT;1", L"SYSTEM.CNF;1/X.DAT;1"},  // a file used as a folder: the whole path
		{L"NOPE/X;1", L"NOPE"},
		{L"", L""},
	};
	for (const Case& c : missing)
	{
		SCOPED_TRACE(wxString(c.path).utf8_str().data());
		try
		{
			root.FindFile(c.path);
			// Reached only if the lookup returns; an exception of another type is not caught below
			// and fails the test as well.
			ADD_FAILURE() << "found";
		}
		catch (const Exception::FileNotFound& ex)
		{
			EXPECT_EQ(wxString(c.reported), ex.streamName);
		}
	}
}

TEST_F(IsoFsTest, JolietDiscIsReportedAndReadThroughThePrimaryNames)
{
	IsoImageOptions options;
	options.joliet = true;
	const std::string image = Image(options);
	InsertedIsoDisc disc(image);
	IsoFsCdvdReader reader;
	// The capture has to start before the root is built, because the descriptor lines are printed
	// by its constructor.
	ConsoleCapture console;
	IsoFsDirectory root(reader);
	EXPECT_EQ(wxString(L"Joliet"), root.FsTypeName());
	EXPECT_TRUE(console.Contains("(IsoFS) Block 0x10: Primary partition info."));
	EXPECT_TRUE(console.Contains("(IsoFS) Block 0x11: Extended partition info."));
	// The Joliet descriptor changes the reported type, but the lookup still finds the primary name
	// with its version.
	EXPECT_EQ(IsoInfoListing(image).at("LARGE.BIN;1").extent, root.FindFile(L"LARGE.BIN;1").lba);
}

TEST_F(IsoFsTest, EmptyFileReadsNoSectorAndEndsAtOnce)
{
	MemorySectorReader reader(ReadBytesFile(Image()));
	const IsoFsDirectory root(reader);
	// Taken after the root was read, and the file is opened from its entry below, so the count can
	// rise only if the empty file itself is read.
	const long before = reader.reads;
	IsoFsFile file(reader, root.FindFile(L"EMPTY.BIN;1"));
	EXPECT_EQ(before, reader.reads);
	EXPECT_EQ(0u, file.GetLength());
	EXPECT_TRUE(file.IsEof());
	EXPECT_THROW(file.ReadByte(), Exception::EndOfStream);
	uint8_t byte;
	// At the end of the file the block read returns 0 and the line read an empty string; only
	// ReadByte throws.
	EXPECT_EQ(0, file.Read(&byte, 1));
	EXPECT_EQ("", file.ReadLine());
}

TEST_F(IsoFsTest, LinesEndAtCrAndLf)
{
	MemorySectorReader reader(ReadBytesFile(Image()));
	IsoFsFile file(reader, L"SYSTEM.CNF;1");
	// CR and LF each end a line by themselves, so the CR LF pair in LINE1\r\nLINE2 yields an empty
	// line between the two.
	EXPECT_EQ("LINE1", file.ReadLine());
	EXPECT_EQ("", file.ReadLine());
	EXPECT_EQ("LINE2", file.ReadLine());
	EXPECT_TRUE(file.IsEof());
	EXPECT_THROW(file.ReadByte(), Exception::EndOfStream);
}

TEST_F(IsoFsTest, MultiSectorDirectoryListsEverySectorAndStopsAtItsEnd)
{
	const std::string image = Image();
	const IsoInfoEntry many = IsoInfoListing(image).at("MANY");
	ASSERT_GT(many.size, 2048u);
	MemorySectorReader reader(ReadBytesFile(image));
	// The sector after the directory is full of records of its own: none of them may be taken.
	const IsoInfoEntry large = IsoInfoListing(image).at("A");
	// The directory's size is a whole number of sectors, so size / 2048 added to its extent gives
	// the first sector after it. Only the copy in memory is changed.
	std::memcpy(reader.image.data() + (many.extent + many.size / 2048) * 2048ull,
		reader.image.data() + large.extent * 2048ull, 2048);
	const IsoFsDirectory root(reader);
	const IsoFsDirectory folder(reader, root.FindFile(L"MANY"));
	// The 120 files plus the entries for the folder itself and its parent.
	ASSERT_EQ(122u, folder.Entries().size());
	EXPECT_EQ(wxString(L"."), folder.Entries()[0].name);
	EXPECT_EQ(wxString(L".."), folder.Entries()[1].name);
	for (int i = 0; i < 120; ++i)
		EXPECT_EQ(wxString::Format(L"FILE%03d.DAT;1", i), folder.Entries()[2 + i].name);
	EXPECT_EQ(0u, folder.FindFile(L"FILE000.DAT;1").size);
	// The last file in the listing, found only if the directory's later sectors were read; its
	// size is 4403 bytes.
	EXPECT_EQ(119u * 37, folder.FindFile(L"FILE119.DAT;1").size);
}

TEST_F(IsoFsTest, FailedReadsThrowBadStream)
{
	const std::string image = Image();
	const IsoInfoEntry large = IsoInfoListing(image).at("LARGE.BIN;1");
	MemorySectorReader reader(ReadBytesFile(image));
	IsoFsFile file(reader, L"LARGE.BIN;1");
	// Makes the file's third sector fail. The first 4096 bytes fill exactly two sectors and must
	// still be read, so Read may not fetch the next sector early; the following 100 bytes need it
	// and throw.
	reader.failing.insert(large.extent + 2);
	std::vector<uint8_t> bytes(large.size);
	EXPECT_EQ(4096, file.Read(bytes.data(), 4096));
	EXPECT_THROW(file.Read(bytes.data(), 100), Exception::BadStream);

	// The assignment replaces the earlier failure. With the first sector unreadable the
	// constructor already throws, before a Read is called.
	reader.failing = {large.extent};
	EXPECT_THROW(IsoFsFile(reader, L"LARGE.BIN;1"), Exception::BadStream);

	// Without a readable volume descriptor there is no root.
	reader.failing = {16};
	ConsoleCapture console;
	try
	{
		IsoFsDirectory root(reader);
		ADD_FAILURE() << "root found";
	}
	catch (const Exception::FileNotFound& ex)
	{
		EXPECT_EQ(wxString(L"IsoFS"), ex.streamName);
		EXPECT_EQ(wxString(L"IsoFS could not find the root directory on the ISO image."), ex.diagnosticMsg);
	}
}

TEST_F(IsoFsTest, DamagedRecordsAreBoundedByTheirLengthAndTheDirectoryCap)
{
	const std::string image = Image();
	const std::map<std::string, IsoInfoEntry> listing = IsoInfoListing(image);
	MemorySectorReader reader(ReadBytesFile(image));
	// The root's directory record starts at byte 156 of the volume descriptor in sector 16, with
	// its extent at offset 2, low byte first. Only two of the four bytes are taken, which is
	// enough while the extent is below 65536.
	const uint32_t rootExtent = reader.image[16 * 2048 + 156 + 2] | (reader.image[16 * 2048 + 156 + 3] << 8);
	uint8_t* root = reader.image.data() + rootExtent * 2048ull;
	// The third record (after "." and "..") claims a name far longer than the record.
	uint8_t* third = root + root[0] + root[root[0]];
	// Byte 32 of a record is the length of its name, and the name starts at byte 33. The reader
	// must therefore cut the name at the record's own length, third[0] - 33 characters.
	third[32] = 250;
	{
		const IsoFsDirectory directory(reader);
		const IsoFsEntry& damaged = directory.Entries()[2];
		EXPECT_EQ(size_t(third[0] - 33), damaged.name.length());
	}
	// A root directory of nearly 4 GB is read only up to the cap.
	reader.image[16 * 2048 + 156 + 10] = 0xF0;
	// With the 0xF0 before it, the size field at offset 10 becomes 0xFFFFFFF0, the 4294967280
	// bytes named in the message.
	reader.image[16 * 2048 + 156 + 11] = 0xFF;
	reader.image[16 * 2048 + 156 + 12] = 0xFF;
	reader.image[16 * 2048 + 156 + 13] = 0xFF;
	// The zeros give the reader sectors up to the cap, so it is the cap that stops it and not the
	// end of the image. Resizing may move the buffer, so root and third must not be used after
	// this.
	reader.image.resize(reader.image.size() + IsoFsDirectory::MaxDirectorySize + 8 * 2048, 0);
	reader.reads = 0;
	ConsoleCapture console;
	char extent[16];
	std::snprintf(extent, sizeof(extent), "%x", rootExtent);
	const IsoFsDirectory capped(reader);
	// The eight extra sectors leave room for the reads made before the directory itself, such as
	// the volume descriptors.
	EXPECT_LE(reader.reads, long(IsoFsDirectory::MaxDirectorySize / 2048 + 8));
	EXPECT_GT(capped.Entries().size(), 5u);
	EXPECT_TRUE(console.Contains(std::string("(IsoFS) Directory at block 0x") + extent + " holds 4294967280 bytes; only the first "
		+ std::to_string(IsoFsDirectory::MaxDirectorySize) + " are read."));
	// A directory within the cap says nothing.
	console.Clear();
	// Entry 0 is the root's own "." record, which still holds the true size; only the copy in the
	// volume descriptor was changed.
	const IsoFsDirectory again(reader, capped.Entries()[0]);
	EXPECT_FALSE(console.Contains("(IsoFS) Directory at block"));
}

// Disc-image files: the layout probe over raw CD layouts made from one genisoimage image, the
// CD sector header, .I00 parts, block dumps written and hand-made, and refused dump headers.
#include "ConsoleCapture.h"
#include "IsoBuilder.h"
#include "TestFiles.h"
#include "Watchdog.h"

#include "iop/cdvd/IsoImage.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include <sys/stat.h>
#include <unistd.h>

namespace
{
	// Images must go back through isoRelease, so the default delete would be wrong; with this, an
	// assertion that leaves a test early still closes the file.
	struct ImageDeleter
	{
		void operator()(IsoImage* image) const { isoRelease(image); }
	};
	using ImagePtr = std::unique_ptr<IsoImage, ImageDeleter>;

	// The pointer is empty when the open is refused, which lets tests write
	// EXPECT_FALSE(Open(...)); an image opened within such an expression is released when it ends.
	ImagePtr Open(const std::string& path)
	{
		return ImagePtr(isoOpen(path.c_str()));
	}

	// Writes the low byte first whatever the host's byte order: 2048 becomes 00 08 00 00.
	void PutLe32(std::vector<uint8_t>& bytes, uint32_t value)
	{
		for (int i = 0; i < 4; ++i)
			bytes.push_back(static_cast<uint8_t>(value >> (8 * i)));
	}

	// Builds the 16-byte dump header: four magic characters without a terminator, then three
	// little-endian values.
	std::vector<uint8_t> DumpHeader(const char* magic, uint32_t blocksize, uint32_t blocks, uint32_t blockofs)
	{
		std::vector<uint8_t> bytes(magic, magic + 4);
		PutLe32(bytes, blocksize);
		PutLe32(bytes, blocks);
		PutLe32(bytes, blockofs);
		return bytes;
	}

	class IsoImageTest : public ::testing::Test
	{
	protected:
		void SetUp() override
		{
			// 9000 bytes take five sectors, so the image holds file data besides its descriptors
			// and directories.
			std::string big(9000, 0);
			for (size_t i = 0; i < big.size(); ++i)
				big[i] = static_cast<char>(i * 7 + 3);
			iso = ReadBytesFile(MakeIsoImage(dir, "base", {{"SYSTEM.CNF", "BOOT2 = cdrom0:\\GAME.ELF;1\n"}, {"BIG.BIN", big}}));
			ASSERT_EQ(0u, iso.size() % 2048);
			sectors = static_cast<uint32_t>(iso.size() / 2048);
		}

		// Points into iso without a bounds check, so the sector must be below sectors and iso must
		// not be resized while the pointer is in use.
		const uint8_t* Sector(uint32_t lsn) const { return iso.data() + lsn * 2048u; }

		// The user data of a block as the probe's layouts place it: 24 bytes in.
		void ExpectUserData(IsoImage* image, uint32_t lsn)
		{
			// Sized for the largest raw block, because a read places a short block at an offset
			// inside the buffer.
			uint8_t buffer[IsoRawSectorSize];
			ASSERT_TRUE(isoReadBlock(buffer, image, lsn)) << lsn;
			EXPECT_EQ(0, std::memcmp(buffer + 24, Sector(lsn), 2048)) << lsn;
		}

		TempDir dir;
		std::vector<uint8_t> iso;
		uint32_t sectors = 0;
	};
}

// Each layout must be recognised from its content alone, and the same sectors must then come back
// at the same place in the buffer.
TEST_F(IsoImageTest, ProbeFindsEveryLayoutOfOneImage)
{
	struct Case
	{
		uint32_t blocksize;
		int32_t offset;
		uint32_t blockofs;
	};
	// The third value is where a stored block lands in the raw buffer: a 2048-byte block lacks the
	// first 24 bytes and a 2336-byte block the first 16, while larger blocks are complete. User
	// data thus starts at byte 24 in every layout. The offset 307200 is 150 sectors of 2048 bytes.
	const Case cases[] = {
		{2048, 0, 24}, {2336, 0, 16}, {2352, 0, 0}, {2448, 0, 0}, {2048, 307200, 24},
		{2352, 307200, 0}, {2448, 307200, 0}, {2048, -8, 24}, {2352, -8, 0}, {2448, -8, 0},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(testing::Message() << c.blocksize << " at " << c.offset);
		const std::string path = dir.File("layout" + std::to_string(c.blocksize) + "_" + std::to_string(c.offset) + ".img");
		WriteBytesFile(path, ShiftImage(WrapSectors(iso, c.blocksize), c.offset));
		ConsoleCapture console;
		ImagePtr image = Open(path);
		ASSERT_TRUE(image);
		EXPECT_EQ(c.blocksize, image->blocksize);
		EXPECT_EQ(c.offset, image->offset);
		EXPECT_EQ(c.blockofs, image->blockofs);
		EXPECT_EQ(IsoMedia_Cd, image->mediaType);
		EXPECT_EQ(0u, image->flags);
		// The shift must not count as blocks, so the total is the same for each offset.
		EXPECT_EQ(sectors, image->blocks);
		EXPECT_TRUE(console.Contains("isoOpen(CD): " + path + " ok."));
		ExpectUserData(image.get(), 16);
		// The last sector would be misread or out of range if the offset were left out of the
		// position or the size.
		ExpectUserData(image.get(), sectors - 1);
		// With an offset of -8 the first block would begin before the file does, so its header is
		// not checked.
		if (c.offset >= 0)
		{
			// The BCD header of sector 0: minute 0, second 2 (150 frames of lead-in), frame 0, mode 2.
			uint8_t buffer[IsoRawSectorSize];
			ASSERT_TRUE(isoReadBlock(buffer, image.get(), 0));
			const uint8_t header[] = {0x00, 0x02, 0x00, 0x02};
			EXPECT_EQ(0, std::memcmp(buffer + 12, header, 4));
			ASSERT_TRUE(isoReadBlock(buffer, image.get(), 16));
			// Sector 16 is frame 166 with the lead-in: two seconds of 75 frames and 16 more, and
			// 16 in BCD is 0x16.
			const uint8_t header16[] = {0x00, 0x02, 0x16, 0x02};
			EXPECT_EQ(0, std::memcmp(buffer + 12, header16, 4));
		}
	}
}

TEST_F(IsoImageTest, UnknownFileIsAnAudioCdOf2448ByteBlocks)
{
	std::vector<uint8_t> noise(100000);
	// The i >> 8 term keeps the pattern from repeating every 256 bytes, and nothing in it looks
	// like a volume descriptor.
	for (size_t i = 0; i < noise.size(); ++i)
		noise[i] = static_cast<uint8_t>(i * 31 + (i >> 8));
	const std::string path = dir.File("noise.bin");
	WriteBytesFile(path, noise);
	ConsoleCapture console;
	ImagePtr image = Open(path);
	ASSERT_TRUE(image);
	EXPECT_EQ(IsoMedia_AudioCd, image->mediaType);
	EXPECT_EQ(2448u, image->blocksize);
	EXPECT_EQ(0, image->offset);
	// 40 whole blocks; the 2080 bytes left over are not counted.
	EXPECT_EQ(100000u / 2448, image->blocks);
	EXPECT_TRUE(console.Contains("isoOpen(Audio CD): "));
	uint8_t buffer[IsoRawSectorSize];
	ASSERT_TRUE(isoReadBlock(buffer, image.get(), 3));
	// The block comes back exactly as stored, with no sector header written over it.
	EXPECT_EQ(0, std::memcmp(buffer, noise.data() + 3 * 2448, 2448));
}

TEST_F(IsoImageTest, PartsI00ToI02ReadAcrossTheirBoundaries)
{
	// Rounded up, so three parts always hold everything and the last may be shorter: 200 sectors
	// would split into 67, 67 and 66.
	const uint32_t perPart = (sectors + 2) / 3;
	// The volume descriptor in sector 16 has to be in the first part, where the probe looks for
	// it.
	ASSERT_GT(perPart, 16u);
	const std::string first = dir.File("game.I00");
	ASSERT_EQ(3, WriteImageParts(WrapSectors(iso, 2352), 2352, perPart, first));
	ConsoleCapture console;
	ImagePtr image = Open(first);
	ASSERT_TRUE(image);
	EXPECT_EQ(uint32_t(IsoFlag_MultiPart), image->flags);
	EXPECT_EQ(2352u, image->blocksize);
	EXPECT_EQ(sectors, image->blocks);
	EXPECT_EQ(0u, image->parts[0].firstBlock);
	EXPECT_EQ(perPart, image->parts[1].firstBlock);
	// lastBlock is inclusive, so part 1 ends one below the first block of part 2.
	EXPECT_EQ(2 * perPart - 1, image->parts[1].lastBlock);
	EXPECT_EQ(sectors - 1, image->parts[2].lastBlock);
	EXPECT_FALSE(image->parts[3].file);
	EXPECT_TRUE(console.Contains("isoOpen(CD): " + first + " ok."));
	// The blocks on both sides of each boundary, where choosing the wrong part would return
	// another sector's data.
	for (uint32_t lsn : {perPart - 1, perPart, 2 * perPart - 1, 2 * perPart, sectors - 1})
		ExpectUserData(image.get(), lsn);
	uint8_t buffer[IsoRawSectorSize];
	EXPECT_FALSE(isoReadBlock(buffer, image.get(), sectors));
}

TEST_F(IsoImageTest, PartShorterThanTheOffsetHoldsNoBlocks)
{
	const std::string first = dir.File("short.I00");
	std::string second = first;
	// Changes the final digit, giving short.I01, the name the loader tries next.
	second.back() = '1';
	WriteBytesFile(first, ShiftImage(iso, 307200));
	// 100 bytes is less than the 307200-byte offset, so size minus offset is negative. It must
	// become zero blocks, not wrap to a huge unsigned count.
	WriteBytesFile(second, std::vector<uint8_t>(100, 0));
	ImagePtr image = Open(first);
	ASSERT_TRUE(image);
	EXPECT_EQ(307200, image->offset);
	EXPECT_EQ(sectors, image->blocks);
	ASSERT_TRUE(image->parts[1].file);
	EXPECT_EQ(0u, image->parts[1].blockCount);
	uint8_t buffer[IsoRawSectorSize];
	// The block just after the first part must not be looked for in the empty second one.
	EXPECT_FALSE(isoReadBlock(buffer, image.get(), sectors));
}

TEST_F(IsoImageTest, DumpWrittenByIsoCreateReopensWithItsBlocks)
{
	const std::string path = dir.File("written.dump");
	{
		// The inner scope releases the dump, so the file is closed before its bytes are compared
		// and it is opened again.
		ConsoleCapture console;
		ImagePtr dump(isoCreate(path.c_str()));
		ASSERT_TRUE(dump);
		EXPECT_TRUE(console.Contains("isoCreate: " + path + " ok"));
		ASSERT_TRUE(isoWriteDumpHeader(dump.get(), 2048, sectors));
		// Sector 20 twice: the first entry is the one read back.
		for (uint32_t lsn : {16u, 20u, 17u, 0u})
			ASSERT_TRUE(isoWriteDumpBlock(Sector(lsn), 2048, lsn, dump.get()));
		// Stores sector 3's data under number 20, so returning the later entry would be noticed.
		ASSERT_TRUE(isoWriteDumpBlock(Sector(3), 2048, 20, dump.get()));
	}
	std::vector<uint8_t> expected = DumpHeader("BDV3", 2048, sectors, 0);
	for (uint32_t lsn : {16u, 20u, 17u, 0u, 3u})
	{
		// Repeats that relabelling. The file should hold the 16-byte header and five entries of
		// 2052 bytes, 10276 bytes in all, in the order they were written.
		PutLe32(expected, lsn == 3 ? 20 : lsn);
		expected.insert(expected.end(), Sector(lsn), Sector(lsn) + 2048);
	}
	EXPECT_EQ(expected, ReadBytesFile(path));

	ConsoleCapture console;
	ImagePtr image = Open(path);
	ASSERT_TRUE(image);
	EXPECT_EQ(uint32_t(IsoFlag_BlockDumpV3), image->flags);
	EXPECT_EQ(2048u, image->blocksize);
	EXPECT_EQ(sectors, image->blocks);
	EXPECT_EQ(0u, image->blockofs);
	EXPECT_EQ(IsoMedia_Cd, image->mediaType);
	uint8_t buffer[IsoRawSectorSize];
	// The entries are not in sector order, so each read has to find its block through the index.
	for (uint32_t lsn : {16u, 20u, 17u, 0u})
	{
		ASSERT_TRUE(isoReadBlock(buffer, image.get(), lsn));
		// A version-3 dump holds the data from byte 0, with no header written over it.
		EXPECT_EQ(0, std::memcmp(buffer, Sector(lsn), 2048)) << lsn;
	}
	// Block 5 is within the disc's range but has no entry; that is a failed read, not a block of
	// zeros.
	EXPECT_FALSE(isoReadBlock(buffer, image.get(), 5));
	EXPECT_TRUE(console.Contains("Block 5 not found in dump"));
}

TEST_F(IsoImageTest, DumpEntriesTakeOnlyTheBytesTheReadDelivered)
{
	const std::string path = dir.File("padded.dump");
	{
		ImagePtr dump(isoCreate(path.c_str()));
		ASSERT_TRUE(dump);
		ASSERT_TRUE(isoWriteDumpHeader(dump.get(), 2448, sectors));
		// Exactly the 2048 bytes of a user-data read: the 400 bytes after it are not the caller's.
		const std::vector<uint8_t> delivered(Sector(16), Sector(16) + 2048);
		ASSERT_TRUE(isoWriteDumpBlock(delivered.data(), 2048, 16, dump.get()));
	}
	std::vector<uint8_t> expected = DumpHeader("BDV3", 2448, sectors, 0);
	PutLe32(expected, 16);
	expected.insert(expected.end(), Sector(16), Sector(16) + 2048);
	// 2448 - 2048 = 400 zero bytes fill up the entry, keeping all entries the same length.
	expected.resize(expected.size() + 400, 0);
	EXPECT_EQ(expected, ReadBytesFile(path));
}

TEST_F(IsoImageTest, HandMadeVersion2DumpReadsItsBlocks)
{
	// The offset 24 stored in the header puts the data where ExpectUserData looks for it.
	std::vector<uint8_t> bytes = DumpHeader("BDV2", 2048, sectors, 24);
	for (uint32_t lsn : {16u, 18u})
	{
		PutLe32(bytes, lsn);
		bytes.insert(bytes.end(), Sector(lsn), Sector(lsn) + 2048);
	}
	// A whole entry takes 4 + 2048 = 2052 bytes, so these 100 must not become a third index entry.
	bytes.resize(bytes.size() + 100, 0xEE);  // a cut-off last entry is not an entry
	const std::string path = dir.File("hand.dump");
	WriteBytesFile(path, bytes);
	ConsoleCapture console;
	ImagePtr image = Open(path);
	ASSERT_TRUE(image);
	EXPECT_EQ(uint32_t(IsoFlag_BlockDumpV2), image->flags);
	EXPECT_EQ(24u, image->blockofs);
	EXPECT_EQ(2u, image->dumpIndex.size());
	ExpectUserData(image.get(), 16);
	ExpectUserData(image.get(), 18);
	uint8_t buffer[IsoRawSectorSize];
	EXPECT_FALSE(isoReadBlock(buffer, image.get(), 17));
	EXPECT_TRUE(console.Contains("Block 17 not found in dump"));
	// Past the disc's end the range check answers with its own message, unlike the in-range block
	// 17 that is merely absent.
	EXPECT_FALSE(isoReadBlock(buffer, image.get(), sectors + 1));
	EXPECT_TRUE(console.Contains("isoReadBlock: " + std::to_string(sectors + 1) + " > " + std::to_string(sectors)));
}

TEST_F(IsoImageTest, InvalidDumpHeadersAreRefused)
{
	struct Case
	{
		const char* what;
		std::vector<uint8_t> bytes;
	};
	// An entry is four bytes longer than its block, so in 32 bits this size wraps to an entry
	// length of 0.
	std::vector<uint8_t> entry = DumpHeader("BDV2", 0xFFFFFFFC, 100, 0);
	PutLe32(entry, 16);
	// The third case needs 2048 + 401 = 2449 bytes, one more than a raw block. In the fourth,
	// 0xFFFFFF00 + 2048 wraps to 1792 in 32 bits and would seem to fit. The last header stops
	// after 10 of its 16 bytes.
	const Case cases[] = {
		{"block size 0", DumpHeader("BDV2", 0, 100, 24)},
		{"block size 0xFFFFFFFC", entry},
		{"block past the raw buffer", DumpHeader("BDV3", 2048, 100, 401)},
		{"offset wrapping the sum", DumpHeader("BDV3", 2048, 100, 0xFFFFFF00)},
		{"header cut short", std::vector<uint8_t>{'B', 'D', 'V', '3', 0, 8, 0, 0, 1, 0}},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.what);
		const std::string path = dir.File("bad.dump");
		WriteBytesFile(path, c.bytes);
		ConsoleCapture console;
		EXPECT_FALSE(Open(path));
		// The refusal names the dump, so the file must not fall through to the probe and be taken
		// for an audio CD.
		EXPECT_TRUE(console.Contains("isoOpen: the block dump " + path));
	}
}

TEST_F(IsoImageTest, DumpHeadersBeyondAnyDiscAreRefusedAtOnce)
{
	// Each took from seconds to minutes, or threw out of the open, when its header was trusted.
	Watchdog watchdog(30, "opening block dumps with untrustworthy headers");
	struct Case
	{
		const char* what;
		std::vector<uint8_t> header;
		// 0 leaves the file as it was written.
		uint64_t size;       // the file's size, sparse past the entries
		uint32_t entries;    // real entries of the image's sectors after the header
		const char* message;
	};
	// The last case passes the block-size check and reaches the index: entries of 4 + 168 = 172
	// bytes in a file of 93000000000 bytes, less the header, make 540697674 entries. The second
	// claims one block more than the count accepted at the end of this test.
	const Case cases[] = {
		{"350 sectors claiming 0xFFFFFFFF blocks", DumpHeader("BDV3", 2048, 0xFFFFFFFF, 0), 0, 350,
			"claims 4294967295 blocks, more than a disc can have"},
		{"one more block than a dual-layer DVD", DumpHeader("BDV3", 2048, 4173825, 0), 0, 20,
			"more than a disc can have"},
		{"2.7 GB of 1-byte blocks", DumpHeader("BDV3", 1, 350, 0), 2700000000ull, 0, "too small for a disc"},
		{"100 MB of 1-byte blocks", DumpHeader("BDV2", 1, 350, 24), 100000000ull, 0, "too small for a disc"},
		{"a version-2 block that ends inside the descriptor", DumpHeader("BDV2", 167, 350, 24), 0, 0,
			"too small for a disc"},
		{"more 168-byte entries than a vector holds", DumpHeader("BDV3", 168, 350, 0), 93000000000ull, 0,
			"index of 540697674 entries does not fit in memory"},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.what);
		std::vector<uint8_t> bytes = c.header;
		for (uint32_t lsn = 0; lsn < c.entries; ++lsn)
		{
			PutLe32(bytes, lsn);
			// The remainder reuses the small image's sectors when a case asks for more entries
			// than it has.
			bytes.insert(bytes.end(), Sector(lsn % sectors), Sector(lsn % sectors) + 2048);
		}
		const std::string path = dir.File("huge.dump");
		WriteBytesFile(path, bytes);
		if (c.size)
		{
			// Growing the file this way leaves a hole, so gigabytes are claimed without being
			// written.
			ASSERT_EQ(0, ::truncate(path.c_str(), static_cast<off_t>(c.size)));
		}
		ConsoleCapture console;
		EXPECT_FALSE(Open(path));
		EXPECT_TRUE(console.Contains("isoOpen: the block dump"));
		EXPECT_TRUE(console.Contains(c.message));
		::unlink(path.c_str());
	}
	// The largest disc's count still opens.
	std::vector<uint8_t> bytes = DumpHeader("BDV3", 2048, 4173824, 0);
	for (uint32_t lsn = 0; lsn < sectors; ++lsn)
	{
		PutLe32(bytes, lsn);
		bytes.insert(bytes.end(), Sector(lsn), Sector(lsn) + 2048);
	}
	const std::string path = dir.File("dl.dump");
	WriteBytesFile(path, bytes);
	ImagePtr image = Open(path);
	ASSERT_TRUE(image);
	EXPECT_EQ(4173824u, image->blocks);
	// The index is as long as the entries present, not as the count the header claims.
	EXPECT_EQ(sectors, image->dumpIndex.size());
}

TEST_F(IsoImageTest, NamesThatDoNotFitAndMissingFilesAreRefused)
{
	ConsoleCapture console;
	// Each folder and file name alone is within the usual 255-byte limit; it is the whole path
	// that is too long.
	const std::string longName = dir.Path() + "/" + std::string(120, 'a') + "/" + std::string(140, 'b') + ".iso";
	EXPECT_FALSE(Open(longName));
	EXPECT_FALSE(isoCreate(longName.c_str()));
	EXPECT_TRUE(console.Contains("file name longer than 255 bytes refused"));

	// 255 bytes and the terminator fill the record's name: one byte more is refused.
	for (size_t length : {255u, 256u})
	{
		SCOPED_TRACE(length);
		console.Clear();
		const std::string prefix = dir.Path() + "/";
		// The four bytes taken off make room for .iso, so the full path has exactly the wanted
		// length.
		const std::string name = prefix + std::string(length - prefix.size() - 4, 'n') + ".iso";
		ASSERT_EQ(length, name.size());
		EXPECT_FALSE(Open(name));
		// At 255 bytes the name is accepted and the open fails later because no such file exists;
		// at 256 the length check answers first. Testing both messages each time shows which check
		// refused.
		EXPECT_EQ(length == 256, console.Contains("ISO loader: file name longer than 255 bytes refused"));
		EXPECT_EQ(length == 255, console.Contains("ISO loader: Cannot access " + name));
	}

	EXPECT_FALSE(Open(dir.File("missing.iso")));
	EXPECT_TRUE(console.Contains("ISO loader: Cannot access " + dir.File("missing.iso")));
	EXPECT_TRUE(console.Contains(">> Make sure the iso file is not mounted in any disk emulation software! <<"));

	// An image already open is not opened a second time.
	const std::string path = dir.File("once.iso");
	WriteBytesFile(path, iso);
	ImagePtr image = Open(path);
	ASSERT_TRUE(image);
	// The first image still holds the file, so neither a second open nor a create of the same name
	// is allowed; after the release below it opens again.
	EXPECT_FALSE(Open(path));
	EXPECT_FALSE(isoCreate(path.c_str()));
	image.reset();
	EXPECT_TRUE(Open(path));

	// A folder or a FIFO is no image, even one whose name looks like one.
	const std::string folder = dir.File("folder.iso");
	ASSERT_EQ(0, ::mkdir(folder.c_str(), 0755));
	const std::string fifo = dir.File("fifo.iso");
	ASSERT_EQ(0, ::mkfifo(fifo.c_str(), 0644));
	// Opening a FIFO for reading normally blocks until a writer appears, so a missing file-type
	// check would hang; the watchdog puts a limit on that.
	Watchdog watchdog(30, "opening a FIFO as an image");
	for (const std::string& name : {folder, fifo})
	{
		SCOPED_TRACE(name);
		// Clears the previous name's messages, so the check below sees only this open.
		console.Clear();
		EXPECT_FALSE(Open(name));
		EXPECT_TRUE(console.Contains("ISO loader: Cannot access " + name));
	}
}

// The disc sources: detection over a small multi-track source, the disc kinds from the files of
// real images, the ISO source's reads, the second-layer search over sparse dual-layer images and
// its cache, the empty drive, source selection and the block dump of an opened source.
#include "ConsoleCapture.h"
#include "SysPathsEdit.h"
#include "IsoBuilder.h"
#include "TestFiles.h"
#include "Watchdog.h"

#include "iop/cdvd/CdvdSource.h"
#include "iop/cdvd/IsoImage.h"
#include "System/EmuConfig.h"
#include "Utilities/Exceptions.h"

#include <gtest/gtest.h>

#include <wx/utils.h>

#include <algorithm>
#include <cstring>
#include <filesystem>

namespace
{
	// A disc whose track table the test sets; sectors come from the ISO source's image.
	struct FakeTrack
	{
		// First sector of the track; a track's logged length is the next start, or the disc's
		// total, minus this.
		uint32_t lsn;
		// 0x41 is logged as data and 0x01 as audio.
		uint8_t type;
	};

	// The source table holds plain function pointers with no context argument, so the fakes below
	// share this one global. SetUp resets it, otherwise one test's tracks or open result would
	// leak into the next.
	struct FakeDisc
	{
		uint8_t first = 1;
		uint8_t last = 1;
		// Answered as the start of track 0, which is how the detection learns where the disc ends.
		// It need not match the image behind the reads.
		uint32_t totalSectors = 0;
		// Indexed by track number minus one, so it needs an entry for every track from 1 to last;
		// at() throws for a missing one.
		std::vector<FakeTrack> tracks{{0, 0x41}};
		// Returned by FakeOpen: 0 opens, a positive value stands for a cancelled dialog and a
		// negative one for a failure.
		int32_t openResult = 0;
		long sector16Reads = 0;
	} fake;

	// Ignores the name, because InsertFake has already opened the image through the ISO source.
	int32_t PS2E_CALLBACK FakeOpen(const char*) { return fake.openResult; }
	int32_t PS2E_CALLBACK FakeGetTN(CdvdTrackNumbers* tn)
	{
		tn->firstTrack = fake.first;
		tn->lastTrack = fake.last;
		return 0;
	}
	int32_t PS2E_CALLBACK FakeGetTD(uint8_t track, CdvdTrackInfo* td)
	{
		// Track 0 means the whole disc: only the position is filled in and the caller's type stays
		// as it was.
		if (track == 0)
			td->lsn = fake.totalSectors;
		else
			*td = {fake.tracks.at(track - 1).lsn, fake.tracks.at(track - 1).type};
		return 0;
	}
	int32_t PS2E_CALLBACK FakeReadSector(uint8_t* buffer, uint32_t lsn, int mode)
	{
		if (lsn == 16)
			++fake.sector16Reads;
		// The sector goes to the real image unchanged, so a test may claim 452850 sectors over a
		// tiny image as long as the code under test reads only sectors the image has.
		return cdvdIsoApi.readSector(buffer, lsn, mode);
	}
	int32_t PS2E_CALLBACK FakeGetDualInfo(int32_t* dualType, uint32_t* layer1Start)
	{
		*dualType = 0;
		*layer1Start = fake.totalSectors;
		return 0;
	}

	// Starts each test from a copy of the ISO source's table with five entries replaced, and puts
	// the global source state back afterwards.
	class CdvdSourceTest : public ::testing::Test
	{
	protected:
		void SetUp() override
		{
			fake = FakeDisc();
			// Copy first, then override: entries not replaced below keep working on the image that
			// cdvdIsoApi has open.
			fakeApi = cdvdIsoApi;
			fakeApi.open = FakeOpen;
			fakeApi.getTN = FakeGetTN;
			fakeApi.getTD = FakeGetTD;
			fakeApi.readSector = FakeReadSector;
			fakeApi.getDualInfo = FakeGetDualInfo;
			// The layer-break cache is written to the settings folder, so this keeps it inside the
			// test's temporary folder.
			EditSysPaths([&](SysAppPaths& paths) { paths.settingsFolder = wxString::FromUTF8(dir.Path().c_str()); });
		}

		void TearDown() override
		{
			cdvdIsoApi.close();
			// Release before clearing the pointer, or a dump left behind by a test that stopped
			// early would stay open.
			isoRelease(cdvdBlockDumpImage);
			cdvdBlockDumpImage = nullptr;
			// fakeApi is a member of the fixture, so the global pointer would dangle once the test
			// object is destroyed.
			cdvdActiveApi = &cdvdNoDiscApi;
			// -1 is also what a failed open leaves here: no disc type known.
			cdvdDiscTypeCache = -1;
			EditSysPaths([](SysAppPaths& paths) { paths.settingsFolder.clear(); });
			emuConfig.options.Set(false, EmuOption_CdvdDumpBlocks);
		}

		// Inserts an image made of the files as the fake disc's sectors.
		void InsertFake(const std::vector<IsoTreeFile>& files)
		{
			// The counter gives each image its own name, since the table-driven tests insert
			// several within one test.
			const std::string image = MakeIsoImage(dir, "fake" + std::to_string(++images), files);
			ASSERT_EQ(0, cdvdIsoApi.open(image.c_str()));
			// This is the image's true size; tests that need another total or more tracks must
			// change them after this call, not before.
			fake.totalSectors = cdvdIsoApi.getTD ? static_cast<uint32_t>(std::filesystem::file_size(image) / 2048) : 0;
			cdvdActiveApi = &fakeApi;
		}

		// A sparse dual-layer-sized image: the first sectors of a real image, and copies of its
		// volume descriptors at the second layer's start.
		std::string SparseDvd(const std::string& name, uint32_t blocks, int64_t layer1)
		{
			// Built once per test and then reused, since making the image is the costly part.
			if (base.empty())
			{
				// A root directory of more than one sector marks a DVD image.
				std::vector<IsoTreeFile> files = {{"SYSTEM.CNF", "BOOT2 = cdrom0:\\GAME.ELF;1\n"}};
				// A directory record takes 33 bytes plus the name, padded to an even length:
				// FILE1000.DAT;1 needs 48, so 100 files need at least 4800 bytes, more than two
				// sectors.
				for (int i = 0; i < 100; ++i)
					files.push_back({"FILE" + std::to_string(1000 + i) + ".DAT", "x"});
				base = ReadBytesFile(MakeIsoImage(dir, "dvdbase", files));
			}
			// Keys are byte offsets in the file; whatever no piece covers is a hole that reads as
			// zeros.
			std::map<uint64_t, std::vector<uint8_t>> pieces = {{0, base}};
			// A negative layer1 means no second layer. Otherwise sectors 16 and 17, the volume
			// descriptors, are repeated at that sector.
			if (layer1 >= 0)
				pieces[uint64_t(layer1) * 2048] = std::vector<uint8_t>(base.begin() + 16 * 2048, base.begin() + 18 * 2048);
			const std::string path = dir.File(name);
			WriteSparseFile(path, uint64_t(blocks) * 2048, pieces);
			return path;
		}

		TempDir dir;
		int images = 0;
		CdvdSourceApi fakeApi = {};
		// Bytes of the small DVD image; empty until the first SparseDvd call.
		std::vector<uint8_t> base;
	};

	// The smallest tree that counts as a PS2 disc. GAME.ELF is named but not present, so the kind
	// rests on the BOOT2 line alone.
	const std::vector<IsoTreeFile> ps2Files = {{"SYSTEM.CNF", "BOOT2 = cdrom0:\\GAME.ELF;1\r\nVER = 1.00\r\n"}};
}

// The two totals sit on either side of the limit: 452849 sectors is still a CD and 452850 is a
// DVD, with the same files on both.
TEST_F(CdvdSourceTest, SingleTrackDiscsAreJudgedBySizeThenBySector16)
{
	InsertFake(ps2Files);
	struct Case
	{
		uint32_t sectors;
		int type;
		const char* logged;
	};
	const Case cases[] = {
		{452849, CdvdDisc_Ps2Cd, " * CDVD Disk Open: CD, 1 tracks (1 to 1):"},
		{452850, CdvdDisc_Ps2Dvd, " * CDVD Disk Open: DVD, Single layer or unknown:"},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.sectors);
		// Changes only what the track table reports; the image still holds the same few sectors.
		fake.totalSectors = c.sectors;
		fake.sector16Reads = 0;
		ConsoleCapture console;
		EXPECT_EQ(c.type, cdvdDetectDiscType());
		EXPECT_TRUE(console.Contains(c.logged));
		// The single track starts at sector 0, so its length is the whole total.
		EXPECT_TRUE(console.Contains(" * * Track 1: Data (Mode 1) (" + std::to_string(c.sectors) + " sectors)"));
	}
}

TEST_F(CdvdSourceTest, DiscKindsComeFromTheDiscsFiles)
{
	struct Case
	{
		const char* what;
		std::vector<IsoTreeFile> files;
		// Raises the reported total to the smallest DVD size.
		bool dvd;
		int type;
	};
	// The order of the checks shows in the fourth case: a SYSTEM.CNF with neither boot line
	// settles the answer as illegal even though PSX.EXE is there. PSX.EXE counts only when
	// SYSTEM.CNF is absent.
	const Case cases[] = {
		{"BOOT2 on a CD", ps2Files, false, CdvdDisc_Ps2Cd},
		{"BOOT2 on a DVD", ps2Files, true, CdvdDisc_Ps2Dvd},
		{"BOOT", {{"SYSTEM.CNF", "BOOT = cdrom:\\SLUS_000.01;1\n"}}, false, CdvdDisc_Ps1Cd},
		{"neither, PSX.EXE not tried", {{"SYSTEM.CNF", "VMODE = NTSC\n"}, {"PSX.EXE", "x"}}, false, CdvdDisc_Illegal},
		{"PSX.EXE", {{"PSX.EXE", "x"}}, false, CdvdDisc_Ps1Cd},
		{"VIDEO_TS", {{"VIDEO_TS/VIDEO_TS.IFO", "ifo"}}, true, CdvdDisc_VideoDvd},
		{"no known file", {{"README.TXT", "x"}}, false, CdvdDisc_Illegal},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.what);
		// Sets the total back to the image's own size too, so a DVD case does not carry over to
		// the CD case after it.
		InsertFake(c.files);
		if (c.dvd)
			fake.totalSectors = 452850;
		EXPECT_EQ(c.type, cdvdDetectDiscType());
	}
}

TEST_F(CdvdSourceTest, SystemCnfOfAnyClaimedSizeIsReadAsAPrefix)
{
	// ZZZ.BIN adds 49 sectors to the image, so a read that goes past the end of SYSTEM.CNF still
	// finds data instead of the end of the image.
	const std::string made = MakeIsoImage(dir, "huge", {{"SYSTEM.CNF", "BOOT2 = cdrom0:\\GAME.ELF;1\n"},
		{"ZZZ.BIN", std::string(100000, 'z')}});
	std::vector<uint8_t> bytes = ReadBytesFile(made);
	const IsoInfoEntry cnf = IsoInfoListing(made).at("SYSTEM.CNF;1");
	// More than 40 sectors must follow from the file's start, or a read error could decide the
	// result in place of the claimed size.
	ASSERT_LT(cnf.extent, bytes.size() / 2048 - 40);
	// The record of SYSTEM.CNF claims 0xFFFFFFFF bytes.
	const std::string name = "SYSTEM.CNF;1";
	const auto at = std::search(bytes.begin(), bytes.end(), name.begin(), name.end());
	ASSERT_NE(bytes.end(), at);
	// In an ISO 9660 directory record the name starts at byte 33, so stepping back 33 bytes gives
	// the start of the record.
	const size_t record = size_t(at - bytes.begin()) - 33;
	// Bytes 10 to 17 hold the data length twice, little-endian then big-endian. Filling all eight
	// keeps both copies equal at 0xFFFFFFFF.
	std::fill(bytes.begin() + record + 10, bytes.begin() + record + 18, 0xFF);
	const std::string path = dir.File("huge.img");
	WriteBytesFile(path, bytes);
	InsertedIsoDisc disc(path);
	// Calls the file check directly, without the track table. The BOOT2 line lies at the very
	// start of the file, so a bounded prefix is enough to find it.
	EXPECT_EQ(CdvdDisc_Ps2Cd, cdvdDetectFileSystem(CdvdDisc_Cd));
}

TEST_F(CdvdSourceTest, AudioTracksMarkTheDiscKind)
{
	struct Case
	{
		const char* what;
		std::vector<IsoTreeFile> files;
		std::vector<FakeTrack> tracks;
		int type;
	};
	// With a total of 2000 sectors, track 2 runs from 1000 to 1500 and track 3 from 1500 to 2000,
	// hence the 500 sectors logged for each.
	const std::vector<FakeTrack> mixed = {{0, 0x41}, {1000, 0x01}, {1500, 0x01}};
	// Audio tracks change the answer: a data disc without a game becomes an audio CD here, where a
	// single data track gave an illegal disc. With no data track at all, the PS2 files on the
	// image no longer matter.
	const Case cases[] = {
		{"PS1 with audio", {{"SYSTEM.CNF", "BOOT = cdrom:\\SLUS_000.01;1\n"}}, mixed, CdvdDisc_Ps1CdAudio},
		{"PS2 CD with audio", ps2Files, mixed, CdvdDisc_Ps2CdAudio},
		{"data without a game", {{"README.TXT", "x"}}, mixed, CdvdDisc_AudioCd},
		{"audio only", ps2Files, {{0, 0x01}, {1000, 0x01}, {1500, 0x01}}, CdvdDisc_AudioCd},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.what);
		InsertFake(c.files);
		fake.first = 1;
		fake.last = 3;
		fake.tracks = c.tracks;
		// Well below the DVD limit, so the disc is judged as a CD.
		fake.totalSectors = 2000;
		ConsoleCapture console;
		EXPECT_EQ(c.type, cdvdDetectDiscType());
		EXPECT_TRUE(console.Contains(" * CDVD Disk Open: CD, 3 tracks (1 to 3):"));
		EXPECT_TRUE(console.Contains(" * * Track 2: Audio (500 sectors)"));
		EXPECT_TRUE(console.Contains(" * * Track 3: Audio (500 sectors)"));
	}
}

TEST_F(CdvdSourceTest, IsoSourceReadsByModeAndCountsNegativeSectorsFromTheEnd)
{
	const std::vector<uint8_t> iso = ReadBytesFile(MakeIsoImage(dir, "raw", ps2Files));
	const uint32_t blocks = static_cast<uint32_t>(iso.size() / 2048);
	// Blocks of 2448 bytes have room for every read mode, so one file serves as the expected data
	// for all of them.
	const std::vector<uint8_t> raw = WrapSectors(iso, 2448);
	const std::string path = dir.File("raw.img");
	WriteBytesFile(path, raw);
	ASSERT_EQ(0, cdvdIsoApi.open(path.c_str()));
	EXPECT_EQ(CdvdDisc_Ps2Cd, cdvdIsoApi.getDiskType());

	struct Case
	{
		int mode;
		// Where the mode's data begins inside the raw block. The first three modes end at byte
		// 2352 (12 + 2340, 24 + 2328); mode 3 stops after the 2048 user bytes.
		uint32_t offset;
		uint32_t size;
	};
	const Case modes[] = {{0, 0, 2352}, {1, 12, 2340}, {2, 24, 2328}, {3, 24, 2048}};
	for (const Case& c : modes)
	{
		SCOPED_TRACE(c.mode);
		// The two-step path, readTrack followed by getBuffer2, must deliver the same bytes as the
		// single readSector call below.
		ASSERT_EQ(0, cdvdIsoApi.readTrack(17, c.mode));
		std::vector<uint8_t> data(c.size);
		ASSERT_EQ(0, cdvdIsoApi.getBuffer2(data.data()));
		EXPECT_EQ(0, std::memcmp(data.data(), raw.data() + 17 * 2448 + c.offset, c.size));
		// Exactly the mode's size: a raw 2448-byte block must not spill over a 2352-byte buffer.
		std::vector<uint8_t> sector(c.size);
		ASSERT_EQ(0, cdvdIsoApi.readSector(sector.data(), 17, c.mode));
		EXPECT_EQ(data, sector);
	}

	// -1 is the last block; the count itself passes the range check but has no data.
	std::vector<uint8_t> data(2048);
	// Taken as -1 and counted back from the end, so it reads sector blocks - 1.
	ASSERT_EQ(0, cdvdIsoApi.readTrack(0xFFFFFFFFu, 3));
	cdvdIsoApi.getBuffer2(data.data());
	EXPECT_EQ(0, std::memcmp(data.data(), iso.data() + (blocks - 1) * 2048, 2048));
	{
		ConsoleCapture console;
		EXPECT_EQ(-1, cdvdIsoApi.readTrack(blocks, 3));
		EXPECT_TRUE(console.Contains("read error in _isoReadBlock."));
		cdvdIsoApi.getBuffer2(data.data());
		EXPECT_EQ(std::vector<uint8_t>(2048, 0), data);  // never the previous sector
		// The marker bytes show that the failed read writes the zeros itself, rather than leaving
		// a buffer that was already zero.
		std::fill(data.begin(), data.end(), 0xAA);
		EXPECT_EQ(-1, cdvdIsoApi.readSector(data.data(), blocks, 3));
		EXPECT_EQ(std::vector<uint8_t>(2048, 0), data);
		// The raw read too answers zeros after a sector it has read.
		std::vector<uint8_t> rawSector(2352);
		// A good read first, so that a stale sector would show up in the failing read after it.
		ASSERT_EQ(0, cdvdIsoApi.readSector(rawSector.data(), blocks - 1, CdvdRead_Raw2352));
		EXPECT_EQ(0, std::memcmp(rawSector.data(), raw.data() + (blocks - 1) * 2448, 2352));
		std::fill(rawSector.begin(), rawSector.end(), 0xAA);
		EXPECT_EQ(-1, cdvdIsoApi.readSector(rawSector.data(), blocks, CdvdRead_Raw2352));
		EXPECT_EQ(std::vector<uint8_t>(2352, 0), rawSector);
	}
	// One further is refused by the range check itself.
	EXPECT_EQ(-1, cdvdIsoApi.readTrack(blocks + 1, 3));

	CdvdTrackInfo td = {};
	cdvdIsoApi.getTD(0, &td);
	EXPECT_EQ(blocks, td.lsn);
	CdvdSubQ subq = {};
	// This is sector 13880. Adding 150 gives 14030 frames, or 3:07:05 at 75 frames a second, for
	// the track time; the disc time is another 150 frames on, 3:09:05. Each part is below ten, so
	// BCD and plain binary look the same.
	cdvdIsoApi.readSubQ(4500 * 3 + 75 * 7 + 5 - 150, &subq);
	EXPECT_EQ(0x03, subq.trackM);
	EXPECT_EQ(0x07, subq.trackS);
	EXPECT_EQ(0x05, subq.trackF);
	EXPECT_EQ(0x03, subq.discM);
	EXPECT_EQ(0x09, subq.discS);
	EXPECT_EQ(0x05, subq.discF);
	uint8_t toc[CdvdTocSize];
	EXPECT_EQ(0, cdvdIsoApi.getTOC(toc));
	// The CD form of the table; a DVD's begins with 0x04 or 0x24, as the second-layer test shows.
	EXPECT_EQ(0x41, toc[0]);
	EXPECT_EQ(0xA0, toc[2]);
}

TEST_F(CdvdSourceTest, IsoSourceOpenFailuresAreLogged)
{
	ConsoleCapture console;
	EXPECT_EQ(-1, cdvdIsoApi.open(nullptr));
	EXPECT_EQ(-1, cdvdIsoApi.open(""));
	EXPECT_TRUE(console.Contains("CDVDiso Error: No filename specified."));
	EXPECT_EQ(-1, cdvdIsoApi.open(dir.File("none.iso").c_str()));
	EXPECT_TRUE(console.Contains("CDVDiso Error: Failed loading  " + dir.File("none.iso")));
	EXPECT_EQ(-1, cdvdIsoApi.readTrack(0, 3));
	// Nothing is open after the failures above, so the call has to return before it touches its
	// output pointers.
	EXPECT_EQ(-1, cdvdIsoApi.getDualInfo(nullptr, nullptr));
}

TEST_F(CdvdSourceTest, SecondLayerIsSearchedCachedAndSearchedAgainWhenStale)
{
	// Starts at a value that is no valid answer, so an output that was never written cannot pass
	// for 0.
	int32_t dualType = -1;
	uint32_t start = 0;
	{
		// One block short of a dual-layer image: never searched.
		const std::string single = SparseDvd("single.iso", 2295103, -1);
		ConsoleCapture console;
		ASSERT_EQ(0, cdvdIsoApi.open(single.c_str()));
		ASSERT_EQ(0, cdvdIsoApi.getDualInfo(&dualType, &start));
		EXPECT_EQ(0, dualType);
		// Without a second layer, the start reported is the block count of the whole image.
		EXPECT_EQ(2295103u, start);
		EXPECT_FALSE(console.Contains("searching for layer1"));
		EXPECT_EQ(CdvdDisc_Ps2Dvd, cdvdIsoApi.getDiskType());
		uint8_t toc[CdvdTocSize];
		ASSERT_EQ(0, cdvdIsoApi.getTOC(toc));
		const uint8_t head[] = {0x04, 0x02, 0xF2, 0x00, 0x86, 0x72};
		EXPECT_EQ(0, std::memcmp(toc, head, sizeof(head)));
		EXPECT_EQ(0x03, toc[17]);
	}

	// Half of 2295104 is 1147552, already a multiple of 16, so mid is 1147552 and the second layer
	// goes to 1147584.
	const uint32_t mid = (2295104 / 2) & ~15u;
	const std::string dual = SparseDvd("dual.iso", 2295104, mid + 32);
	{
		ConsoleCapture console;
		ASSERT_EQ(0, cdvdIsoApi.open(dual.c_str()));
		ASSERT_EQ(0, cdvdIsoApi.getDualInfo(&dualType, &start));
		EXPECT_EQ(1, dualType);
		EXPECT_EQ(mid + 32, start);
		EXPECT_TRUE(console.Contains("CDVDiso: searching for layer1..."));
		EXPECT_TRUE(console.Contains(wxString::Format("CDVDiso: second layer found at sector 0x%8.8x", mid + 32).ToStdString()));
	}
	// The search stores its result as a decimal number in the settings folder, here =1147584.
	const std::string ini = ReadTextFile(dir.File("LayerBreakCache.ini"));
	EXPECT_NE(std::string::npos, ini.find("=" + std::to_string(mid + 32))) << ini;
	{
		ConsoleCapture console;
		ASSERT_EQ(0, cdvdIsoApi.open(dual.c_str()));
		ASSERT_EQ(0, cdvdIsoApi.getDualInfo(&dualType, &start));
		EXPECT_EQ(mid + 32, start);
		// Two log lines tell the paths apart: this one must appear, and the search's own message
		// must not.
		EXPECT_TRUE(console.Contains(wxString::Format("CDVDiso: loaded second layer from settings cache, sector=0x%8.8x", mid + 32).ToStdString()));
		EXPECT_FALSE(console.Contains("second layer found"));
		uint8_t toc[CdvdTocSize];
		ASSERT_EQ(0, cdvdIsoApi.getTOC(toc));
		// The first layer's last sector as the table counts it: the layer's length plus 0x30000,
		// minus 1. For 1147584 (0x1182C0) that is 0x1482BF, stored big-endian as 00 14 82 BF.
		const uint32_t end = mid + 32 + 0x2FFFF;
		const uint8_t head[] = {0x24, 0x02, 0xF2, 0x00, 0x41, 0x95};
		EXPECT_EQ(0, std::memcmp(toc, head, sizeof(head)));
		EXPECT_EQ(0x60, toc[14]);
		const uint8_t layerEnd[] = {uint8_t(end >> 24), uint8_t(end >> 16), uint8_t(end >> 8), uint8_t(end)};
		EXPECT_EQ(0, std::memcmp(toc + 20, layerEnd, 4));
	}

	// The same file with its second layer elsewhere: the cached sector is stale.
	cdvdIsoApi.close();
	SparseDvd("dual.iso", 2295104, mid - 48);
	{
		ConsoleCapture console;
		ASSERT_EQ(0, cdvdIsoApi.open(dual.c_str()));
		ASSERT_EQ(0, cdvdIsoApi.getDualInfo(&dualType, &start));
		// 1147504 lies before the middle, so together with the first search this covers both sides
		// of it. The old cached sector is now a hole without a descriptor, which is how it is
		// found to be stale.
		EXPECT_EQ(mid - 48, start);
		EXPECT_TRUE(console.Contains("CDVDiso: second layer info in the settings cache appears to be obsolete or invalid."));
		EXPECT_TRUE(console.Contains("second layer found"));
	}

	// A cached sector outside the image is stale without reading it.
	std::string outside = ReadTextFile(dir.File("LayerBreakCache.ini"));
	// 3000000 is past the image's 2295104 blocks.
	outside.replace(outside.find('=') + 1, std::string::npos, "3000000\n");
	WriteBytesFile(dir.File("LayerBreakCache.ini"), std::vector<uint8_t>(outside.begin(), outside.end()));
	{
		ConsoleCapture console;
		ASSERT_EQ(0, cdvdIsoApi.open(dual.c_str()));
		ASSERT_EQ(0, cdvdIsoApi.getDualInfo(&dualType, &start));
		EXPECT_EQ(mid - 48, start);
		EXPECT_TRUE(console.Contains("appears to be obsolete or invalid"));
		// That text would come from the range check of a read, so its absence shows the value was
		// rejected before any read was tried.
		EXPECT_FALSE(console.Contains("isoReadBlock: 3000000"));
	}
}

TEST_F(CdvdSourceTest, TheSecondLayerOfABlockDumpIsSoughtOnlyAmongItsSectors)
{
	// A dump of a dual-layer disc's first sectors, with or without the second layer's volume
	// descriptors: the search asks for none of the hundreds of thousands of sectors it lacks.
	Watchdog watchdog(60, "the layer search through a block dump");
	// Called for its side effect: it fills base, whose sectors become the entries of the dumps
	// below.
	SparseDvd("dvdbase.iso", 32, -1);
	const uint32_t blocks = 2295104;
	// 1147584, the position the sparse dual-layer image used first.
	const uint32_t layer1 = (blocks / 2 & ~15u) + 32;
	for (bool withLayer1 : {false, true})
	{
		SCOPED_TRACE(withLayer1);
		// The magic, then the block size 2048 as little-endian 00 08 00 00; the loop below appends
		// the block count and a zero offset to complete the 16-byte header.
		std::vector<uint8_t> bytes = {'B', 'D', 'V', '3', 0, 8, 0, 0};
		for (uint32_t value : {blocks, 0u})
			for (int i = 0; i < 4; ++i)
				bytes.push_back(static_cast<uint8_t>(value >> (8 * i)));
		// One dump entry: the sector number in four little-endian bytes, then its 2048 bytes of
		// data.
		auto entry = [&bytes](uint32_t sector, const uint8_t* data) {
			for (int i = 0; i < 4; ++i)
				bytes.push_back(static_cast<uint8_t>(sector >> (8 * i)));
			bytes.insert(bytes.end(), data, data + 2048);
		};
		for (uint32_t lsn = 0; lsn < base.size() / 2048; ++lsn)
			entry(lsn, base.data() + lsn * 2048);
		// A single copy of sector 16 is enough for the search to recognise the layer.
		if (withLayer1)
			entry(layer1, base.data() + 16 * 2048);
		const std::string path = dir.File(withLayer1 ? "dual.dump" : "first.dump");
		WriteBytesFile(path, bytes);
		ConsoleCapture console;
		ASSERT_EQ(0, cdvdIsoApi.open(path.c_str()));
		EXPECT_EQ(CdvdDisc_Ps2Dvd, cdvdIsoApi.getDiskType());
		int32_t dualType = -1;
		uint32_t start = 0;
		// The header claims a dual-layer size, so a dump without the second descriptor is reported
		// as a failure, not as a single-layer disc.
		EXPECT_EQ(withLayer1 ? 0 : -1, cdvdIsoApi.getDualInfo(&dualType, &start));
		if (withLayer1)
		{
			EXPECT_EQ(1, dualType);
			EXPECT_EQ(layer1, start);
		}
		else
		{
			EXPECT_TRUE(console.Contains("CDVDiso: Couldn't find second layer... ignoring"));
		}
		// Even one read of a sector missing from the dump would log this.
		EXPECT_FALSE(console.Contains("not found in dump"));
		cdvdIsoApi.close();
	}
}

TEST_F(CdvdSourceTest, EmptyDriveAnswersNoDisc)
{
	uint8_t buffer[2448];
	CdvdTrackInfo td;
	CdvdTrackNumbers tn;
	// An empty drive opens without a name; the failure only shows when something is read from it.
	EXPECT_EQ(0, cdvdNoDiscApi.open(nullptr));
	EXPECT_EQ(0, cdvdNoDiscApi.getDiskType());
	EXPECT_EQ(0, cdvdNoDiscApi.getTrayStatus());
	EXPECT_EQ(nullptr, cdvdNoDiscApi.getBuffer());
	EXPECT_EQ(-1, cdvdNoDiscApi.readTrack(16, 3));
	EXPECT_EQ(-1, cdvdNoDiscApi.readSector(buffer, 16, 3));
	EXPECT_EQ(-1, cdvdNoDiscApi.getTD(0, &td));
	EXPECT_EQ(-1, cdvdNoDiscApi.getTN(&tn));
	cdvdActiveApi = &cdvdNoDiscApi;
	// The public query goes through the active table, so the type 0 from above comes out as no
	// disc.
	EXPECT_EQ(CdvdDisc_None, cdvdGetDiscType());
}

TEST_F(CdvdSourceTest, OnlyTheFirstSelectionLeavesTheTrayClosed)
{
	ConsoleCapture console;
	cdvdSelectSource(CdvdSource_Iso);
	EXPECT_EQ(&cdvdIsoApi, cdvdActiveApi);
	EXPECT_FALSE(console.Contains("Open virtual disk tray"));
	cdvdSelectSource(CdvdSource_Plugin);
	EXPECT_EQ(&cdvdPluginApi, cdvdActiveApi);
	// The capture spans the whole test, so the counts add up: one after the second selection, two
	// after the third.
	EXPECT_EQ(1, console.Count("Open virtual disk tray"));
	cdvdSelectSource(CdvdSource_NoDisc);
	EXPECT_EQ(&cdvdNoDiscApi, cdvdActiveApi);
	EXPECT_EQ(CdvdSource_NoDisc, cdvdSourceKind);
	EXPECT_EQ(2, console.Count("Open virtual disk tray"));
}

TEST_F(CdvdSourceTest, OpenedSourceDumpsTheBlocksItReads)
{
	const std::string image = MakeIsoImage(dir, "game", ps2Files);
	const std::vector<uint8_t> iso = ReadBytesFile(image);
	const wxString savedCwd = wxGetCwd();
	// The dump file is created in the current directory, so this puts it in the temporary folder.
	ASSERT_TRUE(wxSetWorkingDirectory(wxString::FromUTF8(dir.Path().c_str())));
	// Must be set before the open, which is where the dump is started.
	emuConfig.options.Set(true, EmuOption_CdvdDumpBlocks);
	cdvdSourceFileNames[CdvdSource_Iso] = wxString::FromUTF8(image.c_str());
	cdvdSelectSource(CdvdSource_Iso);
	ConsoleCapture console;
	const bool opened = cdvdSourceOpen();
	// Restored before the result is asserted, so a failed open does not leave later tests in a
	// folder about to be deleted.
	wxSetWorkingDirectory(savedCwd);
	ASSERT_TRUE(opened);
	EXPECT_EQ(CdvdDisc_Ps2Cd, cdvdDiscTypeCache);
	ASSERT_TRUE(cdvdBlockDumpImage);
	const std::string dumpName = cdvdBlockDumpImage->fileName;
	// The 7 extra characters are the slash, the image's base name, a space and the opening
	// bracket.
	EXPECT_EQ(dir.Path() + "/game (", dumpName.substr(0, dir.Path().size() + 7));
	EXPECT_EQ(".dump", dumpName.substr(dumpName.size() - 5));

	// The dump begins after detection: its volume descriptor comes from a read of the game's.
	std::vector<uint8_t> data(2048);
	// Sector 16 takes the direct path and sector 20 the path by track read and fetch; both have to
	// end up in the dump.
	ASSERT_EQ(0, cdvdSourceReadSector(data.data(), 16));
	ASSERT_EQ(0, cdvdSourceReadTrack(20, 3));
	ASSERT_EQ(0, cdvdSourceFetchBuffer(data.data()));
	EXPECT_EQ(20u, cdvdLastReadSector);
	EXPECT_EQ(2048u, cdvdLastReadSize);
	// Closes the dump so it can be opened again for reading; clearing the pointer keeps TearDown
	// from releasing it twice.
	isoRelease(cdvdBlockDumpImage);
	cdvdBlockDumpImage = nullptr;
	cdvdIsoApi.close();

	// A CD's dump keeps 2448-byte blocks: the 2048 bytes read and zeros after them.
	std::unique_ptr<IsoImage, void (*)(IsoImage*)> dump(isoOpen(dumpName.c_str()), isoRelease);
	ASSERT_TRUE(dump);
	EXPECT_EQ(2448u, dump->blocksize);
	// The header carries the whole disc's block count, not the number of entries in the dump.
	EXPECT_EQ(iso.size() / 2048, dump->blocks);
	uint8_t buffer[IsoRawSectorSize];
	for (uint32_t lsn : {16u, 20u})
	{
		ASSERT_TRUE(isoReadBlock(buffer, dump.get(), lsn));
		EXPECT_EQ(0, std::memcmp(buffer, iso.data() + lsn * 2048, 2048)) << lsn;
		EXPECT_EQ(std::vector<uint8_t>(400, 0), std::vector<uint8_t>(buffer + 2048, buffer + 2448));
	}
}

TEST_F(CdvdSourceTest, CancelledAndFailedOpensAreReported)
{
	// Set directly, because cdvdSelectSource would install the real plug-in table instead of the
	// fake one.
	cdvdActiveApi = &fakeApi;
	cdvdSourceKind = CdvdSource_Plugin;
	// A positive result means the user cancelled and is thrown as an event; the -1 below is an
	// ordinary failure and returns false.
	fake.openResult = 1;
	try
	{
		cdvdSourceOpen();
		ADD_FAILURE() << "no cancel";
	}
	catch (const Exception::CancelEvent& ex)
	{
		EXPECT_EQ(wxString(L"User canceled the CDVD plugin's open dialog."), ex.diagnosticMsg);
	}
	fake.openResult = -1;
	EXPECT_FALSE(cdvdSourceOpen());
	EXPECT_EQ(-1, cdvdDiscTypeCache);

	// The plug-in source without a bound library.
	cdvdSelectSource(CdvdSource_Plugin);
	// Now the real plug-in table is active, and the open must report failure without throwing.
	EXPECT_FALSE(cdvdSourceOpen());
}

// The built-in replacements for entries a library omits, reached through the entry points of
// minimal libraries; the CDVD ones run against a fake disc source.
#include "PluginTestSupport.h"

#include "ConsoleCapture.h"

#include <array>
#include <cstring>

namespace
{
	// Loads minimal plug-in libraries and checks the entry points they omit: some get a working
	// substitute, others stay null and must be tested before a call. Constructing a PluginStatus
	// binds a library to the global entries, so that comes before any call through them. The log
	// shows what reaches a library, the console what a substitute prints. For CDVD, calls enter
	// through cdvdPluginApi and the fallbacks reach the disc through cdvdActiveApi, which points
	// at a fake whose static state is reset before a test.
	class PluginFallbackTest : public testing::Test
	{
	protected:
		PluginCallLog log;
		ConsoleCapture console;

		static std::string Minimal(const char* prefix) { return TestPluginPath(prefix, "minimal"); }
	};
}

TEST_F(PluginFallbackTest, GsWithoutItsOwnEntriesLogsMessagesAndNamesItselfGS)
{
	PluginStatus gs(PluginId_GS, Text(Minimal("GS")));
	for (void* optional : {EntryAddress(GSopen2), EntryAddress(GSreset), EntryAddress(GSsetupRecording),
			 EntryAddress(GSmakeSnapshot2), EntryAddress(GSgifSoftReset), EntryAddress(GSreadFIFO)})
		EXPECT_EQ(nullptr, optional);

	GSprintf(10, "Saving state to slot %d (%s)", 3, "ok");
	// Longer than the message limit: of 600 characters, 511 reach the console, still as a single
	// line.
	const std::string longText(600, 'x');
	GSprintf(10, "%s", longText.c_str());
	const std::vector<std::string> lines = console.Lines();
	ASSERT_EQ(2u, lines.size());
	EXPECT_EQ("Saving state to slot 3 (ok)", lines[0]);
	EXPECT_EQ(std::string(511, 'x'), lines[1]);

	char title[GsTitleInfoSize];
	// The fill value exposes overruns: "GS" and its terminator take title[0] to title[2], so
	// title[3] must keep 0x55.
	std::memset(title, 0x55, sizeof(title));
	GSgetTitleInfo(title);
	EXPECT_STREQ("GS", title);
	EXPECT_EQ(0x55, title[3]);

	// The rest do nothing and reach nothing of the library.
	log.Clear();
	GSmakeSnapshot("/nonexistent");
	GSirqCallback(nullptr);
	GSsetGameCRC(0x12345678, 0);
	GSsetFrameSkip(1);
	GSsetVsync(1);
	GSsetExclusive(1);
	GSchangeSaveState(1, "state");
	EXPECT_TRUE(log.Lines().empty());
}

TEST_F(PluginFallbackTest, PadWithoutMultitapReportsNoSlots)
{
	PluginStatus pad(PluginId_PAD, Text(Minimal("PAD")));
	EXPECT_EQ(nullptr, PADupdate);
	for (u8 port = 1; port <= 2; ++port)
	{
		// Ports and slots count from 1. The fallback answers 0 even for slot 1, where a full
		// library reports a pad.
		for (u8 slot = 1; slot <= 4; ++slot)
			EXPECT_EQ(0, PADsetSlot(port, slot));
		EXPECT_EQ(0, PADqueryMtap(port));
	}

	// The full null PAD answers with its own entries: a pad in the first slot only.
	PluginStatus full(PluginId_PAD, Text(TestPluginPath("PAD", "recording")));
	// The second load rebinds the global entries while the first PluginStatus is still alive, so
	// this call reaches the recording library.
	EXPECT_EQ(1, PADsetSlot(1, 1));
	EXPECT_EQ(0, PADsetSlot(1, 2));
}

TEST_F(PluginFallbackTest, Spu2WithoutResetWritesBothCoreAttributes)
{
	PluginStatus spu2(PluginId_SPU2, Text(Minimal("SPU2")));
	for (void* optional : {EntryAddress(SPU2setClockPtr), EntryAddress(SPU2async), EntryAddress(SPU2WriteMemAddr),
			 EntryAddress(SPU2setDMABaseAddr), EntryAddress(SPU2setupRecording)})
		EXPECT_EQ(nullptr, optional);

	log.Clear();
	SPU2reset();
	// One write per core, the registers 0x400 apart; comparing whole vectors also fixes their
	// order and rules out further calls.
	const std::vector<std::string> expected = {"SPU2write 0x1f90019a 0x8000", "SPU2write 0x1f90059a 0x8000"};
	EXPECT_EQ(expected, log.Lines());
}

TEST_F(PluginFallbackTest, UsbWithoutAsyncLeavesItNull)
{
	PluginStatus usb(PluginId_USB, Text(Minimal("USB")));
	EXPECT_EQ(nullptr, USBasync);
	EXPECT_NE(nullptr, USBirqHandler);
}

namespace
{
	// A fake disc source: sector n of the disc holds bytes (n + offset) & 0xff.
	struct FakeDisc
	{
		// Static because the callbacks are plain function pointers with no context argument;
		// values therefore outlive a test unless SetUp resets them.
		static inline int readTrackResult = 0;
		static inline std::vector<std::pair<u32, int>> readTracks;
		static inline bool hasData = true;
		static inline std::array<u8, 2352> data;
		static inline int tocResult = 0;
		static inline std::array<u8, CdvdTocSize> toc;

		static s32 PS2E_CALLBACK ReadTrack(u32 lsn, int mode)
		{
			readTracks.push_back({lsn, mode});
			// The buffer is filled even when readTrackResult reports a failure, so only the return
			// code tells the caller not to use it.
			for (size_t i = 0; i < data.size(); ++i)
				data[i] = u8(lsn + i);
			return readTrackResult;
		}

		static u8* PS2E_CALLBACK GetBuffer() { return hasData ? data.data() : nullptr; }

		static s32 PS2E_CALLBACK GetTOC(u8* buffer)
		{
			std::memcpy(buffer, toc.data(), toc.size());
			return tocResult;
		}
	};

	class CdvdFallbackTest : public PluginFallbackTest
	{
	protected:
		std::unique_ptr<PluginStatus> cdvd;
		CdvdSourceApi fake = {};
		// Taken at construction, before SetUp redirects the pointer.
		CdvdSourceApi* savedActive = cdvdActiveApi;

		void SetUp() override
		{
			PluginFallbackTest::SetUp();
			// Must precede the copy of cdvdPluginApi below, which would otherwise miss the
			// fallbacks bound by loading.
			cdvd = std::make_unique<PluginStatus>(PluginId_CDVD, Text(Minimal("CDVD")));
			// The fake answers reads and the table of contents; its getBuffer2 is the plug-in
			// table's fallback, so a sector read goes through both fallbacks.
			fake = cdvdPluginApi;
			fake.readTrack = FakeDisc::ReadTrack;
			fake.getBuffer = FakeDisc::GetBuffer;
			fake.getTOC = FakeDisc::GetTOC;
			cdvdActiveApi = &fake;
			FakeDisc::readTrackResult = 0;
			FakeDisc::readTracks.clear();
			FakeDisc::hasData = true;
			FakeDisc::tocResult = 0;
			FakeDisc::toc.fill(0);
			cdvdLastReadSize = 2048;
		}

		void TearDown() override
		{
			// The fake table is a member of this fixture, so the global pointer must leave it
			// before the fixture is destroyed.
			cdvdActiveApi = savedActive;
			PluginFallbackTest::TearDown();
		}
	};
}

TEST_F(CdvdFallbackTest, ReadSectorCopiesTheBlockSizeOfItsMode)
{
	struct Case
	{
		int mode;
		u32 bytes;   // copied; the rest of the buffer stays
	};
	// Modes outside 0 to 3 read as 2352 bytes. The repeated modes make the size grow again after
	// 2048 and shrink again after 2352, so a size kept from the previous read fails.
	const Case cases[] = {{0, 2352}, {1, 2340}, {2, 2328}, {3, 2048}, {0, 2352}, {7, 2352}, {-1, 2352}, {3, 2048}};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.mode);
		std::array<u8, 2400> buffer;
		buffer.fill(0xee);
		// Neighbouring cases get different sectors, for example 1003 for mode 3 and then 1000 for
		// mode 0, so a stale cdvdLastReadSector is noticed.
		const u32 lsn = 1000 + c.mode;
		FakeDisc::readTracks.clear();
		ASSERT_EQ(0, cdvdPluginApi.readSector(buffer.data(), lsn, c.mode));
		ASSERT_EQ(1u, FakeDisc::readTracks.size());
		EXPECT_EQ(lsn, FakeDisc::readTracks[0].first);
		EXPECT_EQ(c.mode, FakeDisc::readTracks[0].second);
		EXPECT_EQ(lsn, cdvdLastReadSector);
		EXPECT_EQ(c.bytes, cdvdLastReadSize);
		EXPECT_EQ(0, std::memcmp(buffer.data(), FakeDisc::data.data(), c.bytes));
		// The buffer is larger than the biggest block, so this index is valid for mode 0 too. In
		// mode 1 the source byte here is (1001 + 2340) & 0xff = 13, so copying one byte too many
		// would overwrite the 0xee.
		EXPECT_EQ(0xee, buffer[c.bytes]);
	}
}

TEST_F(CdvdFallbackTest, ReadFailuresAreReported)
{
	std::array<u8, 2352> buffer;
	buffer.fill(0xee);

	FakeDisc::readTrackResult = -1;
	EXPECT_EQ(-1, cdvdPluginApi.readSector(buffer.data(), 16, 3));
	EXPECT_EQ(0xee, buffer[0]);

	FakeDisc::readTrackResult = 0;
	FakeDisc::hasData = false;
	// The read itself succeeds here; the missing data gives -2, the same code getBuffer2 returns
	// when called directly.
	EXPECT_EQ(-2, cdvdPluginApi.readSector(buffer.data(), 16, 3));
	EXPECT_EQ(-2, cdvdPluginApi.getBuffer2(buffer.data()));
	EXPECT_EQ(0xee, buffer[0]);
}

TEST_F(CdvdFallbackTest, DualInfoComesFromTheTableOfContents)
{
	struct Case
	{
		u8 byte14;
		std::array<u8, 3> start21;
		std::array<u8, 3> start25;
		s32 type;
		u32 layer1Start;
	};
	// The start is a big-endian 24-bit number less 0x2ffff, so 03 00 00 gives 1. Types 0 and 1
	// take it from byte 21, type 2 from byte 25; 09 99 99 is a decoy in the field to be ignored.
	const Case cases[] = {
		{0x70, {0x00, 0x00, 0x00}, {0x03, 0x00, 0x00}, 2, 1},              // opposite track path
		{0x20, {0x03, 0x00, 0x00}, {0x09, 0x99, 0x99}, 1, 1},              // parallel track path
		{0x20, {0x23, 0x45, 0x67}, {0, 0, 0}, 1, 0x234567 - 0x2ffff},
		{0x30, {0, 0, 0}, {0x20, 0x00, 0x00}, 2, 0x200000 - 0x2ffff},
		{0x10, {0x03, 0x00, 0x01}, {0x09, 0x99, 0x99}, 0, 2},              // single layer
		{0x00, {0x03, 0x00, 0x05}, {0, 0, 0}, 0, 6},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(int(c.byte14));
		FakeDisc::toc.fill(0);
		FakeDisc::toc[14] = c.byte14;
		std::memcpy(&FakeDisc::toc[21], c.start21.data(), 3);
		std::memcpy(&FakeDisc::toc[25], c.start25.data(), 3);
		// Values no case expects, so an output left unwritten fails the comparison.
		s32 type = -5;
		u32 start = 0xdeadbeef;
		EXPECT_EQ(0, cdvdPluginApi.getDualInfo(&type, &start));
		EXPECT_EQ(c.type, type);
		EXPECT_EQ(c.layer1Start, start);
	}
}

TEST_F(CdvdFallbackTest, DualInfoWithoutTableOfContentsFailsAsSingleLayer)
{
	// This byte would give type 2 if decoded. The fake copies the table even when it fails, so the
	// zeros below show that the result code decides.
	FakeDisc::toc[14] = 0x70;
	FakeDisc::tocResult = -1;
	s32 type = -5;
	u32 start = 0xdeadbeef;
	EXPECT_EQ(-1, cdvdPluginApi.getDualInfo(&type, &start));
	EXPECT_EQ(0, type);
	EXPECT_EQ(0u, start);
}

TEST_F(CdvdFallbackTest, NewDiskCallbackIsAcceptedAndIgnored)
{
	log.Clear();
	cdvdPluginApi.newDiskCB(nullptr);
	EXPECT_TRUE(log.Lines().empty());
	EXPECT_TRUE(FakeDisc::readTracks.empty());
}

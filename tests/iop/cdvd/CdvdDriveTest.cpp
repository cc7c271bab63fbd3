// The CDVD drive: read timing and the seek table by hand-computed cycles, sectors delivered by
// DMA channel 3 from real ISO images and from fake sources (layer IDs, retries, short blocks,
// "not ready"), the break, the tray and the clock, the savestate section and disc changes.
#include "ConsoleCapture.h"
#include "IopGuestMachine.h"
#include "DamagedState.h"
#include "IsoBuilder.h"
#include "MachineMemory.h"
#include "PluginTestSupport.h"
#include "Watchdog.h"

#include "iop/cdvd/CdvdDrive.h"
#include "iop/IopHw.h"
#include "iop/IopMemory.h"
#include "iop/R3000.h"
#include "iop/cdvd/CdromState.h"
#include "iop/cdvd/CdvdSource.h"
#include "ee/Gs.h"
#include "System/EmuConfig.h"
#include "System/Plugins.h"
#include "System/SaveState.h"
#include "Utilities/CoreExceptions.h"
#include "Utilities/HostDynamicLibrary.h"
#include "Utilities/HostTimer.h"
#include "Utilities/SafeArray.h"

#include <gtest/gtest.h>

#include <cstring>
#include <thread>

namespace
{
	// Registers of DMA channel 3. The tests use the block size in words in the low half of BCR,
	// the block count in its high half, and bit 24 of CHCR as the busy bit.
	const u32 DMA3_MADR = 0x1f8010b0;
	const u32 DMA3_BCR = 0x1f8010b4;
	const u32 DMA3_CHCR = 0x1f8010b8;

	// A source whose sectors are a pattern of their number; the test sets its answers.
	struct FakeSource
	{
		int32_t dualType = 0;
		uint32_t layer1Start = 0;
		int32_t readAnswer = 0;
		int32_t bufferAnswer = 0;
		// A negative count is never decremented, so FakeGetBuffer2 then answers -2 for ever.
		int notReadyAnswers = 0;  // -2 this many times before bufferAnswer
		uint32_t lastLsn = 0;
		int readTracks = 0;
		int fetches = 0;
	} fake;

	// 13 x 256 is a multiple of 256, so without the i >> 8 term the pattern would repeat every 256
	// bytes and a shifted copy could pass. Byte 5 of sector 40 is 280 + 65 + 0 = 345, which is 89
	// as a byte.
	uint8_t PatternByte(uint32_t lsn, uint32_t i) { return static_cast<uint8_t>(lsn * 7 + i * 13 + (i >> 8)); }

	// The sector and the call are recorded before the answer is given, so failed reads count in
	// readTracks too.
	int32_t PS2E_CALLBACK FakeReadTrack(uint32_t lsn, int)
	{
		fake.lastLsn = lsn;
		fake.readTracks++;
		return fake.readAnswer;
	}
	int32_t PS2E_CALLBACK FakeGetBuffer2(uint8_t* buffer)
	{
		fake.fetches++;
		if (fake.notReadyAnswers > 0 || fake.notReadyAnswers < 0)
		{
			if (fake.notReadyAnswers > 0)
				fake.notReadyAnswers--;
			return -2;
		}
		// The bytes come from lastLsn, so the data shows which sector was asked for last. The
		// buffer is left untouched on a failure. 2368 bytes covers the largest block size the
		// tests use.
		if (fake.bufferAnswer == 0)
			for (uint32_t i = 0; i < 2368; i++)
				buffer[i] = PatternByte(fake.lastLsn, i);
		return fake.bufferAnswer;
	}
	int32_t PS2E_CALLBACK FakeGetDualInfo(int32_t* dualType, uint32_t* layer1Start)
	{
		*dualType = fake.dualType;
		*layer1Start = fake.layer1Start;
		return 0;
	}

	CdvdSourceApi fakeApi;

	class CdvdDriveTest : public testing::Test
	{
	protected:
		void SetUp() override
		{
			MachineMemory::Reset();
			psxCpuReset();
			savedActive = cdvdActiveApi;
			fake = FakeSource();
			// The fake starts as a copy of the empty drive, so the entries not replaced below keep
			// its answers.
			fakeApi = cdvdNoDiscApi;
			fakeApi.readTrack = FakeReadTrack;
			fakeApi.getBuffer2 = FakeGetBuffer2;
			fakeApi.getDualInfo = FakeGetDualInfo;
			cdvdActiveApi = &fakeApi;
			cdvdBlockDumpImage = nullptr;
			emuConfig.speedhacks.Set(false, Speedhack_fastCDVD);
			gsVideoMode = 0;
		}
		// The drive, the active source and the speed hack are globals, so what a test changes is
		// put back here for the tests that follow.
		void TearDown() override
		{
			cdvdActiveApi = savedActive;
			// Five seconds in host timer ticks; the timeout test sets this to 0.
			cdvdNotReadyTimeoutTicks = 5 * static_cast<s64>(hostTickRate);
			emuConfig.speedhacks.Set(false, Speedhack_fastCDVD);
			gsVideoMode = 0;
			iopRegs.pendingEvents = 0;
		}

		// Each write to register 0x05 appends one byte to the drive's parameter list, so the order
		// of the bytes is the order of the parameters.
		static void Params(std::initializer_list<u8> bytes)
		{
			for (u8 b : bytes)
				cdvdRegWrite8(0x05, b);
		}
		// Sector, count, retry limit, spindle, mode: the read commands' parameters.
		static void ReadParams(u32 sector, u32 count, u8 retries = 1, u8 spindle = 0, u8 mode = 0)
		{
			// Eleven bytes: sector and count as four bytes each, lowest first, then the three
			// single-byte parameters.
			Params({u8(sector), u8(sector >> 8), u8(sector >> 16), u8(sector >> 24), u8(count), u8(count >> 8),
				u8(count >> 16), u8(count >> 24), retries, spindle, mode});
		}
		// The room offered is blockWords x 4 x blocks bytes: 512 words and 3 blocks hold three
		// 2048-byte sectors. The CHCR value has bit 24 set, which the tests later expect to be
		// cleared when the channel completes.
		static void ArmDma(u32 madr, u32 blockWords, u32 blocks)
		{
			iopHwStore<u32>(DMA3_MADR, madr);
			iopHwStore<u32>(DMA3_BCR, (blocks << 16) | blockWords);
			iopHwStore<u32>(DMA3_CHCR, 0x41000200);
		}
		static bool Pending(IopEventId id) { return (iopRegs.pendingEvents >> id) & 1; }
		// The pending event's delay; the event is taken off, as the event test does before its handler.
		static u32 Take(IopEventId id)
		{
			// This expectation does not stop the test, so a missing event still returns whatever
			// delay was last stored.
			EXPECT_TRUE(Pending(id)) << id;
			iopRegs.pendingEvents &= ~(1u << id);
			return iopRegs.eventDelta[id];
		}
		// Runs read interrupts until the read completes; the delays between them.
		static std::vector<u32> RunRead(int limit = 100)
		{
			std::vector<u32> delays;
			while (Pending(IopEvent_CdvdRead) && limit-- > 0)
			{
				delays.push_back(Take(IopEvent_CdvdRead));
				cdvdReadInterrupt();
			}
			return delays;
		}

		CdvdSourceApi* savedActive = nullptr;
	};
}

// The first checks look at the state SetUp left after psxCpuReset, which resets the drive along
// with the IOP.
TEST_F(CdvdDriveTest, ResetGivesTheDriveItsIdleStateAndAJapaneseClock)
{
	EXPECT_EQ(0x4E, cdvdState.ready);
	EXPECT_EQ(0x40, cdvdState.sStatus);
	EXPECT_EQ(4u, cdvdState.speed);
	EXPECT_EQ(2064u, cdvdState.blockSize);
	EXPECT_EQ(11610u, cdvdState.readTime);
	EXPECT_EQ(0, cdvdState.spinning);
	EXPECT_TRUE(cdvdClockIsValid(cdvdState));

	// The whole clock read as UTC+9 is a moment between the host times taken around the reset.
	const std::time_t before = std::time(nullptr);
	cdvdReset();
	const std::time_t after = std::time(nullptr);
	std::tm clock = {};
	// The drive counts years from 2000 and std::tm from 1900, hence the 100; tm_mon starts at 0,
	// hence the month less one.
	clock.tm_year = cdvdState.year + 100;
	clock.tm_mon = cdvdState.month - 1;
	clock.tm_mday = cdvdState.day;
	clock.tm_hour = cdvdState.hour;
	clock.tm_min = cdvdState.minute;
	clock.tm_sec = cdvdState.second;
	// timegm takes the fields as UTC, so nine hours are subtracted to turn the Japanese time into
	// the real moment. The result does not depend on the host's time zone.
	const std::time_t moment = timegm(&clock) - 9 * 3600;
	EXPECT_LE(before, moment);
	EXPECT_GE(after, moment);
}

// A short seek costs the distance times readTime, with one readTime as the least. CD distances 8
// to 4370 and DVD distances 16 to 14763 cost 1,105,920 cycles, which is 30 ms at 36,864,000 Hz;
// longer ones cost 100 ms. The cases sit on both sides of each limit, and sector 93 shows that
// direction does not matter.
TEST_F(CdvdDriveTest, SeekTimesFollowTheDistanceTable)
{
	// The disc spins up first.
	EXPECT_EQ(12288000u, cdvdStartSeek(100, false));
	EXPECT_EQ(1, cdvdState.spinning);

	struct Case
	{
		u32 target;
		bool dvd;
		u32 cycles;  // with readTime 11,610
	} cases[] = {
		{100, false, 11610},
		{107, false, 7 * 11610},
		{93, false, 7 * 11610},
		{108, false, 1105920},
		{100 + 4370, false, 1105920},
		{100 + 4371, false, 3686400},
		{115, true, 15 * 11610},
		{116, true, 1105920},
		{100 + 14763, true, 1105920},
		{100 + 14764, true, 3686400},
	};
	for (const Case& c : cases)
	{
		// Each case starts again with the head at sector 100 and the seek phase open, so no result
		// carries over from the case before.
		cdvdState.sector = 100;
		cdvdState.readTime = 11610;
		cdvdState.readDone = 0;
		EXPECT_EQ(c.cycles, cdvdStartSeek(c.target, c.dvd)) << c.target << (c.dvd ? " dvd" : " cd");
		EXPECT_EQ(c.target, cdvdState.seekSector);
		// Only a seek to the head's own sector ends the seek phase at once.
		EXPECT_EQ(c.target == 100 ? 1u : 0u, cdvdState.readDone) << c.target;
		EXPECT_EQ(c.target == 100 ? 10 : 0, cdvdState.status) << c.target;
	}
}

// The time is blockSize x 36,864,000 divided by the byte rate, which is 307,200 per speed step for
// CD and 1,638,400 for DVD. A 2352-byte block at 1x takes 2352 x 120 = 282,240 cycles.
TEST_F(CdvdDriveTest, ReadTimeFollowsBlockSizeAndSpeed)
{
	struct Case
	{
		u32 blockSize, speed;
		bool dvd;
		u32 readTime;
	} cases[] = {
		{2064, 4, true, 11610},   // 2064 x 36,864,000 / 6,553,600
		{2048, 24, false, 10240}, // 2048 x 36,864,000 / 7,372,800
		{2352, 1, false, 282240},
		{2368, 12, false, 23680},
	};
	for (const Case& c : cases)
	{
		cdvdState.blockSize = c.blockSize;
		cdvdState.speed = c.speed;
		cdvdSetReadTime(c.dvd);
		EXPECT_EQ(c.readTime, cdvdState.readTime) << c.blockSize << " x" << c.speed;
	}
}

TEST_F(CdvdDriveTest, CdReadDeliversTheImagesSectorsAndCompletes)
{
	TempDir dir;
	std::string content(3 * 2048, '\0');
	// The i >> 11 term is the sector's index within the file. Without it the three sectors would
	// be identical and a read in the wrong order would pass.
	for (size_t i = 0; i < content.size(); i++)
		content[i] = static_cast<char>(i * 31 + (i >> 11));
	const std::string image = MakeIsoImage(dir, "read", {{"DATA.BIN", content}});
	const u32 extent = IsoInfoListing(image).at("DATA.BIN;1").extent;
	InsertedIsoDisc disc(image);

	// Three blocks of 512 words are exactly the three sectors of the read, so the channel runs out
	// together with the read.
	ArmDma(0x10000, 512, 3);
	ReadParams(extent, 3);
	// Command 0x06 with spindle and mode 0 selects 24x and 2048-byte blocks, which gives the
	// 10,240 cycles expected below.
	cdvdRegWrite8(0x04, 0x06);
	EXPECT_EQ(24u, cdvdState.speed);
	EXPECT_EQ(2048u, cdvdState.blockSize);
	EXPECT_EQ(0, cdvdRegRead8(0x05)) << "busy";

	const std::vector<u32> delays = RunRead();
	// Spin-up, then one readTime per sector (2048 bytes at 24x).
	ASSERT_EQ(4u, delays.size());
	EXPECT_EQ(12288000u, delays[0]);
	for (int i = 1; i < 4; i++)
		EXPECT_EQ(10240u, delays[i]) << i;

	EXPECT_EQ(0, std::memcmp(iopRam + 0x10000, content.data(), content.size()));
	// The channel registers show the progress: the address has moved past the last byte, the block
	// count is 0 and the busy bit is clear.
	EXPECT_EQ(0x10000u + 3 * 2048, iopHwLoad<u32>(DMA3_MADR));
	EXPECT_EQ(0u, iopHwLoad<u32>(DMA3_BCR) >> 16);
	EXPECT_EQ(0u, iopHwLoad<u32>(DMA3_CHCR) & (1u << 24));
	EXPECT_EQ(0x4E, cdvdState.ready);
	// Bit 1 of intrReason marks the completion inside the drive; bit 2 of I_STAT, checked next, is
	// the interrupt line raised to the IOP.
	EXPECT_EQ(2, cdvdState.intrReason & 2);
	EXPECT_EQ(4u, iopHwLoad<u32>(IOP_HW_I_STAT) & 4);
	EXPECT_EQ(extent + 3, cdvdState.sector);

	// The guest clears the completion bit through register 0x08.
	cdvdRegWrite8(0x08, 2);
	// Writing 2 to the register clears that bit, so the value written is a mask of the bits to
	// acknowledge.
	EXPECT_EQ(0, cdvdState.intrReason & 2);
}

TEST_F(CdvdDriveTest, ReadOfTheHeadsSectorSkipsTheSeekAndFastCdvdTakes3000Cycles)
{
	cdvdState.spinning = 1;
	cdvdState.sector = 40;
	ArmDma(0x2000, 512, 1);
	ReadParams(40, 1);
	cdvdRegWrite8(0x04, 0x06);
	EXPECT_EQ(10240u, Take(IopEvent_CdvdRead)) << "d = 0: one readTime";
	// The seek phase is already over when the command is given, so the first interrupt delivers
	// the sector instead of only ending the seek.
	EXPECT_EQ(1u, cdvdState.readDone);
	cdvdReadInterrupt();
	EXPECT_EQ(0x4E, cdvdState.ready);
	EXPECT_EQ(PatternByte(40, 5), iopRam[0x2005]);

	// The head now stands at 41. Sector 1000 is 959 sectors away and would cost 1,105,920 cycles
	// without the speed hack.
	emuConfig.speedhacks.Set(true, Speedhack_fastCDVD);
	ArmDma(0x2000, 512, 1);
	ReadParams(1000, 1);
	cdvdRegWrite8(0x04, 0x06);
	EXPECT_EQ(3000u, Take(IopEvent_CdvdRead));
}

// A DVD sector arrives as 2064 bytes: a 12-byte header, 2048 bytes of data and 4 closing bytes.
// Header byte 0 is 0x20 on layer 0 and 0x21 on layer 1; the next three hold the sector within its
// layer plus 0x30000, highest byte first. Sector 501 with layer 1 starting at 500 gives 1 +
// 0x30000, so 21 03 00 01.
TEST_F(CdvdDriveTest, DvdSectorsCarryTheirLayerIds)
{
	struct Case
	{
		int32_t dualType;
		uint32_t layer1Start;
		u32 sector;
		u8 id[4];
	} cases[] = {
		{0, 0, 5, {0x20, 0x03, 0x00, 0x05}},
		{1, 1000000, 999999, {0x20, 0x12, 0x42, 0x3F}},  // 999999 + 0x30000 = 0x12423F
		{1, 1000000, 1000000, {0x21, 0x03, 0x00, 0x00}},
		{1, 1000000, 1000001, {0x21, 0x03, 0x00, 0x01}},
		{2, 500, 501, {0x21, 0x03, 0x00, 0x01}},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.sector);
		fake.dualType = c.dualType;
		fake.layer1Start = c.layer1Start;
		cdvdState.spinning = 1;
		cdvdState.sector = c.sector;
		// The filler shows that the zero bytes of the header and the tail were really written, and
		// that the byte after the sector was not.
		std::memset(iopRam + 0x4000, 0xAA, 2100);
		// 516 words are 2064 bytes, the full DVD block.
		ArmDma(0x4000, 516, 1);
		ReadParams(c.sector, 1);
		cdvdRegWrite8(0x04, 0x08);
		EXPECT_EQ(2064u, cdvdState.blockSize);
		RunRead();
		EXPECT_EQ(0, std::memcmp(iopRam + 0x4000, c.id, 4));
		for (int i = 4; i < 12; i++)
			EXPECT_EQ(0, iopRam[0x4000 + i]) << i;
		// The source puts the user data at the start of its buffer, and the drive places it behind
		// the 12-byte header.
		EXPECT_EQ(PatternByte(c.sector, 0), iopRam[0x4000 + 12]);
		EXPECT_EQ(PatternByte(c.sector, 2047), iopRam[0x4000 + 12 + 2047]);
		for (int i = 2060; i < 2064; i++)
			EXPECT_EQ(0, iopRam[0x4000 + i]) << i;
		EXPECT_EQ(0xAA, iopRam[0x4000 + 2064]) << "nothing past the sector";
	}
}

// The registers give minute, second and frame in BCD, with 75 frames to a second and 150 frames
// added to the sector. Sector 4400 becomes 4550 = 60 x 75 + 50, which is 1:00:50; sector 0 becomes
// 0:02:00.
TEST_F(CdvdDriveTest, SectorPositionRegistersAnswerBcdTime)
{
	cdvdState.sector = 4400;
	EXPECT_EQ(0x01, cdvdRegRead8(0x0C));
	EXPECT_EQ(0x00, cdvdRegRead8(0x0D));
	EXPECT_EQ(0x50, cdvdRegRead8(0x0E));
	cdvdState.sector = 0;
	EXPECT_EQ(0x00, cdvdRegRead8(0x0C));
	EXPECT_EQ(0x02, cdvdRegRead8(0x0D));
	EXPECT_EQ(0x00, cdvdRegRead8(0x0E));
}

// The retry parameter counts the repeats after the first read, and 0 stands for 256. The error is
// printed once, after the last retry.
TEST_F(CdvdDriveTest, FailedReadsRetryUpToTheLimitThenReportTheError)
{
	struct Case
	{
		u8 param;
		u32 retries;
	} cases[] = {{0, 256}, {1, 1}, {5, 5}};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.param);
		ConsoleCapture console;
		fake.readAnswer = -1;
		fake.readTracks = 0;
		cdvdState.spinning = 1;
		cdvdState.sector = 7;
		ArmDma(0x2000, 512, 1);
		ReadParams(7, 1, c.param);
		cdvdRegWrite8(0x04, 0x06);
		EXPECT_EQ(c.retries, cdvdState.retryLimit);
		// The parameter 0 case makes 257 reads, more than the default limit of 100 interrupts
		// would allow.
		RunRead(400);
		EXPECT_EQ(static_cast<int>(c.retries) + 1, fake.readTracks) << "the first read and the retries";
		EXPECT_EQ(1, console.Count("CDVD READ ERROR, sector = 0x00000007"));
		EXPECT_NE(0x4E, cdvdState.ready) << "the read stays unfinished";
	}
}

TEST_F(CdvdDriveTest, TheNullPluginsReadsFailUntilTheReadError)
{
	// The empty drive answers -1 to every read, as the null plug-in does.
	cdvdActiveApi = &cdvdNoDiscApi;
	ConsoleCapture console;
	cdvdState.spinning = 1;
	// No DMA is armed here, because no sector ever gets as far as a transfer.
	ReadParams(0, 1, 3);
	cdvdRegWrite8(0x04, 0x06);
	RunRead();
	EXPECT_EQ(1, console.Count("CDVD READ ERROR"));
}

// A sector is not split over a block that is too small: nothing is copied, the channel still
// completes, and the drive tries again until the guest offers enough room.
TEST_F(CdvdDriveTest, AShortDmaBlockRetriesAfterAQuarterOfTheReadTime)
{
	cdvdState.spinning = 1;
	cdvdState.sector = 3;
	ArmDma(0x2000, 16, 2);  // 128 bytes
	ReadParams(3, 1);
	cdvdRegWrite8(0x04, 0x06);
	Take(IopEvent_CdvdRead);
	cdvdReadInterrupt();
	// A quarter of the 10,240-cycle readTime is 2,560 cycles.
	EXPECT_EQ(10240u / 4, Take(IopEvent_CdvdRead));
	EXPECT_EQ(0u, iopHwLoad<u32>(DMA3_CHCR) & (1u << 24)) << "the channel completes";
	// Byte 0 of sector 3 would be 21, so a 0 shows that nothing was copied.
	EXPECT_EQ(0u, iopRam[0x2000]);

	// With a large enough block the sector arrives on the next interrupt.
	ArmDma(0x2000, 512, 1);
	cdvdReadInterrupt();
	EXPECT_EQ(PatternByte(3, 1), iopRam[0x2001]);
	EXPECT_EQ(0x4E, cdvdState.ready);
}

// From 0x1ffc00 there are 0x400 bytes to the end of RAM. Of the 2368 bytes the remaining 1344 go
// to address 0 onwards, so the last byte, 2367, lands at 1343.
TEST_F(CdvdDriveTest, DmaStaysInsideIopRam)
{
	// Near the end of the 2 MB the sector wraps to the start; an address above RAM is masked.
	cdvdState.spinning = 1;
	cdvdState.sector = 9;
	cdvdState.blockSize = 2368;
	ArmDma(0x1ffc00 | 0x80000000, 592, 1);
	fake.lastLsn = 9;
	// The transfer buffer is filled and the DMA step called directly, so no command or event takes
	// part and lastLsn has to be set by hand.
	cdvdSourceFetchBuffer(cdromState.transfer);
	EXPECT_EQ(0, cdvdDmaTransfer());
	EXPECT_EQ(PatternByte(9, 0), iopRam[0x1ffc00]);
	EXPECT_EQ(PatternByte(9, 0x400), iopRam[0]);
	EXPECT_EQ(PatternByte(9, 2367), iopRam[2367 - 0x400]);

	// 0x8000 blocks of 0x8000 words: 2^32 bytes, which 32-bit arithmetic would take for 0.
	iopHwStore<u32>(DMA3_BCR, 0x80008000);
	// An answer of 0 means the sector was taken; a size computed as 0 would count as a block that
	// is too short.
	EXPECT_EQ(0, cdvdDmaTransfer());
}

// A count of 0 must not be decremented. The single interrupt that ends the seek also completes the
// read and raises the completion bit.
TEST_F(CdvdDriveTest, AReadOfNoSectorsCompletesAfterTheSeek)
{
	cdvdState.spinning = 1;
	ArmDma(0x2000, 512, 1);
	ReadParams(10, 0);
	cdvdRegWrite8(0x04, 0x06);
	const std::vector<u32> delays = RunRead();
	EXPECT_EQ(1u, delays.size());
	EXPECT_EQ(0x4E, cdvdState.ready);
	EXPECT_EQ(0u, cdvdState.sectorsLeft);
	EXPECT_EQ(2, cdvdState.intrReason & 2);
}

// An answer of -2 is not a failure: the drive keeps asking within the same read. Only after
// cdvdNotReadyTimeoutTicks does it become a failed read, which then goes through the ordinary
// retries.
TEST_F(CdvdDriveTest, NotReadyAnswersAreWaitedForUntilTheTimeout)
{
	// A few "not ready" answers: the core thread asks again and the sector arrives.
	cdvdState.spinning = 1;
	cdvdState.sector = 2;
	fake.notReadyAnswers = 3;
	ArmDma(0x2000, 512, 1);
	ReadParams(2, 1);
	cdvdRegWrite8(0x04, 0x06);
	RunRead();
	EXPECT_EQ(0x4E, cdvdState.ready);
	EXPECT_EQ(PatternByte(2, 0), iopRam[0x2000]);

	// For ever "not ready": the read counts as failed once the timeout has passed.
	ConsoleCapture console;
	cdvdNotReadyTimeoutTicks = 0;
	fake.notReadyAnswers = -1;
	ReadParams(2, 1, 2);
	cdvdRegWrite8(0x04, 0x06);
	RunRead();
	// One timeout for the first read and one for each of the two retries, then a single read
	// error.
	EXPECT_EQ(3, console.Count("CDVD READ TIMEOUT"));
	EXPECT_EQ(1, console.Count("CDVD READ ERROR"));
}

// A break takes the read event off at once, so no further sector can arrive, and schedules its own
// completion. The action handler then makes the drive ready again and raises the same completion
// bit as a finished read.
TEST_F(CdvdDriveTest, BreakActsOnlyWhileBusyAndCompletesAfter64Cycles)
{
	// Idle: ignored.
	cdvdRegWrite8(0x07, 0);
	EXPECT_FALSE(Pending(IopEvent_CdvdAction));
	EXPECT_EQ(0, cdvdState.action);

	cdvdState.spinning = 1;
	ArmDma(0x2000, 512, 1);
	// Sector 500 is far from the head, so the read is still seeking when the break comes.
	ReadParams(500, 4);
	cdvdRegWrite8(0x04, 0x06);
	ASSERT_TRUE(Pending(IopEvent_CdvdRead));
	cdvdRegWrite8(0x07, 0);
	EXPECT_FALSE(Pending(IopEvent_CdvdRead));
	EXPECT_EQ(CdvdAction_Break, cdvdState.action);
	EXPECT_EQ(64u, iopRegs.eventDelta[IopEvent_CdvdAction]);
	const u32 start = iopRegs.eventStart[IopEvent_CdvdAction];
	cdvdRegWrite8(0x07, 0);  // pending already: nothing new
	EXPECT_EQ(start, iopRegs.eventStart[IopEvent_CdvdAction]);

	Take(IopEvent_CdvdAction);
	cdvdActionInterrupt();
	EXPECT_EQ(0x4E, cdvdState.ready);
	EXPECT_EQ(0, cdvdState.action);
	EXPECT_EQ(0, cdvdState.nCommand);
	EXPECT_EQ(2, cdvdState.intrReason & 2);
}

TEST_F(CdvdDriveTest, SeekStandbyAndStopCompleteThroughTheCommandEvent)
{
	cdvdState.spinning = 1;
	cdvdState.sector = 0;
	// The bytes are lowest first: 0x2710 is 10,000.
	Params({0x10, 0x27, 0, 0});  // sector 10,000
	cdvdRegWrite8(0x04, 0x05);
	// The seek command measures by the DVD distances: 10,000 lies between 16 and 14763. By the CD
	// distances it would be a long seek of 3,686,400 cycles.
	EXPECT_EQ(1105920u, Take(IopEvent_CdvdAction));
	cdvdActionInterrupt();
	EXPECT_EQ(10000u, cdvdState.sector);
	// These commands leave the drive at 0x40, where a completed read or break leaves 0x4E.
	EXPECT_EQ(0x40, cdvdState.ready);
	EXPECT_EQ(10, cdvdRegRead8(0x0A));

	cdvdRegWrite8(0x04, 0x03);
	EXPECT_EQ(6144000u, Take(IopEvent_CdvdAction));
	cdvdActionInterrupt();
	EXPECT_EQ(0u, cdvdState.sector);
	// The stopped disc makes the standby below pay for the full spin-up again.
	EXPECT_EQ(0, cdvdState.spinning);

	// Standby spins the disc up towards sector 0.
	cdvdRegWrite8(0x04, 0x02);
	EXPECT_EQ(12288000u, Take(IopEvent_CdvdAction));
	cdvdActionInterrupt();
	EXPECT_EQ(1, cdvdState.spinning);
	EXPECT_EQ(0x40, cdvdState.ready);
}

TEST_F(CdvdDriveTest, RegistersAnswerTheirFieldsAndUnknownOnesAreLogged)
{
	ConsoleCapture console;
	EXPECT_EQ(4, cdvdRegRead8(0x13));
	EXPECT_EQ(1, cdvdRegRead8(0x15));
	EXPECT_EQ(0, cdvdRegRead8(0x07));
	EXPECT_EQ(0, cdvdRegRead8(0x30));
	EXPECT_TRUE(console.Contains("IOP Unknown 8bit read from addr 0x1f402030"));
	cdvdRegWrite8(0x0B, 5);
	EXPECT_TRUE(console.Contains("IOP Unknown 8bit write to addr 0x1f4020b = 0x5"));
	// The parameter list holds 32 bytes; further ones are dropped.
	for (int i = 0; i < 40; i++)
		cdvdRegWrite8(i % 2 ? 0x05 : 0x17, static_cast<u8>(i));
	EXPECT_EQ(32, cdvdState.paramCount);
	EXPECT_EQ(31, cdvdState.params[31]);
	// An empty drive reports no disc.
	cdvdActiveApi = &cdvdNoDiscApi;
	// With -1 in the cache the type is asked of the active source again instead of being answered
	// from an earlier disc.
	cdvdDiscTypeCache = -1;
	EXPECT_EQ(0, cdvdRegRead8(0x0F));
}

// The reset sends pc to the boot address and clears the drive, but the cycle counter must go on,
// because event start times are measured against it.
TEST_F(CdvdDriveTest, Ps1ModeResetsTheIopButKeepsItsCycle)
{
	ConsoleCapture console;
	iopRegs.cycle = 123456;
	cdvdState.sector = 77;
	cdvdRegWrite8(0x14, 0xFE);
	EXPECT_TRUE(console.Contains("*ORVEX*: go PS1 mode DISC SPEED = FAST"));
	EXPECT_EQ(123456u, iopRegs.cycle);
	EXPECT_EQ(0xbfc00000u, iopRegs.pc);
	EXPECT_EQ(8u, iopHwLoad<u32>(0x1f801450));
	EXPECT_EQ(1u, iopHwLoad<u32>(IOP_HW_I_CTRL));
	EXPECT_EQ(0u, cdvdState.sector) << "the drive was reset with the IOP";
	cdvdRegWrite8(0x14, 2);
	EXPECT_TRUE(console.Contains("*ORVEX*: go PS1 mode DISC SPEED = 2X"));
}

// The tray compares the second it opened in with the clock before the clock advances. At the first
// tick both say 10, so it stays open; at the second the clock says 11, so it closes and the clock
// moves on to 12. That takes 120 vsyncs when rtcTicks starts at 0.
TEST_F(CdvdDriveTest, TheTrayClosesAtTheTickThatLeavesTheSecondAfterItOpened)
{
	cdvdState.second = 10;
	cdvdState.rtcTicks = 0;
	cdvdTrayOpen();
	EXPECT_EQ(1, cdvdRegRead8(0x0B));
	EXPECT_EQ(1, cdvdState.status);
	// The second 10 ends: the clock says 10 at the tick, so the tray stays open.
	for (int i = 0; i < 60; i++)
		cdvdVsyncClock();
	EXPECT_EQ(11, cdvdState.second);
	EXPECT_EQ(1, cdvdTrayOpenFlag);
	for (int i = 0; i < 59; i++)
		cdvdVsyncClock();
	EXPECT_EQ(1, cdvdTrayOpenFlag);
	cdvdVsyncClock();
	EXPECT_EQ(0, cdvdTrayOpenFlag);
	EXPECT_EQ(12, cdvdState.second);
	EXPECT_EQ(10, cdvdState.status);
	EXPECT_EQ(0x40, cdvdState.ready);
}

// Every case starts one second before midnight, so a single tick carries through second, minute,
// hour and day. Years 8 and 0 are leap years and year 5 is not; year 99 wraps to 0.
TEST_F(CdvdDriveTest, TheClockCountsVsyncsByVideoModeAndKnowsMonthLengths)
{
	struct Case
	{
		u8 day, month, year;
		u8 nextDay, nextMonth, nextYear;
	} cases[] = {
		{31, 1, 5, 1, 2, 5},
		{28, 2, 5, 1, 3, 5},
		{28, 2, 8, 29, 2, 8},
		{29, 2, 8, 1, 3, 8},
		{28, 2, 0, 29, 2, 0},
		{30, 4, 9, 1, 5, 9},
		{30, 5, 9, 31, 5, 9},
		{30, 11, 9, 1, 12, 9},
		{31, 12, 9, 1, 1, 10},
		{31, 12, 99, 1, 1, 0},
	};
	for (u32 mode : {0u, 1u})
	{
		gsVideoMode = mode;
		// Video mode 1 has 50 vsyncs to a second and mode 0 has 60.
		const int ticks = mode ? 50 : 60;
		for (const Case& c : cases)
		{
			SCOPED_TRACE(std::to_string(c.day) + "." + std::to_string(c.month) + "." + std::to_string(c.year));
			cdvdState.rtcTicks = 0;
			cdvdState.second = 59;
			cdvdState.minute = 59;
			cdvdState.hour = 23;
			cdvdState.day = c.day;
			cdvdState.month = c.month;
			cdvdState.year = c.year;
			// One vsync short of a second must change nothing, which shows that the tick comes
			// neither early nor late.
			for (int i = 0; i < ticks - 1; i++)
				cdvdVsyncClock();
			EXPECT_EQ(59, cdvdState.second);
			cdvdVsyncClock();
			EXPECT_EQ(0, cdvdState.second);
			EXPECT_EQ(0, cdvdState.minute);
			EXPECT_EQ(0, cdvdState.hour);
			EXPECT_EQ(c.nextDay, cdvdState.day);
			EXPECT_EQ(c.nextMonth, cdvdState.month);
			EXPECT_EQ(c.nextYear, cdvdState.year);
		}
	}
}

// The sector held by the source is not part of the savestate. Loading a state that was in the
// middle of a read must therefore ask the source for that sector again, or the next interrupt
// would deliver whatever the source read last.
TEST_F(CdvdDriveTest, ASavestateTakenMidReadResumesByRereadingItsSector)
{
	cdvdState.spinning = 1;
	cdvdState.sector = 20;
	ArmDma(0x2000, 512, 3);
	ReadParams(20, 3);
	cdvdRegWrite8(0x04, 0x06);
	Take(IopEvent_CdvdRead);
	cdvdReadInterrupt();  // the head was there: sector 20 delivered, 21 started
	ASSERT_EQ(21u, cdvdState.sector);

	SafeArray<u8> buffer;
	StateWriter writer(buffer);
	// The same function saves and loads; the writer or reader passed in decides the direction.
	cdvdStateFreeze(writer);
	const CdvdState saved = cdvdState;

	// Meanwhile the source read something else.
	fake.lastLsn = 999;
	cdvdState.sector = 0;
	// The fields are spoiled before loading, so their old values can only come back from the
	// buffer.
	cdvdState.reading = 0;
	StateReader reader(buffer);
	cdvdStateFreeze(reader);
	EXPECT_EQ(0, std::memcmp(&saved, &cdvdState, sizeof(CdvdState)));
	EXPECT_EQ(21u, fake.lastLsn) << "the sector is read again";

	iopRegs.pendingEvents |= 1u << IopEvent_CdvdRead;
	RunRead();
	// The DMA was armed once for three sectors, so sectors 21 and 22 continue behind sector 20
	// without being armed again.
	EXPECT_EQ(PatternByte(21, 0), iopRam[0x2000 + 2048]);
	EXPECT_EQ(PatternByte(22, 0), iopRam[0x2000 + 4096]);
}

// Each case spoils one rule of a valid drive state. The counts and positions index fixed arrays,
// speed is a divisor of the read time, and the date must exist in the calendar, so a state that
// breaks them has to be refused on loading.
TEST_F(CdvdDriveTest, DamagedDriveSectionsFailToLoad)
{
	const DamagedStateCase<CdvdState> cases[] = {
		{"paramCount", [](CdvdState& s) { s.paramCount = 33; }},
		{"resultCount", [](CdvdState& s) { s.resultCount = 200; }},
		{"resultPos", [](CdvdState& s) { s.resultCount = 2; s.resultPos = 3; }},
		{"speed 0", [](CdvdState& s) { s.speed = 0; }},
		{"block size", [](CdvdState& s) { s.blockSize = 4096; }},
		{"month 13", [](CdvdState& s) { s.month = 13; }},
		{"month 0", [](CdvdState& s) { s.month = 0; }},
		{"day 30 of February", [](CdvdState& s) { s.month = 2; s.day = 30; }},
		{"hour 24", [](CdvdState& s) { s.hour = 24; }},
	};
	ExpectDamagedStatesFailToLoad(cdvdState, cdvdStateFreeze, cases);
}

// The callback may come from any thread, so it only sets the pending flag. The next vsync tick on
// the core thread refreshes the type and its cache.
TEST_F(CdvdDriveTest, ADiscChangeFromAnotherThreadActsOnTheCoreThreadOnly)
{
	cdvdDiscTypeCache = 18;
	cdvdState.type = 18;
	{
		Watchdog watchdog(10, "the disc-change callback");
		std::thread plugin([] { cdvdNewDiskCallback(); });
		// Joining first makes the checks below run after the callback has finished.
		plugin.join();
	}
	EXPECT_EQ(18, cdvdDiscTypeCache) << "the plug-in's thread changed nothing";
	EXPECT_EQ(18, cdvdState.type);

	// The empty drive has no disc: the next tick applies the change.
	cdvdActiveApi = &cdvdNoDiscApi;
	cdvdVsyncClock();
	EXPECT_FALSE(cdvdDiscChangePending);
	EXPECT_EQ(0, cdvdState.type);
	EXPECT_EQ(0, cdvdDiscTypeCache);

	// While a refresh holds the lock, the change waits for a later tick.
	cdvdNewDiskCallback();
	cdvdDiscTypeCache = 18;
	{
		Watchdog watchdog(10, "the locked disc change");
		MutexLock held(cdvdDiscChangeMutex);
		// The tick runs on a second thread because this one holds the mutex until the join
		// returns. A tick that waited for the lock would hang here, so it has to give up and leave
		// the change pending.
		std::thread core([] { cdvdVsyncClock(); });
		core.join();
	}
	EXPECT_EQ(18, cdvdDiscTypeCache);
	EXPECT_TRUE(cdvdDiscChangePending);
	cdvdVsyncClock();
	EXPECT_EQ(0, cdvdDiscTypeCache);
}

// The ISO source's result, checked against the file, is the reference that each plug-in's sectors
// are compared with.
TEST_F(CdvdDriveTest, APluginsSectorsEqualTheIsoSourcesAndItsDiscChangeActsOnTheCoreThread)
{
	TempDir dir;
	std::string content(4 * 2048, '\0');
	for (size_t i = 0; i < content.size(); i++)
		content[i] = static_cast<char>(i * 17 + (i >> 11) * 3);
	const std::string image = MakeIsoImage(dir, "plugin", {{"DATA.BIN", content}});
	const u32 extent = IsoInfoListing(image).at("DATA.BIN;1").extent;
	setenv("ORVEX_TEST_CDVD_IMAGE", image.c_str(), 1);

	// Reads the file's sectors as CD user data, then as DVD sectors, into IOP RAM.
	auto readFile = [&](u32 madr) {
		cdvdState.spinning = 1;
		ArmDma(madr, 512, 4);
		ReadParams(extent, 4);
		cdvdRegWrite8(0x04, 0x06);
		RunRead();
		EXPECT_EQ(0x4E, cdvdState.ready);
		ArmDma(madr + 0x4000, 516, 4);
		ReadParams(extent, 4);
		cdvdRegWrite8(0x04, 0x08);
		RunRead();
		EXPECT_EQ(0x4E, cdvdState.ready);
	};
	{
		InsertedIsoDisc disc(image);
		readFile(0x10000);
	}
	ASSERT_EQ(0, std::memcmp(iopRam + 0x10000, content.data(), content.size()));

	// With and without the optional entries (the binding's fallbacks serve the latter).
	u32 madr = 0x40000;
	for (const char* variant : {"file", "filelean"})
	{
		SCOPED_TRACE(variant);
		const std::string path = TestPluginPath("CDVD", variant);
		{
			PluginStatus plugin(PluginId_CDVD, wxString::FromUTF8(path.c_str()));
			ASSERT_EQ(0, cdvdPluginApi.open(nullptr));
			cdvdActiveApi = &cdvdPluginApi;
			// The gaps between the two reads are compared as well, so they must be zero as in the
			// reference area.
			std::memset(iopRam + madr, 0, 0x8000);
			readFile(madr);
			EXPECT_EQ(0, std::memcmp(iopRam + madr, iopRam + 0x10000, 0x8000));

			cdvdPluginApi.newDiskCB(cdvdNewDiskCallback);
			// The library is loaded a second time by the same path to reach its test function,
			// which has to act on the copy that was given the callback above.
			HostDynamicLibrary library;
			ASSERT_TRUE(library.Load(wxString::FromUTF8(path.c_str())));
			auto changeDisc = reinterpret_cast<void (*)()>(library.GetSymbol("CDVDtestChangeDisc"));
			ASSERT_NE(nullptr, changeDisc);
			cdvdDiscTypeCache = 7;
			cdvdState.type = 7;
			{
				Watchdog watchdog(10, "the plug-in's disc change");
				changeDisc();
			}
			EXPECT_EQ(7, cdvdDiscTypeCache) << "nothing changed on the plug-in's thread";
			EXPECT_TRUE(cdvdDiscChangePending);
			cdvdVsyncClock();
			EXPECT_FALSE(cdvdDiscChangePending);
			// The new type depends on the plug-in, so the test only asks that the marker 7 is gone
			// and that the cache and the drive agree.
			EXPECT_NE(7, cdvdDiscTypeCache);
			EXPECT_EQ(cdvdDiscTypeCache, cdvdState.type);
			cdvdPluginApi.close();
			// The active source is switched back before the plug-in goes out of scope, so the
			// pointer does not outlast it.
			cdvdActiveApi = &fakeApi;
		}
		madr += 0x10000;
	}
	unsetenv("ORVEX_TEST_CDVD_IMAGE");
}

TEST_F(CdvdDriveTest, AnIopProgramReadsSectorsThroughTheRegistersAndChannel3)
{
	TempDir dir;
	std::string content(5 * 2048, '\0');
	for (size_t i = 0; i < content.size(); i++)
		content[i] = static_cast<char>(i * 7 + (i >> 11) * 5 + 1);
	const std::string image = MakeIsoImage(dir, "guest", {{"DATA.BIN", content}});
	const u32 extent = IsoInfoListing(image).at("DATA.BIN;1").extent;
	IopGuestMachine machine("cdvd_read");
	InsertedIsoDisc disc(image);
	// Result words 0 and 1 carry the input to the guest program: the first sector and the number
	// of sectors.
	IopGuestWrite32(IOP_GUEST_RESULTS_ADDR, extent);
	IopGuestWrite32(IOP_GUEST_RESULTS_ADDR + 4, 5);

	ASSERT_EQ(IopGuestMachine::Outcome::Done, machine.Run(40000000));
	EXPECT_EQ(0x4Eu, machine.ResultWord(4));
	EXPECT_EQ(0x40u, machine.ResultWord(5));
	EXPECT_EQ(0u, machine.ResultWord(6)) << "busy after the command";
	EXPECT_EQ(6u, machine.ResultWord(7));
	EXPECT_GT(machine.ResultWord(8), 0u) << "the program waited for the read";
	EXPECT_EQ(10u, machine.ResultWord(9));
	EXPECT_EQ(4u, machine.ResultWord(10)) << "IOP interrupt line 2";
	EXPECT_EQ(0x80000u + 5 * 2048, machine.ResultWord(11));
	// This is the usual start value 0x41000200 with the busy bit, bit 24, cleared.
	EXPECT_EQ(0x40000200u, machine.ResultWord(12)) << "channel 3 no longer busy";
	EXPECT_EQ(0, std::memcmp(iopRam + 0x80000, content.data(), content.size()));

	// The head stands after the last sector: its disc time, BCD minute, second and frame.
	const u32 lsn = extent + 5 + 150;
	auto bcd = [](u32 v) { return (v / 10) * 16 + v % 10; };
	EXPECT_EQ((bcd(lsn / (75 * 60)) << 16) | (bcd(lsn / 75 % 60) << 8) | bcd(lsn % 75), machine.ResultWord(13));

	// The guest sees the clock in BCD, as eight words with 0 in the first and fifth, while
	// cdvdState holds plain numbers.
	const u32 clock[8] = {0, bcd(cdvdState.second), bcd(cdvdState.minute), bcd(cdvdState.hour), 0,
		bcd(cdvdState.day), bcd(cdvdState.month), bcd(cdvdState.year)};
	for (int i = 0; i < 8; i++)
		EXPECT_EQ(clock[i], machine.ResultWord(16 + i)) << i;
	EXPECT_EQ(0x40u, machine.ResultWord(24));
	EXPECT_EQ(0u, machine.ResultWord(25));
}

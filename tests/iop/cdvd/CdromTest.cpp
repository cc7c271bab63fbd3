// The PS1-mode CD-ROM controller: commands and their answers, interrupts, sector reads of a raw
// mode-2 image through the ISO source, DMA channel 3 and the savestate section.
#include "IopGuestMachine.h"
#include "IsoBuilder.h"
#include "MachineMemory.h"
#include "TempDir.h"
#include "TestFiles.h"

#include "iop/cdvd/CdvdDrive.h"
#include "iop/IopHw.h"
#include "iop/IopMemory.h"
#include "iop/R3000.h"
#include "iop/cdvd/Cdrom.h"
#include "iop/cdvd/CdvdSource.h"
#include "System/SaveState.h"
#include "Utilities/CoreExceptions.h"
#include "Utilities/HostTimer.h"
#include "Utilities/SafeArray.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace
{
	// Control register of DMA channel 3. Bit 24 is the busy bit: the tests set it through the
	// start value and then look whether the transfer cleared it.
	const u32 DMA3_CHCR = 0x1f8010b8;
	// The file's length in sectors. It has to stay above END_OF_RECORD_SECTOR, because RawImage
	// patches that sector's subheader inside the file.
	const u32 SECTORS = 6;
	const u32 END_OF_RECORD_SECTOR = 4;

	// A genisoimage disc with a file of patterned sectors, made raw: 2352-byte mode-2 sectors
	// (sync, header, subheader, data); one of the file's sectors ends a record (submode bit 7).
	std::vector<u8> RawImage(const TempDir& dir, u32& base)
	{
		// The pattern makes misplaced reads visible. Bytes 256 apart differ by 1, and the first
		// bytes of neighbouring sectors differ by 39: at i = 2048 the terms are 2048 * 7 (0 as a
		// byte), 31 and 8.
		std::string data(SECTORS * 2048, '\0');
		for (size_t i = 0; i < data.size(); ++i)
			data[i] = static_cast<char>(i * 7 + (i >> 11) * 31 + (i >> 8));
		const std::string iso = MakeIsoImage(dir, "ps1", {{"DATA.BIN", data}});
		// The extent is the file's first sector counted from the start of the image. It is handed
		// back through base, from which both the seek positions and Sector() are calculated.
		base = IsoInfoListing(iso).at("DATA.BIN;1").extent;
		std::vector<u8> image = WrapSectors(ReadBytesFile(iso), 2352);
		// Sync takes 12 bytes and the header 4, so the subheader starts at 16. It holds its four
		// bytes twice, which is why the submode byte is changed at 2 and again at 6; both copies
		// have to agree.
		u8* subheader = &image[(base + END_OF_RECORD_SECTOR) * 2352 + 16];
		subheader[2] |= 0x80;
		subheader[6] |= 0x80;
		return image;
	}

	// Source callbacks that report success for whatever they are asked. The buffer is left as it
	// is, so they suit tests of positions and timing, not of data.
	int32_t PS2E_CALLBACK AnyReadTrack(uint32_t, int) { return 0; }
	int32_t PS2E_CALLBACK AnyGetBuffer(uint8_t*) { return 0; }

	class CdromTest : public testing::Test
	{
	protected:
		// After this the controller is in its reset state and the drive is empty. The image is
		// just a file on disk until a test creates an InsertedIsoDisc for it, which the
		// failed-read test deliberately does not do.
		void SetUp() override
		{
			MachineMemory::Reset();
			psxCpuReset();
			image = RawImage(dir, base);
			WriteBytesFile(path, image);
		}
		// Pending events live in the global iopRegs, so a read still running at the end of one
		// test would otherwise be due in the next.
		void TearDown() override { iopRegs.pendingEvents = 0; }

		static void Index(u8 index) { cdromWriteReg0(index); }
		// Parameters are queued before the command byte, since writing that byte starts the
		// command with what is queued. Index 0 has to come first: with index 1 the parameter port
		// is the interrupt enable register.
		static void Command(u8 cmd, std::initializer_list<u8> params = {})
		{
			Index(0);
			for (u8 p : params)
				cdromWriteParam(p);
			cdromWriteReg1(cmd);
		}
		// Writes ones to the three interrupt type bits, which clears them. For commands with two
		// answers this also schedules the second one. The index stays at 1 afterwards, so a test
		// that goes on to the request register must select 0 again.
		static void Acknowledge()
		{
			Index(1);
			cdromWriteReg3(7);
		}
		static bool Pending(IopEventId id) { return (iopRegs.pendingEvents & (1u << id)) != 0; }
		// The delay is not cleared when an event is taken, so it describes a scheduled event just
		// as long as Pending() holds for the same id.
		static u32 Delta(IopEventId id) { return iopRegs.eventDelta[id]; }
		// Runs the due event the way the event test does.
		static void Take(IopEventId id, void (*handler)())
		{
			// A failed ASSERT returns from this helper alone: the handler is skipped, but the
			// calling test goes on.
			ASSERT_TRUE(Pending(id));
			// The bit is cleared before the handler runs, because the handler may schedule the
			// same event again, as a read does for its next sector. Clearing it afterwards would
			// lose that.
			iopRegs.pendingEvents &= ~(1u << id);
			handler();
		}
		// Drains the answer while status bit 5 says that a byte is waiting. The bound of 8 is the
		// longest answer and ends the loop should the bit stay set.
		static std::vector<u8> Results()
		{
			Index(1);
			std::vector<u8> bytes;
			for (int i = 0; i < 8 && (cdromReadStatus() & 0x20); ++i)
				bytes.push_back(cdromReadResult());
			return bytes;
		}
		// With index 1 a waiting interrupt reads as 0xE0 plus its type: 0xE1 data ready, 0xE2
		// complete, 0xE3 acknowledge, 0xE5 error. With index 0 the same port shows the enable
		// register instead.
		static u8 Flags(u8 index)
		{
			Index(index);
			return cdromReadIrqFlags();
		}
		// Bit 2 of I_STAT is the CD-ROM's interrupt line. ClearLine2 clears the whole register, so
		// tests check other lines before calling it.
		static bool Line2() { return (iopHwLoad<u32>(IOP_HW_I_STAT) & 4) != 0; }
		static void ClearLine2() { iopHwStore<u32>(IOP_HW_I_STAT, 0); }

		// Starts ReadN at the file's sector n and takes the acknowledgment.
		void StartReadN(u32 n, u8 mode)
		{
			// Setmode, Setloc and ReadN follow one another, each answered and acknowledged before
			// the next, because an unacknowledged interrupt would hold back the following answer.
			// On return the first sector's read event is pending and not yet taken.
			Command(0x0E, {mode});
			Take(IopEvent_CdromCmd, cdromCommandIrq);
			Acknowledge();
			// Disc positions count from two seconds (150 frames) before the image's sector 0. With
			// 75 frames a second and 4500 a minute, sector 24 becomes 174, which is 00:02:24.
			const u32 at = base + n + 150;
			Command(0x02, {Bcd(at / 4500), Bcd(at / 75 % 60), Bcd(at % 75)});
			Take(IopEvent_CdromCmd, cdromCommandIrq);
			Acknowledge();
			Command(0x06);
			Take(IopEvent_CdromCmd, cdromCommandIrq);
			Acknowledge();
		}
		// Packs two decimal digits into a byte, 59 to 0x59. Valid for 0 to 99, which covers
		// minutes, seconds and frames here.
		static u8 Bcd(u32 v) { return static_cast<u8>((v / 10) << 4 | v % 10); }

		// Points behind the 12 sync bytes, where the controller's transfer buffer starts too. From
		// here the header and subheader take 12 bytes, so the 2048 data bytes are at Sector(n) +
		// 12, and 2340 bytes remain up to the sector's end.
		const u8* Sector(u32 n) const { return &image[(base + n) * 2352 + 12]; }

		TempDir dir;
		// Initialized from dir, so it must stay declared after it: members are constructed in
		// declaration order.
		std::string path = dir.Path() + "/raw.bin";
		std::vector<u8> image;
		u32 base = 0;
	};
}

TEST_F(CdromTest, ResetSetsPositionFileChannelAndReadTime)
{
	EXPECT_EQ(1u, cdromState.cdPosition);
	EXPECT_EQ(1u, cdromState.file);
	EXPECT_EQ(1u, cdromState.channel);
	EXPECT_EQ(41962u, cdromReadTime);
	EXPECT_EQ(0u, cdromState.mode);
}

TEST_F(CdromTest, IdAnswersInTwoStepsAndTheFlagRegisterShowsTheType)
{
	Command(0x1A);
	EXPECT_EQ(2048u, Delta(IopEvent_CdromCmd));
	EXPECT_TRUE(cdromReadStatus() & 0x80) << "busy";
	Take(IopEvent_CdromCmd, cdromCommandIrq);
	EXPECT_TRUE(Line2());
	EXPECT_EQ(0xE3, Flags(1));
	EXPECT_EQ(std::vector<u8>{2}, Results());
	EXPECT_EQ(0xFF, Flags(0));
	// The second answer is not scheduled by the first. It waits for the acknowledgment below,
	// which sets a new delay of 2048.
	EXPECT_FALSE(Pending(IopEvent_CdromCmd));

	ClearLine2();
	Acknowledge();
	EXPECT_EQ(0, Flags(1));
	EXPECT_EQ(2048u, Delta(IopEvent_CdromCmd));
	Take(IopEvent_CdromCmd, cdromCommandIrq);
	EXPECT_TRUE(Line2());
	EXPECT_EQ(0xE2, Flags(1));
	EXPECT_EQ((std::vector<u8>{0x00, 0x80, 0x00, 0x00, 'V', 'E', 'L', 'K'}), Results());
}

TEST_F(CdromTest, AnUnacknowledgedInterruptDelaysTheNextAnswer)
{
	// A sector's data-ready comes before the command's answer and stays unacknowledged.
	Command(0x19, {0x20});
	// Stands in for the sector's interrupt: a nonzero type that nobody has acknowledged. The
	// handler then gives no answer and schedules itself again, which the Take of the next round
	// proves by requiring the event to be pending.
	cdromState.stat = 1;
	for (int retry = 0; retry < 3; ++retry)
	{
		Take(IopEvent_CdromCmd, cdromCommandIrq);
		EXPECT_EQ(2048u, Delta(IopEvent_CdromCmd)) << "retried";
	}
	Acknowledge();
	Take(IopEvent_CdromCmd, cdromCommandIrq);
	EXPECT_EQ((std::vector<u8>{0x98, 0x06, 0x10, 0xC3}), Results());
}

TEST_F(CdromTest, CommandsAnswerTheirTable)
{
	InsertedIsoDisc disc(path);
	struct Case
	{
		u8 cmd;
		std::vector<u8> params;
		std::vector<u8> answer;
	};
	// Set directly so that the second byte of the 0x0F answer has something to show.
	cdromState.mode = 0x80;
	// The order matters: the first 0x0F answers file and channel as reset left them, 1 and 1, then
	// 0x0D changes them to 5 and 6, and the second 0x0F has to show that.
	const Case cases[] = {
		{0x0F, {}, {2, 0x80, 1, 1, 0, 0}},
		{0x0D, {5, 6}, {2}},
		{0x0F, {}, {2, 0x80, 5, 6, 0, 0}},
		{0x13, {}, {2, 0x01, 0x01}},
		{0x14, {0x01}, {2, 0x00, 0x02, 0x00}},
		{0x19, {0x22}, {'f', 'o', 'r', ' ', 'E', 'u', 'r', 'o'}},
		{0x19, {0x24}, {'C', 'X', 'D', '2', '9', '4', '0', 'Q'}},
		{0x1C, {}, {2}},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(static_cast<int>(c.cmd));
		std::vector<u8> params(c.params);
		// The Acknowledge of the previous round left index 1, with which the parameters would go
		// to the interrupt enable register.
		Index(0);
		for (u8 p : params)
			cdromWriteParam(p);
		cdromWriteReg1(c.cmd);
		Take(IopEvent_CdromCmd, cdromCommandIrq);
		EXPECT_EQ(c.answer, Results());
		EXPECT_EQ(0xE3, Flags(1));
		Acknowledge();
	}
}

TEST_F(CdromTest, PauseInitAndIgnoredNumbers)
{
	Command(0x09);
	// Pause's first answer takes 262144 cycles instead of the 2048 of the other commands checked
	// here. Its completion follows after the acknowledgment, as interrupt type 2.
	EXPECT_EQ(262144u, Delta(IopEvent_CdromCmd));
	Take(IopEvent_CdromCmd, cdromCommandIrq);
	Acknowledge();
	Take(IopEvent_CdromCmd, cdromCommandIrq);
	EXPECT_EQ(0xE2, Flags(1));
	Acknowledge();

	// Every status bit is set beforehand, so the value 2 (motor on) afterwards shows that Init
	// replaces the status and does not just add to it.
	cdromState.statP = 0xff;
	Command(0x0A);
	Take(IopEvent_CdromCmd, cdromCommandIrq);
	EXPECT_EQ(2, cdromState.statP);
	Acknowledge();
	Take(IopEvent_CdromCmd, cdromCommandIrq);
	Acknowledge();

	// After an acknowledged answer, neither the number nor a second acknowledgment brings on
	// another answer or raises the line.
	for (u8 cmd : {0x12, 0x17, 0x18, 0x1D, 0x1F, 0x40, 0xFF})
	{
		SCOPED_TRACE(static_cast<int>(cmd));
		// Every round starts from an ordinary answered command, whose result byte is deliberately
		// left unread. The empty Results() at the end therefore also shows that this old byte can
		// no longer be read.
		Command(0x01);
		Take(IopEvent_CdromCmd, cdromCommandIrq);
		Acknowledge();
		ClearLine2();
		const CdromState before = cdromState;
		Command(cmd);
		EXPECT_FALSE(Pending(IopEvent_CdromCmd));
		Acknowledge();
		EXPECT_FALSE(Pending(IopEvent_CdromCmd));
		EXPECT_FALSE(Line2());
		EXPECT_EQ(before.irq, cdromState.irq);
		EXPECT_EQ(before.ctrl & 0x80, cdromState.ctrl & 0x80) << "not busy";
		EXPECT_TRUE(Results().empty());
	}
}

TEST_F(CdromTest, ForwardAndBackwardMoveThePositionBetween1And170)
{
	// The middle rows are the limits: backward from 1 stays at 1 and forward from 170 stays at
	// 170, without wrapping.
	const struct
	{
		u32 from;
		u8 cmd;
		u32 to;
	} cases[] = {
		{1, 0x04, 2}, {2, 0x05, 1}, {1, 0x05, 1}, {169, 0x04, 170}, {170, 0x04, 170}, {170, 0x05, 169},
	};
	for (const auto& c : cases)
	{
		SCOPED_TRACE(c.from * 0x100 + c.cmd);
		cdromState.cdPosition = c.from;
		// With the status cleared first, the 2 in the answer must come from the command itself.
		cdromState.statP = 0;
		Command(c.cmd);
		// The position has moved as soon as the command is written, before its answer event runs.
		EXPECT_EQ(c.to, cdromState.cdPosition);
		Take(IopEvent_CdromCmd, cdromCommandIrq);
		EXPECT_EQ(std::vector<u8>{2}, Results());
		EXPECT_EQ(0xE2, Flags(1)) << "complete";
		Acknowledge();
	}
}

TEST_F(CdromTest, InterruptEnable0x18RaisesNoLineForCommandAnswers)
{
	Index(1);
	// With index 1 this port sets the interrupt enable bits. 0x18 leaves out the low three, which
	// stand for the types of command answers. The type can still be read by polling, so the flag
	// register shows 0xE3 without the line being raised.
	cdromWriteParam(0x18);
	Command(0x01);
	Take(IopEvent_CdromCmd, cdromCommandIrq);
	EXPECT_FALSE(Line2());
	EXPECT_EQ(0xE3, Flags(1));
}

TEST_F(CdromTest, SetlocOfZeroKeepsTheSeekPosition)
{
	// The parameters are BCD while setSector holds binary numbers, so frame 0x10 is checked as 10
	// below.
	Command(0x02, {0x00, 0x02, 0x10});
	Take(IopEvent_CdromCmd, cdromCommandIrq);
	Acknowledge();
	// The seek answers twice, hence two rounds of Take and Acknowledge. It makes 00:02:10 the seek
	// position that Setloc of zero falls back to.
	Command(0x15);
	Take(IopEvent_CdromCmd, cdromCommandIrq);
	Acknowledge();
	Take(IopEvent_CdromCmd, cdromCommandIrq);
	Acknowledge();
	Command(0x02, {0, 0, 0});
	EXPECT_EQ(0, cdromState.setSector[0]);
	EXPECT_EQ(2, cdromState.setSector[1]);
	EXPECT_EQ(10, cdromState.setSector[2]);
}

TEST_F(CdromTest, ReadNDeliversTheImagesSectorsThroughThePortAndDma)
{
	InsertedIsoDisc disc(path);
	StartReadN(0, 0x00);
	EXPECT_EQ(41962u, Delta(IopEvent_CdromRead));

	// Sector 0 through the data port, 2048 bytes from +12; past them the port answers 0.
	Take(IopEvent_CdromRead, cdromReadIrq);
	EXPECT_TRUE(Line2());
	EXPECT_EQ(0xE1, Flags(1));
	Acknowledge();
	Index(0);
	// Bit 7 of the request register arms the transfer of the sector just read; how many bytes are
	// offered depends on the mode at that time.
	cdromWriteReg3(0x80);
	std::vector<u8> got(2048);
	for (u8& b : got)
		b = cdromReadData();
	EXPECT_EQ(0, std::memcmp(got.data(), Sector(0) + 12, 2048));
	EXPECT_EQ(0, cdromReadData());

	// Sector 1 in 2340-byte mode by DMA: 600 words ask past the sector, the rest is zeros.
	cdromState.mode = 0x20;
	Take(IopEvent_CdromRead, cdromReadIrq);
	Acknowledge();
	Index(0);
	cdromWriteReg3(0x80);
	// The address is 0x400 bytes below the end of the 2 MB RAM. Of the 2400 bytes asked for, 1024
	// go to the top and 1376 to the start of RAM; there 1316 are still sector data (2340 - 1024)
	// and the last 60 are zeros.
	std::memset(iopRam + 0x1ffc00, 0xAA, 0x400);
	std::memset(iopRam, 0xAA, 0x400);
	// Bit 19 enables the interrupt of DMA channel 3. On completion its flag, bit 27, is set and
	// the DMA line, bit 3 of I_STAT, is raised.
	iopHwStore<u32>(0x1f8010f4, 1u << 19);
	iopHwStore<u32>(DMA3_CHCR, 0x11000000);
	cdromDmaTransfer(0x11000000, 0x1ffc00, 600);
	EXPECT_EQ(0, std::memcmp(iopRam + 0x1ffc00, Sector(1), 0x400));
	EXPECT_EQ(0, std::memcmp(iopRam, Sector(1) + 0x400, 2340 - 0x400)) << "wraps in IOP RAM";
	for (u32 i = 2340 - 0x400; i < 2400 - 0x400; ++i)
		ASSERT_EQ(0, iopRam[i]) << i;
	EXPECT_EQ(0u, iopHwLoad<u32>(DMA3_CHCR) & (1u << 24));
	EXPECT_TRUE(iopHwLoad<u32>(0x1f8010f4) & (1u << 27));
	EXPECT_TRUE(iopHwLoad<u32>(IOP_HW_I_STAT) & 8);

	// Other channel values: the drive's own does nothing, unknown ones complete without copying.
	iopHwStore<u32>(DMA3_CHCR, 0x41000200);
	cdromDmaTransfer(0x41000200, 0, 4);
	EXPECT_TRUE(iopHwLoad<u32>(DMA3_CHCR) & (1u << 24));
	// A marker in the target memory: it has to survive a transfer that reports completion without
	// copying.
	iopRam[0] = 0x5A;
	iopHwStore<u32>(DMA3_CHCR, 0x01000201);
	cdromDmaTransfer(0x01000201, 0, 4);
	EXPECT_EQ(0u, iopHwLoad<u32>(DMA3_CHCR) & (1u << 24));
	EXPECT_EQ(0x5A, iopRam[0]);

	// Double speed halves the read time.
	EXPECT_EQ(41962u, Delta(IopEvent_CdromRead));
	// Bit 7 selects double speed. It takes effect when the next read is scheduled, so the delay
	// seen just above is still the full 41962 and the following one is 20981.
	cdromState.mode = 0x80;
	Take(IopEvent_CdromRead, cdromReadIrq);
	EXPECT_EQ(41962u / 2, Delta(IopEvent_CdromRead));
}

TEST_F(CdromTest, ThePortAndDmaStopExactlyAtTheEndOfTheArmedSector)
{
	// The bytes after the armed 2048 (and after the 2340 of the other mode) are made non-zero, so
	// that a transfer reaching one byte too far shows.
	InsertedIsoDisc disc(path);
	StartReadN(0, 0x00);
	Take(IopEvent_CdromRead, cdromReadIrq);
	Acknowledge();
	Index(0);
	cdromWriteReg3(0x80);
	// The transfer buffer starts with the 12 header and subheader bytes, so the armed data ends at
	// 12 + 2048 = 2060. Everything from there on becomes 0xA5.
	std::memset(cdromState.transfer + 12 + 2048, 0xA5, sizeof(cdromState.transfer) - 12 - 2048);
	// Stops four bytes short of the end, so that the DMA below begins with the last real word and
	// has to fill the second one itself. It also shows that port and DMA share one cursor.
	for (u32 i = 0; i < 2044; ++i)
		ASSERT_EQ(Sector(0)[12 + i], cdromReadData()) << i;
	// Two words by DMA: the last four bytes, then zeros; after that the port answers zeros.
	std::memset(iopRam + 0x1000, 0xCC, 12);
	cdromDmaTransfer(0x11000000, 0x1000, 2);
	EXPECT_EQ(0, std::memcmp(iopRam + 0x1000, Sector(0) + 12 + 2044, 4));
	EXPECT_EQ(0, std::memcmp(iopRam + 0x1004, "\0\0\0\0", 4));
	EXPECT_EQ(0xCC, iopRam[0x1008]) << "two words only";
	EXPECT_EQ(0, cdromReadData());
	cdromDmaTransfer(0x11000000, 0x1000, 1);
	EXPECT_EQ(0, std::memcmp(iopRam + 0x1000, "\0\0\0\0", 4));

	// In 2340-byte mode the port's last byte is the 2340th from the sector's start.
	cdromState.mode = 0x20;
	Take(IopEvent_CdromRead, cdromReadIrq);
	Acknowledge();
	Index(0);
	cdromWriteReg3(0x80);
	std::memset(cdromState.transfer + 2340, 0xA5, sizeof(cdromState.transfer) - 2340);
	// 584 words leave the last 4 of the 2340 bytes to the port.
	cdromDmaTransfer(0x11000000, 0x1000, 2336 / 4);
	EXPECT_EQ(0, std::memcmp(iopRam + 0x1000, Sector(1), 2336));
	for (u32 i = 2336; i < 2340; ++i)
		EXPECT_EQ(Sector(1)[i], cdromReadData()) << i;
	EXPECT_EQ(0, cdromReadData());
	cdromDmaTransfer(0x11000000, 0x1000, 1);
	EXPECT_EQ(0, std::memcmp(iopRam + 0x1000, "\0\0\0\0", 4));
}

TEST_F(CdromTest, AnEndOfRecordSectorWithAutoPauseStopsTheReading)
{
	InsertedIsoDisc disc(path);
	// Mode bit 1 is auto-pause. Reading starts one sector early: the first sector must pass
	// normally and the second, with submode bit 7 set, must stop the reading.
	StartReadN(END_OF_RECORD_SECTOR - 1, 0x02);
	Take(IopEvent_CdromRead, cdromReadIrq);
	Acknowledge();
	ClearLine2();
	Take(IopEvent_CdromRead, cdromReadIrq);
	EXPECT_TRUE(Line2());
	EXPECT_EQ(0u, cdromState.reading);
	EXPECT_FALSE(Pending(IopEvent_CdromRead));
	// The number of the Pause command, 0x09, is now the controller's current one.
	EXPECT_EQ(9, cdromState.irq);
}

TEST_F(CdromTest, TheFrameAfter74OfSecond59IsTheNextMinute)
{
	// A drive whose every sector reads well, wherever it lies.
	CdvdSourceApi anywhere = cdvdNoDiscApi;
	anywhere.readTrack = AnyReadTrack;
	anywhere.getBuffer2 = AnyGetBuffer;
	CdvdSourceApi* saved = cdvdActiveApi;
	cdvdActiveApi = &anywhere;
	// The position is set in binary, not BCD: 0 * 4500 + 59 * 75 + 74 = 4499, the last frame of
	// the first minute. Advancing by one must carry through both the frame and the second.
	cdromState.reading = 1;
	cdromState.setSector[0] = 0;
	cdromState.setSector[1] = 59;
	cdromState.setSector[2] = 74;
	cdromReadTrack();
	cdromReadIrq();
	// Put back before the checks, because the table it points to is a local of this test.
	cdvdActiveApi = saved;
	EXPECT_EQ(1, cdromState.setSector[0]);
	EXPECT_EQ(0, cdromState.setSector[1]);
	EXPECT_EQ(0, cdromState.setSector[2]);
	EXPECT_EQ(4500u - 150u, cdvdLastReadSector) << "the next read starts at 01:00:00";
}

TEST_F(CdromTest, AFailedReadClearsTheBufferAnswersErrorAndRaisesTheLine)
{
	StartReadN(0, 0x00);  // the empty drive
	// Nonzero filling, so the zeros expected below can come from nothing but the failed read.
	std::memset(cdromState.transfer, 0x77, sizeof(cdromState.transfer));
	ClearLine2();
	Take(IopEvent_CdromRead, cdromReadIrq);
	EXPECT_TRUE(Line2());
	EXPECT_EQ(0xE5, Flags(1));
	for (u32 i = 0; i < 2352; ++i)
		ASSERT_EQ(0, cdromState.transfer[i]) << i;
	const std::vector<u8> result = Results();
	ASSERT_EQ(1u, result.size());
	EXPECT_EQ(1, result[0] & 1);
	EXPECT_TRUE(Pending(IopEvent_CdromRead)) << "the same position is read again";
}

TEST_F(CdromTest, ASavestateInTheMiddleOfAReadContinuesWithTheSameBytes)
{
	InsertedIsoDisc disc(path);
	StartReadN(1, 0x00);
	Take(IopEvent_CdromRead, cdromReadIrq);
	Acknowledge();
	Index(0);
	cdromWriteReg3(0x80);
	// Moves the cursor into the middle of the sector, so the saved state has to hold the cursor as
	// well as the buffer.
	for (int i = 0; i < 100; ++i)
		cdromReadData();

	SafeArray<u8> buffer;
	StateWriter writer(buffer);
	cdromStateFreeze(writer);
	std::vector<u8> rest(2048 - 100);
	for (u8& b : rest)
		b = cdromReadData();
	Take(IopEvent_CdromRead, cdromReadIrq);
	const std::vector<u8> next(cdromState.transfer + 12, cdromState.transfer + 12 + 2048);

	// Wipes the live state, so that everything compared from here on comes out of the saved
	// section.
	cdromReset();
	StateReader reader(buffer);
	cdromStateFreeze(reader);
	std::vector<u8> again(2048 - 100);
	for (u8& b : again)
		b = cdromReadData();
	EXPECT_EQ(rest, again);
	Acknowledge();
	// Called directly instead of through Take, so the check does not depend on which events
	// iopRegs has pending at this point.
	cdromReadIrq();
	EXPECT_EQ(0, std::memcmp(next.data(), cdromState.transfer + 12, 2048));
	EXPECT_EQ(0, std::memcmp(next.data(), Sector(2) + 12, 2048));
}

TEST_F(CdromTest, DamagedSectionsFailToLoadAndKeepTheState)
{
	struct Case
	{
		const char* name;
		void (*damage)(CdromState&);
	};
	// Every case breaks one rule: no more than 8 parameters or results, a read position not beyond
	// its count, no "ready" once all results are read, and a cursor that lies inside the transfer
	// buffer.
	const Case cases[] = {
		{"paramCount", [](CdromState& s) { s.paramCount = 9; }},
		{"paramPos", [](CdromState& s) { s.paramPos = 200; }},
		{"resultCount", [](CdromState& s) { s.resultCount = 9; }},
		{"resultPos", [](CdromState& s) { s.resultPos = 3; s.resultCount = 2; }},
		{"resultReady past the result", [](CdromState& s) { s.resultReady = 1; s.resultPos = 8; s.resultCount = 8; }},
		{"transferCursor", [](CdromState& s) { s.transferCursor = 0x80000000; }},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.name);
		cdromReset();
		const CdromState kept = cdromState;
		CdromState damaged = cdromState;
		c.damage(damaged);
		// The damaged state is swapped in just long enough for the regular writer to save it, then
		// swapped out again. The failing load must leave the good state untouched, so it has to
		// check before it changes anything.
		std::swap(cdromState, damaged);
		SafeArray<u8> buffer;
		StateWriter writer(buffer);
		cdromStateFreeze(writer);
		std::swap(cdromState, damaged);
		StateReader reader(buffer);
		EXPECT_THROW(cdromStateFreeze(reader), Exception::SaveStateLoadError);
		EXPECT_EQ(0, std::memcmp(&kept, &cdromState, sizeof(CdromState)));
	}
}

namespace
{
	// A source's answer for "not ready yet", which makes the reader wait and try again until the
	// timeout.
	int32_t PS2E_CALLBACK NeverReady(uint8_t*) { return -2; }
}

TEST_F(CdromTest, ASourceThatStaysNotReadyFailsTheReadAfterTheTimeout)
{
	CdvdSourceApi slow = cdvdNoDiscApi;
	slow.readTrack = AnyReadTrack;
	slow.getBuffer2 = NeverReady;
	CdvdSourceApi* saved = cdvdActiveApi;
	cdvdActiveApi = &slow;
	// Zero ticks let the wait run out at once, so the test does not take the usual time. The
	// default of five times hostTickRate is put back below.
	cdvdNotReadyTimeoutTicks = 0;
	StartReadN(0, 0x00);
	ClearLine2();
	Take(IopEvent_CdromRead, cdromReadIrq);
	cdvdActiveApi = saved;
	cdvdNotReadyTimeoutTicks = 5 * static_cast<s64>(hostTickRate);
	EXPECT_EQ(0xE5, Flags(1));
	EXPECT_TRUE(Line2());
	EXPECT_TRUE(Pending(IopEvent_CdromRead)) << "the same position is read again";
}

// The relative second is the position's minus 2 without a borrow: 00:02:05 answers 00:00:05,
// and seconds 0 and 1 give 0x94 and 0x95 (-2 and -1 as a byte, 254 and 255, in BCD).
TEST_F(CdromTest, GetlocPAnswersThePositionAndTheSecondMinusTwo)
{
	struct Case
	{
		u8 minute, second, frame, relative;
	};
	// The last column follows from BCD: 0x34 is 34, minus 2 is 32, or 0x32. For second 0 the byte
	// is 254; its tens, 25, shifted left by 4 give 0x190, cut to 0x90, and with the 4 that makes
	// 0x94.
	const Case cases[] = {{0x00, 0x02, 0x05, 0x00}, {0x12, 0x34, 0x56, 0x32}, {0x01, 0x00, 0x00, 0x94},
		{0x01, 0x01, 0x74, 0x95}};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(static_cast<int>(c.second));
		cdromState.prev[0] = c.minute;
		cdromState.prev[1] = c.second;
		cdromState.prev[2] = c.frame;
		Command(0x11);
		Take(IopEvent_CdromCmd, cdromCommandIrq);
		// Track and index come first, then the relative position, then the absolute one. The
		// relative minute is the absolute minute, also where the second goes below zero.
		EXPECT_EQ((std::vector<u8>{1, 1, c.minute, c.relative, c.frame, c.minute, c.second, c.frame}), Results());
		Acknowledge();
	}
}

TEST_F(CdromTest, AnIopProgramReadsSectorsThroughThePortAndChannel3)
{
	IopGuestMachine machine("cdrom_read");
	InsertedIsoDisc disc(path);
	const u32 at = base + 150;
	// The first three words of the results area are the program's input, the file's position in
	// BCD. Its own observations are read back from word 4 on.
	IopGuestWrite32(IOP_GUEST_RESULTS_ADDR, Bcd(at / 4500));
	IopGuestWrite32(IOP_GUEST_RESULTS_ADDR + 4, Bcd(at / 75 % 60));
	IopGuestWrite32(IOP_GUEST_RESULTS_ADDR + 8, Bcd(at % 75));

	ASSERT_EQ(IopGuestMachine::Outcome::Done, machine.Run(40000000));
	EXPECT_EQ(0x80u, machine.ResultWord(4)) << "busy after the command";
	EXPECT_EQ(2u, machine.ResultWord(5)) << "motor on";
	EXPECT_EQ(0xE3u, machine.ResultWord(6));
	EXPECT_EQ(0xE3u, machine.ResultWord(7));
	EXPECT_EQ(1u, machine.ResultWord(8)) << "the program waited for the sector";
	EXPECT_EQ(0xE1u, machine.ResultWord(9));
	EXPECT_EQ(0x40u, machine.ResultWord(10));
	EXPECT_EQ(0xE1u, machine.ResultWord(11));
	EXPECT_EQ(0u, machine.ResultWord(12) & (1u << 24)) << "channel 3 completed";
	EXPECT_EQ(0, std::memcmp(iopRam + 0x80000, Sector(0) + 12, 2048));
	EXPECT_EQ(0, std::memcmp(iopRam + 0x81000, Sector(1) + 12, 2048));
}

TEST_F(CdromTest, ReadSDeliversSectorsToTheOtherChannelValue)
{
	InsertedIsoDisc disc(path);
	Command(0x02, {Bcd((base + 2 + 150) / 4500), Bcd((base + 2 + 150) / 75 % 60), Bcd((base + 2 + 150) % 75)});
	Take(IopEvent_CdromCmd, cdromCommandIrq);
	Acknowledge();
	Command(0x1B);
	Take(IopEvent_CdromCmd, cdromCommandIrq);
	EXPECT_EQ(2u, cdromState.reading);
	Acknowledge();
	Take(IopEvent_CdromRead, cdromReadIrq);
	Acknowledge();

	// Not armed: nothing is copied and the channel stays busy.
	iopHwStore<u32>(DMA3_CHCR, 0x11400100);
	cdromDmaTransfer(0x11400100, 0x10000, 512);
	EXPECT_TRUE(iopHwLoad<u32>(DMA3_CHCR) & (1u << 24));
	Index(0);
	cdromWriteReg3(0x80);
	cdromDmaTransfer(0x11400100, 0x10000, 512);
	EXPECT_EQ(0, std::memcmp(iopRam + 0x10000, Sector(2) + 12, 2048));
	EXPECT_EQ(0u, iopHwLoad<u32>(DMA3_CHCR) & (1u << 24));
}

// The drive's S- and N-commands through its registers: clock, NVM words and areas by BIOS
// version, the configuration area, MEC and region, tray state and the subcommands, with the
// NVM and MEC files beside a BIOS in a folder of the test's own; and the boot ELF of discs
// built by genisoimage around an EE guest program.
#include "ConsoleCapture.h"
#include "SysPathsEdit.h"
#include "IsoBuilder.h"
#include "MachineMemory.h"
#include "RomBuilder.h"
#include "TestFiles.h"

#include "ee/InterpCore.h"
#include "ee/R5900.h"
#include "iop/cdvd/CdvdDrive.h"
#include "iop/IopHw.h"
#include "iop/IopMemory.h"
#include "iop/R3000.h"
#include "iop/cdvd/CdvdSource.h"
#include "System/Bios.h"
#include "Utilities/Exceptions.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <numeric>
#include <sstream>

namespace
{
	typedef std::vector<u8> Bytes;

	// Fills 2064 bytes, more than the 2048 of the longest table checked, so a copy that runs too
	// far brings recognizable bytes along. The pattern starts with 0x5a and repeats every 256
	// bytes.
	int32_t PS2E_CALLBACK TocPattern(uint8_t* toc)
	{
		for (int i = 0; i < 2064; i++)
			toc[i] = static_cast<uint8_t>(i ^ 0x5a);
		return 0;
	}

	class CdvdCommandsTest : public testing::Test
	{
	protected:
		// The NVM and MEC files are found through the BIOS path, as bios.nvm and bios.mec beside
		// bios.bin. A new folder per test therefore means that neither file exists at the start.
		// The version is set last and decides where the NVM areas lie.
		void SetUp() override
		{
			MachineMemory::Reset();
			psxCpuReset();
			savedBios = emuConfig.biosFile;
			savedVersion = biosVersion;
			biosDir.reset(new TempDir);
			RomBuilder().WriteFile(biosDir->File("bios.bin"));
			ConfigureBios(wxString::FromUTF8(biosDir->Path().c_str()), L"bios.bin");
			biosVersion = 0x145;
			savedActive = cdvdActiveApi;
		}
		// These are globals shared with other tests. The active source matters most, as a test may
		// have pointed it at a table of its own that is gone by now.
		void TearDown() override
		{
			emuConfig.biosFile = savedBios;
			biosVersion = savedVersion;
			cdvdActiveApi = savedActive;
			iopRegs.pendingEvents = 0;
		}

		// Queues the parameters, then writes the command, which runs at once and leaves its answer
		// to be read. Bit 6 of register 0x17 means no result is left; the limit of 64 ends the
		// loop if that bit should stay clear.
		static Bytes SCommand(u8 command, std::initializer_list<u8> params = {})
		{
			for (u8 p : params)
				cdvdRegWrite8(0x17, p);
			cdvdRegWrite8(0x16, command);
			Bytes result;
			while (!(cdvdRegRead8(0x17) & 0x40) && result.size() < 64)
				result.push_back(cdvdRegRead8(0x18));
			return result;
		}
		// Reads the file from disk, so the checks cover what has actually been stored.
		Bytes NvmFile() const { return ReadBytesFile(biosDir->File("bios.nvm")); }
		void WriteNvmFile(const Bytes& bytes) const
		{
			// The stream is a temporary: it replaces the old contents and is closed at the end of
			// the statement, so the next command sees the complete file.
			std::ofstream(biosDir->File("bios.nvm"), std::ios::binary)
				.write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
		}

		std::unique_ptr<TempDir> biosDir;
		wxFileName savedBios;
		u32 savedVersion = 0;
		CdvdSourceApi* savedActive = nullptr;
	};
}

TEST_F(CdvdCommandsTest, AFreshBiosFolderGetsBlankNvmAndDefaultMecFiles)
{
	ConsoleCapture console;
	// One status byte and the two bytes of the word. The read itself creates the missing file, so
	// even a command that writes nothing leaves 1024 zero bytes on disk.
	EXPECT_EQ((Bytes{0, 0, 0}), SCommand(0x0A, {0x00, 0x10}));
	EXPECT_TRUE(console.Contains("NVM File Not Found , Creating Blank File"));
	EXPECT_EQ(Bytes(1024, 0), NvmFile());

	EXPECT_EQ((Bytes{0x03, 0x06, 0x02, 0x00}), SCommand(0x03, {0x00}));
	EXPECT_TRUE(console.Contains("MEC File Not Found , Creating Blank File"));
	EXPECT_EQ((Bytes{0x03, 0x06, 0x02, 0x00}), ReadBytesFile(biosDir->File("bios.mec")));

	// Both files exist now: no further warnings.
	console.Clear();
	SCommand(0x0A, {0x00, 0x10});
	SCommand(0x03, {0x00});
	EXPECT_FALSE(console.Contains("Not Found"));
}

TEST_F(CdvdCommandsTest, AnNvmThatCannotBeCreatedThrows)
{
	// The folder does not exist, so the open for reading and writing and the creation both fail.
	ConfigureBios(wxString::FromUTF8((biosDir->Path() + "/missing/folder").c_str()), L"bios.bin");
	EXPECT_THROW(cdvdNvmOpen(), Exception::CannotCreateStream);
}

namespace
{
	// The open of a file that exists but may not be written by this user.
	std::FILE* RefuseReadWrite(const char* path, const char* mode)
	{
		// Just the "r+b" open is refused. Other modes go through, so code that took the refusal
		// for a missing file and created a new one would succeed and wipe the contents, which the
		// byte comparison would show.
		if (std::strcmp(mode, "r+b") == 0)
		{
			errno = EACCES;
			return nullptr;
		}
		return std::fopen(path, mode);
	}
}

TEST_F(CdvdCommandsTest, NvmAndMecFilesThatCannotBeOpenedKeepTheirBytes)
{
	Bytes nvm(1024);
	std::iota(nvm.begin(), nvm.end(), 0);
	WriteNvmFile(nvm);
	const Bytes mec = {9, 8, 7, 6};
	WriteBytesFile(biosDir->File("bios.mec"), mec);
	// The hook serves both files. It is put back before the comparisons so that later opens are
	// the normal ones.
	cdvdNvmFileOpen = RefuseReadWrite;
	ConsoleCapture console;
	EXPECT_THROW(cdvdNvmOpen(), Exception::CannotCreateStream);
	EXPECT_THROW(cdvdMecOpen(), Exception::CannotCreateStream);
	u8 word[2];
	EXPECT_THROW(cdvdNvmWrite(word, 0, 2), Exception::CannotCreateStream);
	cdvdNvmFileOpen = std::fopen;
	EXPECT_EQ(nvm, NvmFile());
	EXPECT_EQ(mec, ReadBytesFile(biosDir->File("bios.mec")));
	EXPECT_FALSE(console.Contains("Not Found")) << "the files are there";
}

TEST_F(CdvdCommandsTest, NvmWordsReachTheFirst1024Bytes)
{
	// The first two parameters are the word number, high byte first, and the next two the data.
	// Word 0x01FF is 511 and lies at byte 1022; the data is stored low byte first, so 0xCD comes
	// before 0xAB.
	EXPECT_EQ((Bytes{0}), SCommand(0x0B, {0x01, 0xFF, 0xAB, 0xCD}));
	EXPECT_EQ((Bytes{0}), SCommand(0x0B, {0x00, 0x00, 0x12, 0x34}));
	const Bytes file = NvmFile();
	ASSERT_EQ(1024u, file.size());
	EXPECT_EQ(0xCD, file[1022]);
	EXPECT_EQ(0xAB, file[1023]);
	EXPECT_EQ(0x34, file[0]);
	EXPECT_EQ(0x12, file[1]);
	EXPECT_EQ((Bytes{0, 0xAB, 0xCD}), SCommand(0x0A, {0x01, 0xFF}));

	// Word 0x200 would start at byte 1024, the first one beyond the NVM. Reads and writes there
	// answer the single byte 0xFF, and the file keeps its size.
	EXPECT_EQ((Bytes{0xFF}), SCommand(0x0A, {0x02, 0x00}));
	EXPECT_EQ((Bytes{0xFF}), SCommand(0x0B, {0x02, 0x00, 0x11, 0x22}));
	EXPECT_EQ((Bytes{0xFF}), SCommand(0x0A, {0xFF, 0xFF}));
	EXPECT_EQ(1024u, NvmFile().size());
}

TEST_F(CdvdCommandsTest, NvmAreasLieWhereTheBiosVersionPutsThem)
{
	struct Case
	{
		// Every row ends in the bytes 1 to 8, and the two places are where they must appear for
		// the two versions. In the second row the first parameter, 2, is an offset: it turns 0x1A0
		// into 0x1A2 and 0x1B0 into 0x1B2.
		u8 command;
		std::initializer_list<u8> params;
		u32 place145, place146;
	} cases[] = {
		{0x13, {0, 1, 2, 3, 4, 5, 6, 7, 8}, 0x1C0, 0x1E0},       // i.Link ID: params[1..8]
		{0x18, {2, 1, 2, 3, 4, 5, 6, 7, 8}, 0x1A2, 0x1B2},       // model number + params[0]
		{0x38, {1, 2, 3, 4, 5, 6, 7, 8}, 0x198, 0x198},          // MAC: params[0..7]
		{0x3E, {0, 0, 1, 2, 3, 4, 5, 6, 7, 8}, 0x180, 0x180},    // region: params[2..9]
		{0x03, {0x44, 1, 2, 3, 4, 5, 6, 7, 8}, 0x1C8, 0x1C8},    // console ID
	};
	for (u32 version : {0x145u, 0x146u})
		for (const Case& c : cases)
		{
			SCOPED_TRACE(std::to_string(version) + " command " + std::to_string(c.command));
			biosVersion = version;
			// A file of zeros for every case, so what an earlier command stored cannot be counted.
			WriteNvmFile(Bytes(1024, 0));
			EXPECT_EQ((Bytes{0}), SCommand(c.command, c.params));
			const Bytes file = NvmFile();
			const u32 place = version == 0x145 ? c.place145 : c.place146;
			EXPECT_EQ((Bytes{1, 2, 3, 4, 5, 6, 7, 8}), Bytes(file.begin() + place, file.begin() + place + 8));
			// 1 + 2 + ... + 8 is 36. With those eight bytes already found in place, an equal sum
			// over the whole file means that all the others are zero.
			EXPECT_EQ(36, std::accumulate(file.begin(), file.end(), 0)) << "nothing else written";
		}

	// The readers answer the status and the eight bytes.
	biosVersion = 0x146;
	SCommand(0x13, {0, 9, 8, 7, 6, 5, 4, 3, 2});
	EXPECT_EQ((Bytes{0, 9, 8, 7, 6, 5, 4, 3, 2}), SCommand(0x12));
	SCommand(0x03, {0x44, 1, 1, 2, 2, 3, 3, 4, 4});
	EXPECT_EQ((Bytes{0, 1, 1, 2, 2, 3, 3, 4, 4}), SCommand(0x03, {0x45}));
	SCommand(0x18, {1, 0xA, 0xB, 0xC, 0xD, 0xE, 0xF, 0x10, 0x11});
	EXPECT_EQ((Bytes{0, 0xA, 0xB, 0xC, 0xD, 0xE, 0xF, 0x10, 0x11}), SCommand(0x17, {1}));
}

TEST_F(CdvdCommandsTest, TheClockIsWrittenAndReadInBcd)
{
	// Eight bytes are written, of which the last seven count: second, minute, hour, an unused one,
	// day, month and year.
	EXPECT_EQ((Bytes{0}), SCommand(0x09, {0x00, 0x30, 0x45, 0x12, 0x00, 0x25, 0x12, 0x09}));
	EXPECT_EQ(30, cdvdState.second);
	EXPECT_EQ(45, cdvdState.minute);
	EXPECT_EQ(12, cdvdState.hour);
	EXPECT_EQ(25, cdvdState.day);
	EXPECT_EQ(12, cdvdState.month);
	EXPECT_EQ(9, cdvdState.year);
	EXPECT_EQ((Bytes{0x00, 0x30, 0x45, 0x12, 0x00, 0x25, 0x12, 0x09}), SCommand(0x08));

	// Bit 7 of the month is ignored; minutes and hours wrap.
	EXPECT_EQ((Bytes{0}), SCommand(0x09, {0x05, 0x75, 0x25, 0x00, 0x01, 0x82, 0x24}));
	EXPECT_EQ(5, cdvdState.second);
	EXPECT_EQ(15, cdvdState.minute);
	EXPECT_EQ(1, cdvdState.hour);
	EXPECT_EQ(2, cdvdState.month);
	EXPECT_EQ(24, cdvdState.year);
}

TEST_F(CdvdCommandsTest, ClockWritesNeverReadBeforeTheParametersAndRefuseImpossibleDates)
{
	// Three bytes written: they are the last three of the seven (day, month, year).
	EXPECT_EQ((Bytes{0}), SCommand(0x09, {0x15, 0x06, 0x20}));
	EXPECT_EQ(15, cdvdState.day);
	EXPECT_EQ(6, cdvdState.month);
	EXPECT_EQ(20, cdvdState.year);
	EXPECT_EQ(0, cdvdState.second);

	const CdvdState before = cdvdState;
	ConsoleCapture console;
	// In turn: month 13, the 30th of February, day 0, and a year byte that is no BCD number. Each
	// is answered with 1 and must leave the whole date as it was, not just the impossible field.
	for (std::initializer_list<u8> bad : {std::initializer_list<u8>{0, 0, 0, 0, 0x01, 0x13, 0x10},
			 std::initializer_list<u8>{0, 0, 0, 0, 0x30, 0x02, 0x10}, std::initializer_list<u8>{0, 0, 0, 0, 0x00, 0x05, 0x10},
			 std::initializer_list<u8>{0, 0, 0, 0, 0x01, 0x05, 0xFA}})
	{
		EXPECT_EQ((Bytes{1}), SCommand(0x09, bad));
		EXPECT_EQ(before.day, cdvdState.day);
		EXPECT_EQ(before.month, cdvdState.month);
		EXPECT_EQ(before.year, cdvdState.year);
	}
}

TEST_F(CdvdCommandsTest, ConfigurationBlocksAnswerTheirRecordsThenZeros)
{
	Bytes nvm(1024, 0);
	// Block 1 lies at 0x300 and has two records of 16 bytes, so it ends before 0x320. The byte
	// placed there shows whether reading or writing goes past the block.
	for (int i = 0; i < 32; i++)
		nvm[0x300 + i] = static_cast<u8>(0x40 + i);
	nvm[0x320] = 0xEE;  // beyond block 1's two records
	WriteNvmFile(nvm);

	// The parameters are the mode (0 reads, 1 writes), the block and the number of records. Four
	// are asked for although the block has two, so the last two answers are zeros. Each 0x41 moves
	// on to the next record.
	EXPECT_EQ((Bytes{0}), SCommand(0x40, {0, 1, 4}));
	EXPECT_EQ(Bytes(nvm.begin() + 0x300, nvm.begin() + 0x310), SCommand(0x41));
	EXPECT_EQ(Bytes(nvm.begin() + 0x310, nvm.begin() + 0x320), SCommand(0x41));
	EXPECT_EQ(Bytes(16, 0), SCommand(0x41));
	EXPECT_EQ(Bytes(16, 0), SCommand(0x41));
	EXPECT_EQ((Bytes{0}), SCommand(0x43));

	// Writing needs mode 1; the records past the block's count are not written.
	Bytes record(16);
	for (int i = 0; i < 16; i++)
		record[i] = static_cast<u8>(0x90 + i);
	// The record is built at run time and cannot be passed as an initializer list, so its 16 bytes
	// are queued by hand. SCommand then adds no parameters of its own and 0x42 takes the queued
	// ones.
	auto writeRecord = [&] {
		for (u8 b : record)
			cdvdRegWrite8(0x17, b);
		return SCommand(0x42);
	};
	// Opens the block again without a close in between; the following open with mode 1 does the
	// same and starts at the first record.
	EXPECT_EQ((Bytes{0}), SCommand(0x40, {0, 1, 3}));
	EXPECT_EQ((Bytes{1}), writeRecord()) << "mode 0 reads only";
	EXPECT_EQ((Bytes{0}), SCommand(0x40, {1, 1, 3}));
	EXPECT_EQ((Bytes{0}), writeRecord());
	EXPECT_EQ((Bytes{0}), writeRecord());
	// A write past the block's records still answers 0, so the guest does not notice. The
	// comparison of byte 0x320 is what proves that nothing was stored.
	EXPECT_EQ((Bytes{0}), writeRecord()) << "past the two records: nothing written";
	const Bytes file = NvmFile();
	EXPECT_EQ(record, Bytes(file.begin() + 0x300, file.begin() + 0x310));
	EXPECT_EQ(record, Bytes(file.begin() + 0x310, file.begin() + 0x320));
	EXPECT_EQ(0xEE, file[0x320]);

	// Reading in write mode answers 0x80 and zeros.
	Bytes refused(16, 0);
	refused[0] = 0x80;
	EXPECT_EQ(refused, SCommand(0x41));
}

TEST_F(CdvdCommandsTest, ConfigurationBlocksAbove2StopAtTheEndOfTheNvm)
{
	WriteNvmFile(Bytes(1024, 0));
	// Block 3 with 255 records asks for much more than fits: from 0x300 there are 256 bytes left,
	// which is 16 records of 16.
	EXPECT_EQ((Bytes{0}), SCommand(0x40, {1, 3, 255}));
	Bytes answers;
	for (int i = 0; i < 20; i++)
	{
		// Record i is filled with i + 1, so every record can be told apart when read back, and the
		// last byte of the NVM must be 16.
		for (int b = 0; b < 16; b++)
			cdvdRegWrite8(0x17, static_cast<u8>(i + 1));
		answers.push_back(SCommand(0x42).at(0));
	}
	// Block 1's place (0x300) holds 16 records up to the end; the rest fail.
	EXPECT_EQ(Bytes(16, 0), Bytes(answers.begin(), answers.begin() + 16));
	EXPECT_EQ(Bytes(4, 1), Bytes(answers.begin() + 16, answers.end()));
	const Bytes file = NvmFile();
	EXPECT_EQ(1024u, file.size()) << "the file does not grow";
	EXPECT_EQ(16, file[1023]);

	EXPECT_EQ((Bytes{0}), SCommand(0x40, {0, 3, 255}));
	for (int i = 0; i < 16; i++)
		EXPECT_EQ(Bytes(16, static_cast<u8>(i + 1)), SCommand(0x41)) << i;
	// Unlike the zeros past a block's own records, a read past the end of the NVM reports an
	// error: 1 in the first byte, zeros in the others.
	Bytes failed(16, 0);
	failed[0] = 1;
	EXPECT_EQ(failed, SCommand(0x41)) << "past the end of the NVM";
}

TEST_F(CdvdCommandsTest, RegionParametersCombineMecAndNvm)
{
	ConsoleCapture console;
	// After two leading bytes come the eight that go into the NVM; the reader 0x36 returns them
	// from its fourth byte on.
	EXPECT_EQ((Bytes{0}), SCommand(0x3E, {0, 0, 'E', 'u', 'r', 'o', 'p', 'e', '!', '!'}));
	const Bytes result = SCommand(0x36);
	// The second byte is a bit made from the region number in the MEC file. No such file exists
	// yet, so the default one is created, whose first byte is 3, giving 1 << 3.
	EXPECT_EQ((Bytes{0, 1 << 3, 0, 'E', 'u', 'r', 'o', 'p', 'e', '!', '!', 0, 0, 0, 0}), result);
	EXPECT_TRUE(console.Contains("REGION PARAMS = Oceania Europe!!"));
}

TEST_F(CdvdCommandsTest, TrayStateReportsChangesOfTheTray)
{
	EXPECT_EQ((Bytes{0}), SCommand(0x05));
	// Parameter 0 opens the tray and 1 closes it. Command 0x05 reports a change in either
	// direction once; reading it clears the report, so the next call answers 0 until the tray
	// moves again.
	EXPECT_EQ((Bytes{0}), SCommand(0x06, {0}));
	EXPECT_EQ(1, cdvdTrayOpenFlag);
	EXPECT_EQ((Bytes{1}), SCommand(0x05));
	EXPECT_EQ((Bytes{0}), SCommand(0x05));
	EXPECT_EQ((Bytes{0}), SCommand(0x06, {1}));
	EXPECT_EQ(0, cdvdTrayOpenFlag);
	EXPECT_EQ((Bytes{1}), SCommand(0x05));
}

TEST_F(CdvdCommandsTest, FixedAnswersSubcommandsAndUnknownCommands)
{
	// Covers commands whose answer does not depend on the NVM, along with two numbers that are not
	// known: an unknown subcommand of 0x03 answers 0x80, an unknown command 0.
	struct Case
	{
		u8 command;
		std::initializer_list<u8> params;
		Bytes answer;
	} cases[] = {
		{0x03, {0xFD}, {0x00, 0x04, 0x12, 0x10, 0x01, 0x30}},
		{0x03, {0x77}, {0x80}},
		{0x0F, {}, {0}},
		{0x15, {}, {5}},
		{0x1E, {}, {0x00, 0x14, 0x00, 0x00, 0x00}},
		{0x20, {}, {0x00, 0x01, 0x00}},
		{0x22, {}, Bytes(10, 0)},
		{0x29, {}, {0}},
		{0x7F, {}, {0}},
		{0x01, {}, {0}},
	};
	ConsoleCapture console;
	for (const Case& c : cases)
		EXPECT_EQ(c.answer, SCommand(c.command, c.params)) << int(c.command);
	EXPECT_TRUE(console.Contains("*Unknown Mecacon Command param[0]=77"));
	EXPECT_TRUE(console.Contains("SCMD Unknown 7f"));
	// Reading after the last result gives 0, and the parameters have been used up, so nothing of
	// one command is left to be taken for part of the next.
	EXPECT_EQ(0, cdvdRegRead8(0x18)) << "no result left";
	EXPECT_EQ(0, cdvdState.paramCount);

	// Register 4 takes the N-commands. An unknown one still sets bit 1 of the interrupt reason, so
	// a guest waiting for its completion does not hang, and the number can be read back.
	cdvdRegWrite8(0x04, 0x0A);
	EXPECT_TRUE(console.Contains("NCMD Unknown a"));
	EXPECT_EQ(2, cdvdState.intrReason & 2);
	EXPECT_EQ(0x0A, cdvdRegRead8(0x04));
}

namespace
{
	// The source's callbacks are plain functions without a context argument, so the disc type to
	// report has to be passed through a variable outside them.
	int tocDiscType = 0;
	int32_t PS2E_CALLBACK TocDiscType() { return tocDiscType; }
}

TEST_F(CdvdCommandsTest, TheTableOfContentsHasItsDiscsSizeAndStaysInsideIopRam)
{
	CdvdSourceApi api = cdvdNoDiscApi;
	api.getTOC = TocPattern;
	api.getDiskType = TocDiscType;
	cdvdActiveApi = &api;
	const struct
	{
		int type;
		u32 size;
	} cases[] = {
		{CdvdDisc_Ps2Cd, 1024}, {CdvdDisc_Ps1Cd, 1024}, {CdvdDisc_AudioCd, 1024}, {CdvdDisc_Cd, 1024},
		{CdvdDisc_Ps2Dvd, 2048}, {CdvdDisc_VideoDvd, 2048}, {CdvdDisc_DvdDl, 2048},
	};
	for (const auto& c : cases)
	{
		SCOPED_TRACE(c.type);
		tocDiscType = c.type;
		// Filled anew for every type, so a 2048-byte table from one round cannot hide a wrong size
		// in another.
		std::memset(iopRam, 0xEE, 0x10000);
		iopHwStore<u32>(0x1f8010b0, 0x1000);
		// The channel is started before the command: the transfer takes its address from
		// 0x1f8010b0 and clears bit 24 here when it is done.
		iopHwStore<u32>(0x1f8010b8, 0x41000200);
		cdvdRegWrite8(0x04, 0x09);
		EXPECT_EQ(0x5a, iopRam[0x1000]);
		EXPECT_EQ(static_cast<u8>((c.size - 1) ^ 0x5a), iopRam[0x1000 + c.size - 1]);
		// Goes on to 2100, beyond the 2064 bytes that the source itself fills, so copying its
		// whole buffer would show too.
		for (u32 i = c.size; i < 2100; ++i)
			ASSERT_EQ(0xEE, iopRam[0x1000 + i]) << "the guest's byte " << i << " after the table";
		EXPECT_EQ(0u, iopHwLoad<u32>(0x1f8010b8) & (1u << 24));
		EXPECT_EQ(2, cdvdState.intrReason & 2);
	}

	// A table at the end of RAM wraps to its start.
	tocDiscType = CdvdDisc_Ps2Dvd;
	// The address is reduced to its place in the 2 MB RAM, 0x1fff00, leaving 256 bytes before the
	// end. Table byte 0x100 therefore lands at 0 and the last one, 2047, at 1791; byte 1792 must
	// still be the 0xEE of the last filling.
	iopHwStore<u32>(0x1f8010b0, 0x801fff00);
	iopHwStore<u32>(0x1f8010b8, 0x41000200);
	cdvdRegWrite8(0x04, 0x09);
	EXPECT_EQ(0x5a, iopRam[0x1fff00]);
	EXPECT_EQ(static_cast<u8>(0x100 ^ 0x5a), iopRam[0]);
	EXPECT_EQ(static_cast<u8>(2047 ^ 0x5a), iopRam[2047 - 0x100]);
	EXPECT_EQ(0xEE, iopRam[2048 - 0x100]);
}

// ---------------------------------------------------------------------------------------
// Boot ELF

namespace
{
	const std::string guestElf = std::string(ORVEX_GUEST_EE_DIR) + "/elfload.elf";

	// Takes the expected entry point from the saved readelf listing beside the program, so it does
	// not rest on the loader being tested. Returns 0 if the listing or its line is missing, which
	// the first test rules out with an ASSERT.
	u32 ReadelfEntry(const std::string& path)
	{
		std::ifstream in(path + ".readelf");
		std::string line;
		while (std::getline(in, line))
			if (line.find("Entry point address:") != std::string::npos)
				return static_cast<u32>(std::stoul(line.substr(line.find("0x")), nullptr, 16));
		return 0;
	}

	// The expected checksum: all little-endian 32-bit words combined by XOR, so 01 02 03 04 counts
	// as 0x04030201. One to three bytes left over at the end are ignored.
	u32 XorOfWords(const std::vector<uint8_t>& bytes)
	{
		u32 crc = 0;
		// The top byte is made unsigned before the shift, since from 0x80 up it would not fit into
		// a signed int.
		for (size_t i = 0; i + 4 <= bytes.size(); i += 4)
			crc ^= bytes[i] | (bytes[i + 1] << 8) | (bytes[i + 2] << 16) | (u32(bytes[i + 3]) << 24);
		return crc;
	}

	class CdvdBootElfTest : public testing::Test
	{
	protected:
		void SetUp() override
		{
			elf = ReadBytesFile(guestElf);
			// Recognizable starting values, so a test can tell "left alone" from "set". The names
			// are cleared because a refresh that finds the same boot name as before does nothing,
			// and one test would otherwise affect the next.
			bootElfCrc = 0x1234;
			elfEntryPoint = -1;
			cdvdBootElfName.clear();
			cdvdDiscSerial.clear();
		}
		// The program's name on the disc is given separately from the one in SYSTEM.CNF, so a test
		// can let the two disagree.
		std::string Disc(const std::string& name, const std::string& systemCnf, const std::string& file)
		{
			return MakeIsoImage(dir, name, {{"SYSTEM.CNF", systemCnf}, {file, std::string(elf.begin(), elf.end())}});
		}
		TempDir dir;
		std::vector<uint8_t> elf;
	};
}

TEST_F(CdvdBootElfTest, TheDiscsBootElfGivesSerialCrcAndEntry)
{
	InsertedIsoDisc disc(Disc("game", "BOOT2 = cdrom0:\\ABCD_123.45;2\r\nVER = 1.00\r\n", "ABCD_123.45"));
	ConsoleCapture console;
	// The empty string means that the user has chosen no override, so the name comes from the
	// disc's SYSTEM.CNF.
	cdvdRefreshBootElf(wxString());
	EXPECT_TRUE(console.Contains("(LoadELF) Non-conforming version suffix detected and replaced."));
	EXPECT_EQ(L"ABCD-12345", cdvdDiscSerial);
	// The name keeps the suffix ;2 as written on the disc, although the file was opened with the
	// replaced one.
	EXPECT_EQ(L"cdrom0:\\ABCD_123.45;2", cdvdBootElfName);
	EXPECT_EQ(XorOfWords(elf), bootElfCrc);
	const u32 entry = ReadelfEntry(guestElf);
	ASSERT_NE(0u, entry);
	EXPECT_EQ(entry, static_cast<u32>(elfEntryPoint));
	char line[128];
	std::snprintf(line, sizeof(line), "ELF (cdrom0:\\ABCD_123.45;2) CRC=0x%08X, EntryPoint=0x%08X", bootElfCrc, entry);
	EXPECT_TRUE(console.Contains(line)) << line;

	// The same name again changes nothing.
	console.Clear();
	// A second load would put the checksum back, so the zero that remains proves that the file was
	// not read again.
	bootElfCrc = 0;
	cdvdRefreshBootElf(wxString());
	EXPECT_EQ(0u, bootElfCrc);
	EXPECT_FALSE(console.Contains("ELF ("));
}

namespace
{
	// The EE engine whose host-error entry the refresh must use: it counts, then throws.
	int hostErrors = 0;
	void CountingRethrow(const Exception::BaseException& ex)
	{
		hostErrors++;
		// Rethrow keeps the exception's real type, so the tests can still catch the specific class
		// after it has passed through the engine.
		ex.Rethrow();
	}
}

TEST_F(CdvdBootElfTest, APs1DiscRaisesThePsxDiscError)
{
	// The line reads BOOT and not BOOT2, which is what marks a PS1 disc.
	InsertedIsoDisc disc(Disc("ps1", "BOOT = cdrom:\\SLUS_000.01;1\r\n", "SLUS_000.01"));
	// A copy of the active engine with one entry replaced: everything else works as before, and
	// the engine's own table is not changed.
	R5900CpuProvider engine = *eeActiveCpu;
	engine.rethrowHostError = CountingRethrow;
	const R5900CpuProvider* savedEngine = eeActiveCpu;
	eeActiveCpu = &engine;
	hostErrors = 0;
	try
	{
		cdvdRefreshBootElf(wxString());
		FAIL() << "no error";
	}
	catch (const Exception::RuntimeError& ex)
	{
		EXPECT_EQ(L"PSX game discs are not supported by ORVEX.", ex.diagnosticMsg);
		EXPECT_TRUE(ex.userMsg.Contains(L"PlayStation 1 game discs are not supported")) << ex.userMsg;
	}
	eeActiveCpu = savedEngine;
	// Exactly one pass through the engine's entry. The checks after it show that the refresh gave
	// up before it set a checksum, an entry point or a boot name.
	EXPECT_EQ(1, hostErrors);
	EXPECT_EQ(0x1234u, bootElfCrc);
	EXPECT_EQ(-1, elfEntryPoint);
	EXPECT_TRUE(cdvdBootElfName.empty());
}

TEST_F(CdvdBootElfTest, AMissingBootFileRaisesFileNotFound)
{
	InsertedIsoDisc disc(Disc("missing", "BOOT2 = cdrom0:\\WXYZ_999.99;1\r\n", "OTHER.ELF"));
	R5900CpuProvider engine = *eeActiveCpu;
	engine.rethrowHostError = CountingRethrow;
	const R5900CpuProvider* savedEngine = eeActiveCpu;
	eeActiveCpu = &engine;
	hostErrors = 0;
	EXPECT_THROW(cdvdRefreshBootElf(wxString()), Exception::FileNotFound);
	eeActiveCpu = savedEngine;
	EXPECT_EQ(1, hostErrors);
	EXPECT_EQ(0x1234u, bootElfCrc);
	// The serial comes from the name in SYSTEM.CNF and is set before the file is opened, so it is
	// there even though the load failed.
	EXPECT_EQ(L"WXYZ-99999", cdvdDiscSerial);
	// The lock was released on the way out.
	MutexTryLock lock(cdvdDiscChangeMutex);
	EXPECT_TRUE(lock.IsLocked());
}

TEST_F(CdvdBootElfTest, OnlyTheUsersOverrideOpensAHostFile)
{
	// Names a file that really exists on the host. If the disc's request were followed it would
	// succeed, so the unchanged checksum shows a refusal and not a missing file.
	const std::string hostElf = "host:" + guestElf;
	InsertedIsoDisc disc(Disc("host", "BOOT2 = " + hostElf + "\r\n", "GAME.ELF"));
	cdvdRefreshBootElf(wxString());
	EXPECT_EQ(0x1234u, bootElfCrc) << "the disc's host name is not opened";
	EXPECT_TRUE(cdvdBootElfName.empty());

	// The very same name, now given by the user, is opened and loaded. What differs is where the
	// name comes from, not its form.
	cdvdRefreshBootElf(wxString::FromUTF8(hostElf.c_str()));
	EXPECT_EQ(XorOfWords(elf), bootElfCrc);
	EXPECT_EQ(ReadelfEntry(guestElf), static_cast<u32>(elfEntryPoint));
}

// The boot entry of a disc's SYSTEM.CNF, read from a fake disc.
#include "ConsoleCapture.h"

#include "iop/IsoFsStubs.h"
#include "System/Elf.h"

#include <gtest/gtest.h>

namespace
{
	class SystemCnfTest : public ::testing::Test
	{
	protected:
		void TearDown() override
		{
			isoFsStubFiles.clear();
			isoFsStubReadFails = false;
		}

		static void Disc(const std::string& systemCnf) { isoFsStubFiles[L"SYSTEM.CNF;1"] = systemCnf; }

		// Each disc is no game, with an empty name and the given text in the log.
		template <size_t N>
		static void ExpectNoGame(const std::string (&discs)[N], const char* logged)
		{
			for (const std::string& disc : discs)
			{
				SCOPED_TRACE(disc);
				Disc(disc);
				ConsoleCapture console;
				wxString name;
				EXPECT_EQ(ElfDiscNone, GetElfName(name));
				EXPECT_TRUE(name.IsEmpty());
				EXPECT_TRUE(console.Contains(logged));
			}
		}
	};
}

TEST_F(SystemCnfTest, Ps2DiscNamesItsBootFile)
{
	Disc("BOOT2 = cdrom0:\\GAME.ELF;1\r\nVER = 1.00\r\nVMODE = PAL\r\n");
	ConsoleCapture console;
	wxString name;
	EXPECT_EQ(ElfDiscPs2, GetElfName(name));
	EXPECT_EQ(wxString(L"cdrom0:\\GAME.ELF;1"), name);
	EXPECT_TRUE(console.Contains("(SYSTEM.CNF) Detected PS2 Disc = cdrom0:\\GAME.ELF;1"));
	EXPECT_TRUE(console.Contains("(SYSTEM.CNF) Disc region type = PAL"));
	EXPECT_TRUE(console.Contains("(SYSTEM.CNF) Software version = 1.00"));
}

TEST_F(SystemCnfTest, Ps1DiscAndLaterEntriesOverride)
{
	Disc("BOOT2 = cdrom0:\\FIRST.ELF;1\nBOOT = cdrom:\\SLUS_000.01;1\n");
	wxString name;
	EXPECT_EQ(ElfDiscPs1, GetElfName(name));
	EXPECT_EQ(wxString(L"cdrom:\\SLUS_000.01;1"), name);
}

TEST_F(SystemCnfTest, KeysAreCaseSensitiveAndVmodeAloneIsNoGame)
{
	const std::string discs[] = {"VMODE = NTSC\n", "boot2 = cdrom0:\\GAME.ELF;1\n"};
	ExpectNoGame(discs, "(GetElfName) Disc image is *not* a Playstation or PS2 game!");
}

TEST_F(SystemCnfTest, MissingEmptyAndUnreadableFilesGiveNoDisc)
{
	ConsoleCapture console;
	wxString name;
	EXPECT_EQ(ElfDiscNone, GetElfName(name));
	EXPECT_TRUE(console.Lines().empty());

	Disc("");
	EXPECT_EQ(ElfDiscNone, GetElfName(name));
	EXPECT_TRUE(console.Lines().empty());

	Disc("BOOT2 = cdrom0:\\GAME.ELF;1\n");
	isoFsStubReadFails = true;
	EXPECT_EQ(ElfDiscNone, GetElfName(name));
	EXPECT_FALSE(console.Lines().empty());
}

TEST_F(SystemCnfTest, MalformedLinesAreReportedAndCommentsIgnored)
{
	Disc("; a comment\nJUNK\n\nBOOT2 = cdrom0:\\GAME.ELF;1\n");
	ConsoleCapture console;
	wxString name;
	EXPECT_EQ(ElfDiscPs2, GetElfName(name));
	EXPECT_TRUE(console.Contains("(SYSTEM.CNF) Unusual or malformed entry in SYSTEM.CNF ignored:"));
	EXPECT_TRUE(console.Contains("\tJUNK"));
	EXPECT_FALSE(console.Contains("a comment"));
}

TEST_F(SystemCnfTest, BootNamesOutsideTheDiscOrTooLongAreRefused)
{
	const std::string tooLong = "cdrom0:\\" + std::string(300, 'A') + ";1";
	const std::string discs[] = {"BOOT2 = host:/etc/passwd\n", "BOOT2 = GAME.ELF\n", "BOOT2 = " + tooLong + "\n",
		"BOOT2 = mc0:BOOT.ELF\n"};
	ExpectNoGame(discs, "does not name a file of the disc");
}

// The boot entry of a disc's SYSTEM.CNF, read from ISO images inserted as the disc.
#include "ConsoleCapture.h"
#include "IsoBuilder.h"
#include "TestFiles.h"

#include "System/Elf.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

namespace
{
	class SystemCnfTest : public ::testing::Test
	{
	protected:
		// A disc with the given SYSTEM.CNF, or none when the text is null.
		void Disc(const char* systemCnf)
		{
			// The old disc is taken out before the next image is built and inserted, so two discs
			// are not inserted at once.
			disc.reset();
			// This file is on every disc, so a null text gives a readable disc that merely lacks
			// SYSTEM.CNF.
			std::vector<IsoTreeFile> files = {{"OTHER.TXT", "other"}};
			if (systemCnf)
				files.push_back({"SYSTEM.CNF", systemCnf});
			image = MakeIsoImage(dir, "disc" + std::to_string(++discs), files);
			disc.reset(new InsertedIsoDisc(image));
		}
		// Disc(nullptr) still picks the pointer overload, because a conversion to std::string
		// ranks lower.
		void Disc(const std::string& systemCnf) { Disc(systemCnf.c_str()); }

		TempDir dir;
		std::string image;
		int discs = 0;
		// Declared last and so destroyed first: the disc is released before the directory that
		// holds its image.
		std::unique_ptr<InsertedIsoDisc> disc;

		// Each disc is no game, with an empty name and the given text in the log.
		template <size_t N>
		void ExpectNoGame(const std::string (&discs)[N], const char* logged)
		{
			for (const std::string& disc : discs)
			{
				// Inside the loop, disc is the text and hides the member of the same name. The
				// trace names the text that failed.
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
	// Both keys are present and the later BOOT line decides the type as well as the name.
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
	wxString name;
	// A disc without the file is an ordinary case and must not mention SYSTEM.CNF in the log.
	Disc(nullptr);
	{
		ConsoleCapture console;
		EXPECT_EQ(ElfDiscNone, GetElfName(name));
		EXPECT_FALSE(console.Contains("SYSTEM.CNF"));
	}

	Disc("");
	{
		ConsoleCapture console;
		EXPECT_EQ(ElfDiscNone, GetElfName(name));
		EXPECT_FALSE(console.Contains("GetElfName"));
	}

	// The file's sectors are cut off the image: its read fails instead of giving other bytes.
	Disc("BOOT2 = cdrom0:\\GAME.ELF;1\n");
	disc.reset();
	// The image is cut at the file's first byte: an extent of 30 would leave 30 * 2048 = 61440
	// bytes. The directory still lists the file, so it is found and then fails to read. The disc
	// is out during the cut and inserted again afterwards.
	std::filesystem::resize_file(image, IsoInfoListing(image).at("SYSTEM.CNF;1").extent * 2048ull);
	disc.reset(new InsertedIsoDisc(image));
	ConsoleCapture console;
	EXPECT_EQ(ElfDiscNone, GetElfName(name));
	EXPECT_TRUE(name.IsEmpty());
	EXPECT_TRUE(console.Contains("SYSTEM.CNF;1"));
}

TEST_F(SystemCnfTest, MalformedLinesAreReportedAndCommentsIgnored)
{
	// The bad line comes before BOOT2, which shows that parsing goes on after it.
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
	// 8 + 300 + 2 = 310 characters with a valid device prefix, so the length is the reason for
	// refusal.
	const std::string tooLong = "cdrom0:\\" + std::string(300, 'A') + ";1";
	const std::string discs[] = {"BOOT2 = host:/etc/passwd\n", "BOOT2 = GAME.ELF\n", "BOOT2 = " + tooLong + "\n",
		"BOOT2 = mc0:BOOT.ELF\n"};
	ExpectNoGame(discs, "does not name a file of the disc");
}

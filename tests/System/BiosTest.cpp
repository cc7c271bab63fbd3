// BIOS images built by RomBuilder: the ROMVER version and description, region letters,
// truncated and oversized images, where RESET may lie, companion images and the percent
// suffix of images shorter than their directory says.
#include "ConsoleCapture.h"
#include "SysPathsEdit.h"
#include "MachineMemory.h"
#include "RomBuilder.h"
#include "TempDir.h"

#include "ee/Memory.h"
#include "System/Bios.h"
#include "Utilities/CoreExceptions.h"

#include <cstring>
#include <gtest/gtest.h>

namespace
{
	// Gives each test its own directory, configured as the BIOS folder with the name scph.bin.
	// That file does not exist until the test writes it, and a test may write it again between two
	// loads.
	class BiosTest : public ::testing::Test
	{
	protected:
		TempDir dir;

		void SetUp() override
		{
			// Several tests expect ROM areas that no image filled to read 0, so bytes left by an
			// earlier test would make them fail.
			MachineMemory::Reset();
			Configure("scph.bin");
		}

		// Only names the folder and the file, neither of which is checked here, so a test can also
		// configure an empty or absent name and look at the load's failure.
		void Configure(const std::string& name)
		{
			ConfigureBios(wxString::FromUTF8(dir.Path().c_str()), wxString::FromUTF8(name.c_str()));
		}

		// The diagnostic and user texts of the load's failure; empty texts when it loads.
		static std::pair<wxString, wxString> LoadFailure()
		{
			// Only BiosLoadFailed is turned into texts; an exception of another type passes
			// through and fails the test.
			try
			{
				biosLoadImage();
			}
			catch (const Exception::BiosLoadFailed& ex)
			{
				return {ex.diagnosticMsg, ex.userMsg};
			}
			return {};
		}

		// A refused file becomes "(none)", so one string comparison covers both outcomes. A bare
		// name is looked up in the configured folder, and the file need not be the configured one
		// or be loaded first.
		std::string Describe(const std::string& name)
		{
			wxString description;
			if (!biosDescribeFile(wxString::FromUTF8(name.c_str()), description))
				return "(none)";
			return std::string(description.utf8_str());
		}
	};
}

TEST_F(BiosTest, EuropeanConsoleImageLoadsAndIsDescribed)
{
	RomBuilder().RomVer("0160EC20040217").WriteFile(dir.File("scph.bin"));
	ConsoleCapture console;
	biosLoadImage();
	// The version holds the major number times 256 plus the minor one: "0160" gives 1 and 60, so
	// 316.
	EXPECT_EQ((1u * 256 + 60), biosVersion);
	EXPECT_TRUE(console.Contains("Bios Version 1.60"));
	EXPECT_EQ("Europe  v01.60(17/02/2004)  Console", Describe("scph.bin"));
	// Absolute names are taken as they are.
	EXPECT_EQ("Europe  v01.60(17/02/2004)  Console", Describe(dir.File("scph.bin")));
}

TEST_F(BiosTest, RegionAndKindLettersNameTheImage)
{
	// The fifth character of ROMVER picks the region, padded to eight columns, and the sixth the
	// kind. An unknown region letter such as K is shown as itself; an unknown kind such as Z
	// leaves nothing after the two spaces.
	const struct
	{
		const char* romver;
		const char* description;
	} cases[] = {
		{"0200AC20010101", "USA     v02.00(01/01/2001)  Console"},
		{"0200CC20010101", "China   v02.00(01/01/2001)  Console"},
		{"0200HC20010101", "HK      v02.00(01/01/2001)  Console"},
		{"0200JD20010101", "Japan   v02.00(01/01/2001)  Devel"},
		{"0200PC20010101", "Free    v02.00(01/01/2001)  Console"},
		{"0200TC20010101", "T10K    v02.00(01/01/2001)  Console"},
		{"0200XC20010101", "Test    v02.00(01/01/2001)  Console"},
		{"0200KC20010101", "K       v02.00(01/01/2001)  Console"},
		{"0200EZ20010101", "Europe  v02.00(01/01/2001)  "},
	};
	for (const auto& c : cases)
	{
		SCOPED_TRACE(c.romver);
		RomBuilder().RomVer(c.romver).WriteFile(dir.File("region.bin"));
		EXPECT_EQ(c.description, Describe("region.bin"));
	}
}

TEST_F(BiosTest, VersionDigitsAreDecimal)
{
	// With automatic base detection "08" and "09" would read as 0.
	const struct
	{
		const char* romver;
		u32 version;
	} cases[] = {{"0809EC20040217", 8 * 256 + 9}, {"0190JC20000101", 1 * 256 + 90}, {"1000AC20000101", 10 * 256}};
	for (const auto& c : cases)
	{
		RomBuilder().RomVer(c.romver).WriteFile(dir.File("scph.bin"));
		biosLoadImage();
		EXPECT_EQ(c.version, biosVersion) << c.romver;
	}
}

TEST_F(BiosTest, TruncatedImageLoadsButIsNoBiosForTheSelector)
{
	RomBuilder().RomVer("0160EC20040217").WriteFile(dir.File("scph.bin"), 0x300000);
	EXPECT_EQ("(none)", Describe("scph.bin"));
	// The load is more lenient than the description: ROMVER lies within the 3 MB that remain, so
	// the version is still found.
	biosLoadImage();
	EXPECT_EQ((1u * 256 + 60), biosVersion);
}

TEST_F(BiosTest, OversizedImageLoadsOnlyItsFirstFourMegabytes)
{
	std::vector<uint8_t> image = RomBuilder().RomVer("0160EC20040217").Build(0x800000);
	// Marks the start of the last word inside the first 4 MB, and the next line the first byte
	// beyond them, so both sides of the cut can be checked.
	image[0x3ffffc] = 0x5a;
	image[0x400000] = 0xa5;
	WriteBytesFile(dir.File("scph.bin"), image);
	biosLoadImage();
	EXPECT_EQ(0x5a, eeMemory[EEMEM_ROM + 0x3ffffc]);
	EXPECT_EQ(0, eeMemory[EEMEM_ROM1]);
	EXPECT_EQ("Europe  v01.60(17/02/2004)  Console", Describe("scph.bin"));
}

TEST_F(BiosTest, ShorterImageLeavesNothingOfTheLastOne)
{
	std::vector<uint8_t> image = RomBuilder().RomVer("0160EC20040217").Build();
	image[0x3ffff0] = 0x77;
	WriteBytesFile(dir.File("scph.bin"), image);
	biosLoadImage();
	// Without the marker in memory first, the zero expected at the end would prove nothing.
	ASSERT_EQ(0x77, eeMemory[EEMEM_ROM + 0x3ffff0]);

	// This file ends at 1 MB, far below the marker, so only clearing the rest of the ROM can
	// remove it.
	RomBuilder().RomVer("0160EC20040217").WriteFile(dir.File("scph.bin"), 0x100000);
	biosLoadImage();
	EXPECT_EQ(0, eeMemory[EEMEM_ROM + 0x3ffff0]);
}

TEST_F(BiosTest, ResetMustStartBelow512Kilobytes)
{
	// 0x7fff0 is 16 bytes below 512 KB and still accepted; 0x80000, used next, is exactly 512 KB
	// and refused.
	RomBuilder().DirectoryAt(0x7fff0).RomVer("0160EC20040217").WriteFile(dir.File("scph.bin"));
	biosLoadImage();
	EXPECT_EQ((1u * 256 + 60), biosVersion);

	RomBuilder().DirectoryAt(0x80000).RomVer("0160EC20040217").WriteFile(dir.File("scph.bin"));
	EXPECT_EQ("(none)", Describe("scph.bin"));
	EXPECT_EQ(wxString(L"Configured BIOS file is not a valid PS2 BIOS."), LoadFailure().first);
	// The version 1.60 of the successful load above must not survive the failed one.
	EXPECT_EQ(0xFFFFFFFFu, biosGetVersion());
}

TEST_F(BiosTest, DirectoryWithoutEndOrRomverHasNoVersion)
{
	// Records of non-zero garbage after the last module: the walk must end all the same.
	RomBuilder().FillAfterDirectory(0x41).WriteFile(dir.File("scph.bin"));
	EXPECT_THROW(biosLoadImage(), Exception::BiosLoadFailed);
	EXPECT_EQ(0xFFFFFFFFu, biosGetVersion());

	// Here the directory ends properly but has no ROMVER, which alone is enough to be refused.
	RomBuilder().WriteFile(dir.File("plain.bin"));
	EXPECT_EQ("(none)", Describe("plain.bin"));
}

TEST_F(BiosTest, MissingOrUnconfiguredBiosFailsWithItsMessages)
{
	Configure("");
	EXPECT_EQ(wxString(L"BIOS has not been configured, or the configuration has been corrupted."), LoadFailure().first);

	Configure("absent.bin");
	// Kept from a single load, so that both texts belong to the same failure.
	const auto missing = LoadFailure();
	EXPECT_EQ(wxString(L"Configured BIOS file does not exist."), missing.first);
	EXPECT_EQ(wxString(L"The configured BIOS file does not exist.  Please re-configure."), missing.second);
	EXPECT_EQ("(none)", Describe("absent.bin"));
}

TEST_F(BiosTest, CompanionImagesAreFoundBesideTheBios)
{
	RomBuilder().RomVer("0160EC20040217").WriteFile(dir.File("scph.bin"));
	// The extension added to the full name goes before the one replacing ".bin"; the different
	// fill bytes tell which file was read.
	WriteBytesFile(dir.File("scph.bin.rom1"), std::vector<uint8_t>(16, 0x11));
	WriteBytesFile(dir.File("scph.rom1"), std::vector<uint8_t>(16, 0x22));
	WriteBytesFile(dir.File("scph.bin.rom2"), std::vector<uint8_t>());  // empty: the second name serves
	WriteBytesFile(dir.File("scph.rom2"), std::vector<uint8_t>(0x90000, 0x33));  // larger than ROM2

	ConsoleCapture console;
	biosLoadImage();
	EXPECT_EQ(0x11, eeMemory[EEMEM_ROM1]);
	EXPECT_EQ(0x33, eeMemory[EEMEM_ROM2]);
	// The last byte is filled too, so an image that is too large is cut to the area's size, not
	// rejected.
	EXPECT_EQ(0x33, eeMemory[EEMEM_ROM2 + EEMEM_ROM2_SIZE - 1]);
	EXPECT_EQ(0, eeMemory[EEMEM_EROM]);  // ROM2's image did not spill into EROM
	EXPECT_TRUE(console.Contains("Load Bios Warning: erom module not found, skipping... (this is not an error)"));
	EXPECT_FALSE(console.Contains("rom1 module not found"));

	std::remove(dir.File("scph.bin.rom1").c_str());
	biosLoadImage();
	EXPECT_EQ(0x22, eeMemory[EEMEM_ROM1]);

	std::remove(dir.File("scph.rom1").c_str());
	// ROM1 still holds 0x22 from the previous load. A new value tells memory left alone from
	// memory cleared or filled again.
	std::memset(eeMemory + EEMEM_ROM1, 0x99, 16);
	console.Clear();
	biosLoadImage();
	EXPECT_TRUE(console.Contains("Load Bios Warning: rom1 module not found"));
	EXPECT_EQ(0x99, eeMemory[EEMEM_ROM1]);  // nothing written into ROM1
}

TEST_F(BiosTest, ImageShorterThanItsDirectoryGetsAPercentage)
{
	// 4 MB of file, 5 MB of modules.
	RomBuilder rom;
	// Sized from what the builder already describes, so that the modules together come to about 5
	// MB.
	rom.RomVer("0160EC20040217").Module("BIG", 0x100000 * 5 - rom.DescribedSize() - 16);
	rom.WriteFile(dir.File("scph.bin"));
	const u32 expected = rom.DescribedSize() - 16;
	// The division rounds down: 4 MB of about 5 MB gives roughly 80.
	const std::string percent = " " + std::to_string(static_cast<long long>(0x400000) * 100 / expected) + "%";
	EXPECT_EQ("Europe  v01.60(17/02/2004)  Console" + percent, Describe("scph.bin"));
	// The expected text comes from the builder's own sizes, so this makes sure that the image
	// really was shorter than described. The substr drops the leading space, and stoi stops at the
	// percent sign.
	EXPECT_LT(std::stoi(percent.substr(1)), 100);
}

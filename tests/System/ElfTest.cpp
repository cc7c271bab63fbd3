// ELF images: a program built by the guest toolchain loads with the entry point and segments
// that readelf reports; sizes, truncated files and patched header tables are refused cleanly.
#include "ConsoleCapture.h"
#include "IsoBuilder.h"
#include "TempDir.h"
#include "TestFiles.h"

#include "iop/IsoFs.h"
#include "System/Elf.h"
#include "System/SysLogSources.h"
#include "Utilities/Path.h"

#include <cstring>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>

namespace
{
	// The same path with ".readelf" appended names the saved readelf text, so the program and its
	// listing must come from the same build.
	const std::string guestElf = std::string(ORVEX_GUEST_EE_DIR) + "/elfload.elf";

	struct ReadelfView
	{
		u32 entry = 0;
		struct Segment
		{
			u32 offset, vaddr, filesz, memsz;
		};
		std::vector<Segment> loads;
		int programHeaders = 0;
		int sections = 0;
	};

	// The independent view: what binutils' readelf printed when the program was built.
	ReadelfView readReadelf(const std::string& path)
	{
		ReadelfView view;
		std::ifstream in(path);
		std::string line;
		while (std::getline(in, line))
		{
			// The first word is taken off the stream here, so the LOAD branch below carries on
			// reading at the offset column.
			std::istringstream words(line);
			std::string first;
			words >> first;
			// The text is cut at "0x" because base 16 accepts that prefix; stoul stops at the
			// first character that is no hex digit.
			if (line.find("Entry point address:") != std::string::npos)
				view.entry = static_cast<u32>(std::stoul(line.substr(line.find("0x")), nullptr, 16));
			else if (line.find("Number of program headers:") != std::string::npos)
				view.programHeaders = std::stoi(line.substr(line.find(':') + 1));
			else if (line.find("Number of section headers:") != std::string::npos)
				view.sections = std::stoi(line.substr(line.find(':') + 1));
			else if (first == "LOAD")
			{
				// A LOAD row gives offset, virtual address, physical address, file size and memory
				// size. The physical address is read just to step over it, and the five columns
				// must stand on one line.
				std::string offset, vaddr, paddr, filesz, memsz;
				words >> offset >> vaddr >> paddr >> filesz >> memsz;
				view.loads.push_back({static_cast<u32>(std::stoul(offset, nullptr, 16)),
					static_cast<u32>(std::stoul(vaddr, nullptr, 16)), static_cast<u32>(std::stoul(filesz, nullptr, 16)),
					static_cast<u32>(std::stoul(memsz, nullptr, 16))});
			}
		}
		return view;
	}

	wxString wx(const std::string& text)
	{
		return wxString::FromUTF8(text.c_str());
	}

	// Builds the object from the file and returns the diagnostic text of the refusal, or "".
	std::string refusal(const std::string& path, s64 size)
	{
		// An accepted file gives "", which differs from every message the tests expect, so a
		// missing refusal fails the comparison. Exceptions outside BaseException pass through and
		// fail the calling test.
		try
		{
			ElfObject elf(wx(path), size);
			return "";
		}
		catch (const Exception::BaseException& ex)
		{
			return std::string(ex.diagnosticMsg.utf8_str());
		}
	}
}

TEST(ElfTest, GuestProgramLoadsWithTheEntryPointAndSegmentsOfReadelf)
{
	const ReadelfView expected = readReadelf(guestElf + ".readelf");
	// A missing listing leaves the view at its zero defaults. These two checks stop the test
	// there, before anything is compared with an empty view or loads[1] is read.
	ASSERT_GT(expected.entry, 0u);
	ASSERT_EQ(2u, expected.loads.size());

	// The capture has to exist before the object, because the messages it looks for are logged
	// during construction.
	ConsoleCapture console;
	ElfObject elf(wx(guestElf), PathFileSize(wx(guestElf)));
	EXPECT_TRUE(console.Contains("Initializing Elf: "));
	EXPECT_FALSE(console.Contains("not standard"));
	EXPECT_EQ(expected.entry, elf.header->e_entry);
	EXPECT_EQ(8, elf.header->e_machine);
	ASSERT_NE(nullptr, elf.programHeaders);
	ASSERT_NE(nullptr, elf.sectionHeaders);
	EXPECT_EQ(expected.programHeaders, elf.header->e_phnum);
	EXPECT_EQ(expected.sections, elf.header->e_shnum);

	size_t load = 0;
	for (int n = 0; n < elf.header->e_phnum; n++)
	{
		const ElfProgramHeader& ph = elf.programHeaders[n];
		// Type 1 is PT_LOAD. Other headers are skipped, so load counts loadable segments alone and
		// keeps step with the LOAD rows of the listing.
		if (ph.p_type != 1)
			continue;
		ASSERT_LT(load, expected.loads.size());
		EXPECT_EQ(expected.loads[load].offset, ph.p_offset);
		EXPECT_EQ(expected.loads[load].vaddr, ph.p_vaddr);
		EXPECT_EQ(expected.loads[load].filesz, ph.p_filesz);
		EXPECT_EQ(expected.loads[load].memsz, ph.p_memsz);
		load++;
	}
	// The check in the loop catches extra segments; this one catches missing ones.
	EXPECT_EQ(expected.loads.size(), load);
	// The data segment carries zeroed memory beyond its file bytes.
	EXPECT_GT(expected.loads[1].memsz, expected.loads[1].filesz);
}

TEST(ElfTest, SizesOutsideTheLimitsAreRefused)
{
	// The file itself stays intact in these three cases. Only the size passed in changes, so each
	// message is an answer to the argument.
	EXPECT_EQ("Unexpected end of ELF file.", refusal(guestElf, 0));
	EXPECT_EQ("ELF file does not exist!", refusal(guestElf, -1));
	EXPECT_EQ("Illegal ELF file size over 2GB!", refusal(guestElf, 0x10000000));
}

TEST(ElfTest, FilesShorterThanTheirSizeOrHeaderAreRefused)
{
	TempDir dir;
	const std::vector<uint8_t> image = ReadBytesFile(guestElf);
	// One byte more than the file holds passes the size limits and fails in the read, hence the
	// stream's message and not the ELF one.
	EXPECT_EQ("Unexpected end of file or stream.", refusal(guestElf, static_cast<s64>(image.size()) + 1));
	EXPECT_EQ("File not found.", refusal(dir.File("missing.elf"), 100));

	// Every length that cuts into the 52-byte header.
	for (size_t length = 1; length < 52; length++)
	{
		const std::string path = dir.File("cut.elf");
		WriteBytesFile(path, std::vector<uint8_t>(image.begin(), image.begin() + length));
		// The size passed equals the shortened file's length, so the read itself succeeds and the
		// refusal comes from the header being incomplete.
		EXPECT_EQ("Unexpected end of ELF file.", refusal(path, static_cast<s64>(length))) << length;
	}
}

TEST(ElfTest, HeaderTablesOutsideTheFileAreRefused)
{
	TempDir dir;
	const std::vector<uint8_t> image = ReadBytesFile(guestElf);
	// offset is a byte position in the ELF header, and width says how many bytes of value are
	// written there.
	struct Patch
	{
		const char* what;
		size_t offset;
		u32 value;
		int width;
		const char* refusal;
	};
	// In the 32-bit header, 28 is e_phoff, 32 e_shoff, 42 e_phentsize, 44 e_phnum and 48 e_shnum.
	// The wrapping case needs a wide sum: 0xfffffff0 plus one 32-byte entry is 0x10 in 32 bits,
	// which would look like a place inside the file. A section table 8 bytes before the end starts
	// inside the file, but its first 40-byte entry already runs 32 bytes over.
	const Patch patches[] = {
		{"program table past the end", 28, static_cast<u32>(image.size()), 4, "ELF program header table lies outside the file."},
		{"program table wrapping", 28, 0xfffffff0u, 4, "ELF program header table lies outside the file."},
		{"too many program headers", 44, 0xffff, 2, "ELF program header table lies outside the file."},
		{"huge program entries", 42, 0xffff, 2, "ELF program header table lies outside the file."},
		{"section table past the end", 32, static_cast<u32>(image.size()) - 8, 4, "ELF section header table lies outside the file."},
		{"too many sections", 48, 0xffff, 2, "ELF section header table lies outside the file."},
	};
	for (const Patch& p : patches)
	{
		SCOPED_TRACE(p.what);
		// Each case starts from the intact image, so a refusal can be put down to one patch.
		std::vector<uint8_t> patched = image;
		// Copying the first width bytes of a u32 takes its low half on a little-endian host, so
		// 0xffff with width 2 writes ff ff.
		std::memcpy(&patched[p.offset], &p.value, p.width);
		const std::string path = dir.File("patched.elf");
		WriteBytesFile(path, patched);
		EXPECT_EQ(p.refusal, refusal(path, static_cast<s64>(patched.size())));
	}
}

TEST(ElfTest, TableCountsOfZeroMeanNoTableAndNoWarning)
{
	TempDir dir;
	std::vector<uint8_t> image = ReadBytesFile(guestElf);
	const u16 zero = 0, odd = 12;
	std::memcpy(&image[44], &zero, 2);  // e_phnum
	std::memcpy(&image[48], &zero, 2);  // e_shnum
	std::memcpy(&image[46], &odd, 2);   // e_shentsize, ignored without sections
	const std::string path = dir.File("empty.elf");
	WriteBytesFile(path, image);
	ConsoleCapture console;
	ElfObject elf(wx(path), static_cast<s64>(image.size()));
	// The table offsets in the header were not touched; the zero counts alone make both pointers
	// null.
	EXPECT_EQ(nullptr, elf.programHeaders);
	EXPECT_EQ(nullptr, elf.sectionHeaders);
	EXPECT_FALSE(console.Contains("not standard"));

	// A fresh read brings the real table counts back, so this time the section entry size matters.
	std::vector<uint8_t> wide = ReadBytesFile(guestElf);
	const u16 entry36 = 36;  // the table is still checked with the standard 40 bytes
	std::memcpy(&wide[46], &entry36, 2);
	WriteBytesFile(path, wide);
	// Without clearing, messages from the first load would still be in the capture when the
	// warning is looked for.
	console.Clear();
	ElfObject warned(wx(path), static_cast<s64>(wide.size()));
	EXPECT_TRUE(console.Contains("(ELF) Size of section headers is not standard"));
}

TEST(ElfTest, HeaderDumpNamesTheMachine)
{
	TempDir dir;
	// This switch makes the constructor dump the header. It is global state, so it is set back at
	// the end to keep later tests from dumping too.
	sysConsoleLog.ELF.enabled = 1;
	std::vector<uint8_t> image = ReadBytesFile(guestElf);
	{
		ConsoleCapture console;
		ElfObject elf(wx(guestElf), static_cast<s64>(image.size()));
		EXPECT_TRUE(console.Contains("type:      executable"));
		EXPECT_TRUE(console.Contains("machine:  mips_rs3000"));
		EXPECT_TRUE(console.Contains("sh strndx: "));
	}
	const u16 six = 6;
	// Byte 18 is e_machine. A value without a name must be printed as its number.
	std::memcpy(&image[18], &six, 2);
	const std::string path = dir.File("m6.elf");
	WriteBytesFile(path, image);
	{
		ConsoleCapture console;
		ElfObject elf(wx(path), static_cast<s64>(image.size()));
		EXPECT_TRUE(console.Contains("machine:  unknown = 6"));
	}
	sysConsoleLog.ELF.enabled = 0;
}

TEST(ElfTest, DiscFileLoadsThroughItsOwnCopy)
{
	const std::vector<uint8_t> image = ReadBytesFile(guestElf);
	TempDir dir;
	// The disc is declared before the reader and the file, so it is destroyed after them. Building
	// the string from a range keeps the zero bytes of the image.
	InsertedIsoDisc disc(MakeIsoImage(dir, "elf", {{"GAME.ELF", std::string(image.begin(), image.end())}}));
	IsoFsCdvdReader reader;
	IsoFsFile file(reader, L"GAME.ELF;1");
	ElfObject elf(L"cdrom0:\\GAME.ELF;1", file, static_cast<s64>(image.size()));
	EXPECT_TRUE(elf.isCdvd);
	EXPECT_EQ(0, std::memcmp(elf.data.GetPtr(), image.data(), image.size()));
	EXPECT_EQ(0u, file.GetPosition());  // the caller's file did not move

	try
	{
		// Asking for 16 bytes more than the disc file holds must end in EndOfStream; FAIL is
		// reached only if the constructor accepts the size.
		ElfObject longer(L"cdrom0:\\GAME.ELF;1", file, static_cast<s64>(image.size()) + 16);
		FAIL();
	}
	catch (const Exception::EndOfStream&)
	{
	}
}

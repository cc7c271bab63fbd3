// BIOS images: loading into ROM, the ROMVER version in the ROM directory, companion images
// and the description shown by the BIOS selector.
#include "Bios.h"
#include "EmuConfig.h"
#include "SysSettings.h"

#include "ee/Memory.h"
#include "Utilities/CoreExceptions.h"
#include "Utilities/Console.h"
#include "Utilities/Exceptions.h"
#include "Utilities/Path.h"
#include "Utilities/Translation.h"

#include <cstdio>
#include <cstring>
#include <wx/filename.h>

// Fills the ROM areas of the EE memory from image files and reads version data out of the ROM
// directory, the table of 16-byte records that starts at RESET. biosLoadImage reads the main image
// first, since biosGetVersion searches the loaded ROM, and goes on to the companion images only
// once a version was found. biosDescribeFile walks the same directory straight from a candidate
// file and touches neither the ROM nor biosVersion. Both walks find a module's data by adding up
// the rounded sizes of the records before it, as a record holds no offset.
u32 biosVersion = 0xFFFFFFFF;

// One 16-byte record of the ROM directory.
struct RomDirRecord
{
	char name[10];  // zero-padded
	u16 extInfo;
	u32 size;
};
static_assert(sizeof(RomDirRecord) == 16, "ROM directory records are 16 bytes");

// A name that fills all ten bytes has no terminator, so the compare is bounded; a longer name
// could match on its first ten bytes alone and is ruled out by its length.
static bool romDirNameIs(const RomDirRecord& record, const char* name)
{
	return std::strncmp(record.name, name, sizeof(record.name)) == 0 && std::strlen(name) <= sizeof(record.name);
}

// Modules lie at offsets rounded up to 16 bytes.
static u32 romDirRoundedSize(u32 size)
{
	// 0x2001 becomes 0x2010, while 0x2000 stays as it is.
	return (size + 15) & ~15u;
}

// Two ROMVER digits as a decimal number (a leading zero does not make "08" octal).
static u32 romVerNumber(const char* digits)
{
	u32 value = 0;
	for (int n = 0; n < 2 && digits[n] >= '0' && digits[n] <= '9'; n++)
		value = value * 10 + static_cast<u32>(digits[n] - '0');
	return value;
}

u32 biosGetVersion()
{
	const u8* rom = eeMemory + EEMEM_ROM;
	u32 reset = 0;
	// Searched byte by byte, so the directory may start at any offset below 0x80000.
	for (; reset < 0x80000; reset++)
	{
		if (std::memcmp(rom + reset, "RESET", 5) == 0)
			break;
	}
	if (reset == 0x80000)
		return 0xFFFFFFFF;

	// A directory without an end record would wrap around the ROM for ever: one lap at most.
	u32 offset = 0;
	for (u32 n = 0; n < EEMEM_ROM_SIZE / sizeof(RomDirRecord); n++)
	{
		// Copied out because reset need not be aligned for the u32 in the record.
		RomDirRecord record;
		std::memcpy(&record, rom + ((reset + n * sizeof(RomDirRecord)) % EEMEM_ROM_SIZE), sizeof(record));
		if (record.name[0] == 0)
			return 0xFFFFFFFF;
		if (romDirNameIs(record, "ROMVER"))
		{
			char digits[4];
			for (u32 c = 0; c < 4; c++)
				digits[c] = static_cast<char>(rom[(offset + c) % EEMEM_ROM_SIZE]);
			// The text "0160" gives 1 * 256 + 60 = 316, which biosLoadImage prints as 1.60.
			return romVerNumber(digits) * 256 + romVerNumber(digits + 2);
		}
		offset = (offset + romDirRoundedSize(record.size)) % EEMEM_ROM_SIZE;
	}
	return 0xFFFFFFFF;
}

// Reads at most maxSize bytes of the file into dest; the rest of the area is cleared so a
// shorter image than the last one leaves nothing of it behind. False when it cannot open.
static bool biosReadImage(const wxString& path, s64 size, u8* dest, u32 maxSize)
{
	std::FILE* file = std::fopen(path.utf8_str().data(), "rb");
	if (!file)
	{
		ConsoleErrorW(MainConsole, L"can't open file '%ls'", path.wc_str());
		return false;
	}
	// Cleared only after the open succeeded, so a failed open leaves the area untouched.
	std::memset(dest, 0, maxSize);
	// Compared as 64-bit numbers, so the size of a file of 4 GB or more is not cut short first.
	const size_t wanted = size < static_cast<s64>(maxSize) ? static_cast<size_t>(size) : maxSize;
	const size_t got = std::fread(dest, 1, wanted, file);
	std::fclose(file);
	(void)got;  // a file that shrank meanwhile leaves the rest of the area clear
	return true;
}

[[noreturn]] static void biosThrowLoadFailed(const wxString& path, const char* diagnostic, const char* user)
{
	Exception::BiosLoadFailed ex(path);
	ex.diagnosticMsg = wxString::FromUTF8(diagnostic);
	ex.userMsg = TranslateText(user);
	throw ex;
}

void biosLoadImage()
{
	const wxString path = emuConfig.biosFile.GetFullPath();
	if (!emuConfig.biosFile.HasName())
		throw Exception::BiosLoadFailed(path);

	const s64 size = PathFileSize(path);
	if (size < 1)
		biosThrowLoadFailed(path, "Configured BIOS file does not exist.",
			"The configured BIOS file does not exist.  Please re-configure.");

	u8* rom = eeMemory + EEMEM_ROM;
	if (!biosReadImage(path, size, rom, EEMEM_ROM_SIZE))
		biosThrowLoadFailed(path, "Configured BIOS file does not exist.",
			"The configured BIOS file does not exist.  Please re-configure.");

	// Stored before the check, so after a refused image biosVersion reads 0xFFFFFFFF and the ROM
	// area holds the refused bytes.
	biosVersion = biosGetVersion();
	if (biosVersion == 0xFFFFFFFF)
		biosThrowLoadFailed(path, "Configured BIOS file is not a valid PS2 BIOS.",
			"The configured BIOS file is not a valid PS2 BIOS.  Please re-configure.");

	ConsoleWriteLine(MainConsole, "Bios Version %d.%d", biosVersion >> 8, biosVersion & 0xff);

	biosLoadExtraRom(L"rom1", eeMemory + EEMEM_ROM1, EEMEM_ROM1_SIZE);
	biosLoadExtraRom(L"rom2", eeMemory + EEMEM_ROM2, EEMEM_ROM2_SIZE);
	biosLoadExtraRom(L"erom", eeMemory + EEMEM_EROM, EEMEM_EROM_SIZE);
}

// For a BIOS at bios.bin and the extension rom1 it tries bios.bin.rom1 first and bios.rom1 second;
// a file of no bytes counts as not found.
void biosLoadExtraRom(const wxString& extension, u8* dest, u32 maxSize)
{
	const wxString biosPath = emuConfig.biosFile.GetFullPath();
	wxString path = wxString::Format(L"%ls.%ls", biosPath.wc_str(), extension.wc_str());
	s64 size = PathFileSize(path);
	if (size < 1)
	{
		path = PathReplaceExtension(biosPath, extension);
		size = PathFileSize(path);
		if (size < 1)
		{
			ConsoleWarningW(MainConsole, L"Load Bios Warning: %ls module not found, skipping... (this is not an error)",
				extension.wc_str());
			return;
		}
	}
	biosReadImage(path, size, dest, maxSize);
}

// own needs room for two characters and must outlive the result, which points into it for an
// unlisted letter.
static const char* biosRegionName(char letter, char* own)
{
	switch (letter)
	{
		case 'A': return "USA";
		case 'C': return "China";
		case 'E': return "Europe";
		case 'H': return "HK";
		case 'J': return "Japan";
		case 'P': return "Free";
		case 'T': return "T10K";
		case 'X': return "Test";
	}
	own[0] = letter;
	own[1] = 0;
	return own;
}

namespace
{
	// Closes the file on every way out of biosDescribeFile.
	struct BiosFile
	{
		std::FILE* file;
		explicit BiosFile(const wxString& path) : file(std::fopen(path.utf8_str().data(), "rb")) {}
		~BiosFile() { if (file) std::fclose(file); }
		bool ReadRecord(RomDirRecord& record)
		{
			if (std::fread(&record, 1, sizeof(record), file) == sizeof(record))
				return true;
			// A short read leaves an empty name and size 0, which the size estimate at the end of
			// biosDescribeFile relies on.
			std::memset(&record, 0, sizeof(record));
			return false;
		}
	};
}

bool biosDescribeFile(const wxString& filename, wxString& description)
{
	wxFileName resolved(filename);
	if (!resolved.IsAbsolute())
		resolved.MakeAbsolute(sysAppPaths().biosFolder);
	BiosFile bios(resolved.GetFullPath());
	if (!bios.file)
		return false;

	std::fseek(bios.file, 0, SEEK_END);
	const long fileSize = std::ftell(bios.file);
	std::fseek(bios.file, 0, SEEK_SET);
	if (fileSize < static_cast<long>(EEMEM_ROM_SIZE))
		return false;

	RomDirRecord record;
	bool found = false;
	while (std::ftell(bios.file) < 0x80000 && bios.ReadRecord(record))
	{
		if (romDirNameIs(record, "RESET"))
		{
			found = true;
			break;
		}
	}
	if (!found || record.size == 0)
		return false;

	bool haveRomver = false;
	u32 offset = 0;
	for (;;)
	{
		if (romDirNameIs(record, "ROMVER"))
		{
			char romver[14];
			const long back = std::ftell(bios.file);
			const bool whole = std::fseek(bios.file, static_cast<long>(offset), SEEK_SET) == 0
				&& std::fread(romver, 1, sizeof(romver), bios.file) == sizeof(romver);
			std::fseek(bios.file, back, SEEK_SET);
			if (whole)
			{
				char own[2];
				const char* kind = romver[5] == 'C' ? "Console" : romver[5] == 'D' ? "Devel" : "";
				// Text starting with "0160E" shows as Europe and v01.60; bytes 12-13, 10-11 and
				// 6-9 follow in that order, parted by slashes.
				description = wxString::FromUTF8(wxString::Format("%-7s v%c%c.%c%c(%c%c/%c%c/%c%c%c%c)  %s",
					biosRegionName(romver[4], own), romver[0], romver[1], romver[2], romver[3], romver[12], romver[13],
					romver[10], romver[11], romver[6], romver[7], romver[8], romver[9], kind).utf8_str());
				haveRomver = true;
			}
		}
		// The walk runs on past ROMVER to the last record, as the expected size needs the full
		// total.
		offset += romDirRoundedSize(record.size);
		if (!bios.ReadRecord(record) || record.name[0] == 0)
			break;
	}
	if (!haveRomver)
		return false;

	// record is now the end record, or zeroed after a short read. With s = 0 and offset 0x500010
	// expected is 0x500000, so a file of 0x400000 bytes gets " 80%" appended.
	const u32 s = record.size;
	const s64 expected = static_cast<s64>(offset) + s - ((s + 16) & ~15u);
	if (expected > 0 && fileSize < expected)
		description += wxString::Format(L" %d%%", static_cast<int>(static_cast<s64>(fileSize) * 100 / expected));
	return true;
}

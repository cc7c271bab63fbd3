// The drive controller's NVM (1024 bytes) and MEC (4 bytes) files beside the BIOS, and the
// configuration area in the NVM. Each access opens its file, reads or writes and closes it,
// so the files are never held open; a missing file is created with its default contents.
#include "CdvdDrive.h"

#include "System/EmuConfig.h"
#include "System/Bios.h"
#include "Utilities/Console.h"
#include "Utilities/Exceptions.h"
#include "Utilities/Path.h"

#include <algorithm>
#include <cstdio>
#include <memory>

namespace
{
	struct FileCloser
	{
		void operator()(std::FILE* f) const { std::fclose(f); }
	};
	typedef std::unique_ptr<std::FILE, FileCloser> FileHandle;

	const u8 mecDefault[4] = {0x03, 0x06, 0x02, 0x00};
	const u32 MEC_SIZE = 4;

	// Opens the file for reading and writing, creating it first with its default contents. Only a
	// missing file is created: one that exists but cannot be opened keeps its bytes.
	FileHandle openOrCreate(const wxString& path, const char* missingMessage, const u8* contents, u32 size)
	{
		const wxScopedCharBuffer utf8 = path.utf8_str();
		FileHandle file(cdvdNvmFileOpen(utf8.data(), "r+b"));
		if (file)
			return file;
		{
			FileHandle created(cdvdNvmFileOpen(utf8.data(), "wxb"));
			if (!created)
				throw Exception::CannotCreateStream(path);
			ConsoleWarning(MainConsole, "%s", missingMessage);
			if (std::fwrite(contents, 1, size, created.get()) != size)
				throw Exception::CannotCreateStream(path);
		}
		file.reset(cdvdNvmFileOpen(utf8.data(), "r+b"));
		if (!file)
			throw Exception::CannotCreateStream(path);
		return file;
	}

	FileHandle openNvm()
	{
		static const u8 zeros[CDVD_NVM_SIZE] = {};
		return openOrCreate(cdvdNvmPath(), "NVM File Not Found , Creating Blank File", zeros, CDVD_NVM_SIZE);
	}

	FileHandle openMec()
	{
		return openOrCreate(cdvdMecPath(), "MEC File Not Found , Creating Blank File", mecDefault, MEC_SIZE);
	}

	// Accesses stay inside the 1024 bytes, so the file never grows.
	bool insideNvm(u32 offset, u32 size)
	{
		return u64(offset) + size <= CDVD_NVM_SIZE;
	}

	// Places of the areas: BIOS versions before 0x146, then from 0x146 on.
	const u32 areaPlaces[CdvdNvm_AreaCount][2] = {
		{0x280, 0x270},  // configuration block 0
		{0x300, 0x2B0},  // configuration block 1
		{0x200, 0x200},  // configuration block 2
		{0x1C8, 0x1C8},  // console ID
		{0x1C0, 0x1E0},  // i.Link ID
		{0x1A0, 0x1B0},  // model number
		{0x180, 0x180},  // region parameters
		{0x198, 0x198},  // MAC
	};

	const u32 configRecords[3] = {4, 2, 7};
}

std::FILE* (*cdvdNvmFileOpen)(const char* path, const char* mode) = std::fopen;

wxString cdvdNvmPath()
{
	return PathReplaceExtension(emuConfig.biosFile.GetFullPath(), L"nvm");
}

wxString cdvdMecPath()
{
	return PathReplaceExtension(emuConfig.biosFile.GetFullPath(), L"mec");
}

void cdvdNvmOpen()
{
	openNvm();
}

void cdvdMecOpen()
{
	openMec();
}

int cdvdNvmRead(u8* buffer, u32 offset, u32 size)
{
	if (!insideNvm(offset, size))
		return 1;
	FileHandle file = openNvm();
	if (std::fseek(file.get(), static_cast<long>(offset), SEEK_SET) != 0 ||
		std::fread(buffer, 1, size, file.get()) != size)
		return 1;
	return 0;
}

int cdvdNvmWrite(const u8* data, u32 offset, u32 size)
{
	if (!insideNvm(offset, size))
		return 1;
	FileHandle file = openNvm();
	if (std::fseek(file.get(), static_cast<long>(offset), SEEK_SET) != 0 ||
		std::fwrite(data, 1, size, file.get()) != size)
		return 1;
	return std::fflush(file.get()) == 0 ? 0 : 1;
}

u32 cdvdNvmAreaOffset(CdvdNvmArea area)
{
	return areaPlaces[area][biosVersion >= 0x146 && biosVersion != 0xFFFFFFFF ? 1 : 0];
}

int cdvdNvmReadArea(u8* buffer, u32 extraOffset, u32 size, CdvdNvmArea area)
{
	return cdvdNvmRead(buffer, cdvdNvmAreaOffset(area) + extraOffset, size);
}

int cdvdNvmWriteArea(const u8* data, u32 extraOffset, u32 size, CdvdNvmArea area)
{
	return cdvdNvmWrite(data, cdvdNvmAreaOffset(area) + extraOffset, size);
}

int cdvdMecRead(u8* buffer)
{
	FileHandle file = openMec();
	return std::fread(buffer, 1, MEC_SIZE, file.get()) == MEC_SIZE ? 0 : 1;
}

// Block numbers above 2 use block 1's place without a record limit; the NVM's end bounds them.
static CdvdNvmArea configArea(u8 block, u32& records)
{
	if (block <= 2)
	{
		records = configRecords[block];
		return static_cast<CdvdNvmArea>(CdvdNvm_Config0 + block);
	}
	records = 0xFFFFFFFF;
	return CdvdNvm_Config1;
}

int cdvdReadConfig(u8* result)
{
	if (cdvdState.configMode != 0)
	{
		std::fill(result, result + 16, 0);
		result[0] = 0x80;
		return 1;
	}
	if (cdvdState.configPos >= cdvdState.configNumBlocks)
		return 1;
	u32 records;
	const CdvdNvmArea area = configArea(cdvdState.configBlock, records);
	if (cdvdState.configPos >= records)
	{
		std::fill(result, result + 16, 0);
		return 0;
	}
	// A record the NVM does not hold (block numbers above 2 run past its end) answers status 1.
	if (cdvdNvmReadArea(result, cdvdState.configPos * 16u, 16, area) != 0)
	{
		std::fill(result, result + 16, 0);
		result[0] = 1;
		return 1;
	}
	cdvdState.configPos++;
	return 0;
}

int cdvdWriteConfig(const u8* data)
{
	if (cdvdState.configMode != 1 || cdvdState.configPos >= cdvdState.configNumBlocks)
		return 1;
	u32 records;
	const CdvdNvmArea area = configArea(cdvdState.configBlock, records);
	if (cdvdState.configPos >= records)
		return 0;
	if (cdvdNvmWriteArea(data, cdvdState.configPos * 16u, 16, area) != 0)
		return 1;
	cdvdState.configPos++;
	return 0;
}

// The boot ELF of the inserted disc: its name from SYSTEM.CNF (or the user's override), the
// disc serial derived from it, and the CRC and entry point that the savestate names, the GS
// plug-in, the patches and the EE engines use. Run by the EE boot hook and by disc changes.
#include "CdvdDrive.h"

#include "IsoFs.h"

#include "ee/InterpCore.h"
#include "ee/R5900.h"
#include "System/Elf.h"
#include "Utilities/Console.h"
#include "Utilities/Exceptions.h"
#include "Utilities/Path.h"
#include "Utilities/Translation.h"

#include <cstring>

u32 bootElfCrc = 0;
wxString cdvdDiscSerial;
wxString cdvdBootElfName;

namespace
{
	wxString fileNamePart(const wxString& name)
	{
		wxString part = name.AfterLast(L'\\');
		if (part.empty())
			part = name.AfterLast(L'/');
		if (part.empty())
			part = name.AfterLast(L':');
		return part;
	}

	// "????_???.??*" gives the serial "????-?????".
	void deriveSerial(const wxString& name)
	{
		const wxString part = fileNamePart(name);
		if (part.length() < 11 || part[4] != L'_' || part[8] != L'.')
			return;
		cdvdDiscSerial = part.Mid(0, 4) + L"-" + part.Mid(5, 3) + part.Mid(9, 2);
	}

	void loadElf(const wxString& name, bool fromUser)
	{
		std::unique_ptr<ElfObject> elf;
		// Only the user's override may name a host file: a disc cannot reach the host's files.
		if (fromUser && name.StartsWith(L"host"))
		{
			const wxString path = name.AfterFirst(L':');
			elf.reset(new ElfObject(path, PathFileSize(path)));
		}
		else
		{
			const wxString fixed = name.BeforeFirst(L';') + L";1";
			if (fixed != name)
				ConsoleWriteLineColored(MainConsole, 3, "(LoadELF) Non-conforming version suffix detected and replaced.");
			// The disc's file system knows paths without the device ("cdrom0:").
			const wxString discPath = fixed.Find(L':') == wxNOT_FOUND ? fixed : fixed.AfterFirst(L':');
			IsoFsCdvdReader reader;
			IsoFsFile file(reader, discPath);
			elf.reset(new ElfObject(fixed, file, file.GetLength()));
		}

		const u32 words = static_cast<u32>(elf->data.GetSizeInBytes() / 4);
		u32 crc = 0;
		for (u32 i = 0; i < words; i++)
		{
			u32 word;
			std::memcpy(&word, elf->data.GetPtr() + i * 4, 4);
			crc ^= word;
		}
		bootElfCrc = crc;
		elfEntryPoint = static_cast<s32>(elf->header->e_entry);
		ConsoleWriteLineW(MainConsole, L"ELF (%ls) CRC=0x%08X, EntryPoint=0x%08X", name.wc_str(), bootElfCrc,
			static_cast<u32>(elfEntryPoint));
	}
}

void cdvdRefreshBootElf(const wxString& elfOverride)
{
	wxString name = elfOverride;
	const bool fromUser = !name.empty();
	if (!fromUser)
	{
		const int kind = GetElfName(name);
		if (kind == ElfDiscNone)
			return;
		if (kind == ElfDiscPs1)
		{
			Exception::RuntimeError error;
			error.diagnosticMsg = L"PSX game discs are not supported by ORVEX.";
			error.userMsg = TranslateKeyed(".Error:PsxDisc",
				"PlayStation 1 game discs are not supported by ORVEX. PlayStation 1 games need an emulator made "
				"for that console.");
			eeActiveCpu->rethrowHostError(error);
			return;
		}
	}

	try
	{
		MutexLock lock(cdvdDiscChangeMutex);
		if (name == cdvdBootElfName)
			return;
		cdvdBootElfName = name;
		deriveSerial(name);
		loadElf(name, fromUser);
	}
	catch (const Exception::FileNotFound& ex)
	{
		eeActiveCpu->rethrowHostError(ex);
	}
}

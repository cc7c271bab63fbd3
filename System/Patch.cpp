// Patch and cheat lists: loading from the game database record and from the cheat file, the
// parser of one entry, and applying the entries through the EE and IOP memory maps. The
// settings code loads the lists while the core thread is suspended; the core thread applies
// them at the ELF entry and at every vsync. Both files are outside input: a bad line is
// logged and dropped, never trusted.
#include "Patch.h"

#include "GameDatabase.h"
#include "PatchTextFile.h"
#include "ee/Vtlb.h"
#include "iop/IopMemory.h"
#include "Utilities/Console.h"
#include "Utilities/Exceptions.h"
#include "Utilities/StringUtils.h"

#include <cwchar>
#include <cwctype>
#include <wx/arrstr.h>
#include <wx/filename.h>
#include <wx/tokenzr.h>

PatchEntry patches[MAX_PATCHES];
int patchCount = 0;
PatchEntry cheats[MAX_CHEATS];
int cheatCount = 0;

ExtendedCodeState extendedCodeState = {};

namespace
{
	typedef void (*PatchCommandHandler)(const wxString& key, const wxString& value);

	// Rows are searched in order; the row with the empty keyword ends the table and its value
	// (0) is the result when nothing matched.
	struct PatchCommand
	{
		int value;
		const wchar_t* keyword;
		PatchCommandHandler handler;
	};

	struct PatchKeyword
	{
		u32 value;
		const wchar_t* keyword;
	};

	void patchComment(const wxString&, const wxString& value)
	{
		ConsoleWriteLineW(MainConsole, L"comment: %ls", value.wc_str());
	}

	const PatchCommand patchCommands[] = {
		{1, L"comment", patchComment},
		{2, L"patch", patchParseEntry},
		{0, L"", nullptr},
	};

	const PatchCommand cheatCommands[] = {
		{1, L"comment", patchComment},
		{2, L"patch", cheatParseEntry},
		{0, L"", nullptr},
	};

	const PatchKeyword sizeKeywords[] = {
		{PatchSize_Byte, L"byte"},
		{PatchSize_Short, L"short"},
		{PatchSize_Word, L"word"},
		{PatchSize_Double, L"double"},
		{PatchSize_Extended, L"extended"},
		{PatchSize_None, L""},
	};

	const PatchKeyword cpuKeywords[] = {
		{PatchCpu_EE, L"EE"},
		{PatchCpu_IOP, L"IOP"},
		{PatchCpu_None, L""},
	};

	// Keywords are case-sensitive: "ee" is no CPU.
	template <typename Row>
	const Row& findRow(const Row* table, const wxString& keyword)
	{
		while (table->keyword[0] != 0 && keyword != table->keyword)
			table++;
		return *table;
	}

	void runCommand(const PatchCommand* table, const wxString& key, const wxString& value)
	{
		const PatchCommand& command = findRow(table, key);
		if (command.handler)
			command.handler(key, value.empty() ? key : value);
	}

	// Splits a "key = value" line and runs its command. Comment lines give no key and value
	// (ParseAssignment leaves its outputs alone), so they are skipped rather than handled.
	void runLine(const PatchCommand* table, const wxString& line)
	{
		wxString key, value;
		if (ParseAssignment(line, key, value))
			runCommand(table, key, value);
	}

	Exception::ParseError parseFailure(const wxString& text)
	{
		Exception::ParseError error;
		error.diagnosticMsg = text;
		error.userMsg = text;
		return error;
	}

	// Numbers are read from the first character to the first one that does not fit: leading
	// white space is skipped, trailing text is ignored, and an empty field gives 0. Text that
	// does not begin with a digit of the base is refused: read as 0 it would patch address 0,
	// and the converter would take a sign the fields do not have.
	const wchar_t* numberStart(const wxString& field, int base, const wchar_t* name)
	{
		const wchar_t* text = field.wc_str();
		while (std::iswspace(*text))
			text++;
		if (*text != 0 && !(base == 16 ? std::iswxdigit(*text) : std::iswdigit(*text)))
			throw parseFailure(wxString::Format(L"Expected a %ls number for the %ls: '%ls'",
				base == 16 ? L"hexadecimal" : L"decimal", name, wxString(field).Trim(true).Trim(false).wc_str()));
		return text;
	}

	u32 readDecimal(const wxString& field, const wchar_t* name)
	{
		return static_cast<u32>(std::wcstoul(numberStart(field, 10, name), nullptr, 10));
	}

	u32 readHex(const wxString& field, const wchar_t* name)
	{
		return static_cast<u32>(std::wcstoul(numberStart(field, 16, name), nullptr, 16));
	}

	u64 readHex64(const wxString& field, const wchar_t* name)
	{
		return static_cast<u64>(std::wcstoull(numberStart(field, 16, name), nullptr, 16));
	}

	void parseEntry(PatchEntry* table, int& counter, int limit, const char* fullTableText,
		const wxString& key, const wxString& value)
	{
		DevelWriteLineW(L"%ls %ls", key.wc_str(), value.wc_str());
		try
		{
			if (counter >= limit)
				throw parseFailure(FromUtf8(fullTableText));

			wxArrayString fields;
			SplitText(value, fields, L",");
			if (fields.size() < 5)
				throw parseFailure(wxString::Format(L"Expected 5 data parameters; only found %d",
					static_cast<int>(fields.size())));

			PatchEntry& entry = table[counter];
			entry.enabled = 0;
			// The fields in their order: the first one that is wrong names the failure.
			entry.place = readDecimal(fields[0], L"place");
			const wxString cpu = wxString(fields[1]).Trim(true).Trim(false);
			entry.cpu = static_cast<PatchCpu>(findRow(cpuKeywords, cpu).value);
			if (entry.cpu == PatchCpu_None)
				throw parseFailure(wxString::Format(L"Unrecognized CPU Target: '%ls'", cpu.wc_str()));
			entry.address = readHex(fields[2], L"address");
			const wxString size = wxString(fields[3]).Trim(true).Trim(false);
			entry.size = static_cast<PatchSize>(findRow(sizeKeywords, size).value);
			if (entry.size == PatchSize_None)
				throw parseFailure(wxString::Format(L"Unrecognized Operand Size: '%ls'", size.wc_str()));
			entry.data = readHex64(fields[4], L"data");

			entry.enabled = 1;
			counter++;
		}
		catch (const Exception::ParseError& error)
		{
			// The row stays free for the next entry.
			ConsoleErrorW(MainConsole, L"(Patch) Error Parsing: %ls=%ls", key.wc_str(), value.wc_str());
			ConsoleIndentGuard indent;
			ConsoleWriteLineW(MainConsole, L"%ls", error.diagnosticMsg.wc_str());
		}
	}

	// Writes only a differing value, so a patch applied at every vsync does not keep
	// dirtying memory (and recompiled code) that already holds it.
	template <typename T, typename Read, typename Write>
	void compareAndWrite(u32 address, T data, Read read, Write write)
	{
		if (read(address) != data)
			write(address, data);
	}

	void eeApplyDouble(u32 address, u64 data)
	{
		u64 current = 0;
		vtlbRead64(address, &current);
		if (current != data)
			vtlbWrite64(address, &data);
	}

	void applyList(const PatchEntry* table, int count, u32 place)
	{
		for (int n = 0; n < count; n++)
		{
			if (table[n].enabled && table[n].place == place)
				patchApplyEntry(table[n]);
		}
	}
}

void patchTrimComment(wxString& line)
{
	line.Trim(false);
	if (line.length() < 2 || line.StartsWith(L"//"))
		line.clear();
	else
		line.Trim(true);
}

void patchParseEntry(const wxString& key, const wxString& value)
{
	parseEntry(patches, patchCount, MAX_PATCHES, "Maximum number of patches reached", key, value);
}

void cheatParseEntry(const wxString& key, const wxString& value)
{
	parseEntry(cheats, cheatCount, MAX_CHEATS, "Maximum number of cheats reached", key, value);
}

void patchParseText(const wxString& text)
{
	wxStringTokenizer lines(text, L"\n", wxTOKEN_STRTOK);
	while (lines.HasMoreTokens())
		runLine(patchCommands, lines.GetNextToken());
}

int patchLoadFromGameDb(const GameRecord& game, const wxString& crc)
{
	patchCount = 0;
	// A code waiting for its next line belongs to the lists it came from.
	extendedCodeState = ExtendedCodeState();
	if (game.serial.empty())
		return patchCount;

	const wxString crcKey = crc.empty() ? wxString(L"[patches]")
		: wxString::Format(L"[%ls%ls%ls]", L"patches", L" = ", crc.wc_str());
	if (game.KeyExists(crcKey))
		patchParseText(game.GetString(crcKey));
	else if (game.KeyExists(L"[patches]"))
		patchParseText(game.GetString(L"[patches]"));
	return patchCount;
}

int cheatLoadFromFile(const wxString& crc)
{
	cheatCount = 0;
	extendedCodeState = ExtendedCodeState();

	const wxString path = wxFileName(L"cheats", crc + L".pnach").GetFullPath();
	PatchTextFile file(path);
	if (!file.IsOpen())
	{
		ConsoleWriteLineColored(MainConsole, 6, "No cheats found. Resuming execution without cheats...");
		return cheatCount;
	}

	ConsoleWriteLineColored(MainConsole, 1, "Cheats found!");
	wxString line;
	while (file.ReadLine(line))
	{
		patchTrimComment(line);
		if (!line.empty())
			runLine(cheatCommands, line);
	}
	ConsoleWriteLine(MainConsole, "Cheats Loaded: %d", cheatCount);
	return cheatCount;
}

void patchApplyAll(u32 place)
{
	applyList(patches, patchCount, place);
}

void cheatApplyAll(u32 place)
{
	applyList(cheats, cheatCount, place);
}

void patchApplyEntry(const PatchEntry& entry)
{
	if (!entry.enabled)
		return;
	const u32 address = entry.address;
	if (entry.cpu == PatchCpu_EE)
	{
		switch (entry.size)
		{
			case PatchSize_Byte: compareAndWrite<u8>(address, static_cast<u8>(entry.data), vtlbRead8, vtlbWrite8); break;
			case PatchSize_Short: compareAndWrite<u16>(address, static_cast<u16>(entry.data), vtlbRead16, vtlbWrite16); break;
			case PatchSize_Word: compareAndWrite<u32>(address, static_cast<u32>(entry.data), vtlbRead32, vtlbWrite32); break;
			case PatchSize_Double: eeApplyDouble(address, entry.data); break;
			case PatchSize_Extended: patchExtendedCode(entry); break;
			default: break;
		}
	}
	else if (entry.cpu == PatchCpu_IOP)
	{
		// The IOP has no 64-bit access and no cheat-device codes: those entries do nothing.
		switch (entry.size)
		{
			case PatchSize_Byte: compareAndWrite<u8>(address, static_cast<u8>(entry.data), psxMemLoad8, psxMemStore8); break;
			case PatchSize_Short: compareAndWrite<u16>(address, static_cast<u16>(entry.data), psxMemLoad16, psxMemStore16); break;
			case PatchSize_Word: compareAndWrite<u32>(address, static_cast<u32>(entry.data), psxMemLoad32, psxMemStore32); break;
			default: break;
		}
	}
}

// The ELF reader: whole-file load from the host or the disc, size and table checks and the
// header dump; and GetElfName, the boot entry of the disc's SYSTEM.CNF.
#include "Elf.h"

#include "iop/IsoFs.h"
#include "SysLogSources.h"
#include "Utilities/Console.h"
#include "Utilities/Exceptions.h"
#include "Utilities/StringUtils.h"

#include <cstdio>

// Loads an executable in one pass: either constructor checks the size, allocates exactly that many
// bytes, reads the whole file and then locates the header tables. The order matters, because
// CheckSize keeps the size within an int and InitHeaders judges the bytes just read. header,
// programHeaders and sectionHeaders point into data, so data must not be reallocated while they
// are in use. A failed step throws, so no half-read object comes into being. GetElfName works
// apart from the class and finds the boot file's name by reading SYSTEM.CNF from the disc.
ElfObject::ElfObject(const wxString& srcfile, s64 size)
	: data(L"ELF headers")
	, filename(srcfile)
{
	CheckSize(size);
	data.ExactAlloc(static_cast<int>(size));
	header = reinterpret_cast<const ElfHeader*>(data.GetPtr());
	ReadFile();
	InitHeaders();
}

// Takes the same steps as the host constructor but reads through its own copy of isofile, leaving
// the caller's object as it is.
ElfObject::ElfObject(const wxString& srcfile, const IsoFsFile& isofile, s64 size)
	: data(L"ELF headers")
	, filename(srcfile)
	, isCdvd(true)
	, isoFile(new IsoFsFile(isofile))
{
	CheckSize(size);
	data.ExactAlloc(static_cast<int>(size));
	header = reinterpret_cast<const ElfHeader*>(data.GetPtr());
	ReadIso();
	InitHeaders();
}

// Defined here, where IsoFsFile is a complete type: the header only declares it, and unique_ptr
// needs the full type to delete it.
ElfObject::~ElfObject() = default;

// Lets through 1 to 0x0FFFFFFF bytes, one short of 256 MB, so the constructors' casts to int lose
// nothing.
void ElfObject::CheckSize(s64 size)
{
	const char* message = nullptr;
	if (size > ELF_MAX_FILE_SIZE)
		message = "Illegal ELF file size over 2GB!";
	else if (size == -1)
		message = "ELF file does not exist!";
	else if (size == 0)
		message = "Unexpected end of ELF file.";
	else if (size < 0)
		message = "ELF file does not exist!";
	if (message)
		throw Exception::BadStream(filename).SetMessages(message);
}

void ElfObject::ReadFile()
{
	std::FILE* file = std::fopen(filename.utf8_str().data(), "rb");
	if (!file)
		throw Exception::FileNotFound(filename);
	const size_t wanted = data.GetSizeInBytes();
	const size_t got = std::fread(data.GetPtr(), 1, wanted, file);
	// Closed before the check, as the throw would leave it open. A file that shrank since its size
	// was taken fails that check.
	std::fclose(file);
	if (got != wanted)
		throw Exception::EndOfStream(filename);
}

void ElfObject::ReadIso()
{
	const int wanted = data.GetSize();
	if (isoFile->Read(data.GetPtr(), wanted) != wanted)
		throw Exception::EndOfStream(filename);
}

// A table must lie inside the file as its consumers read it: entries of at least the
// standard size, whatever a patched header claims.
void ElfObject::CheckTable(u32 offset, u32 count, u32 entrySize, u32 standardSize, const char* what)
{
	// With offset 52 and 3 entries, a claimed entry size of 16 is raised to 32 and the file must
	// hold 52 + 96 = 148 bytes; a claimed 40 needs 172. The 64-bit sum cannot wrap.
	const u64 stride = entrySize > standardSize ? entrySize : standardSize;
	if (static_cast<u64>(offset) + stride * count > data.GetSizeInBytes())
		throw Exception::BadStream(filename).SetMessages(what);
}

// A table with a count of 0 is not checked and its pointer stays null, so users of the tables must
// look at the count or the pointer first.
void ElfObject::InitHeaders()
{
	ConsoleWriteLine(MainConsole, "Initializing Elf: %d bytes", data.GetSize());

	// Every field below is read from the file only when the file holds it.
	if (data.GetSizeInBytes() < sizeof(ElfHeader))
		throw Exception::BadStream(filename).SetMessages("Unexpected end of ELF file.");

	if (header->e_phnum != 0)
	{
		CheckTable(header->e_phoff, header->e_phnum, header->e_phentsize, sizeof(ElfProgramHeader),
			"ELF program header table lies outside the file.");
		programHeaders = reinterpret_cast<const ElfProgramHeader*>(data.GetPtr(header->e_phoff));
	}
	if (header->e_shnum != 0)
	{
		CheckTable(header->e_shoff, header->e_shnum, header->e_shentsize, sizeof(ElfSectionHeader),
			"ELF section header table lies outside the file.");
		sectionHeaders = reinterpret_cast<const ElfSectionHeader*>(data.GetPtr(header->e_shoff));
		if (header->e_shentsize != sizeof(ElfSectionHeader))
			ConsoleError(MainConsole, "(ELF) Size of section headers is not standard");
	}
	if (header->e_phnum != 0 && header->e_phentsize != sizeof(ElfProgramHeader))
		ConsoleError(MainConsole, "(ELF) Size of program headers is not standard");

	DumpHeader();
}

void ElfObject::DumpHeader()
{
	const ElfHeader& h = *header;
	// The switch is tested before each line, so a dump stops where the source goes off.
#define ELF_DUMP(...) \
	if (!sysConsoleLog.ELF.IsActive()) \
		return; \
	sysConsoleLog.ELF.WriteColored(Color_Current, __VA_ARGS__)

	static const char* const types[] = {"no file type", "relocatable", "executable"};
	// types has names for 0 to 2 only; larger values print as a number.
	if (h.e_type < 3)
	{
		// The braces are needed: ELF_DUMP expands to an if and a second statement, which an
		// unbraced branch would split.
		ELF_DUMP("type:      %s", types[h.e_type]);
	}
	else
	{
		ELF_DUMP("type:      unknown = %x", h.e_type);
	}

	const char* machine = nullptr;
	switch (h.e_machine)
	{
		case 1: machine = "AT&T WE 32100"; break;
		case 2: machine = "SPARC"; break;
		case 3: machine = "Intel 80386"; break;
		case 4: machine = "Motorola 68000"; break;
		case 5: machine = "Motorola 88000"; break;
		case 7: machine = "Intel 80860"; break;
		case 8: machine = "mips_rs3000"; break;
	}
	if (machine)
	{
		ELF_DUMP("machine:  %s", machine);
	}
	else
	{
		ELF_DUMP("machine:  unknown = %x", h.e_machine);
	}

	ELF_DUMP("version:   %d", h.e_version);
	ELF_DUMP("entry:\t    %08x", h.e_entry);
	ELF_DUMP("flags:     %08x", h.e_flags);
	ELF_DUMP("eh size:   %08x", h.e_ehsize);
	ELF_DUMP("ph off:    %08x", h.e_phoff);
	ELF_DUMP("ph entsiz: %08x", h.e_phentsize);
	ELF_DUMP("ph num:    %08x", h.e_phnum);
	ELF_DUMP("sh off:    %08x", h.e_shoff);
	ELF_DUMP("sh entsiz: %08x", h.e_shentsize);
	ELF_DUMP("sh num:    %08x", h.e_shnum);
	ELF_DUMP("sh strndx: %08x", h.e_shstrndx);
	ELF_DUMP("\n");
#undef ELF_DUMP
}

// ---------------------------------------------------------------------------------------
// SYSTEM.CNF

// The boot file must be a file of the disc: any other device (host: above all) would make
// the boot open a host path that the disc chose.
static bool elfIsDiscBootName(const wxString& name)
{
	// BeforeFirst returns the whole string when there is no colon, so equal lengths mean that no
	// device was named.
	const wxString device = name.BeforeFirst(L':');
	if (device.length() == name.length())
		return false;
	wxString lower = device.Lower();
	return lower == L"cdrom" || lower == L"cdrom0";
}

// Reads to the end of the file, so the last accepted BOOT or BOOT2 line decides both name and
// kind. name keeps its old content when no line is accepted.
int GetElfName(wxString& name)
{
	int kind = ElfDiscNone;
	try
	{
		IsoFsCdvdReader reader;
		IsoFsFile file(reader, L"SYSTEM.CNF;1");
		if (file.GetLength() == 0)
			return ElfDiscNone;

		while (!file.IsEof())
		{
			const std::string raw = file.ReadLine();
			const wxString line = FromUtf8(raw.c_str());
			wxString key, value;
			if (!ParseAssignment(line, key, value))
				continue;
			if (key.IsEmpty() && value.IsEmpty())
				continue;
			if (value.IsEmpty())
			{
				ConsoleWarning(MainConsole, "(SYSTEM.CNF) Unusual or malformed entry in SYSTEM.CNF ignored:");
				ConsoleIndentGuard indent;
				ConsoleWriteLineW(MainConsole, L"%ls", line.wc_str());
				continue;
			}

			const bool boot2 = key == L"BOOT2";
			if (boot2 || key == L"BOOT")
			{
				// The length is measured in UTF-8 bytes, not characters: 200 two-byte characters
				// make 400 bytes and are refused.
				if (!elfIsDiscBootName(value) || value.utf8_str().length() > ELF_BOOT_NAME_MAX)
				{
					// This refusal and its text are our own: the boot would otherwise open
					// whatever device and path the disc names.
					ConsoleError(MainConsole, "(SYSTEM.CNF) Boot entry that does not name a file of the disc ignored:");
					ConsoleIndentGuard indent;
					ConsoleWriteLineW(MainConsole, L"%ls", line.wc_str());
					continue;
				}
				name = value;
				ConsoleWriteLineColoredW(MainConsole, 13,
					boot2 ? L"(SYSTEM.CNF) Detected PS2 Disc = %ls" : L"(SYSTEM.CNF) Detected PSX/PSone Disc = %ls",
					name.wc_str());
				kind = boot2 ? ElfDiscPs2 : ElfDiscPs1;
			}
			else if (key == L"VMODE")
				ConsoleWriteLineColoredW(MainConsole, 3, L"(SYSTEM.CNF) Disc region type = %ls", value.wc_str());
			else if (key == L"VER")
				ConsoleWriteLineColoredW(MainConsole, 3, L"(SYSTEM.CNF) Software version = %ls", value.wc_str());
		}

		if (kind == ElfDiscNone)
			ConsoleError(MainConsole, "(GetElfName) Disc image is *not* a Playstation or PS2 game!");
		return kind;
	}
	catch (const Exception::FileNotFound&)
	{
		return ElfDiscNone;
	}
	catch (const Exception::BadStream& ex)
	{
		// A read error may come after name was stored, so callers must go by the returned kind and
		// not by name.
		ConsoleErrorW(MainConsole, L"%ls", ex.FormatDiagnostic().wc_str());
		return ElfDiscNone;
	}
}

// High-level replacements of IOP BIOS exports: ioman's open/close/lseek/read/write on "host:"
// paths and sysmem's Kprintf, found by the IOP engines through an import stub's module name and
// export index. Every guest address is checked over its whole range against the directly
// mapped IOP memory, and every host path is resolved beneath hostRoot, so an emulated program
// can reach no file outside that folder.
#include "IopBiosHle.h"
#include "IopMemory.h"
#include "R3000.h"

#include "ee/InterpCore.h"
#include "System/EmuConfig.h"
#include "System/ShiftJis.h"
#include "System/SysLogSources.h"
#include "Utilities/Console.h"
#include "Utilities/HostLowFile.h"

#include <wx/utils.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

std::string hostRoot;

namespace
{
	const u32 IOP_PAGE_BITS = 16;
	// The pages the tables map for the register logic: no host call reads or writes them.
	const u32 IOP_PAGE_SIF = 0x1d00;
	const u32 IOP_PAGE_HW = 0x1f80;
	const u32 IOP_PAGE_SIZE = 1u << IOP_PAGE_BITS;
	const size_t HOST_PATH_MAX = 1023;
	const size_t KPRINTF_TEXT_MAX = 1023;

	const s32 IOP_EIO = -5;
	const s32 IOP_ENOMEM = -12;
	const s32 IOP_EMFILE = -24;

	struct HleFileDescriptor
	{
		u32 kind;  // 0 free, 1 host file
		HleHostFile* file;
	};
	HleFileDescriptor hleFileDescriptors[HLE_FILE_DESCRIPTORS];
	u32 hleOpenFileCount = 0;

	enum IopGpr
	{
		V0 = 2,
		A0 = 4,
		A1 = 5,
		A2 = 6,
		A3 = 7,
		SP = 29,
		RA = 31,
	};
	u32 gpr(IopGpr r) { return iopRegs.gpr[r]; }

	int returnWith(s32 v0)
	{
		iopRegs.gpr[V0] = static_cast<u32>(v0);
		iopRegs.pc = iopRegs.gpr[RA];
		return 1;
	}

	s32 iopError(s64 hostError)
	{
		switch (-hostError)
		{
			case HostLowFile::NoSuchFile: return -2;
			case HostLowFile::PermissionDenied: return -13;
			case HostLowFile::IsDirectory: return -21;
			default: return IOP_EIO;
		}
	}

	// The bytes from the address to the end of the run of directly mapped pages that follow one
	// another in host memory; null when the address is not mapped.
	u8* mappedRun(u32 addr, bool write, u32& length)
	{
		u8** lut = write ? iopMemWriteLut : iopMemReadLut;
		const u32 phys = addr & 0x1fffffff;
		u32 page = phys >> IOP_PAGE_BITS;
		if (!lut || !lut[page] || page == IOP_PAGE_SIF || page == IOP_PAGE_HW)
			return nullptr;
		u8* start = lut[page] + (phys & (IOP_PAGE_SIZE - 1));
		length = IOP_PAGE_SIZE - (phys & (IOP_PAGE_SIZE - 1));
		while (page + 1 < IOP_PAGE_TABLE_ENTRIES && lut[page + 1] && lut[page + 1] == lut[page] + IOP_PAGE_SIZE)
		{
			++page;
			length += IOP_PAGE_SIZE;
		}
		return start;
	}

	// A buffer that lies wholly in one mapped run, or null.
	u8* mappedBuffer(u32 addr, u32 size, bool write)
	{
		u32 length = 0;
		u8* start = mappedRun(addr, write, length);
		return start && size <= length ? start : nullptr;
	}

	// A zero-terminated string that ends inside its mapped run, or null.
	const char* mappedString(u32 addr)
	{
		u32 length = 0;
		const u8* start = mappedRun(addr, false, length);
		return start && std::memchr(start, 0, length) ? reinterpret_cast<const char*>(start) : nullptr;
	}

	// Code written over by a host read must be translated again.
	void invalidateRam(const u8* host, u32 size)
	{
		if (!iopRam || host < iopRam || host >= iopRam + IOP_RAM_SIZE || size == 0)
			return;
		const u32 offset = static_cast<u32>(host - iopRam) & ~3u;
		iopActiveCpu->invalidate(offset, (static_cast<u32>(host - iopRam) + size - offset + 3) / 4);
	}

	HleHostFile* descriptorFile(u32 fd)
	{
		if (fd < 0x100 || fd >= 0x100 + HLE_FILE_DESCRIPTORS)
			return nullptr;
		const HleFileDescriptor& d = hleFileDescriptors[fd - 0x100];
		return d.kind == 1 ? d.file : nullptr;
	}

	bool startsWith(const std::string& text, const char* prefix) { return text.compare(0, std::strlen(prefix), prefix) == 0; }

	int hleDebugNothing() { return 0; }
}

// ---------------------------------------------------------------------------------------
// Host files

HleHostFile::~HleHostFile()
{
	HostLowFile::Close(fd);
}

s32 HleHostFile::Lseek(s32 offset, s32 whence)
{
	if (whence < 0 || whence > 2)
		return IOP_EIO;
	const s64 position = HostLowFile::Seek(fd, offset, whence);
	if (position < 0)
		return iopError(position);
	return position > 0x7fffffff ? IOP_EIO : static_cast<s32>(position);
}

s32 HleHostFile::Read(void* dest, u32 size)
{
	const s32 n = HostLowFile::Read(fd, dest, size);
	return n < 0 ? iopError(n) : n;
}

s32 HleHostFile::Write(const void* src, u32 size)
{
	const s32 n = HostLowFile::Write(fd, src, size);
	return n < 0 ? iopError(n) : n;
}

// Absolute, drive-letter and ".." paths are taken relative to the root too: a ".." never climbs
// above it.
std::string hleHostPath(const char* iopPath)
{
	if (hostRoot.empty())
		return std::string();
	std::string rest = iopPath;
	if (startsWith(rest, "/usr/local/"))
		rest.erase(0, std::strlen("/usr/local/"));
	else if (rest.size() >= 2 && rest[1] == ':' && std::isalpha(static_cast<unsigned char>(rest[0])))
		rest.erase(0, 2);

	std::vector<std::string> parts;
	size_t begin = 0;
	while (begin <= rest.size())
	{
		size_t end = rest.find_first_of("/\\", begin);
		if (end == std::string::npos)
			end = rest.size();
		const std::string part = rest.substr(begin, end - begin);
		if (part == "..")
		{
			if (!parts.empty())
				parts.pop_back();
		}
		else if (!part.empty() && part != ".")
			parts.push_back(part);
		begin = end + 1;
	}
	std::string path = hostRoot;
	for (size_t i = 0; i < parts.size(); ++i)
		path += (i ? "/" : "") + parts[i];
	return path.size() <= HOST_PATH_MAX ? path : std::string();
}

HleHostFile* HleHostFile::Open(const char* iopPath, u32 iopFlags, s32& error)
{
	const char* colon = std::strchr(iopPath, ':');
	const std::string path = hleHostPath(colon ? colon + 1 : iopPath);
	if (path.empty())
	{
		error = IOP_EIO;
		return nullptr;
	}
	u32 flags = HostLowFile::ReadOnly;
	if ((iopFlags & 3) == 2)
		flags = HostLowFile::WriteOnly;
	else if ((iopFlags & 3) == 3)
		flags = HostLowFile::ReadWrite;
	if (iopFlags & 0x100)
		flags |= HostLowFile::Append;
	if (iopFlags & 0x200)
		flags |= HostLowFile::Create;
	if (iopFlags & 0x400)
		flags |= HostLowFile::Truncate;
	// The path is beneath the root as text; links inside the root must not lead out of it either.
	const s32 fd = HostLowFile::OpenBeneath(hostRoot.c_str(), path.c_str() + hostRoot.size(), flags);
	if (fd < 0)
	{
		error = iopError(fd);
		return nullptr;
	}
	HleHostFile* file = new (std::nothrow) HleHostFile(fd);
	if (!file)
	{
		HostLowFile::Close(fd);
		error = IOP_ENOMEM;
	}
	return file;
}

void hleCloseAllFiles()
{
	for (HleFileDescriptor& d : hleFileDescriptors)
	{
		delete d.file;
		d = {0, nullptr};
	}
	hleOpenFileCount = 0;
}

void hleHostSetRootFromElf(const std::string& elfPath)
{
	DevelWriteLine("HLE Host: Will load ELF: %s", elfPath.c_str());
	const size_t separator = elfPath.find_last_of("/\\");
	if (separator != std::string::npos)
		hostRoot = elfPath.substr(0, separator + 1);
	else
	{
		ConsoleWarning(MainConsole, "HLE Warning: ELF does not have a path!!");
		std::string cwd(wxGetCwd().utf8_str());
		cwd = cwd.substr(0, HOST_ROOT_MAX);
		if (!cwd.empty() && (cwd.back() == '/' || cwd.back() == '\\'))
			cwd.pop_back();
		hostRoot = cwd + "/host/";
	}
	// A shortened folder would name another one: "host:" files stay off instead.
	if (hostRoot.size() > HOST_ROOT_MAX)
	{
		ConsoleError(MainConsole, "HLE Host: the ELF's folder is longer than %u characters; 'host:' files are off.",
			static_cast<unsigned>(HOST_ROOT_MAX));
		hostRoot.clear();
		return;
	}
	ConsoleWriteLine(MainConsole, "HLE Host: Set 'host:' root path to: %s", hostRoot.c_str());
}

// ---------------------------------------------------------------------------------------
// ioman

int hleIomanOpen()
{
	if (eeElfEntryReached && !emuConfig.options.Get(EmuOption_HostFs))
		return 0;
	const char* path = mappedString(gpr(A0));
	if (!path || std::strncmp(path, "host", 4) != 0)
		return 0;
	const char* p = path + 4;
	while (*p >= '0' && *p <= '9')
		++p;
	if (*p != ':')
		return 0;
	if (hleOpenFileCount >= HLE_FILE_DESCRIPTORS)
		return returnWith(IOP_EMFILE);

	s32 error = 0;
	HleHostFile* file = HleHostFile::Open(path, gpr(A1), error);
	if (!file)
		return returnWith(error);
	for (u32 i = 0; i < HLE_FILE_DESCRIPTORS; ++i)
	{
		if (hleFileDescriptors[i].kind == 0)
		{
			hleFileDescriptors[i] = {1, file};
			++hleOpenFileCount;
			return returnWith(static_cast<s32>(0x100 + i));
		}
	}
	delete file;
	return returnWith(IOP_EMFILE);
}

int hleIomanClose()
{
	const u32 fd = gpr(A0);
	HleHostFile* file = descriptorFile(fd);
	if (!file)
		return 0;
	delete file;
	hleFileDescriptors[fd - 0x100] = {0, nullptr};
	--hleOpenFileCount;
	return returnWith(0);
}

int hleIomanLseek()
{
	HleHostFile* file = descriptorFile(gpr(A0));
	if (!file)
		return 0;
	return returnWith(file->Lseek(static_cast<s32>(gpr(A1)), static_cast<s32>(gpr(A2))));
}

int hleIomanRead()
{
	HleHostFile* file = descriptorFile(gpr(A0));
	const u32 size = gpr(A2);
	u8* buffer = file ? mappedBuffer(gpr(A1), size, true) : nullptr;
	if (!buffer)
		return 0;
	const s32 n = file->Read(buffer, size);
	if (n > 0)
		invalidateRam(buffer, static_cast<u32>(n));
	return returnWith(n);
}

int hleIomanWrite()
{
	const u32 size = gpr(A2);
	if (gpr(A0) == 1)
	{
		// The text ends at its size, a zero byte or the end of the mapped memory.
		u32 length = 0;
		const u8* text = mappedRun(gpr(A1), false, length);
		if (text && sysConsoleLog.iopConsole.IsActive())
		{
			wxString wide;
			sjisToUnicodeN(std::min(size, length), reinterpret_cast<const char*>(text), wide);
			iopConsoleWrite(wide);
		}
		return returnWith(static_cast<s32>(size));
	}
	HleHostFile* file = descriptorFile(gpr(A0));
	const u8* buffer = file ? mappedBuffer(gpr(A1), size, false) : nullptr;
	if (!buffer)
		return 0;
	return returnWith(file->Write(buffer, size));
}

// ---------------------------------------------------------------------------------------
// sysmem Kprintf

namespace
{
	// Appends one host-formatted conversion; false once the text is full.
	template <typename T>
	bool appendFormatted(std::string& text, const std::string& directive, T value)
	{
		char piece[KPRINTF_TEXT_MAX + 1];
		const int n = std::snprintf(piece, sizeof(piece), directive.c_str(), value);
		if (n < 0)
			return true;
		text.append(piece, std::min<size_t>(static_cast<size_t>(n), sizeof(piece) - 1));
		return text.size() < KPRINTF_TEXT_MAX;
	}

	// The format at a0 with the argument words from sp + 4 on. Length modifiers are dropped: every
	// argument is one 32-bit word, whatever the guest's format says.
	std::string kprintfText(const char* format, u32 args)
	{
		std::string text;
		for (const char* p = format; *p && text.size() < KPRINTF_TEXT_MAX;)
		{
			if (*p != '%')
			{
				text += *p++;
				continue;
			}
			std::string directive = "%";
			for (++p; *p == '.' || *p == 'l' || (*p >= '0' && *p <= '9');)
			{
				if (*p == '.' || *p == '0')
					directive += *p++;
				else if (*p == 'l')
					++p;
				else
				{
					// The host pads to the whole width however little of it fits in the text. Past
					// twice the text's length a width or precision no longer changes the first 1023
					// characters of a number, so it is cut there.
					size_t value = 0;
					for (; *p >= '0' && *p <= '9'; ++p)
						value = std::min<size_t>(10 * value + static_cast<size_t>(*p - '0'), 2 * KPRINTF_TEXT_MAX);
					directive += std::to_string(value);
				}
				if (directive.size() > KPRINTF_TEXT_MAX)
					return text;
			}
			const char conversion = *p;
			if (!conversion)
				break;
			++p;
			bool more = true;
			switch (conversion)
			{
				case 'd':
				case 'i':
				case 'o':
				case 'x':
				case 'X':
				case 'D':
				case 'O':
				case 'p':
				{
					// The host knows neither %D nor %O, and %p would take a host pointer.
					const char host = conversion == 'D' ? 'd' : conversion == 'O' ? 'o' : conversion == 'p' ? 'x' : conversion;
					more = appendFormatted(text, directive + host, psxMemLoad32(args));
					args += 4;
					break;
				}
				case 'c':
					more = appendFormatted(text, directive + 'c', static_cast<int>(psxMemLoad32(args) & 0xff));
					args += 4;
					break;
				case 's':
				{
					// A string outside directly mapped memory prints nothing.
					if (const char* s = mappedString(psxMemLoad32(args)))
						more = appendFormatted(text, directive + 's', s);
					args += 4;
					break;
				}
				case 'a':
				case 'A':
				case 'e':
				case 'E':
				case 'f':
				case 'F':
				case 'g':
				case 'G':
					more = appendFormatted(text, directive + conversion, static_cast<double>(psxMemLoad32(args)));
					args += 4;
					break;
				case '%': text += '%'; break;
				default: break;
			}
			if (!more)
				break;
		}
		if (text.size() > KPRINTF_TEXT_MAX)
			text.resize(KPRINTF_TEXT_MAX);
		return text;
	}
}

int hleSysmemKprintf()
{
	const u32 sp = gpr(SP);
	for (u32 i = 0; i < 4; ++i)
		psxMemStore32(sp + 4 * i, gpr(static_cast<IopGpr>(A0 + i)));
	iopRegs.pc = gpr(RA);
	if (!sysConsoleLog.iopConsole.IsActive())
		return 1;
	const char* format = mappedString(gpr(A0));
	if (!format)
		return 1;
	const std::string text = kprintfText(format, sp + 4);
	wxString wide;
	sjisToUnicodeN(KPRINTF_TEXT_MAX, text.c_str(), wide);
	iopConsoleWrite(wide);
	return 1;
}

void iopConsoleWrite(const wxString& text)
{
	ConsoleColorGuard guard(8);
	MainConsole->Write(text);
}

// ---------------------------------------------------------------------------------------
// Import stubs

const char* irxFindModuleName(u32 stubAddress)
{
	const u32 phys = stubAddress & 0x1fffffff;
	if (!iopRam || phys >= IOP_RAM_SIZE)
		return nullptr;
	// Import tables start with this word; the module name follows 12 bytes after it.
	for (s64 p = phys & ~3u; p >= 0; p -= 4)
	{
		u32 word;
		std::memcpy(&word, iopRam + p, 4);
		if (word == 0x41e00000)
			return p + 12 + 8 <= IOP_RAM_SIZE ? reinterpret_cast<const char*>(iopRam + p + 12) : nullptr;
	}
	return nullptr;
}

namespace
{
	bool sameModule(const char* module, const char* name) { return std::strncmp(module, name, 8) == 0; }

	struct ImportHandlerEntry
	{
		const char* module;
		u32 index;
		IopImportHandler handler;
	};
	const ImportHandlerEntry importHandlers[] = {
		{"sysmem", 14, hleSysmemKprintf},
		{"ioman", 4, hleIomanOpen},
		{"ioman", 5, hleIomanClose},
		{"ioman", 6, hleIomanLseek},
		{"ioman", 7, hleIomanRead},
		{"ioman", 8, hleIomanWrite},
	};

	const char* const exportModules[] = {"cdvdman", "deci2api", "eenetctl", "ent_devm", "excepman", "heaplib", "ilink",
		"ilsocket", "inet", "inetctl", "intrman", "ioman", "libsd", "loadcore", "moddelay", "modem", "modhsyn", "modload",
		"modmidi", "modmono", "modmsin", "modsein", "modsesq", "modssyn", "msifrpc", "netcnf", "netdev", "scrtpad", "sdhd",
		"sdrdrv", "sdsq", "sifcmd", "sifman", "spucodec", "stdio", "sysclib", "sysmem", "thbase", "thevent", "thfpool",
		"thmsgbx", "thsemap", "thvpool", "timrman", "usbd", "usbmload", "vblank"};

	struct ExportName
	{
		const char* module;
		u32 index;
		const char* name;
	};
	const ExportName exportNames[] = {
		{"cdvdman", 4, "sceCdInit"},
		{"cdvdman", 6, "sceCdRead"},
		{"cdvdman", 24, "sceCdReadClock"},
		{"vblank", 4, "WaitVblankStart"},
		{"scrtpad", 4, "AllocScratchPad"},
		{"sysmem", 14, "Kprintf"},
		{"ioman", 4, "open"},
		{"ioman", 5, "close"},
		{"ioman", 6, "lseek"},
		{"ioman", 7, "read"},
		{"ioman", 8, "write"},
	};
}

IopImportHandler hleFindImportHandler(const char* module, u32 exportIndex)
{
	for (const ImportHandlerEntry& e : importHandlers)
		if (e.index == exportIndex && sameModule(module, e.module))
			return e.handler;
	return nullptr;
}

IopImportHandler hleFindImportDebugHandler(const char* module, u32 exportIndex)
{
	if ((exportIndex == 6 && sameModule(module, "loadcore")) || (exportIndex == 4 && sameModule(module, "intrman")) ||
		(exportIndex == 17 && sameModule(module, "sifcmd")))
		return hleDebugNothing;
	return nullptr;
}

const char* irxImportFuncName(u32 exportIndex, const char* module)
{
	for (const ExportName& e : exportNames)
		if (e.index == exportIndex && sameModule(module, e.module))
			return e.name;
	if (exportIndex != 0 && exportIndex != 2)
		return nullptr;
	for (const char* known : exportModules)
		if (sameModule(module, known))
			return exportIndex == 0 ? "start" : "shutdown";
	return nullptr;
}

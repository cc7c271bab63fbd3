// Host layer: shared libraries through dlopen/dlsym/dlclose.
#include "Utilities/HostDynamicLibrary.h"

#include <wx/filename.h>

#include <dlfcn.h>
#include <elf.h>

#include <cstdio>
#include <cstring>
#include <vector>

// The loader maps a library's segments as its headers describe them: a segment that reaches
// past the end of a truncated file maps pages without backing, and touching them raises
// SIGBUS inside dlopen. Such a file is refused before it gets there.
template <typename Ehdr, typename Phdr>
static bool SegmentsWithinFile(std::FILE* file, long size)
{
	Ehdr header;
	if (std::fseek(file, 0, SEEK_SET) != 0 || std::fread(&header, sizeof(header), 1, file) != 1)
		return false;
	if (header.e_phentsize != sizeof(Phdr) || header.e_phnum == 0)
		return false;
	const unsigned long long tableEnd = header.e_phoff + static_cast<unsigned long long>(header.e_phnum) * sizeof(Phdr);
	if (tableEnd > static_cast<unsigned long long>(size))
		return false;
	std::vector<Phdr> segments(header.e_phnum);
	if (std::fseek(file, static_cast<long>(header.e_phoff), SEEK_SET) != 0
		|| std::fread(segments.data(), sizeof(Phdr), segments.size(), file) != segments.size())
		return false;
	for (const Phdr& segment : segments)
		if (segment.p_type == PT_LOAD
			&& segment.p_offset + static_cast<unsigned long long>(segment.p_filesz) > static_cast<unsigned long long>(size))
			return false;
	return true;
}

// False only for an ELF file whose loadable parts do not all lie within it; anything else is
// left to the loader to judge.
static bool IsWholeLibrary(const char* path)
{
	std::FILE* file = std::fopen(path, "rb");
	if (!file)
		return true;
	unsigned char ident[EI_NIDENT];
	bool whole = true;
	if (std::fread(ident, sizeof(ident), 1, file) == 1 && std::memcmp(ident, ELFMAG, SELFMAG) == 0
		&& std::fseek(file, 0, SEEK_END) == 0)
	{
		const long size = std::ftell(file);
		if (ident[EI_CLASS] == ELFCLASS32)
			whole = SegmentsWithinFile<Elf32_Ehdr, Elf32_Phdr>(file, size);
		else if (ident[EI_CLASS] == ELFCLASS64)
			whole = SegmentsWithinFile<Elf64_Ehdr, Elf64_Phdr>(file, size);
	}
	std::fclose(file);
	return whole;
}

HostDynamicLibrary::~HostDynamicLibrary()
{
	Unload();
}

bool HostDynamicLibrary::Load(const wxString& path)
{
	Unload();
	wxFileName name(path);
	name.MakeAbsolute();
	const wxCharBuffer file = name.GetFullPath().fn_str();
	if (!IsWholeLibrary(file))
		return false;
	// Local symbols: two plug-ins that export the same names must not bind to each other.
	handle = dlopen(file, RTLD_NOW | RTLD_LOCAL);
	return handle != nullptr;
}

void HostDynamicLibrary::Unload()
{
	if (handle)
		dlclose(handle);
	handle = nullptr;
}

void* HostDynamicLibrary::GetSymbol(const char* name) const
{
	return handle ? dlsym(handle, name) : nullptr;
}

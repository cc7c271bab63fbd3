// PlayStation 2 executables (ELF32) read whole into memory with their header tables located,
// and the boot entry of a disc's SYSTEM.CNF.
#pragma once

#include "Utilities/SafeArray.h"
#include "Utilities/Types.h"

#include <memory>
#include <wx/string.h>

class IsoFsFile;

// Packed: a table offset taken from the file need not be aligned.
struct __attribute__((packed)) ElfHeader
{
	u8 e_ident[16];
	u16 e_type;
	u16 e_machine;
	u32 e_version;
	u32 e_entry;
	u32 e_phoff;
	u32 e_shoff;
	u32 e_flags;
	u16 e_ehsize;
	u16 e_phentsize;
	u16 e_phnum;
	u16 e_shentsize;
	u16 e_shnum;
	u16 e_shstrndx;
};
static_assert(sizeof(ElfHeader) == 52, "ELF32 header");

struct __attribute__((packed)) ElfProgramHeader
{
	u32 p_type;
	u32 p_offset;
	u32 p_vaddr;
	u32 p_paddr;
	u32 p_filesz;
	u32 p_memsz;
	u32 p_flags;
	u32 p_align;
};
static_assert(sizeof(ElfProgramHeader) == 32, "ELF32 program header");

struct __attribute__((packed)) ElfSectionHeader
{
	u32 sh_name;
	u32 sh_type;
	u32 sh_flags;
	u32 sh_addr;
	u32 sh_offset;
	u32 sh_size;
	u32 sh_link;
	u32 sh_info;
	u32 sh_addralign;
	u32 sh_entsize;
};
static_assert(sizeof(ElfSectionHeader) == 40, "ELF32 section header");

// Sizes above this are refused; the guest's main memory is 32 MB.
static const s64 ELF_MAX_FILE_SIZE = 0x0FFFFFFF;

class ElfObject
{
public:
	SafeArray<u8> data;
	const ElfProgramHeader* programHeaders = nullptr;
	const ElfSectionHeader* sectionHeaders = nullptr;
	wxString filename;
	bool isCdvd = false;
	const ElfHeader* header = nullptr;

	// size: the host file's length, -1 when the file does not exist.
	ElfObject(const wxString& srcfile, s64 size);
	// A file of the disc image; the object keeps its own copy of the open file.
	ElfObject(const wxString& srcfile, const IsoFsFile& isofile, s64 size);
	virtual ~ElfObject();

	ElfObject(const ElfObject&) = delete;
	ElfObject& operator=(const ElfObject&) = delete;

private:
	std::unique_ptr<IsoFsFile> isoFile;

	void CheckSize(s64 size);
	void ReadFile();
	void ReadIso();
	void InitHeaders();
	void CheckTable(u32 offset, u32 count, u32 entrySize, u32 standardSize, const char* what);
	void DumpHeader();
};

// Disc kinds of GetElfName.
enum ElfDiscKind
{
	ElfDiscNone = 0,
	ElfDiscPs1 = 1,
	ElfDiscPs2 = 2,
};

// Longest boot file name taken from SYSTEM.CNF, in bytes of its 8-bit form; the boot hook
// copies the name into guest memory and relies on this bound.
static const size_t ELF_BOOT_NAME_MAX = 255;

// Reads "SYSTEM.CNF;1" of the current disc; stores the boot file's path and returns the kind.
extern int GetElfName(wxString& name);

// High-level emulation of a few IOP BIOS exports (ioman's file calls on "host:" paths, sysmem's
// Kprintf) and the lookups the IOP engines use on an import stub's jump. The files live beneath
// hostRoot, the folder of the booted ELF; nothing here throws, host failures become IOP error
// codes in v0.
#pragma once

#include "Utilities/Types.h"

#include <string>

class wxString;

// The module name (8 bytes, not necessarily NUL-terminated) of the import table that holds the
// stub at an IOP address, or null; and the replacement of an export, or null. A replacement
// answers non-zero when it has performed the call (v0 set, pc = ra).
typedef int (*IopImportHandler)();
extern const char* irxFindModuleName(u32 stubAddress);
extern IopImportHandler hleFindImportHandler(const char* module, u32 exportIndex);

// Closes every "host:" file; run by psxHwReset.
extern void hleCloseAllFiles();

// Emulated-program text on the console, in the IOP console's colour.
extern void iopConsoleWrite(const wxString& text);

// The folder "host:" paths are relative to; it ends in a separator.
extern std::string hostRoot;
static const size_t HOST_ROOT_MAX = 1000;
static const u32 HLE_FILE_DESCRIPTORS = 256;

// One open host file: the host's descriptor, closed with the object.
class HleHostFile
{
public:
	explicit HleHostFile(s32 fd) : fd(fd) {}
	virtual ~HleHostFile();
	HleHostFile(const HleHostFile&) = delete;
	HleHostFile& operator=(const HleHostFile&) = delete;

	// Each answers the byte count or position, or a negative IOP error code.
	virtual s32 Lseek(s32 offset, s32 whence);
	virtual s32 Read(void* dest, u32 size);
	virtual s32 Write(const void* src, u32 size);

	// Opens the emulated path (the text after "host:") beneath hostRoot with the IOP's flags;
	// null with the negative IOP error code in error.
	static HleHostFile* Open(const char* iopPath, u32 iopFlags, s32& error);

private:
	s32 fd;
};

// The host path of an emulated one, always beneath hostRoot; empty when it does not fit.
std::string hleHostPath(const char* iopPath);

// Makes the folder of that ELF (a UTF-8 path) the root of the emulated programs' "host:" files.
extern void hleHostSetRootFromElf(const std::string& elfPath);
// The debug replacement (it does nothing) of loadcore 6, intrman 4 and sifcmd 17, or null.
extern IopImportHandler hleFindImportDebugHandler(const char* module, u32 exportIndex);
// The export's name, or null.
extern const char* irxImportFuncName(u32 exportIndex, const char* module);

// The replacements, working on iopRegs (a0-a3, sp, ra); each answers 1 when it performed the call.
extern int hleSysmemKprintf();
extern int hleIomanOpen();
extern int hleIomanClose();
extern int hleIomanLseek();
extern int hleIomanRead();
extern int hleIomanWrite();

// Patches (from the game database) and cheats (from a ".pnach" file): lines of the form
// patch=place,CPU,address,size,data parsed into two fixed tables, which the core thread
// applies at the boot ELF's entry point (place 0) and at every vsync (place 1).
#pragma once

#include "Utilities/Types.h"

#include <wx/string.h>

struct GameRecord;

enum PatchSize : u32
{
	PatchSize_None = 0,
	PatchSize_Byte = 1,
	PatchSize_Short = 2,
	PatchSize_Word = 3,
	PatchSize_Double = 4,
	PatchSize_Extended = 5,
};

enum PatchCpu : u32
{
	PatchCpu_None = 0,
	PatchCpu_EE = 1,
	PatchCpu_IOP = 2,
};

// One parsed line. For "extended" the address is the code's first word and the low 32 bits
// of data its second.
struct PatchEntry
{
	u32 enabled;  // 1 once the line was parsed completely
	PatchSize size;
	PatchCpu cpu;
	u32 place;  // 0 at the ELF entry, 1 at every vsync; other values are never applied
	u32 address;
	u64 data;
};

static const int MAX_PATCHES = 512;
static const int MAX_CHEATS = 1024;

extern PatchEntry patches[MAX_PATCHES];
extern int patchCount;
extern PatchEntry cheats[MAX_CHEATS];
extern int cheatCount;

// The extended-code interpreter's state, shared by both lists: a code waiting for its next
// line waits across frames and from the patches into the cheats.
struct ExtendedCodeState
{
	u32 skipCount;    // following "extended" entries to skip
	u32 pendingCode;  // 0, 0x3040, 0x3050, 0x4000, 0x5000, 0x6000 or 0x6001
	u32 count;
	u32 value;
	u32 address;
	u32 sizeClass;  // pointer write: 0 byte, 1 16 bits, 2 32 bits
};

extern ExtendedCodeState extendedCodeState;

// Fills the patches from the record's "[patches = <crc>]" block, else its "[patches]" block;
// the CRC is 8 lower-case hexadecimal digits. Returns patchCount.
int patchLoadFromGameDb(const GameRecord& game, const wxString& crc);
// Parses the "\n"-separated lines of a database patch block into the patches.
void patchParseText(const wxString& text);
// Fills the cheats from "cheats/<crc>.pnach" under the working folder. Returns cheatCount.
int cheatLoadFromFile(const wxString& crc);

// Leading white space removed; a line shorter than 2 characters or beginning with "//"
// emptied; else trailing white space removed.
void patchTrimComment(wxString& line);

// One "key=value" entry into the next free row; a failure is logged and the row reused.
void patchParseEntry(const wxString& key, const wxString& value);
void cheatParseEntry(const wxString& key, const wxString& value);

void patchApplyAll(u32 place);
void cheatApplyAll(u32 place);
void patchApplyEntry(const PatchEntry& entry);

// One step of the cheat-device code interpreter for an EE "extended" entry.
void patchExtendedCode(const PatchEntry& entry);

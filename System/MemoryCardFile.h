// The built-in memory-card component "DezazUvor Mcd": up to eight cards kept as plain host
// files, served to the SIO through its function table. The plug-in manager creates it, opens
// and closes it with the plug-ins; the SIO reads, writes and erases through the table.
#pragma once

#include "Utilities/Types.h"

#include <wx/string.h>

// Written by GetSizeInfo.
struct McdSizeInfo
{
	u16 SectorSize;
	u16 EraseBlockSizeInSectors;
	u32 McdSizeInSectors;
};

// 29 entries in their fixed order; the unnamed ones are null.
struct McdComponentApi
{
	void (*Open)(McdComponentApi* instance, void* emulatorCallbacks);  // 0
	void (*Close)(McdComponentApi* instance);                        // 1
	void* unused2to14[13];
	s32 (*IsPresent)(McdComponentApi* instance, u32 port, u32 slot);  // 15
	void (*GetSizeInfo)(McdComponentApi* instance, u32 port, u32 slot, McdSizeInfo* out);
	s32 (*Read)(McdComponentApi* instance, u32 port, u32 slot, u8* dest, u32 offset, int size);
	s32 (*Save)(McdComponentApi* instance, u32 port, u32 slot, const u8* src, u32 offset, int size);
	s32 (*EraseBlock)(McdComponentApi* instance, u32 port, u32 slot, u32 offset);
	u64 (*GetCrc)(McdComponentApi* instance, u32 port, u32 slot);  // 20
	void* unused21to28[8];
};
static_assert(sizeof(McdComponentApi) == 29 * sizeof(void*), "the component table has 29 entries");

struct McdComponentLibrary
{
	const char* (*GetName)();
	const u8* (*GetVersion)(u32 componentId);  // a 12-byte record
	s32 (*Test)(u32 componentId);
	// An instance for component 8 only; null for others or when allocation fails.
	McdComponentApi* (*NewInstance)(u32 componentId);
	void (*DeleteInstance)(McdComponentApi* instance);
	void (*Reserved1)();
	void (*Reserved2)();
	void* reserved3;
};

extern const McdComponentLibrary mcdLibraryBuiltin;

static const u32 MCD_PAGE_SIZE = 528;          // 512 data bytes and 16 bytes of ECC
static const u32 MCD_ERASE_BLOCK_SIZE = 8448;  // 16 pages
static const u32 MCD_CARD_COUNT = 8;

// Card index 0-7 of a (port, slot) pair; -1 for a pair that names no card (the guest picks the
// multitap slot).
int McdCardIndex(u32 port, u32 slot);
// "Mcd001.ps2", "Mcd002.ps2", then "Mcd-Multitap<port>-Slot<nn>.ps2".
wxString McdDefaultFileName(u32 index);

// The size of the file at a path; -1 when it cannot be read. The component asks through
// mcdQueryFileLength, which tests may point elsewhere.
s64 McdFileLength(const wxString& path);
extern s64 (*mcdQueryFileLength)(const wxString& path);

static const u32 MCD_BYTES_PER_MB = 0x108000;  // 128 erase blocks

class wxFFile;
// Opens a new file of its own beside the path for writing (created exclusively, so no other
// file is written over) and returns its name; empty when none could be made.
wxString McdOpenTempBeside(const wxString& path, wxFFile& out);

// Writes a blank card of sizeInMB x 0x108000 bytes of 0xFF under a temporary name beside the
// path and renames it there once complete, so a failed write leaves no partial card and the
// old file as it was. Without replaceExisting a file already at the path is kept and the call
// fails. True when the card is in place.
bool WriteBlankCard(const wxString& path, u32 sizeInMB, bool replaceExisting);

// Disc-image files on the host: plain images of 2048, 2336, 2352 or 2448 bytes a sector (with a
// leading header or a few missing bytes), images split into .I00 to .I07 parts, and block dumps
// ("BDV2"/"BDV3"). The ISO source and the block dumper of the disc sources use it.
#pragma once

#include "Utilities/HostFile.h"
#include "Utilities/Types.h"

#include <memory>
#include <utility>
#include <vector>

enum IsoMediaType : int
{
	IsoMedia_Unknown = 0,
	IsoMedia_Cd = 1,
	IsoMedia_Dvd = 2,
	IsoMedia_AudioCd = 3,
	IsoMedia_DvdDl = 4,
};

enum IsoFlags : u32
{
	IsoFlag_BlockDumpV2 = 4,
	IsoFlag_MultiPart = 8,
	IsoFlag_BlockDumpV3 = 0x20,
};

// Raw sector buffers handed to isoReadBlock hold at least this many bytes.
constexpr u32 IsoRawSectorSize = 2448;
// Bytes of a file name with its terminator.
constexpr u32 IsoNameSize = 256;
constexpr int IsoMaxParts = 8;

struct IsoPart
{
	u32 firstBlock = 0;
	u32 lastBlock = 0;   // firstBlock - 1 for a part without blocks
	u32 blockCount = 0;
	std::unique_ptr<HostFile> file;
};

struct IsoImage
{
	char fileName[IsoNameSize] = {};
	int mediaType = IsoMedia_Unknown;
	u32 flags = 0;
	s32 offset = 0;    // file position of block 0; negative when the image lacks its first bytes
	u32 blockofs = 0;  // where a block's bytes go in the raw sector buffer
	u32 blocksize = 0;
	u32 blocks = 0;
	std::unique_ptr<HostFile> file;
	// Sector of every dump entry in file order, and (sector, entry) sorted by sector with the
	// earlier entry first, so that a lookup finds the first entry of a sector.
	std::vector<u32> dumpIndex;
	std::vector<std::pair<u32, u32>> dumpLookup;
	s64 dumpWritePosition = 0;
	// A window of the dump file read ahead: entries are mostly read in the order they were
	// written, and one large read costs less than many small unaligned ones.
	std::vector<u8> dumpReadAhead;
	s64 dumpReadAheadStart = 0;
	IsoPart parts[IsoMaxParts];

	bool IsBlockDump() const { return (flags & (IsoFlag_BlockDumpV2 | IsoFlag_BlockDumpV3)) != 0; }
};

// Minutes, seconds and frames of CD positions are stored in BCD.
inline u8 isoToBcd(u32 value)
{
	return static_cast<u8>(((value / 10) << 4) | (value % 10));
}

// Opens and probes an image; null (with the reason logged) when it cannot be opened.
IsoImage* isoOpen(const char* utf8Name);
// Creates or truncates a version-3 block dump; null on failure.
IsoImage* isoCreate(const char* utf8Name);
// Writes the dump header of a dump made by isoCreate and stores its values in the record.
bool isoWriteDumpHeader(IsoImage* image, u32 blocksize, u32 blocks);
// Reads one block into a raw sector buffer of IsoRawSectorSize bytes: the first blockofs bytes
// cleared, the block's bytes at blockofs, a CD sector header at bytes 12 to 15.
bool isoReadBlock(u8* buffer, IsoImage* image, u32 sector);
// Appends a dump entry: the sector, then blocksize bytes of the buffer from blockofs. Only the
// `length` bytes that a read delivered are taken from the buffer; the rest is zero.
bool isoWriteDumpBlock(const u8* buffer, u32 length, u32 sector, IsoImage* image);
// Writes the block at its place offset + sector x blocksize, padded like isoWriteDumpBlock.
bool isoWriteBlock(u32 sector, IsoImage* image, const u8* buffer, u32 length);
// Closes the files and frees the record; null is ignored.
void isoRelease(IsoImage* image);
// Finds the layout of an image whose name and file are set; also used to recognise dropped files.
bool isoProbeFormat(IsoImage* image);
// An existing file opened for reading without sharing, or null.
std::unique_ptr<HostFile> isoOpenFileHandle(const char* utf8Name);

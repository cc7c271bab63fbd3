// Disc-image files and block dumps (see IsoImage.h). Everything read from an image is outside
// input: header values are checked before use, positions are 64-bit, and a read that the file
// cannot satisfy fails with a message instead of handing out stale bytes.
#include "IsoImage.h"

#include "Utilities/Console.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace
{
	// A dump's block must fit in this window, or isoReadDumpBlock cannot deliver it. With
	// 2048-byte blocks, one fill serves up to 31 consecutive entries.
	constexpr u32 DumpReadAheadSize = 64 * 1024;
	constexpr u32 DumpIndexPieceSize = 1024 * 1024;
	// The sectors of the largest disc, a dual-layer DVD.
	constexpr u32 IsoMaxDiscBlocks = 4173824;

	const char* isoMediaName(int type)
	{
		switch (type)
		{
			case IsoMedia_Cd: return "CD";
			case IsoMedia_Dvd: return "DVD";
			case IsoMedia_AudioCd: return "Audio CD";
			case IsoMedia_DvdDl: return "DVDDL";
			default: return "illegal media";
		}
	}

	// Assembling the value byte by byte works for any host byte order and alignment: 00 08 00 00
	// gives 2048. The casts keep the top byte's shift out of signed arithmetic.
	u32 readLe32(const u8* p)
	{
		return static_cast<u32>(p[0]) | (static_cast<u32>(p[1]) << 8) | (static_cast<u32>(p[2]) << 16)
			| (static_cast<u32>(p[3]) << 24);
	}

	void writeLe32(u8* p, u32 value)
	{
		for (int i = 0; i < 4; ++i)
			p[i] = static_cast<u8>(value >> (8 * i));
	}

	// A new record with the name copied; null (logged) when the name does not fit, since a cut
	// name would open another file.
	IsoImage* isoNewRecord(const char* utf8Name, const char* context)
	{
		const size_t length = std::strlen(utf8Name);
		// A name of exactly IsoNameSize bytes is refused too, because the terminating zero needs a
		// place.
		if (length >= IsoNameSize)
		{
			ConsoleError(MainConsole, "%s: file name longer than %u bytes refused: %s", context, IsoNameSize - 1, utf8Name);
			return nullptr;
		}
		// The caller owns the record and gives it back through isoRelease, on its failure paths as
		// well.
		IsoImage* image = new IsoImage();
		std::memcpy(image->fileName, utf8Name, length + 1);
		return image;
	}

	// Reads sector 16 with the layout currently in the record, so flags, block size, offsets and
	// block count must be set first. Success also sets the media type.
	bool isoCheckCD001(IsoImage* image)
	{
		u8 buffer[IsoRawSectorSize];
		if (!isoReadBlock(buffer, image, 16))
			return false;
		// The descriptor is expected after the 24 bytes that precede user data in a raw sector.
		// Layouts that store less make up the difference with blockofs: 24 for 2048-byte blocks,
		// 16 for 2336-byte ones.
		const u8* descriptor = buffer + ((image->flags & IsoFlag_BlockDumpV3) ? 0 : 24);
		if (std::memcmp(descriptor + 1, "CD001", 5) != 0)
			return false;
		const u32 rootLength = descriptor[166] | (descriptor[167] << 8);
		image->mediaType = rootLength == 2048 ? IsoMedia_Cd : IsoMedia_Dvd;
		return true;
	}

	// The tried values stay in the record, so after a success they are the image's layout.
	bool isoProbeLayout(u32 blocksize, s32 offset, IsoImage* image, u32 blockofs)
	{
		image->blocksize = blocksize;
		image->offset = offset;
		image->blockofs = blockofs;
		return isoCheckCD001(image);
	}

	// The dump's entry sectors, read a large piece of entries at a time; a short read ends the
	// index at the entries whose sector was read.
	bool isoReadDumpIndex(IsoImage* image)
	{
		const s64 size = image->file->Size();
		const u32 stride = image->blocksize + 4;
		// The 16-byte header is followed by entries of a 4-byte sector number and a block. With
		// 2048-byte blocks the stride is 2052, so a file of 20536 bytes holds 10 entries; an
		// incomplete entry at the end is not counted.
		const s64 count = size > 16 ? (size - 16) / stride : 0;
		try
		{
			image->dumpIndex.clear();
			image->dumpIndex.reserve(static_cast<size_t>(count));
			// 2052-byte entries come 511 to a piece. The lower limit of 1 keeps the loop moving
			// should an entry ever be larger than a piece.
			const u32 perPiece = std::max<u32>(1, DumpIndexPieceSize / stride);
			std::vector<u8> piece(static_cast<size_t>(perPiece) * stride);
			for (s64 first = 0; first < count;)
			{
				const u32 entries = static_cast<u32>(std::min<s64>(perPiece, count - first));
				const s64 got = image->file->ReadAt(16 + first * stride, piece.data(), entries * stride);
				u32 taken = 0;
				// Only the sector number has to be within the bytes read, not the block behind it;
				// isoReadDumpBlock finds out later whether the block is complete.
				for (; taken < entries && static_cast<s64>(taken) * stride + 4 <= got; ++taken)
					image->dumpIndex.push_back(readLe32(piece.data() + static_cast<size_t>(taken) * stride));
				if (taken < entries)
					break;
				first += entries;
			}
			// Sized inside the try block so that running out of memory here is reported the same
			// way.
			image->dumpLookup.resize(image->dumpIndex.size());
		}
		catch (const std::exception&)
		{
			// reserve throws length_error past what a vector can hold, bad_alloc when memory runs out.
			ConsoleError(MainConsole, "isoOpen: the block dump's index of %lld entries does not fit in memory.",
				static_cast<long long>(count));
			return false;
		}
		for (u32 i = 0; i < image->dumpIndex.size(); ++i)
			image->dumpLookup[i] = {image->dumpIndex[i], i};
		// Sorting by sector allows the binary search in isoReadDumpBlock. The stable sort keeps
		// file order among equal sectors, so a sector dumped twice is answered from its first
		// entry.
		std::stable_sort(image->dumpLookup.begin(), image->dumpLookup.end(),
			[](const std::pair<u32, u32>& a, const std::pair<u32, u32>& b) { return a.first < b.first; });
		return true;
	}

	bool isoReadDumpBlock(u8* buffer, IsoImage* image, u32 sector)
	{
		// Clears the bytes in front of the block, which the file does not supply, so nothing from
		// an earlier read remains there.
		std::memset(buffer, 0, image->blockofs);
		auto found = std::lower_bound(image->dumpLookup.begin(), image->dumpLookup.end(), sector,
			[](const std::pair<u32, u32>& entry, u32 value) { return entry.first < value; });
		if (found == image->dumpLookup.end() || found->first != sector)
		{
			ConsoleWriteLine(MainConsole, "Block %u not found in dump", sector);
			return false;
		}
		// The 20 bytes are the file header and the entry's own sector number. Entry 3 with
		// 2048-byte blocks starts at 20 + 3 * 2052 = 6176.
		const s64 position = 20 + static_cast<s64>(found->second) * (static_cast<s64>(image->blocksize) + 4);
		std::vector<u8>& window = image->dumpReadAhead;
		const s64 start = image->dumpReadAheadStart;
		// The window is refilled unless it holds the whole block, so reads that follow the dump's
		// order mostly come from memory. An empty window always leads to a refill.
		if (position < start || position + image->blocksize > start + static_cast<s64>(window.size()))
		{
			window.resize(DumpReadAheadSize);
			const s64 got = image->file->ReadAt(position, window.data(), DumpReadAheadSize);
			// Cutting the window to the bytes received keeps the range check honest near the end
			// of the file. After a failed read it is empty, and the next call tries the file
			// again.
			window.resize(got > 0 ? static_cast<size_t>(got) : 0);
			image->dumpReadAheadStart = position;
			if (window.size() < image->blocksize)
			{
				ConsoleError(MainConsole, "read error in isoReadDumpBlock.");
				return false;
			}
		}
		std::memcpy(buffer + image->blockofs, window.data() + (position - image->dumpReadAheadStart), image->blocksize);
		return true;
	}

	bool isoReadBlockM(u8* buffer, IsoImage* image, u32 sector)
	{
		for (const IsoPart& part : image->parts)
		{
			// The subtraction is reached only when the sector is not below the part's start, so it
			// cannot wrap. If the second part starts at block 1000, sector 1500 is its block 500.
			if (!part.file || sector < part.firstBlock || sector - part.firstBlock >= part.blockCount)
				continue;
			std::memset(buffer, 0, image->blockofs);
			const s64 position = static_cast<s64>(sector - part.firstBlock) * image->blocksize + image->offset;
			if (part.file->ReadAt(position, buffer + image->blockofs, image->blocksize) != image->blocksize)
			{
				ConsoleError(MainConsole, "read error in _isoReadBlockM");
				return false;
			}
			return true;
		}
		// A sector that no part covers fails without a message.
		return false;
	}

	bool isoReadBlockPlain(u8* buffer, IsoImage* image, u32 sector)
	{
		std::memset(buffer, 0, image->blockofs);
		// Widening comes before the multiplication: sector 2200000 of 2048 bytes lies at
		// 4505600000, past what 32 bits hold.
		const s64 position = static_cast<s64>(sector) * image->blocksize + image->offset;
		if (image->file->ReadAt(position, buffer + image->blockofs, image->blocksize) != image->blocksize)
		{
			ConsoleError(MainConsole, "read error in _isoReadBlock.");
			return false;
		}
		return true;
	}

	// Blocks of a plain file or part from its size; a file shorter than the offset holds none.
	u64 isoBlocksInFile(const HostFile& file, const IsoImage* image)
	{
		const s64 bytes = file.Size() - image->offset;
		return bytes > 0 ? static_cast<u64>(bytes) / image->blocksize : 0;
	}

	// Replaces the last digit of the name with 0, 1, 2 and so on until a file cannot be opened,
	// and lines the parts up as one run of blocks. The name must end in a digit to replace;
	// isoOpen calls this only for names ending in I00.
	bool isoOpenParts(IsoImage* image)
	{
		// The single handle is dropped because the loop opens the same file again as part 0.
		image->file.reset();
		image->flags |= IsoFlag_MultiPart;
		u64 total = 0;
		const size_t last = std::strlen(image->fileName) - 1;
		for (int i = 0; i < IsoMaxParts; ++i)
		{
			image->fileName[last] = static_cast<char>('0' + i);
			std::unique_ptr<HostFile> file = isoOpenFileHandle(image->fileName);
			if (!file)
				break;
			IsoPart& part = image->parts[i];
			part.firstBlock = static_cast<u32>(total);
			const u64 count = isoBlocksInFile(*file, image);
			total += count;
			// The sum is kept in 64 bits and checked before it is narrowed, so the next part's
			// first block cannot wrap around.
			if (total > 0xFFFFFFFFu)
			{
				ConsoleError(MainConsole, "isoOpen: %s holds more blocks than a disc can have.", image->fileName);
				return false;
			}
			part.blockCount = static_cast<u32>(count);
			part.lastBlock = static_cast<u32>(total - 1);
			part.file = std::move(file);
		}
		// The loop leaves the last tried digit in the name, so the first part's name is put back.
		image->fileName[last] = '0';
		image->blocks = static_cast<u32>(total);
		return image->parts[0].file != nullptr;
	}
}

std::unique_ptr<HostFile> isoOpenFileHandle(const char* utf8Name)
{
	std::unique_ptr<HostFile> file(new HostFile());
	if (!file->OpenRead(utf8Name))
		return nullptr;
	return file;
}

// Recognises a block dump by its first four bytes, and otherwise tries the plain layouts in turn.
// False is returned only for dumps, since a plain file that matches no layout is accepted as an
// audio CD.
bool isoProbeFormat(IsoImage* image)
{
	image->mediaType = IsoMedia_Unknown;
	u8 header[16] = {};
	const s64 got = image->file->ReadAt(0, header, sizeof(header));
	const bool v2 = got >= 4 && std::memcmp(header, "BDV2", 4) == 0;
	if (v2 || (got >= 4 && std::memcmp(header, "BDV3", 4) == 0))
	{
		// The flag must be set before the check at the end, which uses it to choose the reader and
		// the descriptor's place.
		image->flags |= v2 ? IsoFlag_BlockDumpV2 : IsoFlag_BlockDumpV3;
		if (got < 16)
		{
			ConsoleError(MainConsole, "isoOpen: the block dump %s has no complete header.", image->fileName);
			return false;
		}
		image->blocksize = readLe32(header + 4);
		image->blocks = readLe32(header + 8);
		image->blockofs = readLe32(header + 12);
		// The block is placed at blockofs in a raw sector buffer: both must fit in it.
		if (image->blocksize == 0 || static_cast<u64>(image->blockofs) + image->blocksize > IsoRawSectorSize)
		{
			ConsoleError(MainConsole, "isoOpen: the block dump %s has an invalid block size %u at offset %u.",
				image->fileName, image->blocksize, image->blockofs);
			return false;
		}
		// The volume descriptor's fields that the check reads (bytes 1 to 167, from byte 0 of a
		// version-3 block, from 24 otherwise) must lie inside the block, or no block 16 can pass.
		const u32 descriptor = v2 ? 24 : 0;
		// A version-2 dump with 2048-byte blocks at offset 24 passes, as 24 <= 25 and 2072 >= 192.
		// A version-3 dump with 128-byte blocks at offset 0 fails, as 128 < 168.
		if (image->blockofs > descriptor + 1 || image->blockofs + image->blocksize < descriptor + 168)
		{
			ConsoleError(MainConsole, "isoOpen: the block dump %s has blocks of %u bytes at offset %u, too small for a disc.",
				image->fileName, image->blocksize, image->blockofs);
			return false;
		}
		// The layer search and every read trust the count: no disc has more.
		if (image->blocks > IsoMaxDiscBlocks)
		{
			ConsoleError(MainConsole, "isoOpen: the block dump %s claims %u blocks, more than a disc can have.",
				image->fileName, image->blocks);
			return false;
		}
		// The index has to come first, because the check finds block 16 through it. A dump that
		// lacks sector 16 is therefore refused.
		return isoReadDumpIndex(image) && isoCheckCD001(image);
	}

	struct Layout
	{
		u32 blocksize;
		s32 offset;
		u32 blockofs;
	};
	static const Layout layouts[] = {
		{2048, 0, 24}, {2336, 0, 16}, {2352, 0, 0}, {2448, 0, 0}, {2048, 307200, 24},
		{2352, 307200, 0}, {2448, 307200, 0}, {2048, -8, 24}, {2352, -8, 0}, {2448, -8, 0},
	};
	// Enough blocks for block 16 to pass the range check.
	image->blocks = 16;
	// The first layout with a valid descriptor wins, so the table's order decides if several could
	// match.
	for (const Layout& layout : layouts)
	{
		if (isoProbeLayout(layout.blocksize, layout.offset, image, layout.blockofs))
			return true;
	}
	image->blocksize = 2448;
	image->offset = 0;
	image->blockofs = 0;
	image->mediaType = IsoMedia_AudioCd;
	return true;
}

IsoImage* isoOpen(const char* utf8Name)
{
	IsoImage* image = isoNewRecord(utf8Name, "ISO loader");
	if (!image)
		return nullptr;
	image->file = isoOpenFileHandle(utf8Name);
	if (!image->file)
	{
		ConsoleError(MainConsole, "ISO loader: Cannot access %s", utf8Name);
		ConsoleError(MainConsole, ">> Make sure the iso file is not mounted in any disk emulation software! <<");
		isoRelease(image);
		return nullptr;
	}
	// The probe's reads log their own failures; an unrecognised layout is an audio CD.
	if (!isoProbeFormat(image))
	{
		isoRelease(image);
		return nullptr;
	}
	ConsoleWriteLine(MainConsole, "detected blocksize = %u", image->blocksize);

	const size_t length = std::strlen(image->fileName);
	// Block dumps are left out because their block count comes from their header, not from the
	// file size.
	if (length > 3 && std::strcmp(image->fileName + length - 3, "I00") == 0 && !image->IsBlockDump())
	{
		if (!isoOpenParts(image))
		{
			isoRelease(image);
			return nullptr;
		}
	}
	else if (!image->IsBlockDump())
	{
		const u64 blocks = isoBlocksInFile(*image->file, image);
		if (blocks > 0xFFFFFFFFu)
		{
			ConsoleError(MainConsole, "isoOpen: %s holds more blocks than a disc can have.", utf8Name);
			isoRelease(image);
			return nullptr;
		}
		// Replaces the provisional count of 16 that the probe worked with.
		image->blocks = static_cast<u32>(blocks);
	}

	ConsoleWriteLine(MainConsole, "isoOpen(%s): %s ok.", isoMediaName(image->mediaType), image->fileName);
	ConsoleWriteLine(MainConsole, "The iso has %u blocks (size %u).", image->blocks, image->blocksize);
	ConsoleWriteLine(MainConsole, "The iso offset is %d, and the block offset is %d.", image->offset,
		static_cast<int>(image->blockofs));
	return image;
}

// The buffer must hold blockofs + blocksize bytes, which the layouts and the dump checks keep
// within a raw sector. On failure its contents must not be used.
bool isoReadBlock(u8* buffer, IsoImage* image, u32 sector)
{
	if (sector > image->blocks)
	{
		ConsoleWriteLine(MainConsole, "isoReadBlock: %u > %u", sector, image->blocks);
		return false;
	}
	bool ok;
	if (image->IsBlockDump())
		ok = isoReadDumpBlock(buffer, image, sector);
	else if (image->flags & IsoFlag_MultiPart)
		ok = isoReadBlockM(buffer, image, sector);
	else
		ok = isoReadBlockPlain(buffer, image, sector);
	if (!ok)
		return false;

	// A version-3 dump keeps the user data at byte 0, where a header would overwrite it.
	if (image->mediaType == IsoMedia_Cd && !(image->flags & IsoFlag_BlockDumpV3))
	{
		// Builds the sector's address in minutes, seconds and frames, at 75 frames a second and
		// 150 frames ahead of sector 0. Sector 16 gives n = 166, so 0 minutes, 2 seconds and 16
		// frames, each stored as BCD.
		const u32 n = sector + 150;
		buffer[12] = isoToBcd(n / 4500);
		buffer[13] = isoToBcd((n % 4500) / 75);
		buffer[14] = isoToBcd(n % 75);
		buffer[15] = 2;
	}
	return true;
}

IsoImage* isoCreate(const char* utf8Name)
{
	IsoImage* image = isoNewRecord(utf8Name, "isoCreate");
	if (!image)
		return nullptr;
	image->flags = IsoFlag_BlockDumpV3;
	image->offset = 0;
	// These sizes are provisional; isoWriteDumpHeader replaces them before blocks are written.
	image->blockofs = 24;
	image->blocksize = 2048;
	image->file.reset(new HostFile());
	if (!image->file->Create(utf8Name))
	{
		ConsoleError(MainConsole, "Error loading %s", utf8Name);
		isoRelease(image);
		return nullptr;
	}
	ConsoleWriteLine(MainConsole, "isoCreate: %s ok", utf8Name);
	ConsoleWriteLine(MainConsole, "offset = %d", image->offset);
	return image;
}

// Must run before the first isoWriteDumpBlock, since it sets the block size and the position where
// entries begin. An image that is not a block dump only takes over the values, and nothing is
// written.
bool isoWriteDumpHeader(IsoImage* image, u32 blocksize, u32 blocks)
{
	image->blocksize = blocksize;
	image->blocks = blocks;
	image->blockofs = 0;
	ConsoleWriteLine(MainConsole, "blockofs = %d", static_cast<int>(image->blockofs));
	ConsoleWriteLine(MainConsole, "blocksize = %u", image->blocksize);
	ConsoleWriteLine(MainConsole, "blocks = %u", image->blocks);
	if (!image->IsBlockDump())
		return true;
	u8 header[16];
	std::memcpy(header, (image->flags & IsoFlag_BlockDumpV2) ? "BDV2" : "BDV3", 4);
	writeLe32(header + 4, blocksize);
	writeLe32(header + 8, blocks);
	writeLe32(header + 12, 0);
	image->dumpWritePosition = 16;
	if (!image->file->WriteAt(0, header, sizeof(header)))
		return false;
	return true;
}

// The block's bytes as the file stores them: what the read delivered from blockofs, then zeros.
static void isoBlockFromBuffer(u8* out, const IsoImage* image, const u8* buffer, u32 length)
{
	// A read no longer than blockofs counts as no data instead of wrapping around. With blockofs
	// 0, a 2048-byte read into a 2448-byte block is copied whole and followed by 400 zeros.
	const u32 available = length > image->blockofs ? length - image->blockofs : 0;
	const u32 taken = std::min(available, image->blocksize);
	std::memcpy(out, buffer + image->blockofs, taken);
	std::memset(out + taken, 0, image->blocksize - taken);
}

bool isoWriteDumpBlock(const u8* buffer, u32 length, u32 sector, IsoImage* image)
{
	// Keeps the block within the fixed entry buffer below.
	if (image->blocksize == 0 || static_cast<u64>(image->blockofs) + image->blocksize > IsoRawSectorSize)
		return false;
	u8 entry[4 + IsoRawSectorSize];
	writeLe32(entry, sector);
	isoBlockFromBuffer(entry + 4, image, buffer, length);
	if (!image->file->WriteAt(image->dumpWritePosition, entry, 4 + image->blocksize))
		return false;
	// The position advances only after a successful write, so the next entry overwrites a failed
	// one and the stride stays even.
	image->dumpWritePosition += 4 + image->blocksize;
	return true;
}

bool isoWriteBlock(u32 sector, IsoImage* image, const u8* buffer, u32 length)
{
	if (image->blocksize == 0 || static_cast<u64>(image->blockofs) + image->blocksize > IsoRawSectorSize)
		return false;
	u8 block[IsoRawSectorSize];
	isoBlockFromBuffer(block, image, buffer, length);
	// The place depends on the sector alone, so writing a sector again replaces it, where a block
	// dump would gain a second entry.
	const s64 position = static_cast<s64>(sector) * image->blocksize + image->offset;
	return image->file->WriteAt(position, block, image->blocksize);
}

void isoRelease(IsoImage* image)
{
	// Deleting the record also frees the file objects it owns. A null image is accepted, as delete
	// ignores it.
	delete image;
}

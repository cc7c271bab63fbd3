// The ISO9660 reader over 2048-byte sectors: disc-type detection looks for its probe files with
// it, and the ELF and SYSTEM.CNF readers open and read disc files through it.
#pragma once

#include "Utilities/Types.h"

#include <string>
#include <vector>
#include <wx/string.h>

// A source of 2048-byte sectors.
class IsoFsSectorReader
{
public:
	virtual u32 GetBlockCount() const = 0;
	virtual bool ReadSector(u8* buffer, u32 sector) = 0;
	virtual ~IsoFsSectorReader() = default;
};

// Sectors of the active disc source (with block dumping), made around one use.
class IsoFsCdvdReader : public IsoFsSectorReader
{
public:
	IsoFsCdvdReader() = default;
	u32 GetBlockCount() const override;
	bool ReadSector(u8* buffer, u32 sector) override;
};

// One directory record.
struct IsoFsEntry
{
	struct Date
	{
		int year = 0;
		u8 month = 0, day = 0, hour = 0, minute = 0, second = 0;
		s8 gmtOffset = 0;
	} date;
	u32 lba = 0;
	u32 size = 0;
	u8 flags = 0;
	wxString name;

	IsoFsEntry() = default;
	// From a record of `length` bytes (its length byte first); fields past the end read as zero.
	IsoFsEntry(const u8* record, u32 length);
	bool IsDirectory() const { return (flags & 2) != 0; }
};

enum IsoFsType
{
	IsoFs_Iso9660 = 1,
	IsoFs_Joliet = 2,
};

class IsoFsDirectory
{
public:
	// The root directory, found through the volume descriptors from sector 16 on.
	explicit IsoFsDirectory(IsoFsSectorReader& reader);
	IsoFsDirectory(IsoFsSectorReader& reader, const IsoFsEntry& directory);
	virtual ~IsoFsDirectory() = default;

	// The entry of a path below this directory ('/' or '\' between folders); throws
	// Exception::FileNotFound when a part is missing or a folder part is a file.
	IsoFsEntry FindFile(const wxString& path) const;
	// The first entry of exactly that name; throws Exception::FileNotFound.
	size_t IndexOf(const wxString& name) const;
	wxString FsTypeName() const;
	const std::vector<IsoFsEntry>& Entries() const { return entries; }
	IsoFsSectorReader& Reader() const { return *reader; }

	// Directories larger than this are read only this far: no disc has directories of this
	// size, and a corrupt size must not make one lookup read the whole disc.
	static constexpr u32 MaxDirectorySize = 4u << 20;

private:
	void Load(const IsoFsEntry& directory);

	IsoFsSectorReader* reader;
	std::vector<IsoFsEntry> entries;
	int fsType = IsoFs_Iso9660;
};

// An open file of the disc. Copies read independently. A failed sector read throws
// Exception::BadStream.
class IsoFsFile
{
public:
	IsoFsFile(IsoFsSectorReader& reader, const wxString& path);
	IsoFsFile(const IsoFsDirectory& directory, const wxString& path);
	IsoFsFile(IsoFsSectorReader& reader, const IsoFsEntry& entry);
	virtual ~IsoFsFile() = default;

	u32 GetLength() const { return length; }
	u32 GetPosition() const { return position; }
	bool IsEof() const { return position >= length; }
	const IsoFsEntry& Entry() const { return entry; }

	// The next byte; throws Exception::EndOfStream at the end of the file.
	u8 ReadByte();
	// Up to size bytes from the position; fewer at the end of the file.
	int Read(void* dest, int size);
	// One line of narrow text, ending at a zero byte, LF or CR (not stored).
	std::string ReadLine();

private:
	friend class IsoFsDirectory;

	void Open();
	void ReadNextSector();
	// Moves forward to a position of the file (the directory loader skips sector padding).
	void SkipTo(u32 target);

	IsoFsSectorReader* reader;
	IsoFsEntry entry;
	u32 position = 0;
	u32 length = 0;
	u32 sector = 0;
	u32 sectorPosition = 0;
	u8 sectorBuffer[2048] = {};
};

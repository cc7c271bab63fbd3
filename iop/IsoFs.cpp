// The ISO9660 reader (see IsoFs.h). Directory records, their lengths and the directories' sizes
// come from the disc and are outside input: names and records are bounded by the record's own
// length, a directory ends at its size (capped), and a sector that cannot be read throws instead
// of leaving the previous sector's bytes in the buffer.
#include "IsoFs.h"

#include "cdvd/CdvdSource.h"
#include "Utilities/Console.h"
#include "Utilities/Exceptions.h"

#include <algorithm>
#include <cstring>
#include <memory>

// Finds files on the disc and streams their bytes. A path lookup scans the volume descriptors for
// the root record, loads the root's entries, then loads one more directory for each folder of the
// path. Directories are themselves read through IsoFsFile, which buffers one sector; position
// counts within the file and sectorPosition within that buffer. The sector reader is kept as a
// pointer and must outlive the directories and files made with it.
u32 IsoFsCdvdReader::GetBlockCount() const
{
	CdvdTrackInfo td = {};
	cdvdActiveApi->getTD(0, &td);
	return td.lsn;
}

bool IsoFsCdvdReader::ReadSector(u8* buffer, u32 sector)
{
	return cdvdSourceReadSector(buffer, sector) >= 0;
}

// ---------------------------------------------------------------------------------------
// Directory records

IsoFsEntry::IsoFsEntry(const u8* record, u32 length)
{
	u8 bytes[256] = {};
	length = std::min<u32>(length, sizeof(bytes));
	std::memcpy(bytes, record, length);
	date.year = bytes[18] + 1900;
	date.month = bytes[19];
	date.day = bytes[20];
	date.hour = bytes[21];
	date.minute = bytes[22];
	date.second = bytes[23];
	date.gmtOffset = static_cast<s8>(bytes[24]);
	// ISO9660 stores these numbers in both byte orders; the little-endian copy is read. The top
	// byte is cast first so that a value of 0x80 or more is not shifted into an int's sign bit.
	lba = bytes[2] | (bytes[3] << 8) | (bytes[4] << 16) | (static_cast<u32>(bytes[5]) << 24);
	size = bytes[10] | (bytes[11] << 8) | (bytes[12] << 16) | (static_cast<u32>(bytes[13]) << 24);
	flags = bytes[25];
	// 33 fixed bytes precede the name. A 40-byte record claiming a 200-byte name gets min(200, 7)
	// = 7 characters; one of 33 bytes or fewer gets none.
	const u32 nameLength = std::min<u32>(bytes[32], length > 33 ? length - 33 : 0);
	if (nameLength == 1)
	{
		// The names of the directory itself and of its parent are the bytes 0 and 1.
		switch (bytes[33])
		{
			case 0: name = L"."; break;
			case 1: name = L".."; break;
			default: name = wxString(static_cast<wxChar>(bytes[33])); break;
		}
		return;
	}
	for (u32 i = 0; i < nameLength; ++i)
		name += static_cast<wxChar>(bytes[33 + i]);
}

// ---------------------------------------------------------------------------------------
// Directories

IsoFsDirectory::IsoFsDirectory(IsoFsSectorReader& reader)
	: reader(&reader)
{
	IsoFsEntry root;
	bool foundRoot = false;
	u8 sector[2048];
	// The scan ends at the type 255 terminator, at a foreign block or at a failed read; none of
	// these matters once a primary descriptor has been seen. With several, the last one supplies
	// the root.
	for (u32 lsn = 16; reader.ReadSector(sector, lsn); ++lsn)
	{
		if (std::memcmp(sector + 1, "CD001", 5) != 0)
		{
			char text[6] = {};
			std::memcpy(text, sector + 1, 5);
			ConsoleError(MainConsole, "(IsoFS) Invalid partition descriptor encountered at block 0x%x: '%s'", lsn, text);
			break;
		}
		const u8 type = sector[0];
		if (type == 255)
			break;
		switch (type)
		{
			case 0: ConsoleWriteLineColored(MainConsole, 1, "(IsoFS) Block 0x%x: Boot partition info.", lsn); break;
			case 1:
				ConsoleWriteLine(MainConsole, "(IsoFS) Block 0x%x: Primary partition info.", lsn);
				root = IsoFsEntry(sector + 156, 34);
				foundRoot = true;
				break;
			case 2:
				ConsoleWriteLineColored(MainConsole, 1, "(IsoFS) Block 0x%x: Extended partition info.", lsn);
				// Changes only the type that is reported; the root still comes from the primary
				// descriptor.
				fsType = IsoFs_Joliet;
				break;
			default:
				ConsoleError(MainConsole, "(IsoFS) Unknown partition type ID=%d, encountered at block 0x%x", type, lsn);
				break;
		}
	}
	if (!foundRoot)
		throw Exception::FileNotFound(L"IsoFS").SetMessages("IsoFS could not find the root directory on the ISO image.");
	if (DevelLogEnabled)
		ConsoleWriteLineW(DevelConsole, L"(IsoFS) Filesystem is %ls", FsTypeName().wc_str());
	Load(root);
}

IsoFsDirectory::IsoFsDirectory(IsoFsSectorReader& reader, const IsoFsEntry& directory)
	: reader(&reader)
{
	Load(directory);
}

void IsoFsDirectory::Load(const IsoFsEntry& directory)
{
	IsoFsEntry capped = directory;
	if (capped.size > MaxDirectorySize)
	{
		ConsoleWarning(MainConsole, "(IsoFS) Directory at block 0x%x holds %u bytes; only the first %u are read.",
			directory.lba, directory.size, MaxDirectorySize);
		capped.size = MaxDirectorySize;
	}
	IsoFsFile file(*reader, capped);
	entries.clear();
	u8 record[256];
	while (file.GetLength() - file.GetPosition() > 3)
	{
		record[0] = file.ReadByte();
		// ReadByte has already moved on by one, hence the - 1 below: a zero at offset 2047 leaves
		// position 2048, and 2047 / 2048 * 2048 + 2048 gives 2048. Without it the sector starting
		// there would be skipped.
		if (record[0] == 0)
		{
			// Records never cross a sector: the rest of this one is padding.
			file.SkipTo((file.GetPosition() - 1) / 2048 * 2048 + 2048);
			continue;
		}
		// The length byte counts itself. At the directory's end fewer bytes may arrive; passing 1
		// + got keeps the previous record's bytes, still in the array, out of the entry.
		const int got = file.Read(record + 1, record[0] - 1);
		entries.emplace_back(record, static_cast<u32>(1 + got));
	}
}

// The comparison is case-sensitive and includes a version suffix: SYSTEM.CNF does not match
// SYSTEM.CNF;1.
size_t IsoFsDirectory::IndexOf(const wxString& name) const
{
	for (size_t i = 0; i < entries.size(); ++i)
	{
		if (entries[i].name == name)
			return i;
	}
	throw Exception::FileNotFound(name);
}

IsoFsEntry IsoFsDirectory::FindFile(const wxString& path) const
{
	std::vector<wxString> parts;
	wxString part;
	for (wxChar c : path)
	{
		if (c == L'/' || c == L'\\')
		{
			// Leading and doubled separators make no part, so /A//B equals A/B.
			if (!part.empty())
				parts.push_back(part);
			part.clear();
		}
		else
			part += c;
	}
	// Empty after a trailing separator, in which case the folder's own entry is the result.
	const wxString fileName = part;
	if (parts.empty() && fileName.empty())
		throw Exception::FileNotFound(path);

	const IsoFsDirectory* current = this;
	std::unique_ptr<IsoFsDirectory> folder;
	IsoFsEntry folderEntry;
	for (const wxString& name : parts)
	{
		// Copied, because the directory it comes from is destroyed when folder is reset.
		folderEntry = current->entries[current->IndexOf(name)];
		if (!folderEntry.IsDirectory())
			throw Exception::FileNotFound(path);
		folder.reset(new IsoFsDirectory(*reader, folderEntry));
		current = folder.get();
	}
	if (fileName.empty())
		return folderEntry;
	return current->entries[current->IndexOf(fileName)];
}

wxString IsoFsDirectory::FsTypeName() const
{
	switch (fsType)
	{
		case IsoFs_Iso9660: return L"ISO9660";
		case IsoFs_Joliet: return L"Joliet";
		default: return wxString::Format(L"Unrecognized Code (0x%x)", fsType);
	}
}

// ---------------------------------------------------------------------------------------
// Files

IsoFsFile::IsoFsFile(IsoFsSectorReader& reader, const wxString& path)
	: reader(&reader)
	, entry(IsoFsDirectory(reader).FindFile(path))
{
	Open();
}

IsoFsFile::IsoFsFile(const IsoFsDirectory& directory, const wxString& path)
	: reader(&directory.Reader())
	, entry(directory.FindFile(path))
{
	Open();
}

IsoFsFile::IsoFsFile(IsoFsSectorReader& reader, const IsoFsEntry& entry)
	: reader(&reader)
	, entry(entry)
{
	Open();
}

// Reads the first sector at once, so an unreadable start throws from the constructor; an empty
// file touches no sector.
void IsoFsFile::Open()
{
	position = 0;
	length = entry.size;
	sector = entry.lba;
	sectorPosition = 0;
	if (length != 0)
	{
		// Read as the next sector of the one before the file.
		--sector;
		// For lba 0 the decrement wraps to 0xffffffff and the increment in here returns it to 0.
		ReadNextSector();
	}
}

void IsoFsFile::ReadNextSector()
{
	++sector;
	sectorPosition = 0;
	if (!reader->ReadSector(sectorBuffer, sector))
	{
		std::memset(sectorBuffer, 0, sizeof(sectorBuffer));
		throw Exception::BadStream(entry.name).SetMessages("The disc's sector could not be read.");
	}
}

void IsoFsFile::SkipTo(u32 target)
{
	if (target >= length)
	{
		position = length;
		return;
	}
	const u32 targetSector = entry.lba + target / 2048;
	if (targetSector != sector)
	{
		sector = targetSector - 1;
		ReadNextSector();
	}
	sectorPosition = target % 2048;
	position = target;
}

u8 IsoFsFile::ReadByte()
{
	if (position >= length)
		throw Exception::EndOfStream(entry.name);
	// Fetched only when a byte is wanted: a 2048-byte file never asks for the sector after it.
	if (sectorPosition >= 2048)
		ReadNextSector();
	++position;
	return sectorBuffer[sectorPosition++];
}

int IsoFsFile::Read(void* dest, int size)
{
	if (size < 1 || position >= length)
		return 0;
	const u32 wanted = std::min(static_cast<u32>(size), length - position);
	u8* out = static_cast<u8*>(dest);
	u32 done = 0;
	while (done < wanted)
	{
		if (sectorPosition >= 2048)
			ReadNextSector();
		// Copies up to the sector's end: 100 bytes from offset 2000 go as 48 and then 52.
		const u32 count = std::min(2048 - sectorPosition, wanted - done);
		std::memcpy(out + done, sectorBuffer + sectorPosition, count);
		sectorPosition += count;
		position += count;
		done += count;
	}
	return static_cast<int>(done);
}

// A CR LF pair yields the line and then an empty one, because the LF is left for the next call. An
// empty result can also mean the end, so check IsEof before calling.
std::string IsoFsFile::ReadLine()
{
	std::string line;
	line.reserve(512);
	while (!IsEof())
	{
		const u8 c = ReadByte();
		if (c == 0 || c == '\n' || c == '\r')
			break;
		line.push_back(static_cast<char>(c));
	}
	return line;
}

// The ISO9660 reader over the current disc source, as the ELF and SYSTEM.CNF readers use it.
#pragma once

#include "Utilities/Types.h"

#include <string>
#include <wx/string.h>

// A reader of 2048-byte sectors over the current disc source, made around one use.
class IsoFsCdvdReader
{
public:
	IsoFsCdvdReader() = default;
};

// An open file of the disc's file system. A path that is not on the disc throws
// Exception::FileNotFound, a failed read Exception::BadStream. Copies read independently.
class IsoFsFile
{
public:
	IsoFsFile(IsoFsCdvdReader& reader, const wxString& path);

	u32 GetLength() const { return length; }
	u32 GetPosition() const { return position; }
	bool IsEof() const { return position >= length; }

	// Up to size bytes from the position; fewer at the end of the file.
	int Read(void* dest, int size);
	// One line of narrow text, ending at a zero byte, LF or CR (not stored).
	std::string ReadLine();

private:
	wxString path;
	u32 length = 0;
	u32 position = 0;
};

// Stand-in ISO9660 reader over the fake disc of IsoFsStubs.h; delete with the disc layer.
#include "IsoFs.h"
#include "IsoFsStubs.h"

#include "Utilities/Exceptions.h"

#include <cstring>

// Serves disc files out of a table in memory: opening looks the path up exactly as written, and
// Read goes back to the table on each call, so later changes to the table show.
std::map<wxString, std::string> isoFsStubFiles;
bool isoFsStubReadFails = false;

IsoFsFile::IsoFsFile(IsoFsCdvdReader&, const wxString& path)
	: path(path)
{
	auto it = isoFsStubFiles.find(path);
	if (it == isoFsStubFiles.end())
		throw Exception::FileNotFound(path);
	length = static_cast<u32>(it->second.size());
}

int IsoFsFile::Read(void* dest, int size)
{
	if (isoFsStubReadFails)
		throw Exception::BadStream(path);
	// An entry removed since opening comes back empty, which reads as the end of the file.
	const std::string& bytes = isoFsStubFiles[path];
	const u32 left = position < bytes.size() ? static_cast<u32>(bytes.size()) - position : 0;
	const u32 count = size > 0 && static_cast<u32>(size) < left ? static_cast<u32>(size) : left;
	std::memcpy(dest, bytes.data() + position, count);
	position += count;
	return static_cast<int>(count);
}

std::string IsoFsFile::ReadLine()
{
	std::string line;
	char c;
	while (Read(&c, 1) == 1)
	{
		if (c == 0 || c == '\n' || c == '\r')
			break;
		line.push_back(c);
	}
	return line;
}

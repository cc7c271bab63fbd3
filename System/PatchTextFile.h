// A cheat file read line by line with its text encoding detected: a byte-order mark selects
// UTF-8, UTF-16 or UTF-32 (either byte order); without one, zero bytes beside the first
// character show UTF-16 or UTF-32, and otherwise each line is UTF-8 when it is valid UTF-8
// and Latin-1 when not, as the shared line reader decodes it.
#pragma once

#include "Utilities/StringUtils.h"

#include <memory>
#include <wx/string.h>

class wxInputStream;

class PatchTextFile
{
public:
	// A missing file (or a folder of that name) leaves the reader closed.
	explicit PatchTextFile(const wxString& path);
	~PatchTextFile();
	PatchTextFile(const PatchTextFile&) = delete;
	PatchTextFile& operator=(const PatchTextFile&) = delete;

	bool IsOpen() const { return text != nullptr; }
	// The next line without its line end; false when the file has no more lines. A read
	// error is logged and ends the file.
	bool ReadLine(wxString& line);

private:
	wxString path;
	std::unique_ptr<wxInputStream> file;
	std::unique_ptr<wxInputStream> transcoder;  // UTF-16 and UTF-32 as UTF-8 bytes
	wxInputStream* text = nullptr;             // what the lines are read from
	LineReader reader;
	bool ended = false;
};

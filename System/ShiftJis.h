// Conversion of the Shift-JIS text that emulated programs write (console and DECI2 output, host
// file names) into the system's wide text.
#pragma once

#include <wx/string.h>

#include <cstddef>

// Replaces out with the conversion of the zero-terminated Shift-JIS string.
void sjisToUnicode(const char* sjis, wxString& out);
// The same, stopping at a zero byte or after limit bytes, whichever comes first.
void sjisToUnicodeN(std::size_t limit, const char* sjis, wxString& out);

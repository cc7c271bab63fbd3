// Stand-ins for the text, translation and memory-copy helpers of the utility library
// until their real implementations arrive; the exception and console code calls them.
#pragma once

#include <cstddef>
#include <wx/string.h>

// The whole NUL-terminated text decoded as UTF-8. Invalid sequences become U+FFFD
// instead of emptying the whole string (wxString::FromUTF8 returns "" for them).
wxString FromUtf8(const char* text);

// The current locale's translation of the text; the text itself while no locale exists.
wxString TranslateText(const char* text);

// TranslateText as a wxString; a null text gives an empty string.
wxString TranslateToString(const char* text);

// Bulk copy; the blocks must not overlap.
void FastMemCopy(void* dest, const void* src, std::size_t size);

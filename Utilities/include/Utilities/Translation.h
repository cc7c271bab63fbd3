// Translation of user texts through the current locale of the GUI library, which the
// application creates and selects; while there is none every text stands as it is.
#pragma once

#include <wx/string.h>

// The current locale's translation of the (English, UTF-8) text.
wxString TranslateText(const char* text);
// TranslateText; a null text gives an empty string.
wxString TranslateToString(const char* text);

// Long user messages are looked up by a key (".Error:EmuCore::MemoryForVM"); the English
// text stands where the key has no translation and for English locales.
wxString TranslateKeyed(const char* key, const char* english);

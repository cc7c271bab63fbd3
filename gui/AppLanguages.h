// The interface languages: the list the language panel offers (languages whose host locale
// is installed and that have an "orvexident" catalog, English always) and the switch to one.
#pragma once

#include <vector>
#include <wx/string.h>

struct LanguageInfo
{
	int id = 0;
	wxString englishName;
	wxString nativeName;

	LanguageInfo() = default;
	LanguageInfo(int id, const wxString& englishName, const wxString& nativeName = wxString())
		: id(id), englishName(englishName), nativeName(nativeName)
	{
	}
	// Id 0: " System Default" with the host's language in brackets.
	static LanguageInfo SystemDefault();
};

void AddLanguageIfAvailable(int id, std::vector<LanguageInfo>& list);
void EnumerateLanguages(std::vector<LanguageInfo>& list);

// Makes the language current for the rest of the run; false (and a warning) when it cannot.
bool SetLanguage(int id);

// Destroys the interface-language objects, newest first (the end of the program).
void ReleaseLanguages();

// User-text translation through the GUI library's current wxLocale (default domain).
#include "Utilities/Translation.h"

#include "Utilities/StringUtils.h"

#include <wx/intl.h>

wxString TranslateText(const char* text)
{
	const wxString english = FromUtf8(text);
	wxLocale* locale = wxGetLocale();
	return locale ? wxString(locale->GetString(english)) : english;
}

wxString TranslateToString(const char* text)
{
	return text ? TranslateText(text) : wxString();
}

wxString TranslateKeyed(const char* key, const char* english)
{
	const wxString englishText = FromUtf8(english);
	wxLocale* locale = wxGetLocale();
	if (!locale)
		return englishText;
	const int language = locale->GetLanguage();
	if (!wxLocale::GetLanguageInfo(language))
		return englishText;
	// The English texts are written for these two; every other language, U.K. English
	// included, looks the key up.
	if (language == wxLANGUAGE_ENGLISH || language == wxLANGUAGE_ENGLISH_US)
		return englishText;
	const wxString keyText = FromUtf8(key);
	const wxString translated = locale->GetString(keyText);
	return translated == keyText ? englishText : translated;
}

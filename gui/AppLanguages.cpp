// Interface languages through the GUI library's locales and message catalogs (see
// AppLanguages.h). Catalog "orvexmain" holds the interface texts, "orvexident" a language's
// own name ("NativeName"). Ids are wx 3.2's.
#include "AppLanguages.h"

#include "Utilities/Console.h"

#include <wx/intl.h>
#include <wx/log.h>

#include <memory>

namespace
{
	// The current locale; the previous one is deleted when a newer one succeeds.
	std::unique_ptr<wxLocale>& CurrentLocale()
	{
		static std::unique_ptr<wxLocale> locale;
		return locale;
	}

	bool HostHasLocale(int id)
	{
		const wxLanguageInfo* info = wxLocale::GetLanguageInfo(id);
		return info && wxLocale::IsAvailable(id);
	}
}

LanguageInfo LanguageInfo::SystemDefault()
{
	wxString name = L" System Default";
	const int system = wxLocale::GetSystemLanguage();
	if (system != wxLANGUAGE_UNKNOWN)
		name += L"  [" + wxLocale::GetLanguageName(system) + L"]";
	return LanguageInfo(wxLANGUAGE_DEFAULT, name);
}

void AddLanguageIfAvailable(int id, std::vector<LanguageInfo>& list)
{
	if (id == wxLANGUAGE_ENGLISH)
	{
		list.emplace_back(id, wxLocale::GetLanguageName(id));
		return;
	}
	// The interface texts are written in U.S. English: that entry is the one above.
	if (id == wxLANGUAGE_ENGLISH_US || !HostHasLocale(id))
		return;
	// A temporary locale makes itself current; the previous one returns when it goes.
	wxLocale probe;
	if (!probe.Init(id, wxLOCALE_DONT_LOAD_DEFAULT) || !probe.AddCatalog(L"orvexident"))
		return;
	list.emplace_back(id, wxLocale::GetLanguageName(id), wxString(probe.GetString(L"NativeName", L"orvexident")));
}

void EnumerateLanguages(std::vector<LanguageInfo>& list)
{
	wxLogNull quiet;
	list.push_back(LanguageInfo::SystemDefault());
	for (int id = 2; id < wxLANGUAGE_USER_DEFINED; ++id)
		AddLanguageIfAvailable(id, list);
}

bool SetLanguage(int id)
{
	const int resolved = id == wxLANGUAGE_DEFAULT ? wxLocale::GetSystemLanguage() : id;
	const wxLanguageInfo* info = wxLocale::GetLanguageInfo(resolved);
	if (!info || !wxLocale::IsAvailable(resolved))
	{
		ConsoleWarning(MainConsole, "Invalid Language Identifier (wxID=%d).", id);
		return false;
	}
	std::unique_ptr<wxLocale> locale(new wxLocale);
	if (!locale->Init(resolved, wxLOCALE_DONT_LOAD_DEFAULT))
	{
		ConsoleWarningW(MainConsole, L"SetLanguage: '%ls' [%ls] is not supported by the operating system",
			info->Description.wc_str(), info->CanonicalName.wc_str());
		return false;
	}
	if (resolved != wxLANGUAGE_ENGLISH && resolved != wxLANGUAGE_ENGLISH_US
		&& !locale->AddCatalog(L"orvexmain", wxLANGUAGE_ENGLISH_US, wxString()))
	{
		ConsoleWarning(MainConsole, "SetLanguage is not implemented yet, using English.");
		return false;
	}
	CurrentLocale() = std::move(locale);
	return true;
}

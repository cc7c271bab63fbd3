// Interface languages through the GUI library's locales and message catalogs (see
// AppLanguages.h). Catalog "orvexmain" holds the interface texts, "orvexident" a language's
// own name ("NativeName"). Ids are wx 3.2's.
#include "AppLanguages.h"

#include "Utilities/Console.h"

#include <wx/intl.h>
#include <wx/log.h>
#include <wx/translation.h>

#include <memory>

namespace
{
	// Every locale that became current, oldest first. wx locales restore their predecessor
	// when destroyed, so one may only go while it is the newest: they stay for the run.
	std::vector<std::unique_ptr<wxLocale>>& Locales()
	{
		static std::vector<std::unique_ptr<wxLocale>> locales;
		return locales;
	}

	// Whether a catalog of the domain exists for the language (its full or its short name).
	bool CatalogExists(const wxArrayString& available, const wxLanguageInfo& info)
	{
		const wxString name = info.CanonicalName;
		return available.Index(name) != wxNOT_FOUND || available.Index(name.BeforeFirst(L'_')) != wxNOT_FOUND;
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
	// Asking the host for each of the ~230 locales takes seconds; a language without an
	// "orvexident" catalog would be left out anyway, so only those with one are asked.
	wxTranslations lookup;
	const wxArrayString withIdent = lookup.GetAvailableTranslations(L"orvexident");
	for (int id = 2; id < wxLANGUAGE_USER_DEFINED; ++id)
	{
		const wxLanguageInfo* info = wxLocale::GetLanguageInfo(id);
		if (id == wxLANGUAGE_ENGLISH || (info && CatalogExists(withIdent, *info)))
			AddLanguageIfAvailable(id, list);
	}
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
	Locales().push_back(std::move(locale));
	return true;
}

void ReleaseLanguages()
{
	// Each restores its predecessor as it goes, so the newest goes first.
	while (!Locales().empty())
		Locales().pop_back();
}

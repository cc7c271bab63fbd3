// The GUI tests' languages (see TestLanguages.h).
#include "TestLanguages.h"

#include <wx/intl.h>

#include <cstdlib>
#include <fstream>
#include <utility>
#include <vector>

namespace
{
	void WritePo(const std::string& path, const std::vector<std::pair<std::string, std::string>>& entries)
	{
		std::ofstream po(path);
		// The entry with the empty msgid is the catalog's header; its charset tells gettext tools
		// how to read accented text such as "Français".
		po << "msgid \"\"\nmsgstr \"Content-Type: text/plain; charset=UTF-8\\n\"\n\n";
		// Texts go in unescaped, so an entry must not contain a double quote, and a backslash
		// would start an escape.
		for (const auto& entry : entries)
			po << "msgid \"" << entry.first << "\"\nmsgstr \"" << entry.second << "\"\n\n";
	}

	// One catalog of one language, compiled into the lookup folder.
	bool Catalog(const std::string& root, const std::string& language, const std::string& domain,
		const std::vector<std::pair<std::string, std::string>>& entries)
	{
		// Gettext's folder layout: language, LC_MESSAGES, then the domain's .mo file.
		const std::string folder = root + "/" + language + "/LC_MESSAGES";
		if (std::system(("mkdir -p '" + folder + "'").c_str()) != 0)
			return false;
		WritePo(folder + "/" + domain + ".po", entries);
		// The single quotes let the path contain blanks, but not a single quote itself.
		return std::system(("msgfmt -o '" + folder + "/" + domain + ".mo' '" + folder + "/" + domain + ".po'").c_str()) == 0;
	}
}

bool BuildTestLanguages(const std::string& root)
{
	const std::string locales = root + "/locales";
	bool ok = std::system(("mkdir -p '" + locales + "'").c_str()) == 0;
	for (const char* name : {"fr_FR", "de_DE", "en_US"})
		ok = ok && std::system(("localedef -i " + std::string(name) + " -f UTF-8 '" + locales + "/" + name + ".UTF-8' 2>/dev/null").c_str()) == 0;
	// Set even when a tool failed. After a failure the && chains skip the remaining builds, and
	// the result reports it.
	setenv("LOCPATH", locales.c_str(), 1);
	const std::string catalogs = root + "/catalogs";
	ok = ok && Catalog(catalogs, "fr", "orvexident", {{"NativeName", "Français"}});
	ok = ok && Catalog(catalogs, "fr", "orvexmain", {{".Popup:Greeting", "Bonjour"}, {"Cancel", "Annuler"}});
	ok = ok && Catalog(catalogs, "de", "orvexident", {{"NativeName", "Deutsch"}});
	ok = ok && Catalog(catalogs, "en_US", "orvexmain", {{".Popup:Greeting", "Howdy"}});
	wxLocale::AddCatalogLookupPathPrefix(wxString::FromUTF8(catalogs));
	return ok;
}

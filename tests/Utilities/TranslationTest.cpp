// Translation through the current wxLocale, with a message catalogue built in memory in
// the GNU .mo format: plain texts, keyed texts and the English locales that skip the keys.
#include "Utilities/Translation.h"

#include <algorithm>
#include <cstdint>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <utility>
#include <vector>
#include <wx/intl.h>
#include <wx/log.h>
#include <wx/translation.h>

namespace
{

typedef std::vector<std::pair<std::string, std::string>> Catalogue;

void putWord(std::string& out, uint32_t value)
{
	out.append(reinterpret_cast<const char*>(&value), 4); // the host is little-endian, like the magic below
}

// A .mo file: header, the original and translation tables, then the NUL-ended strings.
std::string buildMo(Catalogue entries)
{
	entries.emplace_back("", "Content-Type: text/plain; charset=UTF-8\n");
	std::sort(entries.begin(), entries.end());
	const uint32_t count = static_cast<uint32_t>(entries.size());
	const uint32_t originals = 28;
	const uint32_t translations = originals + 8 * count;
	uint32_t strings = translations + 8 * count;

	std::string mo;
	putWord(mo, 0x950412de);
	putWord(mo, 0);
	putWord(mo, count);
	putWord(mo, originals);
	putWord(mo, translations);
	putWord(mo, 0); // no hash table
	putWord(mo, 0);
	std::string data;
	std::string translationTable;
	for (const auto& e : entries)
	{
		putWord(mo, static_cast<uint32_t>(e.first.size()));
		putWord(mo, strings + static_cast<uint32_t>(data.size()));
		data += e.first + '\0';
	}
	for (const auto& e : entries)
	{
		putWord(translationTable, static_cast<uint32_t>(e.second.size()));
		putWord(translationTable, strings + static_cast<uint32_t>(data.size()));
		data += e.second + '\0';
	}
	return mo + translationTable + data;
}

class MemoryCatalogueLoader : public wxTranslationsLoader
{
public:
	explicit MemoryCatalogueLoader(std::string mo)
		: mo(std::move(mo))
	{
	}

	wxMsgCatalog* LoadCatalog(const wxString& domain, const wxString&) override
	{
		return wxMsgCatalog::CreateFromData(wxScopedCharBuffer::CreateNonOwned(mo.data(), mo.size()), domain);
	}

	wxArrayString GetAvailableTranslations(const wxString&) const override
	{
		wxArrayString langs;
		langs.Add(L"de_DE");
		langs.Add(L"en_GB");
		langs.Add(L"en_US");
		langs.Add(L"en");
		return langs;
	}

private:
	std::string mo;
};

const Catalogue catalogue = {
	{".Popup:Test", "Translated text"},
	{"Hello", "Hallo"},
};

// A locale of the language, current for the fixture's life, with the catalogue loaded.
class LocaleScope
{
public:
	explicit LocaleScope(wxLanguage language)
	{
		wxLogNull quiet; // the host may lack the C library locale; wx still selects ours
		locale.reset(new wxLocale(language, wxLOCALE_DONT_LOAD_DEFAULT));
		wxTranslations::Get()->SetLoader(new MemoryCatalogueLoader(buildMo(catalogue)));
		// Catalogue ids are declared French so that English locales load it too.
		loaded = wxTranslations::Get()->AddCatalog(L"orvex", wxLANGUAGE_FRENCH);
	}

	std::unique_ptr<wxLocale> locale;
	bool loaded = false;
};

} // namespace

TEST(TranslationTest, WithoutLocaleTextsStandAsTheyAre)
{
	ASSERT_EQ(wxGetLocale(), nullptr);
	EXPECT_EQ(TranslateText("Hello"), L"Hello");
	EXPECT_EQ(TranslateToString("Hello"), L"Hello");
	EXPECT_EQ(TranslateToString(nullptr), L"");
	EXPECT_EQ(TranslateKeyed(".Popup:Test", "English text"), L"English text");
}

TEST(TranslationTest, OtherLanguagesLookKeysUp)
{
	LocaleScope german(wxLANGUAGE_GERMAN);
	ASSERT_TRUE(german.loaded);
	EXPECT_EQ(TranslateText("Hello"), L"Hallo");
	EXPECT_EQ(TranslateText("Unknown"), L"Unknown");
	EXPECT_EQ(TranslateKeyed(".Popup:Test", "English text"), L"Translated text");
	EXPECT_EQ(TranslateKeyed(".Popup:Missing", "English text"), L"English text");
}

TEST(TranslationTest, UkEnglishLooksKeysUpButFallsBackToEnglish)
{
	LocaleScope uk(wxLANGUAGE_ENGLISH_UK);
	ASSERT_TRUE(uk.loaded);
	EXPECT_EQ(TranslateKeyed(".Popup:Missing", "English text"), L"English text");
	EXPECT_EQ(TranslateKeyed(".Popup:Test", "English text"), L"Translated text");
}

TEST(TranslationTest, PlainAndUsEnglishSkipTheKeys)
{
	for (wxLanguage language : {wxLANGUAGE_ENGLISH, wxLANGUAGE_ENGLISH_US})
	{
		LocaleScope english(language);
		ASSERT_TRUE(english.loaded);
		EXPECT_EQ(TranslateText(".Popup:Test"), L"Translated text"); // the catalogue is there
		EXPECT_EQ(TranslateKeyed(".Popup:Test", "English text"), L"English text");
	}
}

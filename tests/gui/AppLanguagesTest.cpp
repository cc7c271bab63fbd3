// Interface languages against real message catalogs (msgfmt) and host locales built for the
// test (localedef into its own LOCPATH): the list, the switch, keyed texts and the fallbacks.
// Also the table that turns a host file error into a stream exception.
#include "GuiHarness.h"

#include "gui/AppHost.h"
#include "gui/AppLanguages.h"

#include "ConsoleCapture.h"
#include "TestLanguages.h"
#include "TempDir.h"
#include "Utilities/CoreExceptions.h"
#include "Utilities/Translation.h"

#include <gtest/gtest.h>

#include <wx/intl.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>

namespace
{
	// French with both catalogs, German with only its identification, U.S. English with a
	// catalog that must never be used.
	class AppLanguagesTest : public ::testing::Test
	{
	protected:
		// The locales and catalogs are built once for the whole suite. The result is kept in a
		// flag that SetUp asserts, so each test fails with a clear message if the build failed.
		static void SetUpTestSuite()
		{
			dir = new TempDir;
			ok = BuildTestLanguages(dir->Path());
		}
		static void TearDownTestSuite()
		{
			// Goes back to English before the folder is deleted, so that no language from the
			// test's own catalogs stays current for later suites.
			SetLanguage(wxLANGUAGE_ENGLISH_US);
			delete dir;
		}
		void SetUp() override { ASSERT_TRUE(ok) << "the test's locales or catalogs could not be built"; }

		static TempDir* dir;
		static bool ok;
	};
	TempDir* AppLanguagesTest::dir = nullptr;
	bool AppLanguagesTest::ok = false;

	// The pointer leads into the list passed in and is valid only while that list is unchanged;
	// null means the language is not offered.
	const LanguageInfo* Find(const std::vector<LanguageInfo>& list, int id)
	{
		for (const LanguageInfo& entry : list)
			if (entry.id == id)
				return &entry;
		return nullptr;
	}
}

TEST_F(AppLanguagesTest, TheListHoldsLanguagesWithAnIdentCatalogAndEnglish)
{
	std::vector<LanguageInfo> list;
	EnumerateLanguages(list);
	ASSERT_FALSE(list.empty());
	EXPECT_EQ(list[0].id, 0);
	// The leading space is part of the entry's name, and position 0 makes this a prefix test, so
	// text after it is allowed.
	EXPECT_EQ(list[0].englishName.rfind(L" System Default", 0), 0u);
	ASSERT_NE(Find(list, wxLANGUAGE_FRENCH), nullptr);
	EXPECT_EQ(Find(list, wxLANGUAGE_FRENCH)->nativeName.utf8_string(), "Français");
	ASSERT_NE(Find(list, wxLANGUAGE_GERMAN), nullptr) << "listed by its ident catalog alone";
	EXPECT_EQ(Find(list, wxLANGUAGE_GERMAN)->nativeName.utf8_string(), "Deutsch");
	ASSERT_NE(Find(list, wxLANGUAGE_ENGLISH), nullptr);
	EXPECT_TRUE(Find(list, wxLANGUAGE_ENGLISH)->nativeName.empty());
	EXPECT_EQ(Find(list, wxLANGUAGE_ENGLISH_US), nullptr);
	// Installed on the host but without a catalog: not offered.
	EXPECT_EQ(Find(list, wxLANGUAGE_SPANISH), nullptr);
}

TEST_F(AppLanguagesTest, AChosenLanguageTranslatesItsKeysAndShowsEnglishForMissingOnes)
{
	ASSERT_TRUE(SetLanguage(wxLANGUAGE_FRENCH));
	EXPECT_EQ(TranslateKeyed(".Popup:Greeting", "Hello").utf8_string(), "Bonjour");
	EXPECT_EQ(TranslateText("Cancel").utf8_string(), "Annuler");
	// A key without a translation gives the English text passed with it, not the key.
	EXPECT_EQ(TranslateKeyed(".Popup:NotInTheCatalog", "Plain English").utf8_string(), "Plain English");
}

TEST_F(AppLanguagesTest, USEnglishShowsTheEnglishTextsDespiteACatalog)
{
	ASSERT_TRUE(SetLanguage(wxLANGUAGE_ENGLISH_US));
	EXPECT_EQ(TranslateKeyed(".Popup:Greeting", "Hello").utf8_string(), "Hello");
}

TEST_F(AppLanguagesTest, ALanguageWithoutTheInterfaceCatalogIsRefused)
{
	// A language is set first, so that the refusal below has a state it could wrongly replace.
	ASSERT_TRUE(SetLanguage(wxLANGUAGE_FRENCH));
	ConsoleCapture console;
	EXPECT_FALSE(SetLanguage(wxLANGUAGE_GERMAN));
	EXPECT_TRUE(console.Contains("SetLanguage is not implemented yet, using English."));
	// The refused locale is gone: the French one is still current.
	EXPECT_EQ(TranslateText("Cancel").utf8_string(), "Annuler");
}

TEST_F(AppLanguagesTest, AnUnknownIdentifierIsRefusedWithItsNumber)
{
	ConsoleCapture console;
	// No language has this number, so the refusal comes from the identifier itself and not from a
	// missing catalog.
	EXPECT_FALSE(SetLanguage(5000));
	EXPECT_TRUE(console.Contains("Invalid Language Identifier (wxID=5000)."));
}

TEST(AppHostTest, HostFileErrorsBecomeTheirStreamExceptions)
{
	struct Case
	{
		int error;
		const char* kind;
		const char* diagnostic;
	};
	// Different errors may share an exception and differ only in the diagnostic: EACCES and
	// ETXTBSY both give AccessDenied, one with "Permission denied to file.", the other with
	// "Sharing violation". EINVAL has no case of its own and ends in the general text with its
	// number, 22.
	const Case cases[] = {
		{ENOENT, "FileNotFound", "File not found."},
		{ENOTDIR, "FileNotFound", "File not found."},
		{EMFILE, "CannotCreateStream", "Too many open files"},
		{ENFILE, "CannotCreateStream", "Too many open files"},
		{EACCES, "AccessDenied", "Permission denied to file."},
		{EPERM, "AccessDenied", "Permission denied to file."},
		{EBADF, "BadStream", "Stream object or handle is invalid"},
		{ETXTBSY, "AccessDenied", "Sharing violation"},
		{EBUSY, "AccessDenied", "Sharing violation"},
		{EINVAL, "Stream", "General Win32 File/stream error [GetLastError: 22]"},
	};
	for (const Case& c : cases)
	{
		// Fresh for each case: if nothing is thrown they stay empty and the comparisons below
		// fail.
		std::string kind, diagnostic, name;
		// Handlers are tried from top to bottom and the first match wins. The general Stream
		// therefore stands last; placed higher, it would also take any kind derived from it.
		try
		{
			ThrowStreamErrorFor(c.error, L"/data/file.bin");
		}
		catch (const Exception::AccessDenied& ex)
		{
			kind = "AccessDenied";
			diagnostic = ex.diagnosticMsg.utf8_string();
			name = ex.streamName.utf8_string();
			// The user's message is the same for all four AccessDenied rows, also where the
			// diagnostic speaks of a sharing violation.
			EXPECT_EQ(ex.userMsg.utf8_string(), "Permission denied to file.");
		}
		catch (const Exception::FileNotFound& ex)
		{
			kind = "FileNotFound";
			diagnostic = ex.diagnosticMsg.utf8_string();
			name = ex.streamName.utf8_string();
		}
		catch (const Exception::CannotCreateStream& ex)
		{
			kind = "CannotCreateStream";
			diagnostic = ex.diagnosticMsg.utf8_string();
			name = ex.streamName.utf8_string();
		}
		catch (const Exception::BadStream& ex)
		{
			kind = "BadStream";
			diagnostic = ex.diagnosticMsg.utf8_string();
			name = ex.streamName.utf8_string();
		}
		catch (const Exception::Stream& ex)
		{
			kind = "Stream";
			diagnostic = ex.diagnosticMsg.utf8_string();
			name = ex.streamName.utf8_string();
		}
		EXPECT_EQ(kind, c.kind) << c.error;
		EXPECT_EQ(diagnostic, c.diagnostic) << c.error;
		// The path given to the call must arrive in the exception unchanged, whichever kind it is.
		EXPECT_EQ(name, "/data/file.bin") << c.error;
	}
}

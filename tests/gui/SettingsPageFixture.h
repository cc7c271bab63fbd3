// Settings pages as the GUI tests drive them: a fresh user with a real settings file, pages
// that record their loads and applies and refuse on demand, a three-page settings book built
// from them, and real clicks and typing.
#pragma once

#include "GuiHarness.h"

#include "TempDir.h"
#include "gui/AppConfig.h"
#include "gui/ApplicableDialogs.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

class wxCheckBox;
class wxTextCtrl;

enum class PageRefusal
{
	None,
	Refuse,        // with the page's own text
	RefuseQuietly, // the popup suppressed
	FileError,     // an error that is no refusal
};

// What the pages did, in order ("load:text", "apply:check" ...), and how each is to answer.
struct PageScript
{
	std::vector<std::string> calls;
	std::map<std::string, PageRefusal> refusals;
	// The text page also changes the user mode, the folders' bits and the core's bits.
	bool broadTextPage = false;

	int Count(const std::string& call) const;
};
extern PageScript pageScript;

class ScriptedPage : public BaseApplicablePanel
{
public:
	ScriptedPage(wxWindow* parent, const char* name);
	void Apply() override;
	void OnSettingsChanged() override;

	// The message the page refuses with.
	static std::string RefusalText(const std::string& name) { return "The " + name + " page keeps its values."; }

protected:
	virtual void Store() {}
	virtual void Load() {}

	std::string name;
};

// "text": a field for the current ELF.
class TextPage : public ScriptedPage
{
public:
	explicit TextPage(wxWindow* parent);
	wxTextCtrl* text;

protected:
	void Store() override;
	void Load() override;
};

// "nested": a box for the cards' compression, inside the check page.
class NestedPage : public ScriptedPage
{
public:
	explicit NestedPage(wxWindow* parent);
	wxCheckBox* box;

protected:
	void Store() override;
	void Load() override;
};

// "check": a box for the game fixes' switch, and the nested page.
class CheckPage : public ScriptedPage
{
public:
	explicit CheckPage(wxWindow* parent);
	wxCheckBox* box;
	NestedPage* nested;

protected:
	void Store() override;
	void Load() override;
};

// "gate": stores nothing; there to refuse.
class GatePage : public ScriptedPage
{
public:
	explicit GatePage(wxWindow* parent);
};

// "EE/IOP" (text), "Speedhacks" (check with nested), "GS Window" (gate); the page is
// remembered in SysSettingsTabName.
class TestSettingsDialog : public BaseSettingsBookDialog
{
public:
	explicit TestSettingsDialog(wxWindow* parent = nullptr);
	wxString GetNameKey() const override { return L"TestSettings"; }
	wxString& LastPageSetting() override { return appSettings.SysSettingsTabName; }

	TextPage* Text() const;
	CheckPage* Check() const;
};

wxImageList& HostImages();

// Two pages of the given classes under "First" and "Second"; the page is remembered in
// AppSettingsTabName.
template <typename FirstPage, typename SecondPage = GatePage>
class PageHostDialog : public BaseSettingsBookDialog
{
public:
	PageHostDialog() : BaseSettingsBookDialog(nullptr, L"Page host", 480)
	{
		CreateListbook(HostImages());
		AddPage<FirstPage>(L"First", 0);
		AddPage<SecondPage>(L"Second", 0);
		AddListbook();
		AddOkCancel();
	}
	wxString GetNameKey() const override { return L"PageHost"; }
	wxString& LastPageSetting() override { return appSettings.AppSettingsTabName; }

	FirstPage* First() const { return static_cast<FirstPage*>(listbook->GetPage(0)); }
	SecondPage* Second() const { return static_cast<SecondPage*>(listbook->GetPage(1)); }
};

// A fresh user (HOME and XDG in the test's folder) with an open settings file, the names
// "Orvex", empty page records; everything put back afterwards.
class SettingsPageTest : public ::testing::Test
{
protected:
	void SetUp() override;
	void TearDown() override;

	// Saves the settings and returns the file's bytes.
	std::string SavedSettingsFile();
	std::string SettingsFilePathText() const { return SettingsFilePath().utf8_string(); }
	// Shows the dialog modelessly and waits until it is on screen and its pages have loaded.
	void ShowAndSettle(wxDialog& dialog);

	TempDir home;

private:
	wxString savedDisplayName;
	wxString savedAppName;
	wxString savedWorkingFolder;
};

// A real click in the middle of the window (or at its left edge, for a check box's box).
void ClickOn(wxWindow& window, bool atLeftEdge = false);
// Clicks into the field, selects all and types the text as keystrokes.
void TypeInto(wxWindow& field, const std::string& text);
// Checks that the window is drawn, saves it under the name and returns the picture.
wxImage ScreenshotOf(wxWindow& window, const std::string& name);

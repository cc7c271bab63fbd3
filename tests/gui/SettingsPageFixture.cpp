// The settings pages' test fixture (see SettingsPageFixture.h).
#include "SettingsPageFixture.h"

#include "SettingsReset.h"
#include "TestFiles.h"
#include "gui/AppResources.h"
#include "gui/DirPickerPanel.h"
#include "Utilities/CoreExceptions.h"
#include "Utilities/StringUtils.h"

#include <wx/app.h>
#include <wx/checkbox.h>
#include <wx/radiobut.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>
#include <wx/utils.h>

#include <algorithm>
#include <cstdlib>

// Connects the settings dialogs to a script that tests can read and steer. Each scripted page logs
// its applies and loads in the shared pageScript, looks up there whether to refuse, and moves its
// value between a control and appSettings through its Store and Load. The fixture gives a test its
// own home folder and a saved settings file, and resets the shared globals both before and after.
// The click and typing helpers send real pointer and key events, so the window must be on screen
// first, which ShowAndSettle waits for.
PageScript pageScript;

int PageScript::Count(const std::string& call) const
{
	return static_cast<int>(std::count(calls.begin(), calls.end(), call));
}

ScriptedPage::ScriptedPage(wxWindow* parent, const char* name)
	: BaseApplicablePanel(parent, wxVERTICAL)
	, name(name)
{
}

void ScriptedPage::Apply()
{
	// Logged before the refusal is looked up, so a refused apply still shows in the record.
	pageScript.calls.push_back("apply:" + name);
	// A page without an entry in refusals accepts; find, unlike operator[], adds no entry for it.
	const auto found = pageScript.refusals.find(name);
	const PageRefusal refusal = found == pageScript.refusals.end() ? PageRefusal::None : found->second;
	switch (refusal)
	{
		case PageRefusal::None: break;
		case PageRefusal::Refuse:
		{
			Exception::CannotApplySettings refused(this);
			refused.SetMessages(RefusalText(name).c_str());
			throw refused;
		}
		case PageRefusal::RefuseQuietly: throw Exception::CannotApplySettings(this).SuppressPopup();
		case PageRefusal::FileError: throw Exception::FileNotFound(L"/nowhere/" + wxString::FromUTF8(name));
	}
	// Reached only without a refusal: the other cases leave by throwing, so a refusing page writes
	// nothing to appSettings.
	Store();
}

void ScriptedPage::OnSettingsChanged()
{
	pageScript.calls.push_back("load:" + name);
	Load();
}

TextPage::TextPage(wxWindow* parent)
	: ScriptedPage(parent, "text")
	, text(new wxTextCtrl(this, wxID_ANY, wxString(), wxDefaultPosition, wxSize(240, -1)))
{
	GetSizer()->Add(AddLabel(L"Current ELF:"));
	GetSizer()->Add(text, wxSizerFlags().Expand().Border(wxALL, 4));
}

void TextPage::Store()
{
	appSettings.CurrentELF = text->GetValue();
	if (!pageScript.broadTextPage)
		return;
	documentsFolderMode = DocsFolder_Custom;
	settingsFolder = wxDirName(L"/nowhere/inis");
	useDefaultSettingsFolder = false;
	appSettings.Folders.SetUsesDefault(FolderId_Bios, false);
	appSettings.Folders.Bios = wxDirName(L"/nowhere/bios");
	// This and the two lines below flip bits instead of setting them, so the values differ from
	// the old ones whatever those were. With gamefixes at 0 the first apply gives 0x5, and a
	// second one gives 0 again.
	appSettings.EmuCore.options.Set(!appSettings.EmuCore.options.Get(EmuOption_EnableCheats), EmuOption_EnableCheats);
	appSettings.EmuCore.gamefixes.bits ^= 0x5;
	appSettings.EmuCore.speedhacks.bits ^= 0x2;
}

void TextPage::Load()
{
	// Not SetValue: loading is no change of the user's.
	text->ChangeValue(appSettings.CurrentELF);
}

NestedPage::NestedPage(wxWindow* parent)
	: ScriptedPage(parent, "nested")
	, box(new wxCheckBox(this, wxID_ANY, L"Compress memory cards"))
{
	GetSizer()->Add(box, wxSizerFlags().Border(wxALL, 4));
}

void NestedPage::Store()
{
	appSettings.McdCompressNTFS = box->GetValue();
}

void NestedPage::Load()
{
	// A check box's SetValue sends no event, so loading does not look like a user's click.
	box->SetValue(appSettings.McdCompressNTFS);
}

CheckPage::CheckPage(wxWindow* parent)
	: ScriptedPage(parent, "check")
	, box(new wxCheckBox(this, wxID_ANY, L"Enable game fixes"))
	, nested(new NestedPage(this))
{
	GetSizer()->Add(box, wxSizerFlags().Border(wxALL, 4));
	GetSizer()->Add(nested, wxSizerFlags().Expand());
}

void CheckPage::Store()
{
	// The nested page's value is left out here; it is a page of its own, with its own Apply and
	// log entry.
	appSettings.EnableGameFixes = box->GetValue();
}

void CheckPage::Load()
{
	box->SetValue(appSettings.EnableGameFixes);
}

GatePage::GatePage(wxWindow* parent)
	: ScriptedPage(parent, "gate")
{
	GetSizer()->Add(AddLabel(L"Nothing to set here."), wxSizerFlags().Border(wxALL, 4));
}

TestSettingsDialog::TestSettingsDialog(wxWindow* parent)
	: BaseSettingsBookDialog(parent, L"Test settings", 480)
{
	CreateListbook(GetConfigImageList());
	const int* icons = ImageResources().configIconIndex;
	// The order of the AddPage calls fixes the indices that Text() and Check() use: 0 for the text
	// page, 1 for the check page.
	AddPage<TextPage>(L"EE/IOP", icons[ConfigIcon_Cpu]);
	AddPage<CheckPage>(L"Speedhacks", icons[ConfigIcon_Speedhacks]);
	AddPage<GatePage>(L"GS Window", icons[ConfigIcon_Video]);
	AddListbook();
	AddOkCancel();
}

TextPage* TestSettingsDialog::Text() const
{
	return static_cast<TextPage*>(listbook->GetPage(0));
}

CheckPage* TestSettingsDialog::Check() const
{
	return static_cast<CheckPage*>(listbook->GetPage(1));
}

wxImageList& HostImages()
{
	return GetConfigImageList();
}

// ----------------------------------------------------------------------------------------

static void ResetSettingsState()
{
	ResetSettingsGlobals();
	pageScript = PageScript();
}

void SettingsPageTest::SetUp()
{
	// The environment comes before the reset, because the reset builds a new AppSettings whose
	// folders follow the environment of that moment. The XDG variables are set too, as values
	// inherited from the host would otherwise take precedence over HOME.
	setenv("HOME", home.Path().c_str(), 1);
	setenv("XDG_DATA_HOME", (home.Path() + "/data").c_str(), 1);
	setenv("XDG_CONFIG_HOME", (home.Path() + "/config").c_str(), 1);
	ResetSettingsState();
	savedDisplayName = wxTheApp->GetAppDisplayName();
	savedAppName = wxTheApp->GetAppName();
	wxTheApp->SetAppName(L"Orvex");
	savedWorkingFolder = wxGetCwd();
	wxTheApp->SetAppDisplayName(L"Orvex");
	// The settings file of a first start, written as the application writes it.
	SwitchSettingsFolder(true);
	SaveAppSettings();
}

void SettingsPageTest::TearDown()
{
	// Dialogs left open by a failed check go before the next test.
	for (wxWindow* window : wxTopLevelWindows)
		if (window->IsKindOf(wxCLASSINFO(BaseApplicableDialog)))
			window->Destroy();
	// Destroying a top-level window only schedules its deletion; the event loop has to run for it
	// to happen.
	PumpFor(20);
	wxTheApp->SetAppDisplayName(savedDisplayName);
	wxTheApp->SetAppName(savedAppName);
	wxSetWorkingDirectory(savedWorkingFolder);
	programFolderOverride = wxDirName();
	openFolderInBrowser = OpenInBrowser;
	ResetSettingsState();
	TestApp().TakeHandlerErrors();
}

std::string SettingsPageTest::SavedSettingsFile()
{
	SaveAppSettings();
	return ReadTextFile(SettingsFilePathText());
}

void SettingsPageTest::ShowAndSettle(wxDialog& dialog)
{
	dialog.Show();
	// A failed ASSERT returns from this helper only, so the calling test goes on after it.
	ASSERT_TRUE(PumpUntil([&] { return dialog.IsShownOnScreen(); }));
	PumpFor(100);
}

void ClickOn(wxWindow& window, bool atLeftEdge)
{
	// A box or radio item is done once its value turned; anything else gets a moment.
	auto* box = dynamic_cast<wxCheckBox*>(&window);
	auto* radio = dynamic_cast<wxRadioButton*>(&window);
	// Read before the click, since a check box is done when its value differs from this one. A
	// radio button is done when it is selected, so one already selected needs no change.
	const bool boxBefore = box && box->GetValue();
	wxUIActionSimulator mouse;
	const wxSize size = window.GetSize();
	// Half the size from the top left corner: a 200 x 30 window is clicked at (100, 15), or at (8,
	// 15) for the left edge.
	const wxPoint at = window.GetScreenPosition() + wxPoint(atLeftEdge ? 8 : size.x / 2, size.y / 2);
	// From beside the spot: a pointer already resting there would bring the new window no
	// enter event, and GTK ignores a click it did not see the pointer arrive for.
	mouse.MouseMove(at + wxPoint(3, 3));
	PumpFor(20);
	mouse.MouseMove(at);
	PumpFor(30);
	mouse.MouseClick();
	if (box)
		PumpUntil([&] { return box->GetValue() != boxBefore; });
	else if (radio)
		PumpUntil([&] { return radio->GetValue(); });
	PumpFor(60);
}

void TypeInto(wxWindow& field, const std::string& text)
{
	ClickOn(field);
	wxUIActionSimulator keys;
	// Selecting everything first makes the typed text replace the old content.
	keys.Char('A', wxMOD_CONTROL);
	PumpFor(20);
	keys.Text(text.c_str());
	if (auto* textField = dynamic_cast<wxTextCtrl*>(&field))
		PumpUntil([&] { return textField->GetValue() == wxString::FromUTF8(text); });
	PumpFor(60);
}

wxImage ScreenshotOf(wxWindow& window, const std::string& name)
{
	const wxImage image = CaptureWindow(window);
	// EXPECT, not ASSERT, so that a blank picture is still saved and can be looked at.
	EXPECT_FALSE(IsBlank(image)) << name;
	SaveScreenshot(image, name);
	return image;
}

// The first-run wizard in a real start: a fresh home whose user mode knows nothing of the
// program folder, the null plug-ins beside the program, ROM images from the ROM builder, and the
// wizard driven from a timer by clicks, typing and answers. Each test is a start of its own.
#include "AppTestSupport.h"

#include "PluginCallLog.h"
#include "RomBuilder.h"
#include "TestLanguages.h"
#include "Watchdog.h"
#include "WizardDriver.h"
#include "gui/AppConfig.h"
#include "gui/AppLanguages.h"
#include "gui/CheckedControls.h"
#include "gui/EnumListPanels.h"
#include "gui/PluginSelectorPanel.h"
#include "gui/UserModePanels.h"
#include "Utilities/CoreExceptions.h"

#include <wx/combobox.h>
#include <wx/listbox.h>
#include <wx/filefn.h>
#include <wx/filepicker.h>
#include <wx/radiobut.h>
#include <wx/textctrl.h>

#include <algorithm>
#include <fstream>
#include <sstream>

namespace
{
	// Runs the program's start-up with a scripted user in the first-run wizard and then checks the
	// files and folders it left. A test seeds the temporary home, queues page steps and answers on
	// the driver, and only then calls Start, which returns when the wizard has closed; the queued
	// steps run meanwhile and store what they see in the test's locals. A finished wizard makes
	// Start true, a cancelled one false. After that come the checks of the questions asked, the
	// console, the settings file and the user mode file.
	const std::string importTitle = "Import Existing Settings?";

	bool Exists(const std::string& path)
	{
		return wxFileName::Exists(wxString::FromUTF8(path));
	}

	// The value of the first "key=" line of the text, or "(none)".
	std::string Value(const std::string& text, const std::string& key)
	{
		// The "=" is part of the comparison, so key "GS" does not match a longer key that begins
		// with it. Group headers are not looked at and case counts: "BIOS" finds "BIOS=scph.bin",
		// compares five characters and returns the text from index 5, while a "Bios=" line is
		// passed over.
		std::istringstream lines(text);
		for (std::string line; std::getline(lines, line);)
			if (line.compare(0, key.size() + 1, key + "=") == 0)
				return line.substr(key.size() + 1);
		return "(none)";
	}

	// What a user does in a folder row: types the path and presses Return.
	void Type(DirPickerPanel& picker, const std::string& path)
	{
		wxTextCtrl* text = picker.GetPicker()->GetTextCtrl();
		text->SetValue(wxString::FromUTF8(path));
		// Setting the text is not the same as pressing Return, so that event is built by hand.
		// ProcessEvent runs the handlers before it returns, which lets a caller read the result on
		// the next line.
		wxCommandEvent enter(wxEVT_TEXT_ENTER, text->GetId());
		enter.SetEventObject(text);
		text->GetEventHandler()->ProcessEvent(enter);
	}

	void ClickRadio(UserModePanel& panel, int item)
	{
		wxRadioButton* button = panel.GetModeRadio()->GetButton(item);
		// SetValue selects the button but sends no click event; without the event below the panel
		// would not react to the new choice.
		button->SetValue(true);
		wxCommandEvent click(wxEVT_RADIOBUTTON, button->GetId());
		click.SetEventObject(button);
		click.SetInt(1);
		button->GetEventHandler()->ProcessEvent(click);
	}

	std::string Shown(DirPickerPanel& picker)
	{
		return picker.GetPicker()->GetTextCtrl()->GetValue().utf8_string();
	}

	class FirstRunTest : public AppTest
	{
	protected:
		std::string Docs() const { return home.File("data/orvex"); }
		std::string UserModeIni() const { return ReadFile(home.File("config/orvex/usermode.ini")); }

		static void PutRom(const std::string& folder)
		{
			// A failed ASSERT leaves this helper only, not the test that called it; the test goes
			// on with the failure recorded.
			ASSERT_TRUE(wxDirName(wxString::FromUTF8(folder)).MakeTree());
			// Only the version is set, with no reset code or module as in BootRomSettings. That is
			// enough for the BIOS page to list the image.
			RomBuilder().RomVer("0160EC20040217").WriteFile(folder + "/scph.bin");
		}

		// A settings file in the default settings folder, and no user mode.
		void SeedExistingSettings(const std::string& ini)
		{
			// With no user mode file beside it, the start still brings up the wizard, which then
			// finds this file in the default settings folder.
			ASSERT_TRUE(wxDirName(wxString::FromUTF8(Docs() + "/inis")).MakeTree());
			std::ofstream(SettingsFile()) << ini;
		}

		// A plug-in folder with our null plug-ins and the recording GS beside them; the ini
		// lines that name it with the recording GS.
		std::string RecordingGsSettings()
		{
			const std::string plugins = pluginDir.Path();
			// EXPECT and not ASSERT, because ASSERT cannot be used in a function that returns a
			// value.
			for (const char* name : {"GS", "PAD", "SPU2", "CDVD", "USB", "FW", "DEV9"})
				EXPECT_TRUE(wxCopyFile(wxString::FromUTF8(std::string(ORVEX_BUILD_DIR) + "/plugins/" + name + "null.so"),
					wxString::FromUTF8(plugins + "/" + name + "null.so")));
			EXPECT_TRUE(wxCopyFile(wxString::FromUTF8(std::string(ORVEX_TEST_PLUGIN_DIR) + "/GSnull-recording.so"),
				wxString::FromUTF8(plugins + "/GSnull-recording.so")));
			std::string ini = "[Folders]\nUseDefaultPlugins=disabled\nPlugins=" + plugins + "\n[Filenames]\n";
			// GS is left out here and named last with the recording library. The null GS lies in
			// the same folder, so a test that finds the recording one selected knows that the
			// choice came from the ini text.
			for (const char* name : {"PAD", "SPU2", "CDVD", "USB", "FW", "DEV9"})
				ini += std::string(name) + "=" + name + "null.so\n";
			return ini + "GS=GSnull-recording.so\n";
		}

		// Fixture members are destroyed after TearDown, so this folder still exists while OnExit
		// runs.
		TempDir pluginDir;
		WizardDriver driver;
		Watchdog watchdog{150, "the first-run wizard"};
	};
}

TEST_F(FirstRunTest, AFirstStartGoesThroughThePagesAndADoubleClickedBiosFinishesIt)
{
	std::string title;
	bool greyWhileProbing = false, finishBelowPage = false;
	driver.OnPage(0)
		.Do([&](FirstRunWizard& wizard) {
			title = wizard.GetTitle().utf8_string();
			// At its arrival the plug-in page probes, and Next waits for it.
			wizard.Bind(wxEVT_WIZARD_PAGE_CHANGED, [&](wxWizardEvent& event) {
				// Without Skip the event would stop at this handler and the wizard's own handling
				// of the page change could be cut off.
				event.Skip();
				// Once the wizard's own handler has run: before the probe can end.
				if (event.GetPage() == wizard.GetPluginsPage())
					wizard.CallAfter([&] {
						// Both halves are needed: the enumerator shows that a probe is under way,
						// so a button that is grey for some other reason does not count.
						greyWhileProbing =
							wizard.GetPluginSelector()->GetEnumerator() && !wizard.FindWindow(wxID_FORWARD)->IsEnabled();
					});
			});
		})
		.Shot("usermode-page")
		.Click(wxID_FORWARD)
		.ShotQuestion("Create folder?", "folder-question")
		.Answer("Create folder?", wxID_OK)
		.Always("Create folder?", wxID_OK)
		.OnPage(1)
		.WaitEnabled(wxID_FORWARD)
		.Shot("plugins-page")
		.Do([&](FirstRunWizard&) { PutRom(Docs() + "/bios"); })
		.Click(wxID_FORWARD)
		.OnPage(2)
		.Then([](FirstRunWizard& wizard, wxDialog*) { return wizard.GetBiosSelector()->GetList()->GetCount() > 0; })
		.Do([&](FirstRunWizard& wizard) {
			// Laid out again once settled: the buttons stay below the page.
			PumpFor(300);
			// GetBottom is the last row inside the page: a page at 10 with height 400 ends at 409,
			// and a button with its top at 410 passes.
			finishBelowPage = wizard.FindWindow(wxID_FORWARD)->GetRect().GetTop() >= wizard.GetBiosPage()->GetRect().GetBottom();
		})
		.Shot("bios-page")
		.DoubleClickBios(0);
	// The lambdas above hold references to this test's locals, which are filled by the time Start
	// returns. The checks below read files that only a finished wizard writes, hence ASSERT.
	ASSERT_TRUE(Start({"--nogui"}));
	EXPECT_TRUE(driver.Finished());
	EXPECT_TRUE(driver.Unexpected().empty());
	EXPECT_EQ("ORVEX First Time Configuration", title);
	EXPECT_TRUE(greyWhileProbing);
	EXPECT_TRUE(finishBelowPage);
	ASSERT_FALSE(driver.Questions().empty());
	const std::string& asked = driver.Questions()[0].text;
	EXPECT_NE(std::string::npos, asked.find("ORVEX will create the following folder for documents.")) << asked;
	EXPECT_NE(std::string::npos, asked.find(Docs())) << asked;

	const std::string settings = ReadFile(SettingsFile());
	// Searched and not compared, so the name passes with or without a folder before it.
	EXPECT_NE(std::string::npos, Value(settings, "GS").find("GSnull.so")) << settings;
	EXPECT_NE(std::string::npos, Value(settings, "DEV9").find("DEV9null.so")) << settings;
	EXPECT_NE(std::string::npos, Value(settings, "BIOS").find("scph.bin")) << settings;
	const std::string userMode = UserModeIni();
	EXPECT_EQ("User", Value(userMode, "DocumentsFolderMode")) << userMode;
	EXPECT_EQ(std::string(ORVEX_BUILD_DIR), Value(userMode, "CustomDocumentsFolder")) << userMode;
	EXPECT_EQ(Docs() + "/inis", Value(userMode, "SettingsFolder")) << userMode;

	// The next start knows the folder: no wizard.
	WizardDriver next;
	// Should a wizard come up after all, this step cancels it, so the test fails on the step count
	// and does not hang.
	next.OnPage(0).Click(wxID_CANCEL);
	// Called directly, since the application is already running and a second OnInit is not wanted.
	EXPECT_NO_THROW(UserModeSetUp());
	EXPECT_EQ(0, next.StepsDone());
}

TEST_F(FirstRunTest, TheSettingsFolderFollowsTheDocumentsChoiceAtOnceAndTheChosenLanguageIsStored)
{
	TempDir languages;
	ASSERT_TRUE(BuildTestLanguages(languages.Path())) << "the test's locales or catalogs could not be built";
	const std::string custom = home.File("custom");
	// The BIOS page must have an entry to double-click once the documents folder is the custom
	// one.
	PutRom(custom + "/bios");
	std::string before, afterCustom, afterUser, afterTyped;
	driver.Always("Create folder?", wxID_OK)
		.OnPage(0)
		.Do([&](FirstRunWizard& wizard) {
			UsermodePage& page = *wizard.GetUserModePage();
			SettingsFolderPicker& settings = *page.GetSettingsFolderPicker();
			// The four readings are taken within one handler with no event pumping between them,
			// so a settings folder that followed the choice later would be caught with its old
			// text.
			before = Shown(settings);
			ClickRadio(*page.GetUserModePanel(), DocsFolder_Custom);
			afterCustom = Shown(settings);
			ClickRadio(*page.GetUserModePanel(), DocsFolder_User);
			afterUser = Shown(settings);
			ClickRadio(*page.GetUserModePanel(), DocsFolder_Custom);
			Type(*page.GetUserModePanel()->GetFolderPicker(), custom);
			afterTyped = Shown(settings);
			EXPECT_TRUE(page.GetLanguagePanel()->GetCombo()->SetStringSelection(L"German"));
		})
		.Click(wxID_FORWARD)
		.OnPage(1)
		.Click(wxID_FORWARD)
		.OnPage(2)
		.DoubleClickBios(0);
	ASSERT_TRUE(Start({"--nogui"}));
	EXPECT_TRUE(driver.Unexpected().empty());
	EXPECT_EQ(Docs() + "/inis", before);
	// The custom folder is the working folder until one is typed.
	EXPECT_EQ(std::string(ORVEX_BUILD_DIR) + "/inis", afterCustom);
	EXPECT_EQ(Docs() + "/inis", afterUser);
	EXPECT_EQ(custom + "/inis", afterTyped);
	EXPECT_EQ(int(wxLANGUAGE_GERMAN), appSettings.LanguageId);
	const std::string userMode = UserModeIni();
	EXPECT_EQ("Custom", Value(userMode, "DocumentsFolderMode")) << userMode;
	EXPECT_EQ(custom, Value(userMode, "CustomDocumentsFolder")) << userMode;
	// The default place stays empty because the settings folder moved along with the custom
	// documents folder.
	EXPECT_FALSE(Exists(SettingsFile()));
	// The language holds for the whole process; left in German, it would change the texts that
	// later tests look for.
	SetLanguage(wxLANGUAGE_ENGLISH_US);
}

// ----------------------------------------------------------------------------------------
// The documents location when leaving the first page.

namespace
{
	// One way of leaving the first page: the folder typed, the boxes expected in their order with
	// the button to press in each, and the outcome.
	struct DocsCase
	{
		const char* name;
		const char* folder; // below the home; "occupied" is a file there
		std::vector<std::pair<std::string, int>> answers;
		const char* boxText; // in the last question
		bool moves;          // on to the plug-in page
		// Whether the typed path is a folder afterwards.
		bool made;
	};

	const DocsCase docsCases[] = {
		{"AFile", "occupied", {{"ORVEX Message", wxID_OK}}, "The path name matches an existing file.", false, false},
		{"MissingCancelled", "new/docs", {{"Create folder?", wxID_CANCEL}}, "new/docs", false, false},
		{"MissingCreated", "new/docs", {{"Create folder?", wxID_OK}}, "new/docs", true, true},
		// The folder cannot be made below a file: the failure is told and nothing is written.
		{"BelowAFile", "occupied/docs", {{"Create folder?", wxID_OK}, {"ORVEX Message", wxID_OK}},
			"occupied/docs' cannot be created: Not a directory", false, false},
	};

	class DocumentsLocation : public FirstRunTest, public testing::WithParamInterface<DocsCase>
	{
	};
}

TEST_P(DocumentsLocation, LeavingTheFirstPage)
{
	const DocsCase& c = GetParam();
	// Written for every case, though only the rows that name "occupied" run into it.
	std::ofstream(home.File("occupied")) << "a file";
	const std::string folder = home.File(c.folder);
	// No page has this number, so a step that did not run fails the comparison below.
	int pageAfter = -1;
	driver.OnPage(0).Do([&](FirstRunWizard& wizard) {
		UserModePanel& panel = *wizard.GetUserModePage()->GetUserModePanel();
		ClickRadio(panel, DocsFolder_Custom);
		Type(*panel.GetFolderPicker(), folder);
	});
	driver.Click(wxID_FORWARD);
	for (const auto& answer : c.answers)
		driver.Answer(answer.first, answer.second);
	// The settings folder below a new documents folder is asked about too.
	driver.Always("Create folder?", wxID_OK)
		.Do([&](FirstRunWizard& wizard) { pageAfter = WizardDriver::PageId(wizard); })
		.WaitEnabled(wxID_FORWARD)
		.Click(wxID_CANCEL);
	// Has to exist before Start, as the cancel message is written during it.
	ConsoleCapture console(ConsoleCapture::ThroughInstalls);
	EXPECT_FALSE(Start({"--nogui"}));
	EXPECT_TRUE(driver.Finished());
	EXPECT_TRUE(driver.Unexpected().empty());
	// At least, not exactly: the standing answer may have dealt with more questions after the
	// row's own.
	ASSERT_GE(driver.Questions().size(), c.answers.size());
	for (size_t i = 0; i < c.answers.size(); ++i)
		EXPECT_EQ(c.answers[i].first, driver.Questions()[i].title) << i;
	// Each row has at least one answer, so the index is valid. For "BelowAFile" with its two
	// answers it is 1, the message box that follows the folder question.
	const std::string& last = driver.Questions()[c.answers.size() - 1].text;
	EXPECT_NE(std::string::npos, last.find(c.boxText)) << last;
	EXPECT_EQ(c.moves ? 1 : 0, pageAfter);
	// wxDirExists is false for a plain file, so "AFile" expects false although its path exists.
	EXPECT_EQ(c.made, wxDirExists(wxString::FromUTF8(folder)));
	EXPECT_FALSE(Exists(folder + "/inis/orvex.ini"));
	EXPECT_FALSE(Exists(SettingsFile()));
	EXPECT_TRUE(console.Contains("User canceled FirstTime Wizard."));
}

// The row names become part of the test names, so they must be unique and made of letters, digits
// or underscores.
INSTANTIATE_TEST_SUITE_P(Cases, DocumentsLocation, testing::ValuesIn(docsCases),
	[](const testing::TestParamInfo<DocsCase>& info) { return std::string(info.param.name); });

// ----------------------------------------------------------------------------------------
// A settings file in the chosen settings folder.

TEST_F(FirstRunTest, ImportKeepsTheFileAndItsValuesAndIsAskedAgainAfterGoingBack)
{
	SeedExistingSettings(RecordingGsSettings());
	PutRom(Docs() + "/bios");
	std::string chosenGs;
	bool keptAfterImport = false;
	driver.Always("Create folder?", wxID_OK)
		.OnPage(0)
		.Click(wxID_FORWARD)
		.ShotQuestion(importTitle, "import-question")
		.Answer(importTitle, "Import")
		.OnPage(1)
		.WaitEnabled(wxID_FORWARD)
		.Do([&](FirstRunWizard& wizard) {
			// Read on the plug-in page, before the end of the wizard writes the settings to the
			// same path again.
			keptAfterImport = Exists(SettingsFile());
			chosenGs = wizard.GetPluginSelector()->GetComboPanel().GetCombo(PluginId_GS).GetStringSelection().utf8_string();
		})
		.Click(wxID_BACKWARD)
		.OnPage(0)
		.Click(wxID_FORWARD)
		.Answer(importTitle, "Import")
		.OnPage(1)
		.WaitEnabled(wxID_FORWARD)
		.Click(wxID_FORWARD)
		.OnPage(2)
		.DoubleClickBios(0);
	ASSERT_TRUE(Start({"--nogui"}));
	EXPECT_TRUE(driver.Unexpected().empty());
	// One question for each time the first page was left. An import that was not asked about again
	// after going back would give 1.
	EXPECT_EQ(2u, driver.Questions().size());
	EXPECT_TRUE(keptAfterImport);
	EXPECT_NE(std::string::npos, chosenGs.find("[GSnull-recording]")) << chosenGs;
	const std::string settings = ReadFile(SettingsFile());
	EXPECT_EQ(pluginDir.Path(), Value(settings, "Plugins")) << settings;
	// "GSnull-recording.so" does not contain "GSnull.so", so this search and the next tell the two
	// libraries apart.
	EXPECT_EQ(std::string::npos, Value(settings, "GS").find("GSnull.so")) << settings;
	EXPECT_NE(std::string::npos, Value(settings, "GS").find("GSnull-recording.so")) << settings;
}

TEST_F(FirstRunTest, OverwriteDeletesTheFileAndTheWizardsValuesAreWrittenAtTheEnd)
{
	SeedExistingSettings(RecordingGsSettings());
	PutRom(Docs() + "/bios");
	// Has to be noted while the wizard runs: at its end a new file is written to the same path,
	// and the deletion could no longer be seen.
	bool goneAfterOverwrite = false;
	driver.Always("Create folder?", wxID_OK)
		.OnPage(0)
		.Click(wxID_FORWARD)
		.Answer(importTitle, "Overwrite")
		.OnPage(1)
		.Do([&](FirstRunWizard&) { goneAfterOverwrite = !Exists(SettingsFile()); })
		.Click(wxID_FORWARD)
		.OnPage(2)
		.DoubleClickBios(0);
	ASSERT_TRUE(Start({"--nogui"}));
	EXPECT_TRUE(driver.Unexpected().empty());
	EXPECT_TRUE(goneAfterOverwrite);
	const std::string settings = ReadFile(SettingsFile());
	// The seeded plug-in folder is a temporary path found in the old file alone, so any trace of
	// it would mean that old values were carried over.
	EXPECT_EQ(std::string::npos, settings.find(pluginDir.Path())) << settings;
	EXPECT_NE(std::string::npos, Value(settings, "GS").find("GSnull.so")) << settings;
	EXPECT_NE(std::string::npos, Value(settings, "BIOS").find("scph.bin")) << settings;
}

namespace
{
	// The two ways to turn the import down: the Cancel button, or closing the question's window
	// when closeBox is true.
	struct DeclineCase
	{
		const char* name;
		bool closeBox;
	};
	class DecliningTheImport : public FirstRunTest, public testing::WithParamInterface<DeclineCase>
	{
	};
}

TEST_P(DecliningTheImport, StaysOnTheFirstPageAndLeavesTheFile)
{
	SeedExistingSettings(RecordingGsSettings());
	// Taken before the start, so that the comparison at the end covers the whole text and not just
	// the file's existence.
	const std::string seeded = ReadFile(SettingsFile());
	int pageAfter = -1;
	driver.OnPage(0).Click(wxID_FORWARD);
	if (GetParam().closeBox)
		driver.CloseQuestion(importTitle);
	else
		driver.Answer(importTitle, "Cancel");
	// The page is noted before Cancel closes the wizard; 0 means that the refusal did not move on.
	driver.Do([&](FirstRunWizard& wizard) { pageAfter = WizardDriver::PageId(wizard); }).Click(wxID_CANCEL);
	EXPECT_FALSE(Start({"--nogui"}));
	EXPECT_TRUE(driver.Finished());
	EXPECT_TRUE(driver.Unexpected().empty());
	EXPECT_EQ(0, pageAfter);
	EXPECT_EQ(seeded, ReadFile(SettingsFile()));
}

INSTANTIATE_TEST_SUITE_P(Cases, DecliningTheImport,
	testing::Values(DeclineCase{"CancelButton", false}, DeclineCase{"CloseBox", true}),
	[](const testing::TestParamInfo<DeclineCase>& info) { return std::string(info.param.name); });

TEST_F(FirstRunTest, AnOverwriteThatCannotDeleteTheFileIsToldAndTheQuestionStays)
{
	SeedExistingSettings(RecordingGsSettings());
	// Replaces the delete function for the whole process, so the file stays and the wizard is told
	// that the removal failed.
	settingsFileRemove = [](const wxString&) { return false; };
	bool stillAsked = false;
	driver.OnPage(0)
		.Click(wxID_FORWARD)
		.Answer(importTitle, "Overwrite")
		.Answer("ORVEX Message", wxID_OK)
		.Then([&](FirstRunWizard&, wxDialog* question) {
			// There may be no open question, so the pointer is tested first. The step ends either
			// way: a question that has gone shows up as a false flag and not as a step that waits
			// for ever.
			stillAsked = question && question->GetTitle() == wxString::FromUTF8(importTitle);
			return true;
		})
		.Answer(importTitle, "Cancel")
		.OnPage(0)
		.Click(wxID_CANCEL);
	EXPECT_FALSE(Start({"--nogui"}));
	// Put back straight after the start, before any ASSERT could leave the test, since later tests
	// need real deletion.
	settingsFileRemove = [](const wxString& path) { return wxRemoveFile(path); };
	EXPECT_TRUE(driver.Unexpected().empty());
	EXPECT_TRUE(stillAsked);
	// Guards the index below: question 0 is the import and question 1 the message about the
	// failure.
	ASSERT_GE(driver.Questions().size(), 2u);
	EXPECT_NE(std::string::npos,
		driver.Questions()[1].text.find("Failed to overwrite existing settings file; permission was denied."))
		<< driver.Questions()[1].text;
	EXPECT_TRUE(Exists(SettingsFile()));
}

TEST_F(FirstRunTest, AnImportedBiosFolderThatCannotBeMadeIsToldAndTheQuestionStays)
{
	// A folder below a plain file cannot be made, which gives a dependable failure with the
	// system's "Not a directory" text.
	std::ofstream(home.File("occupied")) << "a file";
	SeedExistingSettings("[Folders]\nUseDefaultBios=disabled\nBios=" + home.File("occupied/bios") + "\n");
	driver.OnPage(0)
		.Click(wxID_FORWARD)
		.Answer(importTitle, "Import")
		.Answer("ORVEX Message", wxID_OK)
		.Answer(importTitle, "Cancel")
		.OnPage(0)
		.Click(wxID_CANCEL);
	EXPECT_FALSE(Start({"--nogui"}));
	EXPECT_TRUE(driver.Unexpected().empty());
	ASSERT_GE(driver.Questions().size(), 2u);
	const std::string& told = driver.Questions()[1].text;
	EXPECT_NE(std::string::npos, told.find(home.File("occupied/bios") + "' cannot be created: Not a directory")) << told;
}

TEST_F(FirstRunTest, ARememberedCreateAnswerMakesTheFolderWithoutAsking)
{
	// The imported file remembers the answer; the wizard then goes back for another folder.
	SeedExistingSettings("[PopupDisablers]\nCreateNewFolder=disabled,Create\n");
	// Neither "remembered" nor "docs" exists yet, so leaving the first page has a folder to
	// create.
	const std::string custom = home.File("remembered/docs");
	driver.OnPage(0)
		.Click(wxID_FORWARD)
		.Answer(importTitle, "Import")
		.OnPage(1)
		.WaitEnabled(wxID_FORWARD)
		.Click(wxID_BACKWARD)
		.OnPage(0)
		.Do([&](FirstRunWizard& wizard) {
			UserModePanel& panel = *wizard.GetUserModePage()->GetUserModePanel();
			ClickRadio(panel, DocsFolder_Custom);
			Type(*panel.GetFolderPicker(), custom);
		})
		.Click(wxID_FORWARD)
		.OnPage(1)
		.WaitEnabled(wxID_FORWARD)
		.Click(wxID_CANCEL);
	EXPECT_FALSE(Start({"--nogui"}));
	EXPECT_TRUE(driver.Unexpected().empty());
	// The import is the one question. Being asked about the new folder would make it two, and no
	// standing answer is queued here to deal with that.
	EXPECT_EQ(1u, driver.Questions().size());
	EXPECT_TRUE(wxDirExists(wxString::FromUTF8(custom)));
}

// ----------------------------------------------------------------------------------------
// The plug-in and BIOS pages.

TEST_F(FirstRunTest, AnEmptyPluginFolderCompletesAtOnceAndFinishWithoutABiosRefuses)
{
	TempDir emptyPlugins, otherBios;
	bool completedAtOnce = false;
	int pageAfterFinish = -1;
	wxDirName biosBeforeBack;
	driver.Always("Create folder?", wxID_OK)
		.OnPage(0)
		.Click(wxID_FORWARD)
		.OnPage(1)
		.WaitEnabled(wxID_FORWARD)
		.Do([&](FirstRunWizard& wizard) {
			PluginSelectorPanel& selector = *wizard.GetPluginSelector();
			// Type runs the handlers at once, so the next statement sees the state right after the
			// change. With no file to probe there must be no enumerator, an enabled Next button
			// and an empty GS list.
			Type(selector.GetComboPanel().GetDirPicker(), emptyPlugins.Path());
			completedAtOnce = !selector.GetEnumerator() && wizard.FindWindow(wxID_FORWARD)->IsEnabled() &&
				selector.GetComboPanel().GetCombo(PluginId_GS).GetCount() == 0;
		})
		.Click(wxID_FORWARD)
		.OnPage(2)
		.Click(wxID_FORWARD)
		.Answer("Cannot apply settings...", wxID_OK)
		.Do([&](FirstRunWizard& wizard) {
			// On the last page the forward button is Finish. No ROM was put in the BIOS folder, so
			// it is refused and the wizard has to be on page 2 still.
			pageAfterFinish = WizardDriver::PageId(wizard);
			// Typed, then left backwards: not applied.
			biosBeforeBack = appSettings.Folders.Bios;
			Type(*wizard.GetBiosSelector()->GetFolderPicker(), otherBios.Path());
		})
		.Click(wxID_BACKWARD)
		.OnPage(1)
		.Click(wxID_CANCEL);
	EXPECT_FALSE(Start({"--nogui"}));
	EXPECT_TRUE(driver.Unexpected().empty());
	EXPECT_TRUE(completedAtOnce);
	EXPECT_EQ(2, pageAfterFinish);
	ASSERT_FALSE(driver.Questions().empty());
	const std::string& refused = driver.Questions().back().text;
	EXPECT_NE(std::string::npos, refused.find("Please select a valid BIOS.")) << refused;
	// The typed folder was given up by going back, so the setting must equal the value noted
	// before typing.
	EXPECT_EQ(biosBeforeBack, appSettings.Folders.Bios);
	EXPECT_FALSE(Exists(SettingsFile()));
}

// Cancel on each page: start-up ends, with no settings file and no box.
class CancelOnPage : public FirstRunTest, public testing::WithParamInterface<int>
{
};

TEST_P(CancelOnPage, EndsStartUpQuietly)
{
	// Lets the case that cancels on the BIOS page get there with an image to list.
	PutRom(Docs() + "/bios");
	driver.Always("Create folder?", wxID_OK);
	// Goes through the pages before the one to cancel on: for 2 it leaves pages 0 and 1, for 0 it
	// does nothing.
	for (int page = 0; page < GetParam(); ++page)
		driver.OnPage(page).Click(wxID_FORWARD);
	driver.OnPage(GetParam()).WaitEnabled(wxID_FORWARD).Click(wxID_CANCEL);
	ConsoleCapture console(ConsoleCapture::ThroughInstalls);
	// Would answer and record any box that appears outside the script, so an empty record shows
	// that the end was quiet.
	ModalAnswerer answerer({wxID_OK});
	EXPECT_FALSE(Start({"--nogui"}));
	EXPECT_TRUE(driver.Finished());
	EXPECT_TRUE(console.Contains("User canceled FirstTime Wizard."));
	// Gives a box that was queued during start-up the time to appear before the record is read.
	PumpFor(100);
	EXPECT_TRUE(answerer.Dialogs().empty());
	EXPECT_TRUE(driver.Unexpected().empty());
	EXPECT_FALSE(Exists(SettingsFile()));
	// ReadFile gives empty text for a file that does not exist, so this holds both with no user
	// mode file and with one that lacks the key.
	EXPECT_EQ(std::string::npos, UserModeIni().find("DocumentsFolderMode"));
}

INSTANTIATE_TEST_SUITE_P(Pages, CancelOnPage, testing::Values(0, 1, 2));

// Cancel while a library holds the plug-in page's probe inside its own code: start-up still ends
// quietly, the probe left behind ends once the library returns.
TEST_F(FirstRunTest, CancelWhileALibraryHoldsThePluginProbeEndsStartUpQuietly)
{
	const std::string hold = home.File("hold");
	std::ofstream(hold) << "";
	// Set before the start, so that it is in the environment when the probe loads the library.
	// While the named file exists, the library does not return.
	setenv("ORVEX_PLUGIN_HOLD_FILE", hold.c_str(), 1);
	ASSERT_TRUE(wxCopyFile(wxString::FromUTF8(std::string(ORVEX_TEST_PLUGIN_DIR) + "/GSnull-hold.so"),
		wxString::FromUTF8(pluginDir.File("GSnull-hold.so"))));
	PluginCallLog calls;
	const auto count = [&](const std::string& entry) {
		// The log is read anew at each call, so a waiting step sees new entries. The copy has a
		// name because both iterators must come from the same vector.
		const std::vector<std::string> lines = calls.Lines();
		return std::count(lines.begin(), lines.end(), entry);
	};
	bool probing = false;
	driver.Always("Create folder?", wxID_OK)
		.OnPage(0)
		.Click(wxID_FORWARD)
		.OnPage(1)
		.WaitEnabled(wxID_FORWARD)
		.Do([&](FirstRunWizard& wizard) { Type(wizard.GetPluginSelector()->GetComboPanel().GetDirPicker(), pluginDir.Path()); })
		.Then([&](FirstRunWizard& wizard, wxDialog*) {
			// The library's first logged call proves that the probe is inside it. Until then the
			// step is tried again; cancelling earlier could miss the held state.
			if (count("PS2EgetLibType") == 0)
				return false;
			probing = wizard.GetPluginSelector()->GetEnumerator() && !wizard.FindWindow(wxID_FORWARD)->IsEnabled();
			return true;
		})
		.Click(wxID_CANCEL);
	ConsoleCapture console(ConsoleCapture::ThroughInstalls);
	ModalAnswerer answerer({wxID_OK});
	EXPECT_FALSE(Start({"--nogui"}));
	EXPECT_TRUE(driver.Finished());
	EXPECT_TRUE(probing);
	EXPECT_TRUE(console.Contains("User canceled FirstTime Wizard."));
	// The wizard goes at the next idle time, while the library still holds its probe.
	EXPECT_TRUE(PumpUntil([] {
		// Closed top-level windows are destroyed later, at idle time, so the list is searched
		// until no wizard is left in it.
		return std::none_of(wxTopLevelWindows.begin(), wxTopLevelWindows.end(),
			[](wxWindow* window) { return dynamic_cast<FirstRunWizard*>(window) != nullptr; });
	}, 20000));
	// The next library call has not come, which proves that the wizard went while the probe was
	// still held.
	EXPECT_EQ(0, count("PS2EgetLibName"));
	EXPECT_TRUE(console.Contains("Plugin probe left behind, still inside " + pluginDir.File("GSnull-hold.so")));
	// Removing the file lets the library return. The variable is cleared as well, so that later
	// tests do not inherit it.
	wxRemoveFile(wxString::FromUTF8(hold));
	unsetenv("ORVEX_PLUGIN_HOLD_FILE");
	// The library returns; the probe stops before the next file and goes.
	EXPECT_TRUE(PumpUntil([&] { return count("PS2EgetLibName") == 1; }, 15000));
	// Time for the probe to end and for a late box to show, since the checks below expect neither
	// a box nor any file written.
	PumpFor(300);
	EXPECT_TRUE(answerer.Dialogs().empty());
	EXPECT_TRUE(driver.Unexpected().empty());
	EXPECT_FALSE(Exists(SettingsFile()));
	EXPECT_EQ(std::string::npos, UserModeIni().find("DocumentsFolderMode"));
}

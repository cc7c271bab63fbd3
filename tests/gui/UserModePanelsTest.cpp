// The documents-location, language and folders pages in a settings book: what the radio items
// switch, what an apply writes and what a refused apply leaves, the language list's first entry
// and the chosen language shown again, and the folders page's order and rollback.
#include "SettingsPageFixture.h"

#include "TestLanguages.h"
#include "Watchdog.h"
#include "gui/AppLanguages.h"
#include "gui/CheckedControls.h"
#include "gui/UserModePanels.h"

#include <wx/checkbox.h>
#include <wx/combobox.h>
#include <wx/filepicker.h>
#include <wx/intl.h>
#include <wx/radiobut.h>
#include <wx/textctrl.h>

namespace
{
	// The button id that answers the first folder question in the folders page test. Ending the
	// question with it gets the folder made, as that test's wxDirExists check on the savestates
	// path shows.
	const int createButton = 4998;

	// Puts text straight into the picker's text field, which also works while the picker is
	// disabled. ChangeValue sends no text event, unlike SetValue, so a test using this relies on
	// the apply reading the field.
	void SetPickerText(DirPickerPanel& picker, const std::string& text)
	{
		picker.GetPicker()->GetTextCtrl()->ChangeValue(wxString::FromUTF8(text));
	}

	class UserModePanelsTest : public SettingsPageTest
	{
	protected:
		// Runs once, before the first test of the suite. The outcome is kept in a flag and not
		// asserted here, so only the test that needs the catalogs fails when they could not be
		// built.
		static void SetUpTestSuite()
		{
			languagesFolder = new TempDir;
			languagesBuilt = BuildTestLanguages(languagesFolder->Path());
		}
		static void TearDownTestSuite()
		{
			// The language goes back to English before the folder that holds the built catalogs is
			// deleted.
			SetLanguage(wxLANGUAGE_ENGLISH_US);
			delete languagesFolder;
		}
		void TearDown() override
		{
			SettingsPageTest::TearDown();
			// Repeated after each test, since the language outlives the fixture object: a language
			// left set could change the labels that the next test compares as English text.
			SetLanguage(wxLANGUAGE_ENGLISH_US);
		}

		// Static because the suite's set-up runs before any fixture object exists, and each test
		// gets a fixture object of its own.
		static TempDir* languagesFolder;
		static bool languagesBuilt;
		Watchdog watchdog{120, "user-mode pages test"};
	};
	TempDir* UserModePanelsTest::languagesFolder = nullptr;
	bool UserModePanelsTest::languagesBuilt = false;
}

TEST_F(UserModePanelsTest, TheRadioItemsSwitchThePickerAndTheLocationLineButWriteNothing)
{
	const wxDirName customBefore = customDocumentsFolder;
	// Made on the heap and ended with Destroy(), as wxWidgets wants for top-level windows. The
	// page and radio references below point into the dialog, so they must not be used after that
	// call.
	auto* dialog = new PageHostDialog<UserModePanel>;
	ShowAndSettle(*dialog);
	UserModePanel& page = *dialog->First();
	RadioButtonPanel& radio = *page.GetModeRadio();
	ASSERT_EQ(0, radio.GetSelection());
	// Item 0 is the user documents mode: its location line is live and the folder picker is
	// greyed. Item 1 turns both round, and the clicks below go there and back.
	EXPECT_FALSE(page.GetFolderPicker()->GetPicker()->IsEnabled());
	EXPECT_TRUE(radio.GetSubText(0)->IsEnabled());
	EXPECT_NE(std::string::npos, radio.GetSubText(0)->GetLabel().find(UserDocumentsFolder(false).ToPathString()));

	ClickOn(*radio.GetButton(1), true);
	ASSERT_EQ(1, radio.GetSelection());
	EXPECT_TRUE(page.GetFolderPicker()->GetPicker()->IsEnabled());
	EXPECT_FALSE(radio.GetSubText(0)->IsEnabled());
	// Still the old mode although item 1 is selected, because no apply has run.
	EXPECT_EQ(DocsFolder_User, documentsFolderMode);

	ClickOn(*radio.GetButton(0), true);
	ASSERT_EQ(0, radio.GetSelection());
	EXPECT_FALSE(page.GetFolderPicker()->GetPicker()->IsEnabled());
	EXPECT_TRUE(radio.GetSubText(0)->IsEnabled());
	EXPECT_EQ(DocsFolder_User, documentsFolderMode);
	EXPECT_EQ(customBefore, customDocumentsFolder);
	dialog->Destroy();
}

TEST_F(UserModePanelsTest, UserDocumentsStillStoresThePickersTextAndARefusalRestoresOnlyTheMode)
{
	const std::string custom = home.File("custom");
	ASSERT_TRUE(wxMkdir(wxString::FromUTF8(custom)));
	{
		auto* dialog = new PageHostDialog<UserModePanel>;
		ShowAndSettle(*dialog);
		// The mode is left at item 0, so the picker is disabled here, yet the apply stores its
		// text all the same.
		SetPickerText(*dialog->First()->GetFolderPicker(), custom);
		EXPECT_TRUE(dialog->GetApplyState().ApplyPages());
		EXPECT_EQ(DocsFolder_User, documentsFolderMode);
		EXPECT_EQ(wxString::FromUTF8(custom), customDocumentsFolder.ToPathString());
		dialog->Destroy();
	}

	const std::string second = home.File("second");
	ASSERT_TRUE(wxMkdir(wxString::FromUTF8(second)));
	auto* dialog = new PageHostDialog<UserModePanel>;
	ShowAndSettle(*dialog);
	UserModePanel& page = *dialog->First();
	// Both values now differ from the stored ones: the mode moves to item 1 and the folder from
	// "custom" to "second". After the refusal each shows separately whether it was put back.
	ClickOn(*page.GetModeRadio()->GetButton(1), true);
	SetPickerText(*page.GetFolderPicker(), second);
	// Makes the apply fail under the key "gate" once the user mode page has stored its values: the
	// new folder is found stored afterwards, while the mode is back at DocsFolder_User.
	pageScript.refusals["gate"] = PageRefusal::Refuse;
	// Must exist before ApplyPages, which opens the alert in a modal loop and returns only when
	// that has been answered.
	ModalAnswerer answerer({wxID_OK});
	EXPECT_FALSE(dialog->GetApplyState().ApplyPages());
	EXPECT_EQ(DocsFolder_User, documentsFolderMode);
	EXPECT_EQ(wxString::FromUTF8(second), customDocumentsFolder.ToPathString()) << "not part of the rollback";
	dialog->Destroy();
}

TEST_F(UserModePanelsTest, TheLanguageListStartsWithTheSystemDefaultAndShowsTheChosenLanguageAgain)
{
	ASSERT_TRUE(languagesBuilt) << "the test's locales or catalogs could not be built";
	auto* dialog = new PageHostDialog<LanguagePanel>;
	ShowAndSettle(*dialog);
	wxComboBox& combo = *dialog->First()->GetCombo();
	// The system default and at least two languages, so that the order check below has real
	// languages to compare.
	ASSERT_GE(combo.GetCount(), 3u);
	EXPECT_EQ(0, combo.GetSelection());
	// The leading space is part of the entry. It sorts before letters, which keeps the entry first
	// in a sorted list.
	EXPECT_EQ(0u, combo.GetString(0).find(L" System Default"));
	ASSERT_TRUE(combo.SetStringSelection(L"French"));
	const int frenchAt = combo.GetSelection();
	// Compares each entry with the one before it. The strict comparison also fails on a duplicate,
	// since two equal names are not less than each other.
	for (unsigned i = 1; i < combo.GetCount(); ++i)
		EXPECT_LT(combo.GetString(i - 1), combo.GetString(i)) << "sorted, at " << i;
	EXPECT_TRUE(dialog->GetApplyState().ApplyPages());
	EXPECT_EQ(wxLANGUAGE_FRENCH, appSettings.LanguageId);
	dialog->Destroy();
	// Destroy() only schedules the deletion of a top-level window. Running the event loop briefly
	// lets the old dialog go before the next one opens.
	PumpFor(20);

	dialog = new PageHostDialog<LanguagePanel>;
	ShowAndSettle(*dialog);
	wxComboBox& again = *dialog->First()->GetCombo();
	EXPECT_EQ(L"French", again.GetStringSelection());
	EXPECT_EQ(frenchAt, again.GetSelection());

	// A text that names no entry stores the system default.
	again.SetSelection(wxNOT_FOUND);
	EXPECT_TRUE(dialog->GetApplyState().ApplyPages());
	// 0 is wxLANGUAGE_DEFAULT, so the French stored by the first apply has been replaced and not
	// merely kept.
	EXPECT_EQ(0, appSettings.LanguageId);
	dialog->Destroy();
}

TEST_F(UserModePanelsTest, TheFoldersPageAppliesInOrderAndADeclinedFolderRollsBackTheOnesBefore)
{
	auto* dialog = new PageHostDialog<FoldersPanel>;
	ShowAndSettle(*dialog);
	FoldersPanel& page = *dialog->First();
	const FolderKind order[] = {FolderId_Savestates, FolderId_Snapshots, FolderId_Logs};
	// The list ApplyPages works through. Only its first three entries are compared, so pages after
	// them do not matter here.
	const std::vector<BaseApplicablePanel*>& panels = dialog->GetApplyState().panels;
	ASSERT_GE(panels.size(), 3u);
	for (int i = 0; i < 3; ++i)
		EXPECT_EQ(page.Picker(order[i]), panels[i]) << i;

	// Neither folder exists yet, so applying each one raises a question that names its path.
	const std::string states = home.File("new/states");
	const std::string snaps = home.File("new/snaps");
	for (const auto& row : {std::make_pair(FolderId_Savestates, states), std::make_pair(FolderId_Snapshots, snaps)})
	{
		DirPickerPanel& picker = *page.Picker(row.first);
		// The box starts ticked. The click unticks it, so that the typed folder counts and not the
		// default one.
		ClickOn(picker.GetUseDefaultBox()->GetCheckBox(), true);
		ASSERT_FALSE(picker.GetUseDefaultBox()->GetValue());
		SetPickerText(picker, row.second);
	}
	const wxDirName statesBefore = appSettings.Folders.Savestates;
	// One answer for each dialog, in order: create the savestates folder, decline the snapshots
	// folder, then OK the alert that reports the failed apply.
	ModalAnswerer answerer({createButton, wxID_CANCEL, wxID_OK});
	EXPECT_FALSE(dialog->GetApplyState().ApplyPages());
	ASSERT_EQ(3u, answerer.Dialogs().size());
	EXPECT_NE(std::string::npos, answerer.Dialogs()[0].text.find(states));
	EXPECT_NE(std::string::npos, answerer.Dialogs()[1].text.find(snaps));
	EXPECT_EQ("Cannot apply settings...", answerer.Dialogs()[2].title);
	// The savestates folder was made (the disk keeps it) but its setting is rolled back.
	EXPECT_TRUE(wxDirExists(wxString::FromUTF8(states)));
	EXPECT_EQ(statesBefore, appSettings.Folders.Savestates);
	// The use of the default is a setting of its own beside the path, so the rollback has to bring
	// back both.
	EXPECT_TRUE(appSettings.Folders.UsesDefault(FolderId_Savestates));
	EXPECT_FALSE(wxDirExists(wxString::FromUTF8(snaps)));
	dialog->Destroy();
}

TEST_F(UserModePanelsTest, ScreenshotsOfEachPage)
{
	auto* userMode = new PageHostDialog<UserModePanel, LanguagePanel>;
	ShowAndSettle(*userMode);
	ScreenshotOf(*userMode, "user-mode-page");
	// Shows the second page, LanguagePanel, and the pump that follows gives it time to be laid out
	// and painted before the screenshot.
	userMode->GetListbook()->SetSelection(1);
	PumpFor(80);
	ScreenshotOf(*userMode, "language-page");
	userMode->Destroy();
	auto* folders = new PageHostDialog<FoldersPanel>;
	ShowAndSettle(*folders);
	ScreenshotOf(*folders, "folders-page");
	folders->Destroy();
}

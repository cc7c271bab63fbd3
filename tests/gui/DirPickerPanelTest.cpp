// The folder row driven by real clicks and typing inside a settings book: "Use default setting",
// the creation of a missing folder (asked, declined, remembered, impossible), the path stored as
// typed and shown normalised, the plain variant, and "Open in Explorer".
#include "SettingsPageFixture.h"

#include "TestFiles.h"
#include "Watchdog.h"
#include "gui/CheckedControls.h"
#include "gui/DirPickerPanel.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/config.h>
#include <wx/filepicker.h>
#include <wx/textctrl.h>

namespace
{
	// The form with a label, which brings the "Use default setting" box. The constructor takes
	// nothing but the parent so that PageHostDialog can create the page from its type alone.
	class BiosPicker : public DirPickerPanel
	{
	public:
		explicit BiosPicker(wxWindow* parent) : DirPickerPanel(parent, FolderId_Bios, L"BIOS folder:", L"Pick a folder") {}
	};

	// The form without a label: it has no default box, its path field is always open to editing,
	// and applying it clears the folder's use-default flag.
	class PlainLogsPicker : public DirPickerPanel
	{
	public:
		explicit PlainLogsPicker(wxWindow* parent) : DirPickerPanel(parent, FolderId_Logs, L"Pick a folder") {}
	};

	// Kept at namespace scope because RecordOpened is a plain function, which has no object to
	// store its calls in.
	std::vector<std::string> opened;
	void RecordOpened(const wxString& folder)
	{
		opened.push_back(folder.utf8_string());
	}

	// Searches depth first through nested panels and returns the first button whose label matches
	// exactly, or nullptr if there is none.
	wxButton* FindButton(wxWindow& window, const wxString& label)
	{
		for (wxWindow* child : window.GetChildren())
		{
			auto* button = dynamic_cast<wxButton*>(child);
			if (button && button->GetLabel() == label)
				return button;
			if (wxButton* found = FindButton(*child, label))
				return found;
		}
		return nullptr;
	}

	wxString Text(DirPickerPanel& picker)
	{
		return picker.GetPicker()->GetTextCtrl()->GetValue();
	}

	// The answer that agrees to create the folder in both questions, the one on apply and the one
	// from "Open in Explorer"; wxID_CANCEL declines.
	const int createButton = 4998;

	class DirPickerTest : public SettingsPageTest
	{
	protected:
		void SetUp() override
		{
			SettingsPageTest::SetUp();
			opened.clear();
			// Replaced for each test so that the folder is noted down and no file manager starts
			// on the machine running the tests.
			openFolderInBrowser = RecordOpened;
		}
		// Both sides of a comparison go through PathNormalizeDir, so two spellings of the same
		// folder count as equal.
		wxString DefaultBios() const { return PathNormalizeDir(AppSettings::DefaultFolderPath(FolderId_Bios)); }
		// Clicks the inner check box as a user would, so the picker's own handlers run. The box
		// must be ticked beforehand, since a click on a clear one would tick it and fail the
		// assertion.
		static void Untick(DirPickerPanel& picker)
		{
			ClickOn(picker.GetUseDefaultBox()->GetCheckBox(), true);
			ASSERT_FALSE(picker.GetUseDefaultBox()->GetValue());
		}
		Watchdog watchdog{120, "folder picker test"};
	};
}

TEST_F(DirPickerTest, UseDefaultShowsTheDefaultDisabledAndUntickingKeepsThePathWithTheFlagCleared)
{
	auto* dialog = new PageHostDialog<BiosPicker>;
	ShowAndSettle(*dialog);
	BiosPicker& picker = *dialog->First();
	EXPECT_FALSE(dialog->FindWindow(wxID_APPLY)->IsEnabled()) << "loading the folder is no change";
	ASSERT_TRUE(picker.GetUseDefaultBox()->GetValue());
	EXPECT_FALSE(picker.GetPicker()->IsEnabled());
	EXPECT_EQ(DefaultBios(), Text(picker));
	// Enabling a panel normally enables what is in it. The picker must stay disabled through this
	// round trip as long as the box is ticked.
	picker.Enable(false);
	picker.Enable(true);
	EXPECT_FALSE(picker.GetPicker()->IsEnabled()) << "the box still rules the picker";

	// Changed behind the open dialog. With the box ticked, the apply must replace this folder with
	// the default one, which the comparison after it confirms.
	appSettings.Folders.Bios = wxDirName(L"/elsewhere");
	{
		ModalAnswerer answerer({createButton});
		EXPECT_TRUE(dialog->GetApplyState().ApplyPages());
		ASSERT_EQ(1u, answerer.Dialogs().size()) << "the default folder did not exist yet";
		EXPECT_EQ("Create folder?", answerer.Dialogs()[0].title);
	}
	EXPECT_TRUE(wxDirExists(DefaultBios()));
	EXPECT_TRUE(appSettings.Folders.UsesDefault(FolderId_Bios));
	EXPECT_EQ(DefaultBios(), PathNormalizeDir(appSettings.Folders.Bios));

	Untick(picker);
	EXPECT_TRUE(picker.GetPicker()->IsEnabled());
	EXPECT_TRUE(dialog->FindWindow(wxID_APPLY)->IsEnabled());
	EXPECT_EQ(DefaultBios(), Text(picker));
	// No dialog is answered here because the first apply has already created the folder, so there
	// is nothing left to ask.
	EXPECT_TRUE(dialog->GetApplyState().ApplyPages());
	EXPECT_FALSE(appSettings.Folders.UsesDefault(FolderId_Bios));
	EXPECT_EQ(DefaultBios(), PathNormalizeDir(appSettings.Folders.Bios));
	dialog->Destroy();
}

TEST_F(DirPickerTest, AMissingFolderIsCreatedOnRequestAndAnyOtherAnswerOrFailureRefuses)
{
	const std::string file = home.File("plain.txt");
	// The single byte lets each case check at its end that trying to create a folder beneath this
	// file left the file alone.
	WriteBytesFile(file, {'x'});
	struct Case
	{
		const char* name;
		std::string typed;
		// Used up in the order the dialogs appear: first the reply to "Create folder?", then,
		// where the apply is refused, wxID_OK for the alert. A remembered reply needs none because
		// no dialog comes up.
		std::vector<int> answers;
		bool remembered;  // "CreateNewFolder" answered before
		bool stored;
		const char* reason; // in the refusal's alert; null: the default text
	} const cases[] = {
		{"declined", home.File("declined/a/b"), {wxID_CANCEL, wxID_OK}, false, false, nullptr},
		{"created with its parents", home.File("made/a/b"), {createButton}, false, true, nullptr},
		{"remembered", home.File("remembered/a"), {}, true, true, nullptr},
		{"empty text", "", {createButton, wxID_OK}, false, false, "No such file or directory"},
		{"through a file", file + "/sub", {createButton, wxID_OK}, false, false,
			"plain.txt/sub' cannot be created: Not a directory"},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.name);
		// The case before may have stored its folder.
		appSettings.Folders.SetUsesDefault(FolderId_Bios, true);
		// Setting the flag alone would leave the folder of the previous case in place; resolving
		// the defaults afterwards puts the default path back.
		appSettings.Folders.ResolveDefaults();
		auto* dialog = new PageHostDialog<GatePage, BiosPicker>;
		ShowAndSettle(*dialog);
		BiosPicker& picker = *dialog->Second();
		// The picker is on the second page, behind GatePage, and has to be in front to be clicked
		// and typed into. Page 0 is selected again before the apply, so that a refusal visibly
		// brings page 1 forward and a success leaves page 0 where it is.
		dialog->GetListbook()->SetSelection(1);
		PumpFor(50);
		Untick(picker);
		if (c.typed.empty())
			picker.GetPicker()->GetTextCtrl()->ChangeValue(wxString());
		else
			TypeInto(*picker.GetPicker()->GetTextCtrl(), c.typed);
		ASSERT_EQ(wxString::FromUTF8(c.typed), Text(picker));
		dialog->GetListbook()->SetSelection(0);
		PumpFor(50);
		if (c.remembered)
		{
			// The stored reply takes the place of the question, so the folder is created without a
			// dialog. The entry is deleted at the end of the case, or the following ones would not
			// be asked either.
			CurrentIniConfig()->Write(L"/PopupDisablers/CreateNewFolder", L"disabled,Create");
			CurrentIniConfig()->Flush();
		}
		// A copy from before the apply, to prove that a refused apply leaves the folder as it was.
		const wxDirName before = appSettings.Folders.Bios;

		ModalAnswerer answerer(c.answers);
		EXPECT_EQ(c.stored, dialog->GetApplyState().ApplyPages());
		const std::vector<ModalAnswerer::Seen>& seen = answerer.Dialogs();
		if (c.remembered)
			EXPECT_TRUE(seen.empty());
		else
		{
			ASSERT_GE(seen.size(), 1u);
			EXPECT_EQ("Create folder?", seen[0].title);
			EXPECT_NE(std::string::npos, seen[0].text.find("Should Orvex try to create it?")) << seen[0].text;
		}
		if (c.stored)
		{
			EXPECT_TRUE(wxDirExists(wxString::FromUTF8(c.typed)));
			EXPECT_EQ(wxString::FromUTF8(c.typed), PathNormalizeDir(appSettings.Folders.Bios));
			EXPECT_FALSE(appSettings.Folders.UsesDefault(FolderId_Bios));
			EXPECT_EQ(0, dialog->GetListbook()->GetSelection());
		}
		else
		{
			// A refusal shows two dialogs, the question and then the alert. Asserting the count
			// first protects the access to seen[1].
			ASSERT_EQ(2u, seen.size());
			EXPECT_EQ("Cannot apply settings...", seen[1].title);
			const std::string expected = c.reason ? c.reason : "Cannot apply new settings, one of the settings is invalid.";
			EXPECT_NE(std::string::npos, seen[1].text.find(expected)) << seen[1].text;
			EXPECT_EQ(before, appSettings.Folders.Bios);
			// The box is unticked on screen, but the flag in the settings must still be set: a
			// refused apply stores neither half of the change.
			EXPECT_TRUE(appSettings.Folders.UsesDefault(FolderId_Bios));
			EXPECT_EQ(1, dialog->GetListbook()->GetSelection()) << "the picker's page comes to the front";
			// For the empty text there is no path whose absence could be checked.
			if (!c.typed.empty())
			{
				EXPECT_FALSE(wxDirExists(wxString::FromUTF8(c.typed)));
			}
		}
		EXPECT_EQ("x", ReadTextFile(file));
		dialog->Destroy();
		PumpFor(20);
		CurrentIniConfig()->DeleteEntry(L"/PopupDisablers/CreateNewFolder");
	}
}

TEST_F(DirPickerTest, ARelativePathIsStoredAsTypedAndShownAgainstTheProgramFolder)
{
	// The program folder and the working folder are kept apart, and "relbios" exists only under
	// the working folder. The existence check therefore finds it and asks nothing, while the
	// displayed path is built on the program folder.
	programFolderOverride = wxDirName(wxString::FromUTF8(home.File("program")));
	ASSERT_TRUE(wxDirName(wxString::FromUTF8(home.File("work/relbios"))).MakeTree());
	ASSERT_TRUE(wxSetWorkingDirectory(wxString::FromUTF8(home.File("work"))));
	auto* dialog = new PageHostDialog<BiosPicker>;
	ShowAndSettle(*dialog);
	BiosPicker& picker = *dialog->First();
	Untick(picker);
	TypeInto(*picker.GetPicker()->GetTextCtrl(), "relbios");
	{
		// Would decline a creation question if one came up, so the apply could not pass by
		// creating the folder.
		ModalAnswerer answerer({wxID_CANCEL});
		EXPECT_TRUE(dialog->GetApplyState().ApplyPages());
		EXPECT_TRUE(answerer.Dialogs().empty());
	}
	EXPECT_TRUE(appSettings.Folders.Bios.IsRelative());
	EXPECT_EQ(L"relbios", appSettings.Folders.Bios.ToPathString());
	// This folder is never created: the displayed path is a matter of joining names and does not
	// require the folder to exist.
	const wxString shown = PathNormalizeDir(wxDirName(wxString::FromUTF8(home.File("program/relbios"))));
	EXPECT_EQ(shown, GetNormalizedConfigFolder(FolderId_Bios));
	EXPECT_EQ(shown, Text(picker)) << "reloaded after the apply";
	dialog->Destroy();
}

TEST_F(DirPickerTest, APlainPickerStoresNoUseDefaultFlag)
{
	// The flag has to be set at the start, or finding it cleared after the apply would prove
	// nothing.
	ASSERT_TRUE(appSettings.Folders.UsesDefault(FolderId_Logs));
	auto* dialog = new PageHostDialog<PlainLogsPicker>;
	ShowAndSettle(*dialog);
	PlainLogsPicker& picker = *dialog->First();
	EXPECT_EQ(nullptr, picker.GetUseDefaultBox());
	EXPECT_TRUE(picker.GetPicker()->IsEnabled());
	EXPECT_EQ(PathNormalizeDir(AppSettings::DefaultFolderPath(FolderId_Logs)), Text(picker));
	EXPECT_TRUE(dialog->GetApplyState().ApplyPages());
	EXPECT_FALSE(appSettings.Folders.UsesDefault(FolderId_Logs));
	dialog->Destroy();
}

TEST_F(DirPickerTest, OpenInExplorerOpensAnExistingFolderAndOffersToCreateAMissingOne)
{
	auto* dialog = new PageHostDialog<BiosPicker>;
	ShowAndSettle(*dialog);
	BiosPicker& picker = *dialog->First();
	Untick(picker);
	wxButton* explore = FindButton(picker, L"Open in Explorer");
	ASSERT_NE(nullptr, explore);
	struct Case
	{
		const char* name;
		std::string folder;
		bool exists;
		int answer;
		bool opened;
	} const cases[] = {
		{"existing", home.Path(), true, wxID_CANCEL, true},
		{"missing, cancelled", home.File("not/there"), false, wxID_CANCEL, false},
		{"missing, created", home.File("made/here"), false, createButton, true},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.name);
		opened.clear();
		picker.GetPicker()->GetTextCtrl()->ChangeValue(wxString::FromUTF8(c.folder));
		// In the existing case this answer stays unused, and the empty dialog list further down
		// confirms it.
		ModalAnswerer answerer({c.answer});
		ClickOn(*explore);
		if (!c.exists)
		{
			ASSERT_TRUE(PumpUntil([&] { return answerer.Dialogs().size() == 1; }));
		}
		if (c.opened)
		{
			EXPECT_TRUE(PumpUntil([&] { return !opened.empty(); }));
		}
		// Extra time for a dialog or an opened folder that should not appear. Without it the
		// checks for nothing having happened could pass too early.
		PumpFor(100);
		if (c.exists)
		{
			EXPECT_TRUE(answerer.Dialogs().empty());
		}
		else
		{
			EXPECT_EQ("Path does not exist", answerer.Dialogs()[0].title);
			EXPECT_NE(std::string::npos, answerer.Dialogs()[0].text.find(c.folder)) << answerer.Dialogs()[0].text;
		}
		// In this table a folder is opened exactly when it exists afterwards: it was there
		// already, or it was created, while the cancelled one stays absent.
		EXPECT_EQ(c.opened, wxDirExists(wxString::FromUTF8(c.folder)));
		EXPECT_EQ(c.opened ? std::vector<std::string>{c.folder} : std::vector<std::string>{}, opened);
	}
	// Cancelling must not leave the parent folder of "not/there" behind either.
	EXPECT_FALSE(wxDirExists(wxString::FromUTF8(home.File("not"))));
	dialog->Destroy();
}

TEST_F(DirPickerTest, ScreenshotsOfBothVariants)
{
	auto* labelled = new PageHostDialog<BiosPicker>;
	ShowAndSettle(*labelled);
	ScreenshotOf(*labelled, "dir-picker-labelled");
	labelled->Destroy();
	auto* plain = new PageHostDialog<PlainLogsPicker>;
	ShowAndSettle(*plain);
	ScreenshotOf(*plain, "dir-picker-plain");
	plain->Destroy();
}

// Popups the user can switch off: the button names and their lookup, the replay of a
// remembered answer from "PopupDisablers" in a real settings file, the check box that
// remembers one (and what it writes to disk), its tool tips, and popups without a file.
#include "GuiHarness.h"

#include "gui/AppConfig.h"
#include "gui/CheckedControls.h"
#include "gui/MessageBoxes.h"

#include "TempDir.h"
#include "TestFiles.h"

#include <gtest/gtest.h>

#include <wx/checkbox.h>
#include <wx/image.h>

#include <fstream>

namespace
{
	const char* const Key = "Test.Confirm";

	CheckBoxWithSubtext* FindDisabler(wxWindow& window)
	{
		for (wxWindow* child : window.GetChildren())
			if (auto* box = dynamic_cast<CheckBoxWithSubtext*>(child))
				return box;
		return nullptr;
	}

	std::string WithoutBlanks(const wxString& text)
	{
		std::string out;
		for (char c : text.utf8_string())
			if (c != ' ' && c != '\n')
				out += c;
		return out;
	}

	// A settings file in a home folder of the test's own, opened as the program opens it.
	class PopupDisablersTest : public ::testing::Test
	{
	protected:
		void SetUp() override
		{
			setenv("HOME", home.Path().c_str(), 1);
			setenv("XDG_DATA_HOME", (home.Path() + "/data").c_str(), 1);
			setenv("XDG_CONFIG_HOME", (home.Path() + "/config").c_str(), 1);
			ASSERT_TRUE(wxDirName(wxString::FromUTF8(home.Path() + "/data/orvex/inis")).MakeTree());
		}
		void TearDown() override
		{
			CloseIniConfig();
			appSettings = AppSettings();
		}

		std::string SettingsFile() const { return home.Path() + "/data/orvex/inis/orvex.ini"; }

		// Opens a settings file whose disabler group holds the entry (none for null).
		void OpenSettings(const char* entry)
		{
			CloseIniConfig();
			std::string text;
			if (entry)
				text = std::string("[PopupDisablers]\n") + Key + "=" + entry + "\n";
			WriteBytesFile(SettingsFile(), std::vector<uint8_t>(text.begin(), text.end()));
			SwitchSettingsFolder(false);
		}

		// The entry as the file on disk holds it now; "(none)" when it is missing.
		std::string EntryOnDisk() const
		{
			std::ifstream in(SettingsFile());
			bool inside = false;
			for (std::string line; std::getline(in, line);)
			{
				if (!line.empty() && line[0] == '[')
					inside = line == "[PopupDisablers]";
				else if (inside && line.rfind(std::string(Key) + "=", 0) == 0)
					return line.substr(std::string(Key).size() + 1);
			}
			return "(none)";
		}

		// A popup body as the callers build it, run through the disabler.
		static int Confirm(const MessageBoxButtons& buttons)
		{
			wxDialogWithHelpers* dialog = new wxDialogWithHelpers(nullptr, L"Confirm", DialogStyleOptions());
			dialog->GetSizer()->Add(dialog->AddHeading(L"Really do it?"), wxSizerFlags().Expand().Border(wxALL, 4));
			const int result = RunDisablableConfirmation(*dialog, buttons, wxString::FromUTF8(Key));
			dialog->Destroy();
			return result;
		}

		TempDir home;
	};
}

TEST(ConfirmationNamesTest, ButtonsHaveTheirNamesAndAreFoundByThem)
{
	const MessageBoxButtons custom = MessageBoxButtons().Custom(L"Create").Cancel();
	struct Case
	{
		int id;
		const char* name;
	};
	const Case names[] = {{wxID_CLOSE, "close"}, {wxID_OK, "ok"}, {wxID_CANCEL, "cancel"}, {wxID_APPLY, "apply"},
		{wxID_YES, "yes"}, {wxID_NO, "no"}, {wxID_RESET, "reset"}, {wxID_YESTOALL, "yestoall"}, {wxID_NOTOALL, "notoall"},
		{wxID_ABORT, "abort"}, {wxID_RETRY, "retry"}, {wxID_IGNORE, "ignore"}, {4998, "Create"}, {4999, "Create"},
		{5000, ""}, {5200, ""}};
	for (const Case& c : names)
		EXPECT_EQ(ConfirmationButtonNames(c.id, custom).utf8_string(), c.name) << c.id;

	const MessageBoxButtons all = MessageBoxButtons().OKCancel().YesNo().AllowToAll().Apply().Abort().Retry().Ignore().Reset().Close();
	for (const char* name : {"ok", "cancel", "apply", "yes", "no", "yestoall", "notoall", "abort", "retry", "ignore", "reset"})
		EXPECT_EQ(ConfirmationButtonNames(ButtonIdFromName(all, name), all).utf8_string(), name);
	EXPECT_EQ(ButtonIdFromName(all, "close"), wxID_NONE) << "close is never replayed";
	EXPECT_EQ(ButtonIdFromName(all, "OK"), wxID_NONE) << "names compare case-sensitively";
	EXPECT_EQ(ButtonIdFromName(all, ""), wxID_ANY);
	EXPECT_EQ(ButtonIdFromName(MessageBoxButtons().YesNo(), "yestoall"), wxID_NONE) << "to all needs AllowToAll";
	EXPECT_EQ(ButtonIdFromName(MessageBoxButtons().AllowToAll(), "yestoall"), wxID_NONE) << "and its base button";
	EXPECT_EQ(ButtonIdFromName(custom, "Create"), wxID_ANY);
	EXPECT_EQ(ButtonIdFromName(custom, "cancel"), wxID_CANCEL);

	EXPECT_TRUE(MessageBoxButtons().OK() == MessageBoxButtons().OK().Custom(L"x")) << "the label is not compared";
	EXPECT_FALSE(MessageBoxButtons().OK() == MessageBoxButtons().OK().Close());
}

TEST_F(PopupDisablersTest, RememberedEntriesReplayOrShowThePopup)
{
	const MessageBoxButtons ok = MessageBoxButtons().OK();
	const MessageBoxButtons okCancel = MessageBoxButtons().OKCancel();
	struct Case
	{
		const char* entry; // null: no entry
		MessageBoxButtons buttons;
		int result;
		bool shown;
	};
	const Case cases[] = {
		{"DISABLED,OK", ok, wxID_OK, false},
		{"disabled", ok, wxID_CANCEL, true},
		{"off,cancel", okCancel, wxID_CANCEL, false},
		{"no,cancel", okCancel, wxID_CANCEL, false},
		{"disabled,yes", okCancel, wxID_NONE, false},
		{"disabled,", ok, wxID_CANCEL, true},
		{"enabled", okCancel, wxID_CANCEL, true},
		{nullptr, okCancel, wxID_CANCEL, true},
		// A remembered custom label in lower case names the custom button (-1), so the popup
		// shows again; one with a capital matches nothing after lower-casing.
		{"disabled,create", MessageBoxButtons().Custom(L"create").Cancel(), wxID_CANCEL, true},
		{"disabled,Create", MessageBoxButtons().Custom(L"Create").Cancel(), wxID_NONE, false},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.entry ? c.entry : "(none)");
		OpenSettings(c.entry);
		const std::string before = EntryOnDisk();
		ModalAnswerer answerer({wxID_CANCEL});
		EXPECT_EQ(Confirm(c.buttons), c.result);
		EXPECT_EQ(answerer.Dialogs().size(), c.shown ? 1u : 0u);
		CloseIniConfig();
		// Unticked, nothing is written: not even "enabled" for a missing entry.
		EXPECT_EQ(EntryOnDisk(), before);
	}
}

TEST_F(PopupDisablersTest, ATickedBoxRemembersThePressedButtonOnDiskAtOnce)
{
	OpenSettings(nullptr);
	std::string tip;
	bool blank = true;
	ModalInspector inspector([&](wxDialog& dialog) {
		CheckBoxWithSubtext* box = FindDisabler(dialog);
		if (!box)
			return wxID_CANCEL;
		EXPECT_EQ(box->GetCheckBox().GetLabel(), L"Do not show this dialog again.");
		tip = WithoutBlanks(box->GetCheckBox().GetToolTipText());
		box->SetValue(true);
		const wxImage shot = CaptureWindow(dialog);
		SaveScreenshot(shot, "PopupDisablerTicked");
		blank = IsBlank(shot);
		return wxID_OK;
	});
	EXPECT_EQ(Confirm(MessageBoxButtons().OK()), wxID_OK);
	EXPECT_EQ(inspector.Count(), 1);
	EXPECT_FALSE(blank);
	EXPECT_EQ(tip, WithoutBlanks(L"The popup will not be shown again.  This setting can be undone from the settings panels."));
	// Flushed before the popup returned, with the configuration still open.
	EXPECT_EQ(EntryOnDisk(), "disabled,ok");

	// From now on it answers OK without showing.
	ModalAnswerer answerer({wxID_CANCEL});
	EXPECT_EQ(Confirm(MessageBoxButtons().OK()), wxID_OK);
	EXPECT_TRUE(answerer.Dialogs().empty());
}

TEST_F(PopupDisablersTest, ASetWithMoreThanOKTellsThatTheAnswerIsReused)
{
	OpenSettings(nullptr);
	std::string tip;
	ModalInspector inspector([&](wxDialog& dialog) {
		if (CheckBoxWithSubtext* box = FindDisabler(dialog))
			tip = WithoutBlanks(box->GetCheckBox().GetToolTipText());
		return wxID_CANCEL;
	});
	EXPECT_EQ(Confirm(MessageBoxButtons().OKCancel()), wxID_CANCEL);
	EXPECT_EQ(tip, WithoutBlanks(L"Disables this popup and whatever response you select here will be automatically used from now on."));
}

TEST_F(PopupDisablersTest, AClosedWindowIsNotRememberedEvenWhenTicked)
{
	OpenSettings(nullptr);
	ModalInspector inspector([&](wxDialog& dialog) {
		if (CheckBoxWithSubtext* box = FindDisabler(dialog))
			box->SetValue(true);
		return wxID_NONE; // no button has it, as when the window is closed some other way
	});
	EXPECT_EQ(Confirm(MessageBoxButtons().OKCancel()), wxID_NONE);
	EXPECT_EQ(EntryOnDisk(), "(none)");
}

TEST_F(PopupDisablersTest, WithoutASettingsFileThereIsNoBoxAndNothingIsStored)
{
	CloseIniConfig();
	bool hadBox = true;
	ModalInspector inspector([&](wxDialog& dialog) {
		hadBox = FindDisabler(dialog) != nullptr;
		return wxID_OK;
	});
	EXPECT_EQ(Confirm(MessageBoxButtons().OKCancel()), wxID_OK);
	EXPECT_EQ(inspector.Count(), 1);
	EXPECT_FALSE(hadBox);
	EXPECT_FALSE(wxFileExists(wxString::FromUTF8(SettingsFile())));
}

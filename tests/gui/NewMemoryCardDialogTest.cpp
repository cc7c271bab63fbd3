// The create-card dialog on a real card folder: the sizes it writes, the slot's default name
// for an empty one, Cancel, a file already at the path, and a full disk.
#include "McdFixture.h"

#include "FileSizeLimit.h"
#include "Watchdog.h"
#include "gui/CheckedControls.h"
#include "gui/NewMemoryCardDialog.h"

#include <wx/button.h>
#include <wx/radiobut.h>

namespace
{
	// Cancels the dialog once armed and no box is open over it any more: after a No or an alert
	// the dialog stays open for another choice, and the user cancels then.
	class CancelWhenAlone : public wxTimer
	{
	public:
		CancelWhenAlone() { Start(20); }
		void Notify() override
		{
			if (!dialog || !armed || !dialog->IsModal())
				return;
			for (wxWindow* window : wxTopLevelWindows)
			{
				auto* other = dynamic_cast<wxDialog*>(window);
				if (other && other != dialog && other->IsModal())
					return;
			}
			armed = false;
			dialog->EndModal(wxID_CANCEL);
		}
		NewMemoryCardDialog* dialog = nullptr;
		bool armed = false;
	};

	// The dialogs here all have the button pressed.
	int PressLater(wxDialog& dialog, int id)
	{
		EXPECT_NE(nullptr, dynamic_cast<wxButton*>(dialog.FindWindow(id)));
		return PressButtonLater(dialog, id);
	}

	class NewMemoryCardDialogTest : public McdTest
	{
	protected:
		// Runs the dialog for the slot; the inspection answers each modal window (the dialog
		// first, then any box it shows).
		int RunDialog(int slot, const std::function<int(wxDialog&)>& inspect, const wxString& name = wxString())
		{
			ModalInspector inspector(inspect);
			NewMemoryCardDialog dialog(nullptr, slot, wxDirName(wxString::FromUTF8(folder)), name);
			return dialog.ShowModal();
		}
		// Picks the size item and presses "Create"; boxes shown then get the answer.
		std::function<int(wxDialog&)> CreateWith(int sizeItem, int boxAnswer = wxID_OK)
		{
			return [=](wxDialog& dialog) {
				auto* create = dynamic_cast<NewMemoryCardDialog*>(&dialog);
				if (!create)
				{
					seen.push_back(dialog.GetTitle().utf8_string());
					return boxAnswer;
				}
				ClickOn(*create->GetSizeChoice()->GetButton(sizeItem), true);
				return PressLater(dialog, wxID_OK);
			};
		}
		std::vector<std::string> seen; // the boxes' titles
	};

	struct SizeCase
	{
		int item;
		size_t bytes;
	};
	const SizeCase sizeCases[] = {{0, 8650752}, {1, 17301504}, {2, 34603008}, {3, 69206016}};
}

TEST_F(NewMemoryCardDialogTest, EachSizeWritesItsMegabytesOfErasedFlash)
{
	Watchdog watchdog(120, "the create-card dialog");
	for (const SizeCase& size : sizeCases)
	{
		SCOPED_TRACE(size.item);
		remove(CardPath(0).c_str());
		EXPECT_EQ(wxID_OK, RunDialog(0, CreateWith(size.item)));
		const std::vector<u8> card = ReadBytesFile(CardPath(0));
		EXPECT_EQ(size.bytes, card.size());
		EXPECT_TRUE(AllBytesAre(card, 0xff));
		EXPECT_EQ(std::vector<std::string>{McdDefaultFileName(0).utf8_string()}, FolderNames()) << "no temporary file left";
	}
	EXPECT_TRUE(seen.empty());
}

TEST_F(NewMemoryCardDialogTest, AnEmptyNameIsTheSlotsConfiguredNameAndTheFirstSizeIsChosen)
{
	Watchdog watchdog(60, "the create-card dialog");
	EXPECT_EQ(wxID_OK, RunDialog(6, [](wxDialog&) { return int(wxID_OK); }));
	EXPECT_EQ(std::vector<std::string>{"Mcd-Multitap2-Slot03.ps2"}, FolderNames());
	EXPECT_EQ(8650752u, ReadBytesFile(CardPath(6)).size());
}

TEST_F(NewMemoryCardDialogTest, ADialogWithoutAFolderTakesTheConfiguredOne)
{
	NewMemoryCardDialog dialog(nullptr, 1, wxDirName(), wxString());
	EXPECT_EQ(CardPath(1), dialog.CardPath().utf8_string());
	dialog.Destroy();
}

TEST_F(NewMemoryCardDialogTest, CancelWritesNothing)
{
	Watchdog watchdog(60, "the create-card dialog");
	EXPECT_EQ(wxID_CANCEL, RunDialog(0, [](wxDialog&) { return int(wxID_CANCEL); }));
	EXPECT_TRUE(FolderNames().empty());
}

TEST_F(NewMemoryCardDialogTest, AFileAtThePathIsReplacedOnlyAfterYes)
{
	Watchdog watchdog(60, "the create-card dialog");
	// Too short to list as a card, but it may hold saves.
	const std::vector<u8> truncated = FormattedCard(0x83fff, 3);
	struct Case
	{
		int answer;
		bool replaced;
	};
	for (const Case& test : {Case{wxID_NO, false}, Case{wxID_YES, true}})
	{
		SCOPED_TRACE(test.answer);
		WriteCard(0, truncated);
		CancelWhenAlone cancel;
		int questions = 0;
		const int result = RunDialog(0, [&](wxDialog& dialog) {
			if (auto* create = dynamic_cast<NewMemoryCardDialog*>(&dialog))
			{
				cancel.dialog = create;
				return PressLater(dialog, wxID_OK);
			}
			++questions;
			EXPECT_NE(std::string::npos, dialog.GetTitle().utf8_string().find("Replace")) << dialog.GetTitle();
			cancel.armed = test.answer == wxID_NO;
			return test.answer;
		});
		EXPECT_EQ(1, questions);
		EXPECT_EQ(test.replaced ? wxID_OK : wxID_CANCEL, result);
		const std::vector<u8> card = ReadBytesFile(CardPath(0));
		if (test.replaced)
			EXPECT_TRUE(card.size() == 8650752 && AllBytesAre(card, 0xff));
		else
			EXPECT_TRUE(card == truncated);
		EXPECT_EQ(1u, FolderNames().size());
	}
}

TEST_F(NewMemoryCardDialogTest, AFullDiskShowsTheAlertAndLeavesNoNewFileAndTheOldOneWhole)
{
	Watchdog watchdog(60, "the create-card dialog");
	const std::vector<u8> old = FormattedCard(0x84000, 4);
	WriteCard(1, old);
	FileSizeLimit limit(1 << 20);
	for (int slot : {0, 1})
	{
		SCOPED_TRACE(slot);
		seen.clear();
		CancelWhenAlone cancel;
		const int result = RunDialog(slot, [&](wxDialog& dialog) {
			if (auto* create = dynamic_cast<NewMemoryCardDialog*>(&dialog))
			{
				cancel.dialog = create;
				return PressLater(dialog, wxID_OK);
			}
			seen.push_back(dialog.GetTitle().utf8_string());
			// For the old card the replace question comes first; the alert leaves the dialog open.
			const bool question = slot == 1 && seen.size() == 1;
			cancel.armed = !question;
			return int(question ? wxID_YES : wxID_OK);
		});
		EXPECT_EQ(wxID_CANCEL, result);
		ASSERT_FALSE(seen.empty());
		EXPECT_EQ("memory card creation error", seen.back());
	}
	EXPECT_FALSE(CardExists(0));
	EXPECT_TRUE(ReadBytesFile(CardPath(1)) == old);
	EXPECT_EQ(std::vector<std::string>{McdDefaultFileName(1).utf8_string()}, FolderNames());
}

TEST_F(NewMemoryCardDialogTest, ShowsThePathTheSizesAndTheButtons)
{
	NewMemoryCardDialog dialog(nullptr, 0, wxDirName(wxString::FromUTF8(folder)), wxString());
	ShowAndSettle(dialog);
	CheckScreenshot(dialog, "create-card");
	dialog.Hide();
}

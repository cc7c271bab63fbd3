// The memory-card manager on a real card folder and the real settings file: how card files are
// read, which slots the rows show for each multitap choice, the table's cells and colours, the
// buttons and the row menu, card drops (copy, swap, move, a full disk, a failed rename), the
// dragged slot's data, the options, and the machine closed around every change of a card.
#include "McdFixture.h"

#include "AppCoreFixture.h"
#include "ConsoleCapture.h"
#include "FileSizeLimit.h"
#include "SysPathsEdit.h"
#include "Watchdog.h"
#include "gui/AppCoreThread.h"
#include "gui/CheckedControls.h"
#include "gui/McdConfigDialog.h"
#include "gui/McdListPanels.h"
#include "gui/NewMemoryCardDialog.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/frame.h>
#include <wx/menu.h>
#include <wx/radiobut.h>
#include <wx/uiaction.h>
#include <wx/weakref.h>

namespace
{
	// Eight times CARD_MB_BYTES: 8 * 0x108000 = 0x840000.
	const size_t CARD_8MB = 0x840000;

	// A real click into the row's first cell.
	void ClickRow(wxListView& view, int row, bool right = false)
	{
		// The row's rectangle is relative to the list, while the simulated mouse needs screen
		// coordinates. Going through a point three pixels away makes the pointer move even when it
		// already rests on the target. The pumps let each step arrive before the next. A row
		// without a rectangle ends this helper, but not the calling test.
		wxRect rect;
		ASSERT_TRUE(view.GetItemRect(row, rect)) << row;
		const wxPoint at = view.ClientToScreen(wxPoint(rect.x + 12, rect.y + rect.height / 2));
		wxUIActionSimulator mouse;
		mouse.MouseMove(at + wxPoint(3, 3));
		PumpFor(20);
		mouse.MouseMove(at);
		PumpFor(30);
		mouse.MouseClick(right ? wxMOUSE_BTN_RIGHT : wxMOUSE_BTN_LEFT);
		PumpFor(60);
	}

	// The middle of the row's first cell where a drop target meets it: the list's inner window,
	// below the column headings.
	wxWindow& InnerWindow(wxListView& view)
	{
		// The headings lie on top; the rows' window is the lowest child.
		wxWindow* lowest = nullptr;
		// Positions are relative to the list, so the child with the largest y is the one below the
		// headings. Without children the failure is recorded and the list itself is returned, so
		// callers still get a valid reference.
		for (wxWindow* child : view.GetChildren())
			if (!lowest || child->GetPosition().y > lowest->GetPosition().y)
				lowest = child;
		if (!lowest)
			ADD_FAILURE() << "the list has no inner window";
		return lowest ? *lowest : view;
	}

	wxPoint DropPoint(wxListView& view, int row)
	{
		// The rectangle is in the list's coordinates, and a drop target gets points relative to
		// the inner window. Going through screen coordinates takes out the height of the headings.
		// Without that, a point could fall on a lower row than the one meant.
		wxRect rect;
		EXPECT_TRUE(view.GetItemRect(row, rect)) << row;
		wxWindow& inner = InnerWindow(view);
		return inner.ScreenToClient(view.ClientToScreen(wxPoint(rect.x + 10, rect.y + rect.height / 2)));
	}

	// Tests drive the manager through its real dialog, and reach its page, table and drop target
	// through short accessors. These accessors need an open manager: they follow the dialog
	// pointer without a check.
	class McdManagerTest : public McdTest
	{
	protected:
		void TearDown() override
		{
			// Some tests replace the rename function. Putting it back here covers a test that a
			// failed assertion left before its own restore.
			mcdRenameFile = savedRename;
			McdTest::TearDown();
		}

		// The manager, shown and settled with its list read.
		McdConfigDialog& OpenManager()
		{
			dialog = new McdConfigDialog;
			ShowAndSettle(*dialog);
			PumpFor(50);
			return *dialog;
		}
		McdSimpleListPanel& Page() const { return *dialog->GetListPanel(); }
		// The casts in these two accessors are unchecked. They rely on the page's list being a
		// McdListView and on its drop target being a CardSlotDropTarget or a class derived from
		// it.
		McdListView& View() const { return static_cast<McdListView&>(*Page().GetListView()); }
		CardSlotDropTarget& Target() const { return static_cast<CardSlotDropTarget&>(*View().GetDropTarget()); }
		// Waits until the table reports the row as selected, since the click comes back as an
		// event. The buttons describe the selected row, so tests select one before they read a
		// label or press a button.
		void SelectRow(int row)
		{
			ClickRow(View(), row);
			ASSERT_TRUE(PumpUntil([&] { return View().GetFirstSelected() == row; })) << row;
		}
		// Drops the slot's card onto the other's as the drop target is given it.
		wxDragResult Drop(int from, int to, wxDragResult proposed)
		{
			// Goes past the dragging itself and hands over the two slot records directly.
			// Arguments are slot indexes, not row numbers, and the two differ when only port 2's
			// multitap is on.
			return Target().OnDropMcd(Page().GetCard(from), Page().GetCard(to), proposed);
		}
		std::string Status(int row) const { return View().GetItemText(row, 1).utf8_string(); }

		void CloseManager()
		{
			// The weak reference turns null once the dialog is gone, so closing after OK or
			// Cancel, or closing twice, does nothing here. The pump then lets a pending deletion
			// run.
			if (dialog)
				dialog->Destroy();
			PumpFor(20);
		}

		wxWeakRef<McdConfigDialog> dialog; // OK and Cancel destroy it
		// Initialised when the fixture is built, before a test body can swap the function.
		bool (*savedRename)(const wxString&, const wxString&, bool) = mcdRenameFile;
	};
}

// ----------------------------------------------------------------------------------------
// Reading a card file

TEST_F(McdManagerTest, ACardFileIsPresentFromItsMinimumLengthAndFormattedBySignature)
{
	struct Case
	{
		const char* what;
		int kind; // 0 a file of the bytes, 1 no file, 2 a folder of the card's name
		std::vector<u8> bytes;
		bool present, formatted, pathLine, truncated;
		u32 megabytes;
	};
	// The minimum length is 0x84000 bytes, so 0x83fff is one byte short and is refused despite its
	// signature. The minimum itself is half of CARD_MB_BYTES, so it is present with a size of 0
	// whole megabytes.
	const Case cases[] = {
		{"formatted 8 MB", 0, FormattedCard(CARD_8MB, 1), true, true, true, false, 8},
		{"one byte short", 0, FormattedCard(0x83fff, 2), false, false, true, true, 0},
		{"minimum, blank", 0, std::vector<u8>(0x84000, 0xff), true, false, true, false, 0},
		{"no file", 1, {}, false, false, false, false, 0},
		{"a folder", 2, {}, false, false, false, false, 0},
	};
	for (const Case& test : cases)
	{
		SCOPED_TRACE(test.what);
		const std::string path = CardPath(0);
		// The round before may have left a file or a folder under this name. Both calls are made
		// and their results ignored, because at least one of them has nothing to remove.
		remove(path.c_str());
		rmdir(path.c_str());
		if (test.kind == 0)
			WriteCard(0, test.bytes);
		else if (test.kind == 2)
			ASSERT_EQ(0, mkdir(path.c_str(), 0700));
		McdSlotInfo card;
		// Both flags start out true, so a false afterwards must have been written by the function
		// and can't be a leftover default.
		card.IsPresent = card.IsFormatted = true;
		ConsoleCapture console;
		const bool found = EnumerateMemoryCard(card, wxFileName(wxString::FromUTF8(path)));
		EXPECT_EQ(test.present, found);
		EXPECT_EQ(test.present, card.IsPresent);
		EXPECT_EQ(test.formatted, card.IsFormatted);
		// The path is logged for a file that was found, even a truncated one, but not when there
		// is no file or a folder has the name.
		EXPECT_EQ(test.pathLine, console.Contains(path));
		EXPECT_EQ(test.truncated, console.Contains("... MemoryCard appears to be truncated.  Ignoring."));
		if (!test.present)
			continue;
		EXPECT_EQ(test.megabytes, card.SizeInMB);
		EXPECT_EQ(path, card.Filename.GetFullPath().utf8_string());
		EXPECT_TRUE(card.DateModified.IsValid());
	}
}

// ----------------------------------------------------------------------------------------
// Rows

TEST_F(McdManagerTest, TheRowsShowTheSlotsOfTheMultitapsThatAreOn)
{
	struct Case
	{
		bool port1, port2;
		std::vector<std::string> slots; // the Slot column
	};
	// The first slot of each port is shown whatever the multitaps do. Port 1's multitap adds the
	// slots labelled 3 to 5 and port 2's adds 6 to 8, so with port 2 alone the labels jump from 2
	// to 6.
	const Case cases[] = {
		{false, false, {"1", "2"}},
		{true, false, {"1", "2", "3", "4", "5"}},
		{true, true, {"1", "2", "3", "4", "5", "6", "7", "8"}},
		{false, true, {"1", "2", "6", "7", "8"}},
	};
	// Cards only behind port 2's multitap: a row that showed a port-1 multitap slot would read
	// "Missing".
	for (int slot : {5, 6, 7})
		WriteCard(slot, FormattedCard(CARD_8MB, slot));
	for (const Case& test : cases)
	{
		SCOPED_TRACE(testing::Message() << test.port1 << test.port2);
		// The choice is stored before the manager opens, because each round reads the rows of a
		// freshly opened dialog.
		SetMultitaps(test.port1, test.port2);
		OpenManager();
		EXPECT_EQ(test.slots, Column(View(), 0));
		// With port 2's multitap on, the last row is slot index 7, which has a card. A table that
		// mapped rows straight to slots would look at index 4 in the fifth row and report it
		// missing.
		if (test.port2)
			EXPECT_EQ("Enabled", Status(View().GetItemCount() - 1));
		if (test.port2 && !test.port1)
			EXPECT_EQ((std::vector<std::string>{"Missing", "Missing", "Enabled", "Enabled", "Enabled"}), Column(View(), 1));
		CloseManager();
	}
}

TEST_F(McdManagerTest, AMultitapBoxChangesTheRowsAtOnceAndCancelLeavesTheSettings)
{
	// The whole file is kept as text, so the last check would notice a change to any setting and
	// not just to the multitap.
	const std::string before = SavedSettingsFile();
	OpenManager();
	ASSERT_EQ(2, View().GetItemCount());
	// The index counts ports from 0, so 1 is port 2's box.
	CheckBoxWithSubtext& port2 = *dialog->GetOptionsPanel()->GetMultitap(1);
	ClickOn(port2.GetCheckBox(), true);
	ASSERT_TRUE(port2.GetValue());
	EXPECT_TRUE(PumpUntil([&] { return View().GetItemCount() == 5; }));
	EXPECT_EQ((std::vector<std::string>{"1", "2", "6", "7", "8"}), Column(View(), 0));
	EXPECT_FALSE(appSettings.EmuCore.options.Get(EmuOption_MultitapPort1)) << "before Apply";
	ClickOn(*dialog->FindWindow(wxID_CANCEL));
	// Cancel may already have destroyed the dialog, so the null weak reference is tested before
	// the dialog is asked whether it is shown.
	EXPECT_TRUE(PumpUntil([&] { return !dialog || !dialog->IsShown(); }));
	EXPECT_FALSE(appSettings.EmuCore.options.Get(EmuOption_MultitapPort1));
	EXPECT_EQ(before, SavedSettingsFile());
}

TEST_F(McdManagerTest, ReopeningAfterACardWasDeletedOutsideShowsItMissing)
{
	WriteCard(0, FormattedCard(CARD_8MB, 3));
	OpenManager();
	EXPECT_EQ("Enabled", Status(0));
	// The same dialog is hidden and shown again, not built anew. The list therefore has to be read
	// on each showing for the deleted file to turn up as missing.
	dialog->Hide();
	ASSERT_EQ(0, remove(CardPath(0).c_str()));
	dialog->Show();
	PumpFor(50);
	EXPECT_EQ("Missing", Status(0));
}

// ----------------------------------------------------------------------------------------
// The table

namespace
{
	// Records of the test's making behind a table of its own.
	class CardList : public IMcdList
	{
	public:
		explicit CardList(int length) : length(length)
		{
			// Each record needs its own slot number, since the table's first column is taken from
			// the records and a default record doesn't name a slot.
			for (int slot = 0; slot < 8; ++slot)
				cards[slot].Slot = slot;
		}
		void RefreshMcds() const override { ++refreshes; }
		int GetLength() const override { return length; }
		McdSlotInfo& GetCard(int slot) override { return cards[slot]; }
		const McdSlotInfo& GetCard(int slot) const override { return cards[slot]; }
		wxDirName GetMcdPath() const override { return wxDirName(); }
		// Rows are mapped as if both multitaps were on, so the eight rows stand for the eight
		// slots in order.
		int GetRowSlot(int row) const override { return McdRowSlot(row, true, true); }

		int length;
		McdSlotInfo cards[8];
		mutable int refreshes = 0;
	};

	class McdListViewTest : public McdTest
	{
	protected:
		void SetUp() override
		{
			McdTest::SetUp();
			// The table gets a bare frame for a parent, so these tests involve neither the manager
			// nor card files. The frame owns the table and deletes it.
			frame = new wxFrame(nullptr, wxID_ANY, L"cards", wxDefaultPosition, wxSize(600, 300));
			view = new McdListView(frame);
			frame->Show();
			ASSERT_TRUE(PumpUntil([&] { return frame->IsShownOnScreen(); }));
		}
		void TearDown() override
		{
			// The pump lets the frame and its table be deleted while the list is still there. The
			// list is a member of the fixture and goes after TearDown.
			frame->Destroy();
			PumpFor(20);
			McdTest::TearDown();
		}
		// Paints of the table while the work runs and its invalidations are drawn.
		int PaintsDuring(const std::function<void()>& work)
		{
			// Paints still pending from earlier work are drained first, then the counters are
			// reset. Only then does the work run, and the second pump gives its invalidations time
			// to be drawn before the paints are read.
			PumpFor(100);
			TestApp().ResetEventCounts();
			work();
			PumpFor(150);
			return TestApp().EventsOfType(wxEVT_PAINT);
		}

		CardList list{8}; // outlives the table, which reads it until it goes
		wxFrame* frame;
		McdListView* view;
	};
}

TEST_F(McdListViewTest, AMissingCardReadsMissingAndNotAvailableInLightGrey)
{
	McdSlotInfo& present = list.cards[1];
	// This record has a size and a modification date but no creation date, which is why the last
	// cell of its row still reads "N/A".
	present.IsPresent = present.IsEnabled = present.IsFormatted = true;
	present.SizeInMB = 16;
	present.DateModified = wxDateTime(1, wxDateTime::Mar, 2024, 12, 0);
	list.cards[2].IsPresent = true; // present and disabled
	// A missing card's dates and size are not shown, whatever the record holds.
	list.cards[0].SizeInMB = 8;
	list.cards[0].DateModified = list.cards[0].DateCreated = wxDateTime::Now();
	view->SetInterface(&list);
	ASSERT_EQ(8, view->GetItemCount());

	const auto rows = RowTexts(*view);
	EXPECT_EQ((std::vector<std::string>{"1", "Missing", "N/A", "No", "N/A", "N/A"}), rows[0]);
	// %x follows the locale, so the expected date is formatted the same way here instead of being
	// written out.
	const std::string modified = wxDateTime(1, wxDateTime::Mar, 2024, 12, 0).Format(L"%x").utf8_string();
	EXPECT_EQ((std::vector<std::string>{"2", "Enabled", "16 MB", "Yes", modified, "N/A"}), rows[1]);
	EXPECT_EQ("Disabled", rows[2][1]);
	EXPECT_EQ("8", rows[7][0]);
	// A missing card's row has its own text colour, while a present card's row sets none and keeps
	// the colour of the control.
	EXPECT_EQ(*wxLIGHT_GREY, view->OnGetItemAttr(0)->GetTextColour());
	EXPECT_FALSE(view->OnGetItemAttr(1)->HasTextColour());
	EXPECT_EQ(-1, view->OnGetItemColumnImage(0, 0));
	EXPECT_EQ(-1, view->OnGetItemColumnImage(0, 3));
}

TEST_F(McdListViewTest, WithoutASourceTheTableHasNoRows)
{
	// A count set without a source gives no rows. Once a source is there, its own length decides,
	// and taking it away empties the table again.
	view->SetCardCount(5);
	EXPECT_EQ(0, view->GetItemCount());
	list.length = 5;
	view->SetInterface(&list);
	EXPECT_EQ(5, view->GetItemCount());
	view->SetInterface(nullptr);
	EXPECT_EQ(0, view->GetItemCount());
	EXPECT_EQ(nullptr, view->OnGetItemAttr(0));
}

TEST_F(McdListViewTest, TheDropRowIsWheatUntilTheDragLeavesAndTheSameRowTwiceRepaintsNothing)
{
	view->SetInterface(&list);
	// This target is driven directly and not handed to the table, which would take ownership of
	// it. It can therefore live on the stack.
	CardSlotDropTarget target(view);
	const wxPoint over = DropPoint(*view, 3);
	EXPECT_GT(PaintsDuring([&] { EXPECT_EQ(wxDragCopy, target.OnDragOver(over.x, over.y, wxDragCopy)); }), 0);
	EXPECT_EQ(3, view->GetTargetedItem());
	EXPECT_EQ(wxColour(L"Wheat"), view->OnGetItemAttr(3)->GetBackgroundColour());
	EXPECT_FALSE(view->OnGetItemAttr(2)->HasBackgroundColour());
	// Five pixels to the right is still row 3. The targeted row doesn't change, so nothing may be
	// invalidated even though the proposed result is now a move.
	EXPECT_EQ(0, PaintsDuring([&] { target.OnDragOver(over.x + 5, over.y, wxDragMove); }));
	target.OnLeave();
	EXPECT_EQ(-1, view->GetTargetedItem());
	EXPECT_FALSE(view->OnGetItemAttr(3)->HasBackgroundColour());
	// Below the last row there is nothing to drop on.
	const wxSize size = InnerWindow(*view).GetClientSize();
	EXPECT_EQ(wxDragNone, target.OnDragOver(size.x / 2, size.y - 2, wxDragCopy));
	EXPECT_FALSE(target.OnDrop(size.x / 2, size.y - 2));
	EXPECT_EQ(-1, view->GetTargetedItem());
}

// ----------------------------------------------------------------------------------------
// Buttons and the row menu

TEST_F(McdManagerTest, CreateOnAnEmptySlotWritesTheChosenSizeAndEnablesIt)
{
	Watchdog watchdog(60, "creating a card from the manager");
	// The slot starts out disabled, so an "Enabled" row at the end shows that creating the card
	// also enabled it.
	appSettings.MemoryCards[0].Enabled = false;
	OpenManager();
	SelectRow(0);
	EXPECT_EQ("Create", Page().GetCreateButton()->GetLabel().utf8_string());
	EXPECT_FALSE(Page().GetMountButton()->IsEnabled());
	ModalInspector inspector([](wxDialog& shown) {
		auto* create = dynamic_cast<NewMemoryCardDialog*>(&shown);
		EXPECT_NE(nullptr, create);
		// Another dialog in place of the expected one is cancelled. That way the failure is
		// reported without leaving the test stuck in a modal loop.
		if (!create)
			return int(wxID_CANCEL);
		ClickOn(*create->GetSizeChoice()->GetButton(1), true);
		// The press is queued and the inspector gets 0, so it leaves the dialog alone. The real OK
		// handler runs afterwards from the event queue and closes it.
		return PressButtonLater(shown, wxID_OK);
	});
	ClickOn(*Page().GetCreateButton());
	ASSERT_TRUE(PumpUntil([&] { return Status(0) == "Enabled"; })) << Status(0);
	const std::vector<u8> card = ReadBytesFile(CardPath(0));
	// The second size choice is 16 MB: 16 * 0x108000 = 17301504 bytes, each of them 0xff in a new
	// card.
	EXPECT_EQ(17301504u, card.size());
	EXPECT_TRUE(AllBytesAre(card, 0xff));
	EXPECT_EQ("16 MB", View().GetItemText(0, 2).utf8_string());
	// The list was read again, which clears the selection.
	SelectRow(0);
	EXPECT_EQ("Delete", Page().GetCreateButton()->GetLabel().utf8_string());
	EXPECT_EQ("Disable", Page().GetMountButton()->GetLabel().utf8_string());
}

TEST_F(McdManagerTest, DeleteAsksForAFormattedCardAndTakesAnUnformattedOneAtOnce)
{
	Watchdog watchdog(60, "deleting cards from the manager");
	struct Case
	{
		const char* what;
		bool formatted;
		int answer;
		bool deleted;
		int questions;
	};
	// The last case is set to answer No, yet the card is deleted. No question appears for an
	// unformatted card, so that answer isn't used.
	const Case cases[] = {
		{"formatted, Yes", true, wxID_YES, true, 1},
		{"formatted, No", true, wxID_NO, false, 1},
		{"unformatted", false, wxID_NO, true, 0},
	};
	for (const Case& test : cases)
	{
		SCOPED_TRACE(test.what);
		const std::vector<u8> bytes = test.formatted ? FormattedCard(CARD_8MB, 5) : std::vector<u8>(CARD_8MB, 0xff);
		WriteCard(1, bytes);
		OpenManager();
		SelectRow(1);
		std::string question;
		ModalInspector inspector([&](wxDialog& shown) {
			question = shown.GetTitle().utf8_string();
			return test.answer;
		});
		ClickOn(*Page().GetCreateButton());
		// A fixed wait instead of a condition, because the No case expects that nothing changes
		// and so has no event to wait for.
		PumpFor(200);
		EXPECT_EQ(test.questions, inspector.Count());
		if (test.questions)
			EXPECT_EQ("Delete memory card?", question);
		EXPECT_EQ(!test.deleted, CardExists(1));
		// After No the card has to be unchanged byte for byte, not merely still there.
		if (!test.deleted)
			EXPECT_TRUE(ReadBytesFile(CardPath(1)) == bytes);
		EXPECT_EQ(test.deleted ? "Missing" : "Enabled", Status(1));
		CloseManager();
	}
}

TEST_F(McdManagerTest, DisableAndEnableToggleTheRowAndApplyStoresPresentAndEnabled)
{
	WriteCard(0, FormattedCard(CARD_8MB, 6));
	// Slot 1 is enabled in the settings but has no file.
	OpenManager();
	SelectRow(0);
	// The same button changes its label with the state of the selected row, so this reference
	// stays useful through all the clicks below.
	wxButton& mount = *Page().GetMountButton();
	EXPECT_EQ("Disable", mount.GetLabel().utf8_string());
	ClickOn(mount);
	EXPECT_EQ("Disabled", Status(0));
	EXPECT_EQ("Enable", mount.GetLabel().utf8_string());
	EXPECT_TRUE(appSettings.MemoryCards[0].Enabled) << "before Apply";
	ClickOn(mount);
	EXPECT_EQ("Enabled", Status(0));
	// The third click: the row went from enabled to disabled, back to enabled, and is now disabled
	// when Apply is pressed.
	ClickOn(mount);
	ClickOn(*dialog->FindWindow(wxID_APPLY));
	EXPECT_FALSE(appSettings.MemoryCards[0].Enabled);
	EXPECT_FALSE(appSettings.MemoryCards[1].Enabled) << "a missing card is stored disabled";
	EXPECT_NE(std::string::npos, SavedSettingsFile().find("Slot1_Enable=disabled"));
	// The dialog stays open after Apply, so a second change can be made and applied from the same
	// selection.
	ClickOn(mount);
	ClickOn(*dialog->FindWindow(wxID_APPLY));
	EXPECT_TRUE(appSettings.MemoryCards[0].Enabled);
}

TEST_F(McdManagerTest, TheRowMenuNamesTheRowsActionsAndItsDeleteDeletes)
{
	Watchdog watchdog(60, "the row menu");
	WriteCard(0, std::vector<u8>(CARD_8MB, 0xff));
	SetMultitaps(false, true);
	OpenManager();
	struct Case
	{
		int row;
		std::vector<std::string> labels;
	};
	// With port 2's multitap alone, row 2 is slot index 5, which has no file and so offers to
	// create one. Row -1 stands for a click beside the rows and leaves just the refresh item. The
	// empty label is the separator.
	const Case cases[] = {
		{0, {"Delete", "Disable", "", "Refresh List"}},
		{2, {"Create new...", "Disable", "", "Refresh List"}},
		{-1, {"Refresh List"}},
	};
	for (const Case& test : cases)
	{
		SCOPED_TRACE(test.row);
		// This menu isn't attached to a window, so the test owns it and has to delete it.
		std::unique_ptr<wxMenu> menu(Page().CreateItemMenu(test.row));
		std::vector<std::string> labels;
		for (wxMenuItem* item : menu->GetMenuItems())
			labels.push_back(item->GetItemLabelText().utf8_string());
		EXPECT_EQ(test.labels, labels);
	}
	// The first item of row 0's menu, chosen by the keyboard once the menu is open.
	SelectRow(0);
	bool menuOpen = false;
	// The event is skipped so that other handlers still see the menu open. The flag keeps the
	// timer below from typing before there is a menu to receive the keys.
	Page().Bind(wxEVT_MENU_OPEN, [&](wxMenuEvent& event) {
		event.Skip();
		menuOpen = true;
	});
	wxTimer keys;
	int ticksOpen = 0;
	keys.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
		// Counting starts once the menu is open, so the keys come on the fifth tick, about 150 ms
		// later. Comparing with exactly 5 sends them once, although the timer goes on ticking.
		if (menuOpen && ++ticksOpen == 5)
		{
			wxUIActionSimulator keyboard;
			keyboard.Char(WXK_DOWN);
			keyboard.Char(WXK_RETURN);
		}
	});
	keys.Start(30);
	// The timer is started before this click because an open menu can hold up the code here, while
	// timer events still arrive and can choose the item.
	ClickRow(View(), 0, true);
	EXPECT_TRUE(PumpUntil([&] { return !CardExists(0); }));
	keys.Stop();
	EXPECT_TRUE(menuOpen);
	EXPECT_TRUE(PumpUntil([&] { return Status(0) == "Missing"; }));
}

// ----------------------------------------------------------------------------------------
// Drops

TEST_F(McdManagerTest, ARowOnItselfDoesNothingAndACopyOntoAnAbsentCardCopiesIt)
{
	const std::vector<u8> source = FormattedCard(CARD_8MB, 7);
	WriteCard(0, source);
	OpenManager();
	// Dropping a card on itself is refused for a copy and for a move. The folder listing
	// afterwards shows that no second or temporary file was made.
	for (wxDragResult proposed : {wxDragCopy, wxDragMove})
		EXPECT_EQ(wxDragNone, Drop(0, 0, proposed));
	EXPECT_EQ(std::vector<std::string>{McdDefaultFileName(0).utf8_string()}, FolderNames());
	// A default record has no slot assigned, so it can't be a destination and the drop is refused.
	McdSlotInfo unset;
	EXPECT_EQ(wxDragNone, Target().OnDropMcd(Page().GetCard(0), unset, wxDragCopy));

	EXPECT_EQ(wxDragCopy, Drop(0, 1, wxDragCopy));
	EXPECT_TRUE(ReadBytesFile(CardPath(1)) == source);
	EXPECT_TRUE(ReadBytesFile(CardPath(0)) == source);
	EXPECT_EQ(2u, FolderNames().size());
}

TEST_F(McdManagerTest, ACopyOntoAFormattedCardAsksFirst)
{
	Watchdog watchdog(60, "copying over a formatted card");
	const std::vector<u8> source = FormattedCard(CARD_8MB, 8);
	const std::vector<u8> dest = FormattedCard(CARD_8MB, 9);
	// Each round writes both cards again and opens a new manager, so the overwritten card of one
	// answer can't affect the other.
	for (int answer : {wxID_NO, wxID_YES})
	{
		SCOPED_TRACE(answer);
		WriteCard(0, source);
		WriteCard(1, dest);
		OpenManager();
		ModalAnswerer answerer({answer});
		EXPECT_EQ(answer == wxID_YES ? wxDragCopy : wxDragNone, Drop(0, 1, wxDragCopy));
		ASSERT_EQ(1u, answerer.Dialogs().size());
		// The message counts slots from 0, unlike the table's first column, which shows the same
		// two slots as 1 and 2.
		EXPECT_NE(std::string::npos, answerer.Dialogs()[0].text.find("This will copy the contents of the memory card in slot 0 over "
																		 "the memory card in slot 1."));
		EXPECT_TRUE(ReadBytesFile(CardPath(1)) == (answer == wxID_YES ? source : dest));
		CloseManager();
	}
}

TEST_F(McdManagerTest, ASwapExchangesTwoCardsAndMovesOneOntoAnAbsentSlot)
{
	const std::vector<u8> first = FormattedCard(CARD_8MB, 10);
	const std::vector<u8> second = std::vector<u8>(0x84000, 0xff);
	WriteCard(0, first);
	WriteCard(1, second);
	OpenManager();
	EXPECT_EQ(wxDragMove, Drop(0, 1, wxDragMove));
	EXPECT_TRUE(ReadBytesFile(CardPath(0)) == second);
	EXPECT_TRUE(ReadBytesFile(CardPath(1)) == first);
	EXPECT_EQ(2u, FolderNames().size()) << "no temporary file left";

	ASSERT_EQ(0, remove(CardPath(1).c_str()));
	// The file was deleted behind the manager's back. Reading the list again marks the slot as
	// absent, so the next move is treated as a move onto an empty slot.
	Page().RefreshNow();
	EXPECT_EQ(wxDragMove, Drop(0, 1, wxDragMove));
	EXPECT_FALSE(CardExists(0));
	// After the first swap slot 0 held the smaller blank card, so that is the one the move brings
	// to slot 1.
	EXPECT_TRUE(ReadBytesFile(CardPath(1)) == second);
	// Neither there: nothing to do.
	ASSERT_EQ(0, remove(CardPath(1).c_str()));
	EXPECT_EQ(wxDragMove, Drop(0, 1, wxDragMove));
	EXPECT_TRUE(FolderNames().empty());
	EXPECT_EQ(wxDragLink, Drop(0, 1, wxDragLink)) << "other results are handed back";
}

TEST_F(McdManagerTest, ACopyWithAFullDiskFailsAndLeavesTheDestinationByteForByte)
{
	Watchdog watchdog(60, "a copy onto a full disk");
	const std::vector<u8> source = std::vector<u8>(CARD_8MB, 0xff);
	// The destination is unformatted, so no overwrite question comes up and the one dialog counted
	// below is the failure message. The 0x5a bytes differ from the source's 0xff, so even a partly
	// overwritten file would be noticed.
	const std::vector<u8> dest = std::vector<u8>(0x84000, 0x5a);
	WriteCard(0, source);
	WriteCard(1, dest);
	OpenManager();
	ModalAnswerer answerer({wxID_OK});
	{
		// The limit of 1 << 20 bytes is well below the source's 0x840000, so the copy fails after
		// it has begun to write. The block ends the limit before the files are checked.
		FileSizeLimit limit(1 << 20);
		EXPECT_EQ(wxDragNone, Drop(0, 1, wxDragCopy));
	}
	ASSERT_EQ(1u, answerer.Dialogs().size());
	EXPECT_EQ("Copy failed!", answerer.Dialogs()[0].title);
	EXPECT_NE(std::string::npos, answerer.Dialogs()[0].text.find("Could not copy the memory card into slot 1."));
	EXPECT_TRUE(ReadBytesFile(CardPath(1)) == dest);
	EXPECT_EQ(2u, FolderNames().size()) << "no partial copy left";
}

namespace
{
	// Shared by the tests that replace the rename function. Calls are counted from 1, so a test
	// sets renames back to 0 before each swap it wants to disturb.
	int renames = 0;
	int failingRename = 0;

	bool FailingRename(const wxString& from, const wxString& to, bool overwrite)
	{
		// Just the one chosen call fails, and it fails without touching a file. Later calls go
		// through, which lets a swap undo the renames it has already made.
		if (++renames == failingRename)
			return false;
		return wxRenameFile(from, to, overwrite);
	}
}

TEST_F(McdManagerTest, ASwapWhoseLaterRenameFailsPutsBothCardsBack)
{
	const std::vector<u8> first = FormattedCard(CARD_8MB, 11);
	const std::vector<u8> second = FormattedCard(0x84000, 12);
	OpenManager();
	// The second and the third of the three renames.
	for (int failing : {2, 3})
	{
		SCOPED_TRACE(failing);
		WriteCard(0, first);
		WriteCard(1, second);
		Page().RefreshNow();
		// With 2, call 1 has moved one card and has to be undone. With 3, calls 1 and 2 have both
		// been made, so both cards have to go back. The undoing calls have higher numbers and
		// succeed.
		renames = 0;
		failingRename = failing;
		mcdRenameFile = FailingRename;
		ConsoleCapture console;
		// The result is still a move although the swap failed. The failure shows in the log, and
		// the files show that the cards are back.
		EXPECT_EQ(wxDragMove, Drop(0, 1, wxDragMove));
		mcdRenameFile = savedRename;
		EXPECT_TRUE(ReadBytesFile(CardPath(0)) == first);
		EXPECT_TRUE(ReadBytesFile(CardPath(1)) == second);
		EXPECT_EQ(2u, FolderNames().size());
		EXPECT_TRUE(console.Contains("(FileMcd) memory card swap failed."));
		EXPECT_TRUE(console.Contains("\tSrc : " + CardPath(0)));
		EXPECT_TRUE(console.Contains("\tDest: " + CardPath(1)));
		// A Temp line appears when a card is left under its temporary name. Here both cards were
		// put back, so there must be none.
		EXPECT_FALSE(console.Contains("Temp:"));
	}
}

TEST_F(McdManagerTest, ASwapThatCannotPutTheCardBackNamesWhereItIs)
{
	Watchdog watchdog(60, "a failed swap's box");
	const std::vector<u8> first = FormattedCard(CARD_8MB, 13);
	WriteCard(0, first);
	WriteCard(1, FormattedCard(0x84000, 14));
	OpenManager();
	// The second rename fails, and so does the one that would undo the first.
	renames = 0;
	failingRename = 2;
	mcdRenameFile = [](const wxString& from, const wxString& to, bool overwrite) {
		// Call 1 succeeds and each later one fails, so the first card stays under its temporary
		// name. The lambda captures nothing, since it has to convert to a plain function pointer,
		// and counts in the shared variable instead.
		return ++renames < 2 && wxRenameFile(from, to, overwrite);
	};
	ConsoleCapture console;
	ModalAnswerer answerer({wxID_OK});
	EXPECT_EQ(wxDragMove, Drop(0, 1, wxDragMove));
	mcdRenameFile = savedRename;
	ASSERT_EQ(1u, answerer.Dialogs().size());
	const std::vector<std::string> names = FolderNames();
	ASSERT_EQ(2u, names.size());
	// The temporary name isn't known to the test. Of the two files left, one is slot 1's own card,
	// which was not moved, so the other must be the stranded card from slot 0.
	const std::string kept = folder + "/" + (names[0] == McdDefaultFileName(1).utf8_string() ? names[1] : names[0]);
	EXPECT_TRUE(ReadBytesFile(kept) == first);
	EXPECT_TRUE(console.Contains("\tTemp: " + kept));
	EXPECT_NE(std::string::npos, answerer.Dialogs()[0].text.find(kept));
}

namespace
{
	// Hands OnData the slot as dragged data would bring it.
	class DraggedSlotTarget : public CardSlotDropTarget
	{
	public:
		using CardSlotDropTarget::CardSlotDropTarget;
		// Puts the number into the target's data object as raw bytes, in place of a read from a
		// real drag. SetData's own range check still applies, so a slot of 8 makes the read fail
		// and the drop is refused.
		bool ReadDraggedData() override { return GetCardData().SetData(sizeof(slot), &slot); }
		int slot = 0;
	};
}

TEST_F(McdManagerTest, DroppedDataGoesToTheSlotOfTheRowUnderThePointer)
{
	const std::vector<u8> source = FormattedCard(CARD_8MB, 15);
	WriteCard(5, source);
	SetMultitaps(false, true);
	OpenManager();
	auto* target = new DraggedSlotTarget(&View());
	// The table takes ownership of the target and deletes the one it had, so the test must not
	// delete this one.
	View().SetDropTarget(target);
	target->slot = 5;
	// Row 3 shows slot 6 with only port 2's multitap on.
	const wxPoint over = DropPoint(View(), 3);
	EXPECT_EQ(wxDragCopy, target->OnData(over.x, over.y, wxDragCopy));
	EXPECT_TRUE(ReadBytesFile(CardPath(6)) == source);
	// A drop that took the row number for a slot would have written the card to slot index 3
	// instead of 6.
	EXPECT_FALSE(CardExists(3));
	EXPECT_TRUE(PumpUntil([&] { return Status(3) == "Enabled"; })) << "the list is read again";
	// Dragged data out of range is refused.
	target->slot = 8;
	EXPECT_EQ(wxDragNone, target->OnData(over.x, over.y, wxDragCopy));
}

TEST(CardSlotDataObjectTest, CarriesFourBytesAndTakesOnlySlotsBelowEight)
{
	CardSlotDataObject data(3);
	EXPECT_EQ(4u, data.GetDataSize());
	// A start value that isn't a slot, so that the 3 read below has to come from the data object.
	int read = -5;
	EXPECT_TRUE(data.GetDataHere(&read));
	EXPECT_EQ(3, read);
	struct Case
	{
		int value;
		size_t length;
		bool taken;
	};
	// The length must be exactly four bytes and the value must lie from 0 to 7. The value 2 is a
	// valid slot, so its two cases are refused for their length alone.
	for (const Case& test : {Case{0, 4, true}, Case{7, 4, true}, Case{8, 4, false}, Case{-1, 4, false}, Case{2, 2, false}, Case{2, 8, false}})
	{
		SCOPED_TRACE(testing::Message() << test.value << " in " << test.length);
		// Eight bytes long, so that the case with a length of 8 stays inside the block even if the
		// data were read.
		char block[8] = {};
		std::memcpy(block, &test.value, sizeof(test.value));
		EXPECT_EQ(test.taken, data.SetData(test.length, block));
	}
}

// ----------------------------------------------------------------------------------------
// Options

TEST_F(McdManagerTest, TheFourOptionsRoundTripTheirKeysThroughTheFile)
{
	struct Case
	{
		const char* key;
		// A pointer to the accessor of the option's box. It is null for the two multitap boxes,
		// which are fetched by port number instead; for the others the port is not used.
		CheckBoxWithSubtext* (McdOptionsPanel::*box)() const;
		int port;
	};
	const Case cases[] = {
		{"MultitapPort0_Enabled", nullptr, 0},
		{"MultitapPort1_Enabled", nullptr, 1},
		{"McdEnableEjection", &McdOptionsPanel::GetEjection, -1},
		{"McdCompressNTFS", &McdOptionsPanel::GetNtfsCompress, -1},
	};
	for (const Case& test : cases)
	{
		SCOPED_TRACE(test.key);
		OpenManager();
		McdOptionsPanel& options = *dialog->GetOptionsPanel();
		CheckBoxWithSubtext& box = *(test.box ? (options.*test.box)() : options.GetMultitap(test.port));
		// The state is read and not assumed, so the test works whatever an option's default is.
		// The file line and the reopened box are both expected to show the opposite.
		const bool was = box.GetValue();
		ClickOn(box.GetCheckBox(), true);
		ASSERT_NE(was, box.GetValue());
		ClickOn(*dialog->FindWindow(wxID_OK));
		ASSERT_TRUE(PumpUntil([&] { return !dialog || !dialog->IsShown(); }));
		const std::string line = std::string(test.key) + (was ? "=disabled" : "=enabled");
		EXPECT_NE(std::string::npos, SavedSettingsFile().find(line)) << line;
		CloseManager();
		// Read back from the file into fresh settings.
		appSettings = AppSettings();
		// The settings were just replaced by defaults, so a changed box in the reopened manager
		// shows that the value made the whole way through the file.
		LoadAppSettings();
		OpenManager();
		McdOptionsPanel& reopened = *dialog->GetOptionsPanel();
		EXPECT_EQ(!was, (test.box ? (reopened.*test.box)() : reopened.GetMultitap(test.port))->GetValue());
		CloseManager();
	}
}

TEST_F(McdManagerTest, TheManagerShowsEightRowsWithBothMultitaps)
{
	SetMultitaps(true, true);
	WriteCard(0, FormattedCard(CARD_8MB, 16));
	// Twice the 8 MB length gives a blank 16 MB card. Disabled on the next line, it puts a row in
	// the picture that differs from the enabled first row and the missing ones.
	WriteCard(3, std::vector<u8>(CARD_8MB * 2, 0xff));
	appSettings.MemoryCards[3].Enabled = false;
	OpenManager();
	EXPECT_EQ(8, View().GetItemCount());
	EXPECT_EQ("Disabled", Status(3));
	EXPECT_EQ("McdConfig", dialog->GetNameKey().utf8_string());
	CheckScreenshot(*dialog, "manager");
}

// ----------------------------------------------------------------------------------------
// The running machine is closed while cards change

namespace
{
	// Runs card changes beside a running machine and checks in the machine's recorded events that
	// it was closed for each. The user's folders, the settings and the machine's card paths are
	// redirected to temporary folders for the test and put back afterwards.
	class McdMachineTest : public AppCoreTest
	{
	protected:
		void SetUp() override
		{
			// The folders the machine's settings make lie in the test's own home.
			for (const char* name : homeNames)
			{
				const char* value = getenv(name);
				// The flag records whether the variable was set at all, since an unset variable
				// and an empty one have to be restored differently.
				savedHome.emplace_back(value ? value : "", value != nullptr);
				setenv(name, home.Path().c_str(), 1);
			}
			// The base set-up comes after the environment is redirected, so folders worked out
			// from these variables during it lie in the test's home.
			AppCoreTest::SetUp();
			savedSettings = appSettings;
			appSettings.Folders.MemoryCards = wxDirName(wxString::FromUTF8(cards.Path()));
			appSettings.Folders.SetUsesDefault(FolderId_MemoryCards, false);
			// The machine's cards lie in the test's folder too.
			EditSysPaths([&](SysAppPaths& paths) {
				// The machine has its own card paths apart from the settings changed above. Both
				// must name the same folder, or the manager and the machine would work on
				// different files.
				paths.mcdFolder = wxString::FromUTF8(cards.Path());
				for (int slot = 0; slot < 8; ++slot)
					paths.memoryCards[slot].fileName = McdDefaultFileName(slot);
				// A missing card the machine would make again as it resumes.
				paths.memoryCards[1].enabled = false;
			});
		}
		void TearDown() override
		{
			if (dialog)
				dialog->Destroy();
			PumpFor(20);
			// The settings go back before the base class tears down, and the environment after it,
			// the reverse of the order in SetUp.
			appSettings = savedSettings;
			AppCoreTest::TearDown();
			for (size_t i = 0; i < savedHome.size(); ++i)
			{
				if (savedHome[i].second)
					setenv(homeNames[i], savedHome[i].first.c_str(), 1);
				else
					unsetenv(homeNames[i]);
			}
		}
		std::string CardPath(int slot) const { return cards.File(McdDefaultFileName(slot).utf8_string()); }
		// The work closed the machine, which then runs again.
		void ExpectClosedAround(const char* what, const std::function<void()>& work)
		{
			SCOPED_TRACE(what);
			// Throws away events recorded earlier, so that a "Closed" from a previous step can't
			// satisfy the check for this one.
			events.Take();
			work();
			// Waits up to 20 seconds for the machine to run again, which also leaves it running
			// for the next step.
			EXPECT_TRUE(PumpUntil([] { return coreThread.GetMode() == ThreadMode_Running; }, 20000));
			PumpFor(50);
			const std::vector<std::string> seen = events.Take();
			EXPECT_NE(seen.end(), std::find(seen.begin(), seen.end(), "Closed")) << testing::PrintToString(seen);
		}

		TempDir home;
		TempDir cards;
		AppSettings savedSettings;
		const char* const homeNames[3] = {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME"};
		std::vector<std::pair<std::string, bool>> savedHome;
		McdConfigDialog* dialog = nullptr;
	};
}

TEST_F(McdMachineTest, CreateDeleteCopySwapAndApplyCloseTheMachine)
{
	Watchdog watchdog(120, "card changes beside the running machine");
	// The machine has to be running before the first change, since ExpectClosedAround looks for it
	// being closed and then running again.
	LoadPlugins();
	ResumeAndWaitRunning();
	WriteBytesFile(CardPath(0), FormattedCard(CARD_8MB, 17));
	dialog = new McdConfigDialog;
	dialog->Show();
	ASSERT_TRUE(PumpUntil([&] { return dialog->IsShownOnScreen(); }));
	PumpFor(50);
	McdSimpleListPanel& page = *dialog->GetListPanel();
	auto& target = static_cast<CardSlotDropTarget&>(*page.GetListView()->GetDropTarget());

	// Slot 1 has no card yet, so this copy asks no question and needs no answerer. It also gives
	// the swap on the next line two cards to exchange.
	ExpectClosedAround("copy", [&] { EXPECT_EQ(wxDragCopy, target.OnDropMcd(page.GetCard(0), page.GetCard(1), wxDragCopy)); });
	ExpectClosedAround("swap", [&] { EXPECT_EQ(wxDragMove, target.OnDropMcd(page.GetCard(0), page.GetCard(1), wxDragMove)); });
	// Reading the list again clears the selection: row 1 is chosen before each button.
	const auto selectRow1 = [&] {
		// The Create button becomes enabled once the selection has been handled, so waiting for it
		// makes the click that follows count.
		page.GetListView()->Select(1);
		EXPECT_TRUE(PumpUntil([&] { return page.GetCreateButton()->IsEnabled(); }));
	};
	page.RefreshNow();
	selectRow1();
	{
		// Slot 1 holds the formatted card since the swap.
		ModalAnswerer answerer({wxID_YES});
		ExpectClosedAround("delete", [&] { ClickOn(*page.GetCreateButton()); });
		EXPECT_FALSE(wxFileExists(wxString::FromUTF8(CardPath(1))));
	}
	selectRow1();
	{
		// Accepts the new-card dialog as it opens, with its preset size, through a queued press of
		// OK.
		ModalInspector inspector([](wxDialog& shown) { return PressButtonLater(shown, wxID_OK); });
		ExpectClosedAround("create", [&] {
			ClickOn(*page.GetCreateButton());
			// The dialog's OK is handled from the queue, possibly after the click has returned.
			// Waiting for the file keeps ExpectClosedAround from seeing the machine still running
			// before it was closed at all.
			EXPECT_TRUE(PumpUntil([&] { return wxFileExists(wxString::FromUTF8(CardPath(1))); }));
		});
	}
	ExpectClosedAround("apply", [&] { EXPECT_TRUE(dialog->GetApplyState().ApplyPages()); });
}

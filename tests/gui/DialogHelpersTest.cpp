// The dialog helpers against a real settings file: the geometry remembered in DialogPositions
// (written only when it changed, "_Size" only for resizable dialogs, off-screen entries
// ignored), centring on the parent or the screen, the "Dialog:" names, the standard buttons.
#include "GuiHarness.h"

#include "gui/AppConfig.h"
#include "gui/DialogHelpers.h"

#include "SettingsReset.h"
#include "TempDir.h"
#include "Watchdog.h"

#include <gtest/gtest.h>

#include <wx/button.h>
#include <wx/config.h>
#include <wx/image.h>
#include <wx/frame.h>
#include <wx/textctrl.h>

#include <cstdlib>

namespace
{
	// A dialog whose settings key is given by the test. The key names the entries, so
	// "CoreSettings" leads to "CoreSettings_Pos" and "CoreSettings_Size", and two dialogs with one
	// key share what is remembered.
	class NamedDialog : public wxDialogWithHelpers
	{
	public:
		// With the default content the added spacer is 200 x 96, which together with the 4 rows
		// already in the sizer gives the 200 x 100 expected of a dialog that was never resized.
		NamedDialog(const wxString& key, const DialogStyleOptions& options, wxWindow* parent = nullptr,
			wxSize content = wxSize(200, 100))
			: wxDialogWithHelpers(parent, L"Named", options), key(key)
		{
			// The sizer starts with a 4 x 4 spacer; this makes the content exactly `content`.
			GetSizer()->Add(content.x, content.y - 4);
		}
		wxString GetNameKey() const override { return key; }

	private:
		wxString key;
	};

	// A fresh user with an open settings file in the test's own folder.
	class DialogHelpersTest : public ::testing::Test
	{
	protected:
		// The environment has to point into the temporary folder before SwitchSettingsFolder opens
		// the settings, or the tests would work on the settings of the user running them.
		void SetUp() override
		{
			setenv("HOME", home.Path().c_str(), 1);
			setenv("XDG_DATA_HOME", (home.Path() + "/data").c_str(), 1);
			setenv("XDG_CONFIG_HOME", (home.Path() + "/config").c_str(), 1);
			ResetState();
			SwitchSettingsFolder(false);
			// Entry and the tests use this pointer without checking it, so a missing settings file
			// has to stop the test here.
			ASSERT_NE(CurrentIniConfig(), nullptr);
		}
		void TearDown() override
		{
			// Destroy on a top-level window queues the deletion for the event loop. The short pump
			// lets the windows really go before the settings under them are reset.
			for (wxWindow* window : wxTopLevelWindows)
				window->Destroy();
			PumpFor(20);
			ResetState();
			appDisplaySize = savedDisplaySize;
		}

		static void ResetState()
		{
			ResetSettingsGlobals();
		}

		// An absent entry reads as "(none)", so a failed comparison tells a value that was never
		// written from one that was written empty.
		static wxString Entry(const wxString& name)
		{
			return CurrentIniConfig()->Read(L"DialogPositions/" + name, L"(none)");
		}

		// A window may appear on screen some time after Show returns, so events are pumped until
		// it does. A failed ASSERT leaves this helper but not the test that called it.
		static void ShowAndWait(wxDialog& dialog)
		{
			dialog.Show();
			ASSERT_TRUE(PumpUntil([&] { return dialog.IsShownOnScreen(); }));
		}

		// The window system may apply a new geometry late. Waiting for the exact rectangle ensures
		// that a following Close records the new values and not the old ones.
		static void MoveAndWait(wxWindow& window, const wxRect& rect)
		{
			window.SetSize(rect);
			ASSERT_TRUE(PumpUntil([&] { return window.GetRect() == rect; })) << window.GetRect().x;
		}

		// Initialised when the fixture is constructed, before a test body can replace the
		// function, so TearDown can put the real one back.
		wxSize (*savedDisplaySize)() = appDisplaySize;
		TempDir home;
		Watchdog watchdog{60, "dialog helpers test"};
	};
}

TEST_F(DialogHelpersTest, AResizedAndMovedDialogIsRememberedAndRestoredOnTheNextShow)
{
	auto* first = new NamedDialog(L"CoreSettings", DialogStyleOptions().SetResize());
	ShowAndWait(*first);
	MoveAndWait(*first, wxRect(100, 50, 640, 480));
	first->Close();
	EXPECT_EQ(Entry(L"CoreSettings_Size"), L"640,480");
	EXPECT_EQ(Entry(L"CoreSettings_Pos"), L"100,50");

	// The two dialogs share nothing but the key, so the rectangle of this one has to come from the
	// entries written when the first was closed.
	auto* second = new NamedDialog(L"CoreSettings", DialogStyleOptions().SetResize());
	ShowAndWait(*second);
	EXPECT_TRUE(PumpUntil([&] { return second->GetRect() == wxRect(100, 50, 640, 480); }))
		<< second->GetRect().x << "," << second->GetRect().y << " " << second->GetRect().width << "x"
		<< second->GetRect().height;
	const wxImage shot = CaptureWindow(*second);
	SaveScreenshot(shot, "DialogWithHelpersRestored");
	EXPECT_EQ(shot.GetSize(), wxSize(640, 480));
}

TEST_F(DialogHelpersTest, ADialogClosedWhereItWasShownWritesNothingAndLookingUpRecordsNothing)
{
	auto* dialog = new NamedDialog(L"Untouched", DialogStyleOptions().SetResize());
	ShowAndWait(*dialog);
	dialog->Close();
	// HasEntry is asked instead of Entry because a wxConfig that records defaults would create an
	// entry merely by looking it up while the dialog is shown.
	EXPECT_FALSE(CurrentIniConfig()->HasEntry(L"DialogPositions/Untouched_Pos"));
	EXPECT_FALSE(CurrentIniConfig()->HasEntry(L"DialogPositions/Untouched_Size"));
}

TEST_F(DialogHelpersTest, ANonResizableDialogNeverReadsOrWritesItsSize)
{
	// The planted size differs from the dialog's own 200 x 100, so reading it would show in the
	// dialog and writing it would change the entry.
	CurrentIniConfig()->Write(L"DialogPositions/Fixed_Size", L"999,777");
	auto* dialog = new NamedDialog(L"Fixed", DialogStyleOptions());
	ShowAndWait(*dialog);
	EXPECT_EQ(dialog->GetSize(), wxSize(200, 100));
	MoveAndWait(*dialog, wxRect(30, 40, 200, 100));
	dialog->Close();
	EXPECT_EQ(Entry(L"Fixed_Pos"), L"30,40");
	EXPECT_EQ(Entry(L"Fixed_Size"), L"999,777");
}

TEST_F(DialogHelpersTest, APositionOffEveryDisplayIsIgnoredAndTheDialogCentred)
{
	CurrentIniConfig()->Write(L"DialogPositions/Lost_Pos", L"5000,4000");
	auto* lost = new NamedDialog(L"Lost", DialogStyleOptions());
	ShowAndWait(*lost);
	const wxSize display = wxGetDisplaySize();
	// Centring halves what the dialog leaves free: on a 1024 x 768 display that is (1024 - 200) /
	// 2 = 412 across and (768 - 100) / 2 = 334 down.
	EXPECT_EQ(lost->GetPosition(), wxPoint((display.x - 200) / 2, (display.y - 100) / 2));
}

TEST_F(DialogHelpersTest, PositionsAreOnScreenWhileTheTitleStripFits)
{
	// A fixed display size makes the edges in the table exact, whatever screen the test runs on.
	// With a width of 200 the last fitting column is 1024 - 200 = 824, and with a strip of 32 rows
	// the last fitting row is 768 - 32 = 736. The dialog's height does not count: at row 736 its
	// lower part is already below the screen.
	appDisplaySize = [] { return wxSize(1024, 768); };
	NamedDialog dialog(L"Strip", DialogStyleOptions(), nullptr, wxSize(200, 100));
	dialog.SetSize(200, 100);
	struct Case
	{
		wxPoint position;
		bool onScreen;
	};
	const Case cases[] = {
		{{0, 0}, true},
		{{824, 0}, true},   // the strip ends at the last column
		{{825, 0}, false},  // one pixel past the right edge
		{{0, 736}, true},   // 32 rows down to the last one
		{{0, 737}, false},
		{{-1, 10}, false},
		{{10, -1}, false},
	};
	for (const Case& c : cases)
		EXPECT_EQ(IsPositionOnScreen(&dialog, c.position), c.onScreen) << c.position.x << "," << c.position.y;
}

TEST_F(DialogHelpersTest, ADialogCentresOnItsParentOnlyWhenTheParentIsHalfAgainAsLarge)
{
	auto* parent = new wxFrame(nullptr, wxID_ANY, L"parent");
	parent->Show();
	MoveAndWait(*parent, wxRect(40, 30, 500, 400));
	const wxSize display = wxGetDisplaySize();

	// 300 x 1.5 = 450 is less than 500: on the parent.
	auto* small = new NamedDialog(wxString(), DialogStyleOptions(), parent, wxSize(300, 200));
	ShowAndWait(*small);
	// The added 100s are half of the space left in the parent: (500 - 300) / 2 across and (400 -
	// 200) / 2 down.
	EXPECT_EQ(small->GetRect(), wxRect(40 + 100, 30 + 100, 300, 200));

	// 400 x 1.5 = 600 and 300 x 1.5 = 450: neither is less, so on the screen.
	auto* large = new NamedDialog(wxString(), DialogStyleOptions(), parent, wxSize(400, 300));
	ShowAndWait(*large);
	EXPECT_EQ(large->GetRect(), wxRect((display.x - 400) / 2, (display.y - 300) / 2, 400, 300));
}

TEST_F(DialogHelpersTest, ADialogIsNamedAfterItsKeyOnceItsCreationEventRan)
{
	auto* named = new NamedDialog(L"CoreSettings", DialogStyleOptions());
	auto* unnamed = new NamedDialog(wxString(), DialogStyleOptions());
	// A base constructor cannot reach the GetNameKey of a derived class, so right after
	// construction the dialog still has the wxWidgets default name. The key is applied by an event
	// that runs once the loop is pumped.
	EXPECT_EQ(named->GetName(), L"dialog");
	ASSERT_TRUE(PumpUntil([&] { return named->GetName() == L"Dialog:CoreSettings"; }));
	EXPECT_EQ(wxWindow::FindWindowByName(L"Dialog:CoreSettings"), named);
	EXPECT_EQ(unnamed->GetName(), L"dialog");
}

TEST_F(DialogHelpersTest, WithoutASettingsFileNothingIsReadOrWritten)
{
	CurrentIniConfig()->Write(L"DialogPositions/Offline_Pos", L"300,200");
	// The entry must be on disk before the file is closed, since the end of the test reads it back
	// from the reopened file.
	CurrentIniConfig()->Flush();
	CloseIniConfig();

	auto* dialog = new NamedDialog(L"Offline", DialogStyleOptions().SetResize());
	// With no settings to read, the dialog has to stay at this position: 300,200 would mean the
	// entry was still read, and a centred place that the position set by the caller was lost.
	dialog->SetPosition(wxPoint(11, 12));
	ShowAndWait(*dialog);
	EXPECT_EQ(dialog->GetPosition(), wxPoint(11, 12));
	MoveAndWait(*dialog, wxRect(70, 80, 300, 300));
	dialog->Close();
	// Whatever the close left pending runs while there is still no settings file, before the next
	// line opens it again.
	PumpFor(20);

	SwitchSettingsFolder(false);
	EXPECT_EQ(Entry(L"Offline_Pos"), L"300,200");
	EXPECT_FALSE(CurrentIniConfig()->HasEntry(L"DialogPositions/Offline_Size"));
}

TEST_F(DialogHelpersTest, TheStandardButtonsEndTheModalLoopWithTheirOwnIdAndRecordTheMove)
{
	for (const int button : {wxID_OK, wxID_CANCEL})
	{
		SCOPED_TRACE(button);
		// The dialog can live on the stack because ShowModal returns only after the modal loop has
		// ended. The second pass starts with the position that the first one recorded.
		NamedDialog dialog(L"Buttons", DialogStyleOptions());
		dialog.AddStandardButtons(*dialog.GetSizer(), true);
		EXPECT_NE(dialog.FindWindow(wxID_OK), nullptr);
		EXPECT_NE(dialog.FindWindow(wxID_CANCEL), nullptr);
		EXPECT_NE(dialog.FindWindow(wxID_APPLY), nullptr);
		EXPECT_NE(dialog.GetExtraButtonsSizer(), nullptr);
		// wxID_CANCEL is one above wxID_OK, so the passes move to 60,70 and then 60,71. The second
		// position differs from the stored one and therefore has to be written.
		const wxPoint moved(60, 70 + button - wxID_OK);

		// Once shown: move it, take its picture, then press the button.
		wxTimer timer;
		bool pressed = false;
		timer.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
			// Ticks arrive inside the modal loop. Those before the dialog is up are skipped, and
			// so are those after the press.
			if (!dialog.IsModal() || !dialog.IsShownOnScreen() || pressed)
				return;
			// Set before pumping, because PumpUntil dispatches events and another 20 ms tick could
			// otherwise enter this handler a second time.
			pressed = true;
			dialog.Move(moved);
			PumpUntil([&] { return dialog.GetPosition() == moved; });
			const wxImage shot = CaptureWindow(dialog);
			SaveScreenshot(shot, "DialogWithHelpersButtons");
			EXPECT_FALSE(IsBlank(shot));
			wxCommandEvent click(wxEVT_BUTTON, button);
			click.SetEventObject(dialog.FindWindow(button));
			// The click is queued, not handled on the spot, so the modal loop ends after this
			// handler has returned. AddPendingEvent clones the event, which lets the local one go
			// out of scope.
			dialog.FindWindow(button)->GetEventHandler()->AddPendingEvent(click);
		});
		timer.Start(20);
		EXPECT_EQ(dialog.ShowModal(), button);
		timer.Stop();
		EXPECT_TRUE(pressed);
		EXPECT_EQ(Entry(L"Buttons_Pos"), wxString::Format(L"%d,%d", moved.x, moved.y));
	}
}

TEST(DialogLayoutTest, AlignmentsSetAndClearTheirOwnBits)
{
	struct Case
	{
		const char* name;
		SizerAlignment alignment;
		int flags;
		int expected;
	};
	const int centres = wxALIGN_CENTER_HORIZONTAL | wxALIGN_CENTER_VERTICAL;
	// In wxWidgets the left and top alignments are zero bits, so those two rows expect just the
	// other flags to remain. Centre and middle add their bit to what is there, while right and
	// bottom first drop the other alignments. Border sides and wxEXPAND survive in all cases.
	const Case cases[] = {
		{"CentreAdds", Align_Centre, wxLEFT, wxLEFT | wxALIGN_CENTER_HORIZONTAL},
		{"MiddleAdds", Align_Middle, wxALIGN_RIGHT, wxALIGN_RIGHT | wxALIGN_CENTER_VERTICAL},
		{"LeftClearsEveryAlignment", Align_Left, centres | wxALIGN_RIGHT | wxALIGN_BOTTOM | wxALL, wxALL},
		{"TopClearsEveryAlignment", Align_Top, wxALIGN_BOTTOM | wxEXPAND, wxEXPAND},
		{"RightKeepsNothingButItself", Align_Right, centres | wxALIGN_BOTTOM | wxTOP, wxALIGN_RIGHT | wxTOP},
		{"BottomKeepsNothingButItself", Align_Bottom, centres | wxALIGN_RIGHT, wxALIGN_BOTTOM},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.name);
		const wxSizerFlags flags = SizerFlagsFromAlignment(c.alignment, 2, c.flags, 6);
		EXPECT_EQ(flags.GetFlags(), c.expected);
		EXPECT_EQ(flags.GetProportion(), 2);
		EXPECT_EQ(flags.GetBorderInPixels(), 6);
	}
	EXPECT_EQ(SizerFlagsTopBorder8().GetFlags(), wxALIGN_CENTER_HORIZONTAL | wxTOP);
	EXPECT_EQ(SizerFlagsTopBorder8().GetBorderInPixels(), 8);
}

TEST(DialogLayoutTest, NumberFieldsAreRightAlignedAndAsWideAsTheirDigits)
{
	wxFrame* frame = new wxFrame(nullptr, wxID_ANY, L"digits");
	wxTextCtrl* field = CreateNumberTextCtrl(frame, 4);
	EXPECT_TRUE(field->HasFlag(wxTE_RIGHT));
	EXPECT_EQ(field->GetName(), L"text");
	// Room is made for one digit more than asked for: 4 digits give the width of five zeros in the
	// field's own font plus 10 pixels. The -1 leaves the minimum height unset.
	EXPECT_EQ(field->GetMinSize(), wxSize(field->GetTextExtent(L"00000").x + 10, -1));
	SetMinWidthForDigits(field);
	// Called without a count, the helper gives the width of seven zeros plus 28 pixels, replacing
	// the minimum set at creation.
	EXPECT_EQ(field->GetMinSize(), wxSize(field->GetTextExtent(L"0000000").x + 28, -1));
	frame->Destroy();
}

// The option composites in a shown frame: what each adds to its sizer, real mouse clicks
// (the X test extension) reaching the owner or switching a group, the enable rules of the
// checked box, and the radio panel's default highlight as painted.
#include "GuiHarness.h"

#include "gui/CheckedControls.h"

#include "Watchdog.h"

#include <gtest/gtest.h>

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/frame.h>
#include <wx/image.h>
#include <wx/radiobut.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>

namespace
{
	// The controls are created as children of the frame and go with it in TearDown, so the tests
	// delete nothing themselves.
	class CheckedControlsTest : public ::testing::Test
	{
	protected:
		void SetUp() override { frame->SetSizer(new wxBoxSizer(wxVERTICAL)); }
		void TearDown() override { frame->Destroy(); }

		void ShowFrame()
		{
			frame->SetSize(420, 360);
			// Places the controls added since the frame was made; the clicks and captures depend
			// on their final positions.
			frame->Layout();
			frame->Show();
			// Clicks are sent to screen coordinates and captures read painted pixels, so the frame
			// must really be up first.
			ASSERT_TRUE(PumpUntil([&] { return frame->IsShownOnScreen(); }));
			PumpFor(50);
		}

		// A real click at the middle of the window's left 12 pixels (a check box's box).
		static void ClickOn(wxWindow& window)
		{
			wxUIActionSimulator mouse;
			// Eight pixels in from the left edge at half the height: for a window 20 pixels high,
			// the point (8, 10).
			const wxPoint at = window.GetScreenPosition() + wxPoint(8, window.GetSize().y / 2);
			mouse.MouseMove(at);
			// Lets the toolkit notice the pointer over the control before the button goes down.
			PumpFor(30);
			mouse.MouseClick();
		}

		// Counts exact matches. Blended pixels at the edges of smoothed letters are left out, so
		// the tests ask for more than ten and not for a precise number.
		static int PixelsOf(const wxImage& image, const wxColour& colour)
		{
			int count = 0;
			const unsigned char* p = image.GetData();
			// The image data holds three bytes a pixel, red, green and blue, row after row without
			// gaps, so one running pointer covers it.
			for (int i = 0; i < image.GetWidth() * image.GetHeight(); ++i, p += 3)
				if (p[0] == colour.Red() && p[1] == colour.Green() && p[2] == colour.Blue())
					++count;
			return count;
		}

		wxFrame* frame = new wxFrame(nullptr, wxID_ANY, L"composites");
		Watchdog watchdog{60, "composite controls test"};
	};
}

TEST_F(CheckedControlsTest, ACheckBoxWithoutSubTextHasNoSubTextControlAndNoGrid)
{
	auto* bare = new CheckBoxWithSubtext(frame, L"Bare", wxString());
	// An empty sub text creates no control at all, so callers must expect null from both getters.
	EXPECT_EQ(bare->GetSubText(), nullptr);
	EXPECT_EQ(bare->GetSubTextItem(), nullptr);
	ASSERT_EQ(bare->GetSizer()->GetItemCount(), 1u);
	// A plain 0 would be ambiguous between the index overload of GetItem and those taking a
	// pointer, hence the size_t.
	EXPECT_EQ(bare->GetSizer()->GetItem(size_t(0))->GetWindow(), &bare->GetCheckBox());
	EXPECT_EQ(bare->GetCheckBox().GetName(), L"check");

	auto* explained = new CheckBoxWithSubtext(frame, L"Explained", L"What the option does");
	ASSERT_NE(explained->GetSubText(), nullptr);
	EXPECT_EQ(explained->GetSubText()->GetLabel(), L"What the option does");
	ASSERT_EQ(explained->GetSizer()->GetItemCount(), 2u);
	// The second item is a nested sizer: a 23 by 23 spacer that indents the explanation, then the
	// text itself.
	wxSizer* grid = explained->GetSizer()->GetItem(size_t(1))->GetSizer();
	ASSERT_NE(grid, nullptr);
	ASSERT_EQ(grid->GetItemCount(), 2u);
	EXPECT_EQ(grid->GetItem(size_t(0))->GetSpacer(), wxSize(23, 23));
	EXPECT_EQ(grid->GetItem(size_t(1))->GetWindow(), explained->GetSubText());
	EXPECT_EQ(explained->GetSubTextItem()->GetBorder(), 8);

	explained->SetToolTip(L"Tip");
	EXPECT_EQ(explained->GetCheckBox().GetToolTipText(), L"Tip");
	EXPECT_EQ(explained->GetSubText()->GetToolTipText(), L"Tip");
	explained->Enable(false);
	// IsThisEnabled asks for the control's own state. IsEnabled would also be false merely because
	// the parent is disabled and would not show that the call reached both children.
	EXPECT_FALSE(explained->GetCheckBox().IsThisEnabled());
	EXPECT_FALSE(explained->GetSubText()->IsThisEnabled());
}

TEST_F(CheckedControlsTest, AClickReachesTheOwnerAsACheckBoxEventOfTheComposite)
{
	auto* composite = new CheckBoxWithSubtext(frame, L"Click me", L"The owner hears of it.");
	frame->GetSizer()->Add(composite, wxSizerFlags().Expand());
	std::vector<std::pair<int, wxObject*>> heard;
	// Bound to the composite's id, so an event still carrying the inner check box's id would not
	// be heard. Id and object are copied out, since the event is gone after the handler.
	frame->Bind(wxEVT_CHECKBOX, [&](wxCommandEvent& event) { heard.emplace_back(event.GetId(), event.GetEventObject()); },
		composite->GetId());
	ShowFrame();
	const wxImage shot = CaptureWindow(*frame);
	SaveScreenshot(shot, "CheckBoxWithSubtext");
	EXPECT_FALSE(IsBlank(shot));

	ClickOn(composite->GetCheckBox());
	ASSERT_TRUE(PumpUntil([&] { return !heard.empty(); }));
	// Time for a second event to arrive, so the count below proves that the click was reported
	// once.
	PumpFor(50);
	ASSERT_EQ(heard.size(), 1u);
	EXPECT_EQ(heard[0].first, composite->GetId());
	EXPECT_EQ(heard[0].second, composite);
	EXPECT_TRUE(composite->GetValue());
}

TEST_F(CheckedControlsTest, AnUncheckedBoxKeepsItsGroupDisabledThroughADisableAndEnable)
{
	auto* box = new CheckedStaticBox(frame, L"Group switch");
	auto* text = new wxTextCtrl(box, wxID_ANY, L"inside");
	auto* button = new wxButton(box, wxID_ANY, L"Inside");
	box->ThisSizer().Add(text);
	box->ThisSizer().Add(button);
	frame->GetSizer()->Add(box, wxSizerFlags().Expand());
	int ownerHeard = 0;
	// Bound without an id, so a check box event from anywhere inside the frame would be counted.
	frame->Bind(wxEVT_CHECKBOX, [&](wxCommandEvent&) { ++ownerHeard; });
	// Keeps the switch from being cut off in a narrow group: a check box 100 pixels wide asks for
	// a width of 132.
	EXPECT_EQ(box->GetMinWidth(), box->GetCheckBox().GetSize().x + 32);
	// Checked before the frame is shown, so the click below switches the group off.
	box->SetValue(true);
	ShowFrame();
	const wxImage shot = CaptureWindow(*frame);
	SaveScreenshot(shot, "CheckedStaticBox");
	EXPECT_FALSE(IsBlank(shot));

	// The click switches the group off and goes no further.
	ClickOn(box->GetCheckBox());
	ASSERT_TRUE(PumpUntil([&] { return !box->GetValue(); }));
	PumpFor(50);
	EXPECT_EQ(ownerHeard, 0);
	EXPECT_FALSE(text->IsEnabled());
	EXPECT_FALSE(button->IsEnabled());
	// The switch itself must stay enabled, or the user could not turn the group on again.
	EXPECT_TRUE(box->GetCheckBox().IsEnabled());

	// As with wxWindow, the result says whether the state changed.
	EXPECT_TRUE(box->Enable(false));
	EXPECT_FALSE(box->GetCheckBox().IsEnabled());
	EXPECT_FALSE(box->Enable(false)); // nothing changed
	EXPECT_TRUE(box->Enable(true));
	EXPECT_TRUE(box->GetCheckBox().IsEnabled());
	// Enabling the box frees its switch but not its contents, which still follow the unchecked
	// value. Plainly enabling all children would break this.
	EXPECT_FALSE(text->IsEnabled());
	EXPECT_FALSE(button->IsEnabled());

	box->SetValue(true);
	EXPECT_TRUE(text->IsEnabled());
	EXPECT_TRUE(button->IsEnabled());
}

TEST_F(CheckedControlsTest, ARadioPanelLaysOutButtonsSubTextsAndSpacersOnceRealized)
{
	// Three items come with the constructor and the fourth through Append; no buttons exist before
	// Realize, yet the selection can already be read.
	auto* panel = new RadioButtonPanel(frame, {RadioItem(L"Alpha"), RadioItem(L"Beta", L"Beta explained"),
		RadioItem(L"Gamma", wxString(), L"Gamma tip")});
	panel->Append(RadioItem(L"Delta", L"Delta explained"));
	EXPECT_EQ(panel->GetSelection(), 0);
	EXPECT_EQ(panel->GetSizer()->GetItemCount(), 0u);
	panel->Realize();
	// The second call must add nothing, or the count of 8 below would be exceeded.
	panel->Realize();
	frame->GetSizer()->Add(panel, wxSizerFlags().Expand());

	wxSizer* sizer = panel->GetSizer();
	ASSERT_EQ(sizer->GetItemCount(), 8u);
	const char* const labels[] = {"Alpha", "Beta", "Gamma", "Delta"};
	// Alpha takes slot 0, Beta 1 with its text in 2 and a spacer in 3, Gamma 4, Delta 5 with its
	// text in 6 and a spacer in 7: eight slots.
	const int buttonSlots[] = {0, 1, 4, 5};
	for (int i = 0; i < 4; ++i)
	{
		auto* button = dynamic_cast<wxRadioButton*>(sizer->GetItem(size_t(buttonSlots[i]))->GetWindow());
		ASSERT_NE(button, nullptr) << i;
		EXPECT_EQ(button, panel->GetButton(i));
		EXPECT_EQ(button->GetLabel(), labels[i]);
		// A group starts at the button with wxRB_GROUP and runs to the next one that has it, so a
		// flag on a later button would split the choices.
		EXPECT_EQ(button->HasFlag(wxRB_GROUP), i == 0);
	}
	for (int slot : {2, 6})
	{
		auto* subText = dynamic_cast<WrappedLabel*>(sizer->GetItem(size_t(slot))->GetWindow());
		ASSERT_NE(subText, nullptr) << slot;
		EXPECT_EQ(sizer->GetItem(size_t(slot))->GetBorder(), 23);
		EXPECT_TRUE(sizer->GetItem(size_t(slot + 1))->IsSpacer());
		EXPECT_EQ(sizer->GetItem(size_t(slot + 1))->GetSpacer(), wxSize(9, 9));
	}
	// The panel's getters take the item's index, not the sizer slot: Beta is 1 here although its
	// text sits in slot 2.
	EXPECT_EQ(panel->GetSubText(1)->GetLabel(), L"Beta explained");
	EXPECT_EQ(panel->GetSubText(0), nullptr);
	EXPECT_EQ(panel->GetButton(2)->GetToolTipText(), L"Gamma tip");

	EXPECT_EQ(panel->GetSelection(), 0);
	panel->SetSelection(2);
	EXPECT_EQ(panel->GetSelection(), 2);
	EXPECT_EQ(panel->SelectedItem().label, L"Gamma");
	// Reaches the item's button and its sub text together and leaves the neighbouring item alone.
	panel->EnableItem(3, false);
	EXPECT_FALSE(panel->IsItemEnabled(3));
	EXPECT_FALSE(panel->GetSubText(3)->IsThisEnabled());
	EXPECT_TRUE(panel->IsItemEnabled(2));
}

TEST_F(CheckedControlsTest, TheDefaultItemShowsBoldInGreenAndMovingItRestoresTheOldOne)
{
	auto* panel = new RadioButtonPanel(frame, {RadioItem(L"First choice"), RadioItem(L"Second choice"),
		RadioItem(L"Third choice"), RadioItem(L"Fourth choice")});
	panel->SetDefaultItem(3); // before realizing: shown once the buttons exist
	panel->Realize();
	frame->GetSizer()->Add(panel, wxSizerFlags().Expand());
	const wxColour green(20, 128, 40);
	EXPECT_EQ(panel->GetButton(3)->GetForegroundColour(), green);
	EXPECT_EQ(panel->GetButton(3)->GetFont().GetWeight(), wxFONTWEIGHT_BOLD);
	ShowFrame();
	// The property checks above do not prove that the toolkit paints the colour, so the button's
	// pixels are counted too.
	EXPECT_GT(PixelsOf(CaptureWindow(*panel->GetButton(3)), green), 10);

	panel->SetDefaultItem(1);
	// Setting the same item again must leave it highlighted and not restore it as the old default.
	panel->SetDefaultItem(1);
	EXPECT_EQ(panel->GetDefaultItem(), 1);
	// The former default goes back to the panel's own colour and font, not to fixed values, so the
	// comparison is with the panel.
	EXPECT_EQ(panel->GetButton(3)->GetForegroundColour(), panel->GetForegroundColour());
	EXPECT_EQ(panel->GetButton(3)->GetFont(), panel->GetFont());
	EXPECT_EQ(panel->GetButton(1)->GetFont().GetWeight(), wxFONTWEIGHT_BOLD);
	const wxImage shot = CaptureWindow(*panel);
	SaveScreenshot(shot, "RadioButtonPanel");
	EXPECT_FALSE(IsBlank(shot));
	// Exactly none: a single green pixel here would mean the old highlight was still being
	// painted.
	EXPECT_EQ(PixelsOf(CaptureWindow(*panel->GetButton(3)), green), 0);
	EXPECT_GT(PixelsOf(CaptureWindow(*panel->GetButton(1)), green), 10);
}

// The GS window page and the GS page with its frame limiter and frame skipping, in a settings
// book: the defaults shown, what typing and clicks apply, the texts refused (with both
// messages and nothing changed), the settings file's names, and the order the pages apply in.
#include "SettingsPageFixture.h"

#include "Watchdog.h"
#include "gui/CheckedControls.h"
#include "gui/VideoPanels.h"

#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/radiobut.h>
#include <wx/spinctrl.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>

namespace
{
	using WindowDialog = PageHostDialog<GSWindowPanel>;
	using GsDialog = PageHostDialog<GsSettingsPanel>;

	// The expected messages are spelled out here, so a changed wording in the pages makes the
	// tests fail.
	const char* const sizeUserMessage = "Invalid window dimensions specified: Size cannot contain non-numeric digits! >_<";
	const char* const sizeDiagnostic = "User submitted non-numeric window size parameters!";
	// Only the start of the message. The tests look for it at position 0 and leave the limits that
	// follow unchecked.
	const char* const boundsUserMessage = "Invalid window dimensions specified: the size must lie between";
	const char* const rateUserMessage =
		"Error while parsing either NTSC or PAL framerate settings.  Settings must be valid floating point numerics.";

	std::string Utf8(const wxString& text)
	{
		return text.utf8_string();
	}

	// The page's own refusal, with the configuration put back afterwards.
	template <typename Page>
	Exception::CannotApplySettings RefusalOf(Page& page)
	{
		// Apply is called on the page itself, without the dialog's rollback, so anything it stored
		// before throwing would remain. The copy puts the configuration back on both ways out.
		const AppSettings saved = appSettings;
		try
		{
			page.Apply();
		}
		catch (const Exception::CannotApplySettings& refusal)
		{
			appSettings = saved;
			// The refusal must name the very panel that was applied, not a parent or a neighbour.
			EXPECT_EQ(&page, refusal.sourcePanel);
			return refusal;
		}
		appSettings = saved;
		// Records a failure without leaving the function, which the fatal macros cannot do in a
		// function that returns a value. The empty refusal lets the caller carry on to its own
		// checks.
		ADD_FAILURE() << "the page applied";
		return Exception::CannotApplySettings();
	}

	// Into the spin control's field (a click in its middle may land on its buttons), then Tab
	// on, which commits the text.
	void TypeIntoSpin(wxSpinCtrl& spin, const std::string& text)
	{
		spin.SetFocus();
		PumpFor(30);
		wxUIActionSimulator keys;
		// Selects the old text so that the typed digits replace it. Without this "150" would be
		// added to the value already there.
		keys.Char('A', wxMOD_CONTROL);
		PumpFor(20);
		keys.Text(text.c_str());
		keys.Char(WXK_TAB);
		PumpFor(80);
	}

	// Typed, or emptied where there is nothing to type.
	void Enter(wxTextCtrl& field, const std::string& text)
	{
		if (text.empty())
			field.ChangeValue(wxString());
		else
			TypeInto(field, text);
	}

	class VideoPanelsTest : public SettingsPageTest
	{
	protected:
		Watchdog watchdog{150, "video pages test"};
	};
}

TEST_F(VideoPanelsTest, TheWindowPageShowsTheDefaults)
{
	auto* dialog = new WindowDialog;
	ShowAndSettle(*dialog);
	GSWindowPanel& page = *dialog->First();
	EXPECT_EQ(L"Standard (4:3)", page.GetAspectRatio()->GetStringSelection());
	EXPECT_EQ(L"640", page.GetWidth()->GetValue());
	EXPECT_EQ(L"480", page.GetHeight()->GetValue());
	EXPECT_TRUE(page.GetCloseOnEsc()->GetValue());
	// These boxes all start unticked. The label goes into the failure message, since the loop
	// would not otherwise tell which box was wrong.
	for (CheckBoxWithSubtext* box : {page.GetDisableResizeBorders(), page.GetVsync(), page.GetDefaultToFullscreen(),
			 page.GetExclusiveFullscreen(), page.GetAlwaysHideMouse()})
		EXPECT_FALSE(box->GetValue()) << Utf8(box->GetCheckBox().GetLabel());
	dialog->Destroy();
}

TEST_F(VideoPanelsTest, TheWindowSizeAppliesWholeNumbersWithinTheDisplayAndRefusesTheRest)
{
	const wxSize display = wxGetDisplaySize();
	// The fixed case of 800x600 has to fit into the display less 16 by 48, which takes at least
	// 816x648. A smaller display would turn accepted cases into refused ones.
	ASSERT_GE(display.x, 840);
	ASSERT_GE(display.y, 660);
	// The largest size accepted. On a 1920x1080 display it is 1904x1032, and the last two cases go
	// one pixel beyond it, with 1905 and 1033.
	const std::string widest = std::to_string(display.x - 16), tallest = std::to_string(display.y - 48);
	enum Outcome
	{
		Applies,
		NotANumber,
		OutOfBounds,
	};
	struct Case
	{
		std::string width, height;
		Outcome outcome;
		wxSize applied;
	};
	// The accepted sizes come first. The smallest is 8, and 7 is refused. A leading space and plus
	// sign are allowed, but a letter, an inner space or an empty text is not a number. 99999999999
	// counts as no number although it is all digits, while 100000 is read and then found too
	// large.
	const Case cases[] = {
		{"800", "600", Applies, wxSize(800, 600)},
		{"8", "8", Applies, wxSize(8, 8)},
		{widest, tallest, Applies, wxSize(display.x - 16, display.y - 48)},
		{" +640", "480", Applies, wxSize(640, 480)},
		{"80x", "600", NotANumber, {}},
		{"800", "", NotANumber, {}},
		{"12a", "600", NotANumber, {}}, // the height is fine
		{"80x", "0", NotANumber, {}},   // the width's refusal, not the height's
		{"800", "6 00", NotANumber, {}},
		{"99999999999", "600", NotANumber, {}},
		{"0", "600", OutOfBounds, {}},
		{"-5", "600", OutOfBounds, {}},
		{"100000", "600", OutOfBounds, {}},
		{"800", "7", OutOfBounds, {}},
		{std::to_string(display.x - 15), "600", OutOfBounds, {}},
		{"800", std::to_string(display.y - 47), OutOfBounds, {}},
	};
	// A size that no case uses, so the first accepted case has to change it. It is saved before
	// the dialog opens, so the page, the settings and the file start out equal.
	appSettings.GSWindow.WindowSize = wxSize(320, 240);
	SaveAppSettings();
	auto* dialog = new WindowDialog;
	ShowAndSettle(*dialog);
	GSWindowPanel& page = *dialog->First();
	for (const Case& c : cases)
	{
		SCOPED_TRACE("\"" + c.width + "\" x \"" + c.height + "\"");
		const std::string fileBefore = SavedSettingsFile();
		// What a refused case must leave in place. The accepted cases all come first, so for each
		// refusal this is the 640x480 of the last of them.
		const wxSize before = appSettings.GSWindow.WindowSize;
		Enter(*page.GetWidth(), c.width);
		page.GetHeight()->ChangeValue(wxString::FromUTF8(c.height));
		// Makes sure the simulated keys arrived. If some were lost, the case would go on with
		// another text than the table says.
		ASSERT_EQ(c.width, Utf8(page.GetWidth()->GetValue()));
		if (c.outcome == Applies)
		{
			ASSERT_TRUE(dialog->GetApplyState().ApplyPages());
			EXPECT_EQ(c.applied, appSettings.GSWindow.WindowSize);
			continue;
		}
		// Taken from the page first, so that the alert shown through the dialog can be compared
		// with the page's own message.
		const Exception::CannotApplySettings refusal = RefusalOf(page);
		if (c.outcome == NotANumber)
		{
			EXPECT_EQ(sizeUserMessage, Utf8(refusal.userMsg));
			EXPECT_EQ(sizeDiagnostic, Utf8(refusal.diagnosticMsg));
		}
		else
			EXPECT_EQ(0u, refusal.userMsg.find(boundsUserMessage)) << Utf8(refusal.userMsg);
		// Through the dialog: the alert, and nothing changed, the file included.
		page.GetCloseOnEsc()->SetValue(false);
		// Exactly one answer, for the alert. The size check that follows shows that no second
		// dialog opened.
		ModalAnswerer answerer({wxID_OK});
		EXPECT_FALSE(dialog->GetApplyState().ApplyPages());
		ASSERT_EQ(1u, answerer.Dialogs().size());
		EXPECT_EQ(Utf8(refusal.userMsg), answerer.Dialogs()[0].text);
		EXPECT_EQ(before, appSettings.GSWindow.WindowSize);
		// The box was unticked just before the apply, so this is a valid change on the same page
		// as the bad size. It must not be stored either.
		EXPECT_TRUE(appSettings.GSWindow.CloseOnEsc);
		EXPECT_EQ(fileBefore, SavedSettingsFile());
		// Ticked again to match the stored setting before the next case.
		page.GetCloseOnEsc()->SetValue(true);
	}
	dialog->Destroy();
}

TEST_F(VideoPanelsTest, TheWindowBoxesAndTheAspectRatioStoreTheirFields)
{
	auto* dialog = new WindowDialog;
	ShowAndSettle(*dialog);
	GSWindowPanel& page = *dialog->First();
	// Pairs each box with a function that reads its setting. The functions read appSettings when
	// called, so one entry serves for the value before the click, before the apply and after it.
	const struct
	{
		CheckBoxWithSubtext* box;
		std::function<bool()> field;
	} boxes[] = {
		{page.GetCloseOnEsc(), [] { return appSettings.GSWindow.CloseOnEsc; }},
		{page.GetDisableResizeBorders(), [] { return appSettings.GSWindow.DisableResizeBorders; }},
		{page.GetAlwaysHideMouse(), [] { return appSettings.GSWindow.AlwaysHideMouse; }},
		{page.GetDefaultToFullscreen(), [] { return appSettings.GSWindow.DefaultToFullscreen; }},
		{page.GetVsync(), [] { return appSettings.EmuCore.gs.VsyncEnable; }},
	};
	for (const auto& b : boxes)
	{
		SCOPED_TRACE(Utf8(b.box->GetCheckBox().GetLabel()));
		// Starting from the present value lets the same steps serve both ways: CloseOnEsc goes
		// from on to off, the others from off to on.
		const bool before = b.field();
		ClickOn(b.box->GetCheckBox(), true);
		EXPECT_EQ(before, b.field()) << "nothing before Apply";
		ASSERT_TRUE(dialog->GetApplyState().ApplyPages());
		EXPECT_EQ(!before, b.field());
	}

	// Entry 2 is 16:9. The settings file holds it by that name and not as a number, which the
	// search in the file confirms.
	page.GetAspectRatio()->SetSelection(2);
	ASSERT_TRUE(dialog->GetApplyState().ApplyPages());
	EXPECT_EQ(AspectRatio_16_9, appSettings.GSWindow.AspectRatio);
	EXPECT_NE(std::string::npos, SavedSettingsFile().find("AspectRatio=16:9"));
	dialog->Destroy();

	// Resets the settings in memory to their defaults, so the values checked after loading can
	// only have come from the file.
	appSettings = AppSettings();
	LoadAppSettings();
	EXPECT_EQ(AspectRatio_16_9, appSettings.GSWindow.AspectRatio);
	EXPECT_FALSE(appSettings.GSWindow.CloseOnEsc);
	EXPECT_TRUE(appSettings.EmuCore.gs.VsyncEnable);
}

TEST_F(VideoPanelsTest, TheGsPageShowsTheDefaultsAndAppliesInTheOrderGsSkipLimiter)
{
	auto* dialog = new GsDialog;
	ShowAndSettle(*dialog);
	GsSettingsPanel& page = *dialog->First();
	FramelimiterPanel& limiter = *page.GetLimiter();
	FrameskipPanel& skipper = *page.GetSkipper();
	EXPECT_FALSE(limiter.GetDisable()->GetValue());
	EXPECT_EQ(100, limiter.GetNominal()->GetValue());
	EXPECT_EQ(50, limiter.GetSlomo()->GetValue());
	EXPECT_EQ(200, limiter.GetTurbo()->GetValue());
	// Text and not a number: the rate is shown with two decimals, so the PAL default reads "50.00"
	// and not "50".
	EXPECT_EQ(L"59.94", limiter.GetNtsc()->GetValue());
	EXPECT_EQ(L"50.00", limiter.GetPal()->GetValue());
	EXPECT_EQ(0, skipper.GetMode()->GetSelection());
	EXPECT_EQ(2, skipper.GetDraw()->GetValue());
	EXPECT_EQ(2, skipper.GetSkip()->GetValue());
	EXPECT_FALSE(page.GetSyncMtgs()->GetValue());
	EXPECT_FALSE(page.GetDisableOutput()->GetValue());

	const std::vector<BaseApplicablePanel*>& pages = dialog->GetApplyState().panels;
	ASSERT_GE(pages.size(), 3u);
	// The GS page comes before the two panels it contains, and the skipper before the limiter. The
	// pointers are compared, so a second panel of the same type would not pass.
	EXPECT_EQ(&page, pages[0]);
	EXPECT_EQ(&skipper, pages[1]);
	EXPECT_EQ(&limiter, pages[2]);
	dialog->Destroy();
}

TEST_F(VideoPanelsTest, TheFrameRatesApplyCutToHundredthsAndRatesTheTimingCannotRunAreRefused)
{
	struct Case
	{
		const char* ntsc;
		const char* pal;
		bool applies;
		// The stored rates in hundredths, so 59.94 is 5994. The refused cases leave them at 0 and
		// never read them.
		s32 ntscRaw, palRaw;
	};
	// Further decimals are cut and not rounded: 59.949 gives 5994, not 5995. The limits are met
	// from both sides: 0.08 is accepted and 0.07 refused, 429496.72 accepted and 429496.73
	// refused. In "5o" the second character is a letter, so a text that only begins with a number
	// is refused as well.
	const Case cases[] = {
		{"59.94", "50", true, 5994, 5000},
		{"59.949", "50", true, 5994, 5000},
		{".5", "25.5", true, 50, 2550},
		{"0.08", "0.08", true, 8, 8},
		{"429496.72", "60", true, 42949672, 6000},
		{"abc", "50", false, 0, 0},
		{"59.94", "fifty", false, 0, 0},
		{"5o", "50", false, 0, 0},
		{"0", "50", false, 0, 0},
		{"", "50", false, 0, 0},
		{"0.05", "50", false, 0, 0},
		{"59.94", "0.07", false, 0, 0},
		{"429496.73", "50", false, 0, 0},
	};
	// Differs from the 5994 of the first case, so that case cannot pass unless its apply stores
	// the rate.
	appSettings.EmuCore.gs.FramerateNTSC = FixedInt::FromRaw(6000);
	SaveAppSettings();
	auto* dialog = new GsDialog;
	ShowAndSettle(*dialog);
	FramelimiterPanel& limiter = *dialog->First()->GetLimiter();
	for (const Case& c : cases)
	{
		SCOPED_TRACE(std::string(c.ntsc) + " / " + c.pal);
		Enter(*limiter.GetNtsc(), c.ntsc);
		limiter.GetPal()->ChangeValue(wxString::FromUTF8(c.pal));
		ASSERT_EQ(c.ntsc, Utf8(limiter.GetNtsc()->GetValue()));
		if (c.applies)
		{
			ASSERT_TRUE(dialog->GetApplyState().ApplyPages());
			EXPECT_EQ(c.ntscRaw, appSettings.EmuCore.gs.FramerateNTSC.raw);
			EXPECT_EQ(c.palRaw, appSettings.EmuCore.gs.FrameratePAL.raw);
			continue;
		}
		// Asked of the limiter panel and not of the GS page around it, since the refusal must name
		// the limiter as its source.
		const Exception::CannotApplySettings refusal = RefusalOf(limiter);
		EXPECT_EQ(rateUserMessage, Utf8(refusal.userMsg));
		EXPECT_EQ("Error while parsing either NTSC or PAL framerate settings.\n\tNTSC Input = " + std::string(c.ntsc) +
					  "\n\tPAL Input  = " + c.pal,
			Utf8(refusal.diagnosticMsg));
		// Copied after RefusalOf has put the settings back, so it holds the state from before the
		// apply through the dialog.
		const AppSettings before = appSettings;
		const std::string fileBefore = SavedSettingsFile();
		ModalAnswerer answerer({wxID_OK});
		EXPECT_FALSE(dialog->GetApplyState().ApplyPages());
		ASSERT_EQ(1u, answerer.Dialogs().size());
		EXPECT_EQ(rateUserMessage, answerer.Dialogs()[0].text);
		EXPECT_TRUE(before.EmuCore == appSettings.EmuCore);
		EXPECT_EQ(fileBefore, SavedSettingsFile());
		EXPECT_EQ(c.ntsc, Utf8(limiter.GetNtsc()->GetValue())) << "left as typed";
	}
	dialog->Destroy();
}

TEST_F(VideoPanelsTest, TheLimiterSwitchAndScalarsApplyWithTheSlowMotionFloor)
{
	auto* dialog = new GsDialog;
	ShowAndSettle(*dialog);
	GsSettingsPanel& page = *dialog->First();
	FramelimiterPanel& limiter = *page.GetLimiter();
	// The box is worded the other way round from the setting: ticking it makes FrameLimitEnable
	// false.
	ClickOn(limiter.GetDisable()->GetCheckBox(), true);
	ClickOn(page.GetSyncMtgs()->GetCheckBox(), true);
	TypeIntoSpin(*limiter.GetSlomo(), "1");
	TypeIntoSpin(*limiter.GetNominal(), "150");
	TypeIntoSpin(*limiter.GetTurbo(), "400");
	// The spin control itself accepts 1, so the 5 found later comes from the apply and not from
	// the control's own range.
	ASSERT_EQ(1, limiter.GetSlomo()->GetValue());
	ASSERT_TRUE(dialog->GetApplyState().ApplyPages());
	EXPECT_FALSE(appSettings.EmuCore.gs.FrameLimitEnable);
	EXPECT_TRUE(appSettings.EmuCore.gs.SynchronousMTGS);
	EXPECT_FALSE(appSettings.EmuCore.gs.DisableOutput);
	// The scalars are held in hundredths. The typed 1 is raised to the floor of 5, which the file
	// shows as 0.05, while 150 and 400 pass unchanged.
	EXPECT_EQ(5, appSettings.Framerate.SlomoScalar.raw);
	EXPECT_EQ(150, appSettings.Framerate.NominalScalar.raw);
	EXPECT_EQ(400, appSettings.Framerate.TurboScalar.raw);
	EXPECT_EQ(5, limiter.GetSlomo()->GetValue()) << "shown after the refresh";
	const std::string file = SavedSettingsFile();
	EXPECT_NE(std::string::npos, file.find("SlomoScalar=0.05"));
	EXPECT_NE(std::string::npos, file.find("FrameLimitEnable=disabled"));
	dialog->Destroy();
}

TEST_F(VideoPanelsTest, TheSkipModesShowAndStoreTheTwoSwitches)
{
	struct Case
	{
		const char* what;
		bool limit, turbo; // stored
		int shown;
	};
	// All four combinations of the two switches, for only three radio items. Skipping on the limit
	// alone has no item of its own and is shown as item 2, constant.
	const Case cases[] = {
		{"disabled", false, false, 0},
		{"on turbo", false, true, 1},
		{"constant", true, true, 2},
		{"on limit alone", true, false, 2},
	};
	// What each item stores, indexed by the item. Item 2 sets both switches, so applying the
	// untouched page turns "on limit alone" into true and true.
	const bool modeLimit[] = {false, false, true}, modeTurbo[] = {false, true, true};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.what);
		// Set before the dialog is made, so that the page shows this case when it opens.
		appSettings.Framerate.SkipOnLimit = c.limit;
		appSettings.Framerate.SkipOnTurbo = c.turbo;
		auto* dialog = new GsDialog;
		ShowAndSettle(*dialog);
		FrameskipPanel& skipper = *dialog->First()->GetSkipper();
		EXPECT_EQ(c.shown, skipper.GetMode()->GetSelection());
		ASSERT_TRUE(dialog->GetApplyState().ApplyPages());
		EXPECT_EQ(modeLimit[c.shown], appSettings.Framerate.SkipOnLimit);
		EXPECT_EQ(modeTurbo[c.shown], appSettings.Framerate.SkipOnTurbo);
		dialog->Destroy();
		PumpFor(20);
	}

	auto* dialog = new GsDialog;
	ShowAndSettle(*dialog);
	FrameskipPanel& skipper = *dialog->First()->GetSkipper();
	// The loop above leaves both switches on, so this dialog opens with item 2. Going 0, 2, 1
	// makes each click a real change, which a first click on 2 would not be.
	for (int mode : {0, 2, 1})
	{
		SCOPED_TRACE(mode);
		ClickOn(*skipper.GetMode()->GetButton(mode), true);
		ASSERT_TRUE(dialog->GetApplyState().ApplyPages());
		EXPECT_EQ(modeLimit[mode], appSettings.Framerate.SkipOnLimit);
		EXPECT_EQ(modeTurbo[mode], appSettings.Framerate.SkipOnTurbo);
	}
	// Two numbers that differ from each other and from the default of 2, so swapped or unstored
	// fields would show.
	TypeIntoSpin(*skipper.GetDraw(), "7");
	TypeIntoSpin(*skipper.GetSkip(), "3");
	ASSERT_TRUE(dialog->GetApplyState().ApplyPages());
	EXPECT_EQ(7u, appSettings.EmuCore.gs.FramesToDraw);
	EXPECT_EQ(3u, appSettings.EmuCore.gs.FramesToSkip);
	dialog->Destroy();
}

TEST_F(VideoPanelsTest, ScreenshotsOfBothPages)
{
	auto* window = new WindowDialog;
	ShowAndSettle(*window);
	ScreenshotOf(*window, "gs-window-page");
	window->Destroy();
	auto* gs = new GsDialog;
	ShowAndSettle(*gs);
	ScreenshotOf(*gs, "gs-page");
	gs->Destroy();
}

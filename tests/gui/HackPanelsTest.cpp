// The game-fixes and speed-hacks pages in a settings book: the master switches grey their
// controls but keep and still write the values, what clicks, keys and "Restore Defaults" put
// into the controls and the configuration, the slider messages, and the settings file's keys.
#include "SettingsPageFixture.h"

#include "Watchdog.h"
#include "gui/CheckedControls.h"
#include "gui/HackPanels.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/slider.h>
#include <wx/uiaction.h>

namespace
{
	using FixesDialog = PageHostDialog<GamefixesPanel>;
	using HacksDialog = PageHostDialog<SpeedhacksPanel>;

	// The six hack bits the tests walk through. Each value is used both as a shift count into the
	// configuration's bit field and as the key for the page's GetHack.
	const SpeedhackOption allHacks[] = {Speedhack_fastCDVD, Speedhack_IntcStat, Speedhack_WaitLoop,
		Speedhack_vuFlagHack, Speedhack_vuBlockHack, Speedhack_vuMinMax};

	// Sends a real key through the window system, so it lands on whatever has the focus. The first
	// pump lets the focus change arrive before the key is typed. The second lets the key event
	// come back and the control's handlers run, so callers can check the slider and its message
	// straight after the call.
	void PressKey(wxWindow& window, int key)
	{
		window.SetFocus();
		PumpFor(30);
		wxUIActionSimulator keys;
		keys.Char(key);
		PumpFor(100);
	}

	// GoogleTest builds a new fixture object for each test, so the 120 of the watchdog applies to
	// one test at a time and not to the whole group.
	class HackPanelsTest : public SettingsPageTest
	{
	protected:
		Watchdog watchdog{120, "hack pages test"};
	};
}

TEST_F(HackPanelsTest, WithTheMasterClearedTheFixesAreGreyKeepTheirStatesAndAreStillWritten)
{
	// The master is off but two fix bits are set. The page therefore has to show ticked boxes that
	// are greyed, which tells a kept state apart from one cleared by the master.
	appSettings.EnableGameFixes = false;
	appSettings.EmuCore.gamefixes.bits = (1u << Gamefix_VuAddSub) | (1u << Gamefix_OPHFlag);
	auto* dialog = new FixesDialog;
	ShowAndSettle(*dialog);
	GamefixesPanel& page = *dialog->First();
	EXPECT_FALSE(page.GetMaster()->GetValue());
	for (int index = 0; index < Gamefix_Count; ++index)
	{
		SCOPED_TRACE(index);
		EXPECT_FALSE(page.GetFix(index)->GetCheckBox().IsEnabled());
		EXPECT_EQ(index == Gamefix_VuAddSub || index == Gamefix_OPHFlag, page.GetFix(index)->GetValue());
	}

	// The master only switches the boxes on; nothing is stored before Apply.
	ClickOn(page.GetMaster()->GetCheckBox(), true);
	EXPECT_TRUE(page.GetMaster()->GetValue());
	EXPECT_TRUE(page.GetFix(Gamefix_IpuWait)->GetCheckBox().IsEnabled());
	EXPECT_FALSE(appSettings.EnableGameFixes);
	// This box can be clicked because the master was just switched on. Switching the master off
	// again greys it, and the new tick has to survive that.
	ClickOn(page.GetFix(Gamefix_IpuWait)->GetCheckBox(), true);
	ClickOn(page.GetMaster()->GetCheckBox(), true);
	EXPECT_FALSE(page.GetFix(Gamefix_IpuWait)->GetCheckBox().IsEnabled());
	EXPECT_TRUE(page.GetFix(Gamefix_IpuWait)->GetValue());

	// Apply takes the values of greyed boxes too: the stored bits are the two from the start plus
	// the one clicked, while the master is stored as off.
	ASSERT_TRUE(dialog->GetApplyState().ApplyPages());
	EXPECT_FALSE(appSettings.EnableGameFixes);
	EXPECT_EQ((1u << Gamefix_VuAddSub) | (1u << Gamefix_IpuWait) | (1u << Gamefix_OPHFlag),
		appSettings.EmuCore.gamefixes.bits);
	dialog->Destroy();
}

TEST_F(HackPanelsTest, EachFixBoxStoresItsBitUnderItsKey)
{
	const struct
	{
		int index;
		const char* line;
	} cases[] = {
		{Gamefix_VuAddSub, "VuAddSubHack=enabled"},
		{Gamefix_IpuWait, "IPUWaitHack=enabled"},
		{Gamefix_EETiming, "EETimingHack=enabled"},
		{Gamefix_OPHFlag, "OPHFlagHack=enabled"},
	};
	appSettings.EnableGameFixes = true;
	for (const auto& c : cases)
	{
		SCOPED_TRACE(c.line);
		// Clearing the bits makes the expected result exactly one bit, 1u << index. A fix stored
		// under another fix's bit, or a bit left from the previous round, would show up in the
		// comparison.
		appSettings.EmuCore.gamefixes.bits = 0;
		auto* dialog = new FixesDialog;
		ShowAndSettle(*dialog);
		ClickOn(dialog->First()->GetFix(c.index)->GetCheckBox(), true);
		ASSERT_TRUE(dialog->GetApplyState().ApplyPages());
		EXPECT_EQ(1u << c.index, appSettings.EmuCore.gamefixes.bits);
		EXPECT_TRUE(appSettings.EnableGameFixes);
		EXPECT_NE(std::string::npos, SavedSettingsFile().find(c.line));
		dialog->Destroy();
		// A destroyed top-level window is deleted later, from the event loop. Pumping lets that
		// happen before the next round opens its own dialog.
		PumpFor(20);
	}
	// The settings in memory are replaced by defaults first, so what is read afterwards has to
	// come from the file. The last round saved the OPHFlag fix alone, hence the single bit
	// expected here.
	appSettings = AppSettings();
	LoadAppSettings();
	EXPECT_EQ(1u << Gamefix_OPHFlag, appSettings.EmuCore.gamefixes.bits);
	EXPECT_TRUE(appSettings.EnableGameFixes);
}

TEST_F(HackPanelsTest, WithTheMasterClearedEveryHackControlIsGreyButApplyWritesTheirValues)
{
	appSettings.EnableSpeedHacks = false;
	// A reference into the global settings, not a copy. After Apply, the checks through it see the
	// newly stored values.
	SpeedhackConfig& hacks = appSettings.EmuCore.speedhacks;
	hacks.bits = (1u << Speedhack_fastCDVD) | (1u << Speedhack_vuBlockHack) | (1u << Speedhack_vuMinMax);
	hacks.EECycleRate = 2;
	hacks.VUCycleSteal = 3;
	auto* dialog = new HacksDialog;
	ShowAndSettle(*dialog);
	SpeedhacksPanel& page = *dialog->First();
	EXPECT_FALSE(page.GetEeSlider()->IsEnabled());
	EXPECT_FALSE(page.GetVuSlider()->IsEnabled());
	EXPECT_FALSE(page.GetRestoreDefaults()->IsEnabled());
	for (SpeedhackOption bit : allHacks)
	{
		SCOPED_TRACE(bit);
		EXPECT_FALSE(page.GetHack(bit)->GetCheckBox().IsEnabled());
		EXPECT_EQ(hacks.Get(bit), page.GetHack(bit)->GetValue());
	}
	// The two sliders count differently. The EE slider starts at 1, so a stored rate of 2 stands
	// at position 3. The VU slider starts at 0, so a stored 3 stands at 3.
	EXPECT_EQ(3, page.GetEeSlider()->GetValue());
	EXPECT_EQ(3, page.GetVuSlider()->GetValue());

	// The stored hacks are wiped behind the open page. Apply can then bring the old values back
	// only from the greyed controls, which proves that it writes them and doesn't skip them.
	appSettings.EmuCore.speedhacks = SpeedhackConfig();
	ASSERT_TRUE(dialog->GetApplyState().ApplyPages());
	EXPECT_FALSE(appSettings.EnableSpeedHacks);
	EXPECT_EQ((1u << Speedhack_fastCDVD) | (1u << Speedhack_vuBlockHack) | (1u << Speedhack_vuMinMax), hacks.bits);
	EXPECT_EQ(2, hacks.EECycleRate);
	EXPECT_EQ(3, hacks.VUCycleSteal);
	const std::string file = SavedSettingsFile();
	EXPECT_NE(std::string::npos, file.find("EnableSpeedHacks=disabled"));
	EXPECT_NE(std::string::npos, file.find("EECycleRate=2"));
	EXPECT_NE(std::string::npos, file.find("VUCycleSteal=3"));
	dialog->Destroy();
}

TEST_F(HackPanelsTest, RestoreDefaultsLoadsTheDefaultHacksAndPutsTheMasterBackStoringNothing)
{
	appSettings.EnableSpeedHacks = false;
	SpeedhackConfig& hacks = appSettings.EmuCore.speedhacks;
	hacks.bits = (1u << Speedhack_fastCDVD) | (1u << Speedhack_vuBlockHack);
	hacks.EECycleRate = 2;
	hacks.VUCycleSteal = 2;
	// A copy taken before the page opens, compared later to show that Restore Defaults changed the
	// controls but not the settings.
	const AppSettings before = appSettings;
	auto* dialog = new HacksDialog;
	ShowAndSettle(*dialog);
	SpeedhacksPanel& page = *dialog->First();
	// With the stored master off, the Restore Defaults button is greyed too, so the master has to
	// be ticked before the button can be clicked.
	ClickOn(page.GetMaster()->GetCheckBox(), true);
	ASSERT_TRUE(page.GetRestoreDefaults()->IsEnabled());
	ClickOn(*page.GetRestoreDefaults());

	// Position 1 of the EE slider is a rate of 0, and position 0 of the VU slider is no stealing,
	// so both show the defaults that Apply stores below as 0.
	EXPECT_EQ(1, page.GetEeSlider()->GetValue());
	EXPECT_EQ(0, page.GetVuSlider()->GetValue());
	EXPECT_EQ(SpeedhacksPanel::GetEeCycleRateMessage(1), page.GetEeMessage()->GetLabel());
	EXPECT_EQ(SpeedhacksPanel::GetVuCycleStealMessage(0), page.GetVuMessage()->GetLabel());
	for (SpeedhackOption bit : allHacks)
		EXPECT_EQ(bit == Speedhack_IntcStat || bit == Speedhack_WaitLoop || bit == Speedhack_vuFlagHack,
			page.GetHack(bit)->GetValue())
			<< bit;
	EXPECT_FALSE(page.GetMaster()->GetValue()) << "the stored switch again";
	EXPECT_FALSE(page.GetEeSlider()->IsEnabled());
	EXPECT_TRUE(before.EmuCore == appSettings.EmuCore);
	EXPECT_EQ(before.EnableSpeedHacks, appSettings.EnableSpeedHacks);

	ASSERT_TRUE(dialog->GetApplyState().ApplyPages());
	// 0x0E is bits 1, 2 and 3: IntcStat, WaitLoop and vuFlagHack, the same three boxes found
	// ticked above. The two bits set at the start of the test are gone.
	EXPECT_EQ(0x0Eu, hacks.bits);
	EXPECT_EQ(0, hacks.EECycleRate);
	EXPECT_EQ(0, hacks.VUCycleSteal);
	dialog->Destroy();
}

TEST_F(HackPanelsTest, AnArrowKeyMovesASliderOneStepAndItsMessageFollows)
{
	appSettings.EnableSpeedHacks = true;
	appSettings.EmuCore.speedhacks.EECycleRate = 0;
	auto* dialog = new HacksDialog;
	ShowAndSettle(*dialog);
	SpeedhacksPanel& page = *dialog->First();
	EXPECT_EQ(1, page.GetEeSlider()->GetValue()) << "a stored rate of 0 is the first position";
	EXPECT_EQ(SpeedhacksPanel::GetEeCycleRateMessage(1), page.GetEeMessage()->GetLabel());

	// The steps build on one another, one press of the right arrow each. The EE slider goes from 1
	// to 2 to 3, then the VU slider from 0 to 3. The order of the entries therefore matters.
	const struct
	{
		bool ee;
		int position;
	} steps[] = {{true, 2}, {true, 3}, {false, 1}, {false, 2}, {false, 3}};
	for (const auto& step : steps)
	{
		SCOPED_TRACE(step.position);
		wxSlider& slider = step.ee ? *page.GetEeSlider() : *page.GetVuSlider();
		PressKey(slider, WXK_RIGHT);
		EXPECT_EQ(step.position, slider.GetValue());
		EXPECT_EQ(step.ee ? SpeedhacksPanel::GetEeCycleRateMessage(step.position)
						  : SpeedhacksPanel::GetVuCycleStealMessage(step.position),
			(step.ee ? page.GetEeMessage() : page.GetVuMessage())->GetLabel());
	}
	// One step back shows that the message follows downwards as well. The key after it returns the
	// slider to 3, which Apply stores as a rate of 2.
	PressKey(*page.GetEeSlider(), WXK_LEFT);
	EXPECT_EQ(2, page.GetEeSlider()->GetValue());
	EXPECT_EQ(SpeedhacksPanel::GetEeCycleRateMessage(2), page.GetEeMessage()->GetLabel());
	PressKey(*page.GetEeSlider(), WXK_RIGHT);

	ASSERT_TRUE(dialog->GetApplyState().ApplyPages());
	EXPECT_EQ(2, appSettings.EmuCore.speedhacks.EECycleRate);
	EXPECT_EQ(3, appSettings.EmuCore.speedhacks.VUCycleSteal);
	dialog->Destroy();
}

TEST_F(HackPanelsTest, TheSliderMessagesCoverTheirPositionsAndNothingElse)
{
	// The EE messages cover positions 1 to 3 and the VU messages 0 to 3. The entries just outside
	// those ranges expect the fallback text.
	const struct
	{
		bool ee;
		int position;
		const char* start; // of the English text
	} cases[] = {
		{true, 1, "1 - Default cyclerate."},
		{true, 2, "2 - Reduces the EE's cyclerate by about 33%."},
		{true, 3, "3 - Reduces the EE's cyclerate by about 50%."},
		{true, 0, "Unreachable Warning Suppressor!!"},
		{true, 4, "Unreachable Warning Suppressor!!"},
		{false, 0, "0 - Disables VU Cycle Stealing."},
		{false, 1, "1 - Mild VU Cycle Stealing."},
		{false, 2, "2 - Moderate VU Cycle Stealing."},
		{false, 3, "3 - Maximum VU Cycle Stealing."},
		{false, -1, "Unreachable Warning Suppressor!!"},
		{false, 4, "Unreachable Warning Suppressor!!"},
	};
	for (const auto& c : cases)
	{
		const wxString text = c.ee ? SpeedhacksPanel::GetEeCycleRateMessage(c.position)
								   : SpeedhacksPanel::GetVuCycleStealMessage(c.position);
		// A find result of 0 means that the text begins with the expected words. What follows them
		// is not compared.
		EXPECT_EQ(0u, text.find(wxString::FromUTF8(c.start))) << (c.ee ? "EE " : "VU ") << c.position << ": " << text;
	}
}

TEST_F(HackPanelsTest, AStoredRateBeyondTheSliderShowsTheMessageOfThePositionShown)
{
	appSettings.EnableSpeedHacks = true;
	// Both values lie past the last slider position. The checks below ask the slider what it shows
	// and compare the message with that, so they don't depend on how the control limits the value.
	appSettings.EmuCore.speedhacks.EECycleRate = 7;
	appSettings.EmuCore.speedhacks.VUCycleSteal = 9;
	auto* dialog = new HacksDialog;
	ShowAndSettle(*dialog);
	SpeedhacksPanel& page = *dialog->First();
	EXPECT_EQ(SpeedhacksPanel::GetEeCycleRateMessage(page.GetEeSlider()->GetValue()), page.GetEeMessage()->GetLabel());
	EXPECT_EQ(SpeedhacksPanel::GetVuCycleStealMessage(page.GetVuSlider()->GetValue()), page.GetVuMessage()->GetLabel());
	dialog->Destroy();
}

TEST_F(HackPanelsTest, ScreenshotsOfBothPages)
{
	// Both masters are on so that the pictures show the controls enabled instead of greyed.
	appSettings.EnableGameFixes = true;
	appSettings.EnableSpeedHacks = true;
	auto* fixes = new FixesDialog;
	ShowAndSettle(*fixes);
	ScreenshotOf(*fixes, "gamefixes-page");
	fixes->Destroy();
	auto* hacks = new HacksDialog;
	ShowAndSettle(*hacks);
	ScreenshotOf(*hacks, "speedhacks-page");
	hacks->Destroy();
}

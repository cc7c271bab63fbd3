// The command line's "--gamefixes" and "--nohacks" govern the machine until the game-fixes or
// the speed-hacks page is applied; from then on the configured values and switches do.
#include "AppTestSupport.h"

#include "Watchdog.h"
#include "gui/AppConfig.h"
#include "gui/AppCoreThread.h"
#include "gui/HackPanels.h"

#include <wx/dialog.h>

// Applies the settings three times and reads the active configuration after each: under the
// command line's overrides, after both pages were applied, and with the master switches off. The
// order matters, because each page's Apply clears its own override flag and the next ApplySettings
// call shows the effect.
TEST_F(AppTest, ApplyingTheHackPagesEndsTheCommandLinesOverrides)
{
	Watchdog watchdog(60, "hack pages override");
	ASSERT_TRUE(ParseOnly({"--gamefixes=FpuMul", "--nohacks"}));
	appSettings = AppSettings();
	appSettings.EnableGameFixes = true;
	appSettings.EnableSpeedHacks = true;
	appSettings.EmuCore.gamefixes.bits = 1u << Gamefix_IpuWait;
	appSettings.EmuCore.speedhacks.bits = 1u << Speedhack_vuMinMax;
	appSettings.EmuCore.speedhacks.EECycleRate = 1;
	appSettings.EmuCore.speedhacks.VUCycleSteal = 2;

	appCoreThread.ApplySettings(appSettings.EmuCore);
	// The command line's list replaces the configured one and is not merged with it: the IpuWait
	// bit set above is absent.
	EXPECT_EQ(1u << Gamefix_FpuMul, emuConfig.gamefixes.bits) << "the command line's list";
	EXPECT_EQ(0u, emuConfig.speedhacks.bits);
	EXPECT_EQ(0, emuConfig.speedhacks.EECycleRate);
	EXPECT_EQ(0, emuConfig.speedhacks.VUCycleSteal);

	auto* dialog = new wxDialog(nullptr, wxID_ANY, L"Hack pages");
	auto* fixes = new GamefixesPanel(dialog);
	auto* hacks = new SpeedhacksPanel(dialog);
	fixes->OnSettingsChanged();
	hacks->OnSettingsChanged();
	fixes->Apply();
	EXPECT_FALSE(App().overrides.applyCustomGamefixes);
	EXPECT_TRUE(App().overrides.disableSpeedhacks) << "only the speed-hacks page ends that one";
	hacks->Apply();
	EXPECT_FALSE(App().overrides.disableSpeedhacks);
	dialog->Destroy();

	appCoreThread.ApplySettings(appSettings.EmuCore);
	// These are the values set at the top, so applying the pages must have left the configured
	// bits and rates as they were.
	EXPECT_EQ(1u << Gamefix_IpuWait, emuConfig.gamefixes.bits);
	EXPECT_EQ(1u << Speedhack_vuMinMax, emuConfig.speedhacks.bits);
	EXPECT_EQ(1, emuConfig.speedhacks.EECycleRate);
	EXPECT_EQ(2, emuConfig.speedhacks.VUCycleSteal);

	// The master switches govern again too.
	appSettings.EnableGameFixes = false;
	appSettings.EnableSpeedHacks = false;
	appCoreThread.ApplySettings(appSettings.EmuCore);
	EXPECT_EQ(0u, emuConfig.gamefixes.bits);
	EXPECT_EQ(0u, emuConfig.speedhacks.bits);
	EXPECT_EQ(0, emuConfig.speedhacks.VUCycleSteal);
	// The settings are global, so the values set here would otherwise remain after the test body.
	appSettings = AppSettings();
}

// The running game's settings reach the core thread once per change, inside one pause while
// the machine runs, and not at all when nothing changed.
#include "AppCoreFixture.h"

#include "gui/AppConfig.h"
#include "gui/AppCoreThread.h"
#include "gui/AppResources.h"

#include "TempDir.h"
#include "Watchdog.h"

TEST_F(AppCoreTest, GameSettingsApplyInsideOnePauseAndOnlyWhenChanged)
{
	Watchdog watchdog(60, "game settings apply");
	TempDir noDatabase;
	programFolderOverride = wxDirName(wxString::FromUTF8(noDatabase.Path()));
	ReleaseImageResources();
	appSettings.EnableSpeedHacks = true;
	appSettings.EnableGameFixes = true;
	LoadPlugins();
	ResumeAndWaitRunning();
	events.Take();

	// The start's events were taken above, so whatever this pump collects comes from applying a
	// configuration equal to the current one.
	appCoreThread.ApplySettings(emuConfig);
	PumpFor(100);
	EXPECT_TRUE(events.Take().empty()) << "an unchanged configuration pauses nothing";
	EXPECT_EQ(ThreadMode_Running, coreThread.GetMode());

	// The change goes into a copy: set in emuConfig itself, the flag would already be true there
	// before ApplySettings had done anything.
	EmuCoreConfig changed = emuConfig;
	changed.gamefixes.Set(true, Gamefix_EETiming);
	appCoreThread.ApplySettings(changed);
	EXPECT_TRUE(emuConfig.gamefixes.Get(Gamefix_EETiming));
	// The mode is polled for up to 20 seconds, then events run for another 100 ms so that a late
	// second resume would still be counted.
	EXPECT_TRUE(PumpUntil([] { return coreThread.GetMode() == ThreadMode_Running; }, 20000));
	PumpFor(100);
	const std::vector<std::string> seen = events.Take();
	EXPECT_EQ(std::count(seen.begin(), seen.end(), std::string("Resumed")), 1) << "one pause, one resume";
	EXPECT_EQ(std::count(seen.begin(), seen.end(), std::string("Suspended")), 0);

	ReleaseImageResources();
	programFolderOverride = wxDirName();
}

// The application's settings: the settings file's keys and defaults, the round trip of every
// member, the sanity checks, the folder rules under XDG, the user mode of "usermode.ini", saves
// from workers, the log file's place and the overwrite that cannot delete.
#include "GuiHarness.h"
#include "WizardDriver.h"

#include "gui/AppConfig.h"

#include "ConsoleCapture.h"
#include "RomBuilder.h"
#include "SettingsReset.h"
#include "TempDir.h"
#include "TestFiles.h"
#include "Watchdog.h"
#include "System/SysSettings.h"
#include "Utilities/CoreExceptions.h"

#include <gtest/gtest.h>

#include <wx/fileconf.h>
#include <wx/filename.h>
#include <wx/stdpaths.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

namespace
{
	// The text goes out byte for byte with no newline added, so the ini contents below spell out
	// their own line ends.
	void WriteTextFile(const std::string& path, const std::string& text)
	{
		WriteBytesFile(path, std::vector<uint8_t>(text.begin(), text.end()));
	}

	// UTF-8 on both sides lets the expectations compare and print wxWidgets strings as plain
	// std::string, also when a path holds characters outside ASCII.
	std::string Text(const wxString& text)
	{
		return text.utf8_string();
	}

	// A fresh user: HOME and the XDG folders in the test's own folder, nothing opened yet.
	class AppSettingsTest : public ::testing::Test
	{
	protected:
		// The environment belongs to the whole process and the folder rules read it again on each
		// call, so every test points it at its own temporary folder first. DataDir() and
		// SettingsFile() below are right only while XDG_DATA_HOME keeps the value set here.
		void SetUp() override
		{
			setenv("HOME", home.Path().c_str(), 1);
			setenv("XDG_DATA_HOME", (home.Path() + "/data").c_str(), 1);
			setenv("XDG_CONFIG_HOME", (home.Path() + "/config").c_str(), 1);
			ResetState();
		}
		// The settings are globals, so they are reset after a test as well as before it. This runs
		// while `home` still exists, because the fixture's members are destroyed after TearDown.
		void TearDown() override { ResetState(); }

		static void ResetState()
		{
			ResetSettingsGlobals();
			// The deletion of the settings file goes through a replaceable function. One test
			// swaps in a version that fails, so the real deletion has to be put back or later
			// overwrites would be refused too.
			settingsFileRemove = [](const wxString& path) { return wxRemoveFile(path); };
			// An empty folder name means no override; Start() sets one.
			programFolderOverride = wxDirName();
		}

		// A start through the wizard with what its pages show: a BIOS for its last page, a
		// program folder of our own (no plug-ins), Import for a settings file found. True when
		// the wizard came.
		bool Start()
		{
			// The wizard is modal: a page that nobody answers would block the test for good, so a
			// watchdog stands over the whole start.
			Watchdog watchdog(60, "the first-run wizard");
			// Start() may run several times in one test. The BIOS image is made the first time and
			// found in place after that.
			if (!wxDirExists(wxString::FromUTF8(DataDir() + "/bios")))
			{
				EXPECT_TRUE(wxDirName(wxString::FromUTF8(DataDir() + "/bios")).MakeTree());
				RomBuilder().RomVer("0160EC20040217").WriteFile(DataDir() + "/bios/scph.bin");
			}
			programFolderOverride = wxDirName(wxString::FromUTF8(home.File("program")));
			WizardDriver wizard;
			// The answers have to be laid down before UserModeSetUp(), which does not return until
			// the wizard is done. The import question is answered wherever it turns up, because it
			// appears only when a settings file is already there.
			wizard.Always("Import Existing Settings?", "Import").FinishWithDefaults();
			UserModeSetUp();
			EXPECT_TRUE(wizard.Unexpected().empty());
			// The driver counts the steps it took. Zero means start-up found its mode and settings
			// and showed no wizard.
			return wizard.StepsDone() > 0;
		}

		std::string DataDir() const { return home.Path() + "/data/orvex"; }
		std::string SettingsFile() const { return DataDir() + "/inis/orvex.ini"; }

		// The file's groups and keys in order, as "[Group]" and "key=value" lines.
		static std::vector<std::string> FileLines(const std::string& path)
		{
			// A file that cannot be opened gives an empty list, not an error. Blank lines are
			// dropped, and GroupLines relies on that when it looks at a line's first character.
			std::ifstream in(path);
			std::vector<std::string> lines;
			for (std::string line; std::getline(in, line);)
				if (!line.empty())
					lines.push_back(line);
			return lines;
		}

		// The lines of one group, without its header.
		static std::vector<std::string> GroupLines(const std::vector<std::string>& lines, const std::string& group)
		{
			std::vector<std::string> out;
			// Keys above the first header belong to the unnamed group, so an empty group name
			// starts inside. The first header then ends it: for "[MemoryCards]" the comparison is
			// with "[]" and fails.
			bool inside = group.empty();
			for (const std::string& line : lines)
			{
				if (line[0] == '[')
				{
					inside = line == "[" + group + "]";
					continue;
				}
				if (inside)
					out.push_back(line);
			}
			return out;
		}

		// A line without '=' is kept whole, since find() then returns npos and substr() takes
		// everything.
		static std::vector<std::string> Keys(const std::vector<std::string>& lines)
		{
			std::vector<std::string> keys;
			for (const std::string& line : lines)
				keys.push_back(line.substr(0, line.find('=')));
			return keys;
		}

		TempDir home;
	};
}

// An existing but empty file is the case under test: loading it must fill in each key with its
// default. The key lists are compared whole, so adding, renaming or moving a key in the settings
// has to be followed here.
TEST_F(AppSettingsTest, AnEmptyFileLoadsTheDefaultsAndRecordsEveryKeyInOrder)
{
	ASSERT_TRUE(wxDirName(wxString::FromUTF8(DataDir() + "/inis")).MakeTree());
	WriteTextFile(SettingsFile(), "");
	SwitchSettingsFolder(false);
	// wxFileConfig keeps changes in memory until it is flushed or destroyed, so the configuration
	// is closed before the file is read.
	CloseIniConfig();

	const std::vector<std::string> lines = FileLines(SettingsFile());
	EXPECT_EQ(Keys(GroupLines(lines, "")),
		(std::vector<std::string>{"MainGuiPosition", "SysSettingsTabName", "McdSettingsTabName", "AppSettingsTabName",
			"GameDatabaseTabName", "LanguageId", "RecentIsoCount", "DeskTheme", "Listbook_ImageSize", "Toolbar_ImageSize",
			"Toolbar_ShowLabels", "CurrentIso", "CurrentELF", "EnableSpeedHacks", "EnableGameFixes", "McdCompressNTFS",
			"CdvdSource"}));
	EXPECT_EQ(Keys(GroupLines(lines, "MemoryCards")),
		(std::vector<std::string>{"Slot1_Enable", "Slot1_Filename", "Slot2_Enable", "Slot2_Filename",
			"Multitap1_Slot2_Enable", "Multitap1_Slot2_Filename", "Multitap1_Slot3_Enable", "Multitap1_Slot3_Filename",
			"Multitap1_Slot4_Enable", "Multitap1_Slot4_Filename", "Multitap2_Slot2_Enable", "Multitap2_Slot2_Filename",
			"Multitap2_Slot3_Enable", "Multitap2_Slot3_Filename", "Multitap2_Slot4_Enable", "Multitap2_Slot4_Filename"}));
	EXPECT_EQ(Keys(GroupLines(lines, "ProgramLog")),
		(std::vector<std::string>{"Visible", "AutoDock", "DisplayPosition", "DisplaySize", "FontSize", "Theme"}));
	// Whole lines are compared here, so the values count as well. Seven switches come before eight
	// paths: Settings has a switch but no path in this group, while RunIso and RunELF have a path
	// but no switch.
	EXPECT_EQ(GroupLines(lines, "Folders"),
		(std::vector<std::string>{"UseDefaultPlugins=enabled", "UseDefaultSettings=enabled", "UseDefaultBios=enabled",
			"UseDefaultSnapshots=enabled", "UseDefaultSavestates=enabled", "UseDefaultMemoryCards=enabled",
			"UseDefaultLogs=enabled", "Plugins=", "Bios=", "Snapshots=", "Savestates=", "MemoryCards=", "Logs=", "RunIso=",
			"RunELF="}));
	EXPECT_EQ(GroupLines(lines, "Filenames"),
		(std::vector<std::string>{"GS=Please Configure", "PAD=Please Configure", "SPU2=Please Configure",
			"CDVD=Please Configure", "USB=Please Configure", "FW=Please Configure", "DEV9=Please Configure",
			"BIOS=Please Configure"}));
	EXPECT_EQ(Keys(GroupLines(lines, "GSWindow")),
		(std::vector<std::string>{"CloseOnEsc", "DefaultToFullscreen", "AlwaysHideMouse", "DisableResizeBorders",
			"DisableScreenSaver", "WindowSize", "WindowPos", "IsMaximized", "IsFullscreen", "AspectRatio"}));
	EXPECT_EQ(GroupLines(lines, "Framerate"),
		(std::vector<std::string>{"NominalScalar=1.00", "TurboScalar=2.00", "SlomoScalar=0.50", "SkipOnLimit=disabled",
			"SkipOnTurbo=disabled"}));
	// Defaults as the record starts, among them the cards: slots 1 and 2 on, the multitap's off.
	const std::vector<std::string> cards = GroupLines(lines, "MemoryCards");
	EXPECT_EQ(cards[0], "Slot1_Enable=enabled");
	EXPECT_EQ(cards[1], "Slot1_Filename=Mcd001.ps2");
	EXPECT_EQ(cards[14], "Multitap2_Slot4_Enable=disabled");
	EXPECT_EQ(cards[15], "Multitap2_Slot4_Filename=Mcd-Multitap2-Slot04.ps2");
	// CdvdSource is the last of the seventeen ungrouped keys, hence index 16.
	EXPECT_EQ(GroupLines(lines, "")[16], "CdvdSource=Iso");
	EXPECT_TRUE(appSettings.MemoryCards[0].Enabled);
	EXPECT_FALSE(appSettings.MemoryCards[7].Enabled);
	// The placeholder names stand in the record.
	EXPECT_EQ(Text(appSettings.Filenames.Bios.GetFullName()), "Please Configure");
}

// The theme is changed before the load to show that loading resets the record even with no file to
// read. It is changed again before the save, so that there would be something to write.
TEST_F(AppSettingsTest, WithoutASettingsFileLoadingGivesDefaultsAndSavingWritesNothing)
{
	appSettings.DeskTheme = L"changed";
	LoadAppSettings();
	EXPECT_EQ(Text(appSettings.DeskTheme), "default");
	appSettings.DeskTheme = L"changed";
	SaveAppSettings();
	EXPECT_FALSE(wxFileExists(wxString::FromUTF8(SettingsFile())));
}

// Three files carry the proof. The changed record is saved, loaded into a fresh record and saved
// again, and the two files must match line by line. The file of defaults then shows that each
// value really was changed, because a member left at its default would survive even if it were
// never stored.
TEST_F(AppSettingsTest, EveryMemberRoundTrips)
{
	const std::string defaultsFile = home.File("defaults.ini");
	const std::string changedFile = home.File("changed.ini");
	const std::string againFile = home.File("again.ini");
	auto saveTo = [](const std::string& path) {
		// The lambda owns the configuration, and its destruction on return writes the file out.
		// The writer is declared after it and so goes first, while the configuration it points to
		// is still alive.
		std::unique_ptr<wxFileConfig> config(OpenIniFile(wxString::FromUTF8(path)));
		IniWriter writer(config.get());
		appSettings.LoadSave(writer);
	};
	saveTo(defaultsFile);

	AppSettings& s = appSettings;
	s.MainGuiPosition = wxPoint(10, 20);
	s.SysSettingsTabName = L"Vu";
	s.McdSettingsTabName = L"cards";
	s.AppSettingsTabName = L"Bios";
	s.GameDatabaseTabName = L"db";
	s.LanguageId = 79;
	s.RecentIsoCount = 5;
	s.DeskTheme = L"dark";
	s.Listbook_ImageSize = 48;
	s.Toolbar_ImageSize = 16;
	s.Toolbar_ShowLabels = false;
	s.McdCompressNTFS = false;
	s.EnableSpeedHacks = true;
	s.EnableGameFixes = true;
	s.CurrentIso = L"/games/a.iso";
	s.CurrentELF = L"/games/a.elf";
	s.CdvdSource = 2;
	for (u32 slot = 0; slot < 8; ++slot)
	{
		// The switch is flipped, not set to a fixed value, because the defaults differ: the first
		// two cards are on and the other six off. A fixed value would leave some lines equal to
		// their defaults and fail the last loop.
		s.MemoryCards[slot].Enabled = !s.MemoryCards[slot].Enabled;
		s.MemoryCards[slot].Filename = wxFileName(wxString::Format(L"card%u.ps2", slot));
	}
	// The brace lists here and below assign by position, so their values must keep to the order in
	// which the members are declared.
	s.ProgramLog = {false, false, wxPoint(3, 4), wxSize(300, 200), 11, L"Dark"};
	// The use-default switches are bits of this one value. Zero turns them off together, which
	// changes all seven switch lines and lets the folders below count.
	s.Folders.bitset = 0;
	s.Folders.Plugins = wxDirName(L"/p");
	s.Folders.Bios = wxDirName(L"/b");
	s.Folders.Snapshots = wxDirName(L"/s");
	s.Folders.Savestates = wxDirName(L"/ss");
	s.Folders.MemoryCards = wxDirName(L"/m");
	s.Folders.Logs = wxDirName(L"/l");
	s.Folders.RunIso = wxDirName(L"/ri");
	s.Folders.RunELF = wxDirName(L"/re");
	for (u32 id = 0; id < PluginId_Count; ++id)
		s.Filenames.Plugins[id] = wxFileName(wxString::Format(L"plugin%u.so", id));
	s.Filenames.Bios = wxFileName(L"scph.bin");
	s.GSWindow = {false, true, true, true, false, AspectRatio_16_9, wxSize(800, 600), wxPoint(50, 60), true, true};
	s.Framerate = {true, true, FixedInt::FromRaw(150), FixedInt::FromRaw(300), FixedInt::FromRaw(25)};
	// Loading sets the emulation's limit from the nominal scalar, as applied settings hold it.
	s.EmuCore.gs.LimitScalar = s.Framerate.NominalScalar;
	saveTo(changedFile);

	// Loading starts from a fresh record. Otherwise a member that the reader skips would still
	// hold its changed value and the second save would look right.
	appSettings = AppSettings();
	{
		std::unique_ptr<wxFileConfig> config(OpenIniFile(wxString::FromUTF8(changedFile)));
		IniReader reader(config.get());
		appSettings.LoadSave(reader);
	}
	saveTo(againFile);
	const std::vector<std::string> again = FileLines(againFile), saved = FileLines(changedFile);
	// The loop below indexes both lists by the length of one, so unequal lengths have to stop the
	// test here.
	ASSERT_EQ(again.size(), saved.size());
	for (size_t i = 0; i < saved.size(); ++i)
		EXPECT_EQ(again[i], saved[i]);
	// The reset above cleared the limit, so 150 can only have come back through loading: it is the
	// raw nominal scalar saved in the changed file.
	EXPECT_EQ(appSettings.EmuCore.gs.LimitScalar.raw, 150);

	// Every line of the application's groups changed, so none can hide a member that is lost.
	const std::vector<std::string> defaults = FileLines(defaultsFile);
	const std::vector<std::string> changed = FileLines(changedFile);
	// The empty name stands for the ungrouped keys. A group added to the application's settings is
	// checked for lost members only if it is named here too.
	for (const char* group : {"", "MemoryCards", "ProgramLog", "Folders", "Filenames", "GSWindow", "Framerate"})
	{
		const std::vector<std::string> before = GroupLines(defaults, group), after = GroupLines(changed, group);
		ASSERT_EQ(before.size(), after.size()) << group;
		for (size_t i = 0; i < before.size(); ++i)
			EXPECT_NE(before[i], after[i]) << "[" << group << "] " << before[i];
	}
}

// Both members start at values other than the expected ones, so the defaults seen afterwards must
// come from the load. The console is captured before loading because the warnings appear while the
// keys are read.
TEST_F(AppSettingsTest, UnknownEnumerationNamesWarnAndLoadTheirDefaults)
{
	const std::string file = home.File("odd.ini");
	WriteTextFile(file, "CdvdSource=Floppy\n[GSWindow]\nAspectRatio=21:9\n");
	ConsoleCapture console;
	appSettings.CdvdSource = 1;
	appSettings.GSWindow.AspectRatio = 0;
	std::unique_ptr<wxFileConfig> config(OpenIniFile(wxString::FromUTF8(file)));
	IniReader reader(config.get());
	appSettings.LoadSave(reader);
	EXPECT_EQ(appSettings.CdvdSource, 0);
	EXPECT_EQ(appSettings.GSWindow.AspectRatio, AspectRatio_4_3);
	EXPECT_TRUE(console.Contains("Unrecognized value 'Floppy' on key 'CdvdSource'"));
	EXPECT_TRUE(console.Contains("Unrecognized value '21:9' on key 'AspectRatio'"));
}

// The display size is passed in, so the cases do not depend on the screen the test runs on.
TEST_F(AppSettingsTest, TheGsWindowSanityCheckKeepsTheWindowOnTheDisplay)
{
	struct Case
	{
		const char* name;
		wxSize size;
		wxPoint pos;
		int ratio;
		wxSize wantSize;
		wxPoint wantPos;
		int wantRatio;
	};
	const wxSize display(1280, 1024);
	// The numbers follow from a display of 1280 x 1024. The largest window is 1280 - 16 = 1264 by
	// 1024 - 48 = 976. A position is kept when a square of 48 pixels at that corner fits: 1232 +
	// 48 = 1280 is inside, 1233 is one too far, and downwards 976 passes where 977 does not. The
	// window itself may reach over the edge, as 640 pixels from 1232 do. A position that fails is
	// replaced by wxDefaultPosition, not moved.
	const Case cases[] = {
		{"zero size grows to 8 x 8", {0, 0}, {10, 10}, 1, {8, 8}, {10, 10}, 1},
		{"oversize shrinks below the edges", {5000, 5000}, {10, 10}, 1, {1264, 976}, {10, 10}, 1},
		{"square past the right edge", {640, 480}, {1233, 0}, 1, {640, 480}, wxDefaultPosition, 1},
		{"square exactly inside", {640, 480}, {1232, 976}, 1, {640, 480}, {1232, 976}, 1},
		{"square past the bottom", {640, 480}, {0, 977}, 1, {640, 480}, wxDefaultPosition, 1},
		{"negative position", {640, 480}, {-1, 0}, 2, {640, 480}, wxDefaultPosition, 2},
		{"ratio 3 becomes 4:3", {640, 480}, {0, 0}, 3, {640, 480}, {0, 0}, 1},
		{"a negative ratio, as unsigned, too", {640, 480}, {0, 0}, -1, {640, 480}, {0, 0}, 1},
	};
	for (const Case& c : cases)
	{
		AppSettingsGSWindow window;
		window.WindowSize = c.size;
		window.WindowPos = c.pos;
		window.AspectRatio = c.ratio;
		window.SanityCheck(display);
		EXPECT_EQ(window.WindowSize, c.wantSize) << c.name;
		EXPECT_EQ(window.WindowPos, c.wantPos) << c.name;
		EXPECT_EQ(window.AspectRatio, c.wantRatio) << c.name;
	}
	// Loading checks against the real display (the test's X server is 1280 x 1024).
	AppSettingsGSWindow loaded;
	loaded.WindowSize = wxSize(9000, 9000);
	loaded.SanityCheck();
	EXPECT_EQ(loaded.WindowSize, wxSize(1264, 976));
}

// The variables are changed between calls without any reset, so this also holds the folder
// functions to reading the environment afresh each time.
TEST_F(AppSettingsTest, FolderRulesFollowXdgAndTheExecutable)
{
	const std::string exeFolder = Text(wxFileName(wxStandardPaths::Get().GetExecutablePath()).GetPath());
	EXPECT_EQ(Text(DocumentsFolderPath().ToPathString()), DataDir());
	EXPECT_EQ(Text(UserLocalDataFolder().ToPathString()), home.Path() + "/config/orvex");
	EXPECT_EQ(Text(AppSettings::DefaultFolderPath(FolderId_Bios).ToPathString()), DataDir() + "/bios");
	EXPECT_EQ(Text(SettingsFilePath()), SettingsFile());
	EXPECT_EQ(Text(ThemesFolderPath().ToPathString()), exeFolder + "/themes");

	// Unset, empty or relative: the folders below HOME.
	for (const char* value : {"", "relative/dir"})
	{
		setenv("XDG_DATA_HOME", value, 1);
		setenv("XDG_CONFIG_HOME", value, 1);
		EXPECT_EQ(Text(DocumentsFolderPath().ToPathString()), home.Path() + "/.local/share/orvex") << value;
		EXPECT_EQ(Text(UserLocalDataFolder().ToPathString()), home.Path() + "/.config/orvex") << value;
	}
	// Unset differs from empty for the code that reads it, as getenv() then returns null, so it
	// gets a check of its own.
	unsetenv("XDG_DATA_HOME");
	EXPECT_EQ(Text(DocumentsFolderPath().ToPathString()), home.Path() + "/.local/share/orvex");

	// The settings-file override: absolute as it is, relative inside the settings folder.
	setenv("XDG_DATA_HOME", (home.Path() + "/data").c_str(), 1);
	settingsOverrides.settingsFile = wxFileName(L"/elsewhere/my.ini");
	EXPECT_EQ(Text(SettingsFilePath()), "/elsewhere/my.ini");
	settingsOverrides.settingsFile = wxFileName(L"sub/my.ini");
	EXPECT_EQ(Text(SettingsFilePath()), DataDir() + "/inis/sub/my.ini");
}

// A plug-in name with a full path is used as it stands: the plug-in folder is set to somewhere
// else and does not alter the result.
TEST_F(AppSettingsTest, PluginNamesAndTheDefaultPluginFolder)
{
	appSettings.Filenames.Plugins[PluginId_GS] = wxFileName(L"/opt/gs/libgs.so");
	appSettings.Folders.Plugins = wxDirName(L"/somewhere/else");
	EXPECT_EQ(Text(appSettings.PluginPath(PluginId_GS)), "/opt/gs/libgs.so");
	EXPECT_TRUE(appSettings.IsPluginPath(PluginId_GS, L"/opt/gs/libgs.so"));

	// With UseDefaultPlugins the file holds "plugins"; loaded back it is the folder beside
	// the executable.
	const std::string file = home.File("plugins.ini");
	appSettings = AppSettings();
	{
		std::unique_ptr<wxFileConfig> config(OpenIniFile(wxString::FromUTF8(file)));
		IniWriter writer(config.get());
		appSettings.LoadSave(writer);
	}
	EXPECT_EQ(GroupLines(FileLines(file), "Folders")[7], "Plugins=plugins");
	std::unique_ptr<wxFileConfig> config(OpenIniFile(wxString::FromUTF8(file)));
	IniReader reader(config.get());
	appSettings.LoadSave(reader);
	const std::string exeFolder = Text(wxFileName(wxStandardPaths::Get().GetExecutablePath()).GetPath());
	EXPECT_EQ(Text(appSettings.Folders.Plugins.ToPathString()), exeFolder + "/plugins");
}

namespace
{
	// The group name by the published hash, computed outside our code.
	std::string PythonGroupName(const std::string& folder)
	{
		const std::string script = std::string(ORVEX_GUI_TEST_DIR) + "/usermode_hash.py";
		// The single quotes make the shell pass a path with blanks as one argument.
		const std::string command = "python3 '" + script + "' '" + folder + "'";
		FILE* pipe = popen(command.c_str(), "r");
		char buffer[64] = {};
		// If the script cannot be run or prints nothing, the result is an empty text. The
		// comparison in the test then fails, and no stale or partial name is used.
		const bool read = pipe && std::fgets(buffer, sizeof(buffer), pipe);
		if (pipe)
			pclose(pipe);
		std::string text = read ? buffer : "";
		// fgets() keeps the line end that print adds, and the group name has none.
		while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
			text.pop_back();
		return text;
	}
}

// Agreement with the script fixes the hash itself; the spellings then show what happens before
// hashing. Letter case is ignored and "." and ".." are resolved, so "/Games/x/../Orvex" and
// "/games/ORVEX" both end in the group of "/Games/Orvex". A change in either step would make an
// installation lose its recorded user mode.
TEST_F(AppSettingsTest, TheUserModeGroupIsTheFolderHashAndSharedByItsSpellings)
{
	const std::string exeFolder = Text(wxFileName(wxStandardPaths::Get().GetExecutablePath()).GetPath());
	EXPECT_EQ(Text(UserModeGroupName()), PythonGroupName(exeFolder));
	const wxString plain = UserModeGroupNameFor(wxDirName(L"/Games/Orvex"));
	EXPECT_EQ(Text(plain), PythonGroupName("/Games/Orvex"));
	EXPECT_EQ(UserModeGroupNameFor(wxDirName(L"/games/ORVEX")), plain);
	EXPECT_EQ(UserModeGroupNameFor(wxDirName(L"/Games/x/../Orvex")), plain);
	EXPECT_EQ(UserModeGroupNameFor(wxDirName(L"/Games/./Orvex")), plain);
	// Outside the basic plane a character is two code units.
	EXPECT_EQ(Text(UserModeGroupNameFor(wxDirName(wxString::FromUTF8("/d\xF0\x9F\x8E\xAE")))),
		PythonGroupName("/d\xF0\x9F\x8E\xAE"));
}

TEST_F(AppSettingsTest, AFirstStartRunsTheWizardAndWritesTheUserModeOnce)
{
	EXPECT_TRUE(Start());
	EXPECT_TRUE(wxFileExists(wxString::FromUTF8(SettingsFile())));
	const std::string group = Text(UserModeGroupName());
	const std::vector<std::string> lines = FileLines(home.Path() + "/config/orvex/usermode.ini");
	// The custom folder is recorded although the mode is User: it holds the normalized working
	// folder.
	EXPECT_EQ(GroupLines(lines, group),
		(std::vector<std::string>{"DocumentsFolderMode=User", "UseDefaultSettingsFolder=enabled",
			"CustomDocumentsFolder=" + Text(PathNormalize(wxGetCwd())), "SettingsFolder=" + DataDir() + "/inis"}));

	// A second start finds the mode and the file.
	CloseIniConfig();
	EXPECT_FALSE(Start());
	// "forcewiz" runs it anyway.
	CloseIniConfig();
	settingsOverrides.forceWizard = true;
	EXPECT_TRUE(Start());
}

TEST_F(AppSettingsTest, CancellingTheWizardAbortsStartUp)
{
	Watchdog watchdog(60, "a cancelled wizard");
	// Each call runs one start-up with its own driver and cancels on the first page. The text for
	// a start that did not abort is returned like a message, so a failed comparison says what
	// happened.
	auto reason = [] {
		WizardDriver wizard;
		wizard.OnPage(0).Click(wxID_CANCEL);
		try
		{
			UserModeSetUp();
		}
		catch (const Exception::StartupAborted& ex)
		{
			return Text(ex.diagnosticMsg);
		}
		return std::string("no abort");
	};
	EXPECT_EQ(reason(), "User canceled FirstTime Wizard.");

	// A known user mode whose settings file is gone.
	const std::string ini = home.Path() + "/config/orvex/usermode.ini";
	ASSERT_TRUE(wxDirName(wxString::FromUTF8(home.Path() + "/config/orvex")).MakeTree());
	// The mode alone is enough to make the user known. With no settings file beside it, start-up
	// takes the other path to the wizard, which the different message tells apart.
	WriteTextFile(ini, "[" + Text(UserModeGroupName()) + "]\nDocumentsFolderMode=User\n");
	EXPECT_EQ(reason(), "User canceled Configuration Wizard.");
	EXPECT_FALSE(wxFileExists(wxString::FromUTF8(SettingsFile())));
}

TEST_F(AppSettingsTest, AnEarlierVersionsWorkingFolderModeBecomesCustom)
{
	const std::string ini = home.File("usermode.ini");
	const std::string group = Text(UserModeGroupName());
	WriteTextFile(ini, "[" + group + "]\nDocumentsFolderMode=CWD\n");
	{
		// The block destroys the configuration before the file is read back, so that whatever
		// loading changed has reached the disk.
		std::unique_ptr<wxFileConfig> config(OpenIniFile(wxString::FromUTF8(ini)));
		IniReader reader(config.get());
		UserModeSettings::LoadSave(wxString::FromUTF8(group), reader);
	}
	EXPECT_EQ(documentsFolderMode, DocsFolder_Custom);
	EXPECT_EQ(customDocumentsFolder.ToPathString(), PathNormalize(wxGetCwd()));
	const std::vector<std::string> lines = GroupLines(FileLines(ini), group);
	// Only a reader was used, so loading itself wrote the converted mode back to the file. The
	// next start then finds "Custom" and a fixed folder, whatever its working folder is.
	EXPECT_EQ(lines[0], "DocumentsFolderMode=Custom");

	// Any other unknown text loads as "User".
	WriteTextFile(ini, "[" + group + "]\nDocumentsFolderMode=Stretch\n");
	std::unique_ptr<wxFileConfig> config(OpenIniFile(wxString::FromUTF8(ini)));
	IniReader reader(config.get());
	UserModeSettings::LoadSave(wxString::FromUTF8(group), reader);
	EXPECT_EQ(documentsFolderMode, DocsFolder_User);
}

// A save from another thread must not touch the file itself; it leaves a request for the main
// thread to carry out when idle. Two requests made before that point fold into one.
TEST_F(AppSettingsTest, TwoWorkerSavesBeforeIdleWriteOnce)
{
	Watchdog watchdog(20, "worker saves");
	Start();
	// Idle work left from start-up is finished first, or its events would be counted with the
	// worker's. Removing the file then makes its return the proof of a save.
	ASSERT_TRUE(PumpUntil([] { return !TestApp().HasIdleWork(); }));
	wxRemoveFile(wxString::FromUTF8(SettingsFile()));
	TestApp().ResetEventCounts();
	std::thread worker([] {
		SaveAppSettings();
		SaveAppSettings();
	});
	worker.join();
	// Both calls are done after the join and the main thread has handled no events yet, so the
	// request is still waiting, and it counts one, not two.
	EXPECT_EQ(settingsSavePending.load(), 1);
	ASSERT_TRUE(PumpUntil([] { return !TestApp().HasIdleWork() && settingsSavePending.load() == 0; }));
	EXPECT_EQ(TestApp().EventsOfType(StartIdleTimerEventType), 1);
	EXPECT_TRUE(wxFileExists(wxString::FromUTF8(SettingsFile())));
}

TEST_F(AppSettingsTest, TheLogFileStaysForAnUnchangedFolderAndMovesWithANewOne)
{
	Start();
	const std::string first = DataDir() + "/logs/emuLog.txt";
	// The test writes to this handle directly, so it must be open before going on.
	ASSERT_NE(EmuLogFile, nullptr);
	EXPECT_EQ(Text(EmuLogFilePath()), first);
	// The console's lines so far went into the file too.
	std::fflush(EmuLogFile);
	const std::string logged = ReadTextFile(first);
	std::fputs("kept\n", EmuLogFile);
	std::fflush(EmuLogFile);

	// The copy equals the current settings, so this apply sees no change of folder. Had it opened
	// the log again from the start, "kept" would be gone; had it closed it, "more" could not
	// follow.
	const AppSettings previous = appSettings;
	ApplyAppSettings(&previous);
	std::fputs("more\n", EmuLogFile);
	std::fflush(EmuLogFile);
	EXPECT_EQ(ReadTextFile(first), logged + "kept\nmore\n");

	ConsoleCapture console;
	// The switch has to go off as well, since with it on the default folder is used whatever Logs
	// holds. `previous` still has the old folder, and that difference is what moves the log.
	appSettings.Folders.SetUsesDefault(FolderId_Logs, false);
	appSettings.Folders.Logs = wxDirName(wxString::FromUTF8(home.Path() + "/newlogs"));
	ApplyAppSettings(&previous);
	EXPECT_TRUE(console.Contains("Relocating Logfile..."));
	EXPECT_EQ(Text(EmuLogFilePath()), home.Path() + "/newlogs/emuLog.txt");
	// The new log starts empty, and the old one gains nothing after "more".
	EXPECT_EQ(ReadTextFile(home.Path() + "/newlogs/emuLog.txt"), "");
	EXPECT_EQ(ReadTextFile(first), logged + "kept\nmore\n");
}

// The refusal has to come before anything is let go: the same configuration object must still be
// open afterwards and the file must still exist.
TEST_F(AppSettingsTest, AnOverwriteThatCannotDeleteTheFileIsRefusedAndKeepsTheConfiguration)
{
	Start();
	wxConfigBase* before = CurrentIniConfig();
	ASSERT_NE(before, nullptr);
	// As root nothing is refused: the deletion is made to fail.
	settingsFileRemove = [](const wxString&) { return false; };
	try
	{
		SwitchSettingsFolder(true);
		ADD_FAILURE() << "the overwrite went through";
	}
	catch (const Exception::AccessDenied& ex)
	{
		EXPECT_EQ(Text(ex.diagnosticMsg), "Failed to overwrite existing settings file; permission was denied.");
		EXPECT_EQ(Text(ex.streamName), SettingsFile());
	}
	EXPECT_EQ(CurrentIniConfig(), before);
	EXPECT_TRUE(wxFileExists(wxString::FromUTF8(SettingsFile())));
}

// Applying hands the core finished paths: the bare name "tap.ps2" comes out joined to the memory
// card folder, and the BIOS name to the BIOS folder. The running configuration, emuConfig, stays
// as it was.
TEST_F(AppSettingsTest, TheCorePublishedCopyFollowsAppliedSettings)
{
	Start();
	appSettings.MemoryCards[3].Enabled = true;
	appSettings.MemoryCards[3].Filename = wxFileName(L"tap.ps2");
	appSettings.Filenames.Bios = wxFileName(L"scph.bin");
	ApplyAppSettings(nullptr);
	const SysAppPaths paths = sysAppPaths();
	EXPECT_EQ(Text(paths.McdPath(3)), DataDir() + "/memcards/tap.ps2");
	EXPECT_TRUE(paths.memoryCards[3].enabled);
	EXPECT_EQ(Text(paths.savestatesFolder), DataDir() + "/sstates");
	EXPECT_EQ(Text(emuConfig.biosFile.GetFullPath()), "") << "the core's configuration changes only through the core thread";
	EXPECT_EQ(Text(appSettings.EmuCore.biosFile.GetFullPath()), DataDir() + "/bios/scph.bin");
	EXPECT_EQ(AppSettingsSnapshot().MemoryCards[3].Filename.GetFullName(), L"tap.ps2");
	EXPECT_TRUE(wxDirExists(wxString::FromUTF8(DataDir() + "/memcards")));
}

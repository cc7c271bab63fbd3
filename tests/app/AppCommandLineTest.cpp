// The command line through the GUI library's parser: a table of argument lists and the two
// records they give, the plug-in override dialog with its two answers, and the usage dialog
// for "--help" and for an option nobody declared.
#include "AppTestSupport.h"

#include "Watchdog.h"
#include "gui/AppConfig.h"
#include "gui/GameIndexDatabase.h"
#include "gui/TextWrapping.h"

#include <wx/dialog.h>
#include <wx/textctrl.h>

// Feeds argument lists to the application's parser and checks what comes out. Some tests only
// parse, and one goes through the whole start-up to see that a refused parse ends it. A parse
// fills the application's own records first, and the same values must then show up in the globals
// that the settings, the plug-in loader and the game settings read. Dialogs raised on the way are
// answered by helpers that also record them, so their count and text can be checked after the
// parse returns.
TEST_F(AppTest, ArgumentListsFillTheTwoRecords)
{
	// This file has to exist as a real GS plug-in, because a path that is not one raises the
	// override dialog instead of being stored.
	const std::string plugin = std::string(ORVEX_BUILD_DIR) + "/plugins/GSnull.so";
	struct Case
	{
		std::vector<std::string> args;
		bool useGui;
		StartupOptions options;
		CommandLineOverrides overrides;
		// Expected GS plug-in path as UTF-8; empty means that the row expects no override at all.
		std::string gsFile;
	};
	// Each row starts from a default record and changes only the fields it expects to differ, so
	// the comparison also proves that the other fields kept their defaults.
	auto options = [](auto change) {
		StartupOptions options;
		change(options);
		return options;
	};
	auto overrides = [](auto change) {
		CommandLineOverrides overrides;
		change(overrides);
		return overrides;
	};
	// The generic parameter lets this one no-op serve both builders.
	const auto none = [](auto&) {};
	// Several rows fix precedence. "--usecd" beats an image for the source (1, not 0), though the
	// image name is still stored. "--nodisc" keeps the default source even with an image.
	// "--windowed" wins over "--fullscreen". An option with an empty value, such as "--elf=",
	// changes nothing and does not request an automatic run.
	const std::vector<Case> cases = {
		{{}, true, StartupOptions(), CommandLineOverrides(), ""},
		{{"--nogui"}, false, StartupOptions(), CommandLineOverrides(), ""},
		{{"--usecd"}, true, options([](StartupOptions& o) { o.cdvdSource = 1; o.sysAutoRun = true; }), overrides(none), ""},
		{{"game.iso"}, true,
			options([](StartupOptions& o) { o.isoFile = L"game.iso"; o.cdvdSource = 0; o.sysAutoRun = true; }),
			overrides(none), ""},
		{{"--nodisc"}, true, options([](StartupOptions& o) { o.sysAutoRun = true; }), overrides(none), ""},
		{{"game.iso", "--nodisc"}, true, options([](StartupOptions& o) { o.isoFile = L"game.iso"; o.sysAutoRun = true; }),
			overrides(none), ""},
		{{"--elf=/games/demo.elf"}, true,
			options([](StartupOptions& o) { o.elfFile = L"/games/demo.elf"; o.sysAutoRun = true; }), overrides(none), ""},
		{{"--elf="}, true, options(none), overrides(none), ""},
		{{"--usecd", "game.iso"}, true,
			options([](StartupOptions& o) { o.isoFile = L"game.iso"; o.cdvdSource = 1; o.sysAutoRun = true; }),
			overrides(none), ""},
		{{"--fullscreen"}, true, options(none), overrides([](CommandLineOverrides& o) { o.gsWindowMode = 2; }), ""},
		{{"--windowed"}, true, options(none), overrides([](CommandLineOverrides& o) { o.gsWindowMode = 1; }), ""},
		{{"--windowed", "--fullscreen"}, true, options(none),
			overrides([](CommandLineOverrides& o) { o.gsWindowMode = 1; }), ""},
		{{"--cfgpath="}, true, options(none), overrides(none), ""},
		{{"--cfg="}, true, options(none), overrides(none), ""},
		{{"--cfgpath=/somewhere/inis", "--cfg=mine.ini"}, true, options(none),
			overrides([](CommandLineOverrides& o) {
				o.settingsFolder = wxDirName(L"/somewhere/inis");
				// The bare name is expected here: the folder from "--cfgpath" is not joined onto
				// it.
				o.settingsFile = wxFileName(L"mine.ini");
			}),
			""},
		{{"--gamefixes=VuAddSub|fpumul"}, true, options(none),
			overrides([](CommandLineOverrides& o) {
				o.applyCustomGamefixes = true;
				// 0x9 is bit 0 plus bit 3 (1 + 8). The lower-case "fpumul" shows that a fix name
				// need not match in case.
				o.gamefixes.bits = 0x9; // fixes 0 and 3
			}),
			""},
		{{"--gamefixes=XGKick,OPHFlag"}, true, options(none),
			overrides([](CommandLineOverrides& o) {
				o.applyCustomGamefixes = true;
				// A comma separates names as well as the bar does; bits 5 and 9 together give
				// 0x220.
				o.gamefixes.bits = (1u << 5) | (1u << 9);
			}),
			""},
		{{"--nohacks"}, true, options(none), overrides([](CommandLineOverrides& o) { o.disableSpeedhacks = true; }), ""},
		{{"--console"}, true, options([](StartupOptions& o) { o.forceConsole = true; }), overrides(none), ""},
		{{"--fullboot", "--forcewiz"}, true, options([](StartupOptions& o) { o.noFastBoot = o.forceWizard = true; }),
			overrides(none), ""},
		{{"--gs=" + plugin}, true, options(none), overrides(none), plugin},
	};
	for (const Case& test : cases)
	{
		// The joined arguments label each failure with its row; for the row without arguments the
		// label is empty.
		std::string name;
		for (const std::string& arg : test.args)
			name += arg + " ";
		ConsoleCapture console;
		// Nothing may survive from the row before: "--nodisc" alone follows "game.iso" and still
		// expects an empty image name. A failed parse ends the whole table, while a wrong field
		// only reports and lets the other rows run.
		ASSERT_TRUE(ParseOnly(test.args)) << name;
		const StartupOptions& got = App().startupOptions;
		EXPECT_EQ(test.useGui, App().UsesGui()) << name;
		EXPECT_EQ(test.options.forceWizard, got.forceWizard) << name;
		EXPECT_EQ(test.options.forceConsole, got.forceConsole) << name;
		EXPECT_EQ(test.options.noFastBoot, got.noFastBoot) << name;
		EXPECT_EQ(test.options.isoFile, got.isoFile) << name;
		EXPECT_EQ(test.options.cdvdSource, got.cdvdSource) << name;
		EXPECT_EQ(test.options.sysAutoRun, got.sysAutoRun) << name;
		EXPECT_EQ(test.options.elfFile, got.elfFile) << name;
		const CommandLineOverrides& over = App().overrides;
		EXPECT_EQ(test.overrides.settingsFolder.GetFullPath(), over.settingsFolder.GetFullPath()) << name;
		EXPECT_EQ(test.overrides.settingsFile.GetFullPath(), over.settingsFile.GetFullPath()) << name;
		EXPECT_EQ(test.overrides.disableSpeedhacks, over.disableSpeedhacks) << name;
		EXPECT_EQ(test.overrides.applyCustomGamefixes, over.applyCustomGamefixes) << name;
		EXPECT_EQ(test.overrides.gamefixes.bits, over.gamefixes.bits) << name;
		EXPECT_EQ(test.overrides.gsWindowMode, over.gsWindowMode) << name;
		EXPECT_EQ(test.gsFile, over.filenames[PluginId_GS].GetFullPath().utf8_string()) << name;
		// What the settings, the loader and the game's settings read.
		EXPECT_EQ(over.settingsFile.GetFullPath(), settingsOverrides.settingsFile.GetFullPath()) << name;
		EXPECT_EQ(got.forceWizard, settingsOverrides.forceWizard) << name;
		EXPECT_EQ(over.disableSpeedhacks, gameSettingsOverrides.disableSpeedHacks) << name;
		EXPECT_EQ(over.gamefixes.bits, gameSettingsOverrides.gameFixes.bits) << name;
		EXPECT_EQ(test.gsFile, commandLinePluginFiles[PluginId_GS].GetFullPath().utf8_string()) << name;
		if (!test.gsFile.empty())
		{
			EXPECT_TRUE(console.Contains("GS override: " + test.gsFile)) << name;
		}
		if (!test.overrides.settingsFile.GetFullPath().empty())
		{
			// The literal name works because just one row sets a settings file; another row with a
			// different file would need its own text here.
			EXPECT_TRUE(console.Contains("Config file override: mine.ini")) << name;
		}
	}
}

// Gives two bad overrides, a folder for GS and a missing file for PAD, and runs the parse once per
// answer. Either kind of bad path must raise the dialog, and the answer decides whether the parse
// goes on to the next plug-in or returns false.
TEST_F(AppTest, APluginOverrideNamingAFolderAsksAndOkKeepsTheConfiguredPlugin)
{
	Watchdog watchdog(60, "the override dialog");
	struct Case
	{
		int answer;
		bool goesOn;
	};
	for (const Case& test : {Case{wxID_OK, true}, Case{wxID_CANCEL, false}})
	{
		// One answer is listed, yet the OK round expects two dialogs, so the second has to be
		// answered with OK too for the parse to succeed.
		ModalAnswerer answerer({test.answer});
		EXPECT_EQ(test.goesOn, ParseOnly({"--gs=" + home.Path(), "--pad=" + home.File("missing.so")}));
		// With Cancel the parse stops at the first plug-in; with OK both are asked about.
		ASSERT_EQ(test.goesOn ? 2u : 1u, answerer.Dialogs().size());
		const ModalAnswerer::Seen& seen = answerer.Dialogs()[0];
		EXPECT_EQ("Plugin Override Error - ORVEX", seen.title);
		EXPECT_NE(std::string::npos,
			seen.text.find("GS Plugin Override Error!  The following file does not exist or is not a valid GS plugin:"))
			<< seen.text;
		EXPECT_NE(std::string::npos, seen.text.find(home.Path()));
		EXPECT_NE(std::string::npos,
			seen.text.find("Press OK to use the default configured plugin, or Cancel to close ORVEX."));
		if (test.goesOn)
		{
			EXPECT_NE(std::string::npos, answerer.Dialogs()[1].text.find("PAD Plugin Override Error!"));
		}
		// A rejected path is stored in neither place after either answer; after OK, that emptiness
		// is what leaves the configured plug-in in force.
		EXPECT_TRUE(App().overrides.filenames[PluginId_GS].GetFullPath().empty());
		EXPECT_TRUE(commandLinePluginFiles[PluginId_GS].GetFullPath().empty());
	}
}

TEST_F(AppTest, CancellingTheOverrideDialogEndsStartUp)
{
	Watchdog watchdog(90, "start-up with a bad override");
	SeedSettings();
	ModalAnswerer answerer({wxID_CANCEL});
	// "--nogui" does not silence this dialog: exactly one is still expected.
	EXPECT_FALSE(Start({"--nogui", "--gs=" + home.Path()}));
	ASSERT_EQ(1u, answerer.Dialogs().size());
	EXPECT_EQ("Plugin Override Error - ORVEX", answerer.Dialogs()[0].title);
	// Start-up that gives up must not leave the executor's thread running behind it.
	EXPECT_TRUE(ExecutorThreadEnds());
}

// Each argument must make the parse return false after showing one usage dialog, so asking for
// help ends start-up just as a mistyped option does.
TEST_F(AppTest, HelpAndUnknownOptionsShowTheUsageDialogAndEndStartUp)
{
	Watchdog watchdog(60, "the usage dialog");
	for (const char* arg : {"--help", "-h", "--nosuchoption"})
	{
		// The three lists grow together, one entry per usage dialog, so index 0 in each refers to
		// the same dialog.
		std::vector<std::string> usageDialogs, headings, boxes;
		ModalInspector inspector([&](wxDialog& dialog) {
			// The usage dialog is recognised by its text control named "usage". Any other dialog
			// is answered with OK and not counted, which keeps the count below to usage dialogs
			// alone.
			auto* box = dynamic_cast<wxTextCtrl*>(dialog.FindWindow(L"usage"));
			if (box)
			{
				usageDialogs.push_back(dialog.GetTitle().utf8_string());
				boxes.push_back(box->GetValue().utf8_string());
				// The heading may be spread over several labels; their texts are joined in child
				// order with nothing between them.
				std::string heading;
				for (wxWindow* child : dialog.GetChildren())
					if (auto* label = dynamic_cast<WrappedLabel*>(child))
						heading += label->GetLabel().utf8_string();
				headings.push_back(heading);
				return int(wxID_CLOSE);
			}
			return int(wxID_OK);
		});
		EXPECT_FALSE(ParseOnly({arg})) << arg;
		ASSERT_EQ(1u, usageDialogs.size()) << arg;
		EXPECT_EQ("ORVEX Commandline Options", usageDialogs[0]);
		const std::string& heading = headings[0];
		EXPECT_EQ(0u, heading.find(" >>  ORVEX  --  A Playstation2 Emulator for the PC  <<")) << heading;
		EXPECT_NE(std::string::npos, heading.find("All options are for the current session only and will not be saved."));
		EXPECT_NE(std::string::npos, heading.find("Usage: orvex")) << heading;
		// "[IsoFile]" is 9 characters long, so finding it at size minus 9 means that the heading
		// ends with it.
		EXPECT_EQ(heading.size() - 9, heading.rfind("[IsoFile]")) << heading;
		const std::string& box = boxes[0];
		for (const char* option : {"--console", "forces the program log/console to be visible", "--nogui", "--elf",
				 "--usecd", "--gamefixes", "VuAddSub", "FpuNegDiv", "OPHFlag", "--cfgpath", "--forcewiz", "forces ORVEX to start the First-time Wizard", "--dev9",
				 "specify the file to use as the DEV9 plugin", "-h, --help"})
			EXPECT_NE(std::string::npos, box.find(option)) << arg << ": " << option;
		// The image name is a plain argument, shown in the usage line of the heading and not in
		// the option list.
		EXPECT_EQ(std::string::npos, box.find("[IsoFile]")) << arg;
		// The long game-fix line goes on below, indented past the option names.
		EXPECT_NE(std::string::npos, box.find("\n" + std::string(18, ' '))) << box;
	}
}

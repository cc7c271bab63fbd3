// The main window in the running program: its menus against a hand table, the System menu
// following the machine booted by "Run ELF...", the command items, booting the disc source, disc
// and source changes, dropped files, the reset of all settings and the about box. Menu items are
// chosen by their command events (the toolkit's menus take no clicks at known places) and drops
// by calling the drop target.
#include "AppTestSupport.h"

#include "IsoBuilder.h"
#include "PluginCallLog.h"
#include "Watchdog.h"
#include "gui/AboutBoxDialog.h"
#include "gui/AppConfig.h"
#include "gui/AppCorePlugins.h"
#include "gui/AppCoreThread.h"
#include "gui/AppResources.h"
#include "gui/AppSaveStates.h"
#include "gui/CoreThreadScopes.h"
#include "gui/MainFrame.h"
#include "gui/ProgramLogFrame.h"
#include "System/PluginManager.h"
#include "ee/Memory.h"

#include <wx/config.h>
#include <wx/menu.h>
#include <wx/statbmp.h>
#include <wx/statusbr.h>

#include <cstring>
#include <fstream>
#include <regex>
#include <unistd.h>

namespace
{
	// Sends menu commands and file drops to the main window of the started program and checks what
	// follows in the menus, status bar, settings file, dialogs and emulated machine. The fixture
	// seeds a boot ROM and settings, starts the program and waits for its plug-ins; a test then
	// sends an event and pumps the event loop until a condition holds, because the core thread
	// answers later. Progress of the machine is read from a counter in guest memory, and reboots
	// are counted by a listener. Dialog answerers work by scope, so one has to be alive before the
	// command that opens the dialog.
	class ResetCounter : public IEventListener_CoreThreadEvents
	{
	public:
		// Starts at zero for each listener. The first boot can raise it too, so tests that reboot
		// note the value after that boot and compare against it.
		int resets = 0;

	protected:
		void OnCoreThreadReset() override { ++resets; }
	};

	// True once the counter program has written its marker and counted past 1000. The null test
	// comes first so that guest memory is not read before it exists.
	bool CounterRuns()
	{
		return eeMemory && GuestRamWord(CounterMarkerAddr) == CounterMarker && GuestRamWord(CounterAddr) > 1000;
	}

	// The counter still advances: the machine was let run on.
	bool CounterAdvances()
	{
		// Compares for inequality, not for a larger value, so a counter that wraps round still
		// counts as advancing. The caller must have booted a machine, as guest memory is not
		// tested for null here.
		const uint32_t before = GuestRamWord(CounterAddr);
		return PumpUntil([before] { return GuestRamWord(CounterAddr) != before; }, 5000);
	}

	// The path is given as --gs, so this plug-in takes the place of the configured GS for the
	// whole run. The components dialog warns about that override in the last test.
	std::string RecordingGs()
	{
		return std::string(ORVEX_TEST_PLUGIN_DIR) + "/GSnull-recording.so";
	}

	// Writes an entry such as BootCdvd.ConfirmReset=disabled,yes. The first word turns the dialog
	// off and the second is the answer used in its place.
	void RememberAnswer(const wchar_t* key, const wchar_t* answer)
	{
		wxConfigBase* config = CurrentIniConfig();
		// A fatal assertion returns from this helper alone; the test that called it runs on.
		ASSERT_NE(nullptr, config);
		config->Write(wxString(L"/PopupDisablers/") + key, wxString(L"disabled,") + answer);
		config->Flush();
	}
}

class MainFrameTest : public AppTest
{
protected:
	// The program with its windows, a boot ROM that runs the counter program, the recording GS.
	void StartWithWindows(const std::string& extraIni = std::string())
	{
		// The seed comes before the start because the program reads the settings file while it
		// starts.
		SeedCounterMachine(bios, extraIni);
		ASSERT_TRUE(Start({"--gs=" + RecordingGs()}));
		ASSERT_NE(nullptr, CurrentMainFrame());
		// Loading goes on after Start has returned. The log window is awaited as well, since tests
		// use it right afterwards.
		ASSERT_TRUE(PumpUntil([] { return corePlugins.AreLoaded() && GetProgramLogFrame(); }, 30000));
		// The plug-ins' announcement has reached the window.
		ASSERT_TRUE(PumpUntil([this] { return Label(MenuId_PluginBase_Name) != "No plugin loaded"; }));
	}

	// Usable only while the main window lives. After Exit or a confirmed reset of all settings
	// there is none, so those tests ask App().GetMainFrame() instead.
	MainFrame& Frame() { return *CurrentMainFrame(); }
	wxMenuBar& Bar() { return *Frame().GetMenuBar(); }

	// ProcessEvent runs the handler before it returns, so whatever the handler does directly can
	// be checked on the next line. Anything it leaves to another thread or to a later event needs
	// PumpUntil. The result tells whether a handler took the event.
	bool Command(int id)
	{
		wxCommandEvent event(wxEVT_MENU, id);
		event.SetEventObject(&Frame());
		return Frame().GetEventHandler()->ProcessEvent(event);
	}
	// What the toolkit does before it sends a check or radio item's command.
	void Toggle(int id)
	{
		// A command event built by hand does not change the check mark, so the mark has to be
		// flipped first for the handler to find the new state.
		Bar().Check(id, !Bar().IsChecked(id));
		Command(id);
	}
	void Choose(int id)
	{
		// Sets the mark where Toggle flips it, so the item already selected can be chosen again.
		// Checking a radio item clears the others of its group.
		Bar().Check(id, true);
		Command(id);
	}

	// The id must exist in the menu bar, as a failed lookup gives null. GetItemLabel keeps the
	// mnemonic sign, which is why expected labels read like "Emulation &Settings".
	std::string Label(int id) { return Bar().FindItem(id)->GetItemLabel().utf8_string(); }
	std::string Help(int id) { return Bar().FindItem(id)->GetHelp().utf8_string(); }
	bool Enabled(int id) { return Bar().IsEnabled(id); }
	std::string Field(int field) { return Frame().GetStatusBar()->GetStatusText(field).utf8_string(); }

	// Boots the counter program through "Run ELF...", the file dialog answered with it.
	bool RunElf()
	{
		// Clears the marker and the four bytes after it, so that a marker left by an earlier boot
		// cannot satisfy CounterRuns before the new program has written its own.
		if (eeMemory)
			std::memset(eeMemory + EEMEM_RAM + CounterMarkerAddr, 0, 8);
		// No other dialog is expected; one would be answered and fail the boot.
		ModalAnswerer stray({wxID_OK});
		// Both answerers must exist before the command is sent, because the file dialog opens
		// while the command is being handled.
		FileDialogAnswerer files(CounterElfPath());
		Command(MenuId_Boot_ELF);
		// Evaluated from left to right: the file dialog opened exactly once, the program counts
		// within 60 seconds, and no other dialog appeared. The last test comes after the wait so
		// that it also covers dialogs raised during the boot.
		return files.Count() == 1 && PumpUntil(CounterRuns, 60000) && stray.Dialogs().empty();
	}

	// Returns the drop target's own result. This is true for a file it dealt with, even if it
	// dealt with it by refusing it, and false for one it could not read or for several at once.
	bool Drop(const std::vector<std::string>& names)
	{
		wxArrayString list;
		for (const std::string& name : names)
			list.Add(wxString::FromUTF8(name.c_str()));
		auto* target = static_cast<MainFrameDropTarget*>(Frame().GetDropTarget());
		return target->OnDropFiles(10, 10, list);
	}

	std::string GameImage()
	{
		// The counter program is stored under the very name that BOOT2 gives in SYSTEM.CNF, so the
		// image holds a complete boot path. The ";1" is the version suffix of ISO 9660 and is not
		// part of the entry's name here.
		const std::vector<uint8_t> elf = Bytes(CounterElfPath());
		return MakeIsoImage(home, "game",
			{{"SYSTEM.CNF", "BOOT2 = cdrom0:\\SLUS_123.45;1\r\nVER = 1.00\r\nVMODE = NTSC\r\n"},
				{"SLUS_123.45", std::string(elf.begin(), elf.end())}});
	}

	TempDir bios;
};

// Follows one machine through boot, suspend, resume and shutdown. The item reads "Suspend/Resume"
// and is disabled without a machine, "Suspend" while it runs and "Resume" while it is suspended.
TEST_F(MainFrameTest, TheSystemMenuFollowsTheMachineBootedByRunElf)
{
	Watchdog watchdog(180, "the System menu");
	ConsoleCapture console(ConsoleCapture::ThroughInstalls);
	ModalAnswerer answerer({wxID_OK});
	StartWithWindows();

	EXPECT_EQ("Boot CDVD (full)", Label(MenuId_Boot_CDVD));
	EXPECT_EQ("Boot the VM using the current DVD or Iso source media", Help(MenuId_Boot_CDVD));
	EXPECT_EQ("Boot CDVD (fast)", Label(MenuId_Boot_CDVD2));
	EXPECT_EQ("Suspend/Resume", Label(MenuId_Sys_SuspendResume));
	EXPECT_EQ("No emulation state is active; cannot suspend or resume.", Help(MenuId_Sys_SuspendResume));
	EXPECT_FALSE(Enabled(MenuId_Sys_SuspendResume));

	// A highlighted item's help text reaches both status bars; the disc source in field 1 stays
	// in the main window, whose bar alone has that field.
	ProgramLogFrame* log = GetProgramLogFrame();
	ASSERT_NE(nullptr, log);
	ASSERT_EQ(1, log->GetStatusBar()->GetFieldsCount());
	Frame().SyncCdvdSourceMenu();
	EXPECT_EQ("NoDisc", Field(1));
	// No menu is opened, so the highlight event is built by hand; its id selects the help text.
	wxMenuEvent highlight(wxEVT_MENU_HIGHLIGHT, MenuId_Boot_ELF);
	Frame().GetEventHandler()->ProcessEvent(highlight);
	EXPECT_EQ("For running raw PS2 binaries directly", Field(0));
	EXPECT_EQ("For running raw PS2 binaries directly", log->GetStatusBar()->GetStatusText(0).utf8_string());

	ASSERT_TRUE(RunElf()) << Joined(console);
	EXPECT_TRUE(appSettings.EmuCore.options.Get(EmuOption_FastBoot)) << "booted with BOOT2 injection";
	EXPECT_EQ(CounterElfPath(), appSettings.CurrentELF.utf8_string());
	// Only this label is awaited. The ones below are read at once, so they have to be updated
	// together with it.
	EXPECT_TRUE(PumpUntil([&] { return Label(MenuId_Sys_SuspendResume) == "Suspend"; }));
	EXPECT_TRUE(Enabled(MenuId_Sys_SuspendResume));
	EXPECT_EQ("Reboot CDVD (full)", Label(MenuId_Boot_CDVD));
	EXPECT_EQ("Reboot CDVD (fast)", Label(MenuId_Boot_CDVD2));
	EXPECT_EQ("Reboot using BOOT2 injection (skips splash screens)", Help(MenuId_Boot_CDVD2));

	Command(MenuId_Sys_SuspendResume);
	EXPECT_TRUE(PumpUntil([&] { return Label(MenuId_Sys_SuspendResume) == "Resume" && Enabled(MenuId_Sys_SuspendResume); }));
	// The label alone does not prove that the core thread has stopped, so its state is awaited
	// separately before the resume.
	EXPECT_TRUE(PumpUntil([] { return coreThread.IsSuspended(); }));
	Command(MenuId_Sys_SuspendResume);
	EXPECT_TRUE(PumpUntil([&] { return Label(MenuId_Sys_SuspendResume) == "Suspend"; }));
	EXPECT_TRUE(CounterAdvances());

	// Shutdown discards the machine; the plug-ins stay initialised, and Shutdown with them.
	Command(MenuId_Sys_Shutdown);
	// A suspended machine still counts as active, so this condition tells a shutdown from a
	// suspend.
	ASSERT_TRUE(PumpUntil([] { return !coreThread.HasActiveMachine(); }));
	EXPECT_TRUE(PumpUntil([&] { return Label(MenuId_Sys_SuspendResume) == "Suspend/Resume"; }));
	EXPECT_FALSE(Enabled(MenuId_Sys_SuspendResume));
	EXPECT_EQ("Boot CDVD (full)", Label(MenuId_Boot_CDVD));
	EXPECT_TRUE(corePlugins.AreAnyInitialized());
	EXPECT_TRUE(PumpUntil([&] { return Enabled(MenuId_Sys_Shutdown); }));
	EXPECT_TRUE(answerer.Dialogs().empty());
	EXPECT_TRUE(App().handlerErrors.empty());
}

// The tables below give ids as plain numbers and not as the MenuId names, so an id that is
// renumbered fails here even if the program stays consistent with itself.
TEST_F(MainFrameTest, ConstructionBuildsTheMenusTitleStatusBarAndPlacesTheWindows)
{
	Watchdog watchdog(120, "the main window's construction");
	ModalAnswerer answerer({wxID_OK});
	StartWithWindows();
	// The seed stores no position: the frame's own is stored.
	EXPECT_EQ(Frame().GetPosition(), appSettings.MainGuiPosition);

	struct Item
	{
		int id; // 0: a separator
		const char* label;
	};
	const std::vector<std::vector<Item>> menus = {
		{{28, "Boot CDVD (full)"}, {29, "Boot CDVD (fast)"}, {30, "Run ELF..."}, {0, ""}, {32, "Suspend/Resume"}, {0, ""},
			{35, "Load state"}, {36, "Save state"}, {0, ""}, {37, "Enable Patches"}, {38, "Enable Cheats"},
			{39, "Enable Host Filesystem"}, {0, ""}, {34, "Shutdown"}, {5006, "Exit"}},
		{{26, "Iso Selector"}, {305, "Plugin Menu"}, {0, ""}, {22, "Iso"}, {23, "Plugin"}, {24, "No disc"}},
		{{85, "Emulation &Settings"}, {86, "&Memory cards"}, {88, "&Plugin/BIOS Selector..."}, {0, ""},
			{89, "&Video (GS)"}, {91, "&Audio (SPU2)"}, {90, "&Controllers (PAD)"}, {95, "Dev9"}, {93, "USB"},
			{94, "Firewire"}, {0, ""}, {96, "Patches (unimplemented)"}, {0, ""}, {97, "Multitap 1"}, {98, "Multitap 2"},
			{0, ""}, {522, "Clear all settings..."}},
		{{516, "Show Console"}, {518, "Print CDVD Info"}, {0, ""}, {5014, "About..."}},
	};
	const char* const titles[] = {"&System", "CD&VD", "&Config", "&Misc"};
	ASSERT_EQ(4u, Bar().GetMenuCount());
	for (size_t m = 0; m < menus.size(); ++m)
	{
		EXPECT_EQ(titles[m], Bar().GetMenuLabel(m).utf8_string());
		const wxMenuItemList& items = Bar().GetMenu(m)->GetMenuItems();
		// This has to be fatal: the loop indexes the table by the menu's positions, and a menu
		// with more items would read past the table's end.
		ASSERT_EQ(menus[m].size(), items.size()) << titles[m];
		for (size_t i = 0; i < items.size(); ++i)
		{
			const Item& expected = menus[m][i];
			if (expected.id == 0)
			{
				EXPECT_TRUE(items[i]->IsSeparator()) << titles[m] << " " << i;
				continue;
			}
			EXPECT_EQ(expected.id, items[i]->GetId()) << titles[m] << " " << i;
			EXPECT_EQ(expected.label, items[i]->GetItemLabel().utf8_string()) << titles[m] << " " << i;
		}
	}
	EXPECT_EQ("Closing ORVEX may be hazardous to your health", Help(5006));
	EXPECT_EQ("Clears all ORVEX settings and re-runs the startup wizard.", Help(522));
	// The slot submenus: ten slots from base + 1, a separator, "Other..." at base - 1.
	for (int base : {42, 64})
	{
		// Load state is item 35 with base 42: slots 0 to 9 are ids 43 to 52 and "Other..." is 41.
		// Save state is item 36 with base 64: ids 65 to 74, and 63.
		const wxMenuItemList& items = Bar().FindItem(base == 42 ? 35 : 36)->GetSubMenu()->GetMenuItems();
		ASSERT_EQ(12u, items.size());
		for (int slot = 0; slot < 10; ++slot)
		{
			EXPECT_EQ(base + 1 + slot, items[slot]->GetId());
			EXPECT_EQ("Slot " + std::to_string(slot), items[slot]->GetItemLabel().utf8_string());
		}
		EXPECT_TRUE(items[10]->IsSeparator());
		EXPECT_EQ(base - 1, items[11]->GetId());
	}

	const std::string title = Frame().GetTitle().utf8_string();
	// Four version numbers, two spaces round the bracket's end and a date with the month's short
	// name. The day may begin with a space, because a single digit is padded to two places.
	EXPECT_TRUE(std::regex_match(title, std::regex("ORVEX  [0-9]+\\.[0-9]+\\.[0-9]+\\.[0-9]+ \\(svn\\)  [A-Z][a-z]{2} [ 0-9][0-9] [0-9]{4}")))
		<< title;

	// The logo is 380 pixels wide: fields of trunc(380 x 0.73) and trunc(380 x 0.25).
	wxStatusBar* status = Frame().GetStatusBar();
	ASSERT_EQ(2, status->GetFieldsCount());
	// 380 x 0.73 is 277.4, cut to 277; 380 x 0.25 is exactly 95.
	EXPECT_EQ(277, status->GetStatusWidth(0));
	EXPECT_EQ(95, status->GetStatusWidth(1));
	EXPECT_EQ("The Status is Good!", Field(0));
	EXPECT_EQ("NoDisc", Field(1));

	// The docked log window's place: the main window's right edge.
	const wxRect rect = Frame().GetRect();
	// For example, a main window at x 100 that is 400 wide puts the log window at x 500, with the
	// same y.
	EXPECT_EQ(wxPoint(rect.x + rect.width, rect.y), appSettings.ProgramLog.DisplayPosition);
	// Moving the main window carries it along, one pixel into the main window's edge.
	Frame().Move(rect.x + 40, rect.y + 30);
	// The setting changes when the move event arrives, so waiting for it also ensures that the
	// rectangle read next is the new one.
	ASSERT_TRUE(PumpUntil([&] { return appSettings.MainGuiPosition == wxPoint(rect.x + 40, rect.y + 30); }, 5000));
	const wxRect moved = Frame().GetRect();
	// For x, both the right edge and the pixel before it are accepted; y must match exactly.
	EXPECT_TRUE(PumpUntil([&] { return GetProgramLogFrame()->GetPosition().x >= moved.x + moved.width - 1
		&& GetProgramLogFrame()->GetPosition().x <= moved.x + moved.width && GetProgramLogFrame()->GetPosition().y == moved.y; }))
		<< GetProgramLogFrame()->GetPosition().x << "," << GetProgramLogFrame()->GetPosition().y;

	// The plug-in submenus name what was loaded, and nothing once it is unloaded. Items are
	// looked up in their own submenu: the CDVD's settings id, 305, is also its submenu's id.
	const struct
	{
		int plugin;
		int submenu;
		const char* loaded;
	} plugins[] = {{0, 89, "GSnull-recording 1.2.3"}, {1, 90, "PADnull 0.1.0"}, {2, 91, "SPU2null 0.1.0"},
		{3, 305, "CDVDnull 0.1.0"}, {4, 93, "USBnull 0.1.0"}, {5, 94, "FWnull 0.1.0"}, {6, 95, "DEV9null 0.1.0"}};
	// The outer lookup finds the item that carries the submenu, because an item's own id is
	// compared before its submenu is searched. FindChildItem then looks at direct children alone.
	auto item = [&](int submenu, int id) { return Bar().FindItem(submenu)->GetSubMenu()->FindChildItem(id); };
	for (const auto& plugin : plugins)
	{
		// Each plug-in has a block of 16 ids, with the name first and the settings next. SPU2 is
		// number 2, giving 288 and 289; CDVD is number 3, giving 304 and 305.
		const int name = 256 + 16 * plugin.plugin, settings = 257 + 16 * plugin.plugin;
		ASSERT_NE(nullptr, item(plugin.submenu, name)) << plugin.loaded;
		EXPECT_EQ(plugin.loaded, item(plugin.submenu, name)->GetItemLabel().utf8_string());
		// The name item serves as a caption and stays disabled even with the plug-in loaded; the
		// settings item is the one that can be chosen.
		EXPECT_FALSE(item(plugin.submenu, name)->IsEnabled());
		EXPECT_TRUE(item(plugin.submenu, settings)->IsEnabled()) << plugin.loaded;
		EXPECT_EQ("Plugin Settings...", item(plugin.submenu, settings)->GetItemLabel().utf8_string());
	}
	EXPECT_EQ("Opens the SPU2 plugin's advanced settings dialog.", item(91, 257 + 16 * 2)->GetHelp().utf8_string());
	const wxMenuItemList& gsItems = Bar().FindItem(89)->GetSubMenu()->GetMenuItems();
	ASSERT_EQ(6u, gsItems.size());
	EXPECT_EQ(512, gsItems[2]->GetId());
	EXPECT_EQ(513, gsItems[3]->GetId());
	PostUnloadPlugins();
	ASSERT_TRUE(PumpUntil([] { return !corePlugins.AreLoaded(); }));
	// Unloading is complete before the menus hear of it, so one submenu is awaited; the others are
	// then expected to have followed.
	EXPECT_TRUE(PumpUntil([&] { return !item(89, 257)->IsEnabled(); }));
	for (const auto& plugin : plugins)
	{
		EXPECT_EQ("No plugin loaded", item(plugin.submenu, 256 + 16 * plugin.plugin)->GetItemLabel().utf8_string());
		EXPECT_FALSE(item(plugin.submenu, 257 + 16 * plugin.plugin)->IsEnabled()) << plugin.loaded;
	}

	// The window shows the theme's logo.
	const wxImage shot = CheckScreenshot(Frame(), "main");
	const wxImage& logo = BuiltinImage(L"BackgroundLogo")->Get();
	const wxPoint at = Frame().FindWindow(L"staticBitmap")->GetPosition();
	int same = 0, probes = 0;
	// Samples a grid of one point every 23 pixels across and 17 down, so that the whole logo is
	// covered without comparing each pixel.
	for (int y = 10; y < logo.GetHeight(); y += 17)
		for (int x = 10; x < logo.GetWidth(); x += 23)
		{
			++probes;
			const int dx = std::abs(shot.GetRed(at.x + x, at.y + y) - logo.GetRed(x, y))
				+ std::abs(shot.GetGreen(at.x + x, at.y + y) - logo.GetGreen(x, y))
				+ std::abs(shot.GetBlue(at.x + x, at.y + y) - logo.GetBlue(x, y));
			// The three channel differences are added up, so a pixel may be off by 2 in each
			// channel and still match.
			same += dx <= 6;
		}
	// Integer arithmetic, rounded down: with 200 probes, 190 must match.
	EXPECT_GE(same, probes * 95 / 100) << same << " of " << probes;
}

TEST_F(MainFrameTest, AnOffScreenStoredPositionIsReplaced)
{
	Watchdog watchdog(120, "an off-screen position");
	ModalAnswerer answerer({wxID_OK});
	SeedCounterMachine(bios, std::string());
	// The main group's key, written before the other groups.
	const std::string text = ReadFile(SettingsFile());
	// The old text was read beforehand, because opening the stream empties the file.
	std::ofstream(SettingsFile()) << "MainGuiPosition=-5000,-5000\n" << text;
	ASSERT_TRUE(Start({"--gs=" + RecordingGs()}));
	ASSERT_NE(nullptr, CurrentMainFrame());
	EXPECT_NE(wxPoint(-5000, -5000), appSettings.MainGuiPosition);
	// The replacement must be stored as well as applied, so the setting has to agree with the
	// window.
	EXPECT_EQ(Frame().GetPosition(), appSettings.MainGuiPosition);
	EXPECT_NE(wxPoint(-5000, -5000), Frame().GetPosition());
}

TEST_F(MainFrameTest, CommandItemsChangeTheSettingsOnDiskAndTheWindows)
{
	Watchdog watchdog(120, "the command items");
	ConsoleCapture console(ConsoleCapture::ThroughInstalls);
	ModalAnswerer answerer({wxID_OK});
	StartWithWindows();

	const struct
	{
		int id;
		const char* key;
		EmuOption option;
	} options[] = {
		{37, "EnablePatches", EmuOption_EnablePatches},
		{38, "EnableCheats", EmuOption_EnableCheats},
		{39, "HostFs", EmuOption_HostFs},
		{97, "MultitapPort0_Enabled", EmuOption_MultitapPort0},
		{98, "MultitapPort1_Enabled", EmuOption_MultitapPort1},
		{518, "CdvdVerboseReads", EmuOption_CdvdVerboseReads},
	};
	for (const auto& option : options)
	{
		// The expectations are built from the value found, so the loop holds whether an option
		// starts on or off.
		const bool was = appSettings.EmuCore.options.Get(option.option);
		EXPECT_EQ(was, Bar().IsChecked(option.id)) << option.key;
		Toggle(option.id);
		EXPECT_EQ(!was, appSettings.EmuCore.options.Get(option.option)) << option.key;
		// The file is read right after the command with no pumping between, so the handler itself
		// has to save; a save left for idle time would not be seen.
		const std::string line = std::string(option.key) + "=" + (was ? "disabled" : "enabled");
		EXPECT_NE(std::string::npos, ReadFile(SettingsFile()).find(line)) << line;
	}
	// The CDVD item reaches the active configuration at once.
	EXPECT_TRUE(emuConfig.options.Get(EmuOption_CdvdVerboseReads));

	ProgramLogFrame* log = GetProgramLogFrame();
	// Toggle flips the item, so the log window has to be showing before the first one is expected
	// to hide it.
	ASSERT_TRUE(PumpUntil([&] { return log->IsShown(); }));
	Toggle(MenuId_Console);
	EXPECT_TRUE(PumpUntil([&] { return !log->IsShown(); }));
	EXPECT_FALSE(appSettings.ProgramLog.Visible);
	Toggle(MenuId_Console);
	EXPECT_TRUE(PumpUntil([&] { return log->IsShown(); }));
	EXPECT_TRUE(appSettings.ProgramLog.Visible);

	// Each slot item selects its slot; the ids one past the tenth slot are no slot items.
	for (int slot = 0; slot < 10; ++slot)
	{
		// 9 - slot never equals slot, since 9 is odd, so a command that did nothing cannot pass.
		// For slot 4 the value starts at 5.
		saveSlot = 9 - slot;
		Command(43 + slot);
		EXPECT_EQ(slot, saveSlot) << "load " << slot;
		saveSlot = 9 - slot;
		Command(65 + slot);
		EXPECT_EQ(slot, saveSlot) << "save " << slot;
	}
	// The last slot items are 52 and 74, so these two ids lie just past them and must leave the
	// selection at 4.
	for (int id : {53, 75})
	{
		saveSlot = 4;
		Command(id);
		EXPECT_EQ(4, saveSlot) << id;
	}
	// These are the two "Other..." items, one below each base; each writes a line to the console.
	Command(41);
	Command(63);
	EXPECT_TRUE(console.Contains("If this were hooked up, it would load a savestate file."));
	EXPECT_TRUE(console.Contains("If this were hooked up, it would save a savestate file."));

	// Exit closes the window, which ends the program.
	EXPECT_EQ(0, App().exits);
	// The main window is gone once this has run its course, so Frame() may not be used below.
	Command(MenuId_Exit);
	EXPECT_TRUE(PumpUntil([] { return App().exits > 0; }));
	EXPECT_EQ(nullptr, App().GetMainFrame());
	EXPECT_TRUE(App().handlerErrors.empty());
}

TEST_F(MainFrameTest, PluginSettingsConfigureTheGsInsideAPause)
{
	Watchdog watchdog(180, "the plug-in settings");
	PluginCallLog calls;
	ModalAnswerer answerer({wxID_OK});
	StartWithWindows();
	ASSERT_TRUE(RunElf());
	// Calls logged during the start and the boot are left out by searching from this index on.
	const size_t before = calls.Lines().size();
	Command(257);
	// Read without pumping, so closing the GS and configuring it both have to happen before the
	// command returns.
	const std::vector<std::string> lines = calls.Lines();
	// Gives the index of the first call since the command whose line begins with the entry's name,
	// or -1 if there is none.
	auto first = [&](const std::string& entry) {
		for (size_t i = before; i < lines.size(); ++i)
			if (lines[i].compare(0, entry.size(), entry) == 0)
				return int(i);
		return -1;
	};
	const int configure = first("GSconfigure");
	// Fatal, because the index is the start of the loop below: -1 would turn into a huge unsigned
	// number and the loop would never look at a line.
	ASSERT_GE(configure, 0);
	EXPECT_GE(first("GSfreeze"), 0);
	// A missing GSclose gives -1, which is also less than the index of GSconfigure. The next line
	// therefore checks that it was called at all.
	EXPECT_LT(first("GSclose"), configure);
	EXPECT_GE(first("GSclose"), 0);
	// Reopened after it, and the machine runs on.
	EXPECT_TRUE(PumpUntil([&] {
		// The log is read afresh on each round, since the GS may be opened again only after the
		// command has returned.
		const std::vector<std::string> now = calls.Lines();
		for (size_t i = configure; i < now.size(); ++i)
			if (now[i].compare(0, 6, "GSopen") == 0)
				return true;
		return false;
	}));
	EXPECT_TRUE(CounterAdvances());
	// The windows are enabled again.
	EXPECT_TRUE(Frame().IsEnabled());
}

TEST_F(MainFrameTest, BootingTheIsoSourceAsksForAnImageAndForTheReset)
{
	Watchdog watchdog(180, "booting the disc source");
	ResetCounter resets;
	StartWithWindows();
	appSettings.CdvdSource = CdvdSource_Iso;

	// No image: straight to the file dialog; cancelled, nothing boots.
	appSettings.CurrentIso.clear();
	{
		ModalAnswerer none({wxID_OK});
		// An empty path stands for a cancelled file dialog. The other answerer records message
		// boxes, of which there should be none.
		FileDialogAnswerer files("");
		Command(MenuId_Boot_CDVD);
		EXPECT_EQ(1, files.Count());
		EXPECT_TRUE(none.Dialogs().empty());
	}
	// A missing image is named first.
	const std::string gone = home.File("gone.iso");
	appSettings.CurrentIso = wxString::FromUTF8(gone.c_str());
	{
		ModalAnswerer answerer({wxID_OK});
		FileDialogAnswerer files("");
		Command(MenuId_Boot_CDVD);
		EXPECT_EQ(1, files.Count());
		// Fatal, because the lines below read the first recorded dialog and the list would be
		// empty without one.
		ASSERT_EQ(1u, answerer.Dialogs().size());
		EXPECT_EQ("ISO file not found!", answerer.Dialogs()[0].title);
		EXPECT_NE(std::string::npos, answerer.Dialogs()[0].text.find(gone));
		EXPECT_NE(std::string::npos, answerer.Dialogs()[0].text.find("Error: The configured ISO file does not exist."));
	}
	// A boot would go on after the command has returned, so it is given time to show before its
	// absence is checked.
	PumpFor(300);
	EXPECT_FALSE(coreThread.HasActiveMachine());
	EXPECT_EQ(0, resets.resets);

	// With a machine: the reset is asked; Cancel lets it run on, Yes reboots.
	appSettings.CdvdSource = CdvdSource_NoDisc;
	// The source was set to NoDisc, so the reboots below need no image and the question about the
	// reset is the one dialog expected.
	ASSERT_TRUE(RunElf());
	const int booted = resets.resets;
	{
		ModalAnswerer cancel({wxID_CANCEL});
		Command(MenuId_Boot_CDVD);
		ASSERT_EQ(1u, cancel.Dialogs().size());
		EXPECT_EQ("Confirm PS2 Reset", cancel.Dialogs()[0].title);
		EXPECT_NE(std::string::npos, cancel.Dialogs()[0].text.find("all current progress will be lost.  Are you sure?"));
	}
	EXPECT_TRUE(CounterAdvances());
	// The counter would advance after a reboot too; the unchanged number of resets is what shows
	// that the same machine ran on.
	EXPECT_EQ(booted, resets.resets);
	{
		ModalAnswerer yes({wxID_YES});
		Command(MenuId_Boot_CDVD);
		EXPECT_EQ(1u, yes.Dialogs().size());
		EXPECT_TRUE(PumpUntil([&] { return resets.resets == booted + 1; }, 30000));
	}
	EXPECT_FALSE(appSettings.EmuCore.options.Get(EmuOption_FastBoot)) << "the full boot";
	// A remembered answer is used without a dialog.
	ASSERT_TRUE(PumpUntil(CounterRuns, 60000));
	RememberAnswer(L"BootCdvd.ConfirmReset", L"yes");
	{
		// Answers Cancel if it is asked, so a dialog that still opened would stop the reboot as
		// well as appear in the list.
		ModalAnswerer none({wxID_CANCEL});
		Command(MenuId_Boot_CDVD2);
		EXPECT_TRUE(PumpUntil([&] { return resets.resets == booted + 2; }, 30000));
		EXPECT_TRUE(none.Dialogs().empty());
	}
	EXPECT_TRUE(appSettings.EmuCore.options.Get(EmuOption_FastBoot)) << "the fast boot";
}

TEST_F(MainFrameTest, DiscAndSourceChangesAskOnlyWithAMachine)
{
	Watchdog watchdog(180, "disc changes");
	ConsoleCapture console(ConsoleCapture::ThroughInstalls);
	ResetCounter resets;
	StartWithWindows();
	const std::string image = GameImage();

	// The configured source's radio does nothing.
	Choose(MenuId_Src_NoDisc);
	// An accepted change logs this word, so its absence shows that no change was begun.
	EXPECT_FALSE(console.Contains("HotSwapping"));
	// Without a machine a new image is taken at once.
	{
		FileDialogAnswerer files(image);
		Command(MenuId_IsoBrowse);
	}
	EXPECT_EQ(image, appSettings.CurrentIso.utf8_string());
	EXPECT_EQ(int(CdvdSource_Iso), appSettings.CdvdSource);
	EXPECT_EQ(1, console.Count("HotSwapping to new ISO src image!"));
	EXPECT_EQ("Iso", Field(1));
	EXPECT_TRUE(Bar().IsChecked(MenuId_Src_Iso));
	// The current image again changes nothing.
	{
		CoreThreadPopupScope scope;
		// Called directly, with the caller holding the scope. An image equal to the configured one
		// gives wxID_CANCEL, and the count below shows that no swap was logged.
		EXPECT_EQ(wxID_CANCEL, ConfirmIsoChange(&Frame(), scope, wxString::FromUTF8(image.c_str()), IsoSelectedMessage()));
	}
	EXPECT_EQ(1, console.Count("HotSwapping to new ISO src image!"));
	// A file that is no disc image is named, and nothing changes.
	const std::string text = home.File("notes.txt");
	std::ofstream(text) << "not a disc\n";
	{
		ModalAnswerer answerer({wxID_OK});
		FileDialogAnswerer files(text);
		Command(MenuId_IsoBrowse);
		ASSERT_EQ(1u, answerer.Dialogs().size());
		EXPECT_NE(std::string::npos, answerer.Dialogs()[0].text.find(text));
	}
	EXPECT_EQ(image, appSettings.CurrentIso.utf8_string());

	Choose(MenuId_Src_NoDisc);
	// The change starts from Iso because browsing for the image above had also switched the source
	// to it.
	EXPECT_TRUE(console.Contains("(CdvdSource) HotSwapping CDVD source types from Iso to NoDisc."));
	EXPECT_EQ("NoDisc", Field(1));

	// With a machine (booted without another file dialog): Cancel puts the radio back, a
	// remembered Reset reboots.
	App().SysExecute(CdvdSource_NoDisc, wxString::FromUTF8(CounterElfPath().c_str()));
	ASSERT_TRUE(PumpUntil(CounterRuns, 60000));
	const int booted = resets.resets;
	{
		ModalAnswerer cancel({wxID_CANCEL});
		Choose(MenuId_Src_Plugin);
		ASSERT_EQ(1u, cancel.Dialogs().size());
		EXPECT_EQ("Confirm CDVD source change", cancel.Dialogs()[0].title);
		EXPECT_NE(std::string::npos, cancel.Dialogs()[0].text.find("from NoDisc to Plugin."));
	}
	EXPECT_EQ(int(CdvdSource_NoDisc), appSettings.CdvdSource);
	// Choose had already moved the mark to Plugin before the handler ran, so a cancelled change
	// has to move it back.
	EXPECT_TRUE(Bar().IsChecked(MenuId_Src_NoDisc));
	EXPECT_TRUE(CounterAdvances());
	{
		ModalAnswerer swap({SwapDiscButtonId});
		// No file is written at this path here; the change is taken on the dialog's answer.
		wxString iso = wxString::FromUTF8(home.File("other.iso").c_str());
		CoreThreadPopupScope scope;
		EXPECT_EQ(SwapDiscButtonId, ConfirmIsoChange(&Frame(), scope, iso, IsoSelectedMessage()));
		ASSERT_EQ(1u, swap.Dialogs().size());
		EXPECT_EQ("Confirm ISO image change", swap.Dialogs()[0].title);
		EXPECT_EQ(iso, appSettings.CurrentIso);
	}
	// One came from browsing and one from the swap just made; the unchanged image and the text
	// file added none.
	EXPECT_EQ(2, console.Count("HotSwapping to new ISO src image!"));
	// Puts the real image back in place of the path without a file before a reset is allowed.
	appSettings.CurrentIso = wxString::FromUTF8(image.c_str());
	// The change of source looks up its remembered answer under this key, although the key's name
	// speaks of an image.
	RememberAnswer(L"DragDrop.BootSwapIso", L"reset");
	{
		ModalAnswerer none({wxID_CANCEL});
		Choose(MenuId_Src_NoDisc);
		Choose(MenuId_Src_Plugin);
		EXPECT_TRUE(none.Dialogs().empty());
	}
	EXPECT_EQ(int(CdvdSource_Plugin), appSettings.CdvdSource);
	// Tests for more than the noted number and not for exactly one more, since two choices were
	// made and each may bring a reset.
	EXPECT_TRUE(PumpUntil([&] { return resets.resets > booted; }, 30000));
}

// Works on strings alone, so it uses neither the fixture nor a running program.
TEST(DiscImageExtensionsTest, JoinedWithTheSeparatorBetweenEntriesOnly)
{
	const struct
	{
		const wchar_t* separator;
		const char* joined;
	} cases[] = {
		{L" ", "iso mdf nrg bin img"},
		{L", ", "iso, mdf, nrg, bin, img"},
		{L"", "isomdfnrgbinimg"},
	};
	for (const auto& c : cases)
	{
		EXPECT_EQ(c.joined, JoinImageExtensions(c.separator).utf8_string());
		// The second call must give the same text, which shows that joining leaves the list of
		// extensions unchanged.
		EXPECT_EQ(c.joined, JoinImageExtensions(c.separator).utf8_string()) << "a second call";
	}
	EXPECT_EQ("*.iso;*.mdf;*.nrg;*.bin;*.img", IsoFilterPatterns().utf8_string());
	// The wildcard is a row of description and pattern pairs divided by bars, four pairs here.
	// Blockdumps are in the first and third pairs but not among the disc images.
	EXPECT_EQ("All Supported (iso mdf nrg bin img .dump)|*.iso;*.mdf;*.nrg;*.bin;*.img;*.dump|"
			  "Disc Images (*.iso;*.mdf;*.nrg;*.bin;*.img)|*.iso;*.mdf;*.nrg;*.bin;*.img|"
			  "Blockdumps (.dump)|*.dump|All Files (*.*)|*.*",
		IsoDialogWildcard().utf8_string());
}

TEST_F(MainFrameTest, DroppedFilesBootChangeTheDiscOrAreNamed)
{
	Watchdog watchdog(180, "dropped files");
	ConsoleCapture console(ConsoleCapture::ThroughInstalls);
	ResetCounter resets;
	StartWithWindows();

	// Two files: an error, and nothing runs.
	{
		ModalAnswerer cancel({wxID_CANCEL});
		EXPECT_FALSE(Drop({CounterElfPath(), CounterElfPath()}));
		ASSERT_EQ(1u, cancel.Dialogs().size());
		EXPECT_EQ("Drag and Drop Error", cancel.Dialogs()[0].title);
		EXPECT_NE(std::string::npos, cancel.Dialogs()[0].text.find("onto a ORVEX window.  One at a time please"));
	}
	EXPECT_FALSE(coreThread.HasActiveMachine());

	// Files that are neither, or cannot be read, are named; nothing else happens.
	const std::string twoBytes = home.File("short.elf");
	// The literal is split because a hex escape takes in every hex digit that follows, and E is
	// one. The file holds two bytes, fewer than the four of an ELF signature.
	std::ofstream(twoBytes) << "\x7f" "E";
	const std::string text = home.File("readme.txt");
	std::ofstream(text) << "just some words, no disc and no program\n";
	const std::string dangling = home.File("dangling.iso");
	// The link itself exists but its target does not, so the name is present while opening it
	// fails.
	ASSERT_EQ(0, symlink(home.File("nowhere.iso").c_str(), dangling.c_str()));
	const struct
	{
		std::string name;
		// False for what cannot be read as a file, the directory and the dangling link; true for
		// files that were read and recognised as neither kind.
		bool handled;
	} refused[] = {{home.Path(), false}, {dangling, false}, {twoBytes, true}, {text, true}};
	for (const auto& file : refused)
	{
		ModalAnswerer seen({wxID_OK});
		EXPECT_EQ(file.handled, Drop({file.name})) << file.name;
		ASSERT_EQ(1u, seen.Dialogs().size()) << file.name;
		EXPECT_NE(std::string::npos, seen.Dialogs()[0].text.find(file.name)) << seen.Dialogs()[0].text;
		EXPECT_TRUE(console.Contains("(Drag&Drop) Received filename: " + file.name));
	}
	// Both recognised kinds log a line with this beginning, so one check covers the disc image and
	// the ELF.
	EXPECT_FALSE(console.Contains("(Drag&Drop) Found"));
	EXPECT_TRUE(appSettings.CurrentELF.empty());
	EXPECT_FALSE(coreThread.HasActiveMachine());
	EXPECT_TRUE(App().handlerErrors.empty());

	// An image goes to the disc change: without a machine it is taken at once.
	const std::string image = GameImage();
	EXPECT_TRUE(Drop({image}));
	EXPECT_TRUE(console.Contains("(Drag&Drop) Found valid ISO file type!"));
	EXPECT_EQ(image, appSettings.CurrentIso.utf8_string());
	appSettings.CdvdSource = CdvdSource_NoDisc;

	// An ELF boots at once, with BOOT2 injection.
	appSettings.EmuCore.options.Set(false, EmuOption_FastBoot);
	EXPECT_TRUE(Drop({CounterElfPath()}));
	EXPECT_TRUE(console.Contains("(Drag&Drop) Found ELF file type!"));
	EXPECT_EQ(CounterElfPath(), appSettings.CurrentELF.utf8_string());
	// The option was switched off before the drop, so the drop itself must have turned it on.
	EXPECT_TRUE(appSettings.EmuCore.options.Get(EmuOption_FastBoot));
	ASSERT_TRUE(PumpUntil(CounterRuns, 60000));
	const int booted = resets.resets;

	// With a machine the reset is asked: Cancel runs on, a remembered Reset boots again.
	{
		ModalAnswerer cancel({wxID_CANCEL});
		// The result is true although the dialog is cancelled, because the file was recognised and
		// dealt with.
		EXPECT_TRUE(Drop({CounterElfPath()}));
		ASSERT_EQ(1u, cancel.Dialogs().size());
		EXPECT_EQ("Confirm PS2 Reset", cancel.Dialogs()[0].title);
		EXPECT_NE(std::string::npos, cancel.Dialogs()[0].text.find("You have dropped the following ELF binary into ORVEX:"));
		EXPECT_NE(std::string::npos, cancel.Dialogs()[0].text.find(CounterElfPath()));
	}
	EXPECT_TRUE(CounterAdvances());
	RememberAnswer(L"DragDrop.BootELF", L"reset");
	{
		ModalAnswerer none({wxID_CANCEL});
		EXPECT_TRUE(Drop({CounterElfPath()}));
		EXPECT_TRUE(none.Dialogs().empty());
	}
	EXPECT_TRUE(PumpUntil([&] { return resets.resets > booted; }, 30000));
}

TEST_F(MainFrameTest, ResetAllSettingsWithOkRemovesTheSettingsFileAndEndsTheProgram)
{
	Watchdog watchdog(120, "the reset of all settings");
	ModalAnswerer answerer({wxID_OK});
	StartWithWindows();
	// The file has to exist beforehand, or its absence at the end would prove nothing.
	ASSERT_TRUE(wxFileExists(wxString::FromUTF8(SettingsFile().c_str())));
	Command(MenuId_Config_ResetAll);
	ASSERT_EQ(1u, answerer.Dialogs().size());
	EXPECT_EQ("Reset all settings?", answerer.Dialogs()[0].title);
	EXPECT_NE(std::string::npos, answerer.Dialogs()[0].text.find("delete *ALL* settings for ORVEX and force-close the app"));
	EXPECT_TRUE(PumpUntil([] { return App().exits > 0; }));
	EXPECT_EQ(nullptr, App().GetMainFrame());
	// The exit's own clean-up must not write the file again.
	App().OnExit();
	// The program's exit has been run by hand above, so the fixture must not take the program as
	// still started.
	started = false;
	EXPECT_FALSE(wxFileExists(wxString::FromUTF8(SettingsFile().c_str())));
}

TEST_F(MainFrameTest, ResetAllSettingsCancelledKeepsEverythingAndTheMachineRuns)
{
	Watchdog watchdog(180, "a cancelled reset of all settings");
	ModalAnswerer answerer({wxID_CANCEL});
	StartWithWindows();
	ASSERT_TRUE(RunElf());
	// Taken after the boot, because running an ELF changes settings itself, such as the fast-boot
	// option.
	const std::string before = ReadFile(SettingsFile());
	Command(MenuId_Config_ResetAll);
	ASSERT_EQ(1u, answerer.Dialogs().size());
	// Shows that the machine is not left paused once the dialog has been cancelled.
	EXPECT_TRUE(CounterAdvances());
	EXPECT_EQ(before, ReadFile(SettingsFile()));
	EXPECT_EQ(0, App().exits);
	EXPECT_NE(nullptr, App().GetMainFrame());
}

TEST_F(MainFrameTest, TheAboutBoxOpensOnceWithItsLogoAndReopensWhereItWasLeft)
{
	Watchdog watchdog(120, "the about box");
	ModalAnswerer answerer({wxID_OK});
	StartWithWindows();
	Command(MenuId_About);
	// Looks the window up anew on each call, so it gives null once the dialog is destroyed, where
	// a kept pointer would dangle.
	auto find = [] { return dynamic_cast<AboutBoxDialog*>(wxWindow::FindWindowByName(L"Dialog:AboutBox")); };
	ASSERT_TRUE(PumpUntil([&] { return find() && find()->IsShownOnScreen(); }));
	AboutBoxDialog* about = find();
	EXPECT_EQ("About ORVEX", about->GetTitle().utf8_string());
	Command(MenuId_About);
	PumpFor(200);
	int boxes = 0;
	// A closed window stays in this list until it is really destroyed, so windows already being
	// deleted are not counted.
	for (wxWindow* window : wxTopLevelWindows)
		boxes += dynamic_cast<AboutBoxDialog*>(window) && !window->IsBeingDeleted();
	EXPECT_EQ(1, boxes);
	EXPECT_GE(about->GetMinSize().x, 460);
	EXPECT_GE(about->GetMinSize().y, 400);
	EXPECT_GE(about->GetSize().x, 460);
	EXPECT_GE(about->GetSize().y, 400);

	// The logo, our JPEG, is what the dialog shows.
	const wxImage& logo = AboutBoxLogo();
	ASSERT_TRUE(logo.IsOk());
	EXPECT_EQ(320, logo.GetWidth());
	EXPECT_EQ(160, logo.GetHeight());
	const wxImage shot = CheckScreenshot(*about, "about");
	const wxRect place = about->Logo()->GetRect();
	// The logo is centred in its control, so half the difference in size is its offset: a control
	// 340 wide round the 320 pixel logo gives 10.
	const wxSize inset = (place.GetSize() - logo.GetSize()) / 2;
	int same = 0, probes = 0;
	// A border of 12 pixels on each side is left out of the samples.
	for (int y = 12; y < logo.GetHeight() - 12; y += 13)
		for (int x = 12; x < logo.GetWidth() - 12; x += 19)
		{
			++probes;
			const int sx = place.x + inset.x + x, sy = place.y + inset.y + y;
			// The comparison is evaluated before the addition to the count, so each probe adds 0
			// or 1. The summed difference may reach 12, or 4 in each channel.
			same += std::abs(shot.GetRed(sx, sy) - logo.GetRed(x, y)) + std::abs(shot.GetGreen(sx, sy) - logo.GetGreen(x, y))
					+ std::abs(shot.GetBlue(sx, sy) - logo.GetBlue(x, y))
				<= 12;
		}
	EXPECT_GE(same, probes * 95 / 100) << same << " of " << probes;

	// Moved, closed by its button, reopened where it was.
	const wxPoint moved = about->GetPosition() + wxPoint(37, 23);
	about->Move(moved);
	ASSERT_TRUE(PumpUntil([&] { return about->GetPosition() == moved; }));
	wxCommandEvent enough(wxEVT_BUTTON, wxID_OK);
	wxWindow* button = about->FindWindow(wxID_OK);
	ASSERT_NE(nullptr, button);
	EXPECT_EQ("I've seen enough", button->GetLabel().utf8_string());
	enough.SetEventObject(button);
	// The event goes to the button's own handler and, as a command event, travels up to the dialog
	// if the button does not take it.
	button->GetEventHandler()->ProcessEvent(enough);
	ASSERT_TRUE(PumpUntil([&] { return find() == nullptr; }));
	Command(MenuId_About);
	ASSERT_TRUE(PumpUntil([&] { return find() && find()->IsShownOnScreen(); }));
	// The position is awaited separately, as the window system may place the window after it is
	// shown.
	EXPECT_TRUE(PumpUntil([&] { return find()->GetPosition() == moved; })) << find()->GetPosition().x << "," << find()->GetPosition().y;
	EXPECT_TRUE(answerer.Dialogs().empty());
}

TEST_F(MainFrameTest, TheDialogItemsOpenTheirDialogsWithoutAModalLoopAndOnlyOnce)
{
	Watchdog watchdog(120, "the dialog items");
	ModalAnswerer answerer({wxID_OK});
	StartWithWindows();
	const struct
	{
		int id;
		const wchar_t* name;
	} items[] = {{MenuId_Config_SysSettings, L"Dialog:CoreSettings"}, {MenuId_Config_McdSettings, L"Dialog:McdConfig"},
		{MenuId_Config_AppSettings, L"Dialog:AppSettings"}, {MenuId_Debug_Logging, L"Dialog:TraceLogSettings"}};
	for (const auto& item : items)
	{
		SCOPED_TRACE(wxString(item.name).utf8_string());
		auto find = [&] { return dynamic_cast<wxDialog*>(wxWindow::FindWindowByName(item.name)); };
		Command(item.id);
		ASSERT_TRUE(PumpUntil([&] { return find() && find()->IsShownOnScreen(); }));
		// A modal loop would also hold up the command, and the second command below could not be
		// sent until the dialog was closed.
		EXPECT_FALSE(find()->IsModal());
		Command(item.id);
		PumpFor(100);
		int open = 0;
		for (wxWindow* window : wxTopLevelWindows)
			open += window->GetName() == item.name && !window->IsBeingDeleted();
		EXPECT_EQ(1, open);
		// Destroying a dialog takes effect later, at idle time, so the test waits until its name
		// is no longer found before going on to the next item.
		find()->Destroy();
		ASSERT_TRUE(PumpUntil([&] { return find() == nullptr; }));
	}
	// The GS given on the command line overrides the components dialog's choice, and says so.
	ASSERT_EQ(1u, answerer.Dialogs().size());
	// Eight commands were sent, two for each of the four items, and this is the single message box
	// recorded over all of them.
	EXPECT_EQ("Components Overrides Warning", answerer.Dialogs()[0].title);
}

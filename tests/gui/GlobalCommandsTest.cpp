// The keyboard commands: the command dictionary, the default keys of both accelerator maps, the
// warnings of a rebinding, and the handlers against the recording plug-ins on a running machine.
#include "AppCoreFixture.h"

#include "ConsoleCapture.h"
#include "Watchdog.h"
#include "gui/AppConfig.h"
#include "gui/AppSaveStates.h"
#include "gui/GlobalCommands.h"
#include "System/CoreThread.h"
#include "System/PluginManager.h"
#include "ee/GsThread.h"

#include <wx/event.h>

namespace
{
	// Counts the lines that begin with head. rfind with position 0 can match only at the start of
	// a line, and each comparison adds 0 or 1.
	int LinesStartingWith(const std::vector<std::string>& lines, const std::string& head)
	{
		int count = 0;
		for (const std::string& line : lines)
			count += line.rfind(head, 0) == 0;
		return count;
	}

	// Keeps the order and the repeats of the matching lines, so comparing the result with a whole
	// vector checks the arguments, the number and the order of the calls at once.
	std::vector<std::string> LinesOf(const std::vector<std::string>& lines, const std::string& head)
	{
		std::vector<std::string> found;
		for (const std::string& line : lines)
			if (line.rfind(head, 0) == 0)
				found.push_back(line);
		return found;
	}

	// Builds the event by hand, without a window or a real key press. It is never queued: the
	// tests pass it straight to KeyAcceleratorCode or DispatchKeyCommand.
	wxKeyEvent KeyDown(int keyCode, bool shift = false, bool control = false, bool alt = false)
	{
		wxKeyEvent event(wxEVT_KEY_DOWN);
		event.m_keyCode = keyCode;
		event.SetShiftDown(shift);
		event.SetControlDown(control);
		event.SetAltDown(alt);
		return event;
	}

	// The process's command dictionary for the test, restored afterwards.
	class CommandMapFixture
	{
	public:
		// Keeps the old pointer first, then fills the new map, and only then publishes it, so
		// appCommandMap never points to a half-filled dictionary.
		CommandMapFixture()
			: saved(appCommandMap)
		{
			InitGlobalCommandMap(commands);
			appCommandMap = &commands;
		}
		~CommandMapFixture() { appCommandMap = saved; }

		// appCommandMap points to this member while the fixture lives. The tests declare the
		// fixture before their accelerator maps, so it is destroyed after them.
		GlobalCommandMap commands;

	private:
		GlobalCommandMap* saved;
	};

	// One expected key: the key code in the low half and the modifier bits above it, so 0x80155 is
	// Shift (0x80000) plus 0x155, which is 341 or F2. The order of the table below matters: its
	// first AppWideKeyBindings entries are the ones expected in the application map as well.
	struct Binding
	{
		u32 code;
		const char* id;
	};

	// By hand: wx's F1-F12 are 340-351, Tab 9, Enter 13, Escape 27; Control 0x20000, Alt
	// 0x40000, Shift 0x80000.
	const Binding gsPanelKeys[] = {
		{340, "States_FreezeCurrentSlot"},
		{342, "States_DefrostCurrentSlot"},
		{341, "States_CycleSlotForward"},
		{0x80155, "States_CycleSlotBackward"},
		{343, "Framelimiter_MasterToggle"},
		{0x80157, "Frameskip_Toggle"},
		{9, "Framelimiter_TurboToggle"},
		{0x80009, "Framelimiter_MasterToggle"},
		{27, "Sys_Suspend"},
		{347, "Sys_TakeSnapshot"},
		{0x8015B, "Sys_TakeSnapshot"},
		{0xA015B, "Sys_TakeSnapshot"},
		{348, "Sys_RenderswitchToggle"},
		{350, "Sys_FreezeGS"},
		{351, "Sys_RecordingToggle"},
		{0x4000D, "FullscreenToggle"},
	};
}

TEST(GlobalCommands, TheDictionaryHoldsTheFifteenCommandsUnderTheirIds)
{
	// Pairs an id with the handler it must lead to. The handlers are only compared by address and
	// never run here, so no machine is needed.
	struct Case
	{
		const char* id;
		void (*invoke)();
	};
	const Case cases[] = {
		{"States_FreezeCurrentSlot", States_FreezeCurrentSlot},
		{"States_DefrostCurrentSlot", States_DefrostCurrentSlot},
		{"States_CycleSlotForward", States_CycleSlotForward},
		{"States_CycleSlotBackward", States_CycleSlotBackward},
		{"Frameskip_Toggle", Frameskip_Toggle},
		{"Framelimiter_TurboToggle", Framelimiter_TurboToggle},
		{"Framelimiter_SlomoToggle", Framelimiter_SlomoToggle},
		{"Framelimiter_MasterToggle", Framelimiter_MasterToggle},
		{"Sys_Suspend", Sys_Suspend},
		{"Sys_TakeSnapshot", Sys_TakeSnapshot},
		{"Sys_RenderswitchToggle", Sys_RenderswitchToggle},
		{"Sys_LoggingToggle", Sys_LoggingToggle},
		{"Sys_FreezeGS", Sys_FreezeGS},
		{"Sys_RecordingToggle", Sys_RecordingToggle},
		{"FullscreenToggle", FullscreenToggle},
	};
	GlobalCommandMap map;
	InitGlobalCommandMap(map);
	// Together with the lookups below this catches both directions: a command missing from the map
	// fails its Find, and an extra one makes the sizes differ.
	EXPECT_EQ(std::size(cases), map.size());
	for (const Case& test : cases)
	{
		// A null result must end the test here, because the next two checks dereference the
		// pointer.
		const GlobalCommand* command = map.Find(test.id);
		ASSERT_NE(nullptr, command) << test.id;
		EXPECT_STREQ(test.id, command->Id);
		EXPECT_EQ(test.invoke, command->Invoke) << test.id;
	}
	EXPECT_STREQ(L"Cycle to prev slot", map.Find("States_CycleSlotBackward")->Fullname);
	// A command without a tooltip holds a null pointer there, not an empty text, so code that
	// shows tooltips has to test for it.
	EXPECT_EQ(nullptr, map.Find("Sys_FreezeGS")->Tooltip);
	EXPECT_EQ(nullptr, map.Find("@@-EMPTY-@@"));
	EXPECT_EQ(nullptr, map.Find("Unknown"));
}

TEST(GlobalCommands, KeyEventsBecomeCodesWithTheModifiersInTheHighHalf)
{
	EXPECT_EQ(0x80155u, KeyAcceleratorCode(KeyDown(WXK_F2, true)).val32);
	// All three modifiers add up: 0x80000 + 0x40000 + 0x20000 is 0xE0000, and Tab is 9 in the low
	// half.
	EXPECT_EQ(0xE0009u, KeyAcceleratorCode(KeyDown(WXK_TAB, true, true, true)).val32);
	EXPECT_EQ(0x4000Du, KeyAcceleratorCode(KeyDown(WXK_RETURN, false, false, true)).val32);
	EXPECT_EQ(L"Shift+F2", KeyAcceleratorCode(0x80155).ToString());
	// 0xA015B is Shift and Control over 0x15B, which is 347 or F8. The text names Ctrl before
	// Shift.
	EXPECT_EQ(L"Ctrl+Shift+F8", KeyAcceleratorCode(0xA015B).ToString());
}

TEST(GlobalCommands, TheApplicationMapTakesSixKeysAndAGsPanelsAllSixteen)
{
	CommandMapFixture fixture;
	ConsoleCapture console;
	// Each count gets a map of its own, so the bindings of the shorter run cannot hide one that is
	// absent from the longer run.
	for (int count : {AppWideKeyBindings, 16})
	{
		AcceleratorMap map;
		MapKeyBindings(map, count);
		// The size counts keys, not commands. The sixteen codes lead to thirteen commands, since
		// F4 and Shift+Tab share one and F8 has the same one in three combinations.
		EXPECT_EQ(size_t(count == 16 ? 15 + 1 : 6), map.size());
		for (int index = 0; index < 16; ++index)
		{
			const GlobalCommand* command = map.Find(KeyAcceleratorCode(gsPanelKeys[index].code));
			// Keys past the count must be unbound, not merely unchecked: with six bindings, index
			// 6 (Tab) has to find nothing.
			if (index >= count)
			{
				EXPECT_EQ(nullptr, command) << std::hex << gsPanelKeys[index].code;
				continue;
			}
			ASSERT_NE(nullptr, command) << std::hex << gsPanelKeys[index].code;
			EXPECT_STREQ(gsPanelKeys[index].id, command->Id);
		}
	}
	// The capture was opened before the loop, so this covers the filling of both maps.
	EXPECT_EQ(0, console.Count("Kbd Accelerator")) << "the defaults bind each key once";
}

TEST(GlobalCommands, RebindingWarnsAndTheKeyRunsTheNewCommand)
{
	CommandMapFixture fixture;
	AcceleratorMap map;
	MapKeyBindings(map, AppWideKeyBindings);
	// Opened after the defaults are in place, so the messages seen below come from the rebinding
	// alone.
	ConsoleCapture console;
	map.Map(KeyAcceleratorCode(0x80155), "Sys_FreezeGS");
	EXPECT_TRUE(console.Contains("Kbd Accelerator 'Shift+F2' is mapped multiple times."));
	EXPECT_TRUE(console.Contains("'Command States_CycleSlotBackward' is being replaced by 'Sys_FreezeGS'"));
	EXPECT_EQ(Color_Warning, console.ColorOf("Kbd Accelerator 'Shift+F2'"));
	// The slot number is the witness: Shift+F2 was bound to States_CycleSlotBackward, which would
	// have moved it.
	const int slot = saveSlot;
	EXPECT_TRUE(DispatchKeyCommand(KeyDown(WXK_F2, true), map));
	EXPECT_EQ(slot, saveSlot) << "the old command ran";
	EXPECT_STREQ("Sys_FreezeGS", map.Find(KeyAcceleratorCode(0x80155))->Id);

	console.Clear();
	// 344 is F5, which has no default binding. An unknown id is reported and adds nothing, so the
	// lookup gives null and the dispatch returns false.
	map.Map(KeyAcceleratorCode(344), "No_Such_Command");
	EXPECT_TRUE(console.Contains("Kbd Accelerator 'F5' is mapped to unknown command 'No_Such_Command'"));
	EXPECT_EQ(nullptr, map.Find(KeyAcceleratorCode(344)));
	EXPECT_FALSE(DispatchKeyCommand(KeyDown(WXK_F5), map));

	// An unknown id over a bound key keeps the old binding.
	map.Map(KeyAcceleratorCode(340), "No_Such_Command");
	EXPECT_STREQ("States_FreezeCurrentSlot", map.Find(KeyAcceleratorCode(340))->Id);
}

TEST(GlobalCommands, SlotKeysCycleTheSaveSlot)
{
	CommandMapFixture fixture;
	AcceleratorMap map;
	MapKeyBindings(map, 16);
	// saveSlot is shared by the whole process, so it is put back at the end for the tests that
	// follow.
	const int saved = saveSlot;
	saveSlot = 0;
	EXPECT_TRUE(DispatchKeyCommand(KeyDown(WXK_F2, true), map));
	// The slots run from 0 to 9 and wrap: one step back from 0 gives 9, and the step forward below
	// gives 0 again.
	EXPECT_EQ(9, saveSlot);
	EXPECT_TRUE(DispatchKeyCommand(KeyDown(WXK_F2), map));
	EXPECT_EQ(0, saveSlot);
	// Saving and loading are checked by their handlers only; dispatching them would run them, and
	// this test starts no machine.
	EXPECT_EQ(States_FreezeCurrentSlot, map.Find(KeyAcceleratorCode(340))->Invoke);
	EXPECT_EQ(States_DefrostCurrentSlot, map.Find(KeyAcceleratorCode(342))->Invoke);
	saveSlot = saved;
}

TEST(GlobalCommands, FrameSkipWritesTheActiveSettingsAtOnce)
{
	// The toggle writes both the stored settings and the live configuration, so both are kept
	// whole and restored.
	const EmuCoreConfig saved = appSettings.EmuCore, savedCore = emuConfig;
	appSettings.EmuCore.gs.FrameSkipEnable = false;
	appSettings.EmuCore.gs.FramesToDraw = 2;
	appSettings.EmuCore.gs.FramesToSkip = 3;
	// Both copies start from the same value, so a toggle that reached only one of them would leave
	// the other visibly behind.
	emuConfig.gs.FrameSkipEnable = false;
	ConsoleCapture console;
	Frameskip_Toggle();
	EXPECT_TRUE(appSettings.EmuCore.gs.FrameSkipEnable);
	EXPECT_TRUE(emuConfig.gs.FrameSkipEnable);
	EXPECT_TRUE(console.Contains("(FrameSkipping) Enabled : FrameDraws=2, FrameSkips=3"));
	Frameskip_Toggle();
	EXPECT_FALSE(appSettings.EmuCore.gs.FrameSkipEnable);
	EXPECT_FALSE(emuConfig.gs.FrameSkipEnable);
	EXPECT_TRUE(console.Contains("(FrameSkipping) Disabled."));
	appSettings.EmuCore = saved;
	emuConfig = savedCore;
}

// The return value of DispatchKeyCommand says whether the key is bound, not whether the command
// had an effect. Alt+Enter and F11 are bound and give true even without a window; Shift+F11 is a
// different code from F11, has no binding and gives false.
TEST(GlobalCommands, FullscreenAndFreezeWithoutAGsWindowDoNothing)
{
	CommandMapFixture fixture;
	AcceleratorMap map;
	MapKeyBindings(map, 16);
	EXPECT_TRUE(DispatchKeyCommand(KeyDown(WXK_RETURN, false, false, true), map));
	EXPECT_TRUE(DispatchKeyCommand(KeyDown(WXK_F11), map));
	EXPECT_FALSE(DispatchKeyCommand(KeyDown(WXK_F11, true), map));
}

namespace
{
	// Runs the commands on a core with known speed scalars. The framerate settings, folders and
	// limiter mode are global, so they are saved before each test and put back after it.
	class GlobalCommandsCoreTest : public AppCoreTest
	{
	protected:
		void SetUp() override
		{
			AppCoreTest::SetUp();
			savedFramerate = appSettings.Framerate;
			savedMode = frameLimiterMode;
			savedFolders = appSettings.Folders;
			// The three scalars differ, so the value found in LimitScalar tells which mode a
			// command applied: 100 for nominal, 200 for turbo, 50 for slow motion.
			appSettings.Framerate.NominalScalar = FixedInt::FromRaw(100);
			appSettings.Framerate.TurboScalar = FixedInt::FromRaw(200);
			appSettings.Framerate.SlomoScalar = FixedInt::FromRaw(50);
		}
		void TearDown() override
		{
			// The base tears down first, so the global settings are put back only after it has
			// finished with the test's core.
			AppCoreTest::TearDown();
			appSettings.Framerate = savedFramerate;
			appSettings.Folders = savedFolders;
			frameLimiterMode = savedMode;
		}

		AppSettingsFramerate savedFramerate;
		AppSettingsFolders savedFolders;
		int savedMode = 0;
	};
}

TEST_F(GlobalCommandsCoreTest, FrameLimiterCommandsAsAStateTable)
{
	Watchdog watchdog(120, "frame-limiter commands");
	// One row is a starting state, a command and everything it must leave behind. Rows do not
	// build on each other, because the loop sets the limiter, the scalar and the mode anew each
	// time.
	struct Case
	{
		bool limitOn;
		int mode;
		void (*command)();
		int newMode;
		int newScalar; // raw; 77 is the one set before
		bool newLimitOn;
		const char* logged;
		const char* vsync; // the one GSsetVsync line, or null for none
	};
	// Entering turbo sends vsync 0, and leaving it sends the configured 1. The first row is the
	// exception: with the limiter off, turbo also switches the limiter on and sends no GSsetVsync.
	// Slow motion switches the limiter on when it starts but leaves it as it was when it ends. The
	// master toggle changes only the limiter, so mode and scalar stay as set, and its vsync
	// follows the new limiter state.
	const Case cases[] = {
		{false, Limit_Nominal, Framelimiter_TurboToggle, Limit_Turbo, 200, true, "(FrameLimiter) Turbo + FrameLimit ENABLED.", nullptr},
		{true, Limit_Turbo, Framelimiter_TurboToggle, Limit_Nominal, 100, true, "(FrameLimiter) Turbo DISABLED.", "GSsetVsync 1"},
		{true, Limit_Nominal, Framelimiter_TurboToggle, Limit_Turbo, 200, true, "(FrameLimiter) Turbo ENABLED.", "GSsetVsync 0"},
		{true, Limit_Slomo, Framelimiter_TurboToggle, Limit_Turbo, 200, true, "(FrameLimiter) Turbo ENABLED.", "GSsetVsync 0"},
		{true, Limit_Turbo, Framelimiter_SlomoToggle, Limit_Slomo, 50, true, "(FrameLimiter) SlowMotion ENABLED.", "GSsetVsync 1"},
		{false, Limit_Nominal, Framelimiter_SlomoToggle, Limit_Slomo, 50, true, "(FrameLimiter) SlowMotion ENABLED.", "GSsetVsync 1"},
		{false, Limit_Slomo, Framelimiter_SlomoToggle, Limit_Nominal, 100, false, "(FrameLimiter) SlowMotion DISABLED.", "GSsetVsync 1"},
		{true, Limit_Turbo, Framelimiter_MasterToggle, Limit_Turbo, 77, false, "(FrameLimiter) DISABLED.", "GSsetVsync 0"},
		{false, Limit_Slomo, Framelimiter_MasterToggle, Limit_Slomo, 77, true, "(FrameLimiter) ENABLED.", "GSsetVsync 1"},
	};
	LoadPlugins();
	ResumeAndWaitRunning();
	GsConfig& gs = appSettings.EmuCore.gs;
	// Vsync is configured on for all rows, so a "GSsetVsync 0" can only come from what the command
	// decided, not from the setting.
	gs.VsyncEnable = true;
	for (const Case& test : cases)
	{
		const std::string name = test.logged + std::string(test.limitOn ? " from on" : " from off") + " mode " + std::to_string(test.mode);
		gs.FrameLimitEnable = test.limitOn;
		// 77 equals none of the three mode scalars, so a command that leaves the scalar alone can
		// be told from one that writes it.
		gs.LimitScalar = FixedInt::FromRaw(77);
		frameLimiterMode = test.mode;
		// The previous row ended by waiting for the running mode, so its pause and resume are over
		// and what is recorded from here belongs to this command.
		calls.Clear();
		events.Take();
		ConsoleCapture console;
		test.command();
		EXPECT_EQ(test.newMode, frameLimiterMode) << name;
		EXPECT_EQ(test.newScalar, gs.LimitScalar.raw) << name;
		EXPECT_EQ(test.newLimitOn, gs.FrameLimitEnable) << name;
		EXPECT_EQ(1, console.Count(test.logged)) << name;
		// The whole list is compared, so a second GSsetVsync fails the row just as a wrong or
		// missing one does.
		const std::vector<std::string> vsyncs = LinesOf(calls.Lines(), "GSsetVsync");
		if (test.vsync)
			EXPECT_EQ(std::vector<std::string>{test.vsync}, vsyncs) << name;
		else
			EXPECT_TRUE(vsyncs.empty()) << name;
		// A pause, not a suspend: the plug-ins stay open, and its resume applied the settings.
		EXPECT_TRUE(PumpUntil([] { return coreThread.GetMode() == ThreadMode_Running; }, 20000)) << name;
		EXPECT_EQ(0, LinesStartingWith(calls.Lines(), "GSclose")) << name;
		EXPECT_FALSE(events.Has("Suspended")) << name;
		EXPECT_EQ(test.newScalar, emuConfig.gs.LimitScalar.raw) << name;
	}
}

TEST_F(GlobalCommandsCoreTest, TabTwiceReturnsToNominalWithTheConfiguredVsync)
{
	Watchdog watchdog(60, "turbo and back");
	LoadPlugins();
	ResumeAndWaitRunning();
	GsConfig& gs = appSettings.EmuCore.gs;
	for (bool vsync : {true, false})
	{
		gs.VsyncEnable = vsync;
		// With the limiter off, the first toggle switches it on and sends no GSsetVsync, as in the
		// first row of the state table. The single line expected below therefore comes from the
		// second toggle, and the limiter stays on afterwards.
		gs.FrameLimitEnable = false;
		frameLimiterMode = Limit_Nominal;
		calls.Clear();
		// The toggles follow each other without waiting for the core to run again, as with a key
		// pressed twice quickly.
		Framelimiter_TurboToggle();
		Framelimiter_TurboToggle();
		EXPECT_EQ(Limit_Nominal, frameLimiterMode);
		EXPECT_EQ(100, gs.LimitScalar.raw);
		EXPECT_TRUE(gs.FrameLimitEnable);
		EXPECT_EQ(std::vector<std::string>{vsync ? "GSsetVsync 1" : "GSsetVsync 0"}, LinesOf(calls.Lines(), "GSsetVsync"));
	}
}

TEST_F(GlobalCommandsCoreTest, LoggingSnapshotAndRecordingReachThePlugins)
{
	Watchdog watchdog(60, "plug-in commands");
	LoadPlugins("recording", "minimal", "recording");
	ResumeAndWaitRunning();

	// The logging command changes only the live configuration; this copy shows that the stored
	// setting keeps its value.
	const bool settingsLog = appSettings.EmuCore.traceLog.Enabled;
	emuConfig.traceLog.Enabled = false;
	calls.Clear();
	Sys_LoggingToggle();
	EXPECT_TRUE(emuConfig.traceLog.Enabled);
	EXPECT_EQ(settingsLog, appSettings.EmuCore.traceLog.Enabled);
	Sys_LoggingToggle();
	EXPECT_FALSE(emuConfig.traceLog.Enabled);
	EXPECT_EQ((std::vector<std::string>{"GSprintf 10 Logging Enabled.", "GSprintf 10 Logging Disabled."}), LinesOf(calls.Lines(), "GSprintf"));

	// Characters outside ASCII reach the plug-in as the host's file names have them.
	appSettings.Folders.Snapshots = wxDirName(wxString::FromUTF8("/tmp/sn\xC3\xA4ps/\xE6\x97\xA5/"));
	calls.Clear();
	Sys_TakeSnapshot();
	// The folder arrives without its closing slash, and its UTF-8 bytes are unchanged.
	EXPECT_EQ(std::vector<std::string>{"GSmakeSnapshot /tmp/sn\xC3\xA4ps/\xE6\x97\xA5"}, LinesOf(calls.Lines(), "GSmakeSnapshot"));

	const int savedRecording = recordingEnabled;
	recordingEnabled = 0;
	calls.Clear();
	Sys_RecordingToggle();
	EXPECT_EQ(1, recordingEnabled);
	Sys_RecordingToggle();
	EXPECT_EQ(0, recordingEnabled);
	// Both plug-ins log into one list. Filtering it by name checks the order of the calls within
	// each plug-in, but not which of the two is called first.
	const std::vector<std::string> lines = calls.Lines();
	EXPECT_EQ((std::vector<std::string>{"GSsetupRecording 1", "GSsetupRecording 0"}), LinesOf(lines, "GSsetupRecording"));
	EXPECT_EQ((std::vector<std::string>{"SPU2setupRecording 1", "SPU2setupRecording 0"}), LinesOf(lines, "SPU2setupRecording"));
	// The core must be running again before the flag is put back, so that the restore cannot fall
	// into a pause the toggles caused.
	EXPECT_TRUE(PumpUntil([] { return coreThread.GetMode() == ThreadMode_Running; }, 20000));
	recordingEnabled = savedRecording;
}

TEST_F(GlobalCommandsCoreTest, RenderSwitchReopensTheGsWithItsStateAndSuspendSuspends)
{
	Watchdog watchdog(60, "render switch");
	LoadPlugins();
	ResumeAndWaitRunning();
	const u8 savedSwitch = gsRenderSwitch;
	calls.Clear();
	ConsoleCapture console;
	Sys_RenderswitchToggle();
	EXPECT_NE(savedSwitch, gsRenderSwitch);
	EXPECT_TRUE(console.Contains("Suspending single plugin: GS"));
	EXPECT_TRUE(PumpUntil([] { return coreThread.GetMode() == ThreadMode_Running; }, 20000));
	// Saved, closed, reopened with the new switch, then given its state back.
	const std::vector<std::string> lines = calls.Lines();
	// Gives the index of the first line with this beginning, or -1 if there is none, so that
	// positions in the log can be compared as times.
	auto first = [&](const std::string& head) {
		for (size_t index = 0; index < lines.size(); ++index)
			if (lines[index].rfind(head, 0) == 0)
				return int(index);
		return -1;
	};
	const int saved = first("GSfreeze 1"), closed = first("GSclose"), opened = first("GSopen2"), restored = first("GSfreeze 0");
	// Only the first index needs a check against -1. The strict chain below covers the others: if
	// GSopen2 were missing, opened would be -1 and could not be greater than closed.
	EXPECT_LE(0, saved);
	EXPECT_LT(saved, closed);
	EXPECT_LT(closed, opened);
	EXPECT_LT(opened, restored);
	gsRenderSwitch = savedSwitch;

	Sys_Suspend();
	// The mode is read without pumping events, so the suspend has to be complete when Sys_Suspend
	// returns.
	EXPECT_EQ(ThreadMode_Suspended, coreThread.GetMode());
}

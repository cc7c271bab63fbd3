// The command table, its dictionary, the accelerator maps and the commands' handlers.
#include "GlobalCommands.h"

#include "AppConfig.h"
#include "AppCoreThread.h"
#include "AppCorePlugins.h"
#include "AppEventSources.h"
#include "AppSaveStates.h"
#include "CoreThreadScopes.h"
#include "FramerateMeter.h"
#include "GsFrame.h"
#include "OrvexApp.h"
#include "System/CoreThread.h"
#include "System/EmuConfig.h"
#include "System/PluginManager.h"
#include "System/Plugins.h"
#include "ee/GsThread.h"
#include "Utilities/Console.h"

#include <wx/accel.h>
#include <wx/app.h>
#include <wx/event.h>
#include <wx/frame.h>

// Carries a key press to a command. The table's ids go into a dictionary, through which the key
// bindings are resolved into an accelerator map; wx and PAD key events are then packed into the
// same kind of code and looked up there. The dictionary must therefore be filled, and
// appCommandMap set, before any binding is mapped. The handlers change settings and plug-in state
// directly, and the frame limiter's handlers share frameLimiterMode. PAD keys are polled on the
// GUI thread at each logical vsync.
const GlobalCommand globalCommandTable[] = {
	{"States_FreezeCurrentSlot", States_FreezeCurrentSlot, L"Save state", L"Saves the virtual machine state to the current slot.", false},
	{"States_DefrostCurrentSlot", States_DefrostCurrentSlot, L"Load state", L"Loads a virtual machine state from the current slot.", false},
	{"States_CycleSlotForward", States_CycleSlotForward, L"Cycle to next slot", L"Cycles the current save slot in +1 fashion!", false},
	{"States_CycleSlotBackward", States_CycleSlotBackward, L"Cycle to prev slot", L"Cycles the current save slot in -1 fashion!", false},
	{"Frameskip_Toggle", Frameskip_Toggle, nullptr, nullptr, false},
	{"Framelimiter_TurboToggle", Framelimiter_TurboToggle, nullptr, nullptr, false},
	{"Framelimiter_SlomoToggle", Framelimiter_SlomoToggle, nullptr, nullptr, false},
	{"Framelimiter_MasterToggle", Framelimiter_MasterToggle, nullptr, nullptr, false},
	{"Sys_Suspend", Sys_Suspend, nullptr, nullptr, false},
	{"Sys_TakeSnapshot", Sys_TakeSnapshot, nullptr, nullptr, false},
	{"Sys_RenderswitchToggle", Sys_RenderswitchToggle, nullptr, nullptr, false},
	{"Sys_LoggingToggle", Sys_LoggingToggle, nullptr, nullptr, false},
	{"Sys_FreezeGS", Sys_FreezeGS, nullptr, nullptr, false},
	{"Sys_RecordingToggle", Sys_RecordingToggle, nullptr, nullptr, false},
	{"FullscreenToggle", FullscreenToggle, nullptr, nullptr, false},
	{nullptr, nullptr, nullptr, nullptr, false},
};

// Points to the application's dictionary without owning it; while it is null, Map() treats each id
// as unknown.
GlobalCommandMap* appCommandMap = nullptr;

const GlobalCommand* GlobalCommandMap::Find(const char* id) const
{
	const auto found = find(id);
	return found == end() ? nullptr : found->second;
}

void InitGlobalCommandMap(GlobalCommandMap& map)
{
	// Stops at the closing row, whose Invoke is null, so a command added after that row would
	// never be found.
	for (const GlobalCommand* command = globalCommandTable; command->Invoke; ++command)
		map[command->Id] = command;
}

// Packs the key code and its modifiers into one number, built as the entries of defaultKeyBindings
// are. Lookup is by exact value: Shift+F2 and F2 are two bindings, and Shift+F1 does not fall back
// to F1.
KeyAcceleratorCode::KeyAcceleratorCode(const wxKeyEvent& event)
	: val32(event.GetKeyCode() & 0xFFFF)
{
	if (event.AltDown())
		val32 |= Alt;
	if (event.ControlDown())
		val32 |= Control;
	if (event.ShiftDown())
		val32 |= Shift;
}

wxString KeyAcceleratorCode::ToString() const
{
	int flags = wxACCEL_NORMAL;
	if (val32 & Control)
		flags |= wxACCEL_CTRL;
	if (val32 & Alt)
		flags |= wxACCEL_ALT;
	if (val32 & Shift)
		flags |= wxACCEL_SHIFT;
	return wxAcceleratorEntry(flags, KeyCode()).ToString();
}

void AcceleratorMap::Map(KeyAcceleratorCode code, const char* id)
{
	const auto bound = find(code.val32);
	if (bound != end())
		ConsoleWarning(MainConsole, "Kbd Accelerator '%s' is mapped multiple times.\n\t'Command %s' is being replaced by '%s'",
			code.ToString().utf8_str().data(), bound->second->Id, id);
	const GlobalCommand* command = appCommandMap ? appCommandMap->Find(id) : nullptr;
	// An unknown id leaves an earlier binding of the same key in place.
	if (!command)
	{
		ConsoleWarning(MainConsole, "Kbd Accelerator '%s' is mapped to unknown command '%s'", code.ToString().utf8_str().data(), id);
		return;
	}
	(*this)[code.val32] = command;
}

const GlobalCommand* AcceleratorMap::Find(KeyAcceleratorCode code) const
{
	const auto found = find(code.val32);
	return found == end() ? nullptr : found->second;
}

// MapKeyBindings() takes the first entries up to its count, so moving an entry can drop it from a
// shorter set, and the count must not exceed the array.
const KeyBinding defaultKeyBindings[16] = {
	{WXK_F1, "States_FreezeCurrentSlot"},
	{WXK_F3, "States_DefrostCurrentSlot"},
	{WXK_F2, "States_CycleSlotForward"},
	{WXK_F2 | KeyAcceleratorCode::Shift, "States_CycleSlotBackward"},
	{WXK_F4, "Framelimiter_MasterToggle"},
	{WXK_F4 | KeyAcceleratorCode::Shift, "Frameskip_Toggle"},
	{WXK_TAB, "Framelimiter_TurboToggle"},
	{WXK_TAB | KeyAcceleratorCode::Shift, "Framelimiter_MasterToggle"},
	{WXK_ESCAPE, "Sys_Suspend"},
	{WXK_F8, "Sys_TakeSnapshot"},
	{WXK_F8 | KeyAcceleratorCode::Shift, "Sys_TakeSnapshot"},
	{WXK_F8 | KeyAcceleratorCode::Control | KeyAcceleratorCode::Shift, "Sys_TakeSnapshot"},
	{WXK_F9, "Sys_RenderswitchToggle"},
	{WXK_F11, "Sys_FreezeGS"},
	{WXK_F12, "Sys_RecordingToggle"},
	{WXK_RETURN | KeyAcceleratorCode::Alt, "FullscreenToggle"},
};

void MapKeyBindings(AcceleratorMap& map, int count)
{
	for (int index = 0; index < count; ++index)
		map.Map(KeyAcceleratorCode(defaultKeyBindings[index].code), defaultKeyBindings[index].id);
}

bool DispatchKeyCommand(const wxKeyEvent& event, const AcceleratorMap& map)
{
	const GlobalCommand* command = map.Find(KeyAcceleratorCode(event));
	if (!command)
		return false;
	command->Invoke();
	return true;
}

// ----------------------------------------------------------------------------------------

int frameLimiterMode = Limit_Nominal;
int recordingEnabled = 0;

std::string FolderPathNarrow(const wxDirName& folder)
{
	// Only the volume flag is given, so the path ends without a separator; the text is UTF-8.
	return std::string(folder.GetPath(wxPATH_GET_VOLUME).utf8_str().data());
}

static void SetVsync(bool enabled)
{
	// Plug-in entry points are pointers that can be null, so each is tested before the call.
	if (GSsetVsync)
		GSsetVsync(enabled);
}

void Frameskip_Toggle()
{
	GsConfig& gs = appSettings.EmuCore.gs;
	gs.FrameSkipEnable = !gs.FrameSkipEnable;
	emuConfig.gs.FrameSkipEnable = gs.FrameSkipEnable;
	if (gs.FrameSkipEnable)
		ConsoleWriteLine(MainConsole, "(FrameSkipping) Enabled : FrameDraws=%d, FrameSkips=%d", gs.FramesToDraw, gs.FramesToSkip);
	else
		ConsoleWriteLine(MainConsole, "(FrameSkipping) Disabled.");
}

void Framelimiter_TurboToggle()
{
	// The pause covers the whole change, so the core does not run with limit, scalar and mode half
	// updated.
	CoreThreadPauseScope paused;
	GsConfig& gs = appSettings.EmuCore.gs;
	const AppSettingsFramerate& rates = appSettings.Framerate;
	// With the limiter off, one press turns on limiter and turbo together, whatever the mode was
	// before.
	if (!gs.FrameLimitEnable)
	{
		gs.FrameLimitEnable = true;
		gs.LimitScalar = rates.TurboScalar;
		frameLimiterMode = Limit_Turbo;
		ConsoleWriteLine(MainConsole, "(FrameLimiter) Turbo + FrameLimit ENABLED.");
	}
	else if (frameLimiterMode == Limit_Turbo)
	{
		// Turbo switched vsync off only in the plug-in; gs.VsyncEnable kept the user's choice,
		// which is put back here.
		SetVsync(gs.VsyncEnable);
		gs.LimitScalar = rates.NominalScalar;
		frameLimiterMode = Limit_Nominal;
		ConsoleWriteLine(MainConsole, "(FrameLimiter) Turbo DISABLED.");
	}
	else
	{
		// Vsync would hold the frames to the display's rate, so turbo could not exceed it.
		SetVsync(false);
		gs.LimitScalar = rates.TurboScalar;
		frameLimiterMode = Limit_Turbo;
		ConsoleWriteLine(MainConsole, "(FrameLimiter) Turbo ENABLED.");
	}
	paused.AllowResume();
}

void Framelimiter_SlomoToggle()
{
	CoreThreadPauseScope paused;
	GsConfig& gs = appSettings.EmuCore.gs;
	// Done in both directions, because slow motion can be entered from turbo, which leaves vsync
	// off.
	SetVsync(gs.VsyncEnable);
	if (frameLimiterMode == Limit_Slomo)
	{
		frameLimiterMode = Limit_Nominal;
		gs.LimitScalar = appSettings.Framerate.NominalScalar;
		ConsoleWriteLine(MainConsole, "(FrameLimiter) SlowMotion DISABLED.");
	}
	else
	{
		frameLimiterMode = Limit_Slomo;
		gs.LimitScalar = appSettings.Framerate.SlomoScalar;
		ConsoleWriteLine(MainConsole, "(FrameLimiter) SlowMotion ENABLED.");
		// The slow scalar needs the limiter on. It stays on when slow motion is left again.
		gs.FrameLimitEnable = true;
	}
	paused.AllowResume();
}

void Framelimiter_MasterToggle()
{
	CoreThreadPauseScope paused;
	GsConfig& gs = appSettings.EmuCore.gs;
	gs.FrameLimitEnable = !gs.FrameLimitEnable;
	// Vsync needs both the limiter and the user's setting. The mode and scalar are untouched, so
	// the limiter comes back with the speed it had.
	SetVsync(gs.FrameLimitEnable && gs.VsyncEnable);
	ConsoleWriteLine(MainConsole, "(FrameLimiter) %s.", gs.FrameLimitEnable ? "ENABLED" : "DISABLED");
	paused.AllowResume();
}

void Sys_Suspend()
{
	appCoreThread.Suspend();
	if (OrvexApp* app = GetOrvexApp())
		if (wxWindow* frame = app->GetMainFrame())
			frame->SetFocus();
}

void Sys_TakeSnapshot()
{
	if (GSmakeSnapshot)
		GSmakeSnapshot(FolderPathNarrow(appSettings.Folders.Snapshots).c_str());
}

void Sys_RenderswitchToggle()
{
	CoreThreadPauseScope paused(new SysExecEvent_SaveSinglePlugin(PluginId_GS));
	paused.AllowResume();
	gsRenderSwitch = !gsRenderSwitch;
}

void Sys_LoggingToggle()
{
	emuConfig.traceLog.Enabled = !emuConfig.traceLog.Enabled;
	if (GSprintf)
		GSprintf(10, emuConfig.traceLog.Enabled ? "Logging Enabled." : "Logging Disabled.");
}

void Sys_FreezeGS()
{
}

void Sys_RecordingToggle()
{
	CoreThreadPauseScope paused;
	paused.AllowResume();
	recordingEnabled ^= 1;
	// The GS thread has to finish its queued work before the plug-in is called from this thread.
	mtgsThread.WaitForIdle();
	if (GSsetupRecording)
		GSsetupRecording(recordingEnabled, nullptr);
	if (SPU2setupRecording)
		SPU2setupRecording(recordingEnabled, nullptr);
}

void FullscreenToggle()
{
	OrvexApp* app = GetOrvexApp();
	// Without an application or a GS window the cast gives null and the key does nothing.
	if (auto* frame = app ? dynamic_cast<GsOutputFrame*>(app->GetGsFrame()) : nullptr)
		frame->ShowFullScreen(!frame->IsFullScreen(), wxFULLSCREEN_ALL);
}

// ----------------------------------------------------------------------------------------

void OrvexApp::InitGlobalCommandMap()
{
	if (!globalCommands)
		globalCommands.reset(new GlobalCommandMap);
	::InitGlobalCommandMap(*globalCommands);
	appCommandMap = globalCommands.get();
}

void OrvexApp::InitGlobalAccelerators()
{
	// The map is kept between calls, so mapping again logs the "mapped multiple times" warning for
	// each binding.
	if (!globalAccels)
		globalAccels.reset(new AcceleratorMap);
	MapKeyBindings(*globalAccels, AppWideKeyBindings);
}

void OrvexApp::OnEmuKeyDown(wxKeyEvent& event)
{
	EmuKeyDown(event, globalAccels.get());
}

// ----------------------------------------------------------------------------------------

void EmuKeyDown(wxKeyEvent& event, const AcceleratorMap* map)
{
	// A null map means no commands; a key without a command is skipped, so other handlers still
	// get it.
	const GlobalCommand* command = map ? map->Find(KeyAcceleratorCode(event)) : nullptr;
	if (command)
		command->Invoke();
	else
		event.Skip();
}

int KeysymToKeyCode(u32 keysym)
{
	// Letters are the upper-case ones, as wx reports them.
	if (keysym >= 'a' && keysym <= 'z')
		return int(keysym - 'a' + 'A');
	if ((keysym >= 'A' && keysym <= 'Z') || (keysym >= '0' && keysym <= '9'))
		return int(keysym);
	if (keysym >= 0xFFBE && keysym <= 0xFFC9) // F1-F12
		return WXK_F1 + int(keysym - 0xFFBE);
	switch (keysym)
	{
		case 0xFFE1: case 0xFFE2: return WXK_SHIFT; // Shift_L, Shift_R
		case 0xFFE3: case 0xFFE4: return WXK_CONTROL; // Control_L, Control_R
		case 0xFFE9: case 0xFFEA: // Alt_L, Alt_R
		case 0xFFE7: case 0xFFE8: return WXK_ALT; // Meta_L, Meta_R
		case 0xFF09: case 0xFE20: return WXK_TAB; // Tab, ISO_Left_Tab (Shift+Tab)
		case 0xFF0D: case 0xFF8D: return WXK_RETURN; // Return, KP_Enter
		case 0xFF1B: return WXK_ESCAPE;
		case 0xFF08: return WXK_BACK;
		case 0x0020: return WXK_SPACE;
		case 0xFF50: return WXK_HOME;
		case 0xFF51: return WXK_LEFT;
		case 0xFF52: return WXK_UP;
		case 0xFF53: return WXK_RIGHT;
		case 0xFF54: return WXK_DOWN;
		case 0xFF55: return WXK_PAGEUP; // Prior
		case 0xFF56: return WXK_PAGEDOWN; // Next
		case 0xFF57: return WXK_END;
		case 0xFF63: return WXK_INSERT;
		case 0xFFFF: return WXK_DELETE;
		// Keys not listed all become WXK_NONE, which has no entry in defaultKeyBindings.
		default: return WXK_NONE;
	}
}

// The key and type of the last PAD event; the modifiers live in modifierKeysHeld, which every
// core-thread event clears.
static wxKeyEvent padKeyState(wxEVT_KEY_DOWN);

// Modifier keys are only remembered; the press of another key is combined with them and looked up.
// With the default bindings, 0xFFE1 sets shift, and a following 0xFFBF becomes Shift+F2 and runs
// States_CycleSlotBackward.
void HandlePadKeyEvent(const PluginKeyEvent& event)
{
	const bool press = event.evt == PluginKeyEvent_Press;
	padKeyState.SetEventType(press ? wxEVT_KEY_DOWN : wxEVT_KEY_UP);
	const int code = KeysymToKeyCode(event.key);
	switch (code)
	{
		case WXK_SHIFT: modifierKeysHeld.shift = press; return;
		case WXK_ALT: modifierKeysHeld.alt = press; return;
		case WXK_CONTROL: modifierKeysHeld.control = press; return;
	}
	padKeyState.m_keyCode = code;
	// A release updates the stored type and key but runs no command, so a command fires once for
	// each reported press.
	if (!press)
		return;
	padKeyState.SetShiftDown(modifierKeysHeld.shift);
	padKeyState.SetControlDown(modifierKeysHeld.control);
	padKeyState.SetAltDown(modifierKeysHeld.alt);
	OrvexApp* app = GetOrvexApp();
	if (auto* gsFrame = app ? dynamic_cast<GsOutputFrame*>(app->GetGsFrame()) : nullptr)
	{
		if (GSPanel* panel = gsFrame->GetViewport())
			DispatchKeyCommand(padKeyState, panel->Accelerators());
		// With a GS window open the key ends here, even if it has no binding there.
		return;
	}
	padKeyState.SetId(EmuKeyDownId);
	// The event object is reused, and EmuKeyDown() marks unbound keys as skipped, so the mark of
	// the previous key has to be cleared.
	padKeyState.Skip(false);
	if (wxTheApp)
		wxTheApp->ProcessEvent(padKeyState);
}

// A PAD that never ends its queue would hold the GUI thread: the rest waits for the next vsync.
static const int PadKeyEventsPerVsync = 256;

static void LogicalVsyncOnGuiThread()
{
	// Tested here and not in LogicalVsync(), because a queued call can run after the machine has
	// gone.
	if (!coreThread.HasActiveMachine())
		return;
	AppFramerateMeter().RecordFrame();
	OrvexApp* app = GetOrvexApp();
	if (PADupdate && GSopen2 && app && app->GetGsFrame())
		PADupdate(0);
	if (!PADkeyEvent)
		return;
	for (int count = 0; count < PadKeyEventsPerVsync; ++count)
	{
		const PluginKeyEvent* reported = PADkeyEvent();
		// Null or a key of 0 means the PAD's queue is empty.
		if (!reported || reported->key == 0)
			break;
		// Copied, so the handlers do not depend on the plug-in's storage, which a later call could
		// reuse.
		const PluginKeyEvent event = *reported;
		// The core plug-ins get the event first; only one they do not take is treated as a key
		// command.
		if (!corePlugins.SendKeyEvent(event))
			HandlePadKeyEvent(event);
	}
}

// From another thread the work is queued and not waited for, so the caller goes on at once;
// without an application object the vsync is dropped.
void LogicalVsync()
{
	if (Threading::IsGuiThread())
		LogicalVsyncOnGuiThread();
	else if (wxTheApp)
		wxTheApp->CallAfter([] { LogicalVsyncOnGuiThread(); });
}

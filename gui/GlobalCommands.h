// The commands keys run while the user plays: one fixed table, a dictionary of it by id, and
// the accelerator maps from a key with its modifiers to a command.
#pragma once

#include "Utilities/Types.h"

#include <sparsehash/dense_hash_map>
#include <string>

struct PluginKeyEvent;
class wxDirName;
class wxKeyEvent;
class wxString;

struct GlobalCommand
{
	const char* Id;
	void (*Invoke)();
	const wchar_t* Fullname;
	const wchar_t* Tooltip;
	bool flag;
};

// The fifteen commands, then an end record whose id and handler are null.
extern const GlobalCommand globalCommandTable[];

class GlobalCommandMap : public google::dense_hash_map<std::string, const GlobalCommand*>
{
public:
	GlobalCommandMap()
	{
		set_empty_key("@@-EMPTY-@@");
		set_deleted_key("@@-DELETED-@@");
	}
	// Null when there is no command of that id.
	const GlobalCommand* Find(const char* id) const;
};

// Fills the map from the table, stopping at the first record without a handler.
void InitGlobalCommandMap(GlobalCommandMap& map);

// The command map the accelerator maps bind from: the application's (tests set their own).
extern GlobalCommandMap* appCommandMap;

// A key with its modifiers: the GUI library's key code in bits 0-15; Control 0x20000, Alt
// 0x40000 and Shift 0x80000.
struct KeyAcceleratorCode
{
	enum : u32
	{
		Control = 0x2 << 16,
		Alt = 0x4 << 16,
		Shift = 0x8 << 16,
	};

	u32 val32 = 0;

	KeyAcceleratorCode() = default;
	explicit KeyAcceleratorCode(u32 code)
		: val32(code)
	{
	}
	explicit KeyAcceleratorCode(const wxKeyEvent& event);

	int KeyCode() const { return val32 & 0xFFFF; }
	// The GUI library's accelerator text, as "Shift+F2".
	wxString ToString() const;
};

class AcceleratorMap : public google::dense_hash_map<u32, const GlobalCommand*>
{
public:
	AcceleratorMap() { set_empty_key(0xFFFFFFFFu); }
	// Binds the key to the command of that id in appCommandMap; warns on a replaced binding
	// and on an unknown id (which binds nothing).
	void Map(KeyAcceleratorCode code, const char* id);
	// Null when the key runs nothing.
	const GlobalCommand* Find(KeyAcceleratorCode code) const;
};

struct KeyBinding
{
	u32 code;
	const char* id;
};

// The default keys: the application-wide map takes the first six, a GS panel's all sixteen.
extern const KeyBinding defaultKeyBindings[16];
static const int AppWideKeyBindings = 6;
void MapKeyBindings(AcceleratorMap& map, int count);

// Runs the command the key-down event's key is bound to in the map; false when there is none.
bool DispatchKeyCommand(const wxKeyEvent& event, const AcceleratorMap& map);

// Process-wide state the commands change.
enum FrameLimiterMode
{
	Limit_Nominal = 0,
	Limit_Turbo,
	Limit_Slomo,
};
extern int frameLimiterMode;
extern int recordingEnabled;

// A folder's full path (volume included, no trailing separator) in the host's narrow
// encoding (UTF-8), as the GS plug-in opens files.
std::string FolderPathNarrow(const wxDirName& folder);

// The handlers (GUI thread).
void Frameskip_Toggle();
void Framelimiter_TurboToggle();
void Framelimiter_SlomoToggle();
void Framelimiter_MasterToggle();
void Sys_Suspend();
void Sys_TakeSnapshot();
void Sys_RenderswitchToggle();
void Sys_LoggingToggle();
void Sys_FreezeGS();
void Sys_RecordingToggle();
void FullscreenToggle();

// ----------------------------------------------------------------------------------------
// Keys from the PAD plug-in. They come as X11 keysyms; the GUI's commands see wx key codes.

// The per-vsync work of the GUI (any thread; the work runs on the GUI thread): while the core
// thread holds an active machine, the frame-rate meter's record, the pad's update when the GS
// plug-in draws into our GS window, then the PAD's key events.
void LogicalVsync();

// The wx key code of an X11 keysym; WXK_NONE for keys the commands cannot use.
int KeysymToKeyCode(u32 keysym);

// A PAD key event no plug-in took (GUI thread): modifiers are remembered, a press of another
// key goes to the GS window's keys or, without one, to the application as a key-down of id
// EmuKeyDownId.
void HandlePadKeyEvent(const PluginKeyEvent& event);
static const int EmuKeyDownId = 8030;

// The application's handler of those key-downs: runs the key's command in the map, or passes
// the event on.
void EmuKeyDown(wxKeyEvent& event, const AcceleratorMap* map);

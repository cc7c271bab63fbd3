// The application's settings: the record of every user setting (with the emulation
// configuration inside), its ini groups, the folder rules, the user mode kept in
// "usermode.ini", and the life cycle of the main settings file. Everything here runs on the
// GUI thread; other threads read what they need of it through the system core's published
// copy (System/SysSettings.h).
#pragma once

#include "System/EmuConfig.h"
#include "System/PluginInfo.h"
#include "Utilities/FixedInt.h"
#include "Utilities/IniAccess.h"
#include "Utilities/Path.h"

#include <atomic>
#include <memory>
#include <wx/gdicmn.h>

class wxConfigBase;
class wxFileConfig;

enum FolderKind
{
	FolderId_Plugins = 0,
	FolderId_Settings,
	FolderId_Bios,
	FolderId_Snapshots,
	FolderId_Savestates,
	FolderId_MemoryCards,
	FolderId_Logs,
	FolderId_Documents,
	FolderId_COUNT
};

enum DocumentsFolderMode
{
	DocsFolder_User = 0,
	DocsFolder_Custom,
};

enum AspectRatioType
{
	AspectRatio_Stretch = 0,
	AspectRatio_4_3,
	AspectRatio_16_9,
	AspectRatio_MaxCount
};

struct AppSettingsMemoryCard
{
	wxFileName Filename; // relative names lie in the memory-cards folder
	bool Enabled = false;
};

struct AppSettingsProgramLog
{
	bool Visible = true;
	bool AutoDock = true;
	wxPoint DisplayPosition = wxDefaultPosition;
	wxSize DisplaySize = wxSize(680, 560);
	int FontSize = 8;
	wxString Theme = L"Default";

	void LoadSave(IniAccess& ini);
};

struct AppSettingsFolders
{
	u32 bitset = 0x7F; // use-default bits of FolderKind 0-6
	wxDirName Plugins, Bios, Snapshots, Savestates, MemoryCards, Logs, RunIso, RunELF;

	AppSettingsFolders();
	bool UsesDefault(FolderKind kind) const { return (bitset >> kind) & 1; }
	void SetUsesDefault(FolderKind kind, bool on);
	// Every folder whose bit is set (not Settings) gets its kind's default.
	void ResolveDefaults();
	void LoadSave(IniAccess& ini);
};

struct AppSettingsFilenames
{
	wxFileName Plugins[PluginId_Count];
	wxFileName Bios;

	void LoadSave(IniAccess& ini);
};

struct AppSettingsGSWindow
{
	bool CloseOnEsc = true;
	bool DefaultToFullscreen = false;
	bool AlwaysHideMouse = false;
	bool DisableResizeBorders = false;
	bool DisableScreenSaver = true;
	int AspectRatio = AspectRatio_4_3;
	wxSize WindowSize = wxSize(640, 480);
	wxPoint WindowPos = wxDefaultPosition;
	bool IsMaximized = false;
	bool IsFullscreen = false;

	// The window sizes the check keeps: from 8 x 8 up to the display less 16 wide and 48 high.
	static wxSize SmallestWindow() { return wxSize(8, 8); }
	static wxSize LargestWindow(const wxSize& display) { return wxSize(display.x - 16, display.y - 48); }

	// Against the given display size (the GUI library's by default).
	void SanityCheck();
	void SanityCheck(const wxSize& display);
	void LoadSave(IniAccess& ini);
};

struct AppSettingsFramerate
{
	bool SkipOnLimit = false;
	bool SkipOnTurbo = false;
	FixedInt NominalScalar = FixedInt::FromRaw(100);
	FixedInt TurboScalar = FixedInt::FromRaw(200);
	FixedInt SlomoScalar = FixedInt::FromRaw(50);

	// Each scalar into 0.05 .. 10.00.
	void SanityCheck();
	void LoadSave(IniAccess& ini);
};

struct AppSettings
{
	wxPoint MainGuiPosition = wxDefaultPosition;
	wxString SysSettingsTabName = L"Cpu";
	wxString McdSettingsTabName = L"none";
	wxString AppSettingsTabName = L"Plugins";
	wxString GameDatabaseTabName = L"none";
	int LanguageId = 0;
	int RecentIsoCount = 12;
	wxString DeskTheme = L"default";
	int Listbook_ImageSize = 32;
	int Toolbar_ImageSize = 24;
	bool Toolbar_ShowLabels = true;
	bool McdCompressNTFS = true;
	bool EnableSpeedHacks = false;
	bool EnableGameFixes = false;
	wxString CurrentIso;
	wxString CurrentELF;
	int CdvdSource = 0; // CdvdSourceType

	AppSettingsMemoryCard MemoryCards[8];
	AppSettingsProgramLog ProgramLog;
	AppSettingsFolders Folders;
	AppSettingsFilenames Filenames;
	AppSettingsGSWindow GSWindow;
	AppSettingsFramerate Framerate;
	EmuCoreConfig EmuCore;

	AppSettings();
	// Copies of the whole record (the apply's rollback, the copy other threads read under its
	// lock): every member, the folders' use-default bits and the emulation configuration.
	AppSettings(const AppSettings&) = default;
	AppSettings& operator=(const AppSettings&) = default;

	void LoadSave(IniAccess& ini);

	wxString PluginPath(PluginId id) const;
	bool IsPluginPath(PluginId id, const wxString& path) const;
	wxString BiosPath() const;
	wxString McdPath(u32 slot) const;

	static wxDirName DefaultFolderPath(FolderKind kind);
	wxDirName FolderRef(FolderKind kind) const;
	bool FolderUsesDefault(FolderKind kind) const;
	void StoreFolder(const wxDirName& folder, FolderKind kind, bool useDefault);
};

// The configuration in effect (the application owns it). Only the GUI thread touches it;
// other threads read AppSettingsSnapshot, since wxString assignment is not safe against a
// concurrent read.
extern AppSettings appSettings;

// A copy of the record as the GUI thread last applied or loaded it.
AppSettings AppSettingsSnapshot();

// ----------------------------------------------------------------------------------------
// Folders. The program folder is the executable's (plug-ins, themes and the game database lie
// beside it); the documents folder follows XDG: $XDG_DATA_HOME/orvex, else ~/.local/share/orvex;
// "usermode.ini" lies in $XDG_CONFIG_HOME/orvex, else ~/.config/orvex.

extern DocumentsFolderMode documentsFolderMode;
extern bool useDefaultSettingsFolder;
extern wxDirName customDocumentsFolder;
extern wxDirName settingsFolder;

// The command line's settings-folder and settings-file overrides ("cfgpath", "cfg").
struct SettingsOverrides
{
	wxDirName settingsFolder;
	wxFileName settingsFile;
	bool forceWizard = false;
};
extern SettingsOverrides settingsOverrides;

wxDirName ProgramFolderPath();
// Tests put the program folder elsewhere (themes, "GameIndex.dbf"); empty: the executable's.
extern wxDirName programFolderOverride;
wxDirName ThemesFolderPath();
wxDirName UserDocumentsFolder(bool custom);
wxDirName DocumentsFolderPath();
wxDirName SettingsFolderInEffect();
wxDirName PluginLogFolder();
wxString SettingsFileName();
wxString SettingsFilePath();
wxDirName UserLocalDataFolder();
wxString UserModeIniPath();
// "CWD.%08x": the group of "usermode.ini" that belongs to this program folder.
wxString UserModeGroupName();
// The group of a given folder: normalised, lower-cased, hashed over its UTF-16 code units.
wxString UserModeGroupNameFor(const wxDirName& folder);

namespace UserModeSettings
{
	void LoadSave(const wxString& group, IniAccess& ini);
	void RemoveStaleEntries();
}

// ----------------------------------------------------------------------------------------
// The main settings file.

// The open main settings file, or null (loading then leaves the defaults, saving writes nothing).
wxConfigBase* CurrentIniConfig();
void CloseIniConfig();
wxFileConfig* OpenIniFile(const wxString& path);

class SettingsFileReader : public IniReader
{
public:
	SettingsFileReader() : IniReader(CurrentIniConfig()) {}
};

class SettingsFileWriter : public IniWriter
{
public:
	SettingsFileWriter() : IniWriter(CurrentIniConfig()) {}
};

// Decides the user mode at start-up, running the first-run wizard when nothing is known.
void UserModeSetUp();
void SwitchSettingsFolder(bool overwrite);
void LoadAppSettings();
void SaveAppSettings();
// Set while a worker's save request waits for the GUI thread's idle time.
extern std::atomic<int> settingsSavePending;

// (Re)opens "emuLog.txt" in the logs folder; an unchanged folder keeps the open file.
void MoveLogFileToLogFolder();
// The path of the open EmuLogFile.
wxString EmuLogFilePath();

// What applying settings does to the running system (folders, BIOS, log file, language, the
// plug-ins' settings folder, card compression); previous is the record before the change.
void ApplyAppSettings(const AppSettings* previous);

// Replaceable by tests: removes a file (the settings file being overwritten).
extern bool (*settingsFileRemove)(const wxString& path);

// The application's settings record and its groups, the folder rules, the user mode and the
// main settings file's life cycle (see AppConfig.h).
#include "AppConfig.h"

#include "AppCorePlugins.h"
#include "AppEventSources.h"
#include "AppEvents.h"
#include "AppHelpers.h"
#include "AppHost.h"
#include "AppLanguages.h"
#include "ConsoleWriters.h"
#include "CoreThreadScopes.h"
#include "ProgramLogFrame.h"
#include "TraceLogPanels.h"
#include "RecentIsoList.h"
#include "FirstRunWizard.h"

#include "System/MemoryCardFile.h"
#include "System/PluginManager.h"
#include "System/SysSettings.h"
#include "Utilities/Console.h"
#include "Utilities/CoreExceptions.h"
#include "Utilities/Exceptions.h"
#include "Utilities/StringHash.h"
#include "Utilities/Threading.h"
#include "iop/cdvd/CdvdSource.h"

#include <wx/display.h>
#include <wx/fileconf.h>
#include <wx/filefn.h>
#include <wx/gdicmn.h>
#include <wx/log.h>
#include <wx/stdpaths.h>
#include <wx/utils.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

// Keeps the settings record in effect in step with two ini files. The user mode, read from
// "usermode.ini" into the folder globals below, has to come before the main settings file, because
// those globals decide where that file lies. SwitchSettingsFolder then opens the file, loads it
// unless it starts afresh, and applies the record. Each LoadSave walks its keys once for both
// directions: the IniAccess passed in decides whether members are read or written.
// ApplyAppSettings brings folders, log file, language and plug-ins into line and publishes copies
// for other threads.
AppSettings appSettings;

// Constant-initialised, so it already reads User while appSettings above is being constructed and
// asks for its default folders. customDocumentsFolder, constructed later, is therefore not touched
// at that point.
DocumentsFolderMode documentsFolderMode = DocsFolder_User;
bool useDefaultSettingsFolder = true;
wxDirName customDocumentsFolder;
wxDirName settingsFolder;
SettingsOverrides settingsOverrides;
std::atomic<int> settingsSavePending{0};

static bool RemoveFile(const wxString& path)
{
	return wxRemoveFile(path);
}
bool (*settingsFileRemove)(const wxString& path) = RemoveFile;

static void PublishSettings();

// Indexed by AspectRatioType, so the order must follow the enum; the texts are what the ini file
// holds, and renaming one orphans stored values.
static const wxChar* const aspectRatioNames[] = {L"Stretch", L"4:3", L"16:9", nullptr};
// Indexed by DocumentsFolderMode in the same way.
static const wxChar* const documentsModeNames[] = {L"User", L"Custom", nullptr};

// ----------------------------------------------------------------------------------------
// Folder rules

static wxString AppName()
{
	return L"orvex";
}

// An XDG base folder: the variable when it holds an absolute path, else the fallback below HOME.
static wxDirName XdgFolder(const char* variable, const wxString& fallback)
{
	wxString value;
	// A relative value counts as unset: XDG_DATA_HOME=data gives the fallback, not a folder below
	// the working directory.
	if (wxGetEnv(wxString::FromUTF8(variable), &value) && !value.empty() && wxIsAbsolutePath(value))
		return wxDirName(value);
	return wxDirName(wxGetHomeDir()).JoinDir(fallback);
}

static wxDirName ExecutableFolder()
{
	return wxDirName(wxFileName(wxStandardPaths::Get().GetExecutablePath()).GetPath());
}

wxDirName programFolderOverride;

wxDirName ProgramFolderPath()
{
	if (programFolderOverride.IsOk() && !programFolderOverride.GetFullPath().empty())
		return programFolderOverride;
	return ExecutableFolder();
}

wxDirName ThemesFolderPath()
{
	return ProgramFolderPath().JoinDir(L"themes");
}

wxDirName UserDocumentsFolder(bool custom)
{
	if (custom)
		return customDocumentsFolder;
	return XdgFolder("XDG_DATA_HOME", L".local/share").JoinDir(AppName());
}

wxDirName DocumentsFolderPath()
{
	return UserDocumentsFolder(documentsFolderMode == DocsFolder_Custom);
}

wxDirName UserLocalDataFolder()
{
	return XdgFolder("XDG_CONFIG_HOME", L".config").JoinDir(AppName());
}

wxString UserModeIniPath()
{
	return L"usermode.ini";
}

// Computed afresh on each call from the current documents mode, so the same kind gives another
// folder once documentsFolderMode or customDocumentsFolder changes. Results kept in a record go
// stale then, until ResolveDefaults runs.
wxDirName AppSettings::DefaultFolderPath(FolderKind kind)
{
	switch (kind)
	{
		// Stored relative: loading resolves it beside the executable.
		case FolderId_Plugins: return wxDirName(L"plugins");
		case FolderId_Settings: return DocumentsFolderPath().JoinDir(L"inis");
		case FolderId_Bios: return DocumentsFolderPath().JoinDir(L"bios");
		case FolderId_Snapshots: return DocumentsFolderPath().JoinDir(L"snaps");
		case FolderId_Savestates: return DocumentsFolderPath().JoinDir(L"sstates");
		case FolderId_MemoryCards: return DocumentsFolderPath().JoinDir(L"memcards");
		case FolderId_Logs: return DocumentsFolderPath().JoinDir(L"logs");
		case FolderId_Documents: return customDocumentsFolder;
		default: return wxDirName();
	}
}

// The command line's folder wins over both stored choices. Without it the flag decides, and
// settingsFolder counts only while useDefaultSettingsFolder is false.
wxDirName SettingsFolderInEffect()
{
	if (settingsOverrides.settingsFolder.IsOk() && !settingsOverrides.settingsFolder.GetFullPath().empty())
		return settingsOverrides.settingsFolder;
	return useDefaultSettingsFolder ? AppSettings::DefaultFolderPath(FolderId_Settings) : settingsFolder;
}

wxDirName PluginLogFolder()
{
	return DocumentsFolderPath().JoinDir(L"logs");
}

wxString SettingsFileName()
{
	return AppName() + L".ini";
}

wxString SettingsFilePath()
{
	// The command line can replace the file name independently of the folder; with no name given
	// it is "orvex.ini".
	const wxFileName file = settingsOverrides.settingsFile.GetFullPath().empty() ? wxFileName(SettingsFileName())
																				 : settingsOverrides.settingsFile;
	return SettingsFolderInEffect().JoinFile(file).GetFullPath();
}

static wxDirName WorkingFolderForHash()
{
	// Start-ups from one program folder share their user mode.
	return ProgramFolderPath();
}

wxString UserModeGroupName()
{
	return UserModeGroupNameFor(WorkingFolderForHash());
}

// The result is a key in "usermode.ini": any change to the normalising, the lower-casing or the
// hashed bytes gives existing installations a new group, and their stored user mode is no longer
// found. Folders that differ only in case share one group.
wxString UserModeGroupNameFor(const wxDirName& dir)
{
	const wxString folder = PathNormalizeDir(dir).Lower();
	// Over UTF-16 code units, as the folder hash always was; wchar_t holds UTF-32 here.
	std::vector<u16> units;
	for (wxUniChar c : folder)
	{
		const u32 code = c.GetValue();
		if (code < 0x10000)
			units.push_back(static_cast<u16>(code));
		else
		{
			// A code point above 0xFFFF becomes a surrogate pair. For U+1F600 the offset is
			// 0xF600: its upper bits, 0x3D, give 0xD83D here, and its lower ten, 0x200, give
			// 0xDE00 on the next line.
			units.push_back(static_cast<u16>(0xD800 + ((code - 0x10000) >> 10)));
			units.push_back(static_cast<u16>(0xDC00 + ((code - 0x10000) & 0x3FF)));
		}
	}
	// The length is in bytes, two for each UTF-16 unit.
	const u32 hash = SuperFastHash(static_cast<int>(units.size() * 2), units.data());
	return wxString::Format(L"CWD.%08x", hash);
}

// The Settings and Documents folders are globals rather than members, so every record gives the
// same answer for them, even a copy taken before they changed.
wxDirName AppSettings::FolderRef(FolderKind kind) const
{
	switch (kind)
	{
		case FolderId_Plugins: return Folders.Plugins;
		case FolderId_Settings: return settingsFolder;
		case FolderId_Bios: return Folders.Bios;
		case FolderId_Snapshots: return Folders.Snapshots;
		case FolderId_Savestates: return Folders.Savestates;
		case FolderId_MemoryCards: return Folders.MemoryCards;
		case FolderId_Logs: return Folders.Logs;
		case FolderId_Documents: return customDocumentsFolder;
		default: return wxDirName();
	}
}

// Maps a kind to its member, or to null for Settings and Documents, which have none. Callers must
// test the result or leave those kinds out.
static wxDirName* FolderMember(AppSettingsFolders& folders, FolderKind kind)
{
	switch (kind)
	{
		case FolderId_Plugins: return &folders.Plugins;
		case FolderId_Bios: return &folders.Bios;
		case FolderId_Snapshots: return &folders.Snapshots;
		case FolderId_Savestates: return &folders.Savestates;
		case FolderId_MemoryCards: return &folders.MemoryCards;
		case FolderId_Logs: return &folders.Logs;
		default: return nullptr;
	}
}

// Documents has no use-default bit: the bitset covers kinds 0 to 6 and Documents is 7.
bool AppSettings::FolderUsesDefault(FolderKind kind) const
{
	if (kind == FolderId_Settings)
		return useDefaultSettingsFolder;
	if (kind == FolderId_Documents)
		return false;
	return Folders.UsesDefault(kind);
}

// Only stores the choice; nothing is created, applied or saved here. For Documents the useDefault
// argument is ignored, and a kind without a folder changes nothing.
void AppSettings::StoreFolder(const wxDirName& folder, FolderKind kind, bool useDefault)
{
	if (kind == FolderId_Settings)
	{
		settingsFolder = folder;
		useDefaultSettingsFolder = useDefault;
	}
	else if (kind == FolderId_Documents)
		customDocumentsFolder = folder;
	else if (wxDirName* member = FolderMember(Folders, kind))
	{
		*member = folder;
		Folders.SetUsesDefault(kind, useDefault);
	}
}

// ----------------------------------------------------------------------------------------
// The record and its groups

AppSettingsFolders::AppSettingsFolders()
{
	// Settings lies inside this range but has no member, so the null test skips it.
	for (int kind = FolderId_Plugins; kind <= FolderId_Logs; ++kind)
		if (wxDirName* member = FolderMember(*this, FolderKind(kind)))
			*member = AppSettings::DefaultFolderPath(FolderKind(kind));
	// These two have no kind and no use-default bit, so ResolveDefaults leaves them alone after
	// this.
	RunIso = DocumentsFolderPath();
	RunELF = DocumentsFolderPath();
}

void AppSettingsFolders::SetUsesDefault(FolderKind kind, bool on)
{
	// Bit number and kind are the same: clearing Bios, kind 2, in the initial 0x7F leaves 0x7B.
	if (on)
		bitset |= 1u << kind;
	else
		bitset &= ~(1u << kind);
}

void AppSettingsFolders::ResolveDefaults()
{
	// The pointer is dereferenced untested, which holds because Settings is excluded and each
	// other kind up to Logs has a member. A new kind in this range needs an entry in FolderMember
	// as well.
	for (int kind = FolderId_Plugins; kind <= FolderId_Logs; ++kind)
		if (kind != FolderId_Settings && UsesDefault(FolderKind(kind)))
			*FolderMember(*this, FolderKind(kind)) = AppSettings::DefaultFolderPath(FolderKind(kind));
}

AppSettings::AppSettings()
{
	// Slots 0 and 1 are the plain card slots and start enabled; 2 to 7 are the multitap slots and
	// start disabled. MemoryCardKeys relies on the same split.
	for (u32 slot = 0; slot < 8; ++slot)
	{
		MemoryCards[slot].Filename = wxFileName(McdDefaultFileName(slot));
		MemoryCards[slot].Enabled = slot < 2;
	}
}

void AppSettingsProgramLog::LoadSave(IniAccess& ini)
{
	// A fresh object supplies the fallback for each key, so the member initialisers in the header
	// are the single source of defaults. The other groups with a local named defaults work the
	// same way.
	const AppSettingsProgramLog defaults;
	IniGroupScope scope(ini, L"ProgramLog");
	ini.Value(L"Visible", Visible, defaults.Visible);
	ini.Value(L"AutoDock", AutoDock, defaults.AutoDock);
	ini.Value(L"DisplayPosition", DisplayPosition, defaults.DisplayPosition);
	ini.Value(L"DisplaySize", DisplaySize, defaults.DisplaySize);
	ini.Value(L"FontSize", FontSize, defaults.FontSize);
	ini.Value(L"Theme", Theme, defaults.Theme);
}

void AppSettingsFolders::LoadSave(IniAccess& ini)
{
	// Its constructor asks for the default folders under the documents mode now in force, so the
	// user mode must have been read before the main file is.
	const AppSettingsFolders defaults;
	IniGroupScope scope(ini, L"Folders");
	// Brings folders marked as default up to date before writing, so the file does not keep paths
	// of a former documents folder.
	if (!ini.IsLoading())
		ResolveDefaults();

	// In the order of FolderKind 0 to 6, since the loop uses the index as the kind.
	static const wxChar* const bitKeys[] = {L"UseDefaultPlugins", L"UseDefaultSettings", L"UseDefaultBios",
		L"UseDefaultSnapshots", L"UseDefaultSavestates", L"UseDefaultMemoryCards", L"UseDefaultLogs"};
	for (int kind = 0; kind < 7; ++kind)
	{
		// The bit goes through a local bool because Value needs a variable to read into and a
		// bitfield bit has no address. The Settings bit is kept in the file too, but the folder in
		// effect follows useDefaultSettingsFolder.
		bool on = UsesDefault(FolderKind(kind));
		ini.Value(bitKeys[kind], on, defaults.UsesDefault(FolderKind(kind)));
		SetUsesDefault(FolderKind(kind), on);
	}
	ini.Value(L"Plugins", Plugins, defaults.Plugins);
	ini.Value(L"Bios", Bios, defaults.Bios);
	ini.Value(L"Snapshots", Snapshots, defaults.Snapshots);
	ini.Value(L"Savestates", Savestates, defaults.Savestates);
	ini.Value(L"MemoryCards", MemoryCards, defaults.MemoryCards);
	ini.Value(L"Logs", Logs, defaults.Logs);
	ini.Value(L"RunIso", RunIso, defaults.RunIso);
	ini.Value(L"RunELF", RunELF, defaults.RunELF);

	if (ini.IsLoading())
	{
		// Runs after the bits and paths are read, so a set bit overrides whatever path the file
		// holds for that folder.
		ResolveDefaults();
		// Relative folders ("plugins") lie beside the executable.
		const wxString base = ProgramFolderPath().ToPathString();
		// The two globals belong to the user mode but are made absolute here along with the
		// members. An empty folder is passed over and stays empty.
		for (wxDirName* folder : {&Plugins, &Bios, &Snapshots, &Savestates, &MemoryCards, &Logs, &settingsFolder,
				 &customDocumentsFolder})
			if (!folder->GetFullPath().empty())
				folder->Normalize(pathNormFull, base);
	}
}

void AppSettingsFilenames::LoadSave(IniAccess& ini)
{
	IniGroupScope scope(ini, L"Filenames");
	// A first load records this text, so a missing name is never taken for a file.
	const wxFileName placeholder(L"Please Configure");
	for (u32 id = 0; id < PluginId_Count; ++id)
		ini.Value(wxString::FromUTF8(pluginInfoTable[id].shortName), Plugins[id], placeholder);
	ini.Value(L"BIOS", Bios, placeholder);
}

void AppSettingsGSWindow::LoadSave(IniAccess& ini)
{
	const AppSettingsGSWindow defaults;
	IniGroupScope scope(ini, L"GSWindow");
	ini.Value(L"CloseOnEsc", CloseOnEsc, defaults.CloseOnEsc);
	ini.Value(L"DefaultToFullscreen", DefaultToFullscreen, defaults.DefaultToFullscreen);
	ini.Value(L"AlwaysHideMouse", AlwaysHideMouse, defaults.AlwaysHideMouse);
	ini.Value(L"DisableResizeBorders", DisableResizeBorders, defaults.DisableResizeBorders);
	ini.Value(L"DisableScreenSaver", DisableScreenSaver, defaults.DisableScreenSaver);
	ini.Value(L"WindowSize", WindowSize, defaults.WindowSize);
	ini.Value(L"WindowPos", WindowPos, defaults.WindowPos);
	ini.Value(L"IsMaximized", IsMaximized, defaults.IsMaximized);
	ini.Value(L"IsFullscreen", IsFullscreen, defaults.IsFullscreen);
	ini.EnumValue(L"AspectRatio", AspectRatio, aspectRatioNames, defaults.AspectRatio);
	if (ini.IsLoading())
		SanityCheck();
}

void AppSettingsGSWindow::SanityCheck()
{
	SanityCheck(wxGetDisplaySize());
}

// On a 1920 x 1080 display the largest window is 1904 x 1032, so a stored 2000 x 4 becomes 1904 x
// 8. The upper limit is applied last and wins if the two limits ever cross.
void AppSettingsGSWindow::SanityCheck(const wxSize& display)
{
	const wxSize smallest = SmallestWindow(), largest = LargestWindow(display);
	WindowSize.x = std::min(std::max(WindowSize.x, smallest.x), largest.x);
	WindowSize.y = std::min(std::max(WindowSize.y, smallest.y), largest.y);
	// The window's top left 48 x 48 pixels must lie wholly on the display, which leaves something
	// to grab. At a width of 1920, x = 1872 is kept and 1873 goes back to the default position, as
	// does a negative coordinate.
	if (!wxRect(0, 0, display.x, display.y).Contains(wxRect(WindowPos, wxSize(48, 48))))
		WindowPos = wxDefaultPosition;
	// The cast turns negative values into large ones, so one comparison catches both ends.
	if (static_cast<u32>(AspectRatio) >= AspectRatio_MaxCount)
		AspectRatio = AspectRatio_4_3;
}

void AppSettingsFramerate::LoadSave(IniAccess& ini)
{
	const AppSettingsFramerate defaults;
	IniGroupScope scope(ini, L"Framerate");
	ini.Value(L"NominalScalar", NominalScalar, defaults.NominalScalar);
	ini.Value(L"TurboScalar", TurboScalar, defaults.TurboScalar);
	ini.Value(L"SlomoScalar", SlomoScalar, defaults.SlomoScalar);
	ini.Value(L"SkipOnLimit", SkipOnLimit, defaults.SkipOnLimit);
	ini.Value(L"SkipOnTurbo", SkipOnTurbo, defaults.SkipOnTurbo);
}

void AppSettingsFramerate::SanityCheck()
{
	// raw counts hundredths: 3 becomes 5 (0.05) and 1500 becomes 1000 (10.00).
	for (FixedInt* scalar : {&NominalScalar, &TurboScalar, &SlomoScalar})
		scalar->raw = std::min(std::max(scalar->raw, 5), 1000);
}

// Slots 0 and 1 give Slot1 and Slot2. Slots 2 to 4 give Multitap1_Slot2 to Multitap1_Slot4, and
// slots 5 to 7 give Multitap2_Slot2 to Multitap2_Slot4: slot 6 is port 2, tap slot 3. Tap slot 1
// does not occur, as it would be the plain slot of that port.
static void MemoryCardKeys(u32 slot, wxString& enable, wxString& file)
{
	if (slot < 2)
	{
		enable = wxString::Format(L"Slot%u_Enable", slot + 1);
		file = wxString::Format(L"Slot%u_Filename", slot + 1);
		return;
	}
	const u32 port = slot < 5 ? 1 : 2;
	const u32 tapSlot = slot < 5 ? slot : slot - 3;
	enable = wxString::Format(L"Multitap%u_Slot%u_Enable", port, tapSlot);
	file = wxString::Format(L"Multitap%u_Slot%u_Filename", port, tapSlot);
}

void AppSettings::LoadSave(IniAccess& ini)
{
	const AppSettings defaults;
	// The keys directly below belong to the root, wherever an earlier user left the config's path.
	if (wxConfigBase* config = ini.GetConfig())
		config->SetPath(L"/");
	{
		ini.Value(L"MainGuiPosition", MainGuiPosition, defaults.MainGuiPosition);
		ini.Value(L"SysSettingsTabName", SysSettingsTabName, defaults.SysSettingsTabName);
		ini.Value(L"McdSettingsTabName", McdSettingsTabName, defaults.McdSettingsTabName);
		ini.Value(L"AppSettingsTabName", AppSettingsTabName, defaults.AppSettingsTabName);
		ini.Value(L"GameDatabaseTabName", GameDatabaseTabName, defaults.GameDatabaseTabName);
		ini.Value(L"LanguageId", LanguageId, defaults.LanguageId);
		ini.Value(L"RecentIsoCount", RecentIsoCount, defaults.RecentIsoCount);
		ini.Value(L"DeskTheme", DeskTheme, defaults.DeskTheme);
		ini.Value(L"Listbook_ImageSize", Listbook_ImageSize, defaults.Listbook_ImageSize);
		ini.Value(L"Toolbar_ImageSize", Toolbar_ImageSize, defaults.Toolbar_ImageSize);
		ini.Value(L"Toolbar_ShowLabels", Toolbar_ShowLabels, defaults.Toolbar_ShowLabels);
		ini.Value(L"CurrentIso", CurrentIso, defaults.CurrentIso);
		ini.Value(L"CurrentELF", CurrentELF, defaults.CurrentELF);
		ini.Value(L"EnableSpeedHacks", EnableSpeedHacks, defaults.EnableSpeedHacks);
		ini.Value(L"EnableGameFixes", EnableGameFixes, defaults.EnableGameFixes);
		ini.Value(L"McdCompressNTFS", McdCompressNTFS, defaults.McdCompressNTFS);
		ini.EnumValue(L"CdvdSource", CdvdSource, cdvdSourceTypeNames, defaults.CdvdSource);
	}
	{
		IniGroupScope cards(ini, L"MemoryCards");
		for (u32 slot = 0; slot < 8; ++slot)
		{
			wxString enableKey, fileKey;
			MemoryCardKeys(slot, enableKey, fileKey);
			ini.Value(enableKey, MemoryCards[slot].Enabled, defaults.MemoryCards[slot].Enabled);
			ini.Value(fileKey, MemoryCards[slot].Filename, defaults.MemoryCards[slot].Filename);
		}
	}
	ProgramLog.LoadSave(ini);
	Folders.LoadSave(ini);
	Filenames.LoadSave(ini);
	GSWindow.LoadSave(ini);
	Framerate.LoadSave(ini);
	EmuCore.LoadSave(ini);
	// Follows both groups, so the nominal speed from Framerate replaces whatever limit EmuCore
	// holds after its own loading.
	if (ini.IsLoading())
		EmuCore.gs.LimitScalar = Framerate.NominalScalar;
	// Done after loading too: defaults recorded for missing keys reach the disk at once.
	if (wxConfigBase* config = ini.GetConfig())
		config->Flush();
}

wxString AppSettings::PluginPath(PluginId id) const
{
	return Folders.Plugins.JoinFile(Filenames.Plugins[id]).GetFullPath();
}

bool AppSettings::IsPluginPath(PluginId id, const wxString& path) const
{
	return wxFileName(path) == wxFileName(PluginPath(id));
}

wxString AppSettings::BiosPath() const
{
	return Folders.Bios.JoinFile(Filenames.Bios).GetFullPath();
}

// slot must be below 8; it is not checked.
wxString AppSettings::McdPath(u32 slot) const
{
	return Folders.MemoryCards.JoinFile(MemoryCards[slot].Filename).GetFullPath();
}

// ----------------------------------------------------------------------------------------
// The user mode

void UserModeSettings::LoadSave(const wxString& group, IniAccess& ini)
{
	// The members live in globals here, so reading changes the folder rules for the whole program
	// at once.
	IniGroupScope scope(ini, group);
	const wxDirName workingFolder(PathNormalize(wxGetCwd()));
	if (ini.IsLoading() && ini.GetConfig())
	{
		// A value of earlier versions: the documents lay in the working folder.
		const wxString mode = ini.GetConfig()->Read(L"DocumentsFolderMode", L"User");
		// Must come before EnumValue, because CWD is not among documentsModeNames. The rewritten
		// entries are then read below like any custom folder.
		if (mode == L"CWD")
		{
			ini.GetConfig()->Write(L"DocumentsFolderMode", L"Custom");
			ini.GetConfig()->Write(L"CustomDocumentsFolder", workingFolder.ToPathString());
		}
	}
	// EnumValue works on an int, hence the detour through a local.
	int mode = documentsFolderMode;
	ini.EnumValue(L"DocumentsFolderMode", mode, documentsModeNames, DocsFolder_User);
	documentsFolderMode = DocumentsFolderMode(mode);
	ini.Value(L"UseDefaultSettingsFolder", useDefaultSettingsFolder, true);
	ini.Value(L"CustomDocumentsFolder", customDocumentsFolder, workingFolder);
	// The default is derived from the documents mode and custom folder, so these must already have
	// been read above.
	ini.Value(L"SettingsFolder", settingsFolder, AppSettings::DefaultFolderPath(FolderId_Settings));
	if (wxConfigBase* config = ini.GetConfig())
		config->Flush();
}

wxFileConfig* OpenIniFile(const wxString& path)
{
	return new wxFileConfig(wxEmptyString, wxEmptyString, path, wxEmptyString, wxCONFIG_USE_LOCAL_FILE);
}

static std::unique_ptr<wxFileConfig> OpenUserModeIni()
{
	return std::unique_ptr<wxFileConfig>(OpenIniFile(UserLocalDataFolder().JoinFile(wxFileName(UserModeIniPath())).GetFullPath()));
}

// Forgets the user mode of this program folder only; groups of other folders stay. The next
// UserModeSetUp then finds no entry and runs the full first-time wizard.
void UserModeSettings::RemoveStaleEntries()
{
	// Without the folder there is no entry to remove, and nothing gets created.
	if (!UserLocalDataFolder().DirExists())
		return;
	const wxString group = UserModeGroupName();
	std::unique_ptr<wxFileConfig> ini = OpenUserModeIni();
	ConsoleWriteLine(MainConsole, "(UserModeSettings) Removing entry:");
	ConsoleIndentGuard indent(1);
	ConsoleWriteLineW(MainConsole, L"Path: %ls\nHash:%ls", PathNormalizeDir(WorkingFolderForHash()).Lower().wc_str(),
		group.wc_str());
	// No flush is needed: wxFileConfig writes pending changes when it is destroyed at the end of
	// this function.
	ini->DeleteGroup(group);
}

// Three outcomes: a known mode with an existing settings file only fills the globals, a known mode
// without that file runs the shorter wizard, and an unknown or forced one runs the full wizard. In
// the first case the main settings file is not opened here.
void UserModeSetUp()
{
	const wxDirName localData = UserLocalDataFolder();
	if (!localData.DirExists())
	{
		ConsoleWriteLineW(MainConsole, L"Creating UserLocalData folder: %ls", localData.ToPathString().wc_str());
		localData.MakeTree();
	}
	const wxString group = UserModeGroupName();
	std::unique_ptr<wxFileConfig> ini = OpenUserModeIni();

	bool found = false;
	if (!settingsOverrides.forceWizard && ini->HasGroup(group))
	{
		ini->SetPath(group);
		// A group lacking this entry counts as unknown, so a half-written group leads to the
		// wizard.
		found = ini->HasEntry(L"DocumentsFolderMode");
		// Leaves the group again, so that the reading and writing below start from the same path
		// as before.
		ini->SetPath(L"..");
	}

	if (found)
	{
		documentsFolderMode = DocsFolder_User;
		IniReader reader(ini.get());
		UserModeSettings::LoadSave(group, reader);
		if (!wxFileExists(SettingsFilePath()))
		{
			// Cancelling throws before the writer below stores anything in the group.
			if (!RunFirstTimeWizard(false))
				throw Exception::StartupAborted().SetMessages("User canceled Configuration Wizard.");
			IniWriter writer(ini.get());
			UserModeSettings::LoadSave(group, writer);
			// With overwrite set nothing is loaded, so the values now in appSettings survive the
			// switch and the save after it puts them into the new file.
			SwitchSettingsFolder(true);
			SaveAppSettings();
		}
	}
	else
	{
		if (!RunFirstTimeWizard(true))
			throw Exception::StartupAborted().SetMessages("User canceled FirstTime Wizard.");
		IniWriter writer(ini.get());
		UserModeSettings::LoadSave(group, writer);
		SwitchSettingsFolder(true);
		SaveAppSettings();
	}
	// Plug-ins loaded from now on come from the folders now in effect.
	PostUnloadPlugins();
	ini->Flush();
}

// ----------------------------------------------------------------------------------------
// The main settings file

namespace
{
	std::unique_ptr<wxFileConfig>& IniConfigSlot()
	{
		// Built on first use, so it does not depend on the initialisation order of globals in
		// other files.
		static std::unique_ptr<wxFileConfig> config;
		return config;
	}
}

// The pointer is borrowed: CloseIniConfig and SwitchSettingsFolder destroy the object behind it,
// so it must not be kept across either.
wxConfigBase* CurrentIniConfig()
{
	return IniConfigSlot().get();
}

void CloseIniConfig()
{
	IniConfigSlot().reset();
}

void SwitchSettingsFolder(bool overwrite)
{
	{
		// Silences wxWidgets' own messages while the folders are made.
		wxLogNull quiet;
		DocumentsFolderPath().MakeTree();
		SettingsFolderInEffect().MakeTree();
	}
	const wxString path = SettingsFilePath();
	// If the removal fails this throws before the slot is touched, so the config opened earlier
	// stays current.
	if (overwrite && wxFileExists(path) && !settingsFileRemove(path))
	{
		Exception::AccessDenied denied(path);
		denied.SetMessages("Failed to overwrite existing settings file; permission was denied.");
		throw denied;
	}
	std::unique_ptr<wxFileConfig> config(OpenIniFile(path));
	// From now on every missing key read is written with its default.
	config->SetRecordDefaults(true);
	// Must precede the loading, since SettingsFileReader picks up whatever config is in this slot
	// when it is constructed.
	IniConfigSlot() = std::move(config);
	if (!overwrite)
		LoadAppSettings();
	// Null means that no earlier record exists, so log folder and language are treated as changed.
	ApplyAppSettings(nullptr);
}

static void ClearMissingIso()
{
	if (!appSettings.CurrentIso.empty() && !wxFileExists(appSettings.CurrentIso))
		appSettings.CurrentIso.clear();
}

void LoadAppSettings()
{
	wxAppWithHelpers* app = GetAppWithHelpers();
	// A true result means the call was handed to the main thread, which runs this function itself.
	// Without an application object the loading happens right here.
	if (app && app->InvokeOnMainThread(LoadAppSettings))
		return;
	SettingsFileReader reader;
	ConsoleLogSourcesLoadSave(reader);
	TraceLogSourcesLoadSave(reader);
	appSettings.LoadSave(reader);
	ClearMissingIso();
	if (wxTheApp)
		DispatchAppSettingsEvent(reader);
	// Other threads see the loaded values only from here on.
	PublishSettings();
}

void SaveAppSettings()
{
	if (!Threading::IsGuiThread())
	{
		// One queued save writes the latest values, however many were asked for meanwhile.
		if (settingsSavePending.exchange(1) == 0)
			if (wxAppWithHelpers* app = GetAppWithHelpers())
				app->PostFunctionCallWhenIdle(SaveAppSettings);
		return;
	}
	// Comes before the recent list and the writer, so neither receives the path of an image that
	// is gone.
	ClearMissingIso();
	// Cleared before the writing starts: a request arriving meanwhile queues another save instead
	// of being lost.
	settingsSavePending.exchange(0);
	if (recentIsoList)
		recentIsoList->Add(appSettings.CurrentIso);
	SettingsFileWriter writer;
	appSettings.LoadSave(writer);
	ConsoleLogSourcesLoadSave(writer);
	TraceLogSourcesLoadSave(writer);
	if (wxTheApp)
		DispatchAppSettingsEvent(writer);
}

// ----------------------------------------------------------------------------------------
// The emulator log file

static wxString logFilePath;

wxString EmuLogFilePath()
{
	return logFilePath;
}

// The folder is created first because fopen does not create it. An already open file is closed and
// replaced only when its path differs.
void MoveLogFileToLogFolder()
{
	appSettings.Folders.Logs.MakeTree();
	const wxString newPath = appSettings.Folders.Logs.JoinFile(wxFileName(L"emuLog.txt")).GetFullPath();
	if (EmuLogFile)
	{
		// Reopening the same path with "wb" would empty the log, so the open file is kept and only
		// the writers are installed again.
		if (logFilePath == newPath)
		{
			InstallLogWriters();
			return;
		}
		ConsoleWriteLineW(MainConsole, L"\nRelocating Logfile...\n\tFrom: %ls\n\tTo  : %ls\n", logFilePath.wc_str(),
			newPath.wc_str());
		// The writers must let go of the file before it is closed, or a log line could go to a
		// closed stream.
		StopLogFileWriting();
		std::fclose(EmuLogFile);
		EmuLogFile = nullptr;
	}
	logFilePath = newPath;
	// May yield null, for instance in a folder without write permission. ApplyAppSettings tests
	// for that and tries again on the next apply.
	EmuLogFile = std::fopen(newPath.utf8_str().data(), "wb");
	InstallLogWriters();
}

// ----------------------------------------------------------------------------------------

namespace
{
	Mutex& SnapshotLock()
	{
		// Allocated and never freed, so threads still running during exit do not meet a destroyed
		// mutex. The snapshot below is kept alive for the same reason.
		static Mutex* lock = new Mutex;
		return *lock;
	}

	AppSettings& Snapshot()
	{
		static AppSettings* snapshot = new AppSettings;
		return *snapshot;
	}
}

AppSettings AppSettingsSnapshot()
{
	// The returned copy is made before the lock is released. Until the first publish it holds a
	// default-constructed record.
	MutexLock lock(SnapshotLock());
	return Snapshot();
}

static void PublishSettings()
{
	{
		// The lock covers just the record's copy; the paths for the system core are gathered
		// outside it and handed over as one finished value.
		MutexLock lock(SnapshotLock());
		Snapshot() = appSettings;
	}

	SysAppPaths paths;
	paths.biosFolder = appSettings.Folders.Bios.ToPathString();
	paths.savestatesFolder = appSettings.Folders.Savestates.ToPathString();
	paths.settingsFolder = SettingsFolderInEffect().ToPathString();
	paths.mcdFolder = appSettings.Folders.MemoryCards.ToPathString();
	for (u32 slot = 0; slot < 8; ++slot)
	{
		// A relative name stays relative here and has to be read together with mcdFolder.
		paths.memoryCards[slot].fileName = appSettings.MemoryCards[slot].Filename.GetFullPath();
		paths.memoryCards[slot].enabled = appSettings.MemoryCards[slot].Enabled;
	}
	paths.mcdCompressNtfs = appSettings.McdCompressNTFS;
	sysAppPathsPublish(paths);
}

static void DispatchSettingsApplied()
{
	DispatchAppStatusEvent(AppStatus_SettingsApplied);
}

void ApplyAppSettings(const AppSettings* previous)
{
	// The machine must not read the folders, the BIOS path or the language while they change.
	CoreThreadPauseScope paused;
	// Comes first because the documents folder may have moved, and the steps below use the
	// resulting paths.
	appSettings.Folders.ResolveDefaults();
	{
		wxLogNull quiet;
		appSettings.Folders.MemoryCards.MakeTree();
		appSettings.Folders.Savestates.MakeTree();
		appSettings.Folders.Snapshots.MakeTree();
	}
	// Derived from the Bios folder and file name, so it has to be renewed after the folders are
	// resolved.
	appSettings.EmuCore.biosFile = wxFileName(appSettings.BiosPath());
	// The last test also retries a log file that could not be opened before, even if the folder is
	// unchanged.
	if (!previous || previous->Folders.Logs != appSettings.Folders.Logs || !EmuLogFile)
		MoveLogFileToLogFolder();
	if (!previous || previous->LanguageId != appSettings.LanguageId)
	{
		wxLogNull quiet;
		// Tries the chosen language, then id 0, the record's default, and English only when both
		// fail.
		if (!SetLanguage(appSettings.LanguageId) && !SetLanguage(0))
			SetLanguage(wxLANGUAGE_ENGLISH);
	}
	corePlugins.SetSettingsFolder(SettingsFolderInEffect().ToPathString());
	NtfsSetCompression(appSettings.Folders.MemoryCards.ToPathString(), appSettings.McdCompressNTFS);
	// Other threads read the settings only through these copies.
	PublishSettings();
	// Listeners are told on the GUI thread; from another thread the event is posted and may arrive
	// after this function has returned.
	if (Threading::IsGuiThread())
		DispatchSettingsApplied();
	else if (wxAppWithHelpers* app = GetAppWithHelpers())
		app->PostFunctionCall(DispatchSettingsApplied);
	// Reached only when no step above has thrown.
	paused.AllowResume();
}

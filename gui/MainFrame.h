// The main window: a fixed frame with the theme's logo, the System, CD&VD, Config and Misc
// menus kept in step with the machine and the settings, a two-field status bar, the per-plug-in
// submenus and a drop target for ELF files and disc images. Its command handlers, the disc-source
// questions and the file dialogs are in MainMenuClicks.cpp. GUI thread, except where noted.
#pragma once

#include "AppEventSources.h"
#include "SysExecutor.h"
#include "System/PluginInfo.h"
#include "iop/cdvd/CdvdSource.h"

#include <memory>
#include <vector>
#include <wx/dnd.h>
#include <wx/frame.h>

class IScopedCoreThread;
class wxMenu;
class wxMenuBar;
class wxMenuItem;
class wxStaticBitmap;

enum MenuId
{
	MenuId_Src_Iso = 22,
	MenuId_Src_Plugin = 23,
	MenuId_Src_NoDisc = 24,
	MenuId_Src_Unused = 25,
	MenuId_IsoSelector = 26,
	MenuId_IsoBrowse = 27,
	MenuId_Boot_CDVD = 28,
	MenuId_Boot_CDVD2 = 29,
	MenuId_Boot_ELF = 30,
	MenuId_Sys_SuspendResume = 32,
	MenuId_Sys_Restart = 33,
	MenuId_Sys_Shutdown = 34,
	MenuId_Sys_LoadStates = 35,
	MenuId_Sys_SaveStates = 36,
	MenuId_EnablePatches = 37,
	MenuId_EnableCheats = 38,
	MenuId_EnableHostFs = 39,
	MenuId_State_LoadOther = 41,
	MenuId_State_Load = 42, // the load-slot base: slot i is base + 1 + i
	MenuId_State_SaveOther = 63,
	MenuId_State_Save = 64,
	MenuId_Config_SysSettings = 85,
	MenuId_Config_McdSettings = 86,
	MenuId_Config_GSWindow = 87,
	MenuId_Config_AppSettings = 88,
	MenuId_Config_GS = 89,
	MenuId_Config_PAD = 90,
	MenuId_Config_SPU2 = 91,
	MenuId_Config_USB = 93,
	MenuId_Config_FireWire = 94,
	MenuId_Config_DEV9 = 95,
	MenuId_Config_Patches = 96,
	MenuId_Config_Multitap0Toggle = 97,
	MenuId_Config_Multitap1Toggle = 98,
	MenuId_PluginBase_Name = 256, // + 16 x plug-in
	MenuId_PluginBase_Settings = 257,
	MenuId_CDVD_PluginMenu = 305,
	MenuId_Video_CoreSettings = 512,
	MenuId_Video_WindowSettings = 513,
	MenuId_Console = 516,
	MenuId_Console_Stdio = 517,
	MenuId_CDVD_Info = 518,
	MenuId_Debug_Logging = 521,
	MenuId_Config_ResetAll = 522,
	MenuId_Exit = 5006,  // the library's stock Exit
	MenuId_About = 5014, // its stock About
};

constexpr int SaveSlotCount = 10;

// One plug-in's submenu: its name and version, and its settings item.
class PluginMenu
{
public:
	struct ExtraItem
	{
		wxString label;
		wxString help;
		int id;
		wxMenuItem* item;
	};

	PluginMenu();
	~PluginMenu();

	void Populate(int pluginId);
	void OnLoaded();
	void OnUnloaded();
	wxMenu& Menu() { return *menu; }

private:
	wxMenu* menu; // owned by the menu it is placed in
	int id = -1;
	std::vector<ExtraItem> extras;
};

class MainFrame : public wxFrame,
				  public IEventListener_PluginEvents,
				  public IEventListener_CoreThreadEvents,
				  public IEventListener_AppEvents
{
public:
	explicit MainFrame(const wxString& title);
	~MainFrame() override;

	void RefreshSystemMenu();
	void SyncOptionChecks();
	void SyncCdvdSourceMenu();
	void SetStatusText(const wxString& text, int field = 0) override;
	void DoGiveHelp(const wxString& text, bool show) override;
	void BootCdvd();

	wxMenuBar* Menus() const { return GetMenuBar(); }

protected:
	void DispatchEvent(const PluginEventCode& event) override;
	void DispatchEvent(const CoreThreadEvent& event) override;
	void OnSettingsApplied() override;

	void OnCloseWindow(wxCloseEvent& event);
	void OnMoveAround(wxMoveEvent& event);
	void OnFocus(wxFocusEvent& event);
	void OnActivate(wxActivateEvent& event);
	void KeepLogWindowBehind();

	// The command handlers, in MainMenuClicks.cpp.
	void ConnectMenus();
	void OnBootCdvd(wxCommandEvent& event);
	void OnBootCdvdFast(wxCommandEvent& event);
	void OnRunElf(wxCommandEvent& event);
	void OnIsoBrowse(wxCommandEvent& event);
	void OnCdvdSource(wxCommandEvent& event);
	void OnSuspendResume(wxCommandEvent& event);
	void OnRestart(wxCommandEvent& event);
	void OnShutdown(wxCommandEvent& event);
	void OnExit(wxCommandEvent& event);
	void OnLoadSlot(wxCommandEvent& event);
	void OnSaveSlot(wxCommandEvent& event);
	void OnLoadOther(wxCommandEvent& event);
	void OnSaveOther(wxCommandEvent& event);
	void OnOption(wxCommandEvent& event);
	void OnShowConsole(wxCommandEvent& event);
	void OnPluginSettings(wxCommandEvent& event);
	void OnDialog(wxCommandEvent& event);
	void OnResetAllSettings(wxCommandEvent& event);

private:
	wxMenu* BuildSlotMenu(int base);
	void CopyStatusToLog(int field);
	void DetachIsoSelector();

	wxStaticBitmap* background;
	wxMenu* systemMenu;
	wxMenu* cdvdMenu;
	wxMenu* configMenu;
	wxMenu* miscMenu;
	wxMenuItem* showConsoleItem;
	std::unique_ptr<wxMenuItem> consoleToStdioItem; // made, never placed in a menu
	PluginMenu pluginMenus[PluginId_Count];
	bool recentIsoHandlerPushed = false;
};

class MainFrameDropTarget : public wxFileDropTarget
{
public:
	explicit MainFrameDropTarget(wxWindow* owner) : owner(owner) {}

	wxDragResult OnDragOver(wxCoord x, wxCoord y, wxDragResult suggested) override;
	bool OnDropFiles(wxCoord x, wxCoord y, const wxArrayString& names) override;

private:
	bool HandleDrop(const wxArrayString& names);

	wxWindow* owner;
};

// The main frame as the application remembers it, or null.
MainFrame* CurrentMainFrame();
// The application's main window (closing it begins the shutdown).
wxFrame* CreateMainFrame(const wxString& title);
// The show-log item of whatever frame is the main window, when it has one.
void CheckMainFrameShowLog(bool checked);
// The main frame's disc-source radio items and status field; nothing without the frame.
void SyncCdvdSourceMenu(wxWindow& mainFrame);

// Menu-state functions. UiEnableStateMenus is GUI thread only; the others may be called from
// any thread and re-post themselves there without waiting.
void UiEnableStateMenus(bool enable);
void UiStatusRefresh();
void UiDisableRestart();
void UiDisableShutdown();
void UiDisableRestartShutdown();
void UiDisableStateMenusAsync();
void UiEnableStateMenusAsync();

// The button ids of the disc questions: Cancel, Reset and the custom "Swap Disc".
constexpr int SwapDiscButtonId = 4998;

int ConfirmIsoChange(wxWindow* parent, IScopedCoreThread& scope, const wxString& path, const wxString& message);
int ConfirmCdvdSourceChange(wxWindow* parent, CdvdSourceType newSource);
wxString IsoSelectedMessage();
bool OpenIsoDialog(wxWindow* parent, wxString& path);
bool OpenElfDialog(wxWindow* parent);
wxString IsoFilterPatterns();
// The disc-image dialog's file types, as its wildcard.
wxString IsoDialogWildcard();
// Whether the file holds a disc image the drive can read (a file it cannot open throws
// Exception::CannotCreateStream).
bool IsDiscImageFile(const wxString& path);
// The image the Iso source uses now (which the drive may hold open).
bool IsCurrentDiscImage(const wxString& path);
void SaveEmuOptions();

// The disc-image extensions, lower case, without the dot, ended by a null entry.
extern const wxChar* const DiscImageExtensions[];
wxString JoinImageExtensions(const wxString& separator);

// The application's executor queue: each time it has run empty, the main window's System and
// state menus are refreshed (how they come back after a savestate operation).
class SysExecutorEvtHandler : public rvEvtHandler
{
public:
	void IdleHook() override { UiStatusRefresh(); }
};

class SysExecEvent_ToggleSuspendResume : public SysExecEvent
{
public:
	SysExecEvent_ToggleSuspendResume* Clone() const override { return new SysExecEvent_ToggleSuspendResume(*this); }
	wxString Name() const override { return L"ToggleSuspendResume"; }

protected:
	void Invoke() override;
};

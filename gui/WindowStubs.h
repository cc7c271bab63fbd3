// Stand-ins for the windows and log groups that the settings use before those exist: the
// first-run wizard, the log-source groups of the settings file and the log-file writers.
#pragma once

class IniAccess;

// The first-run wizard; the stand-in finishes at once with the defaults (true), or is
// cancelled when a test says so.
bool RunFirstTimeWizard(bool firstTime);
extern bool windowStubWizardCancels;
extern int windowStubWizardRuns;

// The "ConsoleLogSources" and "TraceLogSources" groups: the stand-ins store nothing; loading
// switches the guest consoles ("EEout", "IOPout") on, as their defaults are.
void ConsoleLogSourcesLoadSave(IniAccess& ini);
void TraceLogSourcesLoadSave(IniAccess& ini);

// The console writers of the log file: nothing to install yet.
void InstallLogWriters();
void StopLogFileWriting();

// ----------------------------------------------------------------------------------------
// The application's top-level windows until they are built: the main frame and the GS window
// are empty frames titled with the application's name, and there is no program log window.

class ProgramLogFrame;
class wxFrame;
class wxWindow;
class wxString;

// Closing it begins the shutdown, as the main frame's close does.
wxFrame* CreateMainFrame(const wxString& title);
// A frame with one panel, whose native handle is the display handle.
wxFrame* CreateGsFrame(wxWindow* parent, const wxString& title);
void* GsFramePanelHandle(wxFrame& frame);
void ShowGsFrameFullScreen(wxFrame& frame, bool fullScreen);
// The GS window panel's keys: the stand-in runs the sixteen default bindings.
class wxKeyEvent;
void DispatchGsFrameKey(wxFrame& frame, const wxKeyEvent& event);
// Null: no log window exists yet.
ProgramLogFrame* CreateProgramLogFrame(wxWindow* parent, const wxString& title);
wxWindow* ProgramLogWindow(ProgramLogFrame* frame);

// The BIOS selector and the components dialog on its plug-in page: both answer Cancel (false).
bool RunBiosSelector();
bool RunPluginsSettingsDialog();
extern int windowStubBiosSelectorRuns;
extern int windowStubPluginDialogRuns;
// The main frame's disc-source menu: nothing to refresh.
void SyncCdvdSourceMenu(wxWindow& mainFrame);

// The main frame's Load state and Save state menus, and its Restart and Shutdown entries with
// them: no menus yet, so nothing changes.
void UiEnableStateMenus(bool enable);
void UiDisableRestartShutdown();

// The question whether to change the disc or reset the machine for a chosen image: the
// stand-in changes nothing and lets the machine run on.
class IScopedCoreThread;
void ConfirmIsoChange(wxWindow* parent, IScopedCoreThread& scope, const wxString& path, const wxString& message);
extern int windowStubIsoChangeRequests;

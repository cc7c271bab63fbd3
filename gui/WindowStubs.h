// Stand-ins for the windows and log groups that the settings use before those exist: the
// first-run wizard, the log-source groups of the settings file and the log-file writers.
#pragma once

class IniAccess;

// The first-run wizard; the stand-in finishes at once with the defaults (true), or is
// cancelled when a test says so.
bool RunFirstTimeWizard(bool firstTime);
extern bool windowStubWizardCancels;
extern int windowStubWizardRuns;

// The "ConsoleLogSources" group: the stand-in stores nothing; loading switches the guest
// consoles ("EEout", "IOPout") on, as their defaults are.
void ConsoleLogSourcesLoadSave(IniAccess& ini);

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
// Null: no log window exists yet.
ProgramLogFrame* CreateProgramLogFrame(wxWindow* parent, const wxString& title);
wxWindow* ProgramLogWindow(ProgramLogFrame* frame);

// The main frame's disc-source menu: nothing to refresh.
void SyncCdvdSourceMenu(wxWindow& mainFrame);

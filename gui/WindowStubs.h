// Stand-ins for the windows not built yet: the first-run wizard, and the main window with its
// show-log item, state menus and disc-source menu.
#pragma once

// The first-run wizard; the stand-in finishes at once with the defaults (true), or is
// cancelled when a test says so.
bool RunFirstTimeWizard(bool firstTime);
extern bool windowStubWizardCancels;
extern int windowStubWizardRuns;

// The main window's show-log menu item: the stand-in records the last state asked for.
void CheckMainFrameShowLog(bool checked);
extern int windowStubShowLogChecked; // -1 until asked

// ----------------------------------------------------------------------------------------
// The application's main window until it is built: an empty frame titled with the
// application's name.

class wxFrame;
class wxWindow;
class wxString;

// Closing it begins the shutdown, as the main frame's close does.
wxFrame* CreateMainFrame(const wxString& title);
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

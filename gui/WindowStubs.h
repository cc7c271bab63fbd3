// Stand-ins for the windows not built yet: the main window with its show-log item, state
// menus and disc-source menu, and the GS window.
#pragma once

// The main window's show-log menu item: the stand-in records the last state asked for.
void CheckMainFrameShowLog(bool checked);
extern int windowStubShowLogChecked; // -1 until asked

// ----------------------------------------------------------------------------------------
// The application's top-level windows until they are built: the main frame and the GS window
// are empty frames titled with the application's name.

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

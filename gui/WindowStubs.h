// Stand-ins for the windows not built yet: the first-run wizard and the GS window.
#pragma once

// The first-run wizard; the stand-in finishes at once with the defaults (true), or is
// cancelled when a test says so.
bool RunFirstTimeWizard(bool firstTime);
extern bool windowStubWizardCancels;
extern int windowStubWizardRuns;

// ----------------------------------------------------------------------------------------
// The GS window until it is built: an empty frame titled with the application's name.

class wxFrame;
class wxWindow;
class wxString;

// A frame with one panel, whose native handle is the display handle.
wxFrame* CreateGsFrame(wxWindow* parent, const wxString& title);
void* GsFramePanelHandle(wxFrame& frame);
void ShowGsFrameFullScreen(wxFrame& frame, bool fullScreen);
// The GS window panel's keys: the stand-in runs the sixteen default bindings.
class wxKeyEvent;
void DispatchGsFrameKey(wxFrame& frame, const wxKeyEvent& event);

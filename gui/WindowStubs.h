// Stand-in for the GS window until it is built: an empty frame titled with the application's name.
#pragma once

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

// Stand-ins for windows not built yet (see WindowStubs.h).
#include "WindowStubs.h"

#include "AppConfig.h"
#include "CoreThreadScopes.h"
#include "GlobalCommands.h"
#include "OrvexApp.h"
#include "System/SysLogSources.h"

#include <wx/frame.h>
#include <wx/panel.h>

#include <wx/utils.h>

wxFrame* CreateGsFrame(wxWindow* parent, const wxString& title)
{
	auto* frame = new wxFrame(parent, wxID_ANY, title, wxDefaultPosition, wxSize(640, 480));
	new wxPanel(frame, wxID_ANY, wxDefaultPosition, wxDefaultSize, 0, L"GSPanel");
	return frame;
}

void* GsFramePanelHandle(wxFrame& frame)
{
	wxWindow* panel = frame.FindWindow(L"GSPanel");
	return panel ? static_cast<void*>(panel->GetHandle()) : nullptr;
}

void ShowGsFrameFullScreen(wxFrame& frame, bool fullScreen)
{
	frame.Show();
	frame.ShowFullScreen(fullScreen, wxFULLSCREEN_ALL);
}

void DispatchGsFrameKey(wxFrame&, const wxKeyEvent& event)
{
	static AcceleratorMap* keys = [] {
		AcceleratorMap* map = new AcceleratorMap;
		MapKeyBindings(*map, 16);
		return map;
	}();
	DispatchKeyCommand(event, *keys);
}


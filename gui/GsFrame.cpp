// The GS output window (see GsFrame.h). Everything here runs on the GUI thread; the machine's
// state reaches it through the three listeners, and its mode is read without locks.
#include "GsFrame.h"

#include "AppConfig.h"
#include "AppCoreThread.h"
#include "AppResources.h"
#include "FramerateMeter.h"
#include "OrvexApp.h"
#include "System/PluginManager.h"
#include "System/Plugins.h"
#include "Utilities/Console.h"
#include "Utilities/Exceptions.h"
#include "Utilities/Translation.h"
#include "ee/Gs.h"

#include <cstring>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <wx/stattext.h>

// Gives the GS plug-in a panel to draw into, inside a frame that sizes, shows and titles it from
// the settings and the machine's state. The frame keeps only the ids of its panel and label and
// looks the windows up on each use, so a destroyed panel reads as null and the next Show builds
// another. Sizing runs from frame to panel: a new client size is saved, then the panel fits itself
// to its parent. One timer refreshes the title, and another hides the pointer after a spell
// without mouse activity. Closing the frame makes the application forget its id before the window
// goes.
bool gsPanelCreationFails = false;

namespace
{
	const int TitleIntervalMs = 333;
	const int HideMouseDelayMs = 1750;
	// SMODE2 in the privileged register image.
	const u32 GS_SMODE2 = 0x0020;
	// The colour the log shows the mode switch in.
	const ConsoleColor Color_GsFrameMode = 14;

	// The ids start at -1, which means that no child has been made yet; that case is answered here
	// instead of searching for a window with that id.
	wxWindow* FindChild(const wxWindow& parent, int id)
	{
		return id == -1 ? nullptr : parent.FindWindow(id);
	}
}

// ----------------------------------------------------------------------------------------
// GSPanel. The screen saver's start and the monitor's power-down come as window messages on
// another host only; X11 has nothing of the kind for the panel to swallow, so
// DisableScreenSaver has no effect here.

GSPanel::GSPanel(wxWindow* parent)
	: hideMouseTimer(this)
{
	// The base is default-constructed and the window made in this second step, so that a failed
	// Create can become an exception. With the flag set, Create is not called at all.
	if (gsPanelCreationFails || !Create(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, 0, L"panel"))
		throw Exception::RuntimeError().SetMessages("GSPanel constructor esplode!!");
	SetName(L"GSPanel");
	SetDefaultKeyMap();
	if (appSettings.GSWindow.AlwaysHideMouse)
		HideCursor();

	Bind(wxEVT_CLOSE_WINDOW, &GSPanel::OnCloseWindow, this);
	Bind(wxEVT_SIZE, &GSPanel::OnResize, this);
	Bind(wxEVT_KEY_DOWN, &GSPanel::OnKeyDown, this);
	Bind(wxEVT_SET_FOCUS, &GSPanel::OnFocus, this);
	Bind(wxEVT_KILL_FOCUS, &GSPanel::OnFocusLost, this);
	Bind(wxEVT_TIMER, &GSPanel::OnHideMouseTimeout, this, hideMouseTimer.GetId());
	// Left-button presses and releases do not show the pointer.
	for (const wxEventTypeTag<wxMouseEvent>& type : {wxEVT_MIDDLE_DOWN, wxEVT_MIDDLE_UP, wxEVT_RIGHT_DOWN, wxEVT_RIGHT_UP, wxEVT_MOTION,
			 wxEVT_LEFT_DCLICK, wxEVT_MIDDLE_DCLICK, wxEVT_RIGHT_DCLICK, wxEVT_MOUSEWHEEL})
		Bind(type, &GSPanel::OnShowMouse, this);
}

GSPanel::~GSPanel()
{
	hideMouseTimer.Stop();
}

void GSPanel::SetDefaultKeyMap()
{
	MapKeyBindings(accelerators, 16);
}

void* GSPanel::DisplayHandle()
{
	GtkWidget* widget = GetHandle();
	if (!widget)
		return nullptr;
	// An unrealized GTK widget has no GdkWindow yet, so it is realized before the window is asked
	// for. Making that window native comes next, because a GDK child window need not have an X11
	// window of its own.
	if (!gtk_widget_get_realized(widget))
		gtk_widget_realize(widget);
	GdkWindow* window = gtk_widget_get_window(widget);
	if (!window || !GDK_IS_X11_WINDOW(window) || !gdk_window_ensure_native(window))
		return nullptr;
	// Until the server has made the window, another connection's requests on it fail, and
	// GTK's process-wide X error handler would hide that.
	gdk_display_sync(gdk_window_get_display(window));
	// The result is the X11 window id carried in a pointer-sized value. It points to no memory and
	// must not be dereferenced.
	return reinterpret_cast<void*>(static_cast<uintptr_t>(gdk_x11_window_get_xid(window)));
}

void GSPanel::DoResize()
{
	wxWindow* parent = GetParent();
	if (!parent)
		return;
	// The size is worked out from the parent's client area and not from the panel's own size. A
	// size event that SetSize raises on the panel therefore leads to the same result again, and
	// the resizing settles.
	const wxSize client = parent->GetClientSize();
	const int w = client.x, h = client.y;
	wxSize size(w, h);
	switch (appSettings.GSWindow.AspectRatio)
	{
		case AspectRatio_Stretch:
			// Overlaps the client area by two pixels on every side.
			size = wxSize(w + 4, h + 4);
			break;
		// A client area wider than the ratio limits the picture by height, otherwise by width. For
		// 1280x720 at 4:3, 320 is greater than 240, so the panel becomes 960x720; at 16:9 both
		// quotients are 80, so the width rules and it becomes 1280x720.
		case AspectRatio_4_3:
			if (w / 4 > h / 3)
				size = wxSize(int(h * 1.3333333333333333), h);
			else
				size = wxSize(w, int(w * 0.75));
			break;
		case AspectRatio_16_9:
			if (w / 16 > h / 9)
				size = wxSize(int(h * 1.7777777777777777), h);
			else
				size = wxSize(w, int(w * 0.5625));
			break;
	}
	SetSize(size);
	CentreOnParent(wxBOTH);
}

void GSPanel::DoShowMouse()
{
	if (appSettings.GSWindow.AlwaysHideMouse)
		return;
	// Mouse motion calls this method often, so the cursor is set only when it was hidden before.
	if (!cursorShown)
	{
		SetCursor(wxCursor(wxCURSOR_ARROW));
		cursorShown = true;
	}
	// Starting the timer again discards the time already counted, so the pointer stays for the
	// full delay after the latest mouse event.
	hideMouseTimer.StartOnce(HideMouseDelayMs);
}

void GSPanel::HideCursor()
{
	SetCursor(wxCursor(wxCURSOR_BLANK));
	cursorShown = false;
}

void GSPanel::OnCloseWindow(wxCloseEvent& event)
{
	// The core thread is told to suspend before Skip lets the default close handling go on with
	// the panel.
	appCoreThread.Suspend();
	event.Skip();
}

void GSPanel::OnResize(wxSizeEvent&)
{
	if (IsBeingDeleted())
		return;
	DoResize();
}

// Runs the panel's own key commands when the PAD plug-in is closed or no active machine is
// running. The event is not skipped in either case, so it goes no further from here.
void GSPanel::OnKeyDown(wxKeyEvent& event)
{
	// While the machine is open the PAD plug-in has the keyboard; its keys come back through
	// the application's key-event pump.
	const SysThreadMode mode = coreThread.GetMode();
	if (!PADopen || !coreThread.IsRunning() || mode == ThreadMode_NoThread || mode == ThreadMode_Suspended)
		DispatchKeyCommand(event, accelerators);
}

void GSPanel::OnFocus(wxFocusEvent& event)
{
	event.Skip();
	hasFocus = true;
	if (appSettings.GSWindow.AlwaysHideMouse)
		HideCursor();
	else
		DoShowMouse();
}

void GSPanel::OnFocusLost(wxFocusEvent& event)
{
	event.Skip();
	// The flag is cleared before the timer starts again, so when that timer runs out the pointer
	// stays visible over a panel without the focus.
	hasFocus = false;
	DoShowMouse();
}

void GSPanel::OnShowMouse(wxMouseEvent& event)
{
	event.Skip();
	if (IsBeingDeleted())
		return;
	DoShowMouse();
}

void GSPanel::OnHideMouseTimeout(wxTimerEvent&)
{
	if (IsBeingDeleted())
		return;
	// The timer is one-shot. If the panel lacks the focus or the machine is not running at this
	// moment, the pointer stays until DoShowMouse starts another countdown.
	if (hasFocus && coreThread.GetMode() == ThreadMode_Running)
		HideCursor();
}

void GSPanel::OnSettingsApplied()
{
	if (IsBeingDeleted())
		return;
	DoResize();
	DoShowMouse();
	Show(!appSettings.EmuCore.gs.DisableOutput);
}

// ----------------------------------------------------------------------------------------
// GsOutputFrame

GsOutputFrame::GsOutputFrame(wxWindow* parent, const wxString& title)
	: wxFrame(parent, wxID_ANY, title, appSettings.GSWindow.WindowPos, wxSize(640, 480),
		  wxCAPTION | wxSYSTEM_MENU | wxMINIMIZE_BOX | wxMAXIMIZE_BOX | wxCLOSE_BOX | wxCLIP_CHILDREN |
			  (appSettings.GSWindow.DisableResizeBorders ? 0 : wxRESIZE_BORDER),
		  L"frame")
	, titleTimer(this)
	, cpuUsage(new CpuUsageMeter)
{
	SetIcons(GetAppIconBundle());
	// The saved size is that of the client area, as OnResize stores it, so it replaces the outer
	// size given to the base. Using it as the outer size would shrink the window by its borders at
	// each start.
	SetClientSize(appSettings.GSWindow.WindowSize);
	SetBackgroundColour(*wxBLACK);

	const bool disabled = appSettings.EmuCore.gs.DisableOutput;
	auto* label = new wxStaticText(this, wxID_ANY, TranslateText("GS Output is Disabled!"), wxDefaultPosition,
		wxDefaultSize, 0, L"staticText");
	label->SetFont(wxFont(20, wxFONTFAMILY_DEFAULT, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_BOLD, false));
	label->SetForegroundColour(*wxWHITE);
	label->Show(disabled);
	labelId = label->GetId();

	GSPanel* panel = new GSPanel(this);
	panel->Show(!disabled);
	viewportId = panel->GetId();

	// The handlers are bound after both children exist, so size and move events raised during
	// construction do not reach them and cannot change the saved settings.
	Bind(wxEVT_CLOSE_WINDOW, &GsOutputFrame::OnCloseWindow, this);
	Bind(wxEVT_MOVE, &GsOutputFrame::OnMove, this);
	Bind(wxEVT_SIZE, &GsOutputFrame::OnResize, this);
	Bind(wxEVT_ACTIVATE, &GsOutputFrame::OnActivate, this);
	Bind(wxEVT_TIMER, &GsOutputFrame::OnUpdateTitle, this, titleTimer.GetId());
}

GsOutputFrame::~GsOutputFrame()
{
	titleTimer.Stop();
}

GSPanel* GsOutputFrame::GetViewport() const
{
	wxWindow* panel = FindChild(*this, viewportId);
	return panel ? dynamic_cast<GSPanel*>(panel) : nullptr;
}

wxWindow* GsOutputFrame::GetDisabledLabel() const
{
	return FindChild(*this, labelId);
}

void GsOutputFrame::FocusViewport()
{
	// Focusing a panel presents its frame, which GTK cannot do before the frame has a window.
	if (!IsShown() || !GetHandle() || !gtk_widget_get_window(GetHandle()))
		return;
	if (GSPanel* panel = GetViewport())
		panel->SetFocus();
}

void GsOutputFrame::ShowLabelAndPanel()
{
	const bool disabled = appSettings.EmuCore.gs.DisableOutput;
	if (wxWindow* label = GetDisabledLabel())
		label->Show(disabled);
	if (GSPanel* panel = GetViewport())
		panel->Show(!disabled);
}

// Showing first makes sure of a panel, rebuilding it when it is gone or about to be deleted, and
// fits it before the frame appears. Hiding stops the title timer. The result is that of
// wxFrame::Show: whether the visibility changed.
bool GsOutputFrame::Show(bool show)
{
	if (show)
	{
		GSPanel* panel = GetViewport();
		if (!panel || panel->IsBeingDeleted())
		{
			panel = new GSPanel(this);
			viewportId = panel->GetId();
		}
		ShowLabelAndPanel();
		panel->DoResize();
		if (!titleTimer.IsRunning())
			titleTimer.Start(TitleIntervalMs);
	}
	else
		titleTimer.Stop();
	const bool changed = wxFrame::Show(show);
	// The focus comes after the frame is shown, because FocusViewport does nothing for a hidden
	// frame.
	if (show)
		FocusViewport();
	return changed;
}

void GsOutputFrame::SetFocus()
{
	wxFrame::SetFocus();
	GSPanel* panel = GetViewport();
	if (panel && IsShown() && GetHandle() && gtk_widget_get_window(GetHandle()))
		panel->SetFocusFromKbd();
}

bool GsOutputFrame::ShowFullScreen(bool show, long)
{
	if (show != IsFullScreen())
		ConsoleWriteLineColored(MainConsole, Color_GsFrameMode, "(gsFrame) Switching to %s mode...",
			show ? "Fullscreen" : "Windowed");
	// The setting is compared apart from the window's real state, so a save is queued only when
	// the stored value changes. The write waits for idle time and does not hold up the switch.
	if (show != appSettings.GSWindow.IsFullscreen)
	{
		appSettings.GSWindow.IsFullscreen = show;
		if (wxAppWithHelpers* app = GetAppWithHelpers())
			app->PostFunctionCallWhenIdle(SaveAppSettings);
	}
	// A hidden frame is shown first in both directions, through this class's Show, so the panel is
	// present before the mode changes.
	if (!IsShown())
		Show();
	return wxFrame::ShowFullScreen(show, wxFULLSCREEN_ALL);
}

void GsOutputFrame::OnCloseWindow(wxCloseEvent& event)
{
	if (OrvexApp* app = GetOrvexApp())
		app->ForgetGsFrame(GetId());
	event.Skip();
}

void GsOutputFrame::OnMove(wxMoveEvent& event)
{
	event.Skip();
	if (IsBeingDeleted())
		return;
	AppSettingsGSWindow& window = appSettings.GSWindow;
	window.IsMaximized = IsMaximized();
	// Only the place of a normal, visible window is kept. Saving it while maximized, full-screen
	// or iconized would lose the position to return to.
	if (!IsMaximized() && !IsFullScreen() && !IsIconized() && IsShown())
		window.WindowPos = GetPosition();
}

void GsOutputFrame::OnResize(wxSizeEvent&)
{
	if (IsBeingDeleted())
		return;
	if (!IsFullScreen() && !IsMaximized() && IsShown())
		appSettings.GSWindow.WindowSize = GetClientSize();
	if (wxWindow* label = GetDisabledLabel())
		label->CentreOnParent(wxBOTH);
	if (GSPanel* panel = GetViewport())
		panel->DoResize();
	FocusViewport();
}

void GsOutputFrame::OnActivate(wxActivateEvent& event)
{
	event.Skip();
	if (IsBeingDeleted())
		return;
	FocusViewport();
}

void GsOutputFrame::OnSettingsApplied()
{
	if (IsBeingDeleted())
		return;
	// Hide ends in Show(false), so the title timer stops along with it. The panel follows the
	// output setting in its own listener, and the label is handled below.
	if (appSettings.GSWindow.CloseOnEsc && IsShown() && !corePlugins.IsOpen(PluginId_GS))
		Hide();
	if (wxWindow* label = GetDisabledLabel())
		label->Show(appSettings.EmuCore.gs.DisableOutput);
}

void GsOutputFrame::OnCoreThreadResumed()
{
	titleTimer.Start(TitleIntervalMs);
}

void GsOutputFrame::OnCoreThreadSuspended()
{
	if (IsBeingDeleted())
		return;
	if (appSettings.GSWindow.CloseOnEsc)
		Hide();
}

void GsOutputFrame::OnPluginsShutdown()
{
	if (IsBeingDeleted())
		return;
	// The machine has stopped already; a program without its main window goes on (the
	// recovery from a missing BIOS shuts the plug-ins down and boots again).
	if (OrvexApp* app = GetOrvexApp())
		app->ForgetGsFrame(GetId(), false);
	// Destroy deletes a top-level window later, from the event loop, so events can still arrive
	// until then. The IsBeingDeleted tests in the handlers cover that time.
	Destroy();
}

wxString FormatGsWindowTitle(const char* pluginText, u32 smode2, const wxString& limiter, double fps, const wxString& cpuText)
{
	// The length is bounded before conversion, so the text needs no terminator within its limit.
	// Bit 0 of smode2 picks the first word and bit 1 the second: 3 gives "Interlaced (frame)" and
	// 0 gives "Progressive (field)". A rate of 59.94 is padded to six characters.
	const wxString gsText = wxString::FromUTF8(pluginText, strnlen(pluginText, GsTitleInfoSize));
	return gsText + wxString::Format(L" | %s (%s) | Limiter: %s | fps: %6.02f", smode2 & 1 ? L"Interlaced" : L"Progressive",
		smode2 & 2 ? L"frame" : L"field", limiter, fps) + cpuText;
}

wxString GsOutputFrame::StatusTitle()
{
	const double fps = MeasuredFramerate();
	// The plug-in writes at most GsTitleInfoSize bytes; a text that fills them all still ends.
	char pluginText[GsTitleInfoSize + 1] = {};
	// The entry point is null when no plug-in supplies it; the zeroed buffer then gives an empty
	// text.
	if (GSgetTitleInfo)
		GSgetTitleInfo(pluginText);

	wxString limiter = L"None";
	if (appSettings.EmuCore.gs.FrameLimitEnable)
	{
		switch (frameLimiterMode)
		{
			case Limit_Nominal: limiter = L"Normal"; break;
			case Limit_Turbo: limiter = L"Turbo"; break;
			case Limit_Slomo: limiter = L"Slomo"; break;
		}
	}

	wxString cpuText;
	if (cpuUsage->IsAvailable())
	{
		// The meter is updated once per title, before its three percentages are read, so they
		// belong to the same sample. Without a meter the CPU part is left out.
		cpuUsage->Update();
		cpuText = wxString::Format(L" | EE: %3d%% | GS: %3d%% | UI: %3d%%", cpuUsage->EePercent(),
			cpuUsage->GsPercent(), cpuUsage->UiPercent());
	}
	return FormatGsWindowTitle(pluginText, gsRegister32(GS_SMODE2), limiter, fps, cpuText);
}

void GsOutputFrame::OnUpdateTitle(wxTimerEvent&)
{
	if (IsBeingDeleted())
		return;
	SetTitle(StatusTitle());
}

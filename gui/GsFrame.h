// The GS output window: a frame with one render panel whose X11 window the GS plug-in draws
// into. The frame keeps the panel at the configured aspect ratio, shows running statistics in
// its title, switches to full screen, and keeps the "GSWindow" settings up to date; the panel
// hides the pointer while the game runs and runs its own keys while the machine stands.
#pragma once

#include "AppEventSources.h"
#include "CpuUsageMeter.h"
#include "GlobalCommands.h"

#include <memory>
#include <wx/frame.h>
#include <wx/timer.h>

class GSPanel : public wxWindow, public IEventListener_AppEvents
{
public:
	// Throws Exception::RuntimeError when the window cannot be made.
	explicit GSPanel(wxWindow* parent);
	~GSPanel() override;

	void DoResize();
	void DoShowMouse();
	void SetDefaultKeyMap();

	// The display handle: the panel's X11 window, made native and known to the server, so that
	// the plug-in's own connection can draw into it. Null when the panel has no window.
	void* DisplayHandle();

	const AcceleratorMap& Accelerators() const { return accelerators; }
	bool IsCursorShown() const { return cursorShown; }

protected:
	void OnSettingsApplied() override;

	void OnCloseWindow(wxCloseEvent& event);
	void OnResize(wxSizeEvent& event);
	void OnKeyDown(wxKeyEvent& event);
	void OnFocus(wxFocusEvent& event);
	void OnFocusLost(wxFocusEvent& event);
	void OnShowMouse(wxMouseEvent& event);
	void OnHideMouseTimeout(wxTimerEvent& event);

private:
	void HideCursor();

	AcceleratorMap accelerators;
	wxTimer hideMouseTimer;
	bool cursorShown = true;
	bool hasFocus = false;
};

// Test seam: while set, a new panel cannot be made.
extern bool gsPanelCreationFails;

class GsOutputFrame : public wxFrame,
					  public IEventListener_AppEvents,
					  public IEventListener_CoreThreadEvents,
					  public IEventListener_PluginEvents
{
public:
	GsOutputFrame(wxWindow* parent, const wxString& title);
	~GsOutputFrame() override;

	bool Show(bool show = true) override;
	void SetFocus() override;
	// Always with every decoration hidden, whatever style is given.
	bool ShowFullScreen(bool show, long style = wxFULLSCREEN_ALL) override;

	// Null while the panel is lost (until the next Show rebuilds it).
	GSPanel* GetViewport() const;
	wxWindow* GetDisabledLabel() const;
	// The title the next timer tick sets.
	wxString StatusTitle();
	bool IsTitleTimerRunning() const { return titleTimer.IsRunning(); }

protected:
	void OnSettingsApplied() override;
	void OnCoreThreadResumed() override;
	void OnCoreThreadSuspended() override;
	void OnPluginsShutdown() override;

	void OnCloseWindow(wxCloseEvent& event);
	void OnMove(wxMoveEvent& event);
	void OnResize(wxSizeEvent& event);
	void OnActivate(wxActivateEvent& event);
	void OnUpdateTitle(wxTimerEvent& event);

private:
	void ShowLabelAndPanel();
	void FocusViewport();

	wxTimer titleTimer;
	std::unique_ptr<CpuUsageMeter> cpuUsage;
	int viewportId = -1;
	int labelId = -1;
};

// The GS window's title: "<plug-in text> | <Interlaced|Progressive> (<frame|field>) | Limiter:
// <mode> | fps: <fps>" and the CPU text. The plug-in text is outside input: at most its first
// GsTitleInfoSize bytes, taken as UTF-8 and never as a format.
wxString FormatGsWindowTitle(const char* pluginText, u32 smode2, const wxString& limiter, double fps, const wxString& cpuText);

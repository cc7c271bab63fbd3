// The video pages: the GS output window's look and behaviour, and the GS page with its frame
// limiter and frame skipping, whose two parts are pages of their own. GUI thread only.
#pragma once

#include "ApplicablePanel.h"

// Four settings pages share one pattern: a constructor taking the parent window, and overrides of
// Apply and OnSettingsChanged from BaseApplicablePanel. The pages keep plain pointers to their
// controls and hand them out through getters. GsSettingsPanel also points to a limiter page and a
// skipper page, so a caller reaches a nested control in two steps, as in
// GetLimiter()->GetNominal(). Control classes are only named here, so code that uses a control
// must include its full header.
class CheckBoxWithSubtext;
class RadioButtonPanel;
class wxChoice;
class wxSpinCtrl;
class wxTextCtrl;

class GSWindowPanel : public BaseApplicablePanel
{
public:
	explicit GSWindowPanel(wxWindow* parent);
	void Apply() override;
	void OnSettingsChanged() override;

	// The getter is const but the control it returns is not: a caller can change what the page
	// shows.
	wxChoice* GetAspectRatio() const { return aspectRatio; }
	CheckBoxWithSubtext* GetCloseOnEsc() const { return closeOnEsc; }
	CheckBoxWithSubtext* GetDisableResizeBorders() const { return disableResizeBorders; }
	CheckBoxWithSubtext* GetVsync() const { return vsync; }
	CheckBoxWithSubtext* GetDefaultToFullscreen() const { return defaultToFullscreen; }
	CheckBoxWithSubtext* GetExclusiveFullscreen() const { return exclusiveFullscreen; }
	CheckBoxWithSubtext* GetAlwaysHideMouse() const { return alwaysHideMouse; }
	wxTextCtrl* GetWidth() const { return width; }
	wxTextCtrl* GetHeight() const { return height; }

protected:
	// These pointers have no initialisers, so the constructor must set them before a getter, Apply
	// or OnSettingsChanged uses them.
	wxChoice* aspectRatio;
	CheckBoxWithSubtext* closeOnEsc;
	CheckBoxWithSubtext* disableResizeBorders;
	CheckBoxWithSubtext* vsync;
	CheckBoxWithSubtext* defaultToFullscreen;
	// No setting backs it: the GS window has no exclusive mode to switch to.
	CheckBoxWithSubtext* exclusiveFullscreen;
	CheckBoxWithSubtext* alwaysHideMouse;
	// Width and height are free text, so a reader has to parse them and cope with empty or
	// non-numeric input.
	wxTextCtrl* width;
	wxTextCtrl* height;
};

class FramelimiterPanel : public BaseApplicablePanel
{
public:
	explicit FramelimiterPanel(wxWindow* parent);
	void Apply() override;
	void OnSettingsChanged() override;

	CheckBoxWithSubtext* GetDisable() const { return disableLimiter; }
	wxSpinCtrl* GetNominal() const { return nominal; }
	wxSpinCtrl* GetSlomo() const { return slomo; }
	wxSpinCtrl* GetTurbo() const { return turbo; }
	wxTextCtrl* GetNtsc() const { return ntsc; }
	wxTextCtrl* GetPal() const { return pal; }

protected:
	CheckBoxWithSubtext* disableLimiter;
	wxSpinCtrl* nominal;
	wxSpinCtrl* slomo;
	wxSpinCtrl* turbo;
	// Text fields can hold a fraction such as 59.94, which the integer wxSpinCtrl used for the
	// three fields above cannot.
	wxTextCtrl* ntsc;
	wxTextCtrl* pal;
};

class FrameskipPanel : public BaseApplicablePanel
{
public:
	explicit FrameskipPanel(wxWindow* parent);
	void Apply() override;
	void OnSettingsChanged() override;

	wxSpinCtrl* GetSkip() const { return skip; }
	wxSpinCtrl* GetDraw() const { return draw; }
	RadioButtonPanel* GetMode() const { return mode; }

protected:
	wxSpinCtrl* skip;
	wxSpinCtrl* draw;
	RadioButtonPanel* mode;
};

// Must stay below the two page classes it points to, as neither is declared earlier.
class GsSettingsPanel : public BaseApplicablePanel
{
public:
	explicit GsSettingsPanel(wxWindow* parent);
	void Apply() override;
	void OnSettingsChanged() override;

	CheckBoxWithSubtext* GetSyncMtgs() const { return syncMtgs; }
	CheckBoxWithSubtext* GetDisableOutput() const { return disableOutput; }
	FramelimiterPanel* GetLimiter() const { return limiter; }
	FrameskipPanel* GetSkipper() const { return skipper; }

protected:
	CheckBoxWithSubtext* syncMtgs;
	CheckBoxWithSubtext* disableOutput;
	// Members are initialised in declaration order, skipper before limiter, whatever order a
	// constructor's initialiser list gives.
	FrameskipPanel* skipper;
	FramelimiterPanel* limiter;
};

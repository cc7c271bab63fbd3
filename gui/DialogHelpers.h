// The bases of every dialog and settings panel: one set of construction options, the standard
// button row, the size and position remembered in "DialogPositions", the "Dialog:" + name-key
// window names by which open dialogs are found again, and small layout helpers.
#pragma once

#include "TextWrapping.h"

#include <wx/dialog.h>
#include <wx/panel.h>
#include <wx/sizer.h>

class wxStaticText;
class wxTextCtrl;

struct DialogStyleOptions
{
	wxSize minSize = wxDefaultSize;
	int boxOrient = wxVERTICAL; // 0: no sizer
	bool resizable = false;
	bool contextHelp = false;
	bool caption = true;
	bool minimizeBox = false;
	bool maximizeBox = false;
	bool systemMenu = true;
	bool closeBox = true;

	static DialogStyleOptions Standard() { return DialogStyleOptions(); }
	DialogStyleOptions SetResize(bool on = true) const;
	DialogStyleOptions SetMinimizeBox(bool on = true) const;
	DialogStyleOptions MinWidth(int width) const;
	DialogStyleOptions Vertical() const;
	DialogStyleOptions Caption(bool on = true) const;
	DialogStyleOptions CloseBox(bool on = true) const;

	long WindowStyle() const;
};

// Posted by a helper dialog to itself at construction; handled once every derived
// constructor has run.
wxDECLARE_EVENT(EvtDialogCreated, wxCommandEvent);

class wxDialogWithHelpers : public wxDialog
{
public:
	wxDialogWithHelpers();
	wxDialogWithHelpers(wxWindow* parent, const wxString& title, const DialogStyleOptions& options = DialogStyleOptions());

	bool Show(bool show = true) override;
	int ShowModal() override;
	int GetCharHeight() const override;
	bool ShouldPreventAppExit() const override { return false; }

	virtual void SmartCenterFit();
	// Empty: nothing is remembered and the window keeps its plain name.
	virtual wxString GetNameKey() const { return wxString(); }
	virtual wxStaticText* AddStaticText(const wxString& label);
	virtual WrappedLabel* AddWrappedText(const wxString& label);
	virtual WrappedHeading* AddHeading(const wxString& label);

	void SmartCenter();
	void AddStandardButtons(wxSizer& sizer, bool withApply = false);
	void AddToSizerExpanded(wxWindow* window);
	wxBoxSizer* GetExtraButtonsSizer() const { return extraButtons; }

	static void SetMinWidthOf(wxWindow* window, int width);
	static void SetMinHeightOf(wxWindow* window, int height);

protected:
	void Init(const DialogStyleOptions& options);
	void OnDialogCreated(wxCommandEvent& event);
	void OnOkCancel(wxCommandEvent& event);
	void OnCloseWindow(wxCloseEvent& event);
	void RememberRect() { shownRect = GetRect(); }

	bool contextHelp = false;
	wxBoxSizer* extraButtons = nullptr;
	wxRect shownRect{0, 0, 0, 0}; // the rectangle when last shown
	bool closingFromButton = false;

private:
	wxDECLARE_DYNAMIC_CLASS_NO_COPY(wxDialogWithHelpers);
};

class wxPanelWithHelpers : public wxPanel
{
public:
	wxPanelWithHelpers(wxWindow* parent, int orientation);
	wxPanelWithHelpers(wxWindow* parent, const wxString& label);

	virtual void SetMinWidthOf(int width);

	wxPanelWithHelpers& WrapInStaticBox(const wxString& label);
	wxStaticText* AddLabel(const wxString& label);
	WrappedLabel* AddWrappedText(const wxString& label);
	WrappedHeading* AddHeading(const wxString& label);

protected:
	wxPanelWithHelpers() = default;

private:
	wxDECLARE_DYNAMIC_CLASS_NO_COPY(wxPanelWithHelpers);
};

enum SizerAlignment
{
	Align_Centre,
	Align_Middle,
	Align_Left,
	Align_Right,
	Align_Top,
	Align_Bottom,
};

wxSizerFlags SizerFlagsFromAlignment(SizerAlignment alignment, int proportion = 0, int flags = 0, int border = 0);
wxSizerFlags SizerFlagsTopBorder8();

// Whether a strip of the window's width and 32 pixels at the position lies on the display.
bool IsPositionOnScreen(const wxWindow* window, const wxPoint& position);
wxString GetAppDisplayName();

wxTextCtrl* CreateNumberTextCtrl(wxWindow* parent, int digits);
void FitToDigits(int digits, wxTextCtrl* control);
// The spin-control form of FitToDigits: seven characters '0' and 28 pixels wide.
void SetMinWidthForDigits(wxWindow* spinControl);

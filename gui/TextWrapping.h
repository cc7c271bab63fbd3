// Word wrapping measured with a window's font, the wrapping label controls that dialogs and
// settings pages show long texts in, the aligned text writer that paints them, and the font
// helpers. The dialog helpers and the composite controls build on these.
#pragma once

#include <wx/control.h>
#include <wx/font.h>
#include <wx/string.h>

class wxDC;

// The line sink of WrapText.
class TextWrapperBase
{
public:
	explicit TextWrapperBase(const wxString& indent = wxString()) : indent(indent) {}
	virtual ~TextWrapperBase() = default;

	virtual void OnOutputLine(const wxString& line) {}
	virtual void OnNewLine() {}

	bool endOfLine = false; // a line was output and the next has not started
	int lineCount = 0;
	wxString indent; // begins every line that continues a wrapped line
};

// The lines joined by line feeds, without a trailing one.
class StringTextWrapper : public TextWrapperBase
{
public:
	using TextWrapperBase::TextWrapperBase;
	void OnOutputLine(const wxString& line) override { result += line; }
	void OnNewLine() override { result += L'\n'; }

	wxString result;
};

// Greedy filling that breaks after a blank, comma or slash (the break character is dropped);
// a negative width breaks only at the text's own line feeds. A word wider than the width
// stays whole.
TextWrapperBase& WrapText(const wxString& text, TextWrapperBase& sink, const wxWindow& window, int maxWidth);

// The display size the wrapping and the dialog placement work with; replaceable by tests.
extern wxSize (*appDisplaySize)();

// Wrapped at 0.75 x the display width, at most 600 pixels; unchanged without a window.
wxString WrapToolTipText(const wxWindow* window, const wxString& text);
void SetToolTipWrapped(wxWindow* window, const wxString& text);

wxFont MakeFixedWidthFont(int pointSize, wxFontWeight weight);
void MakeFontBold(wxWindow& window);
// The window's character height plus one; 0 without a window.
int GetLineHeight(const wxWindow* window);

// Writes lines into a device context, each aligned by the horizontal bits of the alignment.
class DcTextWriter
{
public:
	DcTextWriter(wxDC& dc, int alignment, int x, int y, int spacing = 0)
		: dc(dc), alignment(alignment), x(x), y(y), spacing(spacing)
	{
	}
	virtual ~DcTextWriter() = default;

	// Returns how far the top moved down.
	virtual int WriteLine(const wxString& text);
	void WriteText(const wxString& text);

	int GetY() const { return y; }

private:
	wxDC& dc;
	int alignment;
	int x;
	int y;
	int spacing;
};

// A label that wraps its text to its own width and paints it itself (light grey when disabled).
class WrappedLabel : public wxControl
{
public:
	WrappedLabel(wxWindow* parent, const wxString& label, int alignment = wxALIGN_CENTER_HORIZONTAL);

	void SetLabel(const wxString& label) override;
	wxString GetLabel() const override { return label; }
	bool Enable(bool enable = true) override;
	bool AcceptsFocus() const override { return false; }
	bool HasTransparentBackground() override { return true; }

	// Re-wraps to the current width; true when the wrapped text changed.
	bool Rewrap(bool force = false);
	WrappedLabel& SetHeightInLines(int lines);
	// Only before the control is shown: the label is then shown as it stands.
	void SetWrapping(bool on) { wrapping = on; }

protected:
	wxSize DoGetBestSize() const override;
	void DoSetSize(int x, int y, int width, int height, int sizeFlags) override;
	void OnPaint(wxPaintEvent& event);

	wxFont LabelFont() const;
	// The width the best size wraps to, from the label and its ancestors' minimum widths.
	int AvailableWidth() const;

	wxString label;
	wxString wrappedText;
	int alignment;
	bool wrapping = true;
	int lastWrapWidth = -1;
	int heightInLines = 1;
	int marginX = 7;
	int marginY = 1;
	float marginFractionX = 0.0f;
	float marginFractionY = 0.0f;
};

class WrappedHeading : public WrappedLabel
{
public:
	WrappedHeading(wxWindow* parent, const wxString& label);
};

// Word wrapping, the wrapping labels and the text helpers (see TextWrapping.h).
#include "TextWrapping.h"

#include <wx/dcclient.h>
#include <wx/settings.h>
#include <wx/tokenzr.h>
#include <wx/wizard.h>

// Breaks text into lines that fit a pixel width, hands them to a sink, and builds tooltips and
// self-painting labels on that. A label is measured twice: DoGetBestSize wraps to a width
// estimated from the label and its ancestors, while OnPaint has Rewrap wrap to the width the label
// was really given. Rewrap keeps its result in wrappedText and lastWrapWidth, so a new text has to
// force it. DcTextWriter then draws the lines, moving its top down after each one.
static wxSize DefaultDisplaySize()
{
	return wxGetDisplaySize();
}

// Holds a function, not a size, so the display is asked at each call.
wxSize (*appDisplaySize)() = DefaultDisplaySize;

TextWrapperBase& WrapText(const wxString& text, TextWrapperBase& sink, const wxWindow& window, int maxWidth)
{
	if (text.empty())
		return sink;

	wxString line;
	const size_t none = wxString::npos;
	size_t lastBreak = none;
	size_t lineStart = 0;
	size_t prefix = 0; // the indent's length when the line began with it
	bool wrapped = false;
	for (size_t p = 0;;)
	{
		// A sink that already took a text still has endOfLine set, so a second WrapText starts
		// with OnNewLine and its lines follow the earlier ones.
		if (sink.endOfLine)
		{
			sink.endOfLine = false;
			sink.OnNewLine();
			lastBreak = none;
			lineStart = p;
			line = wrapped ? sink.indent : wxString();
			prefix = line.length();
		}
		if (p == text.length() || text[p] == L'\n')
		{
			wrapped = false;
			sink.OnOutputLine(line);
			++sink.lineCount;
			sink.endOfLine = true;
			if (p == text.length())
				break;
			++p;
			continue;
		}
		const wxUniChar c = text[p];
		if (c == L' ' || c == L',' || c == L'/')
			lastBreak = p;
		line += c;
		if (maxWidth >= 0 && lastBreak != none && window.GetTextExtent(line).x > maxWidth)
		{
			// With a width that fits "aa b" but not "aa bb", lastBreak is 2 and lineStart 0, so
			// the line is cut to "aa" and p goes back to 3. The indent is counted through prefix
			// because it is in line but not in text.
			line.Truncate(prefix + (lastBreak - lineStart));
			wrapped = true;
			sink.OnOutputLine(line);
			++sink.lineCount;
			sink.endOfLine = true;
			p = lastBreak + 1;
			continue;
		}
		++p;
	}
	return sink;
}

wxString WrapToolTipText(const wxWindow* window, const wxString& text)
{
	if (!window)
		return text;
	// A display 640 wide gives 480; from 800 on the cap of 600 holds.
	const int width = std::min(static_cast<int>(appDisplaySize().x * 0.75), 600);
	StringTextWrapper wrapper;
	return static_cast<StringTextWrapper&>(WrapText(text, wrapper, *window, width)).result;
}

void SetToolTipWrapped(wxWindow* window, const wxString& text)
{
	if (window)
		window->SetToolTip(WrapToolTipText(window, text));
}

// "Lucida Console" is not installed on Linux; the toolkit's teletype family picks the
// system's fixed-width face.
wxFont MakeFixedWidthFont(int pointSize, wxFontWeight weight)
{
	return wxFont(pointSize, wxFONTFAMILY_TELETYPE, wxFONTSTYLE_NORMAL, weight);
}

void MakeFontBold(wxWindow& window)
{
	wxFont font = window.GetFont();
	font.SetWeight(wxFONTWEIGHT_BOLD);
	window.SetFont(font);
}

int GetLineHeight(const wxWindow* window)
{
	if (!window)
		return 0;
	wxClientDC dc(const_cast<wxWindow*>(window));
	dc.SetFont(window->GetFont());
	return dc.GetCharHeight() + 1;
}

int DcTextWriter::WriteLine(const wxString& text)
{
	const wxSize extent = dc.GetTextExtent(text);
	const int width = dc.GetSize().x;
	int left = x;
	// In a context 200 wide, a text of 50 starts at 75 when centred and at 150 when right-aligned;
	// x counts only when neither bit is set.
	if (alignment & wxALIGN_CENTER_HORIZONTAL)
		left = (width - extent.x) / 2;
	else if (alignment & wxALIGN_RIGHT)
		left = width - extent.x;
	dc.DrawText(text, left, y);
	const int advance = extent.y + spacing;
	y += advance;
	return advance;
}

void DcTextWriter::WriteText(const wxString& text)
{
	// The null escape character turns off wxSplit's backslash escaping, so a backslash before a
	// line feed is kept and the split still happens.
	for (const wxString& piece : wxSplit(text, L'\n', L'\0'))
		WriteLine(piece);
}

WrappedLabel::WrappedLabel(wxWindow* parent, const wxString& label, int alignment) : alignment(alignment)
{
	Create(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxBORDER_NONE, wxDefaultValidator, L"control");
	Bind(wxEVT_PAINT, &WrappedLabel::OnPaint, this);
	SetLabel(label);
}

WrappedHeading::WrappedHeading(wxWindow* parent, const wxString& label)
	: WrappedLabel(parent, wxString(), wxALIGN_CENTER)
{
	// The base was built with an empty label, so the real text is first wrapped by the SetLabel
	// below, with these margins in place.
	marginX = 4;
	marginY = 1;
	marginFractionX = 0.08f;
	marginFractionY = 0.0f;
	SetLabel(label);
}

void WrappedLabel::SetLabel(const wxString& text)
{
	const bool changed = text != label;
	if (changed)
	{
		label = text;
		Refresh();
	}
	if (Rewrap(changed))
		Refresh();
	InvalidateBestSize();
}

bool WrappedLabel::Enable(bool enable)
{
	if (!wxControl::Enable(enable))
		return false;
	Refresh();
	return true;
}

bool WrappedLabel::Rewrap(bool force)
{
	if (!wrapping)
		return false;
	const int width = GetSize().x;
	const int available = width - 2 * marginX - static_cast<int>(2 * marginFractionX * width);
	if (!force && available == lastWrapWidth)
		return false;
	lastWrapWidth = available;
	StringTextWrapper wrapper;
	// Below 2 pixels nothing is wrapped and the result stays empty; a negative width would tell
	// WrapText not to limit the lines at all.
	if (available > 1)
		WrapText(label, wrapper, *this, available);
	if (wrapper.result == wrappedText)
		return false;
	wrappedText = wrapper.result;
	return true;
}

WrappedLabel& WrappedLabel::SetHeightInLines(int lines)
{
	heightInLines = lines;
	SetMinSize(wxSize(GetMinWidth(), lines * GetLineHeight(this) + 2 * marginY));
	return *this;
}

wxFont WrappedLabel::LabelFont() const
{
	return m_hasFont ? GetFont() : wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT);
}

int WrappedLabel::AvailableWidth() const
{
	int available = 0;
	int visited = 0;
	for (const wxWindow* window = this; window; window = window->GetParent())
	{
		if (window->IsKindOf(wxCLASSINFO(wxWizard)))
			break;
		// With minimum widths of none, 300 and 280 from the label upwards, the offers are -1, 292
		// and 264, and 264 wins. An unset minimum is -1 and so drops out.
		const int offer = window->GetMinWidth() - 8 * visited;
		++visited;
		if (offer > 0 && (available == 0 || offer < available))
			available = offer;
	}
	if (available > 0)
		return available;
	return static_cast<int>(0.66 * appDisplaySize().x) - 16 * visited;
}

wxSize WrappedLabel::DoGetBestSize() const
{
	wxClientDC dc(const_cast<WrappedLabel*>(this));
	dc.SetFont(LabelFont());
	wxSize best;
	if (wrapping)
	{
		const int available = AvailableWidth();
		StringTextWrapper wrapper;
		WrapText(label, wrapper, *this,
			available - static_cast<int>(2 * marginFractionX * available) - 2 * marginX);
		best = dc.GetMultiLineTextExtent(wrapper.result);
	}
	else
	{
		best = dc.GetMultiLineTextExtent(label);
		best.x += 2 * marginX + static_cast<int>(2 * marginFractionX * best.x);
	}
	best.y += 2 * marginY + static_cast<int>(2 * marginFractionY * best.y);
	CacheBestSize(best);
	return best;
}

void WrappedLabel::DoSetSize(int x, int y, int width, int height, int sizeFlags)
{
	wxControl::DoSetSize(x, y, width, height, sizeFlags);
	Refresh();
}

void WrappedLabel::OnPaint(wxPaintEvent&)
{
	// wxWidgets needs a wxPaintDC made in the paint handler even when nothing is drawn, so this
	// comes before the early return.
	wxPaintDC dc(this);
	const wxSize size = dc.GetSize();
	if (size.x <= 0)
		return;
	dc.SetFont(LabelFont());
	dc.SetTextForeground(IsEnabled() ? GetForegroundColour() : *wxLIGHT_GREY);
	if (wrapping)
		Rewrap(false);
	const wxString& text = wrapping ? wrappedText : label;
	const wxSize extent = dc.GetMultiLineTextExtent(text);
	const int top = (alignment & wxALIGN_CENTER_VERTICAL) ? (size.y - extent.y) / 2
														 : static_cast<int>(marginFractionY * size.y) + marginY;
	DcTextWriter(dc, alignment, 0, top).WriteText(text);
}

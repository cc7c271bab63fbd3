// Text helpers used alike all over the system: UTF-8 decoding, list splitting and joining,
// the settings file's text form of points, sizes and rectangles, the "key = value" line
// parser and the line reader of patch files, the game database and SYSTEM.CNF.
#pragma once

#include <string>
#include <wx/arrstr.h>
#include <wx/buffer.h>
#include <wx/gdicmn.h>
#include <wx/string.h>

class wxInputStream;

// The whole NUL-terminated text decoded as UTF-8. Invalid sequences become U+FFFD
// instead of emptying the whole string (wxString::FromUTF8 returns "" for them).
wxString FromUtf8(const char* text);
// FromUtf8 of *text; a null text pointer gives an empty string.
wxString Utf8PtrToString(const char* const* text);

// The text in the system's local 8-bit encoding.
wxCharBuffer stringToCharBuffer(const wxString& text);

// Every delimiter character ends a token; empty tokens are kept, a trailing one too.
void SplitText(const wxString& text, wxArrayString& out, const wxString& delimiters);
// The non-empty entries with the separator between two of them.
wxString JoinText(const wxArrayString& entries, const wxString& separator);

wxString PointToText(const wxPoint& point, const wxChar separator = L',');
wxString SizeToText(const wxSize& size, const wxChar separator = L',');
wxString RectToText(const wxRect& rect, const wxChar separator = L','); // x, y, width, height

// Two (four) decimal ints; on any failure `out` is the default and the result is false.
bool TextToPoint(wxPoint& out, const wxString& text, const wxPoint& defvalue, const wxChar separator = L',');
bool TextToPoint(wxSize& out, const wxString& text, const wxSize& defvalue, const wxChar separator = L',');
bool TextToRect(wxRect& out, const wxString& text, const wxRect& defvalue, const wxChar separator = L',');

// "key = value": false for a comment line (beginning with "--", "//" or ";"), which leaves
// the outputs alone; else both sides of the first "=", trimmed (no "=": an empty rvalue).
bool ParseAssignment(const wxString& line, wxString& lvalue, wxString& rvalue);

struct ParsedAssignment
{
	wxString lvalue;
	wxString rvalue;
	bool notComment;

	explicit ParsedAssignment(const wxString& line);
};

// The byte buffer that ReadTextLine reuses from line to line.
struct LineReader
{
	std::string bytes;
};

// One line ended by LF, CR, CR LF, NUL or the end of the stream (the end not stored).
// UTF-8 when valid; other 8-bit text (Latin-1, Shift-JIS) keeps its bytes, one
// character per byte, instead of being lost.
void ReadTextLine(LineReader& reader, wxInputStream& stream, wxString& out);

// Opens the text with the desktop's default browser; a text without "://" is a local path.
void OpenInBrowser(const wxString& text);

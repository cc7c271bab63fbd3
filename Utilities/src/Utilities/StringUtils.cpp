// Text helpers: UTF-8 decoding, splitting and joining, point and rectangle texts, the
// assignment line parser and the 8-bit-tolerant line reader.
#include "Utilities/StringUtils.h"

#include <cerrno>
#include <climits>
#include <cwchar>
#include <wx/stream.h>
#include <wx/tokenzr.h>
#include <wx/utils.h>

namespace
{

// Length of the valid UTF-8 sequence at p (1 to 4), or 0 when it is not one.
int utf8SequenceLength(const unsigned char* p, wchar_t& out)
{
	const unsigned char lead = p[0];
	if (lead < 0x80)
	{
		out = lead;
		return 1;
	}
	int length;
	unsigned int value;
	unsigned int minimum;
	if ((lead & 0xe0) == 0xc0)
	{
		length = 2;
		value = lead & 0x1f;
		minimum = 0x80;
	}
	else if ((lead & 0xf0) == 0xe0)
	{
		length = 3;
		value = lead & 0x0f;
		minimum = 0x800;
	}
	else if ((lead & 0xf8) == 0xf0)
	{
		length = 4;
		value = lead & 0x07;
		minimum = 0x10000;
	}
	else
		return 0;
	for (int i = 1; i < length; ++i)
	{
		if ((p[i] & 0xc0) != 0x80)
			return 0;
		value = (value << 6) | (p[i] & 0x3f);
	}
	if (value < minimum || value > 0x10ffff || (value >= 0xd800 && value <= 0xdfff))
		return 0;
	out = static_cast<wchar_t>(value);
	return length;
}

// The next token as a base-10 int: fails when no token is left, nothing was parsed,
// characters follow the number or the value is out of range.
bool parseIntToken(wxStringTokenizer& tokens, int& out)
{
	if (!tokens.HasMoreTokens())
		return false;
	const wxString token = tokens.GetNextToken();
	const wchar_t* start = token.wc_str();
	wchar_t* end = nullptr;
	errno = 0;
	const long value = std::wcstol(start, &end, 10);
	if (end == start || *end != 0 || errno == ERANGE || value < INT_MIN || value > INT_MAX)
		return false;
	out = static_cast<int>(value);
	return true;
}

// Two ints from the text: a point or a size; the default stays on failure.
template <typename Pair>
bool textToPair(Pair& out, const wxString& text, const Pair& defvalue, wxChar separator)
{
	out = defvalue;
	wxStringTokenizer tokens(text, wxString(separator));
	int first, second;
	if (!parseIntToken(tokens, first) || !parseIntToken(tokens, second))
		return false;
	out = Pair(first, second);
	return true;
}

} // namespace

wxString FromUtf8(const char* text)
{
	if (!text || !*text)
		return wxString();
	wxString result = wxString::FromUTF8(text);
	if (!result.empty())
		return result;
	// Not valid UTF-8 as a whole: decode what is valid, one U+FFFD per stray byte.
	const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
	while (*p)
	{
		wchar_t ch;
		const int length = utf8SequenceLength(p, ch);
		if (length)
		{
			result += ch;
			p += length;
		}
		else
		{
			result += static_cast<wchar_t>(0xfffd);
			++p;
		}
	}
	return result;
}

wxString Utf8PtrToString(const char* const* text)
{
	return text ? FromUtf8(*text) : wxString();
}

wxCharBuffer stringToCharBuffer(const wxString& text)
{
	return wxCharBuffer(text.mb_str(wxConvLocal));
}

void SplitText(const wxString& text, wxArrayString& out, const wxString& delimiters)
{
	wxStringTokenizer tokens(text, delimiters, wxTOKEN_RET_EMPTY_ALL);
	while (tokens.HasMoreTokens())
		out.Add(tokens.GetNextToken());
}

wxString JoinText(const wxArrayString& entries, const wxString& separator)
{
	wxString result;
	for (const wxString& entry : entries)
	{
		if (entry.empty())
			continue;
		if (!result.empty())
			result += separator;
		result += entry;
	}
	return result;
}

wxString PointToText(const wxPoint& point, const wxChar separator)
{
	wxString text;
	text << point.x << separator << point.y;
	return text;
}

wxString SizeToText(const wxSize& size, const wxChar separator)
{
	return PointToText(wxPoint(size.x, size.y), separator);
}

wxString RectToText(const wxRect& rect, const wxChar separator)
{
	return PointToText(rect.GetPosition(), separator) + separator + SizeToText(rect.GetSize(), separator);
}

bool TextToPoint(wxPoint& out, const wxString& text, const wxPoint& defvalue, const wxChar separator)
{
	return textToPair(out, text, defvalue, separator);
}

bool TextToPoint(wxSize& out, const wxString& text, const wxSize& defvalue, const wxChar separator)
{
	return textToPair(out, text, defvalue, separator);
}

bool TextToRect(wxRect& out, const wxString& text, const wxRect& defvalue, const wxChar separator)
{
	out = defvalue;
	wxStringTokenizer tokens(text, wxString(separator));
	int x, y, width, height;
	if (!parseIntToken(tokens, x) || !parseIntToken(tokens, y) || !parseIntToken(tokens, width) || !parseIntToken(tokens, height))
		return false;
	out = wxRect(x, y, width, height);
	return true;
}

bool ParseAssignment(const wxString& line, wxString& lvalue, wxString& rvalue)
{
	if (line.StartsWith(L"--") || line.StartsWith(L"//") || line.StartsWith(L";"))
		return false;
	const size_t eq = line.find(L'=');
	if (eq == wxString::npos)
	{
		lvalue = line;
		rvalue.clear();
	}
	else
	{
		lvalue = line.substr(0, eq);
		rvalue = line.substr(eq + 1);
	}
	lvalue.Trim(true).Trim(false);
	rvalue.Trim(true).Trim(false);
	return true;
}

ParsedAssignment::ParsedAssignment(const wxString& line)
	: notComment(ParseAssignment(line, lvalue, rvalue))
{
}

void ReadTextLine(LineReader& reader, wxInputStream& stream, wxString& out)
{
	std::string& bytes = reader.bytes;
	bytes.clear();
	bool highBytes = false;
	for (;;)
	{
		const int c = stream.GetC();
		if (c == wxEOF || c == '\n' || c == 0)
			break;
		if (c == '\r')
		{
			const int next = stream.GetC();
			if (next != wxEOF && next != '\n' && next != 0)
				stream.Ungetch(static_cast<char>(next));
			break;
		}
		highBytes |= (c >= 0x80);
		bytes += static_cast<char>(c);
	}

	if (!highBytes)
	{
		out = wxString::From8BitData(bytes.data(), bytes.size());
		return;
	}
	out = wxString::FromUTF8(bytes.data(), bytes.size());
	// Not UTF-8 (Latin-1 or Shift-JIS patch and database lines): keep every byte as one
	// character, so the text survives and To8BitData gives the bytes back.
	if (out.empty())
		out = wxString::From8BitData(bytes.data(), bytes.size());
}

void OpenInBrowser(const wxString& text)
{
	wxLaunchDefaultBrowser(text.Contains(L"://") ? text : L"file://" + text);
}

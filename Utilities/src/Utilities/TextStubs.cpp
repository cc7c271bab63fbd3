// Stand-ins for the text, translation and memory-copy helpers until their real
// implementations arrive.
#include "Utilities/TextStubs.h"

#include <cstring>
#include <wx/intl.h>

// Length of the valid UTF-8 sequence at p (1 to 4), or 0 when it is not one.
static int Utf8SequenceLength(const unsigned char* p, wchar_t& out)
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
		const int length = Utf8SequenceLength(p, ch);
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

wxString TranslateText(const char* text)
{
	const wxString english = FromUtf8(text);
	wxLocale* locale = wxGetLocale();
	return locale ? wxString(locale->GetString(english)) : english;
}

wxString TranslateToString(const char* text)
{
	return text ? TranslateText(text) : wxString();
}

void FastMemCopy(void* dest, const void* src, std::size_t size)
{
	if (size)
		std::memcpy(dest, src, size);
}

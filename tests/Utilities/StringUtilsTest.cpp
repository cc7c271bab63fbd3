// Splitting, joining, point and rectangle texts, the assignment parser and the line
// reader (checked against iconv's decoding where text is not plain ASCII).
#include "Utilities/StringUtils.h"

#include <gtest/gtest.h>
#include <iconv.h>
#include <string>
#include <vector>
#include <wx/mstream.h>

namespace
{

wxArrayString array(std::initializer_list<const wchar_t*> entries)
{
	wxArrayString out;
	for (const wchar_t* e : entries)
		out.Add(e);
	return out;
}

// The bytes decoded by iconv, for comparison with our own decoding.
wxString iconvDecode(const std::string& bytes, const char* encoding)
{
	iconv_t cd = iconv_open("WCHAR_T", encoding);
	EXPECT_NE(cd, reinterpret_cast<iconv_t>(-1));
	std::vector<wchar_t> out(bytes.size() + 1);
	char* in = const_cast<char*>(bytes.data());
	size_t inLeft = bytes.size();
	char* outPtr = reinterpret_cast<char*>(out.data());
	size_t outLeft = out.size() * sizeof(wchar_t);
	EXPECT_NE(iconv(cd, &in, &inLeft, &outPtr, &outLeft), static_cast<size_t>(-1));
	iconv_close(cd);
	return wxString(out.data(), (out.size() * sizeof(wchar_t) - outLeft) / sizeof(wchar_t));
}

// Every line of the bytes, read until the stream reports its end.
std::vector<wxString> readLines(const std::string& bytes)
{
	wxMemoryInputStream stream(bytes.data(), bytes.size());
	LineReader reader;
	std::vector<wxString> lines;
	while (!stream.Eof() && lines.size() < 20)
	{
		wxString line;
		ReadTextLine(reader, stream, line);
		lines.push_back(line);
	}
	return lines;
}

} // namespace

TEST(StringUtilsTest, JoinTextSkipsEmptyEntries)
{
	EXPECT_EQ(JoinText(array({L"a", L"", L"b"}), L","), L"a,b");
	EXPECT_EQ(JoinText(array({L"", L""}), L","), L"");
	EXPECT_EQ(JoinText(array({L"", L"x", L"", L"y", L""}), L" | "), L"x | y");
	EXPECT_EQ(JoinText(wxArrayString(), L","), L"");
}

TEST(StringUtilsTest, SplitTextKeepsEmptyTokens)
{
	wxArrayString out = array({L"kept"});
	SplitText(L"a,,b,", out, L",");
	EXPECT_EQ(out, array({L"kept", L"a", L"", L"b", L""}));

	wxArrayString multi;
	SplitText(L"x;y,z", multi, L",;");
	EXPECT_EQ(multi, array({L"x", L"y", L"z"}));
}

TEST(StringUtilsTest, PointsSizesAndRectanglesAsText)
{
	EXPECT_EQ(PointToText(wxPoint(3, -4)), L"3,-4");
	EXPECT_EQ(SizeToText(wxSize(640, 480), L'x'), L"640x480");
	EXPECT_EQ(RectToText(wxRect(1, 2, 3, 4)), L"1,2,3,4");

	const wxPoint def(-1, -2);
	const struct
	{
		const wchar_t* text;
		bool ok;
		wxPoint expected;
	} cases[] = {
		{L"10,20", true, wxPoint(10, 20)},
		{L"-5,-6", true, wxPoint(-5, -6)},
		{L"10,20,30", true, wxPoint(10, 20)}, // the rest is ignored
		{L"10,x", false, def},
		{L"10", false, def},
		{L"10,,20", false, def}, // the second token is empty
		{L"10 ,20", false, def}, // characters after the number
		{L"", false, def},
		{L"99999999999,1", false, def}, // beyond an int
		{L"2147483647,-2147483648", true, wxPoint(2147483647, -2147483647 - 1)},
	};
	for (const auto& c : cases)
	{
		wxPoint out(7, 7);
		EXPECT_EQ(TextToPoint(out, c.text, def), c.ok) << c.text;
		EXPECT_EQ(out, c.expected) << c.text;
	}

	wxSize size;
	EXPECT_TRUE(TextToPoint(size, L"800x600", wxSize(1, 1), L'x'));
	EXPECT_EQ(size, wxSize(800, 600));

	wxRect rect;
	EXPECT_TRUE(TextToRect(rect, RectToText(wxRect(-1, 2, 300, 400)), wxRect()));
	EXPECT_EQ(rect, wxRect(-1, 2, 300, 400));
	EXPECT_FALSE(TextToRect(rect, L"1,2,3", wxRect(9, 9, 9, 9)));
	EXPECT_EQ(rect, wxRect(9, 9, 9, 9));
}

TEST(StringUtilsTest, ParseAssignmentSplitsAtTheFirstEqualsSign)
{
	const struct
	{
		const wchar_t* line;
		bool notComment;
		const wchar_t* lvalue;
		const wchar_t* rvalue;
	} cases[] = {
		{L"Name = Value ", true, L"Name", L"Value"},
		{L"\tkey=a=b\t", true, L"key", L"a=b"},
		{L"alone", true, L"alone", L""},
		{L"=v", true, L"", L"v"},
		{L" ;not=comment", true, L";not", L"comment"}, // white space before the sign
		{L";x=1", false, L"untouched", L"untouched"},
		{L"--x=1", false, L"untouched", L"untouched"},
		{L"//x=1", false, L"untouched", L"untouched"},
		{L"-x=1", true, L"-x", L"1"},
	};
	for (const auto& c : cases)
	{
		wxString lvalue = L"untouched";
		wxString rvalue = L"untouched";
		EXPECT_EQ(ParseAssignment(c.line, lvalue, rvalue), c.notComment) << c.line;
		EXPECT_EQ(lvalue, c.lvalue) << c.line;
		EXPECT_EQ(rvalue, c.rvalue) << c.line;

		const ParsedAssignment parsed(c.line);
		EXPECT_EQ(parsed.notComment, c.notComment);
		EXPECT_EQ(parsed.lvalue, c.notComment ? c.lvalue : L"");
		EXPECT_EQ(parsed.rvalue, c.notComment ? c.rvalue : L"");
	}
}

TEST(StringUtilsTest, ReadTextLineEndsLinesAtEveryLineEnd)
{
	typedef std::vector<wxString> Lines;
	const struct
	{
		std::string bytes;
		Lines lines;
	} cases[] = {
		{"a\r\nb", {L"a", L"b"}},
		{"a\rb", {L"a", L"b"}},
		{"a\nb\n", {L"a", L"b", L""}},
		{std::string("a\r\0b", 4), {L"a", L"b"}}, // the NUL after CR belongs to the line end
		{std::string("a\0b", 3), {L"a", L"b"}},
		{"a\r", {L"a"}}, // CR at the end of the stream
		{"a\r\r\nb", {L"a", L"", L"b"}},
		{"", {L""}},
	};
	for (const auto& c : cases)
		EXPECT_EQ(readLines(c.bytes), c.lines) << c.bytes;
}

TEST(StringUtilsTest, ReadTextLineDecodesUtf8AndKeepsOtherBytes)
{
	const std::string utf8 = "Caf\xc3\xa9 \xe6\x97\xa5\xe6\x9c\xac";
	EXPECT_EQ(readLines(utf8 + "\n"), (std::vector<wxString>{iconvDecode(utf8, "UTF-8"), L""}));

	// Latin-1 and Shift-JIS lines are not UTF-8: every byte stays as one character.
	const std::string latin1 = "caf\xe9 na\xefve";
	const std::vector<wxString> lines = readLines(latin1 + "\r\n\x82\xa0\x82\xa2=1");
	ASSERT_EQ(lines.size(), 2u);
	EXPECT_EQ(lines[0], iconvDecode(latin1, "ISO-8859-1"));
	EXPECT_EQ(std::string(lines[1].To8BitData()), "\x82\xa0\x82\xa2=1");
}

TEST(StringUtilsTest, FromUtf8DecodesWithoutLosingTheText)
{
	const char* text = "\xc2\xbd of \xe2\x82\xac";
	EXPECT_EQ(FromUtf8(text), iconvDecode(text, "UTF-8"));
	EXPECT_EQ(Utf8PtrToString(&text), iconvDecode(text, "UTF-8"));
	EXPECT_EQ(Utf8PtrToString(nullptr), L"");
	EXPECT_EQ(FromUtf8(nullptr), L"");
	// A stray byte costs one replacement character, not the whole text.
	EXPECT_EQ(FromUtf8("ab\xff" "cd"), L"ab\xfffd" L"cd");
}

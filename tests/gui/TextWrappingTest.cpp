// Word wrapping against a window whose text extent is fixed per character, so every expected
// line is worked out by hand; then the same routine with a real font, the tool-tip width, and
// the wrapping labels' width, disabled painting and height in lines.
#include "GuiHarness.h"

#include "gui/DialogHelpers.h"
#include "gui/TextWrapping.h"

#include "Watchdog.h"

#include <gtest/gtest.h>

#include <wx/frame.h>
#include <wx/image.h>
#include <wx/sizer.h>
#include <wx/tokenzr.h>

namespace
{
	// Every character measures `pixels` wide, so a line of n characters is n x pixels.
	template <typename Base>
	class FixedExtent : public Base
	{
	public:
		using Base::Base;
		int pixels = 10;

	protected:
		void DoGetTextExtent(const wxString& text, int* x, int* y, int* descent, int* leading,
			const wxFont* font) const override
		{
			if (x)
				*x = static_cast<int>(text.length()) * pixels;
			if (y)
				*y = 10;
			if (descent)
				*descent = 0;
			if (leading)
				*leading = 0;
		}
	};

	class LineRecorder : public TextWrapperBase
	{
	public:
		using TextWrapperBase::TextWrapperBase;
		void OnOutputLine(const wxString& line) override { lines.push_back(line.utf8_string()); }
		void OnNewLine() override { ++newLines; }

		std::vector<std::string> lines;
		int newLines = 0;
	};

	class TextWrappingTest : public ::testing::Test
	{
	protected:
		void TearDown() override
		{
			appDisplaySize = savedDisplaySize;
			frame->Destroy();
		}

		wxSize (*savedDisplaySize)() = appDisplaySize;
		wxFrame* frame = new wxFrame(nullptr, wxID_ANY, L"wrapping");
		FixedExtent<wxWindow>* measure = new FixedExtent<wxWindow>(frame, wxID_ANY);
		Watchdog watchdog{60, "text wrapping test"};
	};

	const std::string indent18(18, ' ');
}

TEST_F(TextWrappingTest, WrapsAtBlanksCommasAndSlashesAndKeepsLineFeeds)
{
	struct Case
	{
		const char* name;
		const char* text;
		bool indented;
		int width;
		std::vector<std::string> lines;
	};
	const Case cases[] = {
		// "one two" is 70 pixels; the blank after it makes 80.
		{"ThirdWordOnTheSecondLine", "one two six", false, 75, {"one two", "six"}},
		{"LineFeedsOnlyAtANegativeWidth", "first line of text\nsecond", false, -1, {"first line of text", "second"}},
		{"ATrailingLineFeedGivesAnEmptyLastLine", "ends here\n", false, -1, {"ends here", ""}},
		{"ALineFeedInsideTheTextAtAWidth", "ab cd\nef", false, 1000, {"ab cd", "ef"}},
		// 25 characters fit in 250 pixels; a continuation line starts with 18 blanks, so
		// only "ffff" fits beside them; after the line feed no indent.
		{"TheIndentFollowsWidthBreaksOnly", "aaaa bbbb cccc dddd eeee ffff gggg\nhhhh iiii", true, 250,
			{"aaaa bbbb cccc dddd eeee", indent18 + "ffff", indent18 + "gggg", "hhhh iiii"}},
		{"AnOverlongWordStaysWhole", "abcdefghijklmnop", false, 50, {"abcdefghijklmnop"}},
		{"AnOverlongWordAfterABreakGetsItsOwnLine", "ab abcdefghijkl", false, 50, {"ab", "abcdefghijkl"}},
		// "red,g" is 50 pixels (not more than the width), "red,gr" 60.
		{"ACommaBreaks", "red,green", false, 50, {"red", "green"}},
		{"ASlashBreaks", "and/or/not", false, 40, {"and", "or", "not"}},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.name);
		LineRecorder sink(c.indented ? wxString(indent18) : wxString());
		WrapText(wxString::FromUTF8(c.text), sink, *measure, c.width);
		EXPECT_EQ(sink.lines, c.lines);
		EXPECT_EQ(sink.lineCount, static_cast<int>(c.lines.size()));
		EXPECT_EQ(sink.newLines, static_cast<int>(c.lines.size()) - 1);
	}
}

TEST_F(TextWrappingTest, AStringWrapperJoinsTheLinesAndAnEmptyTextGivesNone)
{
	StringTextWrapper joined;
	WrapText(L"first line\nsecond line", joined, *measure, -1);
	EXPECT_EQ(joined.result, L"first line\nsecond line");

	StringTextWrapper trailing;
	WrapText(L"one two six\n", trailing, *measure, 75);
	EXPECT_EQ(trailing.result, L"one two\nsix\n");

	LineRecorder empty;
	WrapText(wxString(), empty, *measure, 100);
	EXPECT_TRUE(empty.lines.empty());
	EXPECT_EQ(empty.lineCount, 0);
}

TEST_F(TextWrappingTest, WithARealFontEveryLineFitsUnlessItIsOneWord)
{
	const wxString paragraph =
		L"The emulator wraps long explanatory texts itself, measuring every word with the "
		L"font of the control, so that settings pages read the same at any width; "
		L"an extraordinarily-long-hyphenated-word-without-any-blank stays whole.";
	for (int width : {120, 200, 333})
	{
		SCOPED_TRACE(width);
		StringTextWrapper wrapper;
		WrapText(paragraph, wrapper, *frame, width);
		const wxArrayString lines = wxSplit(wrapper.result, L'\n', L'\0');
		EXPECT_GT(lines.size(), 2u);
		wxString rejoined;
		for (const wxString& line : lines)
		{
			if (line.Find(L' ') != wxNOT_FOUND) // more than one word
			{
				EXPECT_LE(frame->GetTextExtent(line).x, width) << line.utf8_string();
			}
			if (!rejoined.empty())
				rejoined += L' ';
			rejoined += line;
		}
		// Only the blank (or comma) at each break is dropped.
		wxString expected = paragraph;
		expected.Replace(L",", L"");
		rejoined.Replace(L",", L"");
		EXPECT_EQ(rejoined, expected);
	}
}

TEST_F(TextWrappingTest, ToolTipsWrapAt600PixelsOrThreeQuartersOfANarrowDisplay)
{
	wxString text;
	for (int i = 0; i < 20; ++i)
		text += L"aaaa ";
	struct Case
	{
		int displayWidth;
		int wordsOnTheFirstLine;
	};
	// 600 pixels hold twelve words of five characters less the last blank (590); 0.75 x 640
	// = 480 holds nine (440, and a tenth word would reach 490).
	for (const Case c : {Case{1024, 12}, Case{1600, 12}, Case{640, 9}})
	{
		SCOPED_TRACE(c.displayWidth);
		static int displayWidth;
		displayWidth = c.displayWidth;
		appDisplaySize = [] { return wxSize(displayWidth, 768); };
		const wxString wrapped = WrapToolTipText(measure, text);
		const wxString first = wrapped.BeforeFirst(L'\n');
		EXPECT_EQ(static_cast<int>(wxSplit(first, L' ', L'\0').size()), c.wordsOnTheFirstLine);
	}
	EXPECT_EQ(WrapToolTipText(nullptr, text), text);
}

TEST_F(TextWrappingTest, AHeadingInAParentlessDialogWrapsAtItsMinimumWidthLessTheMargins)
{
	// 460 - 8 for the dialog one level up, less 2 x 0.08 of that (72) and 2 x 4: 372 pixels.
	wxDialogWithHelpers dialog(nullptr, L"heading", DialogStyleOptions().MinWidth(460));
	auto* heading = new FixedExtent<WrappedHeading>(&dialog, wxString());
	heading->pixels = 1;
	heading->SetLabel(L"x");
	const int oneLine = heading->GetBestSize().y;
	heading->SetLabel(wxString(L'x', 370) + L" y"); // 372 pixels
	EXPECT_EQ(heading->GetBestSize().y, oneLine);
	heading->SetLabel(wxString(L'x', 371) + L" y"); // 373 pixels
	EXPECT_GT(heading->GetBestSize().y, oneLine);
}

TEST_F(TextWrappingTest, ADisabledLabelPaintsLightGreyAndRepaintsWhenEnabled)
{
	auto* sizer = new wxBoxSizer(wxVERTICAL);
	auto* label = new WrappedLabel(frame, L"MMMM IIII HHHH", wxALIGN_CENTER_HORIZONTAL);
	wxFont big = label->GetFont();
	big.SetPointSize(20);
	big.SetWeight(wxFONTWEIGHT_BOLD);
	label->SetFont(big);
	sizer->Add(label, wxSizerFlags(1).Expand());
	frame->SetSizer(sizer);
	frame->SetSize(400, 120);
	label->Enable(false);
	frame->Show();
	ASSERT_TRUE(PumpUntil([&] { return label->IsShownOnScreen() && label->GetSize().x > 300; }));

	// Light grey (192, 192, 192) where the glyphs cover whole pixels; nothing darker.
	auto countPixels = [](const wxImage& image, auto test) {
		int count = 0;
		const unsigned char* p = image.GetData();
		for (int i = 0; i < image.GetWidth() * image.GetHeight(); ++i, p += 3)
			if (test(p[0], p[1], p[2]))
				++count;
		return count;
	};
	auto lightGrey = [](int r, int g, int b) { return r == 192 && g == 192 && b == 192; };
	auto dark = [](int r, int g, int b) { return r < 100 && g < 100 && b < 100; };

	const wxImage disabled = CaptureWindow(*label);
	SaveScreenshot(disabled, "WrappedLabelDisabled");
	EXPECT_FALSE(IsBlank(disabled));
	EXPECT_GT(countPixels(disabled, lightGrey), 20);
	EXPECT_EQ(countPixels(disabled, dark), 0);

	label->Enable(true);
	const wxImage enabled = CaptureWindow(*label);
	SaveScreenshot(enabled, "WrappedLabelEnabled");
	EXPECT_GT(countPixels(enabled, dark), 20);
	EXPECT_EQ(countPixels(enabled, lightGrey), 0);
}

TEST_F(TextWrappingTest, HeightInLinesSetsTheMinimumHeightAndKeepsTheMinimumWidth)
{
	auto* label = new WrappedLabel(frame, L"three lines high");
	label->SetMinSize(wxSize(123, -1));
	label->SetHeightInLines(3);
	EXPECT_EQ(label->GetMinSize(), wxSize(123, 3 * GetLineHeight(label) + 2));
	EXPECT_GT(GetLineHeight(label), 1);
	EXPECT_EQ(GetLineHeight(nullptr), 0);
}

// Assertion reports: the lines of the stack dump (synthetic frames and the test's own live
// stack), the dialog's text, the answers Yes, No, Ignore and the close box, an assertion on a
// worker waiting for the GUI thread, and the report on the console.
#include "GuiHarness.h"

#include "gui/AppAssert.h"
#include "gui/MessageBoxes.h"

#include "ConsoleCapture.h"
#include "Watchdog.h"

#include <gtest/gtest.h>

#include <wx/image.h>
#include <wx/textctrl.h>

#include <atomic>
#include <regex>
#include <thread>

namespace
{
	// A frame record as the walker would hand it over, without asking the process.
	class SyntheticFrame : public wxStackFrame
	{
	public:
		SyntheticFrame(size_t level, void* address, const wxString& name, const wxString& file, size_t line)
			: wxStackFrame(level, address)
		{
			m_name = name;
			m_filename = file;
			m_line = line;
		}

	protected:
		void OnGetName() override {}
		void OnGetLocation() override {}
	};

	struct Shown
	{
		std::string title;
		std::string heading;
		std::string trace;
	};

	// What the assertion dialog showed, answered with the given id.
	Shown Inspect(wxDialog& dialog)
	{
		Shown shown{dialog.GetTitle().utf8_string(), std::string(), std::string()};
		for (wxWindow* child : dialog.GetChildren())
		{
			if (shown.heading.empty() && dynamic_cast<WrappedLabel*>(child))
				shown.heading = child->GetLabel().utf8_string();
			if (auto* text = dynamic_cast<wxTextCtrl*>(child))
				shown.trace = text->GetValue().utf8_string();
		}
		return shown;
	}

	const AssertionInfo withCondition = {L"/src/orvex/gui/Thing.cpp", "DoThing", L"count == 2", 77};

	// Stands where the assertion handler stands: the dump leaves this frame out.
	__attribute__((noinline)) wxString TraceAsTheHandlerTakesIt()
	{
		wxString trace = GetStackTraceText();
		asm volatile("" ::: "memory"); // no tail call, so this frame stays on the stack
		return trace;
	}

	class AppAssertTest : public ::testing::Test
	{
	protected:
		void SetUp() override { assertionsSuppressed = false; }
		void TearDown() override { assertionsSuppressed = false; }
	};
}

TEST(StackDumpTest, FramesAreListedWithNameOrAddressAndTheShortenedLocation)
{
	struct Case
	{
		const char* what;
		SyntheticFrame frame;
		std::string line;
	};
	const Case cases[] = {
		{"no name", SyntheticFrame(3, reinterpret_cast<void*>(0x1234), L"", L"", 0),
			"[03] 0x1234" + std::string(44 - 6, ' ') + " \n"},
		{"name and location", SyntheticFrame(12, nullptr, L"Namespace::Function(int)", L"/a/b/c/file.cpp", 12),
			"[12] Namespace::Function(int)" + std::string(44 - 24, ' ') + " /c/file.cpp:12\n"},
		{"deep path", SyntheticFrame(0, nullptr, L"f", L"/a/b/c/d/file.cpp", 7), "[00] f" + std::string(43, ' ') + " /c/d/file.cpp:7\n"},
	};
	for (const Case& c : cases)
		EXPECT_EQ(StackDumpWalker::FormatFrame(c.frame).utf8_string(), c.line) << c.what;

	// The walker's own frames are skipped (with the caller's, in an optimised build, where the
	// walk takes one frame fewer): the test's body is among the first two.
	const std::string live = TraceAsTheHandlerTakesIt().utf8_string();
	const size_t body = live.find("] StackDumpTest_FramesAreListedWithNameOrAddressAndTheShortenedLocation_Test::TestBody()");
	ASSERT_NE(body, std::string::npos) << live;
	EXPECT_TRUE(body == 3 || live.substr(body - 3, 3) == "[01") << live;
	EXPECT_EQ(live.find("wxStackWalker"), std::string::npos) << live;
	const std::regex lineForm(R"(\[\d\d\] .{44,} .*)");
	size_t lines = 0;
	for (size_t start = 0, end; (end = live.find('\n', start)) != std::string::npos; start = end + 1, ++lines)
		EXPECT_TRUE(std::regex_match(live.substr(start, end - start), lineForm)) << live.substr(start, end - start);
	EXPECT_GT(lines, 3u);
	// The dump machinery itself is skipped.
	EXPECT_EQ(live.find("GetStackTraceText"), std::string::npos) << live;
}

TEST_F(AppAssertTest, TheDialogShowsTheMessageElseTheConditionAndTheTrace)
{
	struct Case
	{
		const char* message;
		const AssertionInfo info;
		const char* heading;
	};
	const Case cases[] = {
		{"the count went wrong", withCondition, "Assertion failed: the count went wrong"},
		{"", withCondition, "Assertion failed: count == 2"},
		{"", {L"/src/orvex/gui/Thing.cpp", "DoThing", nullptr, 78}, "Assertion failed: "},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.heading);
		Shown shown;
		bool blank = true;
		ModalInspector inspector([&](wxDialog& dialog) {
			shown = Inspect(dialog);
			const wxImage shot = CaptureWindow(dialog);
			SaveScreenshot(shot, "AssertionDialog");
			blank = IsBlank(shot);
			return wxID_NO;
		});
		EXPECT_FALSE(AppAssertHandler(c.info, wxString::FromUTF8(c.message)));
		EXPECT_EQ(shown.heading, c.heading);
		EXPECT_EQ(shown.title, "Assertion Failure - " + GetAppDisplayName().utf8_string());
		EXPECT_EQ(shown.trace.rfind(c.info.FormatReport(wxString::FromUTF8(c.message)).utf8_string() + "\nStacktrace:\n[", 0), 0u)
			<< shown.trace;
		EXPECT_FALSE(blank);
	}
}

TEST_F(AppAssertTest, TheAnswerDecidesTheBreakAndIgnoreSilencesLaterAssertions)
{
	struct Step
	{
		const char* what;
		int answer;
		bool result;
	};
	// The close box gives the library's Cancel: no break, nothing suppressed.
	const Step steps[] = {{"Yes", wxID_YES, true}, {"No", wxID_NO, false}, {"close box", wxID_CANCEL, false},
		{"No again", wxID_NO, false}, {"Ignore", wxID_IGNORE, false}};
	int asked = 0;
	for (const Step& step : steps)
	{
		SCOPED_TRACE(step.what);
		ModalInspector inspector([&](wxDialog&) { return step.answer; });
		// Only the Cancel of the close box has no button here: it ends the dialog directly.
		EXPECT_EQ(AppAssertHandler(withCondition, wxString()), step.result);
		asked += inspector.Count();
	}
	EXPECT_EQ(asked, 5) << "every answer but Ignore asks again next time";

	ConsoleCapture console;
	ModalAnswerer answerer({wxID_YES});
	EXPECT_FALSE(AppAssertHandler(withCondition, L"after ignore"));
	EXPECT_TRUE(answerer.Dialogs().empty());
	EXPECT_TRUE(console.Lines().empty()) << "no report either";
}

TEST_F(AppAssertTest, AnAssertionOnAWorkerWaitsForTheAnswerAndIsReportedOnTheConsole)
{
	ConsoleCapture console;
	std::string shownOn;
	ModalInspector inspector([&](wxDialog& dialog) {
		shownOn = Inspect(dialog).heading;
		return wxID_YES;
	});
	Watchdog watchdog(60, "assertion on a worker");
	std::atomic<bool> done{false};
	bool result = false;
	std::string report; // it names the worker's thread
	std::thread worker([&] {
		report = withCondition.FormatReport(L"from the worker").utf8_string();
		result = AppAssertHandler(withCondition, L"from the worker");
		done = true;
	});
	EXPECT_TRUE(PumpUntil([&] { return done.load(); }, 30000));
	worker.join();
	EXPECT_TRUE(result);
	EXPECT_EQ(shownOn, "Assertion failed: from the worker");

	EXPECT_EQ(console.ColorOf(report), Color_Error);
	const std::vector<std::string> lines = console.Lines();
	ASSERT_EQ(lines.size(), 2u);
	EXPECT_EQ(lines[1].rfind("[00] ", 0), 0u) << lines[1];
	EXPECT_NE(console.ColorOf(lines[1]), Color_Error);
}

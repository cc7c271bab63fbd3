// The console print family: indentation, colours and their restoration, line ends,
// developer prints, guest text, the log-file line ends and writer installation while
// other threads print.
#include "Utilities/Console.h"

#include "Utilities/LogSources.h"
#include "Utilities/LogWriters.h"
#include "TestSupport.h"

#include <atomic>
#include <cstdio>
#include <gtest/gtest.h>
#include <string>
#include <thread>

namespace
{
	class ConsoleTest : public ::testing::Test
	{
	protected:
		void TearDown() override
		{
			// Indent and colour belong to the thread, and the tests share one thread, so a value
			// left behind would change the output of the next test.
			ConsoleThreadIndent = 0;
			ConsoleThreadColor = Color_Default;
			DevelLogEnabled = false;
		}
	};

	// Formats through a stack of nested scopes on a fresh thread (fresh colour and indent).
	template <typename Fn>
	void OnFreshThread(Fn fn)
	{
		// The join makes the thread's results visible to the caller, so fn may write to captured
		// locals. The watchdog covers a thread that does not end.
		Watchdog watchdog(30, "the printing thread");
		std::thread(fn).join();
	}
}

TEST_F(ConsoleTest, LinesGetThreadIndentPlusBaseIndent)
{
	// The tabs are the sum of both indents and go at the start and after each line feed, even a
	// final one: "end\n" with indent 1 becomes tab, "end", line feed, tab. An empty text still
	// gets its tabs.
	const struct
	{
		int threadIndent;
		int baseIndent;
		const char* text;
		const wchar_t* expected;
	} cases[] = {
		{0, 0, "a\nb", L"a\nb"},
		{2, 1, "a\nb", L"\t\t\ta\n\t\t\tb"},
		{0, 1, "x", L"\tx"},
		{1, 0, "end\n", L"\tend\n\t"},
		{3, 0, "", L"\t\t\t"},
	};
	for (const auto& c : cases)
	{
		CaptureWriter capture(c.baseIndent);
		ConsoleThreadIndent = c.threadIndent;
		ConsoleWriteLine(MainConsole, "%s", c.text);
		ConsoleThreadIndent = 0;
		const std::vector<WriterEvent> lines = capture.EventsOf(WriterEvent::WriteLine);
		ASSERT_EQ(lines.size(), 1u);
		EXPECT_EQ(lines[0].text, c.expected) << "indent " << c.threadIndent << "+" << c.baseIndent;
	}
}

TEST_F(ConsoleTest, IndentGuardAddsForItsScope)
{
	CaptureWriter capture;
	{
		// The guards add up: 1 + 2 = 3 tabs for the first line. Leaving the inner one takes its 2
		// away and 1 tab remains.
		ConsoleIndentGuard outer;
		ConsoleIndentGuard inner(2);
		ConsoleWriteLine(MainConsole, "deep");
		inner.Leave();
		inner.Leave(); // a second Leave changes nothing
		ConsoleWriteLine(MainConsole, "shallow");
	}
	EXPECT_EQ(ConsoleThreadIndent, 0);
	EXPECT_EQ(capture.Lines(), (std::vector<wxString>{L"\t\t\tdeep", L"\tshallow"}));
}

TEST_F(ConsoleTest, ColouredLinesSetAndRestoreTheThreadColour)
{
	CaptureWriter capture;
	// Each coloured print gives three events: set the colour, write the line, set the old colour.
	// Three prints make the nine rows expected below.
	ConsoleError(MainConsole, "bad %d", 1);
	ConsoleWarning(MainConsole, "careful");
	ConsoleWriteLineColored(MainConsole, 3, "three");
	const std::vector<WriterEvent> events = capture.Events();
	const WriterEvent::Kind S = WriterEvent::SetColor, L = WriterEvent::WriteLine;
	const struct
	{
		WriterEvent::Kind kind;
		ConsoleColor color;
		const wchar_t* text;
	} expected[] = {
		{S, Color_Error, L""}, {L, Color_Error, L"bad 1"}, {S, Color_Default, L""},
		{S, Color_Warning, L""}, {L, Color_Warning, L"careful"}, {S, Color_Default, L""},
		{S, 3, L""}, {L, 3, L"three"}, {S, Color_Default, L""},
	};
	// Checked first, because the loop uses the index of events for the expected table as well.
	ASSERT_EQ(events.size(), sizeof(expected) / sizeof(expected[0]));
	for (size_t i = 0; i < events.size(); ++i)
	{
		EXPECT_EQ(events[i].kind, expected[i].kind) << i;
		EXPECT_EQ(events[i].color, expected[i].color) << i;
		EXPECT_EQ(events[i].text, expected[i].text) << i;
	}
	EXPECT_EQ(ConsoleThreadColor, Color_Default);
}

TEST_F(ConsoleTest, SameColourCallsNoSetColor)
{
	CaptureWriter capture;
	ConsoleColorGuard alreadyRed(Color_Error);
	// Drops the colour change made by the guard itself, so that any SetColor seen later comes from
	// the prints.
	capture.Clear();
	ConsoleError(MainConsole, "still red");
	ConsoleErrorW(MainConsole, L"still red");
	EXPECT_TRUE(capture.EventsOf(WriterEvent::SetColor).empty());
	EXPECT_EQ(capture.EventsOf(WriterEvent::WriteLine).size(), 2u);
}

TEST_F(ConsoleTest, ColourMinusOneIsThePlainLine)
{
	CaptureWriter capture;
	// Set directly and not through a guard, so the writer receives no SetColor event. All three
	// prints must then leave the colour at 5.
	ConsoleThreadColor = 5;
	ConsoleWriteLineColored(MainConsole, Color_Current, "same %s", "text");
	ConsoleWriteLineColoredW(MainConsole, Color_Current, L"same %ls", L"text");
	ConsoleWriteLine(MainConsole, "same %s", "text");
	const std::vector<WriterEvent> events = capture.Events();
	ASSERT_EQ(events.size(), 3u);
	for (const WriterEvent& e : events)
	{
		EXPECT_EQ(e.kind, WriterEvent::WriteLine);
		EXPECT_EQ(e.text, L"same text");
		EXPECT_EQ(e.color, 5);
	}
}

TEST_F(ConsoleTest, ColourRestoredWhenTheWriteThrows)
{
	CaptureWriter capture;
	capture.throwOnWrite = true;
	ConsoleThreadColor = 4;
	EXPECT_THROW(ConsoleError(MainConsole, "lost"), std::runtime_error);
	EXPECT_THROW(ConsoleWarningW(MainConsole, L"lost"), std::runtime_error);
	EXPECT_THROW(ConsoleWriteGuestText(L"lost"), std::runtime_error);
	EXPECT_EQ(ConsoleThreadColor, 4);
	// Each failed print still makes two colour calls, the change and the restore, so 3 * 2 = 6.
	// The restores are at the odd positions and must bring back 4, the colour from before, not the
	// default.
	const std::vector<WriterEvent> colours = capture.EventsOf(WriterEvent::SetColor);
	ASSERT_EQ(colours.size(), 6u);
	EXPECT_EQ(colours[1].color, 4);
	EXPECT_EQ(colours[3].color, 4);
	EXPECT_EQ(colours[5].color, 4);
}

TEST_F(ConsoleTest, EveryPrintRoutineReturnsFalse)
{
	CaptureWriter capture;
	EXPECT_FALSE(ConsoleWriteLine(MainConsole, "a"));
	EXPECT_FALSE(ConsoleWriteLineColored(MainConsole, 1, "a"));
	EXPECT_FALSE(ConsoleError(MainConsole, "a"));
	EXPECT_FALSE(ConsoleWarning(MainConsole, "a"));
	EXPECT_FALSE(ConsoleWriteLineW(MainConsole, L"a"));
	EXPECT_FALSE(ConsoleWriteLineColoredW(MainConsole, 1, L"a"));
	EXPECT_FALSE(ConsoleErrorW(MainConsole, L"a"));
	EXPECT_FALSE(ConsoleWarningW(MainConsole, L"a"));
	// Shows that false is the result of prints that did write their line, not a sign of skipped
	// ones.
	EXPECT_EQ(capture.EventsOf(WriterEvent::WriteLine).size(), 8u);
}

TEST_F(ConsoleTest, WideFormatsTakePositionalArguments)
{
	CaptureWriter capture;
	// The format takes its second argument first. The narrow call below shows that both the format
	// and its %s argument are decoded as UTF-8.
	ConsoleWriteLineW(MainConsole, L"%2$ls=%1$d", 42, L"answer");
	ConsoleWriteLine(MainConsole, "caf\xc3\xa9 %s", "\xe2\x82\xac");
	EXPECT_EQ(capture.Lines(), (std::vector<wxString>{L"answer=42", L"caf\u00e9 \u20ac"}));
}

TEST_F(ConsoleTest, InvalidUtf8DecodesLossilyInsteadOfVanishing)
{
	CaptureWriter capture;
	ConsoleWriteLine(MainConsole, "Latin-1 caf\xe9 and \x82\xa0 Shift-JIS");
	// How stray bytes come out is the decoder's business; the line must not be lost.
	const std::vector<wxString> lines = capture.Lines();
	ASSERT_EQ(lines.size(), 1u);
	EXPECT_TRUE(lines[0].StartsWith(L"Latin-1 caf")) << lines[0];
	EXPECT_TRUE(lines[0].EndsWith(L" Shift-JIS")) << lines[0];
	// Strictly longer than the text without its three stray bytes, so something must stand in for
	// them in the line.
	EXPECT_GT(lines[0].length(), wxStrlen(L"Latin-1 caf and  Shift-JIS"));
}

namespace
{
	int evaluations = 0;
	const char* Counted(const char* text)
	{
		// Counts how often a print argument is evaluated, which shows whether a disabled print
		// skips its arguments altogether.
		++evaluations;
		return text;
	}
}

TEST_F(ConsoleTest, DevelopMessagesNeedTheDevelSwitch)
{
	CaptureWriter capture;
	evaluations = 0;
	DevelLogEnabled = false;
	EXPECT_FALSE(DevelWriteLine("%s", Counted("hidden")));
	EXPECT_FALSE(DevelWarning("%s", Counted("hidden")));
	EXPECT_FALSE(DevelErrorW(L"%s", Counted("hidden")));
	EXPECT_EQ(evaluations, 0);
	// Called directly, this print does not go through the Devel family, so DevelConsole itself has
	// to suppress both the line and the colour change.
	ConsoleError(DevelConsole, "direct but hidden");
	EXPECT_TRUE(capture.Events().empty()); // no line, no colour change

	DevelLogEnabled = true;
	EXPECT_FALSE(DevelWriteLine("%s", Counted("shown")));
	EXPECT_EQ(evaluations, 1);
	EXPECT_EQ(capture.Lines(), (std::vector<wxString>{L"shown"}));
}

TEST_F(ConsoleTest, GuestTextIsRawInColourSeven)
{
	CaptureWriter capture;
	// Set to show that guest text ignores it. The percent sign and the line feed pass through as
	// they are, and the kind is Write, not WriteLine.
	ConsoleIndentGuard indent(2);
	ConsoleWriteGuestText(L"100% raw\n");
	const std::vector<WriterEvent> events = capture.Events();
	ASSERT_EQ(events.size(), 3u);
	EXPECT_EQ(events[0].kind, WriterEvent::SetColor);
	EXPECT_EQ(events[0].color, Color_GuestText);
	EXPECT_EQ(events[1].kind, WriterEvent::Write);
	EXPECT_EQ(events[1].text, L"100% raw\n");
	EXPECT_EQ(events[2].color, Color_Default);
}

namespace
{
	struct FakeSource
	{
		std::vector<std::pair<wxString, ConsoleColor>> written;
		// Stores the thread colour at the moment of writing, which is how the test sees that the
		// colour is set around the write and not after it.
		void DoWrite(const wxString& text) { written.push_back({text, ConsoleThreadColor}); }
	};

	void TraceNarrow(FakeSource& source, const char* fmt, ...)
	{
		va_list args;
		va_start(args, fmt);
		// The traced functions take a va_list, so this wrapper turns a variadic call into one. The
		// list must stay open until the call returns.
		TraceLogWriteColored(9, source, fmt, args);
		va_end(args);
	}

	void TraceWide(FakeSource& source, const wchar_t* fmt, ...)
	{
		va_list args;
		va_start(args, fmt);
		TraceLogWriteColoredW(9, source, fmt, args);
		va_end(args);
	}
}

TEST_F(ConsoleTest, TraceLogLinesAreWrittenInTheSourceColour)
{
	CaptureWriter capture;
	FakeSource source;
	TraceNarrow(source, "dma %02x", 0x1f);
	TraceWide(source, L"%ls", L"wide");
	ASSERT_EQ(source.written.size(), 2u);
	EXPECT_EQ(source.written[0].first, L"dma 1f");
	EXPECT_EQ(source.written[0].second, 9);
	EXPECT_EQ(source.written[1].first, L"wide");
	EXPECT_EQ(ConsoleThreadColor, Color_Default);
}

TEST_F(ConsoleTest, LogSourceWideLinesAreWrittenInTheSourceColourOnlyWhileActive)
{
	static const LogSourceDescriptor descriptor = {nullptr, L"Wide", nullptr};
	ConsoleLogSource source(descriptor, 11);
	CaptureWriter capture;
	// The source starts out inactive, so this line must not appear. Once enabled is set, the
	// second call gives the single line that is expected.
	EXPECT_FALSE(LogSourceWriteFormatted(source, L"off %d", 1));
	source.enabled = 1;
	EXPECT_FALSE(LogSourceWriteFormatted(source, L"%ls = %d", L"\u00e9t\u00e9", 2));
	const std::vector<WriterEvent> lines = capture.EventsOf(WriterEvent::WriteLine);
	ASSERT_EQ(lines.size(), 1u);
	EXPECT_EQ(lines[0].text, L"\u00e9t\u00e9 = 2");
	EXPECT_EQ(lines[0].color, 11);
	EXPECT_EQ(ConsoleThreadColor, Color_Default);
}

TEST_F(ConsoleTest, EveryThreadStartsWithColourTwentyAndNoIndent)
{
	// This thread gets unusual values, and the results start at -1, so neither inherited values
	// nor a thread that did nothing could pass the checks.
	ConsoleThreadColor = 3;
	ConsoleThreadIndent = 4;
	int color = -1, indent = -1;
	OnFreshThread([&] {
		color = ConsoleThreadColor;
		indent = ConsoleThreadIndent;
	});
	EXPECT_EQ(color, Color_Default);
	EXPECT_EQ(indent, 0);
}

TEST_F(ConsoleTest, DebuggerWriterWithoutDebuggerDiscardsQuietly)
{
	// The calls that follow go through each kind of output. Apart from the returned false, the
	// test asks just that they finish without a debugger attached.
	InstallConsoleWriter(ConsoleWriter_Debugger);
	EXPECT_FALSE(ConsoleWriteLine(MainConsole, "nobody listens"));
	ConsoleWriteGuestText(L"guest");
	MainConsole->Newline();
	MainConsole->WriteFromStdout(L"stdout");
	MainConsole->SetTitle(L"title");
	MainConsole->SetColor(3);
	DebuggerWrite(L"direct");
}

namespace
{
	std::string ReadBack(std::FILE* file)
	{
		// The stream was last written to, and C requires a flush or a reposition before it may be
		// read. Rewinding also makes the read start at the first byte.
		std::fflush(file);
		std::rewind(file);
		std::string bytes;
		char chunk[256];
		size_t got;
		while ((got = std::fread(chunk, 1, sizeof(chunk), file)) > 0)
			bytes.append(chunk, got);
		return bytes;
	}

	// A private temporary log file for the scope.
	struct TempLogFile
	{
		// tmpfile opens in binary update mode, so CR LF comes back byte for byte, and the file
		// disappears when it is closed. It can return null, which the first test that uses this
		// type checks.
		TempLogFile() { EmuLogFile = std::tmpfile(); }
		~TempLogFile()
		{
			std::fclose(EmuLogFile);
			EmuLogFile = nullptr;
		}
	};
}

TEST_F(ConsoleTest, LogFileWriteMakesBareLineFeedsCrLf)
{
	// A line feed gets a CR unless one stands directly before it. In "x\n\ry" the CR comes after
	// the line feed and does not count, so that expected text should be read with care: the row
	// keeps its input as it is.
	const struct
	{
		const char* text;
		const char* expected;
	} cases[] = {
		{"x\ny", "x\r\ny"},
		{"x\r\ny", "x\r\ny"},
		{"x\ry", "x\ry"},
		{"x\n\ry", "x\n\ry"},
		{"\n\n", "\r\n\r\n"},
		{"", ""},
	};
	for (const auto& c : cases)
	{
		TempLogFile log;
		ASSERT_NE(EmuLogFile, nullptr);
		LogFileWrite(c.text);
		EXPECT_EQ(ReadBack(EmuLogFile), c.expected) << c.text;
	}
	// The last TempLogFile has set EmuLogFile back to null, so this call runs without a file.
	LogFileWrite("no file open: nothing happens");
}

TEST_F(ConsoleTest, FileWriterWritesUtf8LinesWithCrLf)
{
	TempLogFile log;
	InstallConsoleWriter(ConsoleWriter_File);
	ConsoleWriteLine(MainConsole, "one\ntwo");
	// Guest text brings no line end of its own; the CR LF after the euro sign in the expected
	// bytes comes from Newline.
	ConsoleWriteGuestText(L"\u20ac");
	MainConsole->Newline();
	MainConsole->SetTitle(L"Title");
	MainConsole->WriteFromStdout(L"captured\n");
	// The file writer is replaced while the log is still open, so no later print can reach the
	// closed file.
	InstallConsoleWriter(ConsoleWriter_Debugger);
	EXPECT_EQ(ReadBack(EmuLogFile), "one\r\ntwo\r\n\xe2\x82\xac\r\ncaptured\r\n") << "a file has no title";
}

namespace
{
	// Atomic because the writer functions run on several printing threads at once.
	std::atomic<int> linesA(0), linesB(0);
	void CountA(const wxString&) { ++linesA; }
	void CountB(const wxString&) { ++linesB; }
	void NoColor(ConsoleColor) {}
	void NoLine() {}
}

TEST_F(ConsoleTest, InstallingWhileOtherThreadsPrintLosesNoLine)
{
	// The two writers differ in their counter and base indent. Colour changes and bare newlines go
	// to empty functions, so just the text calls are counted.
	const ConsoleWriter writerA = {CountA, CountA, NoColor, CountA, NoLine, CountA, 0};
	const ConsoleWriter writerB = {CountB, CountB, NoColor, CountB, NoLine, CountB, 1};
	linesA = linesB = 0;
	InstallConsoleWriter(writerA);
	const int threads = 4, perThread = 2000;
	{
		Watchdog watchdog(60, "the printing threads");
		std::atomic<bool> go(false);
		std::vector<std::thread> printers;
		for (int t = 0; t < threads; ++t)
			printers.emplace_back([&] {
				// The printers wait here until all of them exist, so that their prints overlap
				// with the installs below.
				while (!go)
					std::this_thread::yield();
				for (int i = 0; i < perThread; ++i)
					ConsoleError(MainConsole, "line %d", i);
			});
		go = true;
		// Even turns install writerB and odd ones writerA, so the loop ends at i = 1999 with
		// writerA in place while printers may still be running.
		for (int i = 0; i < 2000; ++i)
			InstallConsoleWriter(i & 1 ? writerA : writerB);
		for (std::thread& t : printers)
			t.join();
	}
	InstallConsoleWriter(ConsoleWriter_Debugger);
	// Each print must reach exactly one of the writers: 4 * 2000 = 8000 in total. How the lines
	// divide between them depends on timing. The sum is read after the joins, when the counters no
	// longer change.
	EXPECT_EQ(linesA + linesB, threads * perThread);
}

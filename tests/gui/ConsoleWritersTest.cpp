// The application's console writers (log file, log window, both, neither), the GUI library's
// log forwarded into the console, and the capture of standard output and standard error. The
// capture runs in child processes where it would take the test's own report stream.
#include "GuiHarness.h"
#include "LogWindowHarness.h"

#include "TempDir.h"
#include "Watchdog.h"
#include "gui/ConsoleWriters.h"
#include "gui/StdioRedirect.h"
#include "Utilities/LogWriters.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <functional>
#include <mutex>
#include <sstream>
#include <thread>
#include <vector>

namespace
{
	// What reached the console: one entry per writer call.
	struct Written
	{
		char kind; // 'W' write, 'L' line, 'S' from standard output, 'N' newline, 'T' title
		wxString text;
		// Taken from ConsoleThreadColor during the call, which is how the tests tell standard
		// output from standard error.
		ConsoleColor color;
	};

	std::mutex recordLock;
	// Guarded by recordLock, since the capture's reader threads add entries while a test polls.
	std::vector<Written> recorded;
	// A captured text containing this makes the console fail.
	wxString failOn;

	void Record(char kind, const wxString& text)
	{
		std::lock_guard<std::mutex> lock(recordLock);
		recorded.push_back(Written{kind, text, ConsoleThreadColor});
	}

	void RecordWrite(const wxString& text) { Record('W', text); }
	void RecordLine(const wxString& text) { Record('L', text); }
	// Records nothing, because each entry already carries its colour.
	void RecordColor(ConsoleColor) {}
	void RecordFromStdout(const wxString& text)
	{
		// Throws before recording, so a refused text leaves no 'S' entry behind.
		if (!failOn.empty() && text.Contains(failOn))
			throw Exception::RuntimeError().SetMessages("The console refused the text.");
		Record('S', text);
	}
	void RecordNewline() { Record('N', wxString()); }
	void RecordTitle(const wxString& text) { Record('T', text); }

	const ConsoleWriter recordingWriter = {RecordWrite, RecordLine, RecordColor, RecordFromStdout, RecordNewline, RecordTitle, 0};

	// Returns a copy, so callers can walk it without the lock while more entries arrive.
	std::vector<Written> Recorded()
	{
		std::lock_guard<std::mutex> lock(recordLock);
		return recorded;
	}

	// Everything captured from the standard streams in the colour, in order.
	wxString CapturedIn(ConsoleColor color)
	{
		// Joining the entries hides where the reader cut the text, so tests can compare the whole
		// without knowing the chunks.
		wxString text;
		for (const Written& entry : Recorded())
			if (entry.kind == 'S' && entry.color == color)
				text += entry.text;
		return text;
	}

	// Sleeps between checks and handles no GUI events, unlike PumpUntil, so it suits conditions
	// that another thread fulfils. Callers may ignore a timeout where the comparison that follows
	// fails anyway.
	bool WaitFor(const std::function<bool()>& condition, int ms = 5000)
	{
		const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
		while (!condition())
		{
			if (std::chrono::steady_clock::now() > end)
				return false;
			std::this_thread::sleep_for(std::chrono::milliseconds(2));
		}
		return true;
	}

	// Runs the body in a child process and returns its report. The child's standard streams
	// are its own to capture; a hang ends it by alarm.
	std::string InChild(const std::function<std::string()>& body)
	{
		int report[2];
		EXPECT_EQ(0, pipe(report));
		// The child inherits the unwritten stdio buffers, so text left in them could come out
		// twice, once from each process.
		std::fflush(stdout);
		std::fflush(stderr);
		const pid_t pid = fork();
		if (pid == 0)
		{
			close(report[0]);
			// SIGALRM ends the process unless it is handled, and the parent then reports the
			// signal.
			alarm(60);
			{
				std::lock_guard<std::mutex> lock(recordLock);
				// The fork copied whatever earlier tests had recorded.
				recorded.clear();
			}
			InstallConsoleWriter(recordingWriter);
			std::string text;
			try
			{
				text = body();
			}
			catch (const Exception::BaseException& ex)
			{
				text = "error: " + ex.FormatDiagnostic().utf8_string();
			}
			// A pipe may take fewer bytes than offered, so the loop goes on from where the last
			// write stopped.
			for (size_t done = 0; done < text.size();)
			{
				const ssize_t wrote = write(report[1], text.data() + done, text.size() - done);
				if (wrote <= 0)
					break;
				done += wrote;
			}
			// Leaves without running exit handlers or flushing stdio, so the child adds nothing to
			// the test's report. Bodies must therefore flush what they want written.
			_exit(0);
		}
		// While the parent holds a write end, its read below would never see the end of the pipe.
		close(report[1]);
		std::string text;
		char buffer[4096];
		// Read to the end before waiting: with a report larger than the pipe holds, the child
		// would block in write while the parent blocked in waitpid.
		for (ssize_t got; (got = read(report[0], buffer, sizeof(buffer))) > 0;)
			text.append(buffer, got);
		close(report[0]);
		int status = 0;
		waitpid(pid, &status, 0);
		if (!WIFEXITED(status))
			return "the child died: signal " + std::to_string(WTERMSIG(status));
		return text;
	}

	// A file put on the descriptor, as a stream's earlier target.
	void PutFileOn(int fd, const std::string& path)
	{
		const int file = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
		// Replaces whatever fd referred to; the extra descriptor can then go, as fd keeps the file
		// open.
		dup2(file, fd);
		close(file);
	}

	std::string ReadAll(const std::string& path)
	{
		// Binary, so the log file's carriage returns survive for the comparisons. A file that
		// cannot be opened reads as empty.
		std::ifstream in(path, std::ios::binary);
		return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
	}

	// The debugger's output, as the seam gets it.
	std::mutex debuggerLock;
	std::string debuggerText;

	// Replaces both debugger hooks for the scope. The old ones are saved by the member
	// initializers, which run before the constructor's body overwrites them.
	struct DebuggerSeam
	{
		bool (*savedAttached)() = consoleDebuggerAttached;
		void (*savedOutput)(const char*, std::size_t) = consoleDebuggerOutput;
		DebuggerSeam()
		{
			debuggerText.clear();
			consoleDebuggerAttached = [] { return true; };
			consoleDebuggerOutput = [](const char* text, std::size_t length) {
				std::lock_guard<std::mutex> lock(debuggerLock);
				debuggerText.append(text, length);
			};
		}
		~DebuggerSeam()
		{
			consoleDebuggerAttached = savedAttached;
			consoleDebuggerOutput = savedOutput;
		}
		std::string Text()
		{
			std::lock_guard<std::mutex> lock(debuggerLock);
			return debuggerText;
		}
	};

	// An open emulator log file for the scope.
	struct OpenLogFile
	{
		explicit OpenLogFile(const std::string& path) : path(path) { EmuLogFile = std::fopen(path.c_str(), "wb"); }
		~OpenLogFile()
		{
			// A test may have closed the file and cleared the pointer itself; closing it twice
			// would be an error.
			if (EmuLogFile)
				std::fclose(EmuLogFile);
			EmuLogFile = nullptr;
		}
		std::string path;
	};

	// Declared ahead of the log file and window in the tests and so destroyed after them. A test
	// that fails early thus does not leave its writer installed for the next one.
	struct WriterRestore
	{
		~WriterRestore() { InstallConsoleWriter(ConsoleWriter_Debugger); }
	};
}

// ----------------------------------------------------------------------------------------
// The writers

TEST(ConsoleWritersTest, EachLineLandsWhereTheOpenFileAndWindowSay)
{
	struct Case
	{
		bool file;
		bool window;
		const ConsoleWriter* installed;
		bool inFile, inWindow, inDebugger;
	};
	// The debugger gets the text when there is no file, with or without a window. With a file open
	// it gets none, even if the window is there too.
	const Case cases[] = {
		{true, false, &ConsoleWriter_File, true, false, false},
		{false, true, &ConsoleWriter_Window, false, true, true},
		{true, true, &ConsoleWriter_WindowAndFile, true, true, false},
		{false, false, &ConsoleWriter_Debugger, false, false, true},
	};
	WriterRestore restore;
	for (const Case& c : cases)
	{
		SCOPED_TRACE(testing::Message() << "file " << c.file << ", window " << c.window);
		TempDir dir;
		DebuggerSeam debugger;
		std::unique_ptr<OpenLogFile> file(c.file ? new OpenLogFile(dir.File("emuLog.txt")) : nullptr);
		LogWindowHarness log;
		if (c.window)
			log.Open(false);
		// Even where the streams may be captured, neither place means no capture.
		captureStandardStreams = !c.file && !c.window;
		InstallLogWriters();
		captureStandardStreams = false;
		// The installed record is compared with the expected one, so the choice of writer is
		// checked apart from where its text ends up.
		EXPECT_TRUE(MainConsole.Get() == *c.installed);
		EXPECT_EQ(nullptr, StandardOutputCapture());
		EXPECT_EQ(nullptr, StandardErrorCapture());

		// Written off the GUI thread. The join below handles no events, so the writers must return
		// without waiting for the window to take the text.
		std::thread writer([] {
			ConsoleWriteLineW(MainConsole, L"a line \u00e4\u20ac");
			MainConsole->Write(L"part ");
			MainConsole->Newline();
		});
		writer.join();
		if (file)
		{
			// Read before any flush: the first line is 7 bytes of ASCII, 2 for the a-umlaut, 3 for
			// the euro sign and 2 for the line end, 14 in all. What follows may still be buffered
			// and is cut off.
			EXPECT_EQ(c.inFile ? "a line \xc3\xa4\xe2\x82\xac\r\n" : "", ReadAll(file->path).substr(0, c.inFile ? 14 : 0))
				<< "each line is on disk once written";
			std::fflush(EmuLogFile);
			EXPECT_EQ(c.inFile ? "a line \xc3\xa4\xe2\x82\xac\r\npart \r\n" : "", ReadAll(file->path));
		}
		if (c.window)
		{
			// The window and the debugger get a bare newline where the file gets carriage return
			// and newline.
			EXPECT_EQ(c.inWindow ? "a line \xc3\xa4\xe2\x82\xac\npart \n" : "", log.Shown());
		}
		EXPECT_EQ(c.inDebugger ? "a line \xc3\xa4\xe2\x82\xac\npart \n" : "", debugger.Text());
	}
}

TEST(ConsoleWritersTest, TheTitleReachesTheWindowAndNothingOnceItIsGone)
{
	WriterRestore restore;
	LogWindowHarness log;
	ProgramLogFrame& frame = log.Open();
	InstallLogWriters();
	std::thread titler([] { MainConsole->SetTitle(L"ORVEX - a game"); });
	titler.join();
	// Set from another thread, the title takes effect once the GUI thread handles its events,
	// hence the wait.
	EXPECT_TRUE(PumpUntil([&] { return frame.GetTitle() == L"ORVEX - a game"; }));

	frame.Close(true);
	// The harness must forget the frame, which is closing for good.
	log.frame = nullptr;
	PumpFor(50);
	EXPECT_TRUE(MainConsole.Get() == ConsoleWriter_Debugger) << "the window took its writer with it";
	// A writer that copied the window's record before it went finds no window.
	ConsoleWriter_Window.SetTitle(L"too late");
	ConsoleWriter_Window.WriteLine(L"too late");
	PumpFor(50);
}

TEST(ConsoleWritersTest, StoppingTheFileLetsWritersInsideTheOldWriterFinish)
{
	Watchdog watchdog(60, "writers while the log file closes");
	WriterRestore restore;
	TempDir dir;
	OpenLogFile file(dir.File("emuLog.txt"));
	LogWindowHarness log;
	log.Open(false);
	InstallLogWriters();
	ASSERT_TRUE(MainConsole.Get() == ConsoleWriter_WindowAndFile);
	std::atomic<bool> stop{false};
	std::vector<std::thread> writers;
	// Four threads keep writing across the switch, which makes it likely that some are inside the
	// old writer when it is replaced.
	for (int w = 0; w < 4; ++w)
		writers.emplace_back([&, w] {
			for (int line = 0; !stop; ++line)
				ConsoleWriteLine(MainConsole, "writer %d line %d", w, line);
		});
	PumpFor(50);
	// Must not return while a thread is still inside the writer that uses the file, since the file
	// is closed right after it.
	StopLogFileWriting();
	EXPECT_TRUE(MainConsole.Get() == ConsoleWriter_Window);
	std::fclose(EmuLogFile);
	EmuLogFile = nullptr;
	// The writers go on with the file gone, so a late use of the closed file would have a chance
	// to show.
	PumpFor(50);
	stop = true;
	for (std::thread& writer : writers)
		writer.join();
	std::istringstream lines(ReadAll(file.path));
	int count = 0;
	for (std::string line; std::getline(lines, line); ++count)
	{
		int w = -1, n = -1;
		ASSERT_EQ(2, std::sscanf(line.c_str(), "writer %d line %d\r", &w, &n)) << "torn line: " << line;
		// Checked apart, because white space in a scanf format also matches nothing at all. The
		// newline itself was removed by getline.
		ASSERT_EQ('\r', line.back()) << line;
	}
	// An empty file would pass the loop without testing anything.
	EXPECT_GT(count, 0);
}

// ----------------------------------------------------------------------------------------
// The GUI library's log

namespace
{
	// Makes the protected method callable, so the levels go straight to the forwarder without the
	// filtering wxLog does on its way there.
	struct ForwarderProbe : WxLogForwarder
	{
		using WxLogForwarder::DoLogRecord;
	};
}

TEST(ConsoleWritersTest, TheGuiLibrarysMessagesReachTheConsoleByLevel)
{
	struct Case
	{
		const char* name;
		wxLogLevel level;
		bool verbose;
		const char* line; // null: no console line
		ConsoleColor color;
		bool toDebugger;
	};
	// Info depends on the verbose setting, debug and trace go to the debugger alone, and the
	// levels from fatal on produce no output in either place.
	const Case cases[] = {
		{"error", wxLOG_Error, false, "[wx] the text", Color_Error, false},
		{"warning", wxLOG_Warning, false, "[wx] the text", Color_Warning, false},
		{"message", wxLOG_Message, false, "[wx] the text", Color_Default, false},
		{"info, quiet", wxLOG_Info, false, nullptr, 0, false},
		{"info, verbose", wxLOG_Info, true, "[wx] the text", Color_Default, false},
		{"debug", wxLOG_Debug, false, nullptr, 0, true},
		{"trace", wxLOG_Trace, false, nullptr, 0, true},
		{"fatal", wxLOG_FatalError, false, nullptr, 0, false},
		{"status", wxLOG_Status, false, nullptr, 0, false},
		{"progress", wxLOG_Progress, false, nullptr, 0, false},
		{"a user level", wxLOG_User, false, nullptr, 0, false},
	};
	WriterRestore restore;
	// The verbose setting is global to the library, so it is put back after each case.
	const bool verbose = wxLog::GetVerbose();
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.name);
		{
			std::lock_guard<std::mutex> lock(recordLock);
			recorded.clear();
		}
		DebuggerSeam debugger;
		InstallConsoleWriter(recordingWriter);
		wxLog::SetVerbose(c.verbose);
		ForwarderProbe forwarder;
		wxLogRecordInfo info;
		// A fixed time makes the debugger's prefix predictable.
		info.timestampMS = (wxDateTime(27, wxDateTime::Dec, 2026, 13, 5, 9).GetValue()).GetValue();
		forwarder.DoLogRecord(c.level, L"the text", info);
		wxLog::SetVerbose(verbose);

		const std::vector<Written> lines = Recorded();
		if (c.line)
		{
			ASSERT_EQ(1u, lines.size());
			EXPECT_EQ('L', lines[0].kind);
			EXPECT_EQ(c.line, lines[0].text.utf8_string());
			EXPECT_EQ(c.color, lines[0].color);
		}
		else
			EXPECT_TRUE(lines.empty());
		// %X follows the locale, so the expected prefix is formatted the same way instead of being
		// spelled out.
		EXPECT_EQ(c.toDebugger ? wxDateTime(27, wxDateTime::Dec, 2026, 13, 5, 9).Format(L"%X").utf8_string() + ": the text\n" : "",
			debugger.Text());
	}
}

// ----------------------------------------------------------------------------------------
// The capture of the standard streams

TEST(StdioRedirectTest, EveryWayOfWritingReachesTheConsoleInTheStreamsColour)
{
	const std::string report = InChild([] {
		std::unique_ptr<PipeRedirectionBase> out(NewPipeRedirector(stdout));
		std::unique_ptr<PipeRedirectionBase> err(NewPipeRedirector(stderr));
		if (!out || !err)
			return std::string("no redirector");
		// Not flushed before the raw write that follows, so the expected order holds only if the
		// captured stream passes printf's text on at once.
		std::printf("by printf\n");
		if (write(1, "by write\n", 9) != 9)
			return std::string("write failed");
		std::fprintf(stderr, "by fprintf to stderr\n");
		// The shell inherits descriptor 1, which shows that the capture works on the descriptor
		// and not merely on this process's stdio stream.
		if (std::system("echo by a child shell") != 0)
			return std::string("the shell failed");
		// Two readers work independently, so the last text of each stream is awaited. Colour 0 is
		// standard output and 2 standard error.
		WaitFor([] { return CapturedIn(0).Contains(L"shell") && CapturedIn(2).Contains(L"stderr"); });
		out.reset();
		err.reset();
		return "out: " + CapturedIn(0).utf8_string() + "err: " + CapturedIn(2).utf8_string();
	});
	EXPECT_EQ("out: by printf\nby write\nby a child shell\nerr: by fprintf to stderr\n", report);
}

TEST(StdioRedirectTest, TextArrivesInOrderInChunksOfAtMost2048BytesAndWhole)
{
	struct Case
	{
		const char* name;
		std::string bytes;
	};
	std::string counting;
	// Running numbers, "0,1,2,", make a lost, repeated or swapped chunk visible, which a run of
	// one letter would hide. At 2048 bytes a chunk, 5,000 bytes need at least three.
	for (int i = 0; counting.size() < 5000; ++i)
		counting += std::to_string(i) + ",";
	counting.resize(5000);
	// The reader's first read takes 2048 bytes: the euro sign's first byte is the last of them.
	const std::string split = std::string(2047, 'a') + "\xe2\x82\xac" + "b";
	const Case cases[] = {
		{"5,000 bytes", counting},
		{"a three-byte character across the chunk boundary", split},
		{"a zero byte inside", std::string("ab\0cd\n", 6)},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.name);
		const std::string bytes = c.bytes;
		const std::string report = InChild([bytes] {
			std::unique_ptr<PipeRedirectionBase> out(NewPipeRedirector(stdout));
			if (!out)
				return std::string("no redirector");
			if (write(1, bytes.data(), bytes.size()) != ssize_t(bytes.size()))
				return std::string("write failed");
			const wxString expected(bytes.data(), wxConvUTF8, bytes.size());
			// Waits by length and leaves the content to the comparison below, so wrong text is
			// reported as such and not as a timeout.
			WaitFor([&] { return CapturedIn(0).length() >= expected.length(); });
			out.reset();
			size_t longest = 0;
			for (const Written& entry : Recorded())
				longest = std::max(longest, strlen(entry.text.utf8_str()) + std::count(entry.text.begin(), entry.text.end(), L'\0'));
			if (longest > 2048)
				return "a chunk of " + std::to_string(longest) + " bytes";
			return CapturedIn(0) == expected ? std::string("whole") : "got: " + CapturedIn(0).utf8_string();
		});
		EXPECT_EQ("whole", report);
	}
}

TEST(StdioRedirectTest, DeletingTheRedirectorPutsBackTheEarlierTarget)
{
	TempDir dir;
	const std::string target = dir.File("stdout.txt");
	const std::string report = InChild([target] {
		// Done before the redirector is made, so this file is the target it has to remember.
		PutFileOn(1, target);
		std::unique_ptr<PipeRedirectionBase> out(NewPipeRedirector(stdout));
		if (!out)
			return std::string("no redirector");
		std::printf("captured\n");
		WaitFor([] { return CapturedIn(0).Contains(L"captured"); });
		out.reset();
		std::printf("after\n");
		// Needed since the child leaves through _exit, which would drop text still in the buffer.
		std::fflush(stdout);
		return "console: " + CapturedIn(0).utf8_string();
	});
	// The second text must be missing here and present in the file: the capture has ended and the
	// stream points where it did before.
	EXPECT_EQ("console: captured\n", report);
	EXPECT_EQ("after\n", ReadAll(target));
}

TEST(StdioRedirectTest, AReaderEndedByAConsoleErrorHandsTheStreamBack)
{
	TempDir dir;
	const std::string target = dir.File("stdout.txt");
	const std::string report = InChild([target] {
		PutFileOn(1, target);
		std::unique_ptr<PipeRedirectionBase> out(NewPipeRedirector(stdout));
		if (!out)
			return std::string("no redirector");
		// Set before the text is printed, so the reader thread finds it when the text arrives.
		failOn = L"boom";
		std::printf("boom\n");
		// The refused text leaves no 'S' entry; the line reporting the error is the sign that the
		// reader has run into it.
		WaitFor([] {
			for (const Written& entry : Recorded())
				if (entry.kind == 'L')
					return true;
			return false;
		});
		// More than a pipe holds: nobody reads the pipe now, so this would block for ever.
		const std::string more(200000, 'm');
		std::fwrite(more.data(), 1, more.size(), stdout);
		std::fflush(stdout);
		// Collected while the redirector still exists, so the stream was handed back by the ending
		// reader and not by the deletion.
		std::string lines;
		for (const Written& entry : Recorded())
			if (entry.kind == 'L')
				lines += entry.text.utf8_string() + "|" + std::to_string(entry.color) + "\n";
		out.reset();
		return lines;
	});
	EXPECT_EQ("The console refused the text.|11\n", report);
	// All 200,000 bytes are in the file, so none went into the abandoned pipe.
	EXPECT_EQ(std::string(200000, 'm'), ReadAll(target));
}

TEST(StdioRedirectTest, APipeThatCannotBeMadeLeavesTheStreamAsItWas)
{
#if defined(__SANITIZE_ADDRESS__)
	// The sanitizers' own checks need descriptors, which the test takes away.
	GTEST_SKIP() << "no descriptors left for the sanitizers";
#endif
	TempDir dir;
	const std::string target = dir.File("stdout.txt");
	const std::string report = InChild([target] {
		PutFileOn(1, target);
		// No descriptor left: the lowest free number is the limit.
		const int lowestFree = dup(0);
		close(lowestFree);
		rlimit limit;
		getrlimit(RLIMIT_NOFILE, &limit);
		limit.rlim_cur = lowestFree;
		// Applies to the child alone, so the parent can still open the file to check it.
		setrlimit(RLIMIT_NOFILE, &limit);
		PipeRedirectionBase* out = NewPipeRedirector(stdout);
		// Must reach the file, as a failed setup leaves the stream untouched.
		std::printf("still the file\n");
		std::fflush(stdout);
		std::string lines = out ? "a redirector\n" : "";
		for (const Written& entry : Recorded())
			lines += std::string(1, entry.kind) + ":" + entry.text.utf8_string() + "|" + std::to_string(entry.color) + "\n";
		return lines;
	});
	const std::string expected = "L:STDOUT Redirection Init failed: CreatePipe failed.\n\t";
	// Just the start is compared, because the rest is the system's own wording of the error.
	EXPECT_EQ(expected, report.substr(0, expected.size())) << report;
	EXPECT_NE(std::string::npos, report.find("|11\n")) << "not an error line: " << report;
	// Each recorded entry adds one bar, so one bar means one entry.
	EXPECT_EQ(1, std::count(report.begin(), report.end(), '|')) << "one line: " << report;
	EXPECT_EQ("still the file\n", ReadAll(target));
}

TEST(StdioRedirectTest, TheGuiThreadWritingMoreThanAPipeHoldsIntoTheCaptureReturns)
{
	Watchdog watchdog(60, "the GUI thread writing into its own capture");
	WriterRestore restore;
	LogWindowHarness log;
	ProgramLogFrame& frame = log.Open();
	// The captured text goes back to a window that this same thread serves, so a reader waiting
	// for the window and a GUI thread waiting for the reader could block each other.
	InstallConsoleWriter(ConsoleWriter_Window);
	// Standard error: the test's report goes to standard output.
	std::unique_ptr<PipeRedirectionBase> err(NewPipeRedirector(stderr));
	ASSERT_NE(nullptr, err);

	// A full queue holds the reader back; the flush below releases it while the GUI thread
	// then writes on, never looking at its events.
	// (From the GUI thread the first write flushes at once and the rest queue, unthrottled.)
	for (int i = 0; i < 301; ++i)
		frame.Write(i % 2 ? 1 : 3, L"x");
	if (write(2, "held\n", 5) != 5)
		ADD_FAILURE() << "write failed";
	// Gives the reader time to take the text and get stuck at the full queue before the flush
	// frees it.
	std::this_thread::sleep_for(std::chrono::milliseconds(100));
	frame.OnFlushRequest(false);
	// 64 KiB is the usual capacity of a Linux pipe, so sixteen chunks, 1 MiB in all, cannot go
	// through unless the reader keeps emptying it.
	std::string chunk(65536, 'g');
	for (size_t i = 99; i < chunk.size(); i += 100)
		chunk[i] = '\n'; // lines, which the control lays out quickly
	size_t written = 0;
	for (int i = 0; i < 16; ++i)
		for (size_t done = 0; done < chunk.size();)
		{
			// A write that fails leaves its chunk, and the total checked below then comes out
			// short.
			const ssize_t wrote = write(2, chunk.data() + done, chunk.size() - done);
			if (wrote <= 0)
				break;
			done += wrote;
			written += wrote;
		}
	EXPECT_EQ(16u * 65536u, written);
	// The last line of the last chunk, shown once the reader has caught up.
	const wxString tail = wxString(L'\n') + wxString(L'g', 36);
	// Newlines stand at 99, 199 and so on up to 65499, which leaves 65536 - 65500 = 36 letters
	// after the last one. Events are handled again here, so the window can catch up.
	EXPECT_TRUE(PumpUntil([&] { return frame.TextCtrl().GetValue().EndsWith(tail); }, 20000));
	err.reset();
}

TEST(StdioRedirectTest, InstallingTheWritersCapturesBothStreamsOnceAndPrintfShowsInTheWindow)
{
	Watchdog watchdog(60, "the capture of the started writers");
	WriterRestore restore;
	LogWindowHarness log;
	ProgramLogFrame& frame = log.Open();
	// Nothing may fail between capture and release: standard output is the test's report.
	captureStandardStreams = true;
	InstallLogWriters();
	PipeRedirectionBase* const out = StandardOutputCapture();
	PipeRedirectionBase* const err = StandardErrorCapture();
	// The second call must keep the redirectors it finds; comparing the pointers shows whether it
	// did.
	InstallLogWriters();
	const bool once = out == StandardOutputCapture() && err == StandardErrorCapture();
	std::printf("shown by printf\n");
	const bool shown = PumpUntil([&] { return frame.TextCtrl().GetValue().Contains(L"shown by printf"); }, 10000);
	// Released before the first expectation, so that a failure message goes to the real output and
	// not into the log window.
	ReleaseStandardStreamCapture();
	captureStandardStreams = false;

	EXPECT_NE(nullptr, out);
	EXPECT_NE(nullptr, err);
	EXPECT_TRUE(once) << "a second install made new redirectors";
	EXPECT_TRUE(shown);
	EXPECT_EQ(nullptr, StandardOutputCapture());
}

// The program log window: its queue of coloured sections from any thread, batching, trimming,
// the throttle of writers that run ahead, the pause while the scroll bar is held, docking,
// closing, the menus (font sizes, themes, log sources), the "ConsoleLogSources" group and saving.
#include "AppCoreFixture.h"
#include "GuiHarness.h"
#include "LogWindowHarness.h"

#include "FileSizeLimit.h"
#include "TempDir.h"
#include "TestFiles.h"
#include "Watchdog.h"
#include "gui/AppConfig.h"
#include "gui/OrvexApp.h"
#include "gui/ProgramLogFrame.h"
#include "gui/SysExecutor.h"
#include "gui/MainFrame.h"
#include "System/CoreThread.h"
#include "System/SysLogSources.h"
#include "Utilities/IniAccess.h"
#include "ee/InterpCore.h"
#include "ee/R5900Exceptions.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <gtk/gtk.h>
#include <sstream>
#include <thread>
#include <wx/dir.h>
#include <wx/fileconf.h>
#include <wx/menu.h>
#include <wx/sstream.h>
#include <wx/uiaction.h>

namespace
{
	using Clock = std::chrono::steady_clock;

	// The cast drops the fraction: 59.9 milliseconds count as 59.
	long long MsSince(Clock::time_point start)
	{
		return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
	}

	// The colour of the text at the position, as the control reports it.
	wxTextAttr StyleAt(wxTextCtrl& control, long position)
	{
		// A position the control cannot report records a failure and yields an empty style, so the
		// comparison in the caller still runs.
		wxTextAttr style;
		EXPECT_TRUE(control.GetStyle(position, style)) << position;
		return style;
	}

	// The casts to int matter: the channels are unsigned chars, which a stream would print as
	// characters. A result reads like "230,235,242".
	std::string RGB(const wxColour& colour)
	{
		std::ostringstream out;
		out << int(colour.Red()) << "," << int(colour.Green()) << "," << int(colour.Blue());
		return out.str();
	}

	// A menu command as the user's click sends it: a check item is toggled first.
	void ChooseMenuItem(wxFrame& frame, int id)
	{
		wxMenuItem* item = frame.GetMenuBar()->FindItem(id);
		// A fatal assertion ends this helper alone, not the test that called it; it keeps the
		// lines below from using a null item.
		ASSERT_NE(nullptr, item) << id;
		if (item->IsCheckable())
			item->Check(item->GetKind() == wxITEM_RADIO ? true : !item->IsChecked());
		wxCommandEvent event(wxEVT_MENU, id);
		event.SetEventObject(&frame);
		// Handlers read the new state through the event's int, so it is set after the item itself
		// has been changed. A plain item sends 0.
		event.SetInt(item->IsCheckable() && item->IsChecked());
		frame.GetEventHandler()->ProcessEvent(event);
	}

	std::string Repeat(char c, size_t count)
	{
		return std::string(count, c);
	}

	// Text of the given length in lines of 100 characters (the toolkit lays out long lines slowly).
	wxString Lines(char c, size_t count)
	{
		// A line feed goes in wherever the size is 99 modulo 100. For 250 characters they stand at
		// 99 and 199, and the last 50 characters have none. The line feeds count towards the
		// length, so the result has exactly the requested size.
		std::string text;
		text.reserve(count);
		while (text.size() < count)
			text += text.size() % 100 == 99 ? '\n' : c;
		return wxString::FromUTF8(text);
	}
}

// ----------------------------------------------------------------------------------------
// The queue

TEST(ProgramLogTest, SectionsKeepTheirColoursAndMinusOneKeepsTheColourInForce)
{
	struct Case
	{
		const char* name;
		std::vector<std::pair<int, const char*>> writes;
		// Per character of the shown text, the palette entry it must show in.
		std::vector<int> colours;
	};
	// In the last case "err" and "!" make one section in colour 11, which covers characters 0 to
	// 3, and "x" follows in colour 5. The first case has no section to join, so its text falls
	// back to entry 20.
	const Case cases[] = {
		{"minus one into an empty queue shows in the default style", {{-1, "ab"}}, {20, 20}},
		{"two writes in one colour", {{3, "ab"}, {3, "c"}}, {3, 3, 3}},
		{"alternating colours", {{1, "a"}, {2, "b"}, {1, "c"}, {2, "d"}}, {1, 2, 1, 2}},
		{"minus one joins the last section", {{11, "err"}, {-1, "!"}, {5, "x"}}, {11, 11, 11, 11, 5}},
	};
	// A new window for each case, so that the queue starts empty; the minus-one case depends on
	// that.
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.name);
		LogWindowHarness log;
		ProgramLogFrame& frame = log.Open();
		std::string expected;
		// Written off the GUI thread, so that the writes queue up as one batch.
		std::thread writer([&] {
			for (const auto& write : c.writes)
				frame.Write(write.first, wxString::FromUTF8(write.second));
		});
		writer.join();
		for (const auto& write : c.writes)
			expected += write.second;
		ASSERT_EQ(expected, log.Shown());
		const ConsoleColorTable& table = frame.ColorTable();
		// The texts are plain ASCII, so byte, character and control position share one index.
		for (size_t i = 0; i < c.colours.size(); ++i)
			EXPECT_EQ(RGB(table[c.colours[i]].GetTextColour()), RGB(StyleAt(frame.TextCtrl(), i).GetTextColour()))
				<< "character " << i;
	}
}

TEST(ProgramLogTest, EveryColourShowsItsPaletteEntryFontSizeAndWeight)
{
	LogWindowHarness log;
	// Set before Open, so that the frame is built with this size.
	log.options.FontSize = 10;
	ProgramLogFrame& frame = log.Open();
	std::thread writer([&] {
		for (int colour = 0; colour < 21; ++colour)
			frame.Write(colour, L"x");
	});
	writer.join();
	ASSERT_EQ(Repeat('x', 21), log.Shown());
	// The default palette's text colours, by hand.
	static const char* const palette[21] = {"0,0,0", "0,128,0", "128,0,0", "0,0,128", "160,0,160", "160,120,0",
		"108,108,108", "128,180,180", "180,180,128", "160,160,160", "0,0,0", "128,0,0", "0,128,0", "0,0,128",
		"160,0,160", "160,120,0", "108,108,108", "128,180,180", "180,180,128", "160,160,160", "0,0,0"};
	for (int colour = 0; colour < 21; ++colour)
	{
		SCOPED_TRACE(colour);
		const wxTextAttr style = StyleAt(frame.TextCtrl(), colour);
		// Entries 10 to 19 are the bold ones and show one point larger: 11 instead of 10. Entry 20
		// comes after them but is normal again.
		const bool bold = colour >= 10 && colour <= 19;
		EXPECT_EQ(palette[colour], RGB(style.GetTextColour()));
		EXPECT_EQ(bold ? 11 : 10, style.GetFont().GetPointSize());
		EXPECT_EQ(bold ? wxFONTWEIGHT_BOLD : wxFONTWEIGHT_NORMAL, style.GetFont().GetWeight());
	}
}

TEST(ProgramLogTest, AGuiThreadWriteShowsAtOnceAndTheNextOnlyWhenTheTimerFires)
{
	Watchdog watchdog(60, "the flush timer");
	LogWindowHarness log;
	ProgramLogFrame& frame = log.Open();
	wxTextCtrl& text = frame.TextCtrl();

	frame.Write(20, L"first ");
	EXPECT_EQ("first ", text.GetValue().utf8_string()) << "the first write of a quiet period shows at once";
	// Read after the write that started the timer, so it may leave out the beginning of the
	// timer's run. The check below is a lower bound, which a slow machine cannot break.
	const auto start = Clock::now();
	frame.Write(20, L"second");
	EXPECT_EQ("first ", text.GetValue().utf8_string()) << "a write while the timer runs waits for it";
	ASSERT_TRUE(PumpUntil([&] { return text.GetValue() == L"first second"; }, 5000));
	EXPECT_GE(MsSince(start), 60) << "shown before the timer could have fired";

	// Once the timer has flushed, a new burst starts at once again.
	PumpFor(150);
	frame.Write(20, L"!");
	EXPECT_EQ("first second!", text.GetValue().utf8_string());
}

TEST(ProgramLogTest, ABurstFromAnotherThreadPostsOneFlushEvent)
{
	Watchdog watchdog(60, "a burst of writes");
	LogWindowHarness log;
	ProgramLogFrame& frame = log.Open();
	// Lets the events and the timer left over from opening the window run out, so that the first
	// burst starts from a quiet state.
	PumpFor(150);
	for (int burst = 0; burst < 2; ++burst)
	{
		SCOPED_TRACE(burst);
		// Counted per burst: the second round shows that a new event is posted after the timer has
		// ended the first burst.
		TestApp().ResetEventCounts();
		std::thread writer([&] {
			// The colours alternate, so the 200 writes do not merge into one section; still a
			// single event has to carry them.
			for (int line = 0; line < 200; ++line)
				frame.Write(line % 2 ? 1 : 2, wxString::Format(L"line %d\n", line));
		});
		writer.join();
		// Both bursts stay in the control, so the second round waits for 400 lines instead of 200.
		ASSERT_TRUE(PumpUntil([&] { return frame.TextCtrl().GetNumberOfLines() >= 200 * (burst + 1); }, 5000));
		PumpFor(250); // the timer's flush ends the burst
		EXPECT_EQ(1, TestApp().EventsOfType(EvtLogFlush));
	}
}

// ----------------------------------------------------------------------------------------
// Trimming

TEST(ProgramLogTest, AFlushTrimsTheControlToAboutHalfAMegabyte)
{
	// The control and the flush are sized separately, because the amount removed depends on both
	// of them and not just on their sum.
	struct Case
	{
		const char* name;
		size_t inControl;
		size_t flushed;
		size_t kept; // characters of the old text left in front of the new
	};
	// The control holds at most 524,288 characters; a small flush past it empties the whole
	// window's worth, a large one removes its own size, one that nearly fills it clears first.
	const Case cases[] = {
		{"a small flush past the limit empties the control", 524250, 100, 0},
		{"a large flush removes its own size", 400000, 200000, 200000},
		{"a flush of nearly the limit clears the control", 1000, 524280, 0},
		{"exactly at the limit nothing goes", 524000, 288, 524000},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.name);
		LogWindowHarness log;
		ProgramLogFrame& frame = log.Open(false);
		wxTextCtrl& text = frame.TextCtrl();
		const wxString old = Lines('a', c.inControl);
		// Appended straight to the control, past the queue, so that the old text has exactly the
		// size of the case and the flush below is the first one to trim.
		text.AppendText(old);
		ASSERT_EQ(long(c.inControl), text.GetLastPosition());
		// The first write of a quiet period on the GUI thread flushes at once, so the result can
		// be read without pumping events.
		frame.Write(20, Lines('b', c.flushed));

		const wxString shown = text.GetValue();
		EXPECT_EQ(c.kept + c.flushed, shown.length());
		// With nothing kept both sides are empty strings, so the same check serves all cases.
		EXPECT_EQ(old.Right(c.kept), shown.Left(c.kept)) << "the old text left is its end";
		EXPECT_EQ(Lines('b', c.flushed), shown.Mid(c.kept));
	}
}

// ----------------------------------------------------------------------------------------
// Writers that run ahead

TEST(ProgramLogTest, AWriterFarAheadWaitsAtMostAQuarterSecondPerWrite)
{
	Watchdog watchdog(120, "throttled writers");
	// Held, the GUI thread sits in join and cannot flush, so each wait has to end by its time
	// limit. In the other round it pumps events and flushes while the writer works.
	for (bool guiHeld : {true, false})
	{
		SCOPED_TRACE(guiHeld ? "the GUI thread held" : "the GUI flushing");
		LogWindowHarness log;
		ProgramLogFrame& frame = log.Open(false);
		PumpFor(150);
		std::atomic<long long> longest{0};
		// Counts the writes that returned true, which is how Write reports that a flush let the
		// writer go on.
		std::atomic<int> released{0};
		std::atomic<bool> done{false};
		// 100,000 characters are exactly 1,000 full lines, so each chunk ends in a line feed and
		// the next one starts on a new line.
		const wxString chunk = Lines('w', 100000);
		std::thread writer([&] {
			for (int i = 0; i < 20; ++i)
			{
				const auto start = Clock::now();
				if (frame.Write(20, chunk))
					++released;
				// The load and the store are two steps, which is enough because the writer is the
				// one thread that changes the value.
				longest = std::max(longest.load(), MsSince(start));
			}
			done = true;
		});
		if (guiHeld)
			writer.join();
		else
		{
			// EXPECT and not ASSERT: an early return would destroy a thread that is not yet
			// joined, and that terminates the program.
			EXPECT_TRUE(PumpUntil([&] { return done.load(); }, 60000));
			writer.join();
		}
		// A quarter second of waiting, plus the copying and scheduling of a machine loaded by a
		// parallel test run: the bound tells a throttled write from one that waits for a flush.
		EXPECT_LE(longest.load(), 1500) << "a write waited far past its quarter second";
		// Whether a flush of a megabyte ends inside the quarter second depends on the machine's
		// load (under AddressSanitizer it never does): the release is shown with short sections.
		if (guiHeld)
			EXPECT_EQ(0, released.load()) << "nobody flushed, so nobody was released";
		// Everything arrives; the control keeps the end of it.
		const wxString shown = wxString::FromUTF8(log.Shown());
		// Twenty chunks make 2,000,000 characters, far more than the control keeps, so the
		// beginning is trimmed away. What can be checked is a fair amount of text with the last
		// chunk whole at its end.
		EXPECT_GT(shown.length(), 300000u);
		EXPECT_TRUE(shown.EndsWith(chunk));
	}
}

// A writer ahead by its colour changes waits for the GUI's flush of a few hundred short sections,
// which ends well inside the quarter second, and is released by it.
TEST(ProgramLogTest, AWriterAheadByItsSectionsIsReleasedByTheGuisFlush)
{
	Watchdog watchdog(120, "a writer ahead by its sections");
	LogWindowHarness log;
	ProgramLogFrame& frame = log.Open(false);
	PumpFor(150);
	std::atomic<int> released{0};
	std::atomic<bool> done{false};
	// The 3,000 numbers and their line feeds come to just 13,890 characters. Neighbouring writes
	// differ in colour and cannot merge, so it is the number of sections that puts the writer
	// ahead, not the length.
	constexpr int writes = 3000;
	std::thread writer([&] {
		for (int i = 0; i < writes; ++i)
			if (frame.Write(i % 2 ? 20 : 21, wxString::Format(L"%d\n", i)))
				++released;
		done = true;
	});
	EXPECT_TRUE(PumpUntil([&] { return done.load(); }, 60000));
	writer.join();
	EXPECT_GT(released.load(), 0) << "the GUI's flushes released the writer";
	// Gives the sections still queued after the last write time to reach the control.
	PumpFor(300);
	EXPECT_TRUE(wxString::FromUTF8(log.Shown()).EndsWith(wxString::Format(L"%d\n", writes - 1)));
}

TEST(ProgramLogTest, EightWritersKeepTheirLinesWholeAndInOrder)
{
	Watchdog watchdog(120, "eight writers");
	LogWindowHarness log;
	ProgramLogFrame& frame = log.Open();
	constexpr int writers = 8, lines = 1500;
	// Lets the GUI thread pump until all writers are through. Joining them right away would stop
	// the flushes and make the writers sit out their waits.
	std::atomic<int> finished{0};
	std::vector<std::thread> threads;
	for (int w = 0; w < writers; ++w)
		threads.emplace_back([&, w] {
			for (int line = 0; line < lines; ++line)
				frame.Write(w + 1, wxString::Format(L"writer %d line %d\n", w, line));
			++finished;
		});
	EXPECT_TRUE(PumpUntil([&] { return finished.load() == writers; }, 60000));
	for (std::thread& thread : threads)
		thread.join();

	std::istringstream shown(log.Shown());
	// The line number expected next from each writer. Lines of different writers may mix freely;
	// just the order within one writer is checked.
	int next[writers] = {};
	int count = 0;
	for (std::string line; std::getline(shown, line); ++count)
	{
		int w = -1, n = -1;
		char tail = 0;
		ASSERT_EQ(2, std::sscanf(line.c_str(), "writer %d line %d%c", &w, &n, &tail)) << "torn line: " << line;
		ASSERT_TRUE(w >= 0 && w < writers) << line;
		EXPECT_EQ(next[w], n) << "writer " << w << " out of order";
		// Continues from the number just read, so one gap is reported once and not for all the
		// lines after it.
		next[w] = n + 1;
	}
	// 12,000 lines of at most 19 characters with the line feed are at most 228,000 characters.
	// That is below the control's limit, so trimming cannot take lines away from this count.
	EXPECT_EQ(writers * lines, count);
}

// ----------------------------------------------------------------------------------------
// Docking, closing, the title

TEST(ProgramLogTest, MovesIntoTheCornerZoneDockToTheMainWindowAndMovesOutUndock)
{
	LogWindowHarness log;
	const wxPoint mainAt(100, 100);
	const wxSize mainSize(400, 300);
	wxFrame& main = log.OpenMain(mainAt, mainSize);
	// Read back from the window, because the window manager may have placed or sized it
	// differently from the request; the zone is worked out from this rectangle.
	const wxRect rect = main.GetRect();
	const int right = rect.x + rect.width;
	// Made as at start-up: before the main window, so without a parent.
	ProgramLogFrame& frame = log.Open();
	ASSERT_EQ(nullptr, frame.GetParent());

	struct Case
	{
		const char* name;
		wxPoint to;
		bool docks;
	};
	// The zone: 16 x 16 pixels from (x + w - 9, y - 8).
	const Case cases[] = {
		{"far away", {700, 500}, false},
		{"the zone's top-left pixel", {right - 9, rect.y - 8}, true},
		{"away again", {right + 40, rect.y + 40}, false},
		{"the zone's bottom-right pixel", {right + 6, rect.y + 7}, true},
		{"one right of the zone", {right + 7, rect.y}, false},
		{"one above the zone", {right, rect.y - 9}, false},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.name);
		frame.Move(c.to);
		// A docked window does not stay where it was dropped: it snaps to the main window's top
		// right corner, and that position is the one stored in the options.
		const wxPoint expected = c.docks ? wxPoint(right, rect.y) : c.to;
		EXPECT_TRUE(PumpUntil([&] { return log.options.DisplayPosition == expected && frame.GetPosition() == expected; }, 3000))
			<< "at " << frame.GetPosition().x << "," << frame.GetPosition().y;
		EXPECT_EQ(c.docks, log.options.AutoDock);
	}
}

TEST(ProgramLogTest, TheCloseBoxHidesTheWindowClearsVisibleAndKeepsTheText)
{
	LogWindowHarness log;
	log.OpenMain(wxPoint(50, 50), wxSize(300, 200));
	ProgramLogFrame& frame = log.Open();
	frame.Write(20, L"kept text");
	ASSERT_EQ("kept text", log.Shown());

	// An unforced close may be handled by hiding the window. The result is still true, and the
	// frame and its text live on.
	EXPECT_TRUE(frame.Close(false));
	// The toolkit may still report the first mapping of the window before its unmapping.
	EXPECT_TRUE(PumpUntil([&] { return !frame.IsShown(); }, 5000));
	EXPECT_FALSE(log.options.Visible);
	EXPECT_FALSE(log.main->GetMenuBar()->IsChecked(MenuId_Console)) << "the main window's show-log item unticked";
	EXPECT_EQ(&frame, GetProgramLogFrame()) << "the window stays alive";

	// The open command is the way back: it shows the same frame again, so the text has to be there
	// without another write.
	wxCommandEvent open(wxEVT_MENU, wxID_OPEN);
	frame.GetEventHandler()->ProcessEvent(open);
	EXPECT_TRUE(PumpUntil([&] { return IsMapped(frame); }, 15000));
	EXPECT_EQ("kept text", frame.TextCtrl().GetValue().utf8_string());
}

TEST(ProgramLogTest, AForcedCloseForgetsTheWindowAndFlushesNothingAfter)
{
	LogWindowHarness log;
	ProgramLogFrame& frame = log.Open();
	std::thread writer([&] { frame.Write(20, L"queued while closing"); });
	// Joined without pumping events, so the text is still in the queue when the close arrives.
	writer.join();
	ASSERT_EQ(&frame, GetProgramLogFrame());
	// Kept as a number, because the frame must not be touched once its destruction is under way.
	// The toolkit deletes a top-level window later, from the event loop, hence the wait for the id
	// to vanish.
	const int id = frame.GetId();
	frame.Close(true);
	EXPECT_EQ(nullptr, GetProgramLogFrame());
	EXPECT_EQ(nullptr, CurrentProgramLogFrame());
	ASSERT_TRUE(PumpUntil([id] { return wxWindow::FindWindowById(id) == nullptr; }));
	// The harness must not go on using the deleted frame.
	log.frame = nullptr;
	{
		ScopedLogLock lock;
		EXPECT_EQ(nullptr, lock.Frame());
	}
}

TEST(ProgramLogTest, TheTitleEventRetitlesTheWindowAndTheLockFindsIt)
{
	LogWindowHarness log;
	ProgramLogFrame& frame = log.Open();
	ProgramLogFrame* seen = nullptr;
	std::thread writer([&] {
		// The lock is held from the look-up of the frame until the event has been posted.
		// AddPendingEvent just queues a copy, so this thread does not touch the window's title
		// itself; that happens when the GUI thread pumps.
		ScopedLogLock lock;
		seen = lock.Frame();
		wxCommandEvent title(EvtLogSetTitle, 0);
		title.SetString(L"ORVEX Program Log - game");
		if (seen)
			seen->GetEventHandler()->AddPendingEvent(title);
	});
	writer.join();
	EXPECT_EQ(&frame, seen);
	EXPECT_TRUE(PumpUntil([&] { return frame.GetTitle() == L"ORVEX Program Log - game"; }));
}

TEST(ProgramLogTest, MenuCommandsStayInTheLogWindow)
{
	// Ids 32, 33 and 256 are main-window commands too.
	LogWindowHarness log;
	wxFrame& main = log.OpenMain(wxPoint(10, 10), wxSize(200, 150));
	int reached = 0;
	main.Bind(wxEVT_MENU, [&](wxCommandEvent&) { ++reached; });
	// Built by hand with the main window as its parent. Command events that a child leaves
	// unhandled travel up to the parent, where the counter above would see them.
	log.frame = new ProgramLogFrame(&main, L"ORVEX Program Log", log.options);
	RegisterProgramLogWindow(log.frame);
	for (int id : {int(LogMenu_LightTheme), int(LogMenu_DarkTheme), int(LogMenu_Sources), LogMenu_Sources + 1, int(wxID_CLEAR)})
		ChooseMenuItem(*log.frame, id);
	EXPECT_EQ(0, reached);
}

// ----------------------------------------------------------------------------------------
// Menus: fonts, themes, sources

TEST(ProgramLogTest, FontSizeItemsRebuildTheFonts)
{
	struct Case
	{
		int id;
		int size;
	};
	const Case cases[] = {{LogMenu_FontSmall, 7}, {LogMenu_FontNormal, 8}, {LogMenu_FontLarge, 10}, {LogMenu_FontHuge, 12}};
	LogWindowHarness log;
	log.options.FontSize = 9; // none of the menu's sizes, so every item changes it
	ProgramLogFrame& frame = log.Open();
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.size);
		ChooseMenuItem(frame, c.id);
		EXPECT_EQ(c.size, log.options.FontSize);
		// Emptied, so that the three letters written next stand at positions 0 to 2, where the
		// styles are read.
		frame.TextCtrl().Clear();
		std::thread writer([&] {
			frame.Write(3, L"a");
			frame.Write(13, L"b");
			frame.Write(20, L"c");
		});
		writer.join();
		ASSERT_EQ("abc", log.Shown());
		// For size 7 this means 7 normal, 8 bold and 7 normal: colour 13 belongs to the bold
		// entries, which are one point larger.
		const int expected[3][2] = {{c.size, wxFONTWEIGHT_NORMAL}, {c.size + 1, wxFONTWEIGHT_BOLD}, {c.size, wxFONTWEIGHT_NORMAL}};
		for (int i = 0; i < 3; ++i)
		{
			const wxFont font = StyleAt(frame.TextCtrl(), i).GetFont();
			EXPECT_EQ(expected[i][0], font.GetPointSize()) << "character " << i;
			EXPECT_EQ(expected[i][1], font.GetWeight()) << "character " << i;
		}
	}
}

TEST(ProgramLogTest, ADarkThemeFromTheSettingsStartsBlackAndFromTheMenuNearlyBlack)
{
	LogWindowHarness log;
	// Written in capitals, so the theme name has to be matched without regard to case. The menu
	// later stores it as "Dark".
	log.options.Theme = L"DARK";
	ProgramLogFrame& frame = log.Open();
	wxMenuBar& bar = *frame.GetMenuBar();
	EXPECT_EQ("0,0,0", RGB(frame.TextCtrl().GetBackgroundColour()));
	EXPECT_EQ("255,255,255", RGB(frame.ColorTable()[0].GetTextColour()));
	EXPECT_EQ("208,208,208", RGB(frame.ColorTable()[20].GetTextColour()));
	EXPECT_TRUE(bar.IsChecked(LogMenu_DarkTheme));
	// Enough text in several colours that no colour covers the picture.
	const auto fill = [&frame](const wchar_t* text) {
		for (int line = 0; line < 40; ++line)
			frame.Write(line % 21, wxString::Format(L"%s: line %d of the program log in colour %d\n", text, line, line % 21));
		frame.OnFlushRequest(false);
	};
	fill(L"dark start");
	const wxImage started = CheckScreenshot(frame.TextCtrl(), "dark-start");

	ChooseMenuItem(frame, LogMenu_LightTheme);
	EXPECT_EQ("Default", log.options.Theme.utf8_string());
	EXPECT_EQ("230,235,242", RGB(frame.TextCtrl().GetBackgroundColour()));
	EXPECT_EQ("0,0,0", RGB(frame.ColorTable()[0].GetTextColour()));
	frame.TextCtrl().Clear();
	fill(L"light theme");
	const wxImage light = CheckScreenshot(frame.TextCtrl(), "light");
	// A point near the bottom right, where the background is expected to show and not a letter.
	// The dark picture further down is read at the same point, so both have to be the same size.
	const wxPoint corner(light.GetWidth() - 60, light.GetHeight() - 10);
	EXPECT_EQ("230,235,242", RGB(wxColour(light.GetRed(corner.x, corner.y), light.GetGreen(corner.x, corner.y),
		light.GetBlue(corner.x, corner.y))));

	ChooseMenuItem(frame, LogMenu_DarkTheme);
	EXPECT_EQ("Dark", log.options.Theme.utf8_string());
	// The two ways to the dark theme differ on purpose in this check: black when it comes from the
	// settings, 24,24,24 when chosen from the menu.
	EXPECT_EQ("24,24,24", RGB(frame.TextCtrl().GetBackgroundColour()));
	EXPECT_EQ("255,255,255", RGB(frame.ColorTable()[0].GetTextColour())) << "the rebuild kept the chosen palette";
	frame.TextCtrl().Clear();
	fill(L"dark again");
	const wxImage dark = CheckScreenshot(frame.TextCtrl(), "dark-menu");
	EXPECT_EQ("24,24,24", RGB(wxColour(dark.GetRed(corner.x, corner.y), dark.GetGreen(corner.x, corner.y),
		dark.GetBlue(corner.x, corner.y))));
}

TEST(ProgramLogTest, ChoosingTheThemeInForceAppliesItAgainWithoutNewFonts)
{
	LogWindowHarness log;
	ProgramLogFrame& frame = log.Open();
	// A baseline taken after opening, so the checks count just the rebuilds that the menu commands
	// cause.
	const int builds = frame.ColorTable().FontBuilds();
	// A colour that neither theme uses. Without it, applying the light theme again would leave no
	// trace to check.
	frame.TextCtrl().SetBackgroundColour(*wxRED);
	ChooseMenuItem(frame, LogMenu_LightTheme);
	EXPECT_EQ(builds, frame.ColorTable().FontBuilds()) << "the fonts were rebuilt";
	EXPECT_EQ("230,235,242", RGB(frame.TextCtrl().GetBackgroundColour())) << "the theme was not applied again";
	ChooseMenuItem(frame, LogMenu_DarkTheme);
	EXPECT_EQ(builds + 1, frame.ColorTable().FontBuilds()) << "a new theme rebuilds them";
	ChooseMenuItem(frame, LogMenu_DarkTheme);
	EXPECT_EQ(builds + 1, frame.ColorTable().FontBuilds());
	// The size in force chosen again changes nothing either; another size rebuilds.
	ChooseMenuItem(frame, LogMenu_FontNormal);
	EXPECT_EQ(builds + 1, frame.ColorTable().FontBuilds());
	ChooseMenuItem(frame, LogMenu_FontLarge);
	EXPECT_EQ(builds + 2, frame.ColorTable().FontBuilds());
	EXPECT_EQ("255,255,255", RGB(frame.ColorTable()[0].GetTextColour())) << "the size change lost the dark palette";
}

TEST(ProgramLogTest, SourceItemsSwitchTheirSourcesAndDisableAllKeepsVerbose)
{
	LogWindowHarness log;
	DevelLogEnabled = true;
	// The table has null entries where the menu shows a separator, so each walk over it has to
	// test the pointer.
	for (BaseLogSource* source : consoleLogSourceTable)
		if (source)
			source->enabled = 0;
	ProgramLogFrame& frame = log.Open();
	wxMenuBar& bar = *frame.GetMenuBar();
	EXPECT_TRUE(bar.IsChecked(LogMenu_DevVerbose)) << "ticked from the switch at construction";

	// A source's menu id is LogMenu_Sources plus its index in the table, and separators take up an
	// index as well: 0 EE, 1 IOP, 2 EErec, 3 separator, 4 ELF, 5 separator, 6 SysVM, 7 rvThread.
	// So +1 is the IOP console and +7 the threading log.
	ChooseMenuItem(frame, LogMenu_Sources + 1);
	EXPECT_TRUE(sysConsoleLog.iopConsole.enabled);
	ChooseMenuItem(frame, LogMenu_Sources + 7);
	EXPECT_TRUE(ThreadingLog.enabled);
	// Chosen twice, off and on again, so that it is on when "Disable all" is checked below.
	ChooseMenuItem(frame, LogMenu_DevVerbose);
	EXPECT_FALSE(DevelLogEnabled);
	ChooseMenuItem(frame, LogMenu_DevVerbose);
	EXPECT_TRUE(DevelLogEnabled);

	ChooseMenuItem(frame, LogMenu_EnableAllSources);
	for (int i = 0; i < ConsoleLogSourceCount; ++i)
		if (consoleLogSourceTable[i])
		{
			EXPECT_TRUE(consoleLogSourceTable[i]->enabled) << i;
			EXPECT_TRUE(bar.IsChecked(LogMenu_Sources + i)) << i;
		}
	ChooseMenuItem(frame, LogMenu_DisableAllSources);
	for (int i = 0; i < ConsoleLogSourceCount; ++i)
		if (consoleLogSourceTable[i])
		{
			EXPECT_FALSE(consoleLogSourceTable[i]->enabled) << i;
			EXPECT_FALSE(bar.IsChecked(LogMenu_Sources + i)) << i;
		}
	EXPECT_TRUE(DevelLogEnabled) << "Disable all touched Dev/Verbose";
	EXPECT_TRUE(bar.IsChecked(LogMenu_DevVerbose));
}

TEST(ProgramLogTest, TheSourcesMenuListsTheTableWithItsTexts)
{
	LogWindowHarness log;
	ProgramLogFrame& frame = log.Open(false);
	const wxMenuBar& bar = *frame.GetMenuBar();
	ASSERT_EQ(2u, bar.GetMenuCount());
	EXPECT_EQ("&Log", bar.GetMenuLabel(0).utf8_string());
	EXPECT_EQ("&Sources", bar.GetMenuLabel(1).utf8_string());
	std::vector<std::string> items;
	// Each item becomes "label|help" and a separator "-", so a single comparison covers order,
	// grouping and texts.
	for (const wxMenuItem* item : bar.GetMenu(1)->GetMenuItems())
		items.push_back(item->IsSeparator() ? "-" : (item->GetItemLabel() + L"|" + item->GetHelp()).utf8_string());
	EXPECT_EQ(items, (std::vector<std::string>{"Dev/Verbose|Shows ORVEX developer logs", "-",
		"EE Console|Shows the game developer's logging text (EE processor)",
		"IOP Console|Shows the game developer's logging text (IOP processor)",
		"EErec Performance|Logs manual protection, split blocks, and other things that might impact performance.", "-",
		"ELF|Dumps detailed information for PS2 executables (ELFs).", "-",
		"SysVM Control Events|Logs events as they are passed to the PS2 virtual machine.",
		"rvThread|Threading activity: start, detach, sync, deletion, etc.", "-",
		"Enable all|Enables all log source filters.", "Disable all|Disables all log source filters."}));
}

TEST(ProgramLogTest, TheConsoleLogSourcesGroupHasItsDefaultsAndRoundTrips)
{
	// Keeps the global switches, which this test overwrites several times, for the Restore at the
	// end.
	SwitchState saved;
	wxStringInputStream empty(L"");
	// A configuration in memory, built from an empty stream, so the first load finds no keys and
	// has to fall back to the defaults.
	wxFileConfig config(empty);
	{
		// Everything is switched on first, so the switches that come out off were really set by
		// the load and not just left alone.
		DevelLogEnabled = true;
		for (BaseLogSource* source : consoleLogSourceTable)
			if (source)
				source->enabled = 1;
		IniReader reader(&config);
		ConsoleLogSourcesLoadSave(reader);
	}
	EXPECT_FALSE(DevelLogEnabled);
	EXPECT_TRUE(sysConsoleLog.eeConsole.enabled);
	EXPECT_TRUE(sysConsoleLog.iopConsole.enabled);
	EXPECT_FALSE(sysConsoleLog.eeRecPerf.enabled);
	EXPECT_FALSE(sysConsoleLog.ELF.enabled);
	EXPECT_FALSE(SysEventsLog.enabled);
	EXPECT_FALSE(ThreadingLog.enabled);

	// A pattern unlike the defaults survives a save and a load.
	DevelLogEnabled = true;
	sysConsoleLog.eeConsole.enabled = 0;
	sysConsoleLog.iopConsole.enabled = 1;
	sysConsoleLog.eeRecPerf.enabled = 1;
	sysConsoleLog.ELF.enabled = 0;
	SysEventsLog.enabled = 1;
	ThreadingLog.enabled = 0;
	{
		// The block ends the writer before the entries are read back from the configuration.
		IniWriter writer(&config);
		ConsoleLogSourcesLoadSave(writer);
	}
	config.SetPath(L"/ConsoleLogSources");
	std::vector<std::string> keys;
	wxString key;
	long index = 0;
	for (bool more = config.GetFirstEntry(key, index); more; more = config.GetNextEntry(key, index))
		keys.push_back((key + L"=" + config.Read(key, L"?")).utf8_string());
	config.SetPath(L"/");
	// Sorted because the order of the entries is not part of the check; the names that begin with
	// a dot come before "Devel".
	std::sort(keys.begin(), keys.end());
	EXPECT_EQ(keys, (std::vector<std::string>{".EEout=disabled", ".EErecPerf=enabled", ".ELF=disabled",
		".IOPout=enabled", ".SysEvents=enabled", ".rvThread=disabled", "Devel=enabled"}));

	// 2 is a value that a load does not produce, so a field it skipped would show up. That is why
	// the checks below compare with exactly 0 and 1.
	for (BaseLogSource* source : consoleLogSourceTable)
		if (source)
			source->enabled = 2;
	DevelLogEnabled = false;
	{
		IniReader reader(&config);
		ConsoleLogSourcesLoadSave(reader);
	}
	EXPECT_TRUE(DevelLogEnabled);
	EXPECT_EQ(0, sysConsoleLog.eeConsole.enabled);
	EXPECT_EQ(1, sysConsoleLog.iopConsole.enabled);
	EXPECT_EQ(1, sysConsoleLog.eeRecPerf.enabled);
	EXPECT_EQ(0, sysConsoleLog.ELF.enabled);
	EXPECT_EQ(1, SysEventsLog.enabled);
	EXPECT_EQ(0, ThreadingLog.enabled);
	saved.Restore();
}

// ----------------------------------------------------------------------------------------
// Saving

namespace
{
	std::string ReadFile(const std::string& path)
	{
		// Binary mode keeps carriage returns visible to the comparison. A file that cannot be
		// opened reads as an empty string.
		std::ifstream in(path, std::ios::binary);
		return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
	}

	void WriteFile(const std::string& path, const std::string& bytes)
	{
		std::ofstream out(path, std::ios::binary);
		out << bytes;
	}

	// Returns all names in the folder, in whatever order the system gives them, so that a leftover
	// temporary file shows up beside the saved one.
	std::vector<std::string> ListFolder(const std::string& path)
	{
		std::vector<std::string> names;
		wxDir dir(wxString::FromUTF8(path));
		wxString name;
		for (bool more = dir.GetFirst(&name); more; more = dir.GetNext(&name))
			names.push_back(name.utf8_string());
		return names;
	}

	// The log's Save item, answered through the native dialog and then the question.
	void SaveThroughMenu(ProgramLogFrame& frame, const std::string& path, std::vector<int> answers,
		std::vector<ModalAnswerer::Seen>* questions = nullptr)
	{
		// Both answerers have to exist before the event is sent: the dialogs are modal and run
		// inside ProcessEvent.
		FileDialogAnswerer dialog(path);
		ModalAnswerer answerer(std::move(answers));
		wxCommandEvent save(wxEVT_MENU, wxID_SAVE);
		frame.GetEventHandler()->ProcessEvent(save);
		EXPECT_EQ(1, dialog.Count()) << "the file dialog was not answered";
		if (questions)
			*questions = answerer.Dialogs();
	}

	const char* const logText = "first line\nzweite Zeile \xc3\xa4\xc3\xb6\xc3\xbc\n\xe2\x82\xac three\n";
	// The same text with a carriage return put before each line feed; the UTF-8 bytes are
	// unchanged.
	const char* const savedText = "first line\r\nzweite Zeile \xc3\xa4\xc3\xb6\xc3\xbc\r\n\xe2\x82\xac three\r\n";
}

TEST(ProgramLogTest, SavingWritesEveryLineWithCrLfInUtf8AndAsksBeforeTouchingAFile)
{
	Watchdog watchdog(120, "saving the log");
	TempDir dir;
	const std::string path = dir.File("saved.txt");
	LogWindowHarness log;
	ProgramLogFrame& frame = log.Open();
	frame.Write(20, wxString::FromUTF8(logText));
	ASSERT_EQ(logText, log.Shown());

	std::vector<ModalAnswerer::Seen> questions;
	// The file does not exist yet, so no answers are prepared and none may be asked for.
	SaveThroughMenu(frame, path, {}, &questions);
	EXPECT_TRUE(questions.empty()) << "a new file needs no question";
	EXPECT_EQ(savedText, ReadFile(path));

	struct Case
	{
		const char* name;
		int answer;
		std::string expected;
	};
	const std::string old = "old contents\r\n";
	const Case cases[] = {
		{"Yes appends", wxID_YES, old + savedText},
		{"No replaces", wxID_NO, savedText},
		{"Cancel keeps the file", wxID_CANCEL, old},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.name);
		// Written anew for each case, since the append and replace cases leave other contents
		// behind.
		WriteFile(path, old);
		SaveThroughMenu(frame, path, {c.answer}, &questions);
		ASSERT_EQ(1u, questions.size());
		EXPECT_EQ("Save log question", questions[0].title);
		EXPECT_EQ("Append log to file '" + path + "' (choosing [No] will overwrite it)?", questions[0].text);
		EXPECT_EQ(c.expected, ReadFile(path));
	}
	EXPECT_EQ(logText, frame.TextCtrl().GetValue().utf8_string()) << "saving changed the window";

	// The user declining the file dialog saves nothing.
	WriteFile(path, old);
	// An empty path stands for declining the file dialog.
	SaveThroughMenu(frame, "", {}, &questions);
	EXPECT_TRUE(questions.empty());
	EXPECT_EQ(old, ReadFile(path));
}

TEST(ProgramLogTest, ASaveOntoAFullDiskReportsAndLeavesTheOldFileByteForByte)
{
	Watchdog watchdog(60, "saving onto a full disk");
	TempDir dir;
	const std::string path = dir.File("saved.txt");
	LogWindowHarness log;
	ProgramLogFrame& frame = log.Open(false);
	// This makes 5,001 characters with 51 line feeds. Saved with carriage returns they become
	// 5,052 bytes, well past the limit of 1,024 set below, while the old file fits under it.
	frame.Write(20, Lines('x', 5000) + L"\n");
	const std::string old = "the old log, which must survive\r\n";
	// Appending and replacing are both tried, since either could damage the old file when the
	// write breaks off halfway.
	for (int answer : {wxID_NO, wxID_YES})
	{
		SCOPED_TRACE(answer == wxID_NO ? "replacing" : "appending");
		WriteFile(path, old);
		RecordingLog recorded;
		bool saved;
		{
			// The block lifts the size limit again before the old file is compared and the next
			// round writes it anew.
			ModalAnswerer answerer({answer});
			FileSizeLimit full(1024);
			saved = frame.SaveLogTo(wxString::FromUTF8(path));
		}
		EXPECT_FALSE(saved);
		EXPECT_TRUE(recorded.Has(wxLOG_Error, "Can't save log contents to file."));
		EXPECT_EQ(old, ReadFile(path));
		EXPECT_EQ(std::vector<std::string>{"saved.txt"}, ListFolder(dir.Path())) << "a temporary file was left";
	}
}

// ----------------------------------------------------------------------------------------
// The scroll bar held by the user

namespace
{
	// Atomic because the core thread counts while the GUI thread reads.
	std::atomic<unsigned> machineCounter{0};

	// The machine's work: a counter that runs while the core thread does.
	void CountWhileRunning()
	{
		try
		{
			for (;;)
			{
				++machineCounter;
				// The way out of the endless loop: when the core thread is asked to stop, this
				// call throws ExitCpuExecute, which is caught below so that the script returns
				// normally.
				eeInterpreterCpu.checkExitRequest();
				std::this_thread::sleep_for(std::chrono::milliseconds(1));
			}
		}
		catch (Exception::ExitCpuExecute&)
		{
		}
	}

	// The counter moves about once a millisecond, so 60 milliseconds without a change mean a
	// stopped machine. Events are pumped meanwhile, so a pause or resume can go on during the
	// measurement.
	bool CounterRuns()
	{
		const unsigned before = machineCounter;
		PumpFor(60);
		return machineCounter != before;
	}

	GtkWidget* ScrollBarOf(wxTextCtrl& control)
	{
		return gtk_scrolled_window_get_vscrollbar(GTK_SCROLLED_WINDOW(control.GetHandle()));
	}

	double ScrollValue(wxTextCtrl& control)
	{
		return gtk_adjustment_get_value(gtk_scrolled_window_get_vadjustment(GTK_SCROLLED_WINDOW(control.GetHandle())));
	}

	// Allows one pixel of rounding: with an upper bound of 1,000 and a page of 400, a value of 599
	// counts as the bottom and 598 does not.
	bool AtBottom(wxTextCtrl& control)
	{
		GtkAdjustment* adjustment = gtk_scrolled_window_get_vadjustment(GTK_SCROLLED_WINDOW(control.GetHandle()));
		return gtk_adjustment_get_value(adjustment) + gtk_adjustment_get_page_size(adjustment) >=
			gtk_adjustment_get_upper(adjustment) - 1;
	}

	// The middle of the scroll bar's slider, on the screen.
	wxPoint SliderOnScreen(wxTextCtrl& control)
	{
		// The slider range is measured along the bar, so its mean gives y and half the bar's width
		// gives x. The point is then moved into the top-level widget's coordinates, and that
		// window's origin on the screen is added.
		GtkWidget* bar = ScrollBarOf(control);
		gint start = 0, end = 0;
		gtk_range_get_slider_range(GTK_RANGE(bar), &start, &end);
		GtkAllocation allocation;
		gtk_widget_get_allocation(bar, &allocation);
		gint x = 0, y = 0;
		GtkWidget* top = gtk_widget_get_toplevel(bar);
		gtk_widget_translate_coordinates(bar, top, allocation.width / 2, (start + end) / 2, &x, &y);
		gint originX = 0, originY = 0;
		gdk_window_get_origin(gtk_widget_get_window(top), &originX, &originY);
		return wxPoint(originX + x, originY + y);
	}
}

TEST_F(AppCoreTest, HoldingTheLogScrollBarPausesTheMachineAndTheScrolling)
{
	Watchdog watchdog(120, "a drag of the log's scroll bar");
	LoadPlugins();
	// Set before the machine is resumed, so that its run does the counting.
	SetEeScript(CountWhileRunning);
	ResumeAndWaitRunning();
	ASSERT_TRUE(CounterRuns());

	LogWindowHarness log;
	log.options.DisplayPosition = wxPoint(20, 20);
	log.options.DisplaySize = wxSize(500, 400);
	ProgramLogFrame& frame = log.Open();
	ProgramLogTextCtrl& text = frame.TextCtrl();
	// A bar that stays on screen, as a pointer sees it.
	gtk_scrolled_window_set_overlay_scrolling(GTK_SCROLLED_WINDOW(text.GetHandle()), FALSE);
	for (int line = 0; line < 300; ++line)
		frame.Write(20, wxString::Format(L"line %d\n", line));
	// The scroll value must be above zero too: a text that still fits in the window also counts as
	// being at the bottom.
	ASSERT_TRUE(PumpUntil([&] { return AtBottom(text) && ScrollValue(text) > 0; }, 5000));

	wxUIActionSimulator mouse;
	const wxPoint slider = SliderOnScreen(text);
	mouse.MouseMove(slider);
	PumpFor(50);
	mouse.MouseDown();
	// Dragged upwards while the button is down, so the view leaves the end of the text and a wrong
	// jump back to the bottom can be noticed.
	mouse.MouseMove(slider - wxPoint(0, 60));
	ASSERT_TRUE(PumpUntil([&] { return text.IsPaused(); }, 5000)) << "the press on the bar was not seen";
	EXPECT_TRUE(PumpUntil([] { return coreThread.GetMode() == ThreadMode_Paused; }, 10000));
	EXPECT_FALSE(CounterRuns()) << "the machine ran on while the bar was held";

	const double held = ScrollValue(text);
	// The bottom position is upper minus page size. The held value has to lie more than one pixel
	// above it, or the check for a view that stays still would prove nothing.
	EXPECT_LT(held + 1, gtk_adjustment_get_upper(gtk_scrolled_window_get_vadjustment(GTK_SCROLLED_WINDOW(text.GetHandle()))) -
		gtk_adjustment_get_page_size(gtk_scrolled_window_get_vadjustment(GTK_SCROLLED_WINDOW(text.GetHandle()))))
		<< "the drag did not scroll up";
	for (int line = 0; line < 50; ++line)
		frame.Write(20, wxString::Format(L"while held %d\n", line));
	// Long enough for the flush timer to run, so the view is checked after the new lines had their
	// chance to move it.
	PumpFor(300);
	EXPECT_NEAR(held, ScrollValue(text), 1.0) << "new text scrolled the view";

	mouse.MouseUp();
	ASSERT_TRUE(PumpUntil([&] { return !text.IsPaused(); }, 5000)) << "the release was not seen";
	EXPECT_TRUE(PumpUntil([] { return coreThread.GetMode() == ThreadMode_Running; }, 10000));
	// The mode alone is not enough; the counter has to move again to show that the machine is
	// really working.
	EXPECT_TRUE(PumpUntil([] { return CounterRuns(); }, 5000)) << "the machine stayed paused";
	frame.Write(20, L"after the release\n");
	EXPECT_TRUE(PumpUntil([&] { return AtBottom(text); }, 5000)) << "new text no longer scrolls";
}

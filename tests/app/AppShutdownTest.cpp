// The end of the program: the shutdown request (once), the exit postponed while savestates are
// written, the threshold that ends the wait, and the GS window whose end begins the shutdown
// in "nogui" mode.
#include "AppTestSupport.h"

#include "Watchdog.h"
#include "gui/AppConfig.h"
#include "gui/AppCoreThread.h"
#include "gui/AppEventSources.h"
#include "System/PluginManager.h"

#include <chrono>
#include <thread>
#include <wx/frame.h>

namespace
{
	// Follows the program from a shutdown request to its exit, which App().exits counts.
	// BeginShutdown tells the listeners, ends the executor and schedules the exit; ticks about
	// half a second apart then either exit or, while saves are pending, postpone, until the
	// twentieth exits regardless. The ticks and requests from other threads are handled by the GUI
	// thread's event loop, so the tests must keep pumping events while they wait.
	class ExitingRecorder : public IEventListener_AppEvents
	{
	public:
		int exiting = 0;

	protected:
		void OnAppExiting() override { ++exiting; }
	};
}

TEST_F(AppTest, BeginShutdownEndsTheExecutorOnceAndExitsAtTheNextTick)
{
	Watchdog watchdog(90, "the shutdown");
	SeedSettings();
	ModalAnswerer answerer({wxID_OK});
	ASSERT_TRUE(Start({"--nogui"}));
	ExitingRecorder recorder;
	// Without this check, the later wait for the executor's end could pass with no executor ever
	// started.
	ASSERT_TRUE(ThreadNames().count("SysExecutor"));
	App().BeginShutdown();
	App().BeginShutdown();
	EXPECT_EQ(1, recorder.exiting);
	EXPECT_TRUE(App().IsExitScheduled());
	EXPECT_TRUE(App().ExecutorQueue().IsQuitting());
	EXPECT_TRUE(ExecutorThreadEnds());
	EXPECT_FALSE(coreThread.IsRunning());
	EXPECT_EQ(0, App().exits);
	const auto begun = std::chrono::steady_clock::now();
	ASSERT_TRUE(PumpUntil([] { return App().exits > 0; }, 3000));
	// The exit has to come from a later tick and not from the request itself; 450 ms leaves a
	// little slack below the half second.
	EXPECT_GE(std::chrono::steady_clock::now() - begun, std::chrono::milliseconds(450));
	// Longer than one tick, so a timer that was still running would show up as a second exit.
	PumpFor(600);
	EXPECT_EQ(1, App().exits);
}

TEST_F(AppTest, PendingSavesPostponeTheExitUntilTheyClear)
{
	Watchdog watchdog(90, "pending saves");
	SeedSettings();
	ModalAnswerer answerer({wxID_OK});
	ASSERT_TRUE(Start({"--nogui"}));
	// One save starts on another thread, as a writer thread starts it.
	App().StartPendingSave();
	std::thread writer([] { App().StartPendingSave(); });
	// The GUI thread handles no events while it joins, so StartPendingSave has to return without
	// waiting for it. The count is therefore pumped for afterwards.
	writer.join();
	ASSERT_TRUE(PumpUntil([] { return App().PendingSaves() == 2; }));
	ConsoleCapture console(ConsoleCapture::ThroughInstalls);
	App().BeginShutdown();
	const std::string postponed = "(App) 2 saves are still pending; exit postponed...";
	// Three lines show that the postponement repeats with each tick and is not reported just once.
	ASSERT_TRUE(PumpUntil([&] { return console.Count(postponed) >= 3; }, 4000));
	EXPECT_EQ(0, App().exits);
	App().ClearPendingSave();
	// One of the two saves is still pending, and 700 ms is long enough for a tick to report the
	// new count.
	PumpFor(700);
	EXPECT_TRUE(console.Contains("(App) 1 saves are still pending; exit postponed..."));
	EXPECT_EQ(0, App().exits);
	std::thread finisher([] { App().ClearPendingSave(); });
	finisher.join();
	ASSERT_TRUE(PumpUntil([] { return App().exits > 0; }));
	EXPECT_TRUE(console.Contains("App: All pending saves completed; exiting!"));
	PumpFor(600);
	EXPECT_EQ(1, App().exits);
}

TEST_F(AppTest, ASaveThatNeverEndsIsCutOffAtTheTwentiethTick)
{
	Watchdog watchdog(90, "a save that never ends");
	SeedSettings();
	ModalAnswerer answerer({wxID_OK});
	ASSERT_TRUE(Start({"--nogui"}));
	App().StartPendingSave();
	ConsoleCapture console(ConsoleCapture::ThroughInstalls);
	App().BeginShutdown();
	ASSERT_TRUE(PumpUntil([] { return App().exits > 0; }, 15000));
	// Ticks 1 to 19 postpone and the twentieth gives up, hence 19 lines of one kind and one of the
	// other. At half a second each that takes about 10 of the 15 seconds allowed.
	EXPECT_EQ(19, console.Count("(App) 1 saves are still pending; exit postponed..."));
	EXPECT_EQ(1, console.Count("(App) 1 pending saves have exceeded OnExit threshold and are being prematurely terminated!"));
	PumpFor(600);
	EXPECT_EQ(1, App().exits);
}

TEST_F(AppTest, TheSettingsAreSavedAtExit)
{
	Watchdog watchdog(90, "the save at exit");
	SeedSettings();
	ModalAnswerer answerer({wxID_OK});
	ASSERT_TRUE(Start({"--nogui"}));
	// Changed in memory only, so the value can reach the file only through the save in OnExit.
	appSettings.RecentIsoCount = 7;
	App().OnExit();
	started = false;
	EXPECT_NE(std::string::npos, ReadFile(SettingsFile()).find("RecentIsoCount=7"));
}

TEST_F(AppTest, TheGsWindowOpensOnRequestFromAnotherThreadAndItsEndBeginsANoGuiShutdown)
{
	Watchdog watchdog(90, "the GS window");
	SeedSettings();
	ModalAnswerer answerer({wxID_OK});
	ASSERT_TRUE(Start({"--nogui", "--fullscreen"}));
	// Cleared first, so that a handle seen later must come from this opening.
	gsWindowHandle = nullptr;
	std::atomic<bool> opened{false};
	wxWindow* seenByCaller = nullptr;
	void* handleSeen = nullptr;
	std::thread gsThread([&] {
		OpenGsFrame();
		// The request waited: the window and the display handle are there now.
		seenByCaller = App().GetGsFrame();
		handleSeen = gsWindowHandle;
		opened = true;
	});
	// The other thread's request waits for the GUI thread, so joining before pumping would leave
	// both waiting for each other. After the join its two plain variables can be read.
	ASSERT_TRUE(PumpUntil([&] { return opened.load(); }));
	gsThread.join();
	wxFrame* frame = dynamic_cast<wxFrame*>(App().GetGsFrame());
	ASSERT_NE(nullptr, frame);
	EXPECT_EQ(frame, seenByCaller);
	EXPECT_NE(nullptr, handleSeen);
	EXPECT_EQ("ORVEX", frame->GetTitle().utf8_string());
	EXPECT_TRUE(appSettings.GSWindow.IsFullscreen);
	// A second request lays the same window out again.
	OpenGsFrame();
	EXPECT_EQ(frame, App().GetGsFrame());

	frame->Destroy();
	// wxWidgets deletes a destroyed top-level window later, from the event loop, so its effects
	// have to be pumped for.
	ASSERT_TRUE(PumpUntil([] { return App().IsExitScheduled(); }));
	EXPECT_EQ(nullptr, App().GetGsFrame());
	EXPECT_TRUE(ExecutorThreadEnds());
	EXPECT_TRUE(PumpUntil([] { return App().exits > 0; }));
}

TEST_F(AppTest, WithTheGuiTheGsWindowsEndOnlySuspendsTheMachine)
{
	Watchdog watchdog(90, "the GS window with the GUI");
	// Full screen comes from the settings file this time, not from the command line.
	SeedSettings("[GSWindow]\nDefaultToFullscreen=enabled\n");
	ModalAnswerer answerer({wxID_OK});
	ASSERT_TRUE(Start({}));
	App().OpenGsFrame();
	wxWindow* frame = App().GetGsFrame();
	ASSERT_NE(nullptr, frame);
	EXPECT_EQ(App().GetMainFrame(), frame->GetParent());
	EXPECT_TRUE(appSettings.GSWindow.IsFullscreen);
	frame->Destroy();
	ASSERT_TRUE(PumpUntil([] { return App().GetGsFrame() == nullptr; }));
	// More than one tick: had the window's end begun a shutdown, the exit would have been counted
	// by now.
	PumpFor(700);
	EXPECT_FALSE(App().IsExitScheduled());
	EXPECT_TRUE(ThreadNames().count("SysExecutor"));
	EXPECT_EQ(0, App().exits);
}

TEST_F(AppTest, ClosingTheMainFrameBeginsTheShutdown)
{
	Watchdog watchdog(90, "the main frame's close");
	SeedSettings();
	ModalAnswerer answerer({wxID_OK});
	ASSERT_TRUE(Start({}));
	ASSERT_NE(nullptr, App().GetMainFrame());
	App().GetMainFrame()->Close();
	ASSERT_TRUE(PumpUntil([] { return App().IsExitScheduled(); }));
	EXPECT_TRUE(PumpUntil([] { return App().exits > 0; }));
	// The frame's pointer is cleared only when the closed window is really deleted, which can come
	// after the exit is counted.
	EXPECT_TRUE(PumpUntil([] { return App().GetMainFrame() == nullptr; }));
}

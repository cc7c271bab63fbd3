// The application side of the plug-in manager: single-plug-in work moved to the GUI thread and
// the events that follow each change, the file list's fallback, failures that post no success,
// the reload of one plug-in around a pause scope, and the count of plug-in files in a folder.
#include "AppCoreFixture.h"

#include "ConsoleCapture.h"
#include "TempDir.h"
#include "Watchdog.h"
#include "gui/AppConfig.h"
#include "gui/AppCorePlugins.h"
#include "gui/GlobalCommands.h"
#include "gui/OrvexApp.h"
#include "System/CoreThread.h"
#include "System/PluginExceptions.h"
#include "iop/cdvd/CdvdSource.h"

#include <wx/dir.h>

#include <fstream>
#include <sys/stat.h>

namespace
{
	// Refills and returns one static list, so a reference kept from an earlier call shows the
	// variants of the latest one. Only GS and SPU2 can be varied; the other five are "minimal" in
	// each call.
	PluginFileList& TestFiles(const char* gsVariant = "recording", const char* spu2Variant = "minimal")
	{
		// The loop below uses the PluginId value as the index here, so the order of the prefixes
		// has to follow that enum.
		static const char* const prefixes[PluginId_Count] = {"GS", "PAD", "SPU2", "CDVD", "USB", "FW", "DEV9"};
		static PluginFileList files;
		for (int id = 0; id < int(PluginId_Count); ++id)
		{
			const char* variant = id == PluginId_GS ? gsVariant : id == PluginId_SPU2 ? spu2Variant : "minimal";
			files[id] = wxString::FromUTF8(PluginFile(prefixes[id], variant).c_str());
		}
		return files;
	}

	// rfind with position 0 can match only at the start of a line, so this is a prefix test; each
	// match adds 1.
	int LinesStartingWith(const std::vector<std::string>& lines, const std::string& head)
	{
		int count = 0;
		for (const std::string& line : lines)
			count += line.rfind(head, 0) == 0;
		return count;
	}
}

TEST_F(AppCoreTest, SinglePluginWorkFromOtherThreadsRunsOnTheGuiThreadAndPostsItsEvents)
{
	Watchdog watchdog(60, "plug-in work from the executor");
	const int actionsBefore = TestApp().EventsOfType(ActionEventType);
	OnExecutor([] { corePlugins.Load(TestFiles()); });
	// One GUI-thread run per plug-in library.
	EXPECT_GE(TestApp().EventsOfType(ActionEventType) - actionsBefore, int(PluginId_Count));
	EXPECT_TRUE(corePlugins.AreLoaded());

	OnExecutor([] { EXPECT_TRUE(corePlugins.Init()); });
	OnExecutor([] { corePlugins.Shutdown(); });
	OnExecutor([] { corePlugins.Unload(); });
	// "Unloaded" belongs to the last of the four calls, so once it has arrived the three events
	// before it can be compared as well.
	ASSERT_TRUE(PumpUntil([&] { return events.Has("Unloaded"); }, 5000));
	const std::vector<std::string> expected = {"Loaded", "Init", "Shutdown", "Unloaded"};
	EXPECT_EQ(expected, events.Take());
	EXPECT_TRUE(events.allOnGuiThread);

	// And from the core thread.
	LoadPlugins();
	// Written on the core thread and polled by the GUI thread, hence atomic.
	std::atomic<bool> done{false};
	SetEeScript([&] {
		corePlugins.Init(PluginId_USB);
		done = true;
	});
	const int actionsAtStart = TestApp().EventsOfType(ActionEventType);
	coreThread.Resume();
	// The wait has to pump: Init on the core thread hands its work to the GUI thread, and a plain
	// blocking wait here would leave both waiting for each other.
	ASSERT_TRUE(PumpUntil([&] { return done.load(); }, 20000));
	EXPECT_GT(TestApp().EventsOfType(ActionEventType), actionsAtStart);
}

TEST_F(AppCoreTest, LoadingWhatIsAllLoadedPostsNothing)
{
	LoadPlugins();
	PumpFor(20);
	EXPECT_TRUE(events.Has("Loaded"));
	// The first load's events and library calls are dropped, so that whatever shows up below can
	// only come from the second load.
	events.Take();
	calls.Clear();
	LoadPlugins();
	PumpFor(20);
	EXPECT_TRUE(events.Take().empty());
	EXPECT_TRUE(calls.Lines().empty());
}

TEST_F(AppCoreTest, TheFileListTakesOnlyAnExistingCommandLineFile)
{
	TempDir dir;
	// The temporary stream in the next statement is closed at that statement's end, so the file
	// exists on disk before the cases run.
	const std::string given = dir.File("GSgiven.so");
	std::ofstream(given) << "x";
	struct Case
	{
		const char* name;
		std::string path;
		bool taken;
	};
	const Case cases[] = {
		{"missing", dir.File("GSmissing.so"), false},
		{"folder", dir.Path(), false},
		{"existing", given, true},
		{"none", std::string(), false},
	};
	for (const Case& test : cases)
	{
		commandLinePluginFiles[PluginId_GS] = test.path.empty() ? wxFileName() : wxFileName(wxString::FromUTF8(test.path.c_str()));
		PluginFileList files;
		FillPluginFileList(files);
		// A path that is not taken must give way to the configured one. PAD has no command-line
		// file in any case, so it comes from the settings each time.
		const wxString expected = test.taken ? wxString::FromUTF8(test.path.c_str()) : appSettings.PluginPath(PluginId_GS);
		EXPECT_EQ(expected, files[PluginId_GS]) << test.name;
		EXPECT_EQ(appSettings.PluginPath(PluginId_PAD), files[PluginId_PAD]) << test.name;
	}
	// The command-line list is global and outlives this test, so the entry is emptied whichever
	// case ran last.
	commandLinePluginFiles[PluginId_GS] = wxFileName();
}

TEST_F(AppCoreTest, FailuresPostNoSuccess)
{
	Watchdog watchdog(60, "plug-in failures");
	// Here SPU2 is the variant whose initialisation fails, while loading still succeeds.
	corePlugins.Load(TestFiles("recording", "initfail"));
	bool initError = false;
	OnExecutor([&] {
		// Caught inside the event, which shows that the error reaches the thread that called Init,
		// although the plug-in work runs on the GUI thread.
		try
		{
			corePlugins.Init();
		}
		catch (const Exception::PluginInitError&)
		{
			initError = true;
		}
	});
	EXPECT_TRUE(initError);
	// Events are delivered by pumping, so the absence of "Init" means something only after the
	// queue had time to drain.
	PumpFor(20);
	EXPECT_FALSE(events.Has("Init"));
	// The failing set must be unloaded first: a Load over a complete set does nothing, and the
	// working SPU2 would not be taken.
	corePlugins.Shutdown();
	corePlugins.Unload();

	// A disc image that is not there fails the CDVD open.
	corePlugins.Load(TestFiles());
	corePlugins.Init();
	cdvdSourceFileNames[CdvdSource_Iso] = wxString();
	cdvdSelectSource(CdvdSource_Iso);
	events.Take();
	EXPECT_THROW(corePlugins.Open(), Exception::PluginOpenError);
	PumpFor(20);
	// "Opening" is announced before the attempt and so appears even when it fails; "Opened" alone
	// stands for success.
	EXPECT_TRUE(events.Has("Opening"));
	EXPECT_FALSE(events.Has("Opened"));
}

TEST_F(AppCoreTest, ReloadingOnePluginCarriesItsStateAcrossTheScope)
{
	Watchdog watchdog(60, "single plug-in reloads");
	struct Case
	{
		PluginId id;
		const char* prefix;
	};
	corePlugins.Load(TestFiles("recording", "recording"));
	ResumeAndWaitRunning();
	for (const Case& test : {Case{PluginId_SPU2, "SPU2"}, Case{PluginId_GS, "GS"}})
	{
		ConsoleCapture console;
		calls.Clear();
		// Read before the pause, because the reopening that counts happens on the resume.
		const int frames = gsFrameOpenRequests;
		{
			// The plug-in must be closed by the time the constructor returns, as the checks below
			// follow without any pumping.
			CoreThreadPauseScope paused(new SysExecEvent_SaveSinglePlugin(test.id));
			// The configuration dialog's place: the plug-in is closed.
			EXPECT_FALSE(corePlugins.IsOpen(test.id)) << test.prefix;
			EXPECT_EQ(1, console.Count(std::string("Suspending single plugin: ") + test.prefix));
			paused.AllowResume();
		}
		// The executor reads the state back after it has the decision, while the owner goes on.
		ASSERT_TRUE(PumpUntil([&] { return corePlugins.IsOpen(test.id) && coreThread.GetMode() == ThreadMode_Running; }, 20000));
		EXPECT_EQ(1, console.Count(std::string("Recovering single plugin: ") + test.prefix));
		const std::vector<std::string> lines = calls.Lines();
		// Saved, then read back: the library accepts only the state it gave.
		EXPECT_EQ(1, LinesStartingWith(lines, std::string(test.prefix) + "freeze 1 ")) << test.prefix;
		EXPECT_EQ(1, LinesStartingWith(lines, std::string(test.prefix) + "freeze 0 ")) << test.prefix;
		EXPECT_TRUE(TestApp().TakeHandlerErrors().empty()) << test.prefix;
		// Only the resume's reopening asks for the GS window, not the reload's.
		if (test.id == PluginId_GS)
		{
			// A reload that asked for the window too would give frames + 2.
			EXPECT_EQ(frames + 1, gsFrameOpenRequests);
		}
	}
}

TEST_F(AppCoreTest, ReloadingOnePluginWithoutAMachineOnlyClosesIt)
{
	Watchdog watchdog(60, "a reload without a machine");
	LoadPlugins();
	// Plug-ins are initialised but nothing has resumed the core thread, so there is no machine
	// state to save.
	corePlugins.Init();
	ConsoleCapture console;
	calls.Clear();
	{
		CoreThreadPauseScope paused(new SysExecEvent_SaveSinglePlugin(PluginId_SPU2));
		paused.AllowResume();
	}
	// The text is common to the "Suspending" and "Recovering" messages, so a count of 0 rules out
	// both.
	EXPECT_EQ(0, console.Count("single plugin"));
	EXPECT_EQ(0, LinesStartingWith(calls.Lines(), "SPU2freeze"));
	EXPECT_FALSE(coreThread.IsRunning());
}

TEST(AppPluginFilesTest, CountsTheRegularSoFilesDirectlyInTheFolder)
{
	TempDir dir;
	// Two of the four names count: "SPU2c.so.bak" contains ".so" but does not end in it.
	for (const char* name : {"GSa.so", "PADb.so", "notes.txt", "SPU2c.so.bak"})
		std::ofstream(dir.File(name)) << "x";
	wxMkdir(wxString::FromUTF8(dir.File("sub").c_str()));
	// A search that went into subfolders would find this one and return 3.
	std::ofstream(dir.File("sub/CDVDd.so")) << "x";
	// Opened later, a FIFO would block its reader.
	ASSERT_EQ(0, mkfifo(dir.File("x.so").c_str(), 0600));

	wxArrayString list;
	list.Add(L"kept");
	EXPECT_EQ(2, CountPluginFilesInFolder(&list, wxString::FromUTF8(dir.Path().c_str())));
	// The one entry from before plus the two found: results are appended and the list is not
	// cleared.
	ASSERT_EQ(3u, list.size());
	EXPECT_EQ(L"kept", list[0]);
	// A folder is read in no fixed order, so the list is sorted before an entry is looked for.
	list.Sort();
	EXPECT_TRUE(list[0].EndsWith(L"/GSa.so") || list[1].EndsWith(L"/GSa.so"));
	// Without a list the function only counts.
	EXPECT_EQ(2, CountPluginFilesInFolder(nullptr, wxString::FromUTF8(dir.Path().c_str())));

	wxArrayString untouched;
	untouched.Add(L"kept");
	EXPECT_EQ(0, CountPluginFilesInFolder(&untouched, wxString::FromUTF8(dir.File("absent").c_str())));
	EXPECT_EQ(1u, untouched.size());
}

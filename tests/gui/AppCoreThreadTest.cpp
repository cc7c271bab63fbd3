// The application's core thread: where each request runs and whether its caller waits, the
// hooks around a resume, the status events as the GUI thread's listeners see them, the run of
// emulated-CPU errors that suspends the machine, and a suspend meeting the temporary pause at
// the boot ELF's entry point.
#include "AppCoreFixture.h"

#include "ConsoleCapture.h"
#include "IsoBuilder.h"
#include "Watchdog.h"
#include "gui/AppConfig.h"
#include "gui/AppCorePlugins.h"
#include "gui/AppCoreThread.h"
#include "gui/GlobalCommands.h"
#include "gui/OrvexApp.h"
#include "gui/CoreThreadScopes.h"
#include "System/PluginManager.h"
#include "System/SysCpuProviders.h"
#include "ee/R5900Exceptions.h"
#include "ee/Vtlb.h"
#include "iop/cdvd/CdvdSource.h"
#include "iop/cdvd/IsoImage.h"

#include <condition_variable>
#include <set>
#include <fstream>
#include <sstream>
#include <thread>
#include <typeinfo>

namespace
{
	enum Caller
	{
		FromGui,
		FromWorker,
		FromExecutor,
	};

	// Indexed by Caller, so the order must match the enum.
	const char* const callerNames[] = {"GUI thread", "worker", "executor"};

	// Runs the request on the caller's thread; the GUI thread pumps meanwhile.
	void RunOn(Caller caller, const std::function<void()>& request)
	{
		switch (caller)
		{
			case FromGui:
				request();
				break;
			case FromWorker:
			{
				std::atomic<bool> done{false};
				std::thread worker([&] {
					request();
					done = true;
				});
				// The worker's request may need the GUI thread to finish, so this thread pumps
				// until the flag is set and joins only then. Joining first would block both.
				PumpUntil([&] { return done.load(); }, 20000);
				worker.join();
				break;
			}
			case FromExecutor:
				OnExecutor(request);
				break;
		}
	}

	// Holds the executor inside an event until opened, so that posted requests stay queued.
	class ExecutorGate
	{
	public:
		// Returns only once Hold runs on the executor, so whatever is posted afterwards queues
		// behind it. OnExecutor waits for its event to end, which is why a thread of its own makes
		// that call.
		ExecutorGate() : poster([this] { OnExecutor([this] { Hold(); }); })
		{
			std::unique_lock<std::mutex> lock(mutex);
			changed.wait(lock, [this] { return entered; });
		}
		// Sets the flag under the lock so that Hold cannot miss the change, then joins. The mutex
		// and the condition must live until Hold has left them.
		~ExecutorGate()
		{
			{
				std::lock_guard<std::mutex> lock(mutex);
				open = true;
				changed.notify_all();
			}
			// The executor is done with this object once its event has ended.
			poster.join();
		}

	private:
		void Hold()
		{
			std::unique_lock<std::mutex> lock(mutex);
			entered = true;
			changed.notify_all();
			// Waiting releases the mutex; otherwise the destructor could never take it to set the
			// flag.
			changed.wait(lock, [this] { return open; });
		}

		std::mutex mutex;
		std::condition_variable changed;
		bool entered = false;
		bool open = false;
		// Declared last on purpose: members are constructed in order of declaration, and the
		// thread uses the mutex, the condition and both flags as soon as it starts.
		std::thread poster;
	};

	// Keeps order and repeats, so a sequence with two "Suspended" entries stays one. Plug-in
	// events such as "Loaded" drop out.
	std::vector<std::string> CoreEventsOnly(const std::vector<std::string>& names)
	{
		static const std::set<std::string> core = {"Started", "Resumed", "Suspended", "Reset", "Stopped"};
		std::vector<std::string> kept;
		for (const std::string& name : names)
			if (core.count(name))
				kept.push_back(name);
		return kept;
	}

	// Each line of the maps file begins with "start-end" in hex without a prefix, so
	// 0x7f0012340000 is looked for as "7f0012340000-". Only an address at which a mapping starts
	// matches, not one inside it.
	bool MappedAt(const void* address)
	{
		std::ifstream maps("/proc/self/maps");
		std::ostringstream start;
		start << std::hex << reinterpret_cast<uintptr_t>(address) << "-";
		for (std::string line; std::getline(maps, line);)
			if (line.compare(0, start.str().size(), start.str()) == 0)
				return true;
		return false;
	}
}

TEST_F(AppCoreTest, SuspendBlocksFromOutsideTheCoreThread)
{
	Watchdog watchdog(120, "suspends from each thread");
	LoadPlugins();
	for (Caller caller : {FromGui, FromWorker, FromExecutor})
	{
		ResumeAndWaitRunning();
		SysThreadMode after = ThreadMode_NoThread;
		// Non-blocking asked, blocking done.
		RunOn(caller, [&] {
			// The mode is read straight after the call on the same thread, so Suspended shows that
			// the call itself waited, despite the false.
			coreThread.Suspend(false);
			after = coreThread.GetMode();
		});
		EXPECT_EQ(ThreadMode_Suspended, after) << callerNames[caller];
	}
}

TEST_F(AppCoreTest, SuspendOnTheCoreThreadIsOnlyPostedAndHappensLater)
{
	Watchdog watchdog(60, "a suspend from the core thread");
	LoadPlugins();
	// -1 means the script has not got past its Suspend yet.
	std::atomic<int> modeAfter{-1};
	SetEeScript([&] {
		coreThread.Suspend();
		modeAfter = coreThread.GetMode();
	});
	coreThread.Resume();
	ASSERT_TRUE(PumpUntil([&] { return modeAfter.load() >= 0; }, 20000));
	// Running, or Suspending when the executor was quick: never parked while still in the call.
	EXPECT_NE(ThreadMode_Suspended, modeAfter.load()) << "the core thread waited for its own suspension";
	EXPECT_NE(ThreadMode_NoThread, modeAfter.load());
	// No further suspend is posted from here on, so those already asked for have to bring the
	// machine down.
	SetEeScript(nullptr);
	EXPECT_TRUE(PumpUntil([] { return coreThread.IsSuspended(); }, 20000));
}

TEST_F(AppCoreTest, ResumeAndResetOnlyPostAndTheirEventsArriveLater)
{
	Watchdog watchdog(60, "posted resume and reset");
	LoadPlugins();
	for (Caller caller : {FromGui, FromWorker})
	{
		ResumeAndWaitRunning();
		coreThread.Suspend();
		events.Take();
		{
			// With the executor held, a posted request cannot take effect. The unchanged mode
			// after the call therefore shows that it was only queued; a call that waited would
			// hang here until the watchdog.
			ExecutorGate gate;
			RunOn(caller, [] { coreThread.Resume(); });
			EXPECT_EQ(ThreadMode_Suspended, coreThread.GetMode()) << callerNames[caller];
		}
		// The gate's scope has ended, which lets the executor go on to the queued resume.
		EXPECT_TRUE(PumpUntil([&] { return events.Has("Resumed"); }, 20000)) << callerNames[caller];

		{
			ExecutorGate gate;
			RunOn(caller, [] { coreThread.Reset(); });
			EXPECT_EQ(ThreadMode_Running, coreThread.GetMode()) << callerNames[caller];
		}
		// A reset leaves the core thread suspended and without an active machine; the next round's
		// resume builds a new one.
		EXPECT_TRUE(PumpUntil([] { return coreThread.IsSuspended() && !coreThread.HasActiveMachine(); }, 20000))
			<< callerNames[caller];
	}
	// The reset happens at the next resume.
	events.Take();
	ResumeAndWaitRunning();
	EXPECT_TRUE(PumpUntil([&] { return events.Has("Reset"); }, 20000));
}

TEST_F(AppCoreTest, CancelWaitsAndDoesNothingWhileTheQueueQuits)
{
	Watchdog watchdog(60, "cancels");
	LoadPlugins();
	ResumeAndWaitRunning();

	// The global pointer is swapped for an executor whose queue is quitting, and put back before
	// that local object is destroyed.
	SysExecutorThread* const executor = appExecutorThread;
	{
		SysExecutorThread quitting;
		quitting.Start();
		quitting.ShutdownQueue();
		appExecutorThread = &quitting;
		coreThread.Cancel();
		appExecutorThread = executor;
	}
	EXPECT_TRUE(coreThread.IsRunning()) << "cancelled through a quitting queue";

	// Cancelled where it parks: the sanitizer takes a cancellation's unwinding out of the idle
	// engine's sleep for a stack overflow.
	coreThread.Suspend();
	RunOn(FromWorker, [] { coreThread.Cancel(); });
	// Checked without pumping or waiting, so Cancel must have ended the thread before it returned.
	EXPECT_FALSE(coreThread.IsRunning());
}

TEST_F(AppCoreTest, ChangeCdvdSourceSwitchesOnlyAChangedSourceUnderAPause)
{
	Watchdog watchdog(60, "disc source changes");
	const auto cdvdCloses = [this] {
		int count = 0;
		for (const std::string& line : calls.Lines())
			count += line.rfind("CDVDclose", 0) == 0;
		return count;
	};
	LoadPlugins();
	// Setting and selected source must agree at the start, or the first call below would already
	// see a change.
	appSettings.CdvdSource = CdvdSource_Plugin;
	cdvdSelectSource(CdvdSource_Plugin);
	ResumeAndWaitRunning();
	calls.Clear();

	// Unchanged: nothing closed.
	appCoreThread.ChangeCdvdSource();
	// An empty event serves as a barrier: the executor takes its queue in order, so work posted
	// before it is done when this returns.
	OnExecutor([] {});
	EXPECT_EQ(0, cdvdCloses());

	appSettings.CdvdSource = CdvdSource_NoDisc;
	appCoreThread.ChangeCdvdSource();
	OnExecutor([] {});
	EXPECT_EQ(CdvdSource_NoDisc, cdvdSourceKind);
	// The count covers the whole log since the Clear, the unchanged call included, so 1 means a
	// single close for the one real change.
	EXPECT_EQ(1, cdvdCloses());
	EXPECT_EQ(ThreadMode_Running, coreThread.GetMode()) << "the pause was not ended";
}

TEST_F(AppCoreTest, TheFirstResumeReservesTheMachineOnceAppliesTheSettingsAndPostsASave)
{
	Watchdog watchdog(60, "the first resume");
	struct SaveListener : IEventListener_AppEvents
	{
		int saves = 0;
		// Adds 1 for a save and 0 for the other kinds.
		void OnUiSettingsLoadSave(const AppEventInfo& info) override { saves += info.kind == AppStatus_SettingsSaved; }
	} listener;
	LoadPlugins();
	// What an earlier test of the process reserved goes back first.
	vmMemory.reset();
	ASSERT_EQ(nullptr, systemRamReserve) << "machine memory held by someone else";

	// The option is set to the opposite of the active value, so the two configurations differ for
	// certain. Their equality after the resume then proves that the settings were applied.
	appSettings.EmuCore.options.Set(!emuConfig.options.Get(EmuOption_EnablePatches), EmuOption_EnablePatches);
	ResumeAndWaitRunning();
	ASSERT_NE(nullptr, vmMemory.get());
	EXPECT_TRUE(MappedAt(systemRamReserve));
	EXPECT_TRUE(appSettings.EmuCore == emuConfig);
	EXPECT_TRUE(PumpUntil([&] { return listener.saves > 0; }, 5000)) << "no save posted";

	SysAllocVM* const first = vmMemory.get();
	coreThread.Suspend();
	ResumeAndWaitRunning();
	// The same object after a second resume shows that the memory was reserved once and kept.
	EXPECT_EQ(first, vmMemory.get());
}

TEST_F(AppCoreTest, StatusEventsReachTheListenersInOrderOnTheGuiThread)
{
	Watchdog watchdog(60, "status events");
	LoadPlugins();
	ResumeAndWaitRunning();
	coreThread.Suspend();
	coreThread.Cancel();
	ASSERT_TRUE(PumpUntil([&] { return events.Has("Stopped"); }, 20000));
	// The first "Suspended" comes from the thread parking after its start, before the resume is
	// carried out. The resume gives "Resumed" and "Reset", the explicit suspend the second
	// "Suspended", and the cancel "Stopped".
	const std::vector<std::string> expected = {"Started", "Suspended", "Resumed", "Reset", "Suspended", "Stopped"};
	EXPECT_EQ(expected, CoreEventsOnly(events.Take()));
	EXPECT_TRUE(events.allOnGuiThread);
}

TEST_F(AppCoreTest, AnErrorThatEndsTheCoreThreadIsRethrownOnTheGuiThread)
{
	Watchdog watchdog(60, "a core-thread error");
	LoadPlugins();
	SetEeScript([] { throw Exception::RuntimeError().SetMessages("broken engine"); });
	coreThread.Resume();
	// Collected over all polls, so errors[0] is the first error seen.
	std::vector<std::string> errors;
	ASSERT_TRUE(PumpUntil([&] {
		for (const std::string& error : TestApp().TakeHandlerErrors())
			errors.push_back(error);
		return !errors.empty();
	}, 20000));
	EXPECT_NE(std::string::npos, errors[0].find("broken engine")) << errors[0];
	EXPECT_TRUE(PumpUntil([] { return !coreThread.IsRunning(); }, 5000));
}

TEST_F(AppCoreTest, TheSeventhCpuErrorInARowSuspendsTheMachineOnce)
{
	Watchdog watchdog(60, "CPU errors");
	static const char* const message = "Too many execution errors.  VM execution has been suspended!";
	LoadPlugins();
	ConsoleCapture console;
	// The script holds its own shared references to both counters, so they live as long as it
	// does.
	auto thrown = std::make_shared<std::atomic<int>>(0);
	auto limit = std::make_shared<std::atomic<int>>(6);
	SetEeScript([thrown, limit] {
		// Throws until the limit is reached and then returns normally, so raising the limit by n
		// lets n more errors out.
		if (thrown->load() < limit->load())
		{
			++*thrown;
			throw R5900Exception::AddressError(0x1001, false);
		}
	});
	// Takes the number by value, so a predicate keeps its threshold when runs is assigned again.
	const auto runsAfter = [](int runs) { return [runs] { return EeRuns() > runs; }; };

	// Six in a row: the machine runs on, silently.
	int runs = EeRuns();
	coreThread.Resume();
	// More than six new runs means at least one came after the six that threw, so the machine has
	// outlived the sixth error.
	ASSERT_TRUE(PumpUntil([&] { return thrown->load() == 6 && EeRuns() > runs + 6; }, 20000));
	EXPECT_EQ(ThreadMode_Running, coreThread.GetMode());
	EXPECT_EQ(0, console.Count(message));

	// The seventh suspends, with the message once; the machine stays active.
	*limit = 7;
	coreThread.Suspend();
	coreThread.Resume();
	ASSERT_TRUE(PumpUntil([&] { return thrown->load() == 7 && coreThread.IsSuspended(); }, 20000));
	EXPECT_EQ(1, console.Count(message));
	EXPECT_TRUE(coreThread.HasActiveMachine());

	// The counter started again from 0: six more leave it running.
	*limit = 13;
	runs = EeRuns();
	coreThread.Resume();
	ASSERT_TRUE(PumpUntil([&] { return thrown->load() == 13 && runsAfter(runs + 6)(); }, 20000));
	EXPECT_EQ(ThreadMode_Running, coreThread.GetMode());
	// The capture spans the whole test, so this is still the message of the seventh error.
	EXPECT_EQ(1, console.Count(message));
}

TEST_F(AppCoreTest, ASuspendFromTheExecutorDuringTheEntryPointPauseCompletes)
{
	Watchdog watchdog(150, "suspends meeting the entry point's pause");
	LoadPlugins();
	std::atomic<int> entries{0};
	SetEeScript([&] {
		// The boot ELF's entry point, reached again and again until a request stands.
		while (coreThread.GetMode() == ThreadMode_Running)
		{
			coreThread.OnElfEntryReached();
			++entries;
		}
	});
	// Repeated because the suspend meets the short pause at a different moment each time.
	for (int round = 0; round < 12; ++round)
	{
		const int before = entries.load();
		coreThread.Resume();
		// At least three more passes, so the loop of pauses is well under way when the suspend is
		// asked for.
		ASSERT_TRUE(PumpUntil([&] { return entries.load() > before + 2; }, 20000)) << "round " << round;
		SysThreadMode after = ThreadMode_NoThread;
		OnExecutor([&] {
			coreThread.Suspend();
			after = coreThread.GetMode();
		});
		// Asserted, since the next round's resume presupposes a suspended machine.
		ASSERT_EQ(ThreadMode_Suspended, after) << "round " << round;
	}
}

TEST_F(AppCoreTest, ApplyingTheSettingsPausesTheMachineAndAnnouncesThemInsideThePause)
{
	Watchdog watchdog(60, "applying the settings");
	// The folders the settings create lie in the test's own home.
	TempDir home;
	const char* const variables[] = {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME"};
	// The flag tells a variable that was unset from one that was empty. The value is copied
	// because setenv may invalidate the pointer getenv returned.
	std::vector<std::pair<std::string, bool>> saved;
	for (const char* name : variables)
	{
		const char* value = getenv(name);
		saved.emplace_back(value ? value : "", value != nullptr);
		setenv(name, home.Path().c_str(), 1);
	}
	struct Listener : IEventListener_AppEvents
	{
		int applied = 0;
		SysThreadMode seen = ThreadMode_NoThread;
		void OnSettingsApplied() override
		{
			++applied;
			// The mode is read inside the callback, the one moment that shows whether the
			// announcement falls within the pause.
			seen = coreThread.GetMode();
		}
	} listener;
	LoadPlugins();
	ResumeAndWaitRunning();

	ApplyAppSettings(nullptr);
	// No pumping comes before this check, so the listener must have been called before
	// ApplyAppSettings returned.
	EXPECT_EQ(1, listener.applied);
	EXPECT_EQ(ThreadMode_Paused, listener.seen);
	EXPECT_TRUE(PumpUntil([] { return coreThread.GetMode() == ThreadMode_Running; }, 20000));

	for (size_t i = 0; i < saved.size(); ++i)
	{
		if (saved[i].second)
			setenv(variables[i], saved[i].first.c_str(), 1);
		else
			unsetenv(variables[i]);
	}
}

TEST_F(AppCoreTest, AChangedImageOfTheIsoSourceIsReselectedBeforeThePluginsOpen)
{
	Watchdog watchdog(60, "a changed disc image");
	TempDir dir;
	const std::string first = MakeIsoImage(dir, "first", {{"SYSTEM.CNF", "BOOT2 = cdrom0:\\FIRST.ELF;1\n"}});
	const std::string second = MakeIsoImage(dir, "second", {{"SYSTEM.CNF", "BOOT2 = cdrom0:\\SECOND.ELF;1\n"}});
	LoadPlugins();
	appSettings.CdvdSource = CdvdSource_Iso;
	appSettings.CurrentIso = wxString::FromUTF8(first.c_str());
	ResumeAndWaitRunning();
	ASSERT_EQ(CdvdSource_Iso, cdvdSourceKind);
	ASSERT_NE(nullptr, isoSourceImage);
	EXPECT_EQ(first, isoSourceImage->fileName);

	// Under a pause the disc stays open: only the flagged change closes and reopens it.
	{
		CoreThreadPauseScope paused;
		// Only the setting changes here; the difference from the open image has to be noticed on
		// the resume.
		appSettings.CurrentIso = wxString::FromUTF8(second.c_str());
		paused.AllowResume();
	}
	// The mode reads Running as soon as the resume is asked for; the reopening follows on the
	// core thread's resume hook.
	ASSERT_TRUE(PumpUntil([&] {
		// The pointer is tested first because there may be no image while the disc is being
		// reopened.
		return coreThread.GetMode() == ThreadMode_Running && isoSourceImage && isoSourceImage->fileName == second;
	}, 20000));
	EXPECT_EQ(CdvdSource_Iso, cdvdSourceKind);
	// The image disappears with the temporary folder, so its path must not stay in the global
	// settings.
	appSettings.CurrentIso.clear();
}

TEST(AppCoreObjectsTest, TheProgramsCoreObjectsAreTheApplicationsClasses)
{
	// On a reference to a polymorphic class typeid gives the type of the actual object, not the
	// declared one.
	EXPECT_EQ(typeid(AppCoreThread), typeid(coreThread));
	EXPECT_EQ(&appCoreThread, &coreThread);
	EXPECT_EQ(typeid(AppSysCorePlugins), typeid(corePlugins));
}

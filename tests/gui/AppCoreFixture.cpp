// The GUI tests' core-thread fixture (see AppCoreFixture.h).
#include "AppCoreFixture.h"

#include "IdleEe.h"
#include "IdleIop.h"
#include "RomBuilder.h"
#include "SysPathsEdit.h"
#include "gui/AppConfig.h"
#include "gui/AppCoreThread.h"
#include "gui/GlobalCommands.h"
#include "gui/OrvexApp.h"
#include "System/PluginManager.h"
#include "Utilities/HostThreads.h"
#include "ee/InterpCore.h"
#include "ee/R5900Exceptions.h"
#include "iop/cdvd/CdvdSource.h"

#include <chrono>
#include <memory>
#include <thread>

rvEvtHandler& TestExecutorQueue()
{
	// The static's initialiser runs once, on the first call, and later calls only fetch the
	// handler. The global is set after Start, so code that reads it finds a started thread.
	static SysExecutorThread* executor = [] {
		// Kept for the process, as the application keeps its own until it exits.
		SysExecutorThread* thread = new SysExecutorThread;
		thread->Start();
		appExecutorThread = thread;
		return thread;
	}();
	return executor->Handler();
}

namespace
{
	// Owned here and replaced only by SetEeScript; null means that no script is set. Reads and
	// writes hold scriptMutex.
	std::function<void()>* script = nullptr;
	std::atomic<int> eeRuns{0};
	std::mutex scriptMutex;

	// A test's work as an executor event; each caller waits on its own record.
	class WorkEvent : public SysExecEvent
	{
	public:
		explicit WorkEvent(std::function<void()> work) : work(std::move(work)) {}
		WorkEvent* Clone() const override { return new WorkEvent(*this); }
		wxString Name() const override { return L"TestWork"; }

	protected:
		void Invoke() override { work(); }

	private:
		std::function<void()> work;
	};

	void ScriptedRun()
	{
		// Counted before the script is called, so a higher count shows that a run began, not that
		// its script has finished.
		++eeRuns;
		std::function<void()> step;
		{
			// The script is copied under the lock and called after its release. A step may
			// therefore block or call SetEeScript without deadlock, and replacing the script does
			// not destroy the function being run.
			std::lock_guard<std::mutex> lock(scriptMutex);
			if (script)
				step = *script;
		}
		if (step)
			step();
		EeIdleUntilExitRequest();
	}
}

void OnExecutor(const std::function<void()>& work)
{
	rvEvtHandler& queue = TestExecutorQueue();
	// Work already on the executor runs in place: posting it and waiting would block the very
	// thread that has to process the event.
	if (queue.IsOwnerThread())
	{
		work();
		return;
	}
	// The wait state lives on this stack frame, so the function must not return before Wait does.
	// That wait also lets the work capture the caller's locals by reference.
	CrossThreadWaitState waitState;
	WorkEvent event(work);
	event.SetSyncState(&waitState);
	queue.Post(event);
	waitState.Wait();
}

const R5900CpuProvider scriptedEeCpu = EeProviderWithRun(ScriptedRun);

// An empty function clears the script. A run that has already taken its copy still calls the old
// one.
void SetEeScript(std::function<void()> step)
{
	std::lock_guard<std::mutex> lock(scriptMutex);
	delete script;
	script = step ? new std::function<void()>(std::move(step)) : nullptr;
}

int EeRuns()
{
	return eeRuns.load();
}

// ----------------------------------------------------------------------------------------

void EventLog::Note(const std::string& name)
{
	// The flag only ever goes down; Take empties the names but does not raise it again.
	if (!Threading::IsGuiThread())
		allOnGuiThread = false;
	std::lock_guard<std::mutex> lock(mutex);
	names.push_back(name);
}

std::vector<std::string> EventLog::Take()
{
	// Swapping hands over the names and leaves the log empty, so an event is returned by one Take
	// only, and Has sees just those noted since the last one.
	std::lock_guard<std::mutex> lock(mutex);
	std::vector<std::string> taken;
	taken.swap(names);
	return taken;
}

bool EventLog::Has(const std::string& name)
{
	std::lock_guard<std::mutex> lock(mutex);
	for (const std::string& seen : names)
		if (seen == name)
			return true;
	return false;
}

// ----------------------------------------------------------------------------------------

std::string PluginFile(const char* prefix, const char* variant)
{
	return std::string(ORVEX_TEST_PLUGIN_DIR) + "/" + prefix + "null-" + variant + ".so";
}

static const std::string& TestBiosFolder()
{
	// The folder is never deleted, so its BIOS file serves every test of the process. It must be
	// initialised before path, which reads it.
	static TempDir* folder = [] {
		TempDir* dir = new TempDir;
		RomBuilder().RomVer("0160EC20040217").WriteFile(dir->File("scph.bin"));
		return dir;
	}();
	static const std::string path = folder->Path();
	return path;
}

void AppCoreTest::SetUp()
{
	TestExecutorQueue();
	// The process-wide state is saved before the first change below, because TearDown puts back
	// exactly these copies.
	savedSettings = appSettings;
	savedPaths = sysAppPaths();
	savedCoreConfig = emuConfig;
	savedEe = eeActiveCpu;
	savedIop = iopActiveCpu;
	eeActiveCpu = &scriptedEeCpu;
	iopActiveCpu = &idleIopCpu;
	SetEeScript(nullptr);
	const wxString folder = wxString::FromUTF8(TestBiosFolder().c_str());
	appSettings.EmuCore.biosFile = wxFileName(folder, L"scph.bin");
	appSettings.EmuCore.gs.FrameLimitEnable = false;
	EditSysPaths([&](SysAppPaths& paths) { paths.biosFolder = folder; });
	appSettings.CdvdSource = CdvdSource_NoDisc;
	// The switches on, so that the game's settings are the configured ones (no database here).
	appSettings.EnableSpeedHacks = true;
	appSettings.EnableGameFixes = true;
	cdvdSelectSource(CdvdSource_NoDisc);
	// Pumping first delivers events still queued, and Take then drops them, so the test starts
	// with an empty log.
	PumpFor(10);
	events.Take();
}

void AppCoreTest::TearDown()
{
	// Scripts refer to the finished test's locals: no later run may call one.
	SetEeScript(nullptr);
	// The core thread is suspended and cancelled before the plug-ins are released and the engine
	// pointers restored, since its runs depend on both.
	coreThread.Suspend();
	coreThread.Cancel();
	PumpFor(20);
	TestApp().TakeHandlerErrors();
	ReleasePluginsOrFail();
	eeActiveCpu = savedEe;
	iopActiveCpu = savedIop;
	appSettings = savedSettings;
	sysAppPathsPublish(savedPaths);
	// Every resume copied the settings into the core's; later tests of the process expect its own.
	emuConfig = savedCoreConfig;
	cdvdSelectSource(CdvdSource_NoDisc);
	PumpFor(10);
}

void AppCoreTest::LoadPlugins(const char* gsVariant, const char* padVariant, const char* spu2Variant)
{
	// Indexed by plug-in id, so the order must follow the enumeration. A GS variant of recording
	// gives a file name of GSnull-recording.so.
	static const char* const prefixes[PluginId_Count] = {"GS", "PAD", "SPU2", "CDVD", "USB", "FW", "DEV9"};
	wxString files[PluginId_Count];
	for (int id = 0; id < int(PluginId_Count); ++id)
	{
		const char* variant = id == PluginId_GS ? gsVariant : id == PluginId_PAD ? padVariant : id == PluginId_SPU2 ? spu2Variant : "minimal";
		files[id] = wxString::FromUTF8(PluginFile(prefixes[id], variant).c_str());
	}
	corePlugins.Load(files);
}

void AppCoreTest::ResumeAndWaitRunning()
{
	// The count is read before Resume; read afterwards, it could already include the new run, and
	// the wait would then expect another. A failed assertion here returns from this helper only,
	// not from the calling test.
	const int before = EeRuns();
	coreThread.Resume();
	ASSERT_TRUE(PumpUntil([&] { return EeRuns() > before && coreThread.GetMode() == ThreadMode_Running; }, 20000));
}

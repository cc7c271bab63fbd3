// The application's core thread as the GUI tests drive it: the process's executor, an EE
// engine that runs the test's script on the core thread and then idles until the exit check
// ends its run, our recording plug-ins, a test BIOS, and a recorder of the core-thread and
// plug-in events as the GUI thread receives them.
#pragma once

#include "GuiHarness.h"

#include "PluginCallLog.h"
#include "TempDir.h"
#include "gui/AppConfig.h"
#include "gui/AppEventSources.h"
#include "gui/SysExecutor.h"
#include "System/EmuConfig.h"
#include "System/SysSettings.h"
#include "ee/R5900.h"
#include "iop/R3000.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

// Started once for the process and made the application's executor.
rvEvtHandler& TestExecutorQueue();
// Runs the work on the executor and waits for it.
void OnExecutor(const std::function<void()>& work);

// The scripted engine: each run first calls the script (when one is set, on the core thread),
// then idles until the core thread must stop.
extern const R5900CpuProvider scriptedEeCpu;
void SetEeScript(std::function<void()> script);
// Runs of the engine so far.
int EeRuns();

// The events in the order the GUI thread's listeners got them.
class EventLog : public IEventListener_CoreThreadEvents, public IEventListener_PluginEvents
{
public:
	std::vector<std::string> Take();
	bool Has(const std::string& name);
	// Every listener call ran on the GUI thread.
	bool allOnGuiThread = true;

protected:
	void OnCoreThreadStarted() override { Note("Started"); }
	void OnCoreThreadResumed() override { Note("Resumed"); }
	void OnCoreThreadSuspended() override { Note("Suspended"); }
	void OnCoreThreadReset() override { Note("Reset"); }
	void OnCoreThreadStopped() override { Note("Stopped"); }
	void OnPluginsLoaded() override { Note("Loaded"); }
	void OnPluginsInitialized() override { Note("Init"); }
	void OnPluginsOpening() override { Note("Opening"); }
	void OnPluginsOpened() override { Note("Opened"); }
	void OnPluginsClosing() override { Note("Closing"); }
	void OnPluginsClosed() override { Note("Closed"); }
	void OnPluginsShutdown() override { Note("Shutdown"); }
	void OnPluginsUnloaded() override { Note("Unloaded"); }

private:
	void Note(const std::string& name);
	std::mutex mutex;
	std::vector<std::string> names;
};

class AppCoreTest : public testing::Test
{
protected:
	void SetUp() override;
	void TearDown() override;

	// The recording GS (with "GSopen2") or the minimal one, the PAD and SPU2 variants given,
	// the minimal others.
	void LoadPlugins(const char* gsVariant = "recording", const char* padVariant = "minimal", const char* spu2Variant = "minimal");
	// Resumes and pumps until the machine runs.
	void ResumeAndWaitRunning();

	PluginCallLog calls;
	EventLog events;
	// A test that applies settings resolves the folders into its own home, deleted after it:
	// later tests of the process would open memory cards there.
	AppSettings savedSettings;
	SysAppPaths savedPaths;
	EmuCoreConfig savedCoreConfig;
	const R5900CpuProvider* savedEe = nullptr;
	const R3000CpuProvider* savedIop = nullptr;
};

std::string PluginFile(const char* prefix, const char* variant);

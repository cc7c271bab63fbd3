// SysCoreThread, the EE core thread "EE Core" that runs the whole emulated machine: its state
// checks open and close the plug-ins, apply configuration changes and resets between runs,
// and its run hands the thread to the active EE engine until the engine's exit check ends it.
#pragma once

#include "PausableThread.h"

#include "Utilities/SafeArray.h"

#include <atomic>
#include <wx/string.h>

struct EmuCoreConfig;

class SysCoreThread : public SysPausableThread
{
public:
	SysCoreThread();
	~SysCoreThread() override;

	// Starts only when all plug-ins are loaded, after initialising them.
	void Start() override;
	bool Cancel(const wxTimeSpan& timeout) override;
	// Always blocking: a machine that is being torn down must not run on.
	void Cancel(bool blocking = true) override;

	// Suspends and requests a full reset at the next resume.
	virtual void Reset();
	// At every vertical blank start (inside the EE event test): patches and cheats of place 1.
	virtual void ApplyVsyncPatches();
	// When the EE reaches the boot ELF's entry point: the disc checksum to the GS plug-in, then
	// patches and cheats of place 0.
	virtual void OnElfEntryReached();
	// Copies the settings while the thread stands and flags what must be renewed.
	virtual void ApplySettings(const EmuCoreConfig& src);
	// Reads the whole machine from a savestate body; throws when the thread runs.
	virtual void LoadStateFromBuffer(SafeArray<u8>& buffer);

	// Read without a lock by the engines' exit checks.
	bool HasActiveMachine() const { return hasActiveMachine.load(); }
	const wxString& GetElfOverride() const { return elfOverride; }
	virtual void SetElfOverride(const wxString& path);

	// On the core thread only: consumes the pending flags after a resume.
	void ApplyPendingChanges();

	// For tests that run guest code without this thread: marks the machine as the engines'
	// exit check sees it. Refused while the thread runs.
	void SetMachineStateForTests(bool active, SysThreadMode stateMode);

protected:
	void LeaveThread() override;
	void ExecuteTask() override;
	bool PrepareResume() override;
	bool ServiceStateRequests() override;
	void HandleSuspend() override;
	void HandlePause() override;
	void HandleResume(bool fromSuspended) override;

	virtual void DoCpuReset();
	virtual void RunCpu();

	bool resetCpuState = true;
	bool resetProfiler = true;
	bool resetVsync = true;
	bool resetVmPending = true;
	std::atomic<bool> hasActiveMachine{false};
	wxString elfOverride;
	u32 savedHostMxcsr = 0;

private:
	void RestoreHostAndLeave();
};

// The SSE control words of EE FPU code and of VU code, masked to what the host accepts; set
// by the core thread when the engines are reset, read by the engines.
extern u32 fpuActiveMxcsr;
extern u32 vuActiveMxcsr;

// Chosen per program like corePlugins (see PluginManager.h).
extern SysCoreThread& coreThread;

// AppCoreThread, the class of the program's coreThread: every suspend, resume, reset and
// cancel runs on the "SysExecutor" thread, one at a time; each state change is announced to
// the core-thread listeners; settings are applied before every resume; a run of emulated-CPU
// exceptions suspends the machine.
#pragma once

#include "SysExecutor.h"
#include "System/CoreThread.h"

class AppCoreThread : public SysCoreThread
{
public:
	AppCoreThread();
	~AppCoreThread() override;

	// From other threads: Cancel and Suspend wait for the executor; Resume, Reset and
	// ChangeCdvdSource only post. Suspend from the core thread itself is only posted.
	void Cancel(bool blocking = true) override;
	void Suspend(bool blocking = true) override;
	void Resume() override;
	void Reset() override;
	void ApplyVsyncPatches() override;
	void OnElfEntryReached() override;
	void LoadStateFromBuffer(SafeArray<u8>& buffer) override;
	// GUI thread: the running game's settings (switches, command line, its database record)
	// applied once per change, inside a pause while the machine runs.
	void ApplySettings(const EmuCoreConfig& config) override;
	// Switches to the settings' disc source under a pause when it is not the one in use.
	virtual void ChangeCdvdSource();

	// The mode once no temporary pause of the thread is in progress: what a scope may act on.
	SysThreadMode GetSettledMode();
	void SetCdvdSourceChangePending() { cdvdSourceChangePending = true; }

protected:
	void LeaveThread() override;
	void ExecuteTask() override;
	bool PrepareResume() override;
	void HandleSuspend() override;
	void HandleResume(bool fromSuspended) override;
	void DoCpuReset() override;
	void RunCpu() override;

private:
	void SuspendOnExecutor();
	void CancelOnExecutor();
	bool RunOnExecutorAndWait(void (AppCoreThread::*method)());

	bool cdvdSourceChangePending = false;
};

// The program's core thread object (the same object as coreThread).
extern AppCoreThread& appCoreThread;

// Emulated-CPU exceptions caught in a row; the thread's start sets it to 0.
extern int executionErrorCount;

// The "CoreThreadMethod" executor event: calls one operation of a core thread object.
class SysExecEvent_CoreThreadMethod : public SysExecEvent
{
public:
	typedef void (AppCoreThread::*Method)();
	explicit SysExecEvent_CoreThreadMethod(AppCoreThread* thread = nullptr, Method method = nullptr)
		: thread(thread)
		, method(method)
	{
	}
	SysExecEvent_CoreThreadMethod* Clone() const override { return new SysExecEvent_CoreThreadMethod(*this); }
	wxString Name() const override { return L"CoreThreadMethod"; }

protected:
	void Invoke() override;

private:
	AppCoreThread* thread;
	Method method;
};

// GUI thread (from elsewhere it runs there and waits): the settings to the core thread and
// the disc image to the CDVD layer, with a source change flagged for the next resume.
void ApplyCoreSettings();

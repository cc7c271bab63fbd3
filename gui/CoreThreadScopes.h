// Scoped stops of the core thread around GUI work: a close scope suspends it (plug-ins
// closed), a pause scope pauses it (plug-ins open), a popup scope picks one for a modal
// window. The stop and the restart happen on the executor: a scope opened elsewhere posts a
// control event and the executor then waits, holding its queue, until the scope ends. Scopes
// nest per thread; only the outermost one stops and restarts the machine.
#pragma once

#include "SysExecutor.h"

#include <memory>

class IScopedCoreThread
{
public:
	virtual ~IScopedCoreThread() = default;
	virtual void AllowResume() = 0;
	virtual void DisallowResume() = 0;
};

enum CoreResumeDecision
{
	BlockingResume = 0,
	NonblockingResume,
	SkipResume,
};

// Carries the waiting scope's stop wait state (the event's own wait state), its resume wait
// state and its resume mutex.
class CoreThreadControlEvent : public SysExecEvent
{
public:
	void SetScopeState(CrossThreadWaitState* stopState, CrossThreadWaitState* resumeDecision, Mutex* decisionMutex);
	// With the executor-side scope: stop done, let the owner run, receive its decision.
	void SignalAndAwaitResume(IScopedCoreThread& executorScope);

protected:
	virtual void DoThreadAction() {}

	CrossThreadWaitState* resumeState = nullptr;
	Mutex* resumeMutex = nullptr;
};

class CoreThreadScopeBase : public IScopedCoreThread
{
public:
	void AllowResume() override { allowResume = true; }
	void DisallowResume() override { allowResume = false; }
	// False (the event discarded) without an event or on the executor; otherwise posts it,
	// waits for the stop and rethrows the error the stop stored.
	virtual bool PostToExecutor(CoreThreadControlEvent* event);

protected:
	void DoResume();

	bool allowResume = false;
	bool alreadyStopped = false;
	bool alreadyScoped = false;
	bool posted = false;
	CrossThreadWaitState stopState;
	CrossThreadWaitState resumeState;
	Mutex resumeMutex;
};

class CoreThreadCloseScope : public CoreThreadScopeBase
{
public:
	CoreThreadCloseScope();
	~CoreThreadCloseScope() override;
};

class CoreThreadPauseScope : public CoreThreadScopeBase
{
public:
	// A ready-made control event goes to the executor in place of "PauseCoreThread".
	explicit CoreThreadPauseScope(CoreThreadControlEvent* event = nullptr);
	~CoreThreadPauseScope() override;
};

// A pause when the GS plug-in renders into our own window ("GSopen2"), else a close.
class CoreThreadPopupScope : public IScopedCoreThread
{
public:
	CoreThreadPopupScope();
	void AllowResume() override { scope->AllowResume(); }
	void DisallowResume() override { scope->DisallowResume(); }

private:
	std::unique_ptr<IScopedCoreThread> scope;
};

class SysExecEvent_CloseCoreThread : public CoreThreadControlEvent
{
public:
	SysExecEvent_CloseCoreThread* Clone() const override { return new SysExecEvent_CloseCoreThread(*this); }
	wxString Name() const override { return L"CloseCoreThread"; }

protected:
	void Invoke() override;
};

class SysExecEvent_PauseCoreThread : public CoreThreadControlEvent
{
public:
	SysExecEvent_PauseCoreThread* Clone() const override { return new SysExecEvent_PauseCoreThread(*this); }
	wxString Name() const override { return L"PauseCoreThread"; }

protected:
	void Invoke() override;
};

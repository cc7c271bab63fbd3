// The core-thread scopes and their control events (see CoreThreadScopes.h). The resume mutex
// orders the hand-over of the decision: the executor takes it before it signals the stop, and
// the scope's owner takes it after posting its decision, so the owner returns only once the
// executor has the decision and no longer touches the scope.
#include "CoreThreadScopes.h"

#include "AppCoreThread.h"
#include "OrvexApp.h"
#include "System/Plugins.h"
#include "Utilities/CoreExceptions.h"

static thread_local bool closeScopeHeld = false;
static thread_local bool pauseScopeHeld = false;

static bool OnExecutorOrWithoutOne()
{
	rvEvtHandler* queue = AppExecutorQueue();
	return !queue || queue->IsOwnerThread();
}

// Both would wait for a thread that waits for them: the core thread waits for the executor
// that stops it, and the executor holding a pause scope's stop waits for that scope's end.
static void RefuseDeadlock(const wchar_t* scopeName, bool closing)
{
	if (coreThread.IsCurrentThread())
		throw Exception::RuntimeError().SetMessages(
			wxString::Format(L"%s opened on the core thread: it would wait for the executor that stops this thread.", scopeName));
	if (closing && pauseScopeHeld && !closeScopeHeld && !OnExecutorOrWithoutOne())
		throw Exception::RuntimeError().SetMessages(wxString::Format(
			L"%s opened inside a pause scope: the executor waits for the pause scope's end.", scopeName));
}

// A stop that failed (a plug-in that would not close) ended the thread with its error.
static void RethrowStopError()
{
	if (coreThread.HasPendingError())
		coreThread.RethrowCapturedError();
}

// ----------------------------------------------------------------------------------------

void CoreThreadControlEvent::SetScopeState(CrossThreadWaitState* stopState, CrossThreadWaitState* resumeDecision,
	Mutex* decisionMutex)
{
	SetSyncState(stopState);
	resumeState = resumeDecision;
	resumeMutex = decisionMutex;
}

void CoreThreadControlEvent::SignalAndAwaitResume(IScopedCoreThread& executorScope)
{
	DoThreadAction();
	if (resumeMutex)
		resumeMutex->AcquireWithoutYield();
	SignalDone();
	if (resumeState)
	{
		// The owner's scope may be gone once the mutex is free: nothing of it is kept.
		resumeState->Wait();
		sync = nullptr;
		resumeState = nullptr;
		executorScope.AllowResume();
	}
	if (Mutex* mutex = resumeMutex)
	{
		resumeMutex = nullptr;
		mutex->Release();
	}
}

void SysExecEvent_CloseCoreThread::Invoke()
{
	CoreThreadCloseScope scope;
	SignalAndAwaitResume(scope);
	scope.AllowResume();
}

void SysExecEvent_PauseCoreThread::Invoke()
{
	CoreThreadPauseScope scope;
	SignalAndAwaitResume(scope);
	scope.AllowResume();
}

// ----------------------------------------------------------------------------------------

bool CoreThreadScopeBase::PostToExecutor(CoreThreadControlEvent* event)
{
	std::unique_ptr<CoreThreadControlEvent> owned(event);
	if (!owned || OnExecutorOrWithoutOne())
		return false;
	owned->SetScopeState(&stopState, &resumeState, &resumeMutex);
	AppExecutorQueue()->Post(owned.release());
	posted = true;
	stopState.Wait();
	return true;
}

void CoreThreadScopeBase::DoResume()
{
	if (alreadyStopped)
		return;
	if (!posted)
	{
		// The executor's own scope restarts the machine whatever its owner decided.
		coreThread.Resume();
		return;
	}
	resumeState.returnCode = allowResume ? NonblockingResume : SkipResume;
	resumeState.PostDone();
	resumeMutex.Acquire();
	resumeMutex.Release();
}

CoreThreadCloseScope::CoreThreadCloseScope()
{
	RefuseDeadlock(L"CoreThreadCloseScope", true);
	if (closeScopeHeld)
	{
		alreadyScoped = true;
		return;
	}
	if (!PostToExecutor(new SysExecEvent_CloseCoreThread))
	{
		alreadyStopped = !(coreThread.IsRunning() && appCoreThread.GetSettledMode() > ThreadMode_Suspended);
		if (!alreadyStopped)
		{
			coreThread.Suspend(true);
			RethrowStopError();
		}
	}
	closeScopeHeld = true;
}

CoreThreadCloseScope::~CoreThreadCloseScope()
{
	if (alreadyScoped)
		return;
	try
	{
		DoResume();
	}
	DestructorCatchAll("CoreThreadCloseScope::~CoreThreadCloseScope")
	closeScopeHeld = false;
}

CoreThreadPauseScope::CoreThreadPauseScope(CoreThreadControlEvent* event)
{
	std::unique_ptr<CoreThreadControlEvent> owned(event);
	RefuseDeadlock(L"CoreThreadPauseScope", false);
	if (closeScopeHeld || pauseScopeHeld)
	{
		alreadyScoped = true;
		return;
	}
	if (!PostToExecutor(owned ? owned.release() : new SysExecEvent_PauseCoreThread))
	{
		alreadyStopped = !(coreThread.IsRunning() && appCoreThread.GetSettledMode() >= ThreadMode_Running);
		if (!alreadyStopped)
		{
			coreThread.Pause();
			RethrowStopError();
		}
	}
	pauseScopeHeld = true;
}

CoreThreadPauseScope::~CoreThreadPauseScope()
{
	if (alreadyScoped)
		return;
	try
	{
		DoResume();
	}
	DestructorCatchAll("CoreThreadPauseScope::~CoreThreadPauseScope")
	pauseScopeHeld = false;
}

CoreThreadPopupScope::CoreThreadPopupScope()
{
	if (GSopen2)
		scope.reset(new CoreThreadPauseScope);
	else
		scope.reset(new CoreThreadCloseScope);
}

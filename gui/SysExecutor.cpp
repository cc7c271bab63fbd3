// The executor queue and its thread (see SysExecutor.h). queueMutex guards the two lists and
// is never held while an event runs; wakeSema is posted only when the pending list goes from
// empty to one event, so one wake serves a whole batch.
#include "SysExecutor.h"

#include "System/CoreThread.h"
#include "Utilities/HostThreads.h"
#include "Utilities/HostTimer.h"

static const LogSourceDescriptor sysEventsLogDescriptor = {
	L"SysEvents", L"SysVM Control Events", L"Logs events as they are passed to the PS2 virtual machine."};

ConsoleLogSource SysEventsLog(sysEventsLogDescriptor, Color_LogSource);

ExecutorClockRoutine executorClock = HostTicks;

// ----------------------------------------------------------------------------------------

void SysExecEvent::RunGuarded()
{
	if (Exception::BaseException* error = RunCapturingErrors([this] { Invoke(); }))
		StoreException(error);
	// Finish runs also after a failed Invoke, so a waiter is released and finds the error.
	if (Exception::BaseException* error = RunCapturingErrors([this] { Finish(); }))
		StoreException(error);
}

void SysExecEvent::SignalDone()
{
	if (!sync || signalled)
		return;
	signalled = true;
	sync->PostDone();
}

s32 SysExecEvent::ResultCode() const
{
	return sync && !signalled ? sync->returnCode : 0;
}

void SysExecEvent::StoreException(Exception::BaseException* error)
{
	if (!error)
		return;
	error->diagnosticMsg += wxString::Format(L"(%s) ", Name());
	if (sync && !signalled)
		sync->SetException(error);
	else
		PostExceptionToGuiThread(error);
}

void SysExecEvent_CallFunction::Invoke()
{
	if (function)
		function();
}

// ----------------------------------------------------------------------------------------

rvEvtHandler::~rvEvtHandler()
{
	// A caller may be waiting on any of them: release it, as a skipped event is.
	for (EventList* list : {&pendingEvents, &idleEvents})
		for (std::unique_ptr<SysExecEvent>& event : *list)
			event->SignalDone();
}

void rvEvtHandler::Trace(const SysExecEvent* event, const wxString& text) const
{
	if (!SysEventsLog.IsActive())
		return;
	SysEventsLog.DoWrite(L"(" + GetEventHandlerName() + (event ? event->Name() : wxString()) + L") " + text);
}

bool rvEvtHandler::IsOwnerThread() const
{
	return ownerThreadId.load() == HostThreadId();
}

void rvEvtHandler::Post(SysExecEvent* event)
{
	Enqueue(event, false);
}

void rvEvtHandler::PostIdle(SysExecEvent* event)
{
	Enqueue(event, true);
}

void rvEvtHandler::Enqueue(SysExecEvent* event, bool idle)
{
	std::unique_ptr<SysExecEvent> owned(event);
	if (!owned)
		return;
	if (IsQuitting())
	{
		owned->SignalDone();
		return;
	}
	MutexLock lock(queueMutex);
	Trace(owned.get(), wxString::Format(L"Posting event! (pending=%d, idle=%d)%s", (int)pendingEvents.size(),
		(int)idleEvents.size(), idle ? L" [idle]" : L""));
	// An idle event waits behind pending ones only; with nothing pending it runs as one.
	if (idle && !pendingEvents.empty())
	{
		idleEvents.push_back(std::move(owned));
		return;
	}
	pendingEvents.push_back(std::move(owned));
	if (pendingEvents.size() == 1)
		wakeSema.Post();
}

void rvEvtHandler::ShutdownQueue()
{
	if (quitting.exchange(1) == 0)
		wakeSema.Post();
}

bool rvEvtHandler::RunFunctionAndWait(FnType_Void function)
{
	if (IsOwnerThread())
		return false;
	CrossThreadWaitState waitState;
	SysExecEvent_CallFunction event(function, true);
	event.SetSyncState(&waitState);
	Post(event);
	waitState.Wait();
	return true;
}

static void SuspendCoreThread()
{
	coreThread.Suspend(true);
}

bool rvEvtHandler::PostCoreThreadSuspend()
{
	if (IsOwnerThread())
		return false;
	Post(new SysExecEvent_CallFunction(SuspendCoreThread, false, L"AppCoreThread::Suspend"));
	return true;
}

void rvEvtHandler::ProcessEvents()
{
	ownerThreadId.store(HostThreadId());
	for (;;)
	{
		ProcessQueue(idleEvents, true);
		IdleHook();
		wakeSema.Wait();
		ProcessQueue(pendingEvents, false);
		if (IsQuitting())
			return;
	}
}

// Holds queueMutex except while an event runs; a cancellation cutting an event short
// unwinds through it without releasing a lock it does not hold.
class QueueHold
{
public:
	explicit QueueHold(Mutex& mutex) : mutex(mutex) { mutex.Acquire(); }
	~QueueHold()
	{
		if (held)
			mutex.Release();
	}
	void Release()
	{
		held = false;
		mutex.Release();
	}
	void Acquire()
	{
		mutex.Acquire();
		held = true;
	}

private:
	Mutex& mutex;
	bool held = true;
};

void rvEvtHandler::ProcessQueue(EventList& list, bool idle)
{
	QueueHold lock(queueMutex);
	while (!list.empty())
	{
		std::unique_ptr<SysExecEvent> event(std::move(list.front()));
		list.pop_front();
		if (!IsQuitting() || event->RunsWhenQuitting())
		{
			eventStartTime = executorClock();
			lock.Release();
			Trace(event.get(), wxString::Format(L"Executing... [%s]%s", event->IsCancelable() ? L"Cancelable" : L"Noncancelable",
				idle ? L"(Idle)" : L""));
			if (event->IsCancelable())
				event->RunGuarded();
			else
			{
				HostCancelDisabledScope noCancel;
				event->RunGuarded();
			}
			const s64 elapsed = executorClock() - eventStartTime;
			Trace(event.get(), wxString::Format(L"Event completed in %ums", (unsigned)(elapsed * 1000 / (s64)HostTickFrequencyGet())));
			lock.Acquire();
			eventStartTime = 0;
		}
		else
		{
			Trace(event.get(), L"Skipping Event: " + event->Name());
			event->SignalDone();
		}
	}
}

// ----------------------------------------------------------------------------------------

SysExecutorThread::SysExecutorThread(rvEvtHandler* handler) : rvThread(L"SysExecutor"), handler(handler)
{
}

SysExecutorThread::~SysExecutorThread()
{
	// The loop uses the handler: the thread must be gone before the handler is.
	WaitForEndInDestructor();
}

void SysExecutorThread::PrepareStart()
{
	SetName(L"SysExecutor");
	rvThread::PrepareStart();
}

void SysExecutorThread::ExecuteTask()
{
	if (handler)
		handler->ProcessEvents();
}

void SysExecutorThread::ShutdownQueue()
{
	if (!handler)
		return;
	if (!handler->IsQuitting())
		handler->ShutdownQueue();
	Block();
}

// The executor: every request that changes the virtual machine's run state (boot, suspend,
// resume, reset, plug-in loading, savestates) runs one at a time, in posting order, on the
// "SysExecutor" thread. Callers on any thread post an event and may wait for it.
#pragma once

#include "AppEvents.h"
#include "Utilities/LogSources.h"
#include "Utilities/rvThread.h"

#include <atomic>
#include <deque>
#include <memory>

// "SysEvents": events as they pass to the virtual machine.
extern ConsoleLogSource SysEventsLog;

class SysExecEvent
{
public:
	explicit SysExecEvent(CrossThreadWaitState* sync = nullptr) : sync(sync) {}
	virtual SysExecEvent* Clone() const = 0;
	virtual ~SysExecEvent() = default;

	virtual bool RunsWhenQuitting() const { return false; }
	virtual bool IsCancelable() const { return true; }
	// Invoke, then Finish, each with its escaping error stored.
	virtual void RunGuarded();
	// Releases the waiter once; the event never touches the wait state afterwards.
	virtual void SignalDone();
	virtual wxString Name() const { return wxString(); }
	virtual wxString Message() const { return Name(); }
	virtual s32 ResultCode() const;
	// Takes ownership: "(Name) " goes after the diagnostic, then to the waiter or the GUI thread.
	virtual void StoreException(Exception::BaseException* error);

	void SetSyncState(CrossThreadWaitState* state) { sync = state; }

protected:
	virtual void Invoke() {}
	// An event that finishes its work later overrides this, so the waiter is not released yet.
	virtual void Finish() { SignalDone(); }

	CrossThreadWaitState* sync;
	bool signalled = false;
};

// The "VoidMethod" event: calls a plain function; a critical one runs even while the queue
// shuts down and cannot be interrupted.
class SysExecEvent_CallFunction : public SysExecEvent
{
public:
	explicit SysExecEvent_CallFunction(FnType_Void function = nullptr, bool critical = false,
		const wxString& name = wxString())
		: function(function)
		, critical(critical)
		, name(name.empty() ? wxString(L"VoidMethod") : name)
	{
	}
	SysExecEvent_CallFunction* Clone() const override { return new SysExecEvent_CallFunction(*this); }
	bool RunsWhenQuitting() const override { return critical; }
	bool IsCancelable() const override { return !critical; }
	wxString Name() const override { return name; }

protected:
	void Invoke() override;

private:
	FnType_Void function;
	bool critical;
	wxString name;
};

class rvEvtHandler
{
public:
	rvEvtHandler() = default;
	// Events still queued are dropped unrun, their waiters released.
	virtual ~rvEvtHandler();
	rvEvtHandler(const rvEvtHandler&) = delete;
	rvEvtHandler& operator=(const rvEvtHandler&) = delete;

	virtual wxString GetEventHandlerName() const { return L"rvEvtHandler"; }
	virtual void ShutdownQueue();
	// Runs each time the executor has run a batch and is about to sleep.
	virtual void IdleHook() {}

	// Any thread; takes ownership.
	void Post(SysExecEvent* event);
	void Post(const SysExecEvent& event) { Post(event.Clone()); }
	void PostIdle(SysExecEvent* event);
	void PostIdle(const SysExecEvent& event) { PostIdle(event.Clone()); }

	// False on the executor thread (the caller runs the function itself).
	bool RunFunctionAndWait(FnType_Void function);
	bool PostCoreThreadSuspend();

	bool IsQuitting() const { return quitting.load() != 0; }
	bool IsOwnerThread() const;

	// The executor thread's loop.
	void ProcessEvents();

protected:
	typedef std::deque<std::unique_ptr<SysExecEvent>> EventList;
	void Enqueue(SysExecEvent* event, bool idle);
	void ProcessQueue(EventList& list, bool idle);
	void Trace(const SysExecEvent* event, const wxString& text) const;

	EventList pendingEvents;
	EventList idleEvents;
	Mutex queueMutex;
	Semaphore wakeSema;
	std::atomic<s32> quitting{0};
	std::atomic<u32> ownerThreadId{0};
	s64 eventStartTime = 0;
};

class SysExecutorThread : public Threading::rvThread
{
public:
	// Takes ownership of the handler.
	explicit SysExecutorThread(rvEvtHandler* handler = new rvEvtHandler);
	~SysExecutorThread() override;

	void ShutdownQueue();
	rvEvtHandler& Handler() { return *handler; }

protected:
	void PrepareStart() override;
	void ExecuteTask() override;

private:
	std::unique_ptr<rvEvtHandler> handler;
};

// The counter events are timed with (the host tick counter), replaceable by tests.
typedef s64 (*ExecutorClockRoutine)();
extern ExecutorClockRoutine executorClock;

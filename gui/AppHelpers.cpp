// The application base's idle queue, thread deletion and GUI-thread invocation (see
// AppHelpers.h). Locks: idleMutex guards only the queue and is never held while an event runs.
#include "AppHelpers.h"

#include "AppConfig.h"
#include "MessageBoxes.h"
#include "System/SysAlert.h"
#include "Utilities/Console.h"
#include "Utilities/HostThreads.h"
#include "Utilities/rvThread.h"

#include <memory>

// Runs deferred and cross-thread work on the GUI thread. Queued events are cloned into idleQueue;
// the first one into an empty queue also posts a request for the 100 ms timer, and whichever comes
// first, an idle event or that timer, drains the queue through RunIdleQueue. Each drained event
// goes through ProcessEvent to the handlers bound in OnInit, so OnInit must have run before
// anything queued can take effect. Direct invocations skip the queue: they post an action event to
// the application and, where a result is needed, block on a wait record.
static const LogSourceDescriptor appEventsLogDescriptor = {
	L"AppEvents", L"App Events", L"Includes idle event processing and some other uncommon event usages."};

ConsoleLogSource AppEventsLog(appEventsLogDescriptor, Color_LogSource);

static void AppEventsWrite(const wxString& text)
{
	if (AppEventsLog.IsActive())
		AppEventsLog.DoWrite(text);
}

wxAppWithHelpers* GetAppWithHelpers()
{
	// Null when there is no application object yet, or when it is of another class.
	return dynamic_cast<wxAppWithHelpers*>(wxTheApp);
}

// Yields only when the GUI has events waiting; a nested call returns at once.
static void YieldToGui()
{
	if (wxTheApp)
		wxTheApp->Yield(true);
}

// wx 3.2's own checks (sizer flags among them) would otherwise open a modal box.
static void WxAssertToConsole(const wxString& file, int line, const wxString& function, const wxString& condition,
	const wxString& message)
{
	ConsoleErrorW(MainConsole, L"wxWidgets assertion: %ls(%d): %ls: %ls %ls", file.wc_str(), line, function.wc_str(),
		condition.wc_str(), message.wc_str());
}

// The core's alerts become popups, from whichever thread raises them.
static void AlertByPopup(const wxString& text, const wxString& caption)
{
	MsgAlert(text, caption);
}

wxAppWithHelpers::wxAppWithHelpers() : idleTimer(this)
{
}

wxAppWithHelpers::~wxAppWithHelpers()
{
	// Events still queued at this point are dropped without being run.
	for (wxEvent* event : idleQueue)
		delete event;
}

bool wxAppWithHelpers::OnInit()
{
	Threading::MainThreadId.store(HostThreadId());
	Threading::SetGuiYield(YieldToGui);
	wxSetAssertHandler(WxAssertToConsole);
	SetSysAlertHandler(AlertByPopup);

	// The handlers are bound before the library's OnInit, which parses the command line.
	// OnInvokeAction casts without a check, so ActionEventType may only be carried by
	// rvActionEvent and its subclasses.
	Bind(ActionEventType, &wxAppWithHelpers::OnInvokeAction, this);
	Bind(StartIdleTimerEventType, &wxAppWithHelpers::OnStartIdleTimer, this);
	Bind(DeleteThreadEventType, &wxAppWithHelpers::OnDeleteThread, this);
	Bind(wxEVT_IDLE, &wxAppWithHelpers::OnIdle, this);
	// Bound by timer id, so other timers owned by the application do not drain the queue.
	Bind(wxEVT_TIMER, &wxAppWithHelpers::OnIdleTimer, this, idleTimer.GetId());
	return wxApp::OnInit();
}

int wxAppWithHelpers::OnExit()
{
	// Waits after this point are plain ones: there is no GUI left to yield to.
	Threading::SetGuiYield(nullptr);
	SetSysAlertHandler(nullptr);
	return wxApp::OnExit();
}

void wxAppWithHelpers::OnInvokeAction(wxEvent& event)
{
	static_cast<rvActionEvent&>(event).RunGuarded();
}

void wxAppWithHelpers::PostFunctionCall(FnType_Void function)
{
	rvRpcEvent event(function);
	AddPendingEvent(event);
}

void wxAppWithHelpers::PostFunctionCallWhenIdle(FnType_Void function)
{
	QueueIdleEvent(rvRpcEvent(function));
}

bool wxAppWithHelpers::InvokeOnMainThread(FnType_Void function)
{
	// Waiting here for an event that this same thread must dispatch is avoided by handing the call
	// back to the caller.
	if (Threading::IsGuiThread())
		return false;
	CrossThreadWaitState waitState;
	rvRpcEvent event(function, &waitState);
	AddPendingEvent(event);
	// Blocks until the clone has run; an error the function threw is rethrown here, in the calling
	// thread.
	waitState.Wait();
	return true;
}

bool wxAppWithHelpers::InvokeOnMainThreadAsync(FnType_Void function)
{
	if (Threading::IsGuiThread())
		return false;
	// The event has no wait record, so an error from the function surfaces on the GUI thread and
	// not in the caller.
	PostFunctionCall(function);
	return true;
}

void wxAppWithHelpers::RunSaveSettingsOnGuiThread()
{
	if (!InvokeOnMainThread(SaveAppSettings))
		SaveAppSettings();
}

bool wxAppWithHelpers::ProcessActionEventOnGuiThread(rvActionEvent& event)
{
	// On the GUI thread the event itself is dispatched, through OnInvokeAction; elsewhere a clone
	// runs and its error comes back out of PostAndWait.
	if (Threading::IsGuiThread())
		return ProcessEvent(event);
	event.PostAndWait(*this);
	return true;
}

void wxAppWithHelpers::QueueIdleEvent(const wxEvent& event)
{
	MutexLock lock(idleMutex);
	// Only the step from empty to non-empty asks for the timer: three events queued in a row post
	// one request. It goes by event because wx timers must be started on the main thread. Posting
	// before the push is fine, as OnStartIdleTimer needs idleMutex and so sees the new entry.
	if (idleQueue.empty())
	{
		rvSimpleEvent start(StartIdleTimerEventType);
		AddPendingEvent(start);
	}
	idleQueue.push_back(event.Clone());
}

bool wxAppWithHelpers::HasIdleWork()
{
	// An event already taken off the queue and now running is not counted.
	MutexLock lock(idleMutex);
	return !idleQueue.empty();
}

void wxAppWithHelpers::WaitForIdleQueue()
{
	Threading::ThreadLogWrite(GetCurrentThreadName(), "App Event Ping Requested.");
	CrossThreadWaitState waitState;
	// The empty action serves as a marker at the back of the queue: running it does nothing but
	// signal the record.
	QueueIdleEvent(rvActionEvent(&waitState));
	waitState.Wait();
}

void wxAppWithHelpers::ScheduleThreadDeletion(Threading::rvThread* thread)
{
	Threading::ThreadLogWrite(Threading::ThreadNameOf(thread), "Scheduling for deletion...");
	// The event and its clones hold only the raw pointer; OnDeleteThread is where it gets an owner
	// again.
	wxCommandEvent event(DeleteThreadEventType);
	event.SetClientData(thread);
	QueueIdleEvent(event);
}

void wxAppWithHelpers::OnStartIdleTimer(wxEvent&)
{
	MutexLock lock(idleMutex);
	// An idle event may have drained the queue before this request arrived; then no timer is
	// needed.
	if (!idleQueue.empty())
		idleTimer.StartOnce(100);
}

void wxAppWithHelpers::OnIdle(wxIdleEvent&)
{
	idleTimer.Stop();
	RunIdleQueue(wxString());
}

void wxAppWithHelpers::OnIdleTimer(wxTimerEvent&)
{
	RunIdleQueue(L"[Timeout]");
}

void wxAppWithHelpers::RunIdleQueue(const wxString& label)
{
	// The lock is held for each look at the queue and released around each dispatch, so handlers
	// can queue more work, which this same loop then runs. Deletions that must wait are collected
	// apart; put straight back, they would keep the loop from ending.
	std::deque<wxEvent*> postponed;
	idleMutex.AcquireWithoutYield();
	while (!idleQueue.empty())
	{
		std::unique_ptr<wxEvent> event(idleQueue.front());
		idleQueue.pop_front();
		idleMutex.Release();

		bool postpone = false;
		if (Threading::GuiYieldActive.load() && event->GetEventType() == DeleteThreadEventType)
		{
			// A thread object waited on from inside this yield must outlive the wait.
			auto* thread = static_cast<Threading::rvThread*>(static_cast<wxCommandEvent*>(event.get())->GetClientData());
			Threading::ThreadLogWrite(Threading::ThreadNameOf(thread), "Deletion postponed due to mutex or semaphore dependency.");
			postpone = true;
		}
		else
		{
			AppEventsWrite(wxString::Format(L"(AppIdleQueue%s) Dispatching event '%s'", label,
				event->GetClassInfo()->GetClassName()));
			try
			{
				ProcessEvent(*event);
			}
			catch (...)
			{
				// The error goes on to the application's recovery; postponed work stays queued.
				MutexLock lock(idleMutex);
				// Put in front, so that they stay ahead of the events not yet reached.
				idleQueue.insert(idleQueue.begin(), postponed.begin(), postponed.end());
				throw;
			}
			idleMutex.AcquireWithoutYield();
		}
		if (postpone)
		{
			idleMutex.AcquireWithoutYield();
			postponed.push_back(event.release());
		}
	}
	// The queue is empty here and still locked, so the swap leaves exactly the postponed deletions
	// in it, in their order.
	idleQueue.swap(postponed);
	if (!idleQueue.empty())
		AppEventsWrite(wxString::Format(L"(AppIdleQueue%s) %d events postponed due to dependencies.", label,
			(int)idleQueue.size()));
	idleMutex.Release();
}

void wxAppWithHelpers::OnDeleteThread(wxEvent& event)
{
	// Takes over the thread object; an error its thread left behind is rethrown below, on the GUI
	// thread.
	std::unique_ptr<Threading::rvThread> thread(
		static_cast<Threading::rvThread*>(static_cast<wxCommandEvent&>(event).GetClientData()));
	if (!thread)
	{
		Threading::ThreadLogWrite(L"null", "OnDeleteThread: NULL thread object received (and ignored).");
		return;
	}
	Threading::ThreadLogWrite(thread->GetName(),
		thread->HasPendingError() ? "Thread object deleted successfully[exception pending!]" : "Thread object deleted successfully");
	// The unique_ptr destroys the object also when the rethrow leaves.
	thread->RethrowCapturedError();
}

// The cross-thread wait record and the action events (see AppEvents.h).
#include "AppEvents.h"

#include "Utilities/Console.h"
#include "Utilities/HostThreads.h"

#include <wx/app.h>

// Carries work and errors between threads. A sender puts a wait record on its stack, posts an
// action event that points at it and blocks; the clone that runs on the GUI thread stores an
// escaping error in the record, then signals. An error without a waiter travels in an exception
// event, which rethrows it on the GUI thread.
const wxEventType ActionEventType = wxNewEventType();
const wxEventType StartIdleTimerEventType = wxNewEventType();
const wxEventType DeleteThreadEventType = wxNewEventType();

wxIMPLEMENT_DYNAMIC_CLASS(rvSimpleEvent, wxEvent);
wxIMPLEMENT_DYNAMIC_CLASS(rvActionEvent, wxEvent);
wxIMPLEMENT_DYNAMIC_CLASS(rvRpcEvent, rvActionEvent);

s32 CrossThreadWaitState::Wait()
{
	WaitForSignal();
	RethrowStoredError();
	return returnCode;
}

void CrossThreadWaitState::WaitForSignal()
{
	// A waiter cut off here would leave the GUI thread signalling a dead record.
	HostCancelDisabledScope noCancel;
	sema.Wait();
}

void CrossThreadWaitState::RethrowStoredError() const
{
	if (exception)
		exception->Rethrow();
}

void CrossThreadWaitState::PostDone()
{
	if (posted)
		return;
	posted = true;
	sema.Post();
}

void CrossThreadWaitState::SetException(Exception::BaseException* error)
{
	if (posted)
	{
		PostExceptionToGuiThread(error);
		return;
	}
	// Resetting to the pointer already held would delete the very error being kept.
	if (error != exception.get())
		exception.reset(error);
}

void PostExceptionToGuiThread(Exception::BaseException* error)
{
	if (!error)
		return;
	if (!wxTheApp)
	{
		// No application to report it: the console is the last place it can be seen.
		ConsoleError(MainConsole, "%s", error->FormatDiagnostic().utf8_str().data());
		delete error;
		return;
	}
	rvExceptionEvent event(error);
	wxTheApp->AddPendingEvent(event);
}

wxString rvActionEvent::ClassName() const
{
	return GetClassInfo()->GetClassName();
}

void rvActionEvent::StoreException(Exception::BaseException* error)
{
	// Owned from here on, so the error object is freed even when Rethrow throws out of this
	// method.
	std::unique_ptr<Exception::BaseException> owned(error);
	owned->diagnosticMsg = wxString::Format(L"(%s) ", ClassName()) + owned->diagnosticMsg;
	if (!state)
		owned->Rethrow();
	else if (signalled)
		PostExceptionToGuiThread(owned.release());
	else
		state->SetException(owned.release());
}

void rvActionEvent::SignalDone()
{
	if (!state || signalled)
		return;
	signalled = true;
	state->PostDone();
}

void rvActionEvent::RunGuarded()
{
	// The error is stored before the signal, because the waiter may destroy the record as soon as
	// it wakes.
	if (Exception::BaseException* error = RunCapturingErrors([this] { Invoke(); }))
		StoreException(error);
	SignalDone();
}

void rvActionEvent::PostAndWait(wxEvtHandler& handler)
{
	if (Threading::IsGuiThread())
	{
		RunGuarded();
		return;
	}
	CrossThreadWaitState waitState;
	state = &waitState;
	// The queue gets a clone with the record's address; this object then drops its own pointer, so
	// it cannot reach the record after Wait returns.
	handler.AddPendingEvent(*this);
	state = nullptr;
	waitState.Wait();
}

void rvRpcEvent::Invoke()
{
	if (method)
		method();
}

void rvExceptionEvent::Invoke()
{
	// Emptying the shared holder leaves null for the other clones, whose Invoke then does nothing.
	std::unique_ptr<Exception::BaseException> taken(std::move(error->error));
	if (taken)
		taken->Rethrow();
}

void rvExceptionEvent::StoreException(Exception::BaseException* error)
{
	// RunGuarded caught what Invoke rethrew; throwing it again here lets it leave the event
	// handler.
	std::unique_ptr<Exception::BaseException> owned(error);
	owned->Rethrow();
}

// Events that carry work and errors to the GUI thread: the wait record a sending thread blocks
// on, the event type ids, and the action events the application object runs for other threads.
#pragma once

#include "Utilities/Exceptions.h"
#include "Utilities/Threading.h"

#include <atomic>
#include <memory>
#include <stdexcept>
#include <wx/event.h>

// One per waiting request, on the waiter's stack; events refer to it, never own it. It is
// signalled once: after that the waiter may have returned and the record be gone, so nothing
// may touch it again (events remember that they signalled).
class CrossThreadWaitState
{
public:
	CrossThreadWaitState() = default;
	CrossThreadWaitState(const CrossThreadWaitState&) = delete;
	CrossThreadWaitState& operator=(const CrossThreadWaitState&) = delete;

	// Waits with cancellation disabled, then rethrows the stored error or returns returnCode.
	s32 Wait();
	// The two halves of Wait, for a waiter that must wait and rethrow at different times.
	void WaitForSignal();
	void RethrowStoredError() const;
	void PostDone();
	// Any thread: the sender has signalled (and will not touch the record again).
	bool IsSignalled() const { return posted.load(); }
	// Takes ownership. Only for a state not yet signalled; see rvActionEvent::StoreException.
	void SetException(Exception::BaseException* error);

	s32 returnCode = 0;

private:
	std::atomic<bool> posted{false};
	std::unique_ptr<Exception::BaseException> exception;
	Semaphore sema; // destroyed after the exception, as members go in reverse
};

extern const wxEventType ActionEventType;
extern const wxEventType StartIdleTimerEventType;
extern const wxEventType DeleteThreadEventType;

// An event that only says "something happened" (the idle queue's start-timer request).
class rvSimpleEvent : public wxEvent
{
public:
	explicit rvSimpleEvent(wxEventType type = wxEVT_NULL) : wxEvent(0, type) {}
	wxEvent* Clone() const override { return new rvSimpleEvent(*this); }

private:
	wxDECLARE_DYNAMIC_CLASS(rvSimpleEvent);
};

// Runs an action on the GUI thread; the base action is empty (a ping). Clones share the
// wait state.
class rvActionEvent : public wxEvent
{
public:
	explicit rvActionEvent(CrossThreadWaitState* state = nullptr) : wxEvent(0, ActionEventType), state(state) {}
	wxEvent* Clone() const override { return new rvActionEvent(*this); }

	// Takes ownership: the class name goes in front of the diagnostic, then the error goes to
	// the waiter, or (without one, or once it has been released) to the GUI thread.
	virtual void StoreException(Exception::BaseException* error);
	// Invoke, with escaping errors stored; then the waiter is released (once).
	virtual void RunGuarded();
	virtual void Invoke() {}

	// On the GUI thread runs at once; elsewhere posts itself to the handler and waits.
	void PostAndWait(wxEvtHandler& handler);

	void SetWaitState(CrossThreadWaitState* waitState) { state = waitState; }
	wxString ClassName() const;

protected:
	void SignalDone();

	CrossThreadWaitState* state;
	bool signalled = false;

private:
	wxDECLARE_DYNAMIC_CLASS(rvActionEvent);
};

typedef void (*FnType_Void)();

class rvRpcEvent : public rvActionEvent
{
public:
	explicit rvRpcEvent(FnType_Void method = nullptr, CrossThreadWaitState* state = nullptr)
		: rvActionEvent(state)
		, method(method)
	{
	}
	wxEvent* Clone() const override { return new rvRpcEvent(*this); }
	void Invoke() override;

private:
	FnType_Void method;
	wxDECLARE_DYNAMIC_CLASS(rvRpcEvent);
};

// Rethrows its error on the GUI thread; whichever copy runs takes the error and destroys it.
// No class record of its own: it reports "rvActionEvent".
class rvExceptionEvent : public rvActionEvent
{
public:
	explicit rvExceptionEvent(Exception::BaseException* error = nullptr) : error(std::make_shared<Holder>(error)) {}
	wxEvent* Clone() const override { return new rvExceptionEvent(*this); }
	void Invoke() override;
	// The error already names where it came from; it leaves as it is.
	void StoreException(Exception::BaseException* error) override;

private:
	struct Holder
	{
		explicit Holder(Exception::BaseException* error) : error(error) {}
		std::unique_ptr<Exception::BaseException> error;
	};
	// Shared by the clones posting makes, so the error is taken exactly once.
	std::shared_ptr<Holder> error;
};

// Posts the error to the application, where the GUI thread rethrows it.
void PostExceptionToGuiThread(Exception::BaseException* error);

// Runs the work and returns the error that escaped it as the family's own class (a clone of
// a BaseException, a RuntimeError for a std::runtime_error), or null. Nothing else is caught,
// so a thread's cancellation still unwinds through.
template <typename Work>
Exception::BaseException* RunCapturingErrors(Work work)
{
	try
	{
		work();
	}
	catch (const Exception::BaseException& ex)
	{
		return ex.Clone();
	}
	catch (const std::runtime_error& ex)
	{
		return new Exception::RuntimeError(ex);
	}
	return nullptr;
}

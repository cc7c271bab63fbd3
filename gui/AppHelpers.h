// wxAppWithHelpers, the base of the application object: the idle queue (deferred work that
// runs when the GUI has nothing else to do, or 100 ms after it was queued), the deletion of
// finished thread objects, and the family that runs a function on the GUI thread for others.
#pragma once

#include "AppEvents.h"
#include "Utilities/LogSources.h"

#include <deque>
#include <wx/app.h>
#include <wx/timer.h>

namespace Threading
{
	class rvThread;
}

// "AppEvents": idle-queue processing and the other uncommon event uses.
extern ConsoleLogSource AppEventsLog;

class wxAppWithHelpers : public wxApp
{
public:
	wxAppWithHelpers();
	~wxAppWithHelpers() override;

	// Connects the toolkit's handlers, records the GUI thread and installs the waits' yield,
	// then runs the library's OnInit.
	bool OnInit() override;
	int OnExit() override;

	void PostFunctionCall(FnType_Void function);
	void PostFunctionCallWhenIdle(FnType_Void function);
	// False on the GUI thread (the caller runs the function); elsewhere runs it there and waits.
	bool InvokeOnMainThread(FnType_Void function);
	bool InvokeOnMainThreadAsync(FnType_Void function);
	void RunSaveSettingsOnGuiThread();
	bool ProcessActionEventOnGuiThread(rvActionEvent& event);

	// Any thread; the queue keeps a clone.
	void QueueIdleEvent(const wxEvent& event);
	// Returns once everything queued for idle time before it has run.
	void WaitForIdleQueue();
	// The idle queue owns the thread object until the GUI thread destroys it.
	void ScheduleThreadDeletion(Threading::rvThread* thread);

	bool HasIdleWork();

protected:
	void OnInvokeAction(wxEvent& event);
	void OnStartIdleTimer(wxEvent& event);
	void OnDeleteThread(wxEvent& event);
	void OnIdle(wxIdleEvent& event);
	void OnIdleTimer(wxTimerEvent& event);
	void RunIdleQueue(const wxString& label);

private:
	std::deque<wxEvent*> idleQueue; // owned clones, first in first out
	Mutex idleMutex;
	wxTimer idleTimer;
};

wxAppWithHelpers* GetAppWithHelpers();

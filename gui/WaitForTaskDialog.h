// The modal dialog the GUI thread shows while a task on another thread (an executor event)
// works: the task posts EvtTaskComplete to it, then signals the dialog's wait state, storing
// its error there first when it failed; ShowModal then returns 5100 or rethrows that error.
#pragma once

#include "AppEvents.h"
#include "DialogHelpers.h"

wxDECLARE_EVENT(EvtTaskComplete, wxCommandEvent);

class WaitForTaskDialog : public wxDialogWithHelpers
{
public:
	WaitForTaskDialog(const wxString& heading = wxString(), const wxString& text = wxString());

	int ShowModal() override;
	// The record the task signals; it lives as long as the dialog.
	CrossThreadWaitState& GetSyncState() { return sync; }

protected:
	void OnTaskComplete(wxCommandEvent& event);
	void OnCloseRequest(wxCloseEvent& event);

	CrossThreadWaitState sync;

private:
	wxDECLARE_ABSTRACT_CLASS(WaitForTaskDialog);
};

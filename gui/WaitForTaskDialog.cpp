// The task-wait dialog (see WaitForTaskDialog.h).
#include "WaitForTaskDialog.h"

#include <wx/intl.h>

wxDEFINE_EVENT(EvtTaskComplete, wxCommandEvent);

wxIMPLEMENT_ABSTRACT_CLASS(WaitForTaskDialog, wxDialogWithHelpers);

WaitForTaskDialog::WaitForTaskDialog(const wxString& heading, const wxString& text)
	: wxDialogWithHelpers(nullptr, wxGetTranslation(L"Waiting for tasks..."), DialogStyleOptions().MinWidth(300))
{
	const wxString shownHeading = heading.empty() ? wxGetTranslation(L"Waiting for task...") : heading;
	const wxString shownText = text.empty() ? shownHeading : text;

	Bind(EvtTaskComplete, &WaitForTaskDialog::OnTaskComplete, this);
	Bind(wxEVT_CLOSE_WINDOW, &WaitForTaskDialog::OnCloseRequest, this);

	auto* label = new WrappedHeading(this, shownText);
	label->SetWrapping(false);
	wxSizer* sizer = GetSizer();
	sizer->Add(12, 12);
	sizer->Add(label, wxSizerFlags().Expand().Border(wxALL, 4));
	sizer->Add(12, 12);
}

void WaitForTaskDialog::OnTaskComplete(wxCommandEvent& event)
{
	event.Skip();
	// The task posts just before it signals: this wait is short.
	sync.WaitForSignal();
	// A user who closed the dialog after the signal has ended the loop already.
	if (IsModal())
		EndModal(wxID_OK);
}

// The task still refers to this dialog and its wait state until it has signalled: the
// dialog may not go away before that.
void WaitForTaskDialog::OnCloseRequest(wxCloseEvent& event)
{
	if (!sync.IsSignalled() && event.CanVeto())
	{
		event.Veto();
		return;
	}
	event.Skip();
}

int WaitForTaskDialog::ShowModal()
{
	const int result = wxDialogWithHelpers::ShowModal();
	sync.RethrowStoredError();
	return result;
}

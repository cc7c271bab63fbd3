// Popups from any thread, the standard message dialog, the answer-button row and the popup
// disablers (see MessageBoxes.h).
#include "MessageBoxes.h"

#include "AppAssert.h"
#include "AppConfig.h"
#include "AppHelpers.h"
#include "CheckedControls.h"
#include "Utilities/Console.h"
#include "Utilities/HostThreads.h"
#include "Utilities/Translation.h"

#include <wx/button.h>
#include <wx/config.h>

// The macro creates objects by class name and so needs a default constructor, which is why the
// event classes all keep one even where the code here passes arguments.
wxIMPLEMENT_DYNAMIC_CLASS(BaseMessageBoxEvent, rvActionEvent);
wxIMPLEMENT_DYNAMIC_CLASS(rvMessageBoxEvent, BaseMessageBoxEvent);
wxIMPLEMENT_DYNAMIC_CLASS(rvAssertionEvent, BaseMessageBoxEvent);

bool MessageBoxButtons::HasButton(int id) const
{
	switch (id)
	{
		case wxID_OK: return HasOK();
		case wxID_CANCEL: return HasCancel();
		case wxID_APPLY: return HasApply();
		case wxID_YES: return HasYes();
		case wxID_NO: return HasNo();
		case wxID_ABORT: return HasAbort();
		case wxID_RETRY: return HasRetry();
		case wxID_IGNORE: return HasIgnore();
		case wxID_RESET: return HasReset();
		case wxID_CLOSE: return HasClose();
		case wxID_YESTOALL: return HasYes() && AllowsToAll();
		case wxID_NOTOALL: return HasNo() && AllowsToAll();
	}
	// Negative ids pass this test too. ButtonIdFromName relies on that when it asks about
	// wxID_ANY, and 4998, the id ModalButtonPanel gives the custom button, passes as well.
	return id <= 4999 && !customLabel.empty();
}

// --------------------------------------------------------------------------------------
void BaseMessageBoxEvent::Invoke()
{
	// Only the result: signalling here as well would let the issuer return and free the wait
	// state before the guarded run signals it.
	const int result = DoShowDialog();
	// An event run without a wait state still shows its popup; the answer is then dropped.
	if (state)
		state->returnCode = result;
}

wxString BaseMessageBoxEvent::ConsoleText() const
{
	return content;
}

// Runs the popup in place or on the GUI thread and blocks until it is answered. The wait state
// sits on this stack frame, so the function must not return while a queued clone can still write
// to it.
int BaseMessageBoxEvent::Issue()
{
	wxAppWithHelpers* app = GetAppWithHelpers();
	// The text goes out through a "%s" format, so percent signs in a message are printed as they
	// are. Callers get Cancel, which MsgOkCancel and MsgYesNo turn into false.
	if (!app)
	{
		// A program without an application (the core's own tests): nobody can answer.
		ConsoleError(MainConsole, "%s", static_cast<const char*>(ConsoleText().utf8_str()));
		return wxID_CANCEL;
	}
	CrossThreadWaitState waitState;
	// Set before queueing, because AddPendingEvent clones the event and the clone copies this
	// pointer.
	state = &waitState;
	const u32 guiThread = Threading::MainThreadId.load();
	// Queueing from the GUI thread and then waiting would deadlock, since the waiting thread is
	// the one that has to run the event. An id of 0 means no GUI thread is recorded, and the popup
	// is also run in place.
	if (guiThread != 0 && guiThread != HostThreadId())
	{
		app->AddPendingEvent(*this);
		state = nullptr;
		waitState.WaitForSignal();
	}
	else
	{
		app->ProcessActionEventOnGuiThread(*this);
		state = nullptr;
	}
	// Comes before the return code is read, so a popup that threw is never mistaken for one that
	// was answered.
	waitState.RethrowStoredError();
	return waitState.returnCode;
}

int rvMessageBoxEvent::DoShowDialog()
{
	return ShowMessageDialog(title, content, buttons);
}

wxString rvMessageBoxEvent::ConsoleText() const
{
	return title + L": " + content;
}

int rvAssertionEvent::DoShowDialog()
{
	AssertionDialog* dialog = new AssertionDialog(content, stackTrace);
	const int result = dialog->ShowModal();
	// Destroy deletes a top-level window later, from the event loop, so events still pending for
	// the dialog do not reach a deleted object.
	dialog->Destroy();
	return result;
}

wxString rvAssertionEvent::ConsoleText() const
{
	return content + L"\n" + stackTrace;
}

// --------------------------------------------------------------------------------------
ModalButtonPanel::ModalButtonPanel(wxWindow* parent, const MessageBoxButtons& buttons)
	: wxPanelWithHelpers(parent, wxHORIZONTAL)
{
	// 4998 lies in the range up to 4999 that HasButton and ConfirmationButtonNames treat as the
	// custom button; an id above it would lose its name. The order of the tests below is the order
	// on screen. The Add calls are virtual, but during construction they run this class's
	// versions, not an override in a derived panel.
	if (!buttons.GetCustomLabel().empty())
		AddLabelledButton(4998, buttons.GetCustomLabel());
	if (buttons.HasOK())
		AddStockButton(wxID_OK);
	if (buttons.HasYes())
	{
		AddStockButton(wxID_YES);
		if (buttons.AllowsToAll())
			AddStockButton(wxID_YESTOALL);
	}
	if (buttons.HasAbort())
		AddStockButton(wxID_ABORT);
	if (buttons.HasRetry())
		AddStockButton(wxID_RETRY);
	if (buttons.HasReset())
		AddLabelledButton(wxID_RESET, TranslateText("Reset"));
	if (buttons.HasClose())
		AddStockButton(wxID_CLOSE);
	if (buttons.HasNo())
	{
		AddStockButton(wxID_NO);
		if (buttons.AllowsToAll())
			AddStockButton(wxID_NOTOALL);
	}
	if (buttons.HasIgnore())
		AddLabelledButton(wxID_IGNORE, TranslateText("Ignore"));
	if (buttons.HasCancel())
		AddStockButton(wxID_CANCEL);
}

void ModalButtonPanel::AddStockButton(int id)
{
	// With an empty label the toolkit supplies its own text for a stock id.
	AddLabelledButton(id, wxString());
}

void ModalButtonPanel::AddLabelledButton(int id, const wxString& label)
{
	wxButton* button = new wxButton(this, id, label, wxDefaultPosition, wxDefaultSize, 0, wxDefaultValidator, L"button");
	// No right alignment: the toolkit refuses it in a horizontal box.
	GetSizer()->Add(button, wxSizerFlags(6).Border(wxALL, 4));
	// Button clicks travel up to the parent, so the panel can catch them here, one binding for
	// each id.
	Bind(wxEVT_BUTTON, &ModalButtonPanel::OnButtonClicked, this, id);
}

void ModalButtonPanel::OnButtonClicked(wxCommandEvent& event)
{
	// Skip only sets a flag. The click goes on to the dialog's own handlers after this one
	// returns, and by then EndModal below has already ended the modal state.
	event.Skip();
	// At once: a popup that opened inside this one's loop before a deferred end would leave the
	// end aimed at a loop that is no longer the running one, and the toolkit drops it.
	wxDialog* dialog = dynamic_cast<wxDialog*>(wxGetTopLevelParent(this));
	// EndModal is valid only while the dialog is modal, so a panel in a modeless window just lets
	// the click pass.
	if (dialog && dialog->IsModal())
		dialog->EndModal(event.GetId());
}

// --------------------------------------------------------------------------------------
int IssueMessageBox(const wxString& title, const wxString& content, const MessageBoxButtons& buttons)
{
	rvMessageBoxEvent event(title, content, buttons);
	return event.Issue();
}

// Takes the text first and the caption second, the reverse of MsgOkCancel and MsgYesNo. Both are
// strings, so swapped arguments still compile.
bool MsgAlert(const wxString& text, const wxString& caption)
{
	IssueMessageBox(caption, text, MessageBoxButtons().OK());
	return false;
}

// On the GUI thread of a running application the dialog is shown directly, with no event.
// Otherwise Issue takes over, either crossing to the GUI thread or, without an application,
// printing to the console.
static int ShowOrIssue(const wxString& caption, const wxString& text, const MessageBoxButtons& buttons)
{
	if (GetAppWithHelpers() && Threading::IsGuiThread())
		return ShowMessageDialog(caption, text, buttons);
	return IssueMessageBox(caption, text, buttons);
}

bool MsgOkCancel(const wxString& caption, const wxString& text)
{
	return ShowOrIssue(caption, text, MessageBoxButtons().OKCancel()) == wxID_OK;
}

// Anything but Yes counts as a refusal, including the Cancel returned when no popup could be
// shown.
bool MsgYesNo(const wxString& caption, const wxString& text)
{
	return ShowOrIssue(caption, text, MessageBoxButtons().YesNo()) == wxID_YES;
}

int IssueAssertionDialog(const wxString& text, const wxString& stackTrace)
{
	rvAssertionEvent event(text, stackTrace);
	return event.Issue();
}

int ShowMessageDialog(const wxString& title, const wxString& content, const MessageBoxButtons& buttons)
{
	if (!Threading::IsGuiThread())
		return wxID_CANCEL;
	wxDialogWithHelpers* dialog = new wxDialogWithHelpers(nullptr, title, DialogStyleOptions());
	// Longer texts get a wider dialog: 256 characters give 460, 257 give 525.
	wxDialogWithHelpers::SetMinWidthOf(dialog, content.length() < 257 ? 460 : 525);
	dialog->GetSizer()->Add(dialog->AddHeading(content), wxSizerFlags().Expand().Border(wxALL, 4));
	const int result = RunConfirmationDialog(buttons, *dialog);
	dialog->Destroy();
	return result;
}

int RunConfirmationDialog(const MessageBoxButtons& buttons, wxDialogWithHelpers& dialog)
{
	// An unset minimum width is -1 and becomes 400; the 460 or 525 from ShowMessageDialog stays.
	if (dialog.GetMinWidth() < 1)
		wxDialogWithHelpers::SetMinWidthOf(&dialog, 400);
	if (!dialog.GetSizer())
		dialog.SetSizer(new wxBoxSizer(wxVERTICAL));
	dialog.GetSizer()->Add(new ModalButtonPanel(&dialog, buttons), wxSizerFlags().Align(wxALIGN_CENTER_HORIZONTAL).Border(wxTOP, 8));
	// Must follow the adding of the row, because the button is looked up by id among the dialog's
	// children.
	SetDefaultButtonFocus(dialog, buttons);
	return dialog.ShowModal();
}

void SetDefaultButtonFocus(wxWindow& dialog, const MessageBoxButtons& buttons)
{
	// The order decides the default: an OK and Cancel set focuses OK, a Yes and No set focuses No.
	static const int candidates[] = {wxID_OK, wxID_NO, wxID_CLOSE, wxID_RETRY};
	for (int id : candidates)
	{
		if (!buttons.HasButton(id))
			continue;
		if (wxWindow* button = dialog.FindWindow(id))
		{
			button->SetFocus();
			return;
		}
	}
}

// --------------------------------------------------------------------------------------
static const wxChar* const PopupDisablersGroup = L"/PopupDisablers";

// The stock names are written to the settings file, so they stay untranslated, and renaming one
// orphans the answers already saved. They must be lower case, since the stored value is lowered
// before it is compared.
wxString ConfirmationButtonNames(int id, const MessageBoxButtons& buttons)
{
	switch (id)
	{
		case wxID_CLOSE: return L"close";
		case wxID_OK: return L"ok";
		case wxID_CANCEL: return L"cancel";
		case wxID_APPLY: return L"apply";
		case wxID_YES: return L"yes";
		case wxID_NO: return L"no";
		case wxID_RESET: return L"reset";
		case wxID_YESTOALL: return L"yestoall";
		case wxID_NOTOALL: return L"notoall";
		case wxID_ABORT: return L"abort";
		case wxID_RETRY: return L"retry";
		case wxID_IGNORE: return L"ignore";
	}
	return id <= 4999 ? buttons.GetCustomLabel() : wxString();
}

int ButtonIdFromName(const MessageBoxButtons& buttons, const wxString& name)
{
	if (name.empty())
		return wxID_ANY;
	// Close is never replayed; -1 stands for the custom label.
	static const int order[] = {wxID_OK, wxID_CANCEL, wxID_APPLY, wxID_YES, wxID_NO, wxID_YESTOALL, wxID_NOTOALL,
		wxID_ABORT, wxID_RETRY, wxID_IGNORE, wxID_RESET, wxID_ANY};
	// The set is checked before the name, so a stored "yes" matches nothing in an OK and Cancel
	// popup.
	for (int id : order)
		if (buttons.HasButton(id) && ConfirmationButtonNames(id, buttons) == name)
			return id;
	return wxID_NONE;
}

// The dialog must already have a sizer, as the checkbox is added before RunConfirmationDialog
// could create one. A replayed answer returns without showing or destroying the dialog, which
// stays the caller's to dispose of.
int RunDisablableConfirmation(wxDialogWithHelpers& dialog, const MessageBoxButtons& buttons, const wxString& key)
{
	wxConfigBase* config = CurrentIniConfig();
	CheckBoxWithSubtext* disabler = nullptr;
	if (config)
	{
		const bool recordDefaults = config->IsRecordingDefaults();
		// While defaults are recorded, reading a missing key would write "enabled" into the
		// settings. The previous mode is put back right after the read.
		config->SetRecordDefaults(false);
		config->SetPath(PopupDisablersGroup);
		const wxString value = config->Read(key, L"enabled");
		config->SetRecordDefaults(recordDefaults);
		// The config object is shared, so its path goes back to the root for code that uses
		// relative keys.
		config->SetPath(L"/");

		// "Disabled,OK" becomes "disabled" and "ok", and wxID_OK is returned without a popup. The
		// null escape character turns off wxSplit's backslash handling.
		const wxArrayString items = wxSplit(value.Lower(), L',', L'\0');
		if (items.size() >= 2 && (items[0] == L"disabled" || items[0] == L"off" || items[0] == L"no"))
		{
			const int id = ButtonIdFromName(buttons, items[1]);
			// wxID_ANY means there is no answer to replay, so the popup is shown after all.
			if (id != wxID_ANY)
				return id;
		}

		dialog.GetSizer()->Add(8, 8);
		disabler = new CheckBoxWithSubtext(&dialog, TranslateText("Do not show this dialog again."), wxString());
		dialog.GetSizer()->Add(disabler, wxSizerFlags(0));
		disabler->SetToolTip(buttons.IsOnlyOK()
				? TranslateText("The popup will not be shown again.  This setting can be undone from the settings panels.")
				: TranslateText("Disables this popup and whatever response you select here will be automatically used from now on."));
	}

	const int result = RunConfirmationDialog(buttons, dialog);
	// Without a config no checkbox was made, so this return also protects the use of disabler
	// below.
	if (!config)
		return result;

	const wxString name = ConfirmationButtonNames(result, buttons);
	// The checkbox is a child of the dialog and is read while the dialog still exists. An answer
	// without a name is not saved, because it could not be found again.
	if (disabler->GetValue() && !name.empty())
	{
		config->SetPath(PopupDisablersGroup);
		// Answering Yes with the box ticked stores "disabled,yes", the form the read above splits.
		config->Write(key, L"disabled," + name);
		config->SetPath(L"/");
		config->Flush();
	}
	return result;
}

// Popups that any thread may show: the button set, the events that carry a popup to the GUI
// thread while the asking thread waits, the standard message dialog, the row of answer
// buttons, and the confirmations the user can switch off ("PopupDisablers").
#pragma once

#include "AppEvents.h"
#include "DialogHelpers.h"

class wxDialogWithHelpers;

class MessageBoxButtons
{
public:
	MessageBoxButtons& OK() { return Set(Flag_OK); }
	MessageBoxButtons& Cancel() { return Set(Flag_Cancel); }
	MessageBoxButtons& Yes() { return Set(Flag_Yes); }
	MessageBoxButtons& No() { return Set(Flag_No); }
	MessageBoxButtons& AllowToAll() { return Set(Flag_AllowToAll); }
	MessageBoxButtons& Apply() { return Set(Flag_Apply); }
	MessageBoxButtons& Abort() { return Set(Flag_Abort); }
	MessageBoxButtons& Retry() { return Set(Flag_Retry); }
	MessageBoxButtons& Ignore() { return Set(Flag_Ignore); }
	MessageBoxButtons& Reset() { return Set(Flag_Reset); }
	MessageBoxButtons& Close() { return Set(Flag_Close); }
	MessageBoxButtons& Custom(const wxString& label) { customLabel = label; return *this; }
	MessageBoxButtons& OKCancel() { return OK().Cancel(); }
	MessageBoxButtons& YesNo() { return Yes().No(); }

	bool HasOK() const { return (flags & Flag_OK) != 0; }
	bool HasCancel() const { return (flags & Flag_Cancel) != 0; }
	bool HasYes() const { return (flags & Flag_Yes) != 0; }
	bool HasNo() const { return (flags & Flag_No) != 0; }
	bool AllowsToAll() const { return (flags & Flag_AllowToAll) != 0; }
	bool HasApply() const { return (flags & Flag_Apply) != 0; }
	bool HasAbort() const { return (flags & Flag_Abort) != 0; }
	bool HasRetry() const { return (flags & Flag_Retry) != 0; }
	bool HasIgnore() const { return (flags & Flag_Ignore) != 0; }
	bool HasReset() const { return (flags & Flag_Reset) != 0; }
	bool HasClose() const { return (flags & Flag_Close) != 0; }
	const wxString& GetCustomLabel() const { return customLabel; }
	// Exactly the OK flag (the custom label aside).
	bool IsOnlyOK() const { return flags == Flag_OK; }
	// Yes to all and No to all need their base button and AllowToAll; ids up to 4999 are the
	// custom button.
	bool HasButton(int id) const;

	// The custom label is not compared.
	bool operator==(const MessageBoxButtons& other) const { return flags == other.flags; }
	bool operator!=(const MessageBoxButtons& other) const { return !(*this == other); }

private:
	// The first byte OK to Retry from bit 0, the second Ignore, Reset, Close.
	enum : u16
	{
		Flag_OK = 1 << 0,
		Flag_Cancel = 1 << 1,
		Flag_Yes = 1 << 2,
		Flag_No = 1 << 3,
		Flag_AllowToAll = 1 << 4,
		Flag_Apply = 1 << 5,
		Flag_Abort = 1 << 6,
		Flag_Retry = 1 << 7,
		Flag_Ignore = 1 << 8,
		Flag_Reset = 1 << 9,
		Flag_Close = 1 << 10,
	};
	MessageBoxButtons& Set(u16 flag)
	{
		flags |= flag;
		return *this;
	}

	u16 flags = 0;
	wxString customLabel;
};

// A popup on its way to the GUI thread. Clones share the wait state, so the clone the GUI
// thread runs answers the thread that issued the original.
class BaseMessageBoxEvent : public rvActionEvent
{
public:
	explicit BaseMessageBoxEvent(const wxString& content = wxString(), CrossThreadWaitState* state = nullptr)
		: rvActionEvent(state)
		, content(content)
	{
	}
	wxEvent* Clone() const override { return new BaseMessageBoxEvent(*this); }
	// Stores the answer only: the guarded run around it releases the waiter, once, last.
	void Invoke() override;
	// Shows the popup and returns the pressed button's id; the base shows nothing.
	virtual int DoShowDialog() { return wxID_CANCEL; }

	// From any thread: shows the popup (on the GUI thread) and returns the answer; an error
	// of the popup code comes back here as a rethrow.
	int Issue();

protected:
	// What a program without an application prints instead of the popup.
	virtual wxString ConsoleText() const;

	wxString content;

private:
	wxDECLARE_DYNAMIC_CLASS(BaseMessageBoxEvent);
};

class rvMessageBoxEvent : public BaseMessageBoxEvent
{
public:
	rvMessageBoxEvent() = default;
	rvMessageBoxEvent(const wxString& title, const wxString& content, const MessageBoxButtons& buttons)
		: BaseMessageBoxEvent(content)
		, title(title)
		, buttons(buttons)
	{
	}
	wxEvent* Clone() const override { return new rvMessageBoxEvent(*this); }
	int DoShowDialog() override;

protected:
	wxString ConsoleText() const override;

	wxString title;
	MessageBoxButtons buttons;

private:
	wxDECLARE_DYNAMIC_CLASS(rvMessageBoxEvent);
};

class rvAssertionEvent : public BaseMessageBoxEvent
{
public:
	rvAssertionEvent() = default;
	rvAssertionEvent(const wxString& content, const wxString& stackTrace)
		: BaseMessageBoxEvent(content)
		, stackTrace(stackTrace)
	{
	}
	wxEvent* Clone() const override { return new rvAssertionEvent(*this); }
	int DoShowDialog() override;

protected:
	wxString ConsoleText() const override;

	wxString stackTrace;

private:
	wxDECLARE_DYNAMIC_CLASS(rvAssertionEvent);
};

// The answer buttons of one set, in the program's fixed order; a click ends the dialog's
// modal loop with the button's id.
class ModalButtonPanel : public wxPanelWithHelpers
{
public:
	ModalButtonPanel(wxWindow* parent, const MessageBoxButtons& buttons);

	virtual void AddStockButton(int id);
	virtual void AddLabelledButton(int id, const wxString& label);

protected:
	virtual void OnButtonClicked(wxCommandEvent& event);
};

int IssueMessageBox(const wxString& title, const wxString& content, const MessageBoxButtons& buttons);
// Always false, so that it can stand in the return of a routine that failed.
bool MsgAlert(const wxString& text, const wxString& caption);
bool MsgOkCancel(const wxString& caption, const wxString& text);
bool MsgYesNo(const wxString& caption, const wxString& text);
int IssueAssertionDialog(const wxString& text, const wxString& stackTrace);

// GUI thread only (elsewhere answers Cancel and shows nothing).
int ShowMessageDialog(const wxString& title, const wxString& content, const MessageBoxButtons& buttons);
// Adds the button row to a dialog whose body is built, runs it modally, returns the result.
// The dialog lives on the heap: OK and Cancel end it through the helper dialog's close, which
// destroys a dialog once it is no longer modal.
int RunConfirmationDialog(const MessageBoxButtons& buttons, wxDialogWithHelpers& dialog);
// Focuses the first of OK, No, Close and Retry that the set has and the dialog shows.
void SetDefaultButtonFocus(wxWindow& dialog, const MessageBoxButtons& buttons);

// The name a pressed button is remembered by: the stock names, the custom label for ids up to
// 4999, empty for ids that cannot be remembered.
wxString ConfirmationButtonNames(int id, const MessageBoxButtons& buttons);
// -1 for an empty name or the custom button, -3 when no button of the set matches.
int ButtonIdFromName(const MessageBoxButtons& buttons, const wxString& name);
// GUI thread: replays a remembered answer, or shows the popup with a "do not show again" box
// and remembers the answer when it is ticked.
int RunDisablableConfirmation(wxDialogWithHelpers& dialog, const MessageBoxButtons& buttons, const wxString& key);

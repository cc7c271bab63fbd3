// The application's assertion handler, its stack dump and its dialog (see AppAssert.h).
#include "AppAssert.h"

#include "MessageBoxes.h"
#include "Utilities/Console.h"
#include "Utilities/HostDebugger.h"
#include "Utilities/Translation.h"

#include <wx/filename.h>
#include <wx/textctrl.h>

// Turns a failed assertion into a log report and a question to the user. AppAssertHandler leaves
// at once if this flag is set; otherwise it collects the stack through StackDumpWalker, logs
// report and trace, and passes both on for the dialog. The answer becomes either the handler's
// result or a change of this flag. AssertionDialog lays out the message, the trace if there is
// one, and the buttons. The flag is atomic because assertions can fail on different threads.
std::atomic<bool> assertionsSuppressed{false};

wxString StackDumpWalker::FormatFrame(const wxStackFrame& frame)
{
	wxString name = frame.GetName();
	// Without a symbol name the address still identifies the frame.
	if (name.empty())
		name = wxString::Format(L"%p ", frame.GetAddress());
	wxString location;
	if (frame.HasSourceLocation())
	{
		// The build's own folders in front of the source tree say nothing.
		wxFileName file(frame.GetFileName());
		file.SetVolume(wxString());
		// Drops at most two leading folders: /build/tree/gui/App.cpp becomes /gui/App.cpp, and a
		// path with a single folder loses just that one.
		for (int i = 0; i < 2 && file.GetDirCount() > 0; ++i)
			file.RemoveDir(0);
		location = wxString::Format(L"%s:%d", file.GetFullPath(), static_cast<int>(frame.GetLine()));
	}
	return wxString::Format(L"[%02d] %-44s %s\n", static_cast<int>(frame.GetLevel()), name, location);
}

void StackDumpWalker::OnStackFrame(const wxStackFrame& frame)
{
	text += FormatFrame(frame);
}

wxString GetStackTraceText()
{
	StackDumpWalker walker;
	// Starts past the three frames nearest the walk itself. The depth of 200 bounds the dump under
	// runaway recursion.
	walker.Walk(3, 200);
	return walker.GetText();
}

static void WriteToDebuggerOutput(const wxString& text)
{
	// The toolkit's debug output: tabs as eight blanks.
	wxString expanded = text;
	expanded.Replace(L"\t", L"        ");
	// Keeps the converted bytes alive for the write below, which gets a bare pointer into them.
	const wxScopedCharBuffer utf8 = expanded.utf8_str();
	HostWriteOriginalStderr(utf8.data(), utf8.length());
}

bool AppAssertHandler(const AssertionInfo& info, const wxString& message)
{
	if (assertionsSuppressed)
		return false;
	// Has to be taken here, on the thread that failed; the GUI thread that shows the dialog has a
	// different stack.
	const wxString trace = GetStackTraceText();
	const wxString report = info.FormatReport(message);
	WriteToDebuggerOutput(report);
	ConsoleErrorW(MainConsole, L"%ls", report.wc_str());
	ConsoleWriteLineW(MainConsole, L"%ls", trace.wc_str());

	// The message is preferred, then the condition; with neither, the prefix stands alone.
	wxString text = L"Assertion failed: ";
	if (!message.empty())
		text += message;
	else if (info.condition)
		text += info.condition;
	const int result = IssueAssertionDialog(text, report + L"\nStacktrace:\n" + trace);
	if (result == wxID_YES)
		return true;
	// No and Ignore both return false and let the program go on; Ignore also silences later
	// assertions.
	if (result == wxID_IGNORE)
		assertionsSuppressed = true;
	return false;
}

// --------------------------------------------------------------------------------------
static DialogStyleOptions AssertionDialogOptions(bool withTrace)
{
	DialogStyleOptions options = DialogStyleOptions::Standard().SetResize(withTrace).MinWidth(720);
	options.boxOrient = 0; // the dialog sets its own grid
	return options;
}

AssertionDialog::AssertionDialog(const wxString& text, const wxString& stackTrace)
	: wxDialogWithHelpers(nullptr, TranslateText("Assertion Failure - ") + GetAppDisplayName(), AssertionDialogOptions(!stackTrace.empty()))
{
	wxFlexGridSizer* grid = new wxFlexGridSizer(1, 0, 0);
	grid->AddGrowableCol(0);
	SetSizer(grid);

	wxTextCtrl* traceText = nullptr;
	if (!stackTrace.empty())
	{
		// Row 0 is the heading, so row 1 is the trace as long as the Add calls below keep their
		// order.
		grid->AddGrowableRow(1);
		traceText = new wxTextCtrl(this, wxID_ANY, wxString(), wxDefaultPosition, wxDefaultSize,
			wxTE_MULTILINE | wxTE_READONLY | wxTE_RICH2 | wxHSCROLL, wxDefaultValidator, L"text");
		const wxFont fixed = MakeFixedWidthFont(8, wxFONTWEIGHT_NORMAL);
		// Set before the text, because a default style applies to text inserted afterwards.
		traceText->SetDefaultStyle(wxTextAttr(wxNullColour, wxNullColour, fixed));
		traceText->SetFont(fixed);
		traceText->SetValue(stackTrace);
		// Room for 18 lines with one pixel added to each: a character height of 13 gives 18 * 14 =
		// 252 pixels.
		traceText->SetMinSize(wxSize(traceText->GetMinWidth(), 18 * (traceText->GetCharHeight() + 1)));
		traceText->SetInsertionPoint(0);
		traceText->ShowPosition(0);
	}

	grid->Add(AddHeading(text), wxSizerFlags().Expand().Border(wxALL, 4));
	if (traceText)
		grid->Add(traceText, wxSizerFlags().Expand().Border(wxLEFT | wxRIGHT | wxTOP, 8));
	grid->Add(AddHeading(TranslateText("\nDo you want to stop the program [Yes/No]?\nOr press [Ignore] to suppress further assertions.")),
		wxSizerFlags().Expand().Border(wxALL, 4));
	grid->Add(new ModalButtonPanel(this, MessageBoxButtons().Yes().No().Ignore()), wxSizerFlags().Center().Border(wxALL, 10));

	// The lookup works only after the button panel has been created. Focus on Yes makes it the
	// keyboard answer.
	if (wxWindow* yes = FindWindow(wxID_YES))
		yes->SetFocus();
}

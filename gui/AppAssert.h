// Assertion reports of the application: the stack dump of the asking thread, the handler
// that logs the report and asks the user on the GUI thread, and the dialog it shows.
#pragma once

#include "DialogHelpers.h"
#include "Utilities/Assertions.h"

#include <atomic>
#include <wx/stackwalk.h>

// Collects one line per frame: "[nn] name location".
class StackDumpWalker : public wxStackWalker
{
public:
	const wxString& GetText() const { return text; }
	// One frame's line; the walker's callback, and the formatting a test can call directly.
	static wxString FormatFrame(const wxStackFrame& frame);

protected:
	void OnStackFrame(const wxStackFrame& frame) override;

	wxString text;
};

wxString GetStackTraceText();

// Set by an Ignore answer; from then on every assertion returns false without a report.
extern std::atomic<bool> assertionsSuppressed;

// The installed handler: true breaks into the debugger.
bool AppAssertHandler(const AssertionInfo& info, const wxString& message);

class AssertionDialog : public wxDialogWithHelpers
{
public:
	AssertionDialog(const wxString& text, const wxString& stackTrace);
};

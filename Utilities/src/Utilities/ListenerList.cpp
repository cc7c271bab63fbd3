// The console report of an error thrown by an event listener during dispatch.
#include "Utilities/ListenerList.h"

#include "Utilities/Console.h"

void ListenerReportError(const Exception::BaseException& ex)
{
	const wxString text = ex.FormatDiagnostic();
	const wchar_t* chars = text.wc_str();
	if (dynamic_cast<const Exception::RuntimeError*>(&ex))
		ConsoleErrorW(MainConsole, L"Ignoring runtime error thrown from event listener: %ls", chars);
	else
		ConsoleErrorW(MainConsole, L"Ignoring non-runtime BaseException thrown from event listener: %ls", chars);
}

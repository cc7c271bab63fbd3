// Reporting for the thread-local variables.
#include "Utilities/TlsVariable.h"

#include "Utilities/Assertions.h"

// Raises a failed key creation as an always-false assertion; the function name is the caller's,
// file and line are this one's.
void Threading::TlsReportKeyCreationFailure(const char* function)
{
	const AssertionInfo info = {ORVEX_WIDEN(__FILE__), function, L"false", __LINE__};
	ReportAssertion(info, "Thread Local Storage Error: key creation failed.  This will most likely lead to a rapid application crash.");
}

// Assertion reports: the nesting rule per thread, the installable handler and the
// report text.
#include "Utilities/Assertions.h"

#include "Utilities/FormatBuffers.h"
#include "Utilities/HostDebugger.h"
#include "Utilities/StringUtils.h"
#include "Utilities/rvThread.h"

#include <wx/log.h>

// Turns a failed assertion into a report text and hands it to the installed handler, or to the
// logging default while AssertHandler is null. A handler that returns true causes a debugger
// break; after a false result the caller simply carries on. A per-thread depth counter bounds the
// assertions raised while another one is being reported.
AssertHandlerFn* AssertHandler = nullptr;

static thread_local int AssertionDepth = 0;

namespace
{
	// Lowers the depth again however the report step is left.
	struct RecursionDepthGuard
	{
		RecursionDepthGuard() { ++AssertionDepth; }
		~RecursionDepthGuard() { --AssertionDepth; }
	};
}

int GetAssertionDepth()
{
	return AssertionDepth;
}

wxString AssertionInfo::FormatReport(const wxString& message) const
{
	ScopedFormatBuffer buffer;
	FormatBufferAppendW(*buffer, L"%ls(%d) : assertion failed:\n", sourceFile ? sourceFile : L"", line);
	if (function)
		FormatBufferAppendW(*buffer, L"    Function:  %ls\n", FromUtf8(function).wc_str());
	FormatBufferAppendW(*buffer, L"    Thread:    %ls\n", GetCurrentThreadName().wc_str());
	if (condition)
		FormatBufferAppendW(*buffer, L"    Condition: %ls\n", condition);
	if (!message.empty())
		FormatBufferAppendW(*buffer, L"    Message:   %ls\n", message.wc_str());
	return FormatBufferToString(*buffer);
}

bool DefaultAssertHandler(const AssertionInfo& info, const wxString& message)
{
	wxLogError(L"%s", info.FormatReport(message));
	return false;
}

void ReportAssertion(const AssertionInfo& info, const wxString& message)
{
	RecursionDepthGuard guard;
	// The guard has already counted this call: depth 1 is a first assertion, depth 2 one raised
	// while reporting it. A third level returns unreported, which ends the recursion.
	if (AssertionDepth > 2)
		return;
	AssertHandlerFn* handler = AssertHandler ? AssertHandler : &DefaultAssertHandler;
	if (handler(info, message))
		HostDebugBreak();
}

void ReportAssertion(const AssertionInfo& info, const char* utf8Message)
{
	ReportAssertion(info, utf8Message ? FromUtf8(utf8Message) : wxString());
}

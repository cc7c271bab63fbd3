// Assertion reports: the record an assertion site fills, the installable handler and
// the per-thread nesting rule. An assertion never stops the program by itself.
#pragma once

#include <wx/string.h>

struct AssertionInfo
{
	const wchar_t* sourceFile; // as the build records it
	const char* function;      // may be null
	const wchar_t* condition;  // may be null
	int line;

	// The report: location, then function, thread, condition and message lines (each
	// optional part only when present).
	wxString FormatReport(const wxString& message) const;
};

// Returns true to break into the debugger.
typedef bool AssertHandlerFn(const AssertionInfo& info, const wxString& message);

// Null until the application installs its own; DefaultAssertHandler serves meanwhile.
extern AssertHandlerFn* AssertHandler;

// Logs the report through the GUI library's error log and answers false.
bool DefaultAssertHandler(const AssertionInfo& info, const wxString& message);

// The step of every assertion site. A report raised while two are already in progress
// on the same thread is dropped (a handler that asserts would otherwise recurse).
void ReportAssertion(const AssertionInfo& info, const wxString& message);
void ReportAssertion(const AssertionInfo& info, const char* utf8Message);

// Nesting depth of reports in progress on the calling thread.
int GetAssertionDepth();

#define ORVEX_WIDEN2(x) L##x
#define ORVEX_WIDEN(x) ORVEX_WIDEN2(x)

#define OrvexAssertMsg(cond, msg) \
	do \
	{ \
		if (!(cond)) \
		{ \
			const AssertionInfo orvexAssertInfo = {ORVEX_WIDEN(__FILE__), __func__, ORVEX_WIDEN(#cond), __LINE__}; \
			ReportAssertion(orvexAssertInfo, msg); \
		} \
	} while (0)

#define OrvexAssert(cond) OrvexAssertMsg(cond, wxString())

#define OrvexFail(msg) \
	do \
	{ \
		const AssertionInfo orvexAssertInfo = {ORVEX_WIDEN(__FILE__), __func__, nullptr, __LINE__}; \
		ReportAssertion(orvexAssertInfo, msg); \
	} while (0)

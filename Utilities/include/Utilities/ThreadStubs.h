// Stand-ins for the thread naming of the thread base class until it arrives; the
// assertion report and the thread errors call them.
#pragma once

#include <wx/string.h>

namespace Threading
{
	class rvThread;

	// The name of the given thread object; "Null Thread Object" for null.
	wxString ThreadNameOf(const rvThread* thread);
}

// The calling thread's name for reports.
wxString GetCurrentThreadName();

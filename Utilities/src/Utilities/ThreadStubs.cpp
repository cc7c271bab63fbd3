// Stand-ins for the thread naming of the thread base class until it arrives.
#include "Utilities/ThreadStubs.h"

wxString Threading::ThreadNameOf(const rvThread* thread)
{
	return thread ? wxString(L"Unknown") : wxString(L"Null Thread Object");
}

// No thread objects exist yet, so every thread reports as the main thread would while
// the GUI thread's id is still unknown.
wxString GetCurrentThreadName()
{
	return L"Main/UI";
}

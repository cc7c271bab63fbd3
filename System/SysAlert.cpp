// The replaceable alert routine of the system core (see SysAlert.h).
#include "SysAlert.h"

#include "Utilities/Console.h"

#include <atomic>

namespace
{
	std::atomic<SysAlertFn*> alertHandler{&SysAlertToConsole};
}

void SysAlertToConsole(const wxString& text, const wxString& caption)
{
	// Both utf8_str() buffers are temporaries that last until the call returns, so the two
	// pointers stay valid throughout it.
	ConsoleError(MainConsole, "%s: %s", static_cast<const char*>(caption.utf8_str()), static_cast<const char*>(text.utf8_str()));
}

SysAlertFn* SetSysAlertHandler(SysAlertFn* handler)
{
	// Null is replaced before the swap, so SysAlert can call the loaded pointer untested.
	return alertHandler.exchange(handler ? handler : &SysAlertToConsole);
}

void SysAlert(const wxString& text, const wxString& caption)
{
	alertHandler.load()(text, caption);
}

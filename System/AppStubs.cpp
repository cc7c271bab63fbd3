// Stand-in alert box (see AppStubs.h).
#include "AppStubs.h"

#include "Utilities/Console.h"

// Keeps each alert's text, not its caption, in call order, then reports both on the console.
std::vector<wxString> appStubAlerts;

void MsgAlert(const wxString& text, const wxString& caption)
{
	appStubAlerts.push_back(text);
	ConsoleError(MainConsole, "%s: %s", static_cast<const char*>(caption.utf8_str()), static_cast<const char*>(text.utf8_str()));
}

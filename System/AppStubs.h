// Stand-ins for what the system core uses of the application framework until it exists: the
// alert box; delete with it.
#pragma once

#include <wx/string.h>

#include <vector>

// The alert box: prints the message and remembers it (tests look at appStubAlerts).
void MsgAlert(const wxString& text, const wxString& caption);
extern std::vector<wxString> appStubAlerts;

// Host layer: the error number of the last failed host call and its text.
#pragma once

#include <wx/string.h>

// The calling thread's error number of the last failed host call (errno).
int HostLastError();

// The host's text for an error number; empty when the host has none.
wxString HostErrorText(int errorCode);

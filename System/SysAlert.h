// The system core's alert box. The core cannot reach the GUI, so the application installs the
// routine that shows its popup; until then (and in programs without one) the alert goes to the
// console.
#pragma once

#include <wx/string.h>

typedef void SysAlertFn(const wxString& text, const wxString& caption);

// Any thread; returns once the alert has been seen (or printed).
void SysAlert(const wxString& text, const wxString& caption);

// Null restores the console default; returns the routine it replaces.
SysAlertFn* SetSysAlertHandler(SysAlertFn* handler);

// The default: the caption and text as one error line of MainConsole.
void SysAlertToConsole(const wxString& text, const wxString& caption);

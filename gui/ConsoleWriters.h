// The console writers of the application: to the program log window, and to the window and
// the log file together (the file-only writer is the utility library's), the choice among
// them as windows and files come and go, and the forwarding of the GUI library's own log.
#pragma once

#include "Utilities/Console.h"

#include <wx/log.h>

class PipeRedirectionBase;

// The debugger's and then the window's; lines go to the window whole.
extern const ConsoleWriter ConsoleWriter_Window;
// The file's and then the window's; the debugger gets nothing.
extern const ConsoleWriter ConsoleWriter_WindowAndFile;

// Whether InstallLogWriters captures the standard streams; test programs that report on
// standard output switch it off.
extern bool captureStandardStreams;

// Installs the writer for what exists now (log file, log window, neither) and, with either,
// captures standard output and standard error once. GUI thread.
void InstallLogWriters();
// Before the log file is closed or moved: a writer without the file, then a moment for
// threads already inside the old one to leave it.
void StopLogFileWriting();
// The capture of the standard streams, made by InstallLogWriters once per stream (null: none);
// the application releases it at shutdown, which puts the streams back.
PipeRedirectionBase* StandardOutputCapture();
PipeRedirectionBase* StandardErrorCapture();
void ReleaseStandardStreamCapture();

// The GUI library's log messages into the console, "[wx] " in front.
class WxLogForwarder : public wxLog
{
protected:
	void DoLogRecord(wxLogLevel level, const wxString& message, const wxLogRecordInfo& info) override;
};

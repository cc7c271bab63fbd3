// The application's console writers and their installation (see ConsoleWriters.h). Writers
// run on any thread; the window's routines only queue into the frame under the program-log
// lock, which keeps the frame alive while they use it.
#include "ConsoleWriters.h"

#include "AppHelpers.h"
#include "OrvexApp.h"
#include "ProgramLogFrame.h"
#include "StdioRedirect.h"
#include "Utilities/LogWriters.h"

#include <chrono>
#include <memory>
#include <thread>
#include <wx/datetime.h>

namespace
{
	// A writer held back by a full queue waits, once a flush released it, until the GUI's
	// idle work has run too, so that it cannot run far ahead of the GUI for long.
	void QueueInWindow(const wxString& text, bool newline, bool mayWaitForIdle)
	{
		bool held = false;
		{
			ScopedLogLock lock;
			ProgramLogFrame* frame = lock.Frame();
			if (!frame)
				return;
			held = newline ? frame->Newline() : frame->Write(ConsoleThreadColor, text);
		}
		if (held && mayWaitForIdle)
			if (wxAppWithHelpers* app = GetAppWithHelpers())
				app->WaitForIdleQueue();
	}

	void WindowWrite(const wxString& text)
	{
		QueueInWindow(text, false, true);
	}

	void WindowWriteLine(const wxString& text)
	{
		QueueInWindow(text + L"\n", false, true);
	}

	void WindowNewline()
	{
		QueueInWindow(wxString(), true, true);
	}

	// The capture readers never wait for the idle queue: the GUI thread may itself be blocked
	// writing into the very stream they read.
	void WindowWriteFromStdout(const wxString& text)
	{
		QueueInWindow(text, false, false);
	}

	void WindowSetTitle(const wxString& text)
	{
		// Found under the lock rather than by id: window lookups belong to the GUI thread.
		ScopedLogLock lock;
		if (ProgramLogFrame* frame = lock.Frame())
		{
			wxCommandEvent title(EvtLogSetTitle, 0);
			title.SetString(text);
			frame->GetEventHandler()->AddPendingEvent(title);
		}
	}

	void NoColor(ConsoleColor)
	{
	}

	// The other writer's routine first, then the window's.
	template <const ConsoleWriter& First>
	struct AlsoToWindow
	{
		static void Write(const wxString& text)
		{
			First.Write(text);
			WindowWrite(text);
		}
		static void WriteLine(const wxString& text)
		{
			First.WriteLine(text);
			WindowWriteLine(text);
		}
		static void WriteFromStdout(const wxString& text)
		{
			First.WriteFromStdout(text);
			WindowWriteFromStdout(text);
		}
		static void Newline()
		{
			First.Newline();
			WindowNewline();
		}
	};

	using DebuggerAndWindow = AlsoToWindow<ConsoleWriter_Debugger>;
	using FileAndWindow = AlsoToWindow<ConsoleWriter_File>;
}

bool captureStandardStreams = true;

namespace
{
	// The application's, made once and kept until shutdown.
	std::unique_ptr<PipeRedirectionBase> stdoutRedirector;
	std::unique_ptr<PipeRedirectionBase> stderrRedirector;
}

const ConsoleWriter ConsoleWriter_Window = {
	DebuggerAndWindow::Write,
	DebuggerAndWindow::WriteLine,
	NoColor,
	DebuggerAndWindow::WriteFromStdout,
	DebuggerAndWindow::Newline,
	WindowSetTitle,
	0,
};

const ConsoleWriter ConsoleWriter_WindowAndFile = {
	FileAndWindow::Write,
	FileAndWindow::WriteLine,
	NoColor,
	FileAndWindow::WriteFromStdout,
	FileAndWindow::Newline,
	WindowSetTitle,
	0,
};

void InstallLogWriters()
{
	const bool window = CurrentProgramLogFrame() != nullptr;
	if ((EmuLogFile || window) && captureStandardStreams)
	{
		if (!stdoutRedirector)
			stdoutRedirector.reset(NewPipeRedirector(stdout));
		if (!stderrRedirector)
			stderrRedirector.reset(NewPipeRedirector(stderr));
	}
	if (EmuLogFile)
		InstallConsoleWriter(window ? ConsoleWriter_WindowAndFile : ConsoleWriter_File);
	else if (window)
		InstallConsoleWriter(ConsoleWriter_Window);
	else
		InstallConsoleWriter(ConsoleWriter_Debugger);
}

void StopLogFileWriting()
{
	InstallConsoleWriter(CurrentProgramLogFrame() ? ConsoleWriter_Window : ConsoleWriter_Debugger);
	std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

PipeRedirectionBase* StandardOutputCapture()
{
	return stdoutRedirector.get();
}

PipeRedirectionBase* StandardErrorCapture()
{
	return stderrRedirector.get();
}

void ReleaseStandardStreamCapture()
{
	stdoutRedirector.reset();
	stderrRedirector.reset();
}

void WxLogForwarder::DoLogRecord(wxLogLevel level, const wxString& message, const wxLogRecordInfo& info)
{
	switch (level)
	{
		case wxLOG_Error:
			ConsoleErrorW(MainConsole, L"[wx] %ls", message.wc_str());
			break;
		case wxLOG_Warning:
			ConsoleWarningW(MainConsole, L"[wx] %ls", message.wc_str());
			break;
		case wxLOG_Info:
			if (!GetVerbose())
				break;
			[[fallthrough]]; // shown like a message while verbose
		case wxLOG_Message:
			ConsoleWriteLineW(MainConsole, L"[wx] %ls", message.wc_str());
			break;
		case wxLOG_Debug:
		case wxLOG_Trace:
			DebuggerWrite(wxDateTime(wxLongLong(info.timestampMS)).Format(L"%X") + L": " + message + L"\n");
			break;
		default: // fatal errors, status, progress and the user's own levels
			break;
	}
}

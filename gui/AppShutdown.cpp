// The end of the program: the shutdown request, the exit postponed while savestate files are
// still being written (at most 19 ticks of 500 ms), and the clean-up after the event loop.
#include "OrvexApp.h"
#include "RecentIsoList.h"

#include "AppConfig.h"
#include "AppCoreThread.h"
#include "AppEventSources.h"
#include "AppLanguages.h"
#include "AppResources.h"
#include "BusyCursor.h"
#include "GameIndexDatabase.h"
#include "ConsoleWriters.h"
#include "System/SysCpuProviders.h"
#include "Utilities/Assertions.h"
#include "Utilities/Console.h"
#include "Utilities/LogWriters.h"

#include <wx/utils.h>

// Never reset: a second shutdown in the same run has already used up its patience.
static s32 exitThreshold = 20;

// A running machine is suspended first: cancelled while it runs, the thread would unwind out
// of its generated code, which ends the process.
static void StopCoreThread()
{
	appCoreThread.Suspend();
	appCoreThread.Cancel();
}

void OrvexApp::BeginShutdown()
{
	if (shutdownBegun)
		return;
	shutdownBegun = true;
	exitScheduled = true;
	if (Threading::IsGuiThread())
		DispatchAppStatusEvent(AppStatus_Exiting);
	StopCoreThread();
	executor.ShutdownQueue();
	if (terminationTimer)
		terminationTimer->Start(500);
}

void OrvexApp::OnTerminationTimer(wxTimerEvent&)
{
	if (!exitScheduled)
	{
		terminationTimer->Stop();
		return;
	}
	if (pendingSaves != 0)
	{
		if (--exitThreshold > 0)
		{
			ConsoleWriteLine(MainConsole, "(App) %d saves are still pending; exit postponed...", pendingSaves);
			return;
		}
		// The count is a number: formatting it as a string would read it as a pointer.
		ConsoleError(MainConsole,
			"(App) %d pending saves have exceeded OnExit threshold and are being prematurely terminated!", pendingSaves);
	}
	terminationTimer->Stop();
	Exit();
}

void OrvexApp::StartPendingSave()
{
	if (InvokeOnGuiThreadAsync(&OrvexApp::StartPendingSave))
		return;
	++pendingSaves;
}

void OrvexApp::ClearPendingSave()
{
	if (InvokeOnGuiThreadAsync(&OrvexApp::ClearPendingSave))
		return;
	if (--pendingSaves == 0 && exitScheduled)
	{
		ConsoleWriteLine(MainConsole, "App: All pending saves completed; exiting!");
		if (terminationTimer)
			terminationTimer->Stop();
		Exit();
	}
}

int OrvexApp::OnExit()
{
	CleanupOnExit();
	CloseIniConfig();
	wxAppWithHelpers::OnExit();
	return 0;
}

void OrvexApp::ShutdownCleanup()
{
	StopCoreThread();
	executor.ShutdownQueue();
	RunIdleQueue(L"Cleanup");
	SaveAppSettings();
}

void OrvexApp::CleanupOnExit()
{
	try
	{
		ShutdownCleanup();
		FreeResources();
	}
	catch (const Exception::CancelEvent&)
	{
		throw;
	}
	catch (const Exception::RuntimeError& ex)
	{
		ConsoleErrorW(MainConsole, L"Runtime exception handled during CleanupOnExit:\n");
		ConsoleIndentGuard indent(1);
		ConsoleErrorW(MainConsole, L"%ls", ex.FormatDiagnostic().wc_str());
	}
	AssertHandler = nullptr;
	InstallConsoleWriter(ConsoleWriter_Debugger);
}

void OrvexApp::FreeResources()
{
	BusyCursorScope busy;
	CloseIniConfig();
	ReleaseLanguages();
	WaitForGameDatabaseLoad();
	ReleaseImageResources();
}

void OrvexApp::CleanUp()
{
	FreeResources();
	recentIsoMenu.reset();
	// The log window's writer comes with the window; until then the debugger's serves.
	InstallConsoleWriter(ConsoleWriter_Debugger);
	wxMilliSleep(5);
	ReleaseStandardStreamCapture();
	StopLogFileWriting();
	if (EmuLogFile)
	{
		std::fclose(EmuLogFile);
		EmuLogFile = nullptr;
	}
	wxAppWithHelpers::CleanUp();
}

// The application's three top-level windows, kept by window id (never by pointer across calls),
// opened on the GUI thread at any thread's request, and what their destruction sets off; with
// the member-function flavour of the cross-thread calls.
#include "OrvexApp.h"
#include "FramerateMeter.h"

#include "AppConfig.h"
#include "AppCoreThread.h"
#include "ConsoleWriters.h"
#include "GsFrame.h"
#include "ProgramLogFrame.h"
#include "MainFrame.h"
#include "System/PluginManager.h"
#include "Utilities/LogWriters.h"

#include <wx/frame.h>

// Opens the main, log and game output windows, finds them again by stored id, and clears an id
// when its window goes. A call from another thread becomes a method event: this blocking form
// waits on a state on its own stack, while InvokeOnGuiThreadAsync only queues. Both return false
// on the GUI thread, which tells the caller to do the work itself. The free functions at the end
// ask the application object when there is one, and otherwise use a separately registered log
// window with its own mutex.
bool OrvexApp::InvokeOnGuiThread(Method method)
{
	if (Threading::IsGuiThread())
		return false;
	CrossThreadWaitState waitState;
	OrvexAppMethodEvent event(method, &waitState);
	AddPendingEvent(event);
	waitState.Wait();
	return true;
}

// True means queued, not done, so the caller must return at once. OpenMainFrame called from a
// worker thread gets true and leaves; the event then runs it again on the GUI thread, where it
// gets false and opens the window.
bool OrvexApp::InvokeOnGuiThreadAsync(Method method)
{
	if (Threading::IsGuiThread())
		return false;
	OrvexAppMethodEvent event(method);
	AddPendingEvent(event);
	return true;
}

// Unlike the Invoke pair, this queues even when the caller is already on the GUI thread.
void OrvexApp::PostMethodOnGuiThread(Method method)
{
	QueueIdleEvent(OrvexAppMethodEvent(method));
}

void OrvexApp::PostCpuCheckAndUserModeSetUp()
{
	PostMethodOnGuiThread(&OrvexApp::CheckCpuAndSetUpUserMode);
}

wxWindow* OrvexApp::GetMainFrame() const
{
	// -1 marks "no window" but is also wxID_ANY, so it must not reach the search.
	return mainFrameId == -1 ? nullptr : wxWindow::FindWindowById(mainFrameId);
}

wxWindow* OrvexApp::GetGsFrame() const
{
	return gsFrameId == -1 ? nullptr : wxWindow::FindWindowById(gsFrameId);
}

void OrvexApp::OpenMainFrame()
{
	if (InvokeOnGuiThreadAsync(&OrvexApp::OpenMainFrame))
		return;
	if (GetMainFrame())
		return;
	wxFrame* frame = CreateMainFrame(GetAppDisplayName());
	// Stored before the log window is requested, because OpenProgramLog looks up its parent
	// through GetMainFrame.
	mainFrameId = frame->GetId();
	PostMethodOnGuiThread(&OrvexApp::OpenProgramLog);
	SetTopWindow(frame);
	frame->Show();
}

void OrvexApp::OpenProgramLog()
{
	if (InvokeOnGuiThreadAsync(&OrvexApp::OpenProgramLog))
		return;
	if (programLogId != -1 && wxWindow::FindWindowById(programLogId))
		return;
	wxWindow* focused = wxWindow::FindFocus();
	{
		// Pointer and id change under one lock, so a thread holding the mutex does not see one
		// without the other.
		MutexLock lock(programLogMutex);
		programLogFrame = new ProgramLogFrame(GetMainFrame(), L"ORVEX Program Log", appSettings.ProgramLog);
		programLogId = programLogFrame->GetId();
	}
	InstallLogWriters();
	if (focused)
		focused->SetFocus();
}

void OrvexApp::OpenGsFrame()
{
	// The blocking form is needed here: on return the caller can rely on gsWindowHandle having
	// been set.
	if (InvokeOnGuiThread(&OrvexApp::OpenGsFrame))
		return;
	GsOutputFrame* frame = dynamic_cast<GsOutputFrame*>(GetGsFrame());
	if (frame)
	{
		// Its contents are laid out again.
		const wxSize size = frame->GetSize();
		// Setting an unchanged size may cause no layout, so the size really changes twice: 640x480
		// goes to 639x479 and back.
		frame->SetSize(size.x - 1, size.y - 1);
		frame->SetSize(size);
	}
	else
	{
		frame = new GsOutputFrame(GetMainFrame(), GetAppName());
		gsFrameId = frame->GetId();
		AppSettingsGSWindow& window = appSettings.GSWindow;
		// Decided only when the frame is created; a frame that is still open keeps its current
		// IsFullscreen.
		switch (overrides.gsWindowMode)
		{
			case 1: window.IsFullscreen = false; break;
			case 2: window.IsFullscreen = true; break;
			default: window.IsFullscreen = window.DefaultToFullscreen; break;
		}
	}
	// The panel's X11 window exists only once the panel has been shown (or rebuilt by Show).
	frame->ShowFullScreen(appSettings.GSWindow.IsFullscreen);
	GSPanel* panel = frame->GetViewport();
	gsWindowHandle = panel ? panel->DisplayHandle() : nullptr;
}

int gsFrameOpenRequests = 0;

void OpenGsFrame()
{
	++gsFrameOpenRequests;
	if (OrvexApp* app = GetOrvexApp())
		app->OpenGsFrame();
}

ProgramLogFrame* OrvexApp::GetProgramLogFrame() const
{
	return programLogId == -1 ? nullptr : dynamic_cast<ProgramLogFrame*>(wxWindow::FindWindowById(programLogId));
}

void OrvexApp::ForgetProgramLogWindow(int id)
{
	// Without the -1 test, an event with id -1 would match while no log window is open.
	if (id == -1 || id != programLogId)
		return;
	MutexLock lock(programLogMutex);
	programLogId = -1;
	programLogFrame = nullptr;
	InstallConsoleWriter(EmuLogFile ? ConsoleWriter_File : ConsoleWriter_Debugger);
}

void OrvexApp::ForgetMainFrame(int id)
{
	if (id != -1 && id == mainFrameId)
		mainFrameId = -1;
}

void OrvexApp::OnWindowDestroyed(wxWindowDestroyEvent& event)
{
	event.Skip();
	const int id = event.GetId();
	ForgetProgramLogWindow(id);
	ForgetGsFrame(id);
}

void OrvexApp::ForgetGsFrame(int id, bool closedByUser)
{
	if (id == -1 || id != gsFrameId)
		return;
	gsFrameId = -1;
	if (!closedByUser)
		return;
	// Reached only when the user closed the window; with no GUI in use, that also ends the
	// program.
	appCoreThread.Suspend();
	if (!useGui)
		BeginShutdown();
}

void OrvexApp::SendExitCommandToMainFrame()
{
	wxWindow* frame = GetMainFrame();
	if (!frame)
		return;
	wxCommandEvent exit(wxEVT_MENU, wxID_EXIT);
	if (Threading::IsGuiThread())
		frame->GetEventHandler()->ProcessEvent(exit);
	else
		frame->GetEventHandler()->AddPendingEvent(exit);
}

double OrvexApp::MeasuredFramerate() const
{
	// The :: selects the free function; without it the method would call itself.
	return ::MeasuredFramerate();
}

// ----------------------------------------------------------------------------------------
// The log window without the application object

int registeredMainFrameId = -1;

namespace
{
	int registeredLogId = -1;
	ProgramLogFrame* registeredLogFrame = nullptr;

	Mutex& RegisteredLogMutex()
	{
		// Never destroyed: threads may still log while the process exits.
		static Mutex* mutex = new Mutex;
		return *mutex;
	}
}

Mutex& ProgramLogMutex()
{
	OrvexApp* app = GetOrvexApp();
	return app ? app->ProgramLogMutex() : RegisteredLogMutex();
}

// Returns the stored pointer without searching the windows; it changes under ProgramLogMutex, so
// hold that while using it.
ProgramLogFrame* CurrentProgramLogFrame()
{
	OrvexApp* app = GetOrvexApp();
	return app ? app->GetProgramLog() : registeredLogFrame;
}

ProgramLogFrame* GetProgramLogFrame()
{
	if (OrvexApp* app = GetOrvexApp())
		return app->GetProgramLogFrame();
	return registeredLogId == -1 ? nullptr : dynamic_cast<ProgramLogFrame*>(wxWindow::FindWindowById(registeredLogId));
}

wxWindow* FindMainFrame()
{
	if (OrvexApp* app = GetOrvexApp())
		return app->GetMainFrame();
	return registeredMainFrameId == -1 ? nullptr : wxWindow::FindWindowById(registeredMainFrameId);
}

void ForgetProgramLogWindow(int id)
{
	if (OrvexApp* app = GetOrvexApp())
	{
		app->ForgetProgramLogWindow(id);
		return;
	}
	if (id == -1 || id != registeredLogId)
		return;
	MutexLock lock(RegisteredLogMutex());
	registeredLogId = -1;
	registeredLogFrame = nullptr;
	InstallConsoleWriter(EmuLogFile ? ConsoleWriter_File : ConsoleWriter_Debugger);
}

// A null frame unregisters the log window, since the id then becomes -1.
void RegisterProgramLogWindow(ProgramLogFrame* frame)
{
	MutexLock lock(RegisteredLogMutex());
	registeredLogFrame = frame;
	registeredLogId = frame ? frame->GetId() : -1;
}

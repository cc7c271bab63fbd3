// Stand-ins of the application object and its neighbours (see AppObjectStubs.h).
#include "AppObjectStubs.h"

#include "ProgramLogFrame.h"
#include "SysExecutor.h"
#include "System/SysCpuProviders.h"

SysExecutorThread* appExecutorThread = nullptr;

rvEvtHandler* AppExecutorQueue()
{
	return appExecutorThread ? &appExecutorThread->Handler() : nullptr;
}

std::unique_ptr<SysAllocVM> vmMemory;

void AllocateCoreLazily()
{
	if (!vmMemory)
		vmMemory.reset(new SysAllocVM);
}

wxFileName commandLinePluginFiles[PluginId_Count];

int frameLimiterMode = 0;

void LogicalVsync()
{
}

int gsFrameOpenRequests = 0;

void OpenGsFrame()
{
	++gsFrameOpenRequests;
}

int frameTimeMonitorResets = 0;

void ResetFrameTimeMonitor()
{
	++frameTimeMonitorResets;
}

Mutex& ProgramLogMutex()
{
	// Never destroyed: threads may still log while the process exits.
	static Mutex* mutex = new Mutex;
	return *mutex;
}

int mainFrameId = -1;
static int programLogId = -1;
static ProgramLogFrame* programLogFrame = nullptr;

ProgramLogFrame* CurrentProgramLogFrame()
{
	return programLogFrame;
}

ProgramLogFrame* GetProgramLogFrame()
{
	return programLogId == -1 ? nullptr : dynamic_cast<ProgramLogFrame*>(wxWindow::FindWindowById(programLogId));
}

wxWindow* GetMainFrame()
{
	return mainFrameId == -1 ? nullptr : wxWindow::FindWindowById(mainFrameId);
}

void RememberProgramLogWindow(ProgramLogFrame* frame)
{
	MutexLock lock(ProgramLogMutex());
	programLogFrame = frame;
	programLogId = frame ? frame->GetId() : -1;
}

void ForgetProgramLogWindow(int id)
{
	if (id == -1 || id != programLogId)
		return;
	MutexLock lock(ProgramLogMutex());
	programLogId = -1;
	programLogFrame = nullptr;
}

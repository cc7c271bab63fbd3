// Stand-ins of the application object and its neighbours (see AppObjectStubs.h).
#include "AppObjectStubs.h"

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

// Stand-ins for what the core thread's application side uses of the application object, the
// command line, the frame rate and the GS window before those exist; delete with them.
#pragma once

#include "System/PluginInfo.h"

#include <memory>
#include <wx/filename.h>

class SysAllocVM;
class SysExecutorThread;
class rvEvtHandler;
class ProgramLogFrame;
class wxWindow;

namespace Threading
{
	class Mutex;
}

// The application object's executor thread; whoever creates one sets it (null: none).
extern SysExecutorThread* appExecutorThread;
// Its queue, or null when there is no executor.
rvEvtHandler* AppExecutorQueue();

// The machine's host memory, reserved by the first resume.
extern std::unique_ptr<SysAllocVM> vmMemory;
void AllocateCoreLazily();

// The command line's plug-in files (empty: none given).
extern wxFileName commandLinePluginFiles[PluginId_Count];

// The frame limiter's mode: 0 nominal, 1 turbo, 2 slow motion.
extern int frameLimiterMode;

// The per-vsync work of the GUI: nothing yet.
void LogicalVsync();
// Asks for the GS window: no window is made; the requests are counted.
void OpenGsFrame();
extern int gsFrameOpenRequests;

// The frame-time monitor: only its resets are counted.
void ResetFrameTimeMonitor();
extern int frameTimeMonitorResets;

// The application object's program-log mutex and its remembered windows (ids, -1 while absent).
// The log window is found by its id; writers read the remembered pointer under the mutex.
Threading::Mutex& ProgramLogMutex();
extern int mainFrameId;
ProgramLogFrame* CurrentProgramLogFrame();
ProgramLogFrame* GetProgramLogFrame();
wxWindow* GetMainFrame();
// What opening the log window records once it exists, and forgets when it goes.
void RememberProgramLogWindow(ProgramLogFrame* frame);
void ForgetProgramLogWindow(int id);

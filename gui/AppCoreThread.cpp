// AppCoreThread (see AppCoreThread.h). The executor column: a request made on the executor
// acts at once; one made elsewhere becomes an executor event, waited for (Suspend, Cancel) or
// only posted (Resume, Reset, ChangeCdvdSource). The core thread never waits for the executor.
// Without an executor (before the application creates one) requests act on the calling thread.
#include "AppCoreThread.h"


#include "AppConfig.h"
#include "AppCorePlugins.h"
#include "AppEventSources.h"
#include "AppHelpers.h"
#include "GlobalCommands.h"
#include "OrvexApp.h"
#include "GameIndexDatabase.h"
#include "CoreThreadScopes.h"
#include "System/EmuConfig.h"
#include "System/PluginManager.h"
#include "Utilities/Console.h"
#include "ee/R5900Exceptions.h"
#include "iop/cdvd/CdvdSource.h"

#include <wx/utils.h>

int executionErrorCount = 0;

// A request from this thread runs here now (true) rather than through the executor.
static bool ActsHere()
{
	rvEvtHandler* queue = AppExecutorQueue();
	return !queue || queue->IsOwnerThread();
}

void SysExecEvent_CoreThreadMethod::Invoke()
{
	if (thread && method)
		(thread->*method)();
}

AppCoreThread::AppCoreThread() = default;

AppCoreThread::~AppCoreThread()
{
	cdvdSourceChangePending = false;
	try
	{
		rvThread::Cancel(true);
	}
	DestructorCatchAll("AppCoreThread::~AppCoreThread")
}

// True when the method ran on the executor (the caller waited); false when the caller is the
// executor or there is none.
bool AppCoreThread::RunOnExecutorAndWait(SysExecEvent_CoreThreadMethod::Method method)
{
	if (ActsHere())
		return false;
	CrossThreadWaitState waitState;
	SysExecEvent_CoreThreadMethod event(this, method);
	event.SetSyncState(&waitState);
	AppExecutorQueue()->Post(event);
	waitState.Wait();
	return true;
}

void AppCoreThread::CancelOnExecutor()
{
	Cancel(true);
}

void AppCoreThread::Cancel(bool)
{
	rvEvtHandler* queue = AppExecutorQueue();
	// At shutdown the core thread is cancelled before the queue quits; after that, nothing.
	if (!queue || queue->IsQuitting())
		return;
	if (RunOnExecutorAndWait(&AppCoreThread::CancelOnExecutor))
		return;
	SysCoreThread::Cancel(wxTimeSpan(0, 0, 4));
}

void AppCoreThread::Suspend(bool)
{
	if (IsCurrentThread())
	{
		// Waiting here would wait for the executor, which may be waiting for this thread.
		if (rvEvtHandler* queue = AppExecutorQueue())
			queue->PostCoreThreadSuspend();
		return;
	}
	if (!IsRunning() || GetMode() < ThreadMode_Paused)
		return;
	if (RunOnExecutorAndWait(&AppCoreThread::SuspendOnExecutor))
		return;
	// Every suspend from outside the core thread blocks.
	SysPausableThread::Suspend(true);
}

void AppCoreThread::SuspendOnExecutor()
{
	Suspend(true);
}

void AppCoreThread::Resume()
{
	if (!ActsHere())
	{
		AppExecutorQueue()->Post(SysExecEvent_CoreThreadMethod(this, &AppCoreThread::Resume));
		return;
	}
	corePlugins.Init();
	SysPausableThread::Resume();
}

void AppCoreThread::Reset()
{
	if (!ActsHere())
	{
		AppExecutorQueue()->Post(SysExecEvent_CoreThreadMethod(this, &AppCoreThread::Reset));
		return;
	}
	Suspend(true);
	resetVmPending = true;
	hasActiveMachine.store(false);
}

void AppCoreThread::ChangeCdvdSource()
{
	if (!ActsHere())
	{
		AppExecutorQueue()->Post(SysExecEvent_CoreThreadMethod(this, &AppCoreThread::ChangeCdvdSource));
		return;
	}
	// A plain int, set on the GUI thread before the request: read as it stands.
	const CdvdSourceType wanted = static_cast<CdvdSourceType>(appSettings.CdvdSource);
	if (wanted == cdvdSourceKind)
		return;
	CoreThreadPauseScope paused;
	corePlugins.Close(PluginId_CDVD);
	cdvdSelectSource(wanted);
	paused.AllowResume();
}

void AppCoreThread::LoadStateFromBuffer(SafeArray<u8>& buffer)
{
	CoreThreadPauseScope paused;
	SysCoreThread::LoadStateFromBuffer(buffer);
	paused.AllowResume();
}

SysThreadMode AppCoreThread::GetSettledMode()
{
	ModeRequestLock lock(*this);
	return mode.load();
}

// ------------------------------------------------------------------------------------------
// Hooks

void AppCoreThread::ExecuteTask()
{
	PostCoreThreadEvent(CoreThread_Started);
	executionErrorCount = 0;
	SysCoreThread::ExecuteTask();
}

bool AppCoreThread::PrepareResume()
{
	ApplyCoreSettings();
	AllocateCoreLazily();
	if (wxAppWithHelpers* app = GetAppWithHelpers())
		app->PostFunctionCall(SaveAppSettings);
	return SysCoreThread::PrepareResume();
}

void AppCoreThread::HandleResume(bool)
{
	if (cdvdSourceChangePending)
	{
		corePlugins.Close(PluginId_CDVD);
		cdvdSelectSource(static_cast<CdvdSourceType>(appSettings.CdvdSource));
		cdvdSourceChangePending = false;
	}
	corePlugins.Open();
	PostCoreThreadEvent(CoreThread_Resumed);
}

void AppCoreThread::HandleSuspend()
{
	corePlugins.Close();
	PostCoreThreadEvent(CoreThread_Suspended);
}

void AppCoreThread::LeaveThread()
{
	mode.store(ThreadMode_Suspending);
	PostCoreThreadEvent(CoreThread_Stopped);
	SysCoreThread::LeaveThread();
}

void AppCoreThread::DoCpuReset()
{
	PostCoreThreadEvent(CoreThread_Reset);
	SysCoreThread::DoCpuReset();
}

void AppCoreThread::ApplyVsyncPatches()
{
	LogicalVsync();
	SysCoreThread::ApplyVsyncPatches();
}

// The settings (with the per-game ones of the game that has just started) are applied while
// the thread stands in a temporary pause on its own stack. The pause is set and cleared under
// the mode lock, so a request made meanwhile waits for the lock and then acts on Running, and
// Running comes back only over the Paused this thread set. The lock is only tried: a requester
// holds it for a whole request, and one that found a request already pending may wait for this
// thread to park; that request then stands, and its resume applies the settings.
void AppCoreThread::OnElfEntryReached()
{
	for (;;)
	{
		// A request waiting for the lock stands for the next state check: no temporary pause.
		if (modeRequestsWaiting.load() > 0)
			break;
		MutexTryLock lock(modeMutex);
		if (!lock.IsLocked())
		{
			if (mode.load() != ThreadMode_Running)
				break;
			wxMilliSleep(1);
			continue;
		}
		SysThreadMode expected = ThreadMode_Running;
		if (mode.compare_exchange_strong(expected, ThreadMode_Paused))
		{
			try
			{
				PrepareResume();
				ApplyPendingChanges();
			}
			catch (...)
			{
				expected = ThreadMode_Paused;
				mode.compare_exchange_strong(expected, ThreadMode_Running);
				throw;
			}
			expected = ThreadMode_Paused;
			mode.compare_exchange_strong(expected, ThreadMode_Running);
		}
		break;
	}
	SysCoreThread::OnElfEntryReached();
}

void AppCoreThread::RunCpu()
{
	// The machine becomes active only as it starts to run, after the resume was announced: the
	// windows that show whether one is active hear of it with a plain refresh.
	if (!hasActiveMachine.load())
	{
		hasActiveMachine.store(true);
		PostCoreThreadEvent(CoreThread_Indeterminate);
	}
	try
	{
		SysCoreThread::RunCpu();
	}
	catch (const BaseR5900Exception& ex)
	{
		ConsoleError(MainConsole, "%s", static_cast<const char*>(ex.FormatWithPc().utf8_str()));
		if (++executionErrorCount > 6)
		{
			executionErrorCount = 0;
			ConsoleError(MainConsole, "Too many execution errors.  VM execution has been suspended!");
			// The next state check suspends; the machine stays active and may be resumed.
			mode.store(ThreadMode_Suspending);
		}
	}
}

// ------------------------------------------------------------------------------------------

void AppCoreThread::ApplySettings(const EmuCoreConfig& config)
{
	const EmuCoreConfig working = PrepareGameSettings(config);
	// A pause below may run the GUI's events, which may ask to apply again: the outer call wins.
	static int applying = 0;
	if (++applying > 1)
	{
		--applying;
		return;
	}
	struct Leave
	{
		~Leave() { --applying; }
	} leave;
	if (working == emuConfig)
		return;
	if (GetMode() < ThreadMode_Running)
	{
		SysCoreThread::ApplySettings(working);
		return;
	}
	CoreThreadPauseScope paused;
	SysCoreThread::ApplySettings(working);
	paused.AllowResume();
}

void ApplyCoreSettings()
{
	wxAppWithHelpers* app = GetAppWithHelpers();
	if (app && app->InvokeOnMainThread(ApplyCoreSettings))
		return;
	coreThread.ApplySettings(appSettings.EmuCore);
	const CdvdSourceType wanted = static_cast<CdvdSourceType>(appSettings.CdvdSource);
	if (wanted != cdvdSourceKind
		|| (wanted == CdvdSource_Iso && cdvdSourceFileNames[CdvdSource_Iso] != appSettings.CurrentIso))
		appCoreThread.SetCdvdSourceChangePending();
	cdvdSourceFileNames[CdvdSource_Iso] = appSettings.CurrentIso;
	PublishPluginFolders();
}

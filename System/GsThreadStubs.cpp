// Stand-in for the GS thread (see GsThreadStubs.h): no ring, one posted freeze at a time.
#include "GsThreadStubs.h"

#include "PluginManager.h"
#include "Plugins.h"
#include "PluginExceptions.h"
#include "Utilities/Console.h"

// Runs the GS plug-in's opening, closing and freezes through the hooks of a pausable thread.
// WaitUntilOpen resumes the thread and waits on openSemaphore, which OpenPlugin posts. A freeze
// takes two calls: PostPointerCommand stores the request, then WaitForIdle wakes the thread and
// waits on idleSemaphore, which RunPostedCommand posts once the result is filled in.
MtgsThread& mtgsThread = *new MtgsThread;

MtgsThread::MtgsThread()
{
	SetName("MTGS");
}

MtgsThread::~MtgsThread()
{
	HostCancelDisabledScope noCancel;
	try
	{
		Cancel(true);
	}
	DestructorCatchAll("MtgsThread::~MtgsThread")
}

void MtgsThread::PrepareStart()
{
	pluginOpened = false;
	postedFreeze.store(nullptr);
	idleSemaphore.Reset();
	SysPausableThread::PrepareStart();
}

void MtgsThread::LeaveThread()
{
	ClosePlugin();
	SysPausableThread::LeaveThread();
}

bool MtgsThread::PrepareResume()
{
	// Drops a post left over from an earlier opening, which could otherwise end a later wait in
	// WaitUntilOpen too early.
	openSemaphore.Reset();
	return true;
}

void MtgsThread::HandleSuspend()
{
	ClosePlugin();
}

void MtgsThread::HandlePause()
{
}

void MtgsThread::HandleResume(bool fromSuspended)
{
	if (fromSuspended)
		OpenPlugin();
}

void MtgsThread::ExecuteTask()
{
	for (;;)
	{
		eventSemaphore.Wait();
		ServiceStateRequests();
		RunPostedCommand();
	}
}

void MtgsThread::RunPostedCommand()
{
	// Taking and clearing the request in one step means a wake-up without a new request does
	// nothing and leaves idleSemaphore alone.
	MtgsFreezeRequest* request = postedFreeze.exchange(nullptr);
	if (!request)
		return;
	request->result = corePlugins.DoFreeze(PluginId_GS, postedMode.load(), request->data) ? 0 : -1;
	idleSemaphore.Post();
}

void MtgsThread::OpenPlugin()
{
	if (pluginOpened)
		return;
	const s32 result = GSopen2 ? GSopen2(&gsWindowHandle, 1) : GSopen(&gsWindowHandle, "ORVEX", 1);
	if (result != 0)
	{
		DevelWriteLine("GSopen Failed: return code: 0x%x", static_cast<unsigned>(result));
		throw Exception::PluginOpenError(PluginId_GS);
	}
	pluginOpened = true;
	openSemaphore.Post();
}

void MtgsThread::ClosePlugin()
{
	if (!pluginOpened)
		return;
	pluginOpened = false;
	corePlugins.Close(PluginId_GS);
}

void MtgsThread::WaitUntilOpen()
{
	if (pluginOpened)
		return;
	Resume();
	// Waits 2 seconds, then 12 more, so an error captured on the thread can surface before the
	// full 14 seconds pass.
	if (!openSemaphore.TimedWait(wxTimeSpan::Seconds(2)))
	{
		RethrowCapturedError();
		if (!openSemaphore.TimedWait(wxTimeSpan::Seconds(12)))
		{
			RethrowCapturedError();
			Exception::PluginOpenError error(PluginId_GS);
			error.diagnosticMsg = "The MTGS thread has become unresponsive while waiting for the GS plugin to open.";
			throw error;
		}
	}
	RethrowCapturedError();
}

void MtgsThread::PostPointerCommand(u32 mode, void* pointer)
{
	// The mode goes first, because the thread reads it as soon as it finds the pointer.
	postedMode.store(mode);
	postedFreeze.store(static_cast<MtgsFreezeRequest*>(pointer));
}

void MtgsThread::WaitForIdle()
{
	const SysThreadMode now = GetMode();
	if (!IsRunning() || now == ThreadMode_NoThread || now == ThreadMode_Suspended)
		return;
	if (!postedFreeze.load())
		return;
	eventSemaphore.Post();
	// Waits in slices, so a thread that ends without posting cannot block the caller forever.
	while (!idleSemaphore.TimedWait(Threading::GuiYieldInterval))
	{
		RethrowCapturedError();
		if (!IsRunning())
			return;
	}
	RethrowCapturedError();
}

void MtgsThread::PostVsync()
{
	postedVsyncs++;
}

void MtgsThread::PostCommand(MtgsCommand command, u32 arg1, u32 arg2)
{
	postedCommands.push_back({command, arg1, arg2});
}

// SysPausableThread: the request side (Suspend, Pause, Resume on other threads) and the state
// check on the thread itself. Requesters hold modeMutex for a whole request, waits included;
// the thread never takes it, and changes the mode itself only by plain stores or, where a
// requester may overtake it, by compare-and-exchange.
#include "PausableThread.h"

#include "PluginManager.h"

#include <wx/utils.h>

SysPausableThread::SysPausableThread()
	: rvThread(wxString("rvThread"))
{
}

SysPausableThread::~SysPausableThread()
{
	// The thread uses the members below; it must have ended before they go.
	HostCancelDisabledScope noCancel;
	try
	{
		WaitForEndInDestructor();
	}
	DestructorCatchAll("SysPausableThread::~SysPausableThread")
}

void SysPausableThread::SetPluginsLoadedCheck(PluginsLoadedCheck check)
{
	pluginsLoadedCheck.store(check);
}

bool SysPausableThread::ArePluginsLoaded() const
{
	const PluginsLoadedCheck check = pluginsLoadedCheck.load();
	return check ? check() : corePlugins.AreLoaded();
}

void SysPausableThread::Start()
{
	rvThread::Start();
	wxMilliSleep(1);
	eventSemaphore.Post();
}

void SysPausableThread::PrepareStart()
{
	if (mode.load() == ThreadMode_NoThread)
	{
		resumeSemaphore.Reset();
		ackSemaphore.Reset();
		resumedSemaphore.Reset();
		ackWanted.store(false);
		resumeAckWanted.store(false);
		modeMutex.Recreate(this);
		runningMutex.Recreate(this);
	}
	rvThread::PrepareStart();
}

void SysPausableThread::EnterThread()
{
	AcquireRunningMutex();
	rvThread::EnterThread();
	// Every new thread suspends at its first state check.
	mode.store(ThreadMode_Suspending);
}

void SysPausableThread::LeaveThread()
{
	mode.store(ThreadMode_NoThread);
	rvThread::LeaveThread();
	if (holdsRunningMutex)
		ReleaseRunningMutex();
}

bool SysPausableThread::PrepareResume()
{
	return true;
}

void SysPausableThread::AcquireRunningMutex()
{
	runningMutex.AcquireWithoutYield();
	holdsRunningMutex = true;
}

void SysPausableThread::ReleaseRunningMutex()
{
	holdsRunningMutex = false;
	runningMutex.Release();
}

// Until the thread has parked (or ended): it holds runningMutex whenever it is not parked.
void SysPausableThread::WaitParked()
{
	runningMutex.Wait();
}

// ------------------------------------------------------------------------------------------
// Requests of other threads

void SysPausableThread::Suspend(bool blocking)
{
	if (IsCurrentThread())
		return;
	if (!IsRunning() || mode.load() == ThreadMode_Suspended)
		return;

	{
		ModeRequestLock lock(*this);
		switch (mode.load())
		{
			case ThreadMode_Suspended:
				return;

			case ThreadMode_Running:
				mode.store(ThreadMode_Suspending);
				break;

			case ThreadMode_Paused:
			case ThreadMode_Pausing:
				if (!blocking)
					throw Exception::CancelEvent(
						L"Cannot suspend in non-blocking fashion: Another thread is pausing the VM state.");
				// The thread acknowledges when it handles this suspend, also one that arrives
				// while it has not yet parked for the pause (it then never enters the pause
				// wait). It may be asleep on its wake semaphore on the way, so wake it too.
				ackWanted.store(true);
				mode.store(ThreadMode_Suspending);
				resumeSemaphore.Post();
				eventSemaphore.Post();
				WaitForAcknowledgement(ackSemaphore, ackWanted);
				break;

			default: // Suspending, NoThread
				break;
		}
		eventSemaphore.Post();
	}

	if (blocking)
		WaitParked();
}

void SysPausableThread::Pause()
{
	if (IsCurrentThread())
		return;
	// Paused is decided under the lock only: the core thread may stand in a temporary pause of
	// its own, holding the lock, while it is not parked.
	if (!IsRunning() || mode.load() == ThreadMode_Suspended)
		return;

	{
		ModeRequestLock lock(*this);
		const SysThreadMode now = mode.load();
		if (now == ThreadMode_Suspended || now == ThreadMode_Paused)
			return;
		// A pending Suspending or Pausing stays: a pause during a pending suspend ends suspended.
		if (now == ThreadMode_Running)
			mode.store(ThreadMode_Pausing);
		eventSemaphore.Post();
	}
	WaitParked();
}

void SysPausableThread::Resume()
{
	if (IsCurrentThread())
		return;
	if (mode.load() == ThreadMode_Running)
		return;

	ModeRequestLock lock(*this);
	switch (mode.load())
	{
		case ThreadMode_Running:
			return;

		case ThreadMode_NoThread:
			Start();
			if (!IsRunning() || mode.load() == ThreadMode_NoThread)
				throw Exception::ThreadCreationError(this);
			if (mode.load() == ThreadMode_Running)
				return;
			[[fallthrough]];

		case ThreadMode_Suspending:
		case ThreadMode_Pausing:
		{
			WaitParked();
			const SysThreadMode parked = mode.load();
			if (!IsRunning() || (parked != ThreadMode_Suspended && parked != ThreadMode_Paused))
				return;
			if (!ArePluginsLoaded())
				return;
			break;
		}

		default: // Suspended, Paused
			break;
	}

	PrepareResume();
	// The thread frees runningMutex while parked: until it has taken it back, a Pause or
	// blocking Suspend that follows would find it free and return before the thread parks.
	resumeAckWanted.store(true);
	mode.store(ThreadMode_Running);
	resumeSemaphore.Post();
	WaitForAcknowledgement(resumedSemaphore, resumeAckWanted);
}

// A thread that ends instead of acknowledging must not leave the requester waiting.
void SysPausableThread::WaitForAcknowledgement(Semaphore& acknowledgement, std::atomic<bool>& wanted)
{
	while (!acknowledgement.TimedWait(Threading::GuiYieldInterval))
	{
		if (!IsRunning())
		{
			wanted.store(false);
			return;
		}
	}
}

// ------------------------------------------------------------------------------------------
// The state check on the thread itself

// HandleSuspend, then park as Suspended; a blocking requester that waits is acknowledged first.
void SysPausableThread::SuspendAndPark()
{
	if (ackWanted.exchange(false))
		ackSemaphore.Post();
	HandleSuspend();
	mode.store(ThreadMode_Suspended);
	ReleaseRunningMutex();
}

// Sleeps while parked in the given mode (spurious posts of resumeSemaphore only loop again),
// takes runningMutex back and resumes; a blocking suspend that ends a pause is served here.
bool SysPausableThread::ParkUntilResumed(SysThreadMode parkedMode)
{
	while (mode.load() == parkedMode)
		resumeSemaphore.Wait();
	AcquireRunningMutex();
	if (resumeAckWanted.exchange(false))
		resumedSemaphore.Post();

	if (parkedMode == ThreadMode_Paused)
	{
		if (mode.load() != ThreadMode_Suspending)
		{
			HandleResume(false);
			return true;
		}
		SuspendAndPark();
		return ParkUntilResumed(ThreadMode_Suspended);
	}
	HandleResume(true);
	return true;
}

bool SysPausableThread::ServiceStateRequests()
{
	switch (mode.load())
	{
		case ThreadMode_Running:
			TestCancel();
			return false;

		case ThreadMode_Suspending:
			SuspendAndPark();
			return ParkUntilResumed(ThreadMode_Suspended);

		case ThreadMode_Suspended:
			return ParkUntilResumed(ThreadMode_Suspended);

		case ThreadMode_Pausing:
		{
			HandlePause();
			// A blocking suspend may have replaced the pause while the hook ran: the thread
			// then suspends at once (and acknowledges) instead of parking as Paused.
			SysThreadMode expected = ThreadMode_Pausing;
			if (!mode.compare_exchange_strong(expected, ThreadMode_Paused))
			{
				SuspendAndPark();
				return ParkUntilResumed(ThreadMode_Suspended);
			}
			ReleaseRunningMutex();
			return ParkUntilResumed(ThreadMode_Paused);
		}

		case ThreadMode_Paused:
			return ParkUntilResumed(ThreadMode_Paused);

		default:
			return false;
	}
}

// SysPausableThread: the thread base of the EE core and GS threads. Other threads ask for
// Suspend, Pause or Resume; the thread acts on the request at its own state check
// (ServiceStateRequests) and runs its hooks there.
#pragma once

#include "Utilities/rvThread.h"

#include <atomic>

enum SysThreadMode : u32
{
	ThreadMode_NoThread = 0,   // never started, or ended
	ThreadMode_Suspended = 1,  // parked after HandleSuspend
	ThreadMode_Paused = 2,     // parked after HandlePause
	ThreadMode_Running = 3,
	ThreadMode_Suspending = 4, // a suspend was asked for; the thread has not acted yet
	ThreadMode_Pausing = 5,    // a pause was asked for; the thread has not acted yet
};

class SysPausableThread : public Threading::rvThread
{
public:
	// Whether all plug-ins are loaded; a resume that had to wait for the thread to park
	// proceeds only then.
	typedef bool (*PluginsLoadedCheck)();

	SysPausableThread();
	// Waits for the thread's end: a derived class cancels its thread first (a parked thread
	// never ends on its own).
	~SysPausableThread() override;

	void Start() override;

	virtual void Suspend(bool blocking = true);
	virtual void Resume();
	virtual void Pause();

	// Read without a lock by the thread and by the execution engines' exit checks.
	SysThreadMode GetMode() const { return mode.load(); }
	bool IsSuspended() const { return mode.load() == ThreadMode_Suspended; }
	bool IsPaused() const { return mode.load() == ThreadMode_Paused; }

	// Null restores the default, the plug-in manager's SysCorePlugins::AreLoaded.
	void SetPluginsLoadedCheck(PluginsLoadedCheck check);

protected:
	void PrepareStart() override;
	void EnterThread() override;
	void LeaveThread() override;

	virtual bool PrepareResume();
	virtual bool ServiceStateRequests();
	virtual void HandleSuspend() = 0;
	virtual void HandlePause() = 0;
	virtual void HandleResume(bool fromSuspended) = 0;

	// One aligned 32-bit word: the engines poll it while the thread runs.
	std::atomic<SysThreadMode> mode{ThreadMode_NoThread};
	RecursiveMutex modeMutex;
	// Requesters waiting for modeMutex: the thread's own tries at it give way to them, so a
	// thread taking the lock in a loop cannot starve a request.
	std::atomic<int> modeRequestsWaiting{0};

	// A requester's hold of modeMutex, announced while it waits.
	class ModeRequestLock : public MutexLock
	{
	public:
		explicit ModeRequestLock(SysPausableThread& thread) : MutexLock(Announce(thread))
		{
			thread.modeRequestsWaiting.fetch_sub(1);
		}

	private:
		static Mutex& Announce(SysPausableThread& thread)
		{
			thread.modeRequestsWaiting.fetch_add(1);
			return thread.modeMutex;
		}
	};
	Semaphore resumeSemaphore;
	Semaphore ackSemaphore;
	Mutex runningMutex;

private:
	void WaitParked();
	void WaitForAcknowledgement(Semaphore& acknowledgement, std::atomic<bool>& wanted);
	void AcquireRunningMutex();
	void ReleaseRunningMutex();
	void SuspendAndPark();
	bool ParkUntilResumed(SysThreadMode parkedMode);
	bool ArePluginsLoaded() const;

	// Set by a blocking suspend that waits for ackSemaphore; the thread posts the
	// acknowledgement whenever it handles a suspend while this is set.
	std::atomic<bool> ackWanted{false};
	// Set by a resume that waits until the thread holds runningMutex again.
	std::atomic<bool> resumeAckWanted{false};
	Semaphore resumedSemaphore;
	// Written by the thread only: whether it holds runningMutex.
	bool holdsRunningMutex = false;
	std::atomic<PluginsLoadedCheck> pluginsLoadedCheck{nullptr};
};

static_assert(sizeof(std::atomic<SysThreadMode>) == 4 && std::atomic<SysThreadMode>::is_always_lock_free,
	"the thread mode is one word that the engines read without a lock");

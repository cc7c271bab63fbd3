// Locks of the system: mutexes, semaphores and their scoped holders. A wait on the GUI
// thread never blocks the GUI: it waits in 100 ms slices and lets the application yield
// between them, so a worker that needs the GUI thread can finish and release the lock.
#pragma once

#include "Utilities/HostThreads.h"
#include "Utilities/Types.h"

#include <atomic>
#include <wx/datetime.h> // wxTimeSpan

namespace Threading
{
	class rvThread;

	extern const wxTimeSpan DefaultDeadlockTimeout; // 6 s, the timed acquires of the system
	extern const wxTimeSpan GuiYieldInterval;       // 100 ms, the slice of a wait on the GUI thread
	extern const wxTimeSpan SelfWaitInterval;       // 333 ms, the slice of a wait on a thread's end

	// ----------------------------------------------------------------------------------
	// The GUI side of every wait. The application installs its yield when its object
	// exists (and removes it when the object goes); until then every wait is a plain one.

	// Tells whether the calling thread is the GUI thread.
	typedef bool (*GuiThreadTestRoutine)();
	// The GUI library's Yield with only-if-needed: returns at once when already yielding.
	typedef void (*GuiYieldRoutine)();

	// The native id of the GUI thread (HostThreadId), 0 until the application records it.
	extern std::atomic<u32> MainThreadId;

	// True while a wait is inside the application's yield; the idle queue reads it.
	extern std::atomic<bool> GuiYieldActive;

	// Null: the default test, "the caller's id is MainThreadId, or MainThreadId is 0".
	void SetGuiThreadTest(GuiThreadTestRoutine test);
	// Null: no application object exists.
	void SetGuiYield(GuiYieldRoutine yield);

	bool IsGuiThread();
	// Whether a wait of the calling thread takes the GUI path: an application object
	// exists and the caller is the GUI thread.
	bool UseGuiWait();
	bool HasGuiApplication();

	// Runs the application's yield with GuiYieldActive set.
	void YieldGui();

	// ----------------------------------------------------------------------------------

	class Mutex
	{
	public:
		Mutex();
		virtual ~Mutex();
		virtual bool IsRecursive() const { return false; }

		Mutex(const Mutex&) = delete;
		Mutex& operator=(const Mutex&) = delete;

		void Acquire();                               // GUI-aware
		void AcquireWithoutYield();                   // the plain lock, on any thread
		bool TimedAcquire(const wxTimeSpan& timeout); // GUI-aware
		void Release();
		void Wait(); // until the mutex is free: Acquire, then Release

		bool TimedLockFor(const wxTimeSpan& timeout); // the plain timed lock
		bool TryAcquire();                            // one attempt; true when taken

		// Destroys the host mutex; one held elsewhere for more than 6 s is left alive.
		void Detach();
		// Before a thread restarts: makes sure the mutex is free (see Mutex.cpp).
		void Recreate(const rvThread* thread);

	protected:
		struct RecursiveTag
		{
		};
		explicit Mutex(RecursiveTag);

		// The body of the destructors: Detach, with errors reported, never thrown.
		void DetachInDestructor(const char* function);

		HostMutexStorage mutex;
		bool alive = true;
	};

	// A mutex its owner may lock again; all of them share one attribute object.
	class RecursiveMutex : public Mutex
	{
	public:
		RecursiveMutex();
		~RecursiveMutex() override;
		bool IsRecursive() const override { return true; }
	};

	// Sets *gone when destroyed, so that code running later in process exit skips it.
	class MutexWithExitFlag : public Mutex
	{
	public:
		explicit MutexWithExitFlag(bool* gone) : gone(gone) {}
		~MutexWithExitFlag() override;

	private:
		bool* gone;
	};

	// ----------------------------------------------------------------------------------

	class Semaphore
	{
	public:
		Semaphore();
		virtual ~Semaphore();
		Semaphore(const Semaphore&) = delete;
		Semaphore& operator=(const Semaphore&) = delete;

		void Post();
		void Wait();                                // GUI-aware
		bool TimedWait(const wxTimeSpan& timeout); // GUI-aware; true when a post was taken
		bool WaitWithTimeout(const wxTimeSpan& timeout); // the plain timed wait
		int Count();

		// Destroys the semaphore and creates it again with count 0 (before a thread restarts).
		void Reset();

	private:
		HostSemaphoreStorage sema;
	};
}

using Threading::Mutex;
using Threading::RecursiveMutex;
using Threading::Semaphore;

// Holds a mutex for its scope; a null mutex is not locked.
class MutexLock
{
public:
	explicit MutexLock(Mutex* mutex);
	explicit MutexLock(Mutex& mutex) : MutexLock(&mutex) {}
	~MutexLock();
	MutexLock(const MutexLock&) = delete;
	MutexLock& operator=(const MutexLock&) = delete;

	bool IsLocked() const { return locked; }

protected:
	MutexLock(Mutex* mutex, bool locked) : mutex(mutex), locked(locked) {}

	Mutex* mutex;
	bool locked;
};

// One attempt to lock; holds (and releases) the mutex only when the attempt took it.
class MutexTryLock : public MutexLock
{
public:
	explicit MutexTryLock(Mutex& mutex) : MutexLock(&mutex, mutex.TryAcquire()) {}
};

// Mutexes over the host layer: GUI-aware acquires, the clean-up of a mutex that may still
// be held, and the scoped holders.
#include "Utilities/Threading.h"

#include "GuiWait.h"
#include "Utilities/Console.h"
#include "Utilities/Exceptions.h"
#include "Utilities/rvThread.h"

namespace Threading
{
	static bool TimedLockAttempt(void* object, s64 sliceMs)
	{
		return static_cast<Mutex*>(object)->TimedLockFor(wxTimeSpan::Milliseconds(sliceMs));
	}

	Mutex::Mutex()
	{
		HostMutexInit(mutex, false);
	}

	// Used by RecursiveMutex only, which gives its use of the attributes back when it goes.
	Mutex::Mutex(RecursiveTag)
	{
		if (!HostRecursiveAttrAcquire())
			throw Exception::OutOfMemory(wxString("Recursive mutexing attributes"));
		HostMutexInit(mutex, true);
	}

	Mutex::~Mutex()
	{
		DetachInDestructor("Threading::Mutex::~Mutex");
	}

	void Mutex::DetachInDestructor(const char* function)
	{
		// The console report is a cancellation point; a cancellation acting inside a
		// destructor would terminate the process.
		HostCancelDisabledScope noCancel;
		try
		{
			Detach();
		}
		DestructorCatchAll(function)
		// The object goes either way: a RecursiveMutex's base destructor must not try again.
		alive = false;
	}

	void Mutex::Acquire()
	{
		if (!UseGuiWait())
			HostMutexLock(mutex);
		else
			WaitInGuiSlicesForever(TimedLockAttempt, this);
	}

	void Mutex::AcquireWithoutYield()
	{
		HostMutexLock(mutex);
	}

	bool Mutex::TimedAcquire(const wxTimeSpan& timeout)
	{
		if (!UseGuiWait())
			return TimedLockFor(timeout);
		return WaitInGuiSlices(TimedLockAttempt, this, timeout.GetMilliseconds().GetValue());
	}

	void Mutex::Release()
	{
		HostMutexUnlock(mutex);
	}

	void Mutex::Wait()
	{
		Acquire();
		Release();
	}

	bool Mutex::TimedLockFor(const wxTimeSpan& timeout)
	{
		return HostMutexTimedLock(mutex, timeout.GetMilliseconds().GetValue());
	}

	bool Mutex::TryAcquire()
	{
		return HostMutexTryLock(mutex);
	}

	void Mutex::Detach()
	{
		if (!alive)
			return;
		if (HostMutexDestroy(mutex))
		{
			alive = false;
			return;
		}
		if (IsRecursive())
		{
			// A recursive hold of the destroying thread itself.
			HostMutexUnlock(mutex);
			HostMutexUnlock(mutex);
			if (HostMutexDestroy(mutex))
			{
				alive = false;
				return;
			}
		}
		if (TimedAcquire(DefaultDeadlockTimeout))
		{
			Release();
			if (HostMutexDestroy(mutex))
			{
				alive = false;
				return;
			}
		}
		ConsoleError(MainConsole, "(Thread Log) Mutex cleanup failed due to possible deadlock.");
	}

	// Putting a fresh mutex in place of one that another thread still holds would corrupt
	// that thread's hold (its release would unlock the new mutex). So a mutex that cannot be
	// taken is kept: the restarted thread then waits for it, and its start fails by the
	// start-up time-out if it is never freed.
	void Mutex::Recreate(const rvThread* thread)
	{
		if (TimedAcquire(DefaultDeadlockTimeout))
		{
			Release();
			return;
		}
		ThreadLogError(thread ? thread->GetName() : wxString("null"), "Possible deadlock detected on restarted mutex!");
	}

	RecursiveMutex::RecursiveMutex()
		: Mutex(RecursiveTag())
	{
	}

	// Detach runs here, not in the base destructor, where IsRecursive would already
	// answer false and a hold of the destroying thread would keep the mutex alive.
	RecursiveMutex::~RecursiveMutex()
	{
		DetachInDestructor("Threading::RecursiveMutex::~RecursiveMutex");
		HostRecursiveAttrRelease();
	}

	MutexWithExitFlag::~MutexWithExitFlag()
	{
		if (gone)
			*gone = true;
	}
}

MutexLock::MutexLock(Mutex* mutex)
	: mutex(mutex)
	, locked(false)
{
	if (mutex)
	{
		mutex->Acquire();
		locked = true;
	}
}

MutexLock::~MutexLock()
{
	if (locked)
		mutex->Release();
}

// Threading::rvThread: start handshake, error capture, cancellation, waiting for a
// thread's end, the process-wide thread key and the thread log.
#include "Utilities/rvThread.h"

#include "Utilities/Console.h"
#include "Utilities/HostThreadName.h"
#include "Utilities/HostTls.h"
#include "Utilities/LogSources.h"

#include <exception>
#include <memory>
#include <wx/utils.h>

namespace Threading
{
	// ----------------------------------------------------------------------------------
	// Thread log

	static void ThreadLogLine(ConsoleColor color, const wxString& threadName, const char* text)
	{
		if (ThreadingLog.IsActive())
			ThreadingLog.WriteColored(color, "(thread:%s) %s", static_cast<const char*>(threadName.utf8_str()), text);
	}

	void ThreadLogWrite(const wxString& threadName, const char* text)
	{
		ThreadLogLine(Color_Current, threadName, text);
	}

	void ThreadLogError(const wxString& threadName, const char* text)
	{
		ThreadLogLine(Color_Error, threadName, text);
	}

	void ThreadLogIgnoringCancel(const wxString& threadName)
	{
		ThreadLogLine(Color_IgnoredCancel, threadName, "Ignoring attempted cancellation of detached thread.");
	}

	// ----------------------------------------------------------------------------------
	// Thread key: which rvThread the calling thread is.

	static u32 threadKey = 0;
	static std::atomic<bool> threadKeyCreated{false};
	static int threadKeyUsers = 0;
	static bool threadKeyLockGone = false;
	static MutexWithExitFlag threadKeyLock(&threadKeyLockGone);

	static void AcquireThreadKey(rvThread* thread)
	{
		MutexLock lock(threadKeyLock);
		if (threadKeyUsers++ == 0)
		{
			if (HostTlsCreateKey(&threadKey, nullptr))
				threadKeyCreated.store(true);
			else
				ThreadLogError(thread->GetName(), "Thread key creation failed (probably out of memory >_<)");
		}
	}

	// At process exit the lock may already be gone; the last threads then go without it.
	static void ReleaseThreadKey()
	{
		std::unique_ptr<MutexLock> lock;
		if (!threadKeyLockGone)
			lock.reset(new MutexLock(threadKeyLock));
		if (threadKeyUsers-- <= 1)
		{
			threadKeyUsers = 0;
			if (threadKeyCreated.exchange(false))
				HostTlsDeleteKey(threadKey);
		}
	}

	rvThread* GetCurrentThread()
	{
		return threadKeyCreated.load() ? static_cast<rvThread*>(HostTlsGet(threadKey)) : nullptr;
	}

	wxString ThreadNameOf(const rvThread* thread)
	{
		return thread ? thread->GetName() : wxString("Null Thread Object");
	}

	void SetDebuggerThreadName(const char* name)
	{
		HostSetThreadName(name);
	}

	// ----------------------------------------------------------------------------------
	// Captured error

	CapturedErrorHolder::~CapturedErrorHolder()
	{
		delete error.exchange(nullptr);
	}

	void CapturedErrorHolder::Store(Exception::BaseException* newError)
	{
		delete error.exchange(newError);
	}

	Exception::BaseException* CapturedErrorHolder::Take()
	{
		MutexLock lock(takeLock);
		return error.exchange(nullptr);
	}

	// ----------------------------------------------------------------------------------
	// rvThread

	rvThread::rvThread(const wxString& name)
		: name(name)
	{
	}

	rvThread::~rvThread()
	{
		HostCancelDisabledScope noCancel;
		try
		{
			ThreadLogWrite(GetName(), "Executing default destructor!");
			WaitForEndInDestructor();
			wxMilliSleep(1);
			Detach();
		}
		DestructorCatchAll("Threading::rvThread::~rvThread")
	}

	// The thread clears running before it frees inThreadMutex, so a thread that is just
	// leaving may show running false while it still holds the mutex: the wait is made
	// whenever the caller is not the thread itself, not only while running is set.
	void rvThread::WaitForEndInDestructor()
	{
		// Also for a detached thread deleting its own object, which would wait for itself.
		const HostThreadHandle handle = thread.load();
		if (handle && HostThreadEqual(HostThreadSelf(), handle))
			return;
		if (running.load())
		{
			ThreadLogWrite(GetName(), "Waiting for running thread to end...");
			inThreadMutex.Wait();
			ThreadLogWrite(GetName(), "Thread ended gracefully.");
		}
		else
			inThreadMutex.Wait();
	}

	wxString rvThread::GetName() const
	{
		MutexLock lock(nameLock);
		return name;
	}

	void rvThread::SetName(const wxString& newName)
	{
		MutexLock lock(nameLock);
		name = newName;
	}

	bool rvThread::IsCurrentThread() const
	{
		return !detached.load() && HostThreadEqual(HostThreadSelf(), thread.load());
	}

	void rvThread::TestCancel()
	{
		HostTestCancel();
	}

	void rvThread::SleepTestCancel(int milliseconds)
	{
		wxMilliSleep(milliseconds);
		TestCancel();
	}

	void rvThread::Start()
	{
		MutexLock lock(startLock);
		if (running.load())
		{
			ThreadLogWrite(GetName(), "Start() called on running thread; ignorning...");
			return;
		}

		Detach();
		PrepareStart();
		delete capturedError.Take();

		ThreadLogWrite(GetName(), "Calling pthread_create...");
		HostThreadHandle handle;
		if (HostThreadCreate(handle, &rvThread::ThreadEntry, this) != 0)
			throw Exception::ThreadCreationError(this);
		thread.store(handle);

		// The plain wait: a GUI yield here could run code that expects the thread started.
		if (!startupSemaphore.WaitWithTimeout(wxTimeSpan::Seconds(3)))
		{
			RethrowCapturedError();
			Exception::BaseThreadError error(this);
			error.userMsg = Exception::ThreadCreationError(this).userMsg;
			error.diagnosticMsg = "Thread creation error: %s thread never posted startup semaphore.";
			throw error;
		}
	}

	void rvThread::PrepareStart()
	{
		threadId.store(0);
		inThreadMutex.Recreate(this);
		startupSemaphore.Reset();
		eventSemaphore.Reset();
	}

	void* rvThread::ThreadEntry(void* object)
	{
		rvThread* self = static_cast<rvThread*>(object);

		// Runs after the task, and also while a cancellation or an error unwinds the stack.
		struct CleanupGuard
		{
			rvThread* self;
			~CleanupGuard()
			{
				HostCancelDisabledScope noCancel;
				self->ThreadCleanup();
			}
		} cleanup{self};

		// Errors of the set-up steps before the task are captured too: nothing may leave a
		// thread's start routine but a cancellation.
		self->RunCapturingErrors(&rvThread::InternalExecute);
		return nullptr;
	}

	void rvThread::InternalExecute()
	{
		inThreadMutex.AcquireWithoutYield();
		SetDebuggerThreadName(GetName().utf8_str());
		AcquireThreadKey(this);
		if (threadKeyCreated.load())
			HostTlsSet(threadKey, this);
		EnterThread();
		startupSemaphore.Post();
		RunCapturingErrors(&rvThread::ExecuteTask);
	}

	void rvThread::EnterThread()
	{
		// Set here as well as by Start: the thread may test itself before Start's store.
		thread.store(HostThreadSelf());
		detached.store(false);
		threadId.store(HostThreadId());
		running.store(true);
	}

	void rvThread::LeaveThread()
	{
		if (threadKeyCreated.load())
			HostTlsSet(threadKey, nullptr);
		ReleaseThreadKey();
		threadId.store(0);
		cleanupListeners.DispatchEvent(this);
	}

	// Last steps on the thread. running is cleared before inThreadMutex is freed: a waiter
	// that takes the freed mutex may delete this object at once, so nothing here touches
	// the object after the release.
	void rvThread::ThreadCleanup()
	{
		RunCapturingErrors(&rvThread::LeaveThread);
		running.store(false);
		inThreadMutex.Release();
	}

	void rvThread::CaptureError(Exception::BaseException* error)
	{
		capturedError.Store(error);
	}

	void rvThread::RunCapturingErrors(void (rvThread::*operation)())
	{
		try
		{
			(this->*operation)();
		}
		catch (const std::exception& ex)
		{
			CaptureError(new Exception::RuntimeError(ex, GetName()));
		}
		catch (const Exception::BaseException& ex)
		{
			CaptureError(Exception::CloneWithThreadName(ex, GetName()));
		}
		catch (...)
		{
			// A cancellation unwinds the thread as a foreign exception, which has no C++
			// object (so current_exception is null); it must go on, or the process
			// terminates. (Catching abi::__forced_unwind by reference would bind a
			// reference to that missing object.)
			if (!std::current_exception())
				throw;
			// Any other type (an emulated-CPU error, a plain value) still must reach the
			// waiter instead of ending the process.
			Exception::RuntimeError unknown;
			unknown.SetMessages("An exception of unknown type escaped the thread's task.");
			CaptureError(Exception::CloneWithThreadName(unknown, GetName()));
		}
	}

	bool rvThread::Detach()
	{
		if (detached.exchange(true))
			return false;
		HostThreadDetach(thread.load());
		return true;
	}

	bool rvThread::TryCancel()
	{
		if (!running.load())
			return false;
		if (detached.load())
		{
			ThreadLogIgnoringCancel(GetName());
			return false;
		}
		HostThreadCancel(thread.load());
		return true;
	}

	void rvThread::Cancel(bool blocking)
	{
		MutexLock lock(startLock);
		if (TryCancel() && blocking)
		{
			WaitOnSelf(inThreadMutex);
			Detach();
		}
	}

	bool rvThread::Cancel(const wxTimeSpan& timeout)
	{
		MutexLock lock(startLock);
		if (TryCancel())
		{
			if (!WaitOnSelf(inThreadMutex, timeout))
				return false;
			Detach();
		}
		return true;
	}

	// A thread that failed and ended before the first slice ran out leaves its error
	// captured without a failed slice to find it; Block still reports it, since a Block
	// that returns normally would pass the failure off as success.
	void rvThread::Block()
	{
		WaitOnSelf(inThreadMutex);
		RethrowCapturedError();
	}

	bool rvThread::Block(const wxTimeSpan& timeout)
	{
		if (!WaitOnSelf(inThreadMutex, timeout))
			return false;
		RethrowCapturedError();
		return true;
	}

	void rvThread::RethrowCapturedError()
	{
		std::unique_ptr<Exception::BaseException> error(capturedError.Take());
		if (error)
			error->Rethrow();
	}

	void rvThread::WaitOnSelf(Mutex& mutex)
	{
		if (IsCurrentThread())
			return;
		for (;;)
		{
			if (mutex.TimedLockFor(SelfWaitInterval))
			{
				mutex.Release();
				return;
			}
			if (CheckWaitingThread(mutex))
				return;
		}
	}

	bool rvThread::WaitOnSelf(Mutex& mutex, const wxTimeSpan& timeout)
	{
		if (IsCurrentThread())
			return true;
		const s64 sliceMax = SelfWaitInterval.GetMilliseconds().GetValue();
		s64 remaining = timeout.GetMilliseconds().GetValue();
		while (remaining > 0)
		{
			const s64 slice = remaining < sliceMax ? remaining : sliceMax;
			if (mutex.TimedLockFor(wxTimeSpan::Milliseconds(slice)))
			{
				mutex.Release();
				return true;
			}
			if (CheckWaitingThread(mutex))
				return true;
			remaining -= slice;
		}
		return false;
	}

	// Between two slices of a wait on this thread. Returns true when the mutex turned out
	// free after all (the thread was just leaving).
	bool rvThread::CheckWaitingThread(Mutex& mutex)
	{
		if (capturedError.Holds())
		{
			ThreadLogError(GetName(), "An exception was thrown while waiting on a mutex.");
			RethrowCapturedError();
		}
		if (!running.load())
		{
			// Cleared just before the thread frees the mutex: one more slice tells a leaving
			// thread from one that is gone or has not started.
			if (mutex.TimedLockFor(SelfWaitInterval))
			{
				mutex.Release();
				return true;
			}
			if (!running.load())
				throw Exception::CancelEvent(wxString::Format(
					L"Blocking thread %s was terminated while another thread was waiting on a %s.", GetName(), L"mutex"));
		}
		if (UseGuiWait())
			YieldGui();
		return false;
	}
}

wxString GetCurrentThreadName()
{
	if (Threading::rvThread* thread = Threading::GetCurrentThread())
		return thread->GetName();
	return Threading::IsGuiThread() ? wxString("Main/UI") : wxString("Unknown");
}

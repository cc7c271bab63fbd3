// Threading::rvThread, the base of every worker thread: start with a handshake, a mutex
// held for exactly as long as the thread runs, errors captured on the thread and rethrown
// on whichever thread waits for it, cancellation at cancellation points, clean-up
// listeners. Also the process-wide thread key and the thread log.
#pragma once

#include "Utilities/Exceptions.h"
#include "Utilities/ListenerList.h"
#include "Utilities/Threading.h"

#include <atomic>
#include <wx/string.h>

namespace Threading
{
	class rvThread;

	// Listeners told, on the ending thread, that it ends.
	typedef IEventDispatcher<rvThread*> IEventListener_Thread;

	// The error captured on a thread, owned; exchanged atomically, taken out under its mutex.
	class CapturedErrorHolder
	{
	public:
		CapturedErrorHolder() = default;
		~CapturedErrorHolder();
		CapturedErrorHolder(const CapturedErrorHolder&) = delete;
		CapturedErrorHolder& operator=(const CapturedErrorHolder&) = delete;

		void Store(Exception::BaseException* error); // deletes the previous one
		Exception::BaseException* Take();            // the caller owns the result
		bool Holds() const { return error.load() != nullptr; }

	private:
		std::atomic<Exception::BaseException*> error{nullptr};
		Mutex takeLock;
	};

	class rvThread
	{
	public:
		explicit rvThread(const wxString& name = wxString("rvThread"));
		virtual ~rvThread();
		rvThread(const rvThread&) = delete;
		rvThread& operator=(const rvThread&) = delete;

		virtual void Start();
		virtual bool Cancel(const wxTimeSpan& timeout);
		virtual void Cancel(bool blocking = true);
		virtual bool Detach();
		virtual bool Block(const wxTimeSpan& timeout);
		virtual void Block();
		virtual void RethrowCapturedError();

		wxString GetName() const;
		void SetName(const wxString& newName);
		bool IsCurrentThread() const;
		bool IsRunning() const { return running.load(); }
		bool HasPendingError() const { return capturedError.Holds(); }
		u32 GetThreadId() const { return threadId.load(); }

		void TestCancel();
		void SleepTestCancel(int milliseconds);

		// Waits until the given mutex of this thread is free, rethrowing the thread's error
		// and yielding to the GUI between slices.
		void WaitOnSelf(Mutex& mutex);
		bool WaitOnSelf(Mutex& mutex, const wxTimeSpan& timeout);

		ListenerList<IEventListener_Thread>& CleanupListeners() { return cleanupListeners; }

	protected:
		virtual void PrepareStart();
		virtual void EnterThread();
		virtual void LeaveThread();
		virtual void ExecuteTask() = 0;

		// A derived class whose ExecuteTask uses its own members calls this first in its
		// destructor: the base destructor would wait only after those members are gone.
		void WaitForEndInDestructor();

		Semaphore eventSemaphore; // free for derived classes
		Semaphore startupSemaphore;
		Mutex inThreadMutex; // held by the thread from its first step to its last

	private:
		static void* ThreadEntry(void* self);
		void InternalExecute();
		void ThreadCleanup();
		void RunCapturingErrors(void (rvThread::*operation)());
		void CaptureError(Exception::BaseException* error);
		bool TryCancel();
		bool CheckWaitingThread(Mutex& mutex);

		wxString name;
		std::atomic<HostThreadHandle> thread{0};
		std::atomic<u32> threadId{0};
		RecursiveMutex startLock;
		mutable Mutex nameLock;
		std::atomic<bool> detached{true};
		std::atomic<bool> running{false};
		CapturedErrorHolder capturedError;
		ListenerList<IEventListener_Thread> cleanupListeners;
	};

	// The calling thread's rvThread, null for a thread without one.
	rvThread* GetCurrentThread();

	// The name of the given thread object; "Null Thread Object" for null.
	wxString ThreadNameOf(const rvThread* thread);

	// Names the calling thread for debuggers and the system's tools.
	void SetDebuggerThreadName(const char* name);

	// The thread log: "(thread:<name>) <text>" to ThreadingLog, only while it is enabled.
	void ThreadLogWrite(const wxString& threadName, const char* text);
	void ThreadLogError(const wxString& threadName, const char* text);
	void ThreadLogIgnoringCancel(const wxString& threadName);
}

// The calling thread's rvThread name; "Main/UI" for the GUI thread (or any thread without
// one while MainThreadId is still 0), "Unknown" otherwise.
wxString GetCurrentThreadName();

// Counting semaphores over the host layer, with the GUI-aware waits.
#include "Utilities/Threading.h"

#include "GuiWait.h"

namespace Threading
{
	static bool TimedWaitAttempt(void* object, s64 sliceMs)
	{
		// Calls WaitWithTimeout, not TimedWait, which would check for the GUI wait again and start
		// slicing inside a slice.
		return static_cast<Semaphore*>(object)->WaitWithTimeout(wxTimeSpan::Milliseconds(sliceMs));
	}

	Semaphore::Semaphore()
	{
		HostSemaphoreInit(sema, 0);
	}

	Semaphore::~Semaphore()
	{
		HostSemaphoreDestroy(sema);
	}

	void Semaphore::Post()
	{
		HostSemaphorePost(sema);
	}

	void Semaphore::Wait()
	{
		if (!UseGuiWait())
			HostSemaphoreWait(sema);
		else
			WaitInGuiSlicesForever(TimedWaitAttempt, this);
	}

	bool Semaphore::TimedWait(const wxTimeSpan& timeout)
	{
		if (!UseGuiWait())
			return WaitWithTimeout(timeout);
		return WaitInGuiSlices(TimedWaitAttempt, this, timeout.GetMilliseconds().GetValue());
	}

	bool Semaphore::WaitWithTimeout(const wxTimeSpan& timeout)
	{
		return HostSemaphoreTimedWait(sema, timeout.GetMilliseconds().GetValue());
	}

	int Semaphore::Count()
	{
		// Other threads may post or wait at the same time, so the count can be outdated on return.
		return HostSemaphoreValue(sema);
	}

	void Semaphore::Reset()
	{
		// Pending posts are dropped and the count restarts at 0. No thread may be waiting on the
		// semaphore while it is destroyed.
		HostSemaphoreDestroy(sema);
		HostSemaphoreInit(sema, 0);
	}
}

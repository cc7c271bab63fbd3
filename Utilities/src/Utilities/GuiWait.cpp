// GUI-aware waiting: the application's hooks (is this the GUI thread, its yield) and the
// sliced wait that the mutexes and semaphores use on the GUI thread.
#include "GuiWait.h"

#include "Utilities/Threading.h"

#include <algorithm>

namespace Threading
{
	const wxTimeSpan DefaultDeadlockTimeout = wxTimeSpan::Seconds(6);
	const wxTimeSpan GuiYieldInterval = wxTimeSpan::Milliseconds(100);
	const wxTimeSpan SelfWaitInterval = wxTimeSpan::Milliseconds(333);

	std::atomic<u32> MainThreadId{0};
	std::atomic<bool> GuiYieldActive{false};

	static std::atomic<GuiThreadTestRoutine> guiThreadTest{nullptr};
	static std::atomic<GuiYieldRoutine> guiYield{nullptr};

	void SetGuiThreadTest(GuiThreadTestRoutine test)
	{
		guiThreadTest.store(test);
	}

	void SetGuiYield(GuiYieldRoutine yield)
	{
		guiYield.store(yield);
	}

	bool IsGuiThread()
	{
		if (const GuiThreadTestRoutine test = guiThreadTest.load())
			return test();
		const u32 mainId = MainThreadId.load();
		return mainId == 0 || mainId == HostThreadId();
	}

	bool HasGuiApplication()
	{
		return guiYield.load() != nullptr;
	}

	bool UseGuiWait()
	{
		// The application test first: without an application object no thread id is read.
		return HasGuiApplication() && IsGuiThread();
	}

	// Restores the flag's previous value, so that a wait inside an event handler that an
	// outer yield runs does not clear the outer yield's flag.
	class GuiYieldActiveScope
	{
	public:
		GuiYieldActiveScope() : previous(GuiYieldActive.exchange(true)) {}
		~GuiYieldActiveScope() { GuiYieldActive.store(previous); }

	private:
		bool previous;
	};

	void YieldGui()
	{
		if (const GuiYieldRoutine yield = guiYield.load())
		{
			GuiYieldActiveScope active;
			yield();
		}
	}

	void WaitInGuiSlicesForever(GuiWaitAttempt attempt, void* object)
	{
		const s64 slice = GuiYieldInterval.GetMilliseconds().GetValue();
		while (!attempt(object, slice))
			YieldGui();
	}

	bool WaitInGuiSlices(GuiWaitAttempt attempt, void* object, s64 timeoutMs)
	{
		const s64 interval = GuiYieldInterval.GetMilliseconds().GetValue();
		// A negative timeout is an attempt that gives up at once, as on the plain path.
		s64 remaining = std::max<s64>(timeoutMs, 0);
		for (;;)
		{
			const s64 slice = std::min(interval, remaining);
			if (attempt(object, slice))
				return true;
			YieldGui();
			remaining -= slice;
			if (remaining <= 0)
				return false;
		}
	}
}

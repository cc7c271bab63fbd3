// Work and errors carried to the GUI thread: invocation from workers, the wait record's one
// signal, the idle queue's order and timer, and thread objects deleted on the GUI thread.
#include "GuiHarness.h"

#include "ConsoleCapture.h"
#include "LogSourceSwitch.h"
#include "Watchdog.h"
#include "Utilities/HostThreads.h"
#include "Utilities/rvThread.h"

#include <gtest/gtest.h>
#include <wx/evtloop.h>

#include <atomic>
#include <thread>
#include <vector>

namespace
{
	// The actions handed to the application are plain functions without captures, so their results
	// go into file-scope variables. Each test resets those it counts on. The vector needs no lock,
	// as it is touched on the GUI thread only.
	std::atomic<u32> ranOnThread{0};
	std::atomic<int> runs{0};
	std::vector<int> order;

	void RecordThread()
	{
		ranOnThread = HostThreadId();
		++runs;
	}

	void ThrowStdError()
	{
		throw std::runtime_error("broken");
	}

	// A worker whose result the GUI thread keeps pumping for.
	template <typename Work>
	void OnWorker(Work work)
	{
		// The GUI thread must keep pumping while the worker runs: a join straight away would
		// deadlock, since the worker waits for an event that only this thread can handle. The work
		// has to catch its own exceptions, because one that leaves a std::thread ends the process.
		std::atomic<bool> done{false};
		std::thread worker([&] {
			work();
			done = true;
		});
		EXPECT_TRUE(PumpUntil([&] { return done.load(); }));
		worker.join();
	}
}

TEST(CrossThreadEventsTest, InvokeOnMainThreadOnTheGuiThreadRunsNothing)
{
	runs = 0;
	// On the GUI thread both calls return false, which tells the caller to do the work itself. The
	// pumping afterwards shows that nothing was queued for later either.
	EXPECT_FALSE(TestApp().InvokeOnMainThread(RecordThread));
	EXPECT_FALSE(TestApp().InvokeOnMainThreadAsync(RecordThread));
	PumpFor(50);
	EXPECT_EQ(runs, 0);
}

TEST(CrossThreadEventsTest, InvokeOnMainThreadFromAWorkerRunsThereAndWaits)
{
	Watchdog watchdog(20, "InvokeOnMainThread");
	runs = 0;
	bool invoked = false;
	OnWorker([&] { invoked = TestApp().InvokeOnMainThread(RecordThread); });
	EXPECT_TRUE(invoked);
	EXPECT_EQ(runs, 1);
	EXPECT_EQ(ranOnThread, HostThreadId());
}

TEST(CrossThreadEventsTest, AStdErrorReachesTheWaiterAsARuntimeErrorNamingTheEvent)
{
	Watchdog watchdog(20, "InvokeOnMainThread error");
	std::string diagnostic;
	bool caughtRuntimeError = false;
	OnWorker([&] {
		// The error comes out of the call on the worker, where the waiter is, so it has to be
		// caught inside the lambda.
		try
		{
			TestApp().InvokeOnMainThread(ThrowStdError);
		}
		catch (const Exception::RuntimeError& ex)
		{
			caughtRuntimeError = true;
			diagnostic = ex.FormatDiagnostic().utf8_string();
		}
	});
	EXPECT_TRUE(caughtRuntimeError);
	// rfind with start position 0 can only match at the beginning, so this checks that the text
	// starts with the event's name.
	EXPECT_EQ(diagnostic.rfind("(rvRpcEvent) ", 0), 0u) << diagnostic;
	EXPECT_NE(diagnostic.find("broken"), std::string::npos);
}

namespace
{
	// An action that throws only after its waiter was released: the error must not go into
	// the (by then possibly destroyed) wait record but to the GUI thread.
	class LateErrorEvent : public rvActionEvent
	{
	public:
		using rvActionEvent::rvActionEvent;
		// AddPendingEvent queues a clone and not the event itself. Without this override the copy
		// would be a plain rvActionEvent and the Invoke below would never run.
		wxEvent* Clone() const override { return new LateErrorEvent(*this); }
		void Invoke() override
		{
			// From here on the worker may leave Wait() and destroy the wait record on its stack,
			// so the throw that follows must not touch it.
			SignalDone();
			throw Exception::RuntimeError().SetMessages("late failure");
		}
	};
}

TEST(CrossThreadEventsTest, AnErrorAfterTheSignalGoesToTheGuiThreadNotTheWaitState)
{
	Watchdog watchdog(20, "late error");
	std::atomic<bool> released{false};
	bool waiterSawError = false;
	std::thread worker([&] {
		CrossThreadWaitState state;
		LateErrorEvent event(&state);
		TestApp().AddPendingEvent(event);
		try
		{
			state.Wait();
		}
		catch (const Exception::BaseException&)
		{
			waiterSawError = true;
		}
		released = true;
	});
	std::vector<std::string> rethrown;
	// The worker's release and the rethrown error can arrive in either order. Errors are therefore
	// gathered over all passes until both have been seen.
	ASSERT_TRUE(PumpUntil([&] {
		for (const std::string& error : TestApp().TakeHandlerErrors())
			rethrown.push_back(error);
		return released.load() && !rethrown.empty();
	}));
	worker.join();
	EXPECT_FALSE(waiterSawError);
	EXPECT_EQ(rethrown, std::vector<std::string>{"(rvActionEvent) late failure"});
}

namespace
{
	void Append1() { order.push_back(1); }
	void Append2() { order.push_back(2); }
	void Append3() { order.push_back(3); }
}

TEST(CrossThreadEventsTest, IdleEventsFromWorkersPostOneTimerStartAndRunInOrder)
{
	Watchdog watchdog(20, "idle queue");
	order.clear();
	TestApp().ResetEventCounts();
	std::thread worker([] {
		TestApp().PostFunctionCallWhenIdle(Append1);
		TestApp().PostFunctionCallWhenIdle(Append2);
		TestApp().PostFunctionCallWhenIdle(Append3);
	});
	// Posting does not wait, so the worker can be joined without pumping. All three calls are
	// queued before the GUI thread handles any event, which makes the single timer start below a
	// firm expectation.
	worker.join();
	ASSERT_TRUE(PumpUntil([] { return order.size() == 3; }));
	EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
	EXPECT_EQ(TestApp().EventsOfType(StartIdleTimerEventType), 1);
}

TEST(CrossThreadEventsTest, WithoutAnIdleEventTheTimerRunsTheQueueWithTheTimeoutLabel)
{
	Watchdog watchdog(20, "idle timer");
	LogSourceSwitch on(AppEventsLog, true);
	ConsoleCapture console;
	order.clear();
	TestApp().suppressIdle = true;
	TestApp().PostFunctionCallWhenIdle(Append1);
	// Only posted events and timers, no idle processing: the 100 ms timer must fire.
	const auto start = std::chrono::steady_clock::now();
	wxEventLoopBase* loop = wxEventLoopBase::GetActive();
	// Pumped by hand to leave idle processing out. Each dispatch waits 10 ms at most, so the
	// condition is looked at often, and the loop gives up after five seconds.
	while (order.empty() && std::chrono::steady_clock::now() - start < std::chrono::seconds(5))
	{
		TestApp().ProcessPendingEvents();
		loop->DispatchTimeout(10);
	}
	const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
	TestApp().suppressIdle = false;
	EXPECT_EQ(order, std::vector<int>{1});
	// The clock is read only after the post had started things off, so a 100 ms timer may measure
	// slightly less.
	EXPECT_GE(waited.count(), 90);
	EXPECT_TRUE(console.Contains("(AppIdleQueue[Timeout]) Dispatching event 'rvRpcEvent'"));
}

namespace
{
	class FailedThread : public Threading::rvThread
	{
	public:
		explicit FailedThread(std::atomic<int>* destroyed) : rvThread(L"FailedWorker"), destroyed(destroyed) {}
		~FailedThread() override
		{
			// The wait stands in the most derived destructor, so that the thread has ended before
			// the members and the ExecuteTask override go away. The counter rises only after that.
			WaitForEndInDestructor();
			++*destroyed;
		}

	protected:
		void ExecuteTask() override { throw Exception::RuntimeError().SetMessages("worker failed"); }

	private:
		// Not owned. The counter has to outlive the thread object, which the application deletes
		// at a later time.
		std::atomic<int>* destroyed;
	};
}

TEST(CrossThreadEventsTest, DeletingAThreadThatFailedRethrowsOnTheGuiThreadAndStillDestroysIt)
{
	Watchdog watchdog(20, "thread deletion");
	std::atomic<int> destroyed{0};
	auto* thread = new FailedThread(&destroyed);
	thread->Start();
	ASSERT_TRUE(PumpUntil([&] { return !thread->IsRunning() && thread->HasPendingError(); }));
	// The application owns the object from here on and may delete it during any pumping, so the
	// pointer is not used again.
	TestApp().ScheduleThreadDeletion(thread);
	ASSERT_TRUE(PumpUntil([&] { return destroyed.load() == 1; }));
	const std::vector<std::string> rethrown = TestApp().TakeHandlerErrors();
	ASSERT_EQ(rethrown.size(), 1u);
	EXPECT_NE(rethrown[0].find("worker failed"), std::string::npos) << rethrown[0];
}

TEST(CrossThreadEventsTest, ANullThreadIsLoggedAndIgnored)
{
	LogSourceSwitch on(ThreadingLog, true);
	ConsoleCapture console;
	TestApp().ScheduleThreadDeletion(nullptr);
	// The null pointer travels through the idle queue like a real one, so the message appears only
	// once the queue has emptied.
	ASSERT_TRUE(PumpUntil([] { return !TestApp().HasIdleWork(); }));
	EXPECT_TRUE(console.Contains("OnDeleteThread: NULL thread object received (and ignored)."));
}

TEST(CrossThreadEventsTest, ADeletionMetInsideASemaphoreYieldIsPostponed)
{
	Watchdog watchdog(20, "postponed deletion");
	LogSourceSwitch on(AppEventsLog, true);
	ConsoleCapture console;
	std::atomic<int> destroyed{0};
	auto* thread = new FailedThread(&destroyed);
	// Not started: nothing to rethrow, only the deletion order matters.
	TestApp().ScheduleThreadDeletion(thread);
	{
		// A GUI-thread wait yields between its 100 ms slices; the idle queue runs inside.
		Semaphore never;
		// Nothing posts this semaphore, so the wait lasts its full 450 ms and returns false. That
		// spans four whole slices, with yields in which the queue meets the deletion.
		EXPECT_FALSE(never.TimedWait(wxTimeSpan::Milliseconds(450)));
	}
	EXPECT_EQ(destroyed, 0);
	EXPECT_TRUE(console.Contains("(AppIdleQueue") && console.Contains("1 events postponed due to dependencies."));
	// With the wait over, ordinary pumping carries out the deletion that was put off, so it was
	// delayed and not lost.
	ASSERT_TRUE(PumpUntil([&] { return destroyed.load() == 1; }));
}

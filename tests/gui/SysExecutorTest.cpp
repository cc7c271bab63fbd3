// The executor queue: posting order, the idle list, shutdown with critical and skipped events,
// errors carried to the waiter, timing lines, and waiters released exactly once.
#include "GuiHarness.h"

#include "gui/SysExecutor.h"
#include "Utilities/HostTimer.h"

#include "ConsoleCapture.h"
#include "LogSourceSwitch.h"
#include "Watchdog.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>

namespace
{
	// Events append to ranLog on the executor's thread while the test reads it on its own, so both
	// sides go through this mutex.
	std::mutex logMutex;
	std::vector<std::string> ranLog;

	void Ran(const std::string& what)
	{
		std::lock_guard<std::mutex> lock(logMutex);
		ranLog.push_back(what);
	}

	std::vector<std::string> RanSoFar()
	{
		std::lock_guard<std::mutex> lock(logMutex);
		// Returns a copy made under the lock, so callers compare it without holding the mutex.
		return ranLog;
	}

	// Records that it ran; one with a gate holds the executor until the test opens it.
	class ScriptEvent : public SysExecEvent
	{
	public:
		ScriptEvent(const std::string& name, bool critical = false, Semaphore* gate = nullptr)
			: name(name), critical(critical), gate(gate)
		{
		}
		// The copy shares the gate pointer, so the test's semaphore must outlive every event that
		// waits on it.
		ScriptEvent* Clone() const override { return new ScriptEvent(*this); }
		bool RunsWhenQuitting() const override { return critical; }
		wxString Name() const override { return wxString::FromUTF8(name); }

	protected:
		void Invoke() override
		{
			// Logged before the wait at the gate: once WaitForRuns sees the name, the executor is
			// inside this event and stays there until the gate is posted.
			Ran(name);
			if (gate)
				gate->Wait();
		}

	private:
		std::string name;
		bool critical;
		Semaphore* gate;
	};

	class ExecutorTest : public ::testing::Test
	{
	protected:
		void SetUp() override
		{
			// Cleared without the mutex, because the executor's thread starts only on the next
			// line.
			ranLog.clear();
			executor.Start();
		}
		void TearDown() override { executor.ShutdownQueue(); }

		rvEvtHandler& Queue() { return executor.Handler(); }
		bool WaitForRuns(size_t count)
		{
			return PumpUntil([&] { return RanSoFar().size() >= count; });
		}

		// Declared before the executor and therefore destroyed after it, so the watchdog also
		// covers the executor's destruction.
		Watchdog watchdog{30, "executor test"};
		SysExecutorThread executor;
	};
}

TEST_F(ExecutorTest, EventsPostedWhileBusyRunInPostingOrder)
{
	LogSourceSwitch on(SysEventsLog, true);
	ConsoleCapture console;
	Semaphore gate;
	Queue().Post(ScriptEvent("hold", false, &gate));
	// Waits until "hold" is running and no longer pending; otherwise A would not find the list
	// empty and log pending=0.
	ASSERT_TRUE(WaitForRuns(1));
	Queue().Post(ScriptEvent("A"));
	Queue().Post(ScriptEvent("B"));
	gate.Post();
	ASSERT_TRUE(WaitForRuns(3));
	EXPECT_EQ(RanSoFar(), (std::vector<std::string>{"hold", "A", "B"}));
	// B joined a non-empty list: it adds no wake of its own.
	EXPECT_TRUE(console.Contains("(rvEvtHandlerA) Posting event! (pending=0, idle=0)"));
	EXPECT_TRUE(console.Contains("(rvEvtHandlerB) Posting event! (pending=1, idle=0)"));
	EXPECT_TRUE(console.Contains("(rvEvtHandlerA) Executing... [Cancelable]"));
}

TEST_F(ExecutorTest, AnIdlePostRunsAtOnceWhenNothingIsPendingElseAfterEveryPendingEvent)
{
	Queue().PostIdle(ScriptEvent("idle-alone"));
	ASSERT_TRUE(WaitForRuns(1));

	Semaphore gate;
	Queue().Post(ScriptEvent("hold", false, &gate));
	ASSERT_TRUE(WaitForRuns(2));
	Queue().Post(ScriptEvent("P1"));
	// Posted between P1 and P2, yet expected after both: an idle event waits for the whole pending
	// list, not just for what was there before it.
	Queue().PostIdle(ScriptEvent("idle-late"));
	Queue().Post(ScriptEvent("P2"));
	gate.Post();
	ASSERT_TRUE(WaitForRuns(5));
	EXPECT_EQ(RanSoFar(), (std::vector<std::string>{"idle-alone", "hold", "P1", "P2", "idle-late"}));
}

TEST_F(ExecutorTest, ShutdownRunsCriticalEventsSkipsTheRestAndReleasesTheirWaiters)
{
	LogSourceSwitch on(SysEventsLog, true);
	ConsoleCapture console;
	Semaphore gate;
	Queue().Post(ScriptEvent("hold", false, &gate));
	ASSERT_TRUE(WaitForRuns(1));
	CrossThreadWaitState bootWaiter;
	ScriptEvent boot("SysExecute");
	boot.SetSyncState(&bootWaiter);
	Queue().Post(boot);
	Queue().Post(ScriptEvent("VoidMethod", true));
	// Requested while "hold" still blocks the executor, so both events are pending when the
	// shutdown takes effect. With the gate opened first, SysExecute could run before the request.
	Queue().ShutdownQueue();
	gate.Post();
	EXPECT_EQ(bootWaiter.Wait(), 0);
	executor.ShutdownQueue();
	EXPECT_EQ(RanSoFar(), (std::vector<std::string>{"hold", "VoidMethod"}));
	EXPECT_TRUE(console.Contains("Skipping Event: SysExecute"));

	// After the shutdown every post, critical or not, is released without running.
	for (bool critical : {false, true})
	{
		CrossThreadWaitState late;
		ScriptEvent event("late", critical);
		event.SetSyncState(&late);
		Queue().Post(event);
		late.Wait();
	}
	EXPECT_EQ(RanSoFar().size(), 2u);
}

namespace
{
	// The value -1 means the function has not run, which keeps that apart from an answer of false,
	// stored as 0.
	std::atomic<int> nestedResult{-1};
	std::atomic<int> suspendResult{-1};
	void Nothing() {}
	// The posted function takes no arguments, so it reaches the test's executor through this
	// pointer.
	SysExecutorThread* runningExecutor = nullptr;
	void AskFromTheExecutor()
	{
		// Runs on the executor's own thread, where waiting for another queued function would block
		// the one thread able to run it.
		nestedResult = runningExecutor->Handler().RunFunctionAndWait(Nothing) ? 1 : 0;
		suspendResult = runningExecutor->Handler().PostCoreThreadSuspend() ? 1 : 0;
	}
}

TEST_F(ExecutorTest, WaitingAndSuspendRequestsOnTheExecutorItselfReturnFalse)
{
	runningExecutor = &executor;
	nestedResult = -1;
	suspendResult = -1;
	// This call comes from the test's thread and returns after the function ran, so both results
	// can be read at once.
	EXPECT_TRUE(Queue().RunFunctionAndWait(AskFromTheExecutor));
	EXPECT_EQ(nestedResult, 0);
	EXPECT_EQ(suspendResult, 0);
}

namespace
{
	class FailingEvent : public SysExecEvent
	{
	public:
		explicit FailingEvent(std::atomic<int>* finishes) : finishes(finishes) {}
		FailingEvent* Clone() const override { return new FailingEvent(*this); }
		wxString Name() const override { return L"FailingEvent"; }

	protected:
		void Invoke() override { throw std::runtime_error("no disc"); }
		void Finish() override
		{
			// Counted before SignalDone, since the waiter may read the counter as soon as it is
			// released.
			++*finishes;
			SignalDone();
		}

	private:
		std::atomic<int>* finishes;
	};
}

TEST_F(ExecutorTest, AFailingInvokeStillFinishesAndTheWaiterGetsTheErrorNamed)
{
	std::atomic<int> finishes{0};
	CrossThreadWaitState waiter;
	FailingEvent event(&finishes);
	event.SetSyncState(&waiter);
	Queue().Post(event);
	// Stays empty if Wait throws nothing, and then the search for "no disc" fails. The event
	// throws a std::runtime_error, but the waiter is expected to receive an
	// Exception::RuntimeError.
	std::string diagnostic;
	try
	{
		waiter.Wait();
	}
	catch (const Exception::RuntimeError& ex)
	{
		diagnostic = ex.FormatDiagnostic().utf8_string();
	}
	EXPECT_EQ(finishes, 1);
	EXPECT_NE(diagnostic.find("no disc"), std::string::npos) << diagnostic;
	const std::string tail = "(FailingEvent) ";
	// Guards the subtraction below, which would wrap around for a diagnostic shorter than the
	// tail's 15 characters.
	ASSERT_GE(diagnostic.size(), tail.size());
	EXPECT_EQ(diagnostic.substr(diagnostic.size() - tail.size()), tail);
}

namespace
{
	std::atomic<int> clockCalls{0};
	// 1.5 ms between an event's two readings, in host ticks.
	s64 SteppingClock()
	{
		// Even calls return 0 and odd ones 1.5 ms: at 1,000,000 ticks a second that is 1,000,000 *
		// 15 / 10000 = 1500 ticks. The difference, cut to whole milliseconds, is the 1ms expected
		// below.
		return (clockCalls++ % 2) * (s64)(HostTickFrequencyGet() * 15 / 10000);
	}
}

TEST_F(ExecutorTest, CompletionTimesAreTruncatedToWholeMilliseconds)
{
	LogSourceSwitch on(SysEventsLog, true);
	ConsoleCapture console;
	// An even start makes the event's first reading 0 and its second 1.5 ms; an odd one would turn
	// the difference negative.
	clockCalls = 0;
	executorClock = SteppingClock;
	Queue().RunFunctionAndWait(Nothing);
	// The waiter is released before the executor reads the clock the second time.
	EXPECT_TRUE(PumpUntil([&] { return console.Contains("Event completed in"); }));
	// Put back only after the completion line appeared, so that both readings of the event come
	// from the stepping clock.
	executorClock = HostTicks;
	EXPECT_TRUE(console.Contains("(rvEvtHandlerVoidMethod) Event completed in 1ms"));
	EXPECT_TRUE(console.Contains("(rvEvtHandlerVoidMethod) Executing... [Noncancelable]"));
}

TEST(SysExecutorTest, AnEventLeftInTheIdleListAtShutdownReleasesItsWaiter)
{
	Watchdog watchdog(30, "idle list at shutdown");
	ranLog.clear();
	// On the heap, so that the test can destroy the queue while the waiter still exists.
	auto* executor = new SysExecutorThread;
	executor->Start();
	Semaphore gate;
	executor->Handler().Post(ScriptEvent("hold", false, &gate));
	ASSERT_TRUE(PumpUntil([] { return RanSoFar().size() == 1; }));
	executor->Handler().Post(ScriptEvent("pending"));
	CrossThreadWaitState waiter;
	ScriptEvent idle("idle");
	idle.SetSyncState(&waiter);
	executor->Handler().PostIdle(idle);
	executor->Handler().ShutdownQueue();
	gate.Post();
	executor->ShutdownQueue();
	// The loop ended with "idle" still listed; destroying the queue must release its waiter.
	delete executor;
	waiter.Wait();
	// "pending" is missing as well: it is not critical, so the shutdown skips it.
	EXPECT_EQ(RanSoFar(), std::vector<std::string>{"hold"});
}

namespace
{
	std::atomic<int> guiRuns{0};
	std::atomic<int> executorRuns{0};
	void CountGui() { ++guiRuns; }
	void CountExecutor() { ++executorRuns; }
}

TEST_F(ExecutorTest, ManyThreadsPostingAndInvokingAllReturnOnce)
{
	guiRuns = 0;
	executorRuns = 0;
	constexpr int threads = 8, rounds = 200;
	std::atomic<int> returned{0};
	std::vector<std::thread> workers;
	for (int t = 0; t < threads; ++t)
		workers.emplace_back([&] {
			for (int i = 0; i < rounds; ++i)
			{
				Queue().RunFunctionAndWait(CountExecutor);
				// Needs the main thread to process events, which it does inside the PumpUntil
				// below. Joining the workers first would leave them waiting for a main thread that
				// waits for them.
				TestApp().InvokeOnMainThread(CountGui);
				++returned;
			}
		});
	ASSERT_TRUE(PumpUntil([&] { return returned.load() == threads * rounds; }, 20000));
	for (std::thread& worker : workers)
		worker.join();
	// Both totals must be exactly 8 x 200 = 1600: a lost call gives less, a repeated one more.
	EXPECT_EQ(guiRuns, threads * rounds);
	EXPECT_EQ(executorRuns, threads * rounds);
}

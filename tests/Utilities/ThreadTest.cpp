// The rvThread base: errors carried to the waiter, cancellation with clean-up, restarts,
// the start-up handshake, waiting and deleting, thread names and the thread log.
#include "TestSupport.h"

#include "Utilities/LogSources.h"
#include "Utilities/rvThread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <stdexcept>
#include <thread>

using namespace Threading;
using Clock = std::chrono::steady_clock;

namespace
{
	long MsSince(Clock::time_point start)
	{
		return long(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
	}

	// A thread whose task is a function. Its destructor waits before its members go, as
	// every thread class with members of its own must.
	class TaskThread : public rvThread
	{
	public:
		explicit TaskThread(std::function<void(TaskThread&)> task, const wxString& name = wxString("TaskThread"))
			: rvThread(name)
			, task(std::move(task))
		{
		}
		~TaskThread() override { WaitForEndInDestructor(); }

		std::function<void()> enterHook; // runs inside EnterThread, before the start-up post
		std::atomic<int> runs{0};

	protected:
		void EnterThread() override
		{
			if (enterHook)
				enterHook();
			rvThread::EnterThread();
		}
		void ExecuteTask() override
		{
			++runs;
			task(*this);
		}

	private:
		std::function<void(TaskThread&)> task;
	};

	// Counts the clean-up calls a thread makes.
	class CleanupCounter : public IEventListener_Thread
	{
	public:
		void DispatchEvent(rvThread* const& thread) override
		{
			++calls;
			last = thread;
		}
		std::atomic<int> calls{0};
		rvThread* last = nullptr;
	};

	struct ScopeGuardCounter
	{
		std::atomic<int>& count;
		~ScopeGuardCounter() { ++count; }
	};

	// Switches the thread log on for a test.
	class ThreadLogScope
	{
	public:
		ThreadLogScope() { ThreadingLog.enabled = 1; }
		~ThreadLogScope() { ThreadingLog.enabled = 0; }
	};

	// The colour the line was written in; -2 when it was not written.
	ConsoleColor LineColor(CaptureWriter& capture, const wxString& text)
	{
		for (const WriterEvent& e : capture.EventsOf(WriterEvent::WriteLine))
			if (e.text.Contains(text))
				return e.color;
		return -2;
	}
}

TEST(ThreadTest, TaskErrorComesOutOfBlockOnTheWaiter)
{
	Watchdog watchdog(60, "Block rethrowing a task error");
	struct Case
	{
		const char* name;
		int delayMs; // error while the waiter is in its slices, or before its first one ends
		std::function<void()> fail;
		std::function<void(const Exception::BaseException&)> check;
	};
	const Case cases[] = {
		{"ParseError", 0, [] { throw Exception::ParseError(); },
			[](const Exception::BaseException& ex) {
				EXPECT_NE(dynamic_cast<const Exception::ParseError*>(&ex), nullptr);
				EXPECT_EQ(ex.FormatDiagnostic(), "Parse error(thread:Failing)");
			}},
		{"ParseError late", 700, [] { throw Exception::ParseError(); },
			[](const Exception::BaseException& ex) {
				EXPECT_NE(dynamic_cast<const Exception::ParseError*>(&ex), nullptr);
				EXPECT_EQ(ex.FormatDiagnostic(), "Parse error(thread:Failing)");
			}},
		{"std::runtime_error", 0, [] { throw std::runtime_error("disc tray stuck"); },
			[](const Exception::BaseException& ex) {
				EXPECT_NE(dynamic_cast<const Exception::RuntimeError*>(&ex), nullptr);
				EXPECT_EQ(ex.FormatDiagnostic(), "STL Runtime Error (Failing): disc tray stuck");
			}},
		{"a thrown int", 0, [] { throw 42; },
			[](const Exception::BaseException& ex) {
				EXPECT_NE(dynamic_cast<const Exception::RuntimeError*>(&ex), nullptr);
				EXPECT_TRUE(ex.FormatDiagnostic().EndsWith("(thread:Failing)"));
			}},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.name);
		TaskThread thread(
			[&c](TaskThread&) {
				std::this_thread::sleep_for(std::chrono::milliseconds(c.delayMs));
				c.fail();
			},
			"Failing");
		thread.Start();
		bool caught = false;
		try
		{
			thread.Block();
		}
		catch (const Exception::BaseException& ex)
		{
			caught = true;
			c.check(ex);
		}
		EXPECT_TRUE(caught);
		EXPECT_FALSE(thread.HasPendingError()); // handed over once
		EXPECT_NO_THROW(thread.Block());
	}
}

TEST(ThreadTest, CancelRunsScopeGuardsAndCleanupListenersOnce)
{
	Watchdog watchdog(60, "cancellation");
	Semaphore neverPosted;
	struct Case
	{
		const char* name;
		std::function<void(TaskThread&)> park; // where the thread is when cancelled
	};
	const Case cases[] = {
		{"SleepTestCancel loop", [](TaskThread& self) {
			 for (;;)
				 self.SleepTestCancel(5);
		 }},
		{"Semaphore::Wait", [&](TaskThread&) { neverPosted.Wait(); }},
		{"Mutex held in scope", [](TaskThread& self) {
			 Mutex local;
			 MutexLock lock(local);
			 for (;;)
				 self.SleepTestCancel(5);
		 }},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.name);
		std::atomic<int> guards{0};
		Semaphore parked;
		CleanupCounter cleanup;
		TaskThread thread([&](TaskThread& self) {
			ScopeGuardCounter guard{guards};
			parked.Post();
			c.park(self);
		});
		thread.CleanupListeners().Add(cleanup);
		thread.Start();
		parked.Wait();
		thread.Cancel(true);
		EXPECT_EQ(guards.load(), 1);
		EXPECT_EQ(cleanup.calls.load(), 1);
		EXPECT_EQ(cleanup.last, &thread);
		EXPECT_FALSE(thread.IsRunning());
		EXPECT_FALSE(thread.HasPendingError());
		thread.Cancel(true); // already ended and detached: nothing more happens
		EXPECT_EQ(guards.load(), 1);
		EXPECT_EQ(cleanup.calls.load(), 1);
	}
}

TEST(ThreadTest, CancelWithTimeoutThatRunsOutLeavesTheThreadAttached)
{
	Watchdog watchdog(60, "timed cancellation");
	std::atomic<bool> spin{true};
	Semaphore spinning;
	TaskThread thread([&](TaskThread& self) {
		spinning.Post();
		while (spin) // no cancellation point in here
		{
		}
		self.TestCancel();
		ADD_FAILURE() << "the requested cancellation did not act";
	});
	thread.Start();
	spinning.Wait();
	const Clock::time_point start = Clock::now();
	EXPECT_FALSE(thread.Cancel(wxTimeSpan::Milliseconds(300)));
	EXPECT_GE(MsSince(start), 290);
	EXPECT_TRUE(thread.IsRunning());
	spin = false; // the thread now meets its cancellation point
	thread.Block();
	EXPECT_FALSE(thread.IsRunning());
	EXPECT_TRUE(thread.Detach()); // it was still attached
}

TEST(ThreadTest, StartsAgainAfterItEnded)
{
	Watchdog watchdog(60, "restarts");
	std::atomic<bool> failFirst{true};
	TaskThread thread([&](TaskThread&) {
		if (failFirst.exchange(false))
			throw Exception::ParseError();
	});
	thread.Start();
	EXPECT_THROW(thread.Block(), Exception::ParseError);
	for (int round = 2; round <= 4; ++round)
	{
		thread.Start();
		EXPECT_NO_THROW(thread.Block());
		EXPECT_EQ(thread.runs.load(), round);
	}
}

TEST(ThreadTest, StartFailsAfterThreeSecondsWhenTheThreadNeverSignalsReadiness)
{
	Watchdog watchdog(60, "start-up handshake time-out");
	struct Case
	{
		const char* name;
		bool throwInstead; // the step before the post throws instead of blocking
	};
	const Case cases[] = {{"blocked before the post", false}, {"failed before the post", true}};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.name);
		Semaphore gate;
		TaskThread thread([](TaskThread&) {}, "Stuck");
		thread.enterHook = [&] {
			if (c.throwInstead)
				throw Exception::ParseError();
			gate.Wait();
		};
		const Clock::time_point start = Clock::now();
		bool caught = false;
		try
		{
			thread.Start();
		}
		catch (const Exception::ParseError& ex)
		{
			caught = c.throwInstead;
			EXPECT_EQ(ex.FormatDiagnostic(), "Parse error(thread:Stuck)");
		}
		catch (const Exception::BaseThreadError& ex)
		{
			caught = !c.throwInstead;
			EXPECT_EQ(ex.FormatDiagnostic(), "Thread creation error: Stuck thread never posted startup semaphore.");
			EXPECT_EQ(ex.FormatForUser(),
				"Thread creation failure.  An unspecified error occurred while trying to create the Stuck thread.");
		}
		EXPECT_TRUE(caught);
		const long elapsed = MsSince(start);
		EXPECT_GE(elapsed, 2900);
		EXPECT_LT(elapsed, 6000);
		gate.Post(); // the stuck thread goes on; deleting the object waits for it
	}
}

TEST(ThreadTest, ThousandRoundsOfCreateBlockDelete)
{
	Watchdog watchdog(120, "create, Block and delete");
	std::atomic<int> total{0};
	for (int round = 0; round < 1000; ++round)
	{
		TaskThread* thread = new TaskThread([&](TaskThread&) { ++total; });
		thread->Start();
		thread->Block();
		delete thread;
	}
	EXPECT_EQ(total.load(), 1000);
}

TEST(ThreadTest, DeletingADerivedThreadWaitsForItsTask)
{
	Watchdog watchdog(60, "deleting a running thread");
	struct Recorder : TaskThread
	{
		std::vector<int> samples;
		Recorder()
			: TaskThread([this](TaskThread&) {
				for (int i = 0; i < 200; ++i)
				{
					samples.push_back(i); // members of the derived object, still alive
					std::this_thread::sleep_for(std::chrono::microseconds(500));
				}
				done = true;
			})
		{
		}
		std::atomic<bool> done{false};
		~Recorder() override
		{
			WaitForEndInDestructor();
			EXPECT_TRUE(done.load());
			EXPECT_EQ(samples.size(), 200u);
		}
	};
	for (int round = 0; round < 5; ++round)
	{
		Recorder* recorder = new Recorder;
		recorder->Start();
		delete recorder;
	}
}

TEST(ThreadTest, WaitsThatNeverBlock)
{
	Watchdog watchdog(60, "waits that return at once");
	// Block by the thread on itself returns at once.
	bool selfBlockReturned = false;
	TaskThread self([&](TaskThread& me) {
		me.Block();
		EXPECT_TRUE(me.Block(wxTimeSpan::Seconds(10)));
		selfBlockReturned = true;
	});
	self.Start();
	self.Block();
	EXPECT_TRUE(selfBlockReturned);

	// Cancelling a thread that never started returns without waiting.
	TaskThread never([](TaskThread&) {});
	const Clock::time_point start = Clock::now();
	never.Cancel(true);
	EXPECT_TRUE(never.Cancel(wxTimeSpan::Seconds(5)));
	never.Block();
	EXPECT_LT(MsSince(start), 1000);
}

TEST(ThreadTest, CurrentThreadNames)
{
	Watchdog watchdog(60, "thread names");
	SetGuiThreadTest(nullptr);
	MainThreadId = 0;
	EXPECT_EQ(GetCurrentThreadName(), "Main/UI");
	wxString inside;
	TaskThread named([&](TaskThread&) { inside = GetCurrentThreadName(); }, "Named");
	named.Start();
	named.Block();
	EXPECT_EQ(inside, "Named");

	MainThreadId = HostThreadId();
	EXPECT_EQ(GetCurrentThreadName(), "Main/UI");
	wxString native;
	std::thread([&] { native = GetCurrentThreadName(); }).join();
	EXPECT_EQ(native, "Unknown");
	MainThreadId = 0;
}

TEST(ThreadTest, RefusedRequestsOnARunningThreadAreLogged)
{
	Watchdog watchdog(60, "refused Start and Cancel");
	struct Case
	{
		const char* name;
		std::function<void(TaskThread&)> request; // made while the thread runs
		const char* line;
		ConsoleColor color;
	};
	const Case cases[] = {
		{"Start on a running thread", [](TaskThread& t) { t.Start(); },
			"(thread:Busy) Start() called on running thread; ignorning...", ThreadingLog.color},
		{"Cancel of a detached thread",
			[](TaskThread& t) {
				EXPECT_TRUE(t.Detach());
				EXPECT_TRUE(t.Cancel(wxTimeSpan::Seconds(1))); // nothing to cancel: no wait
			},
			"(thread:Busy) Ignoring attempted cancellation of detached thread.", Color_IgnoredCancel},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.name);
		CaptureWriter capture;
		ThreadLogScope logOn;
		Semaphore release;
		TaskThread thread([&](TaskThread&) { release.Wait(); }, "Busy");
		thread.Start();
		c.request(thread);
		release.Post();
		thread.Block();
		EXPECT_EQ(thread.runs.load(), 1); // the thread went on undisturbed
		EXPECT_EQ(LineColor(capture, "(thread:Busy) Calling pthread_create..."), ThreadingLog.color);
		EXPECT_EQ(LineColor(capture, c.line), c.color);
	}
}

TEST(ThreadTest, ThreadLogIsSilentWhileDisabled)
{
	CaptureWriter capture;
	ThreadingLog.enabled = 0;
	TaskThread thread([](TaskThread&) {});
	thread.Start();
	thread.Block();
	EXPECT_TRUE(capture.EventsOf(WriterEvent::WriteLine).empty());
}

// The first debugger write of a process asks the host whether a debugger is attached,
// which reads a file: a cancellation can act there and must go on unwinding the thread.
TEST(ThreadDeathTest, CancellationPassesThroughTheFirstDebuggerWrite)
{
#if defined(__SANITIZE_ADDRESS__)
	// AddressSanitizer's runtime fails its own stack check when a cancellation that acted
	// inside the C library's file calls unwinds through instrumented frames.
	GTEST_SKIP() << "cancellation inside C library calls is not followed by AddressSanitizer";
#endif
	GTEST_FLAG_SET(death_test_style, "threadsafe");
	EXPECT_EXIT(
		{
			Watchdog watchdog(60, "a cancellation inside the first debugger write");
			std::atomic<bool> wroteOn{false};
			TaskThread thread([&](TaskThread& self) {
				HostThreadCancel(HostThreadSelf());
				DebuggerWrite(L"a line to the debugger\n");
				wroteOn = true;
				self.TestCancel();
			});
			thread.Start();
			thread.Block();
			std::exit(wroteOn ? 2 : 0);
		},
		testing::ExitedWithCode(0), "");
}

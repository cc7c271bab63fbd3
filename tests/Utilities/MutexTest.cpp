// Mutexes, semaphores and the GUI-aware waits: slices and yields on the GUI thread, plain
// waits elsewhere, signals during waits, the trying lock and recursive clean-up.
#include "TestSupport.h"

#include "Utilities/Threading.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <new>
#include <pthread.h>
#include <signal.h>
#include <thread>

using namespace Threading;
using Clock = std::chrono::steady_clock;

namespace
{
	thread_local bool testThreadIsGui = false;
	std::atomic<int> yieldCount{0};

	// Run by the fifth yield of a wait, to end a wait that would otherwise go on.
	std::function<void()> fifthYieldAction;

	bool TestGuiThreadCheck() { return testThreadIsGui; }
	void CountingYield()
	{
		EXPECT_TRUE(GuiYieldActive.load());
		if (++yieldCount == 5 && fifthYieldAction)
			fifthYieldAction();
	}

	long MsSince(Clock::time_point start)
	{
		return long(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
	}

	// Installs the application's hooks as the test wants them and removes them at the end.
	class GuiHooksScope
	{
	public:
		GuiHooksScope(bool callerIsGui, bool withApplication)
		{
			testThreadIsGui = callerIsGui;
			yieldCount = 0;
			SetGuiThreadTest(TestGuiThreadCheck);
			SetGuiYield(withApplication ? CountingYield : nullptr);
		}
		~GuiHooksScope()
		{
			SetGuiYield(nullptr);
			SetGuiThreadTest(nullptr);
			testThreadIsGui = false;
		}
	};

	// Holds a mutex on another thread until told to let go.
	class MutexHolder
	{
	public:
		explicit MutexHolder(Mutex& mutex)
			: holder([this, &mutex] {
				mutex.Acquire();
				held.Post();
				release.Wait();
				mutex.Release();
			})
		{
			held.Wait();
		}
		~MutexHolder()
		{
			Let();
			holder.join();
		}
		void Let()
		{
			if (!let.exchange(true))
				release.Post();
		}

	private:
		Semaphore held, release;
		std::atomic<bool> let{false};
		std::thread holder;
	};

	// Each kind of GUI-aware wait, against something that never arrives.
	struct TimedWaitCase
	{
		const char* name;
		std::function<bool(const wxTimeSpan&)> wait;
	};
}

TEST(MutexTest, GuiPathYieldsOncePerFailedSliceThenGivesUp)
{
	Watchdog watchdog(30, "GUI-path timed waits");
	Mutex mutex;
	MutexHolder holder(mutex);
	Semaphore neverPosted;
	const TimedWaitCase cases[] = {
		{"Mutex::TimedAcquire", [&](const wxTimeSpan& t) { return mutex.TimedAcquire(t); }},
		{"Semaphore::TimedWait", [&](const wxTimeSpan& t) { return neverPosted.TimedWait(t); }},
	};
	for (const TimedWaitCase& c : cases)
	{
		SCOPED_TRACE(c.name);
		GuiHooksScope hooks(true, true);
		const Clock::time_point start = Clock::now();
		EXPECT_FALSE(c.wait(wxTimeSpan::Milliseconds(1000)));
		EXPECT_EQ(yieldCount.load(), 10); // 1000 ms in 100 ms slices
		EXPECT_GE(MsSince(start), 950);
		EXPECT_FALSE(GuiYieldActive.load());
	}
}

TEST(MutexTest, PlainPathNeverYields)
{
	Watchdog watchdog(30, "plain-path timed waits");
	Mutex mutex;
	MutexHolder holder(mutex);
	Semaphore neverPosted;
	// Off the GUI thread, and on it while no application object exists.
	const bool hookCases[][2] = {{false, true}, {true, false}};
	for (const auto& hook : hookCases)
	{
		SCOPED_TRACE(testing::Message() << "gui thread " << hook[0] << ", application " << hook[1]);
		GuiHooksScope hooks(hook[0], hook[1]);
		const Clock::time_point start = Clock::now();
		EXPECT_FALSE(mutex.TimedAcquire(wxTimeSpan::Milliseconds(300)));
		EXPECT_FALSE(neverPosted.TimedWait(wxTimeSpan::Milliseconds(300)));
		EXPECT_GE(MsSince(start), 580);
		EXPECT_EQ(yieldCount.load(), 0);
	}
}

TEST(MutexTest, NegativeTimeoutGivesUpAtOnceOnEveryPath)
{
	Watchdog watchdog(30, "timed waits with a negative timeout");
	for (const bool gui : {false, true})
	{
		SCOPED_TRACE(testing::Message() << "gui thread " << gui);
		Mutex mutex;
		MutexHolder holder(mutex);
		Semaphore sema;
		struct Case
		{
			const char* name;
			std::function<bool()> wait;
			std::function<void()> end;  // what a wait that went on would get after five slices
		};
		const Case cases[] = {
			{"Mutex::TimedAcquire", [&] { return mutex.TimedAcquire(wxTimeSpan::Seconds(-1)); }, [&] { holder.Let(); }},
			{"Semaphore::TimedWait", [&] { return sema.TimedWait(wxTimeSpan::Seconds(-1)); }, [&] { sema.Post(); }},
		};
		for (const Case& c : cases)
		{
			SCOPED_TRACE(c.name);
			GuiHooksScope hooks(gui, true);
			fifthYieldAction = c.end;
			EXPECT_FALSE(c.wait());
			fifthYieldAction = nullptr;
			EXPECT_LE(yieldCount.load(), 1);
		}
	}
}

TEST(MutexTest, GuiPathAcquireYieldsUntilTheHolderLetsGo)
{
	Watchdog watchdog(30, "GUI-path acquire");
	Mutex mutex;
	MutexHolder holder(mutex);
	GuiHooksScope hooks(true, true);
	std::thread letter([&] {
		std::this_thread::sleep_for(std::chrono::milliseconds(450));
		holder.Let();
	});
	mutex.Acquire();
	mutex.Release();
	letter.join();
	EXPECT_GE(yieldCount.load(), 3);
	EXPECT_LE(yieldCount.load(), 6);
}

TEST(MutexTest, DefaultGuiThreadTestUsesMainThreadId)
{
	SetGuiThreadTest(nullptr);
	MainThreadId = 0;
	EXPECT_TRUE(IsGuiThread()); // not recorded yet: every thread counts as the GUI thread
	MainThreadId = HostThreadId();
	EXPECT_TRUE(IsGuiThread());
	bool otherIsGui = true;
	std::thread([&] { otherIsGui = IsGuiThread(); }).join();
	EXPECT_FALSE(otherIsGui);
	MainThreadId = 0;
}

namespace
{
	std::atomic<int> signalsHandled{0};
	void CountSignal(int) { ++signalsHandled; }

	// Sends SIGUSR1 (installed without SA_RESTART) to a thread until told to stop.
	class SignalStorm
	{
	public:
		explicit SignalStorm(pthread_t target)
		{
			struct sigaction action = {};
			action.sa_handler = CountSignal;
			sigemptyset(&action.sa_mask);
			sigaction(SIGUSR1, &action, &previous);
			sender = std::thread([this, target] {
				while (!stop)
				{
					pthread_kill(target, SIGUSR1);
					std::this_thread::sleep_for(std::chrono::milliseconds(5));
				}
			});
		}
		~SignalStorm()
		{
			stop = true;
			sender.join();
			sigaction(SIGUSR1, &previous, nullptr);
		}

	private:
		struct sigaction previous;
		std::atomic<bool> stop{false};
		std::thread sender;
	};
}

TEST(SemaphoreTest, SignalsLeaveAWaiterWaiting)
{
	Watchdog watchdog(30, "semaphore waits under signals");
	Semaphore sema;
	std::atomic<bool> waitReturned{false};
	std::atomic<bool> timedResult{true};
	std::atomic<long> timedMs{0};
	std::thread waiter([&] {
		const Clock::time_point start = Clock::now();
		timedResult = sema.WaitWithTimeout(wxTimeSpan::Milliseconds(400));
		timedMs = MsSince(start);
		sema.Wait();
		waitReturned = true;
	});
	{
		signalsHandled = 0;
		SignalStorm storm(waiter.native_handle());
		std::this_thread::sleep_for(std::chrono::milliseconds(800));
		EXPECT_FALSE(waitReturned.load());
	}
	EXPECT_GT(signalsHandled.load(), 20);
	EXPECT_FALSE(timedResult.load());
	EXPECT_GE(timedMs.load(), 390);
	sema.Post();
	waiter.join();
	EXPECT_TRUE(waitReturned.load());
	EXPECT_EQ(sema.Count(), 0);
}

TEST(SemaphoreTest, PostsAreCountedAndResetClearsThem)
{
	Semaphore sema;
	sema.Post();
	sema.Post();
	EXPECT_EQ(sema.Count(), 2);
	EXPECT_TRUE(sema.TimedWait(wxTimeSpan::Milliseconds(0)));
	EXPECT_EQ(sema.Count(), 1);
	sema.Reset();
	EXPECT_EQ(sema.Count(), 0);
	EXPECT_FALSE(sema.WaitWithTimeout(wxTimeSpan::Milliseconds(10)));
}

TEST(MutexTest, VeryLongTimeoutStillWaits)
{
	Watchdog watchdog(30, "a timed lock with a huge timeout");
	// A deadline beyond what time_t holds must not turn into "give up at once".
	Mutex mutex;
	std::atomic<bool> acquired{false};
	{
		MutexHolder holder(mutex);
		std::thread waiter([&] { acquired = mutex.TimedLockFor(wxTimeSpan::Days(365 * 200)); });
		std::this_thread::sleep_for(std::chrono::milliseconds(200));
		EXPECT_FALSE(acquired.load());
		holder.Let();
		waiter.join();
	}
	EXPECT_TRUE(acquired.load());
	mutex.Release();
}

TEST(MutexTest, TryLockOnAHeldMutexHoldsAndReleasesNothing)
{
	Watchdog watchdog(30, "trying lock");
	Mutex mutex;
	{
		MutexHolder holder(mutex);
		{
			MutexTryLock attempt(mutex);
			EXPECT_FALSE(attempt.IsLocked());
		}
		// Still the holder's: the attempt's end released nothing.
		EXPECT_FALSE(mutex.TryAcquire());
	}
	{
		MutexTryLock attempt(mutex);
		EXPECT_TRUE(attempt.IsLocked());
	}
	EXPECT_TRUE(mutex.TryAcquire());
	mutex.Release();
}

TEST(MutexTest, NullMutexLockDoesNothing)
{
	MutexLock lock(nullptr);
	EXPECT_FALSE(lock.IsLocked());
}

TEST(MutexTest, RecursiveMutexHeldTwiceByItsOwnThreadIsDestroyedAtOnce)
{
	Watchdog watchdog(30, "recursive mutex clean-up");
	CaptureWriter capture;
	const Clock::time_point start = Clock::now();
	for (int round = 0; round < 2; ++round)
	{
		// The second round runs on attributes created again after the first were destroyed.
		RecursiveMutex* mutex = new RecursiveMutex;
		mutex->Acquire();
		mutex->Acquire();
		bool otherGotIt = true;
		std::thread([&] { otherGotIt = mutex->TryAcquire(); }).join();
		EXPECT_FALSE(otherGotIt);
		delete mutex;
	}
	EXPECT_LT(MsSince(start), 3000); // no 6 s deadlock wait
	EXPECT_TRUE(capture.Events().empty());
}

TEST(MutexTest, RecreateKeepsAMutexThatAnotherThreadStillHolds)
{
	Watchdog watchdog(60, "Recreate of a held mutex");
	Mutex mutex;
	MutexHolder holder(mutex);
	const Clock::time_point start = Clock::now();
	mutex.Recreate(nullptr);
	EXPECT_GE(MsSince(start), 5900);
	// A fresh mutex in its place would be free now.
	EXPECT_FALSE(mutex.TryAcquire());
	holder.Let();
	mutex.Acquire();
	mutex.Release();
}

TEST(MutexTest, DestroyingARecursiveMutexHeldElsewhereGivesUpOnce)
{
	Watchdog watchdog(60, "destruction of a held recursive mutex");
	CaptureWriter capture;
	// The holder never releases: the object is gone by then. Its storage outlives the thread.
	alignas(RecursiveMutex) unsigned char storage[sizeof(RecursiveMutex)];
	RecursiveMutex* mutex = new (storage) RecursiveMutex;
	Semaphore held, done;
	std::thread holder([&] {
		mutex->Acquire();
		held.Post();
		done.Wait();
	});
	held.Wait();
	mutex->~RecursiveMutex();
	done.Post();
	holder.join();
	const std::vector<WriterEvent> lines = capture.EventsOf(WriterEvent::WriteLine);
	ASSERT_EQ(lines.size(), 1u);
	EXPECT_EQ(lines[0].text, "(Thread Log) Mutex cleanup failed due to possible deadlock.");
}

TEST(MutexTest, DetachOfAMutexHeldElsewhereGivesUpAndLeavesItAlive)
{
	Watchdog watchdog(60, "Detach of a held mutex");
	CaptureWriter capture;
	Mutex mutex;
	{
		MutexHolder holder(mutex);
		const Clock::time_point start = Clock::now();
		mutex.Detach();
		EXPECT_GE(MsSince(start), 5900);
		EXPECT_FALSE(mutex.TryAcquire()); // still the holder's, still a working mutex
	}
	EXPECT_TRUE(mutex.TryAcquire());
	mutex.Release();
	const std::vector<WriterEvent> lines = capture.EventsOf(WriterEvent::WriteLine);
	ASSERT_EQ(lines.size(), 1u);
	EXPECT_EQ(lines[0].text, "(Thread Log) Mutex cleanup failed due to possible deadlock.");
	EXPECT_EQ(lines[0].color, Color_Error);
}

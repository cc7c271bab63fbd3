// The pausable thread's request protocol: every (mode, request) cell with a spy thread whose
// hooks can hold it in Suspending or Pausing, a random multi-requester run, and restarts.
#include "PausableThread.h"

#include "Watchdog.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace
{
	// The answer TestPluginsLoaded gives to every spy in this file. A test that clears it must set
	// it again, and it is atomic because the test thread writes it while other threads may ask.
	std::atomic<bool> pluginsLoaded{true};

	bool TestPluginsLoaded()
	{
		return pluginsLoaded.load();
	}

	// Holds a hook once armed: the hook reports that it has entered and waits for Release.
	class HookGate
	{
	public:
		// Clearing released matters for reuse: after an earlier Release, the next armed hook would
		// otherwise go straight through.
		void Arm()
		{
			std::lock_guard<std::mutex> lock(mutex);
			armed = true;
			entered = false;
			released = false;
		}

		// Runs on the spy's thread, inside a hook. An unarmed gate costs only the lock; an armed
		// one wakes WaitEntered and then blocks until Release.
		void Pass()
		{
			std::unique_lock<std::mutex> lock(mutex);
			if (!armed)
				return;
			// One hold per Arm: the next hook call passes freely unless the gate is armed again.
			armed = false;
			entered = true;
			changed.notify_all();
			// Waiting gives up the mutex, which lets WaitEntered and Release in. The predicate
			// keeps a spurious wake-up from ending the hold.
			changed.wait(lock, [this] { return released; });
		}

		void WaitEntered()
		{
			std::unique_lock<std::mutex> lock(mutex);
			changed.wait(lock, [this] { return entered; });
		}

		// Also disarms, so a gate that was armed but not yet entered will not hold a later hook.
		void Release()
		{
			std::lock_guard<std::mutex> lock(mutex);
			released = true;
			armed = false;
			changed.notify_all();
		}

	private:
		std::mutex mutex;
		std::condition_variable changed;
		bool armed = false;
		bool entered = false;
		bool released = false;
	};

	// Sleeps on its wake semaphore between state checks, as the GS thread does, and records
	// every hook call.
	class SpyThread : public SysPausableThread
	{
	public:
		SpyThread()
		{
			SetName("PausableSpy");
			SetPluginsLoadedCheck(TestPluginsLoaded);
		}

		// The gates open first, since a thread still held in a hook could not end and the blocking
		// cancel would wait for it. The cancel belongs here and not in the base destructor: by
		// then the gates, the call list and the hook overrides would be gone.
		~SpyThread() override
		{
			suspendGate.Release();
			pauseGate.Release();
			Cancel(true);
		}

		// Returns a copy, so callers can walk the list while the thread goes on recording.
		std::vector<std::string> Calls()
		{
			std::lock_guard<std::mutex> lock(callsLock);
			return calls;
		}

		void ClearCalls()
		{
			std::lock_guard<std::mutex> lock(callsLock);
			calls.clear();
		}

		HookGate suspendGate;
		HookGate pauseGate;
		std::atomic<bool> requestsOnItself{false};
		std::atomic<int> hookDelayMicroseconds{0};

	protected:
		// The loop has no exit of its own; it is left only when one of the two calls ends the
		// thread. Requests are looked at after a wake-up, so one that failed to post the semaphore
		// would show up as a hang.
		void ExecuteTask() override
		{
			for (;;)
			{
				eventSemaphore.Wait();
				ServiceStateRequests();
			}
		}

		bool PrepareResume() override
		{
			Record("PrepareResume");
			return true;
		}

		void HandleSuspend() override
		{
			// Recorded before the gate, with callsLock already free again, so a test can read or
			// clear the list while the hook is held.
			Record("Suspend");
			suspendGate.Pass();
			Delay();
		}

		void HandlePause() override
		{
			Record("Pause");
			pauseGate.Pass();
			Delay();
		}

		void HandleResume(bool fromSuspended) override
		{
			Record(fromSuspended ? "Resume(true)" : "Resume(false)");
			// All four requests come from the spy's own thread here. A blocking one that waited
			// for this same thread to acknowledge would never return.
			if (requestsOnItself.load())
			{
				Suspend(true);
				Suspend(false);
				Pause();
				Resume();
			}
			Delay();
		}

	private:
		void Record(const char* call)
		{
			std::lock_guard<std::mutex> lock(callsLock);
			calls.push_back(call);
		}

		void Delay()
		{
			// Zero, the default, skips the sleep. A positive value stretches each hook, so that
			// more requests from other threads land during a transition.
			if (int us = hookDelayMicroseconds.load())
				std::this_thread::sleep_for(std::chrono::microseconds(us));
		}

		std::mutex callsLock;
		std::vector<std::string> calls;
	};

	// Polls until the condition holds or 10 s pass.
	bool Eventually(const std::function<bool()>& condition)
	{
		const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
		while (!condition())
		{
			if (std::chrono::steady_clock::now() > deadline)
				return false;
			std::this_thread::sleep_for(std::chrono::milliseconds(1));
		}
		return true;
	}

	enum Request
	{
		SuspendBlocking,
		SuspendNonBlocking,
		PauseRequest,
		ResumeRequest,
	};

	const char* RequestName(Request request)
	{
		switch (request)
		{
			case SuspendBlocking: return "Suspend(true)";
			case SuspendNonBlocking: return "Suspend(false)";
			case PauseRequest: return "Pause";
			default: return "Resume";
		}
	}

	struct ProtocolCell
	{
		SysThreadMode mode;
		Request request;
		bool loaded;
		SysThreadMode expectedMode;
		std::vector<std::string> expectedCalls;  // after the mode was reached
		// The request throws Exception::CancelEvent in the requesting thread. In the table this
		// goes with a non-blocking suspend of a paused or pausing thread, which ends up paused all
		// the same.
		bool throwsCancel;
	};

	// GoogleTest finds this overload by argument-dependent lookup and uses it to describe the cell
	// in its output.
	void PrintTo(const ProtocolCell& cell, std::ostream* os)
	{
		*os << "mode " << cell.mode << ", " << RequestName(cell.request) << (cell.loaded ? "" : ", plug-ins missing");
	}

	// Must stand above the table: objects in one source file are initialised in order, and the
	// rows copy this one.
	const std::vector<std::string> none;

	// A resume without a thread shows how to read a row. The new thread first parks itself
	// ("Suspend"), then runs "PrepareResume" and "Resume(true)" and ends in Running. With the
	// plug-ins missing it stops after "Suspend" and stays Suspended.
	const ProtocolCell protocolCells[] = {
		{ThreadMode_NoThread, SuspendBlocking, true, ThreadMode_NoThread, none, false},
		{ThreadMode_NoThread, SuspendNonBlocking, true, ThreadMode_NoThread, none, false},
		{ThreadMode_NoThread, PauseRequest, true, ThreadMode_NoThread, none, false},
		{ThreadMode_NoThread, ResumeRequest, true, ThreadMode_Running, {"Suspend", "PrepareResume", "Resume(true)"}, false},
		{ThreadMode_NoThread, ResumeRequest, false, ThreadMode_Suspended, {"Suspend"}, false},

		{ThreadMode_Suspended, SuspendBlocking, true, ThreadMode_Suspended, none, false},
		{ThreadMode_Suspended, SuspendNonBlocking, true, ThreadMode_Suspended, none, false},
		{ThreadMode_Suspended, PauseRequest, true, ThreadMode_Suspended, none, false},
		{ThreadMode_Suspended, ResumeRequest, true, ThreadMode_Running, {"PrepareResume", "Resume(true)"}, false},
		// A resume from a parked thread does not ask for the plug-ins.
		{ThreadMode_Suspended, ResumeRequest, false, ThreadMode_Running, {"PrepareResume", "Resume(true)"}, false},

		{ThreadMode_Paused, SuspendBlocking, true, ThreadMode_Suspended, {"Suspend"}, false},
		{ThreadMode_Paused, SuspendNonBlocking, true, ThreadMode_Paused, none, true},
		{ThreadMode_Paused, PauseRequest, true, ThreadMode_Paused, none, false},
		{ThreadMode_Paused, ResumeRequest, true, ThreadMode_Running, {"PrepareResume", "Resume(false)"}, false},

		{ThreadMode_Running, SuspendBlocking, true, ThreadMode_Suspended, {"Suspend"}, false},
		{ThreadMode_Running, SuspendNonBlocking, true, ThreadMode_Suspended, {"Suspend"}, false},
		{ThreadMode_Running, PauseRequest, true, ThreadMode_Paused, {"Pause"}, false},
		{ThreadMode_Running, ResumeRequest, true, ThreadMode_Running, none, false},

		// The thread is held inside HandleSuspend (not listed: it began before).
		{ThreadMode_Suspending, SuspendBlocking, true, ThreadMode_Suspended, none, false},
		{ThreadMode_Suspending, SuspendNonBlocking, true, ThreadMode_Suspended, none, false},
		{ThreadMode_Suspending, PauseRequest, true, ThreadMode_Suspended, none, false},
		{ThreadMode_Suspending, ResumeRequest, true, ThreadMode_Running, {"PrepareResume", "Resume(true)"}, false},
		{ThreadMode_Suspending, ResumeRequest, false, ThreadMode_Suspended, none, false},

		// The thread is held inside HandlePause. A blocking suspend must still be acknowledged.
		{ThreadMode_Pausing, SuspendBlocking, true, ThreadMode_Suspended, {"Suspend"}, false},
		{ThreadMode_Pausing, SuspendNonBlocking, true, ThreadMode_Paused, none, true},
		{ThreadMode_Pausing, PauseRequest, true, ThreadMode_Paused, none, false},
		{ThreadMode_Pausing, ResumeRequest, true, ThreadMode_Running, {"PrepareResume", "Resume(false)"}, false},
		{ThreadMode_Pausing, ResumeRequest, false, ThreadMode_Paused, none, false},
	};

	class PausableThreadProtocolTest : public testing::TestWithParam<ProtocolCell>
	{
	protected:
		// Sets the flag again even after a failed cell, so the next test can start its thread.
		void TearDown() override { pluginsLoaded.store(true); }
	};

	// Brings the spy into the mode; a thread that requests a pause (which blocks) is returned.
	std::thread ReachMode(SpyThread& spy, SysThreadMode mode)
	{
		// Stays empty, and so not joinable, except for ThreadMode_Pausing.
		std::thread pauser;
		if (mode == ThreadMode_NoThread)
			return pauser;
		spy.Resume();
		// Start-up makes three calls: Suspend, PrepareResume, Resume(true). A gate armed before
		// they are through could catch the start-up's own Suspend instead of the requested one.
		EXPECT_TRUE(Eventually([&] { return spy.Calls().size() == 3; }));
		switch (mode)
		{
			case ThreadMode_Suspended:
				spy.Suspend(true);
				break;
			case ThreadMode_Paused:
				spy.Pause();
				break;
			case ThreadMode_Suspending:
				spy.suspendGate.Arm();
				// Must not block: the gate holds the hook, and only this thread goes on to release
				// it.
				spy.Suspend(false);
				spy.suspendGate.WaitEntered();
				break;
			case ThreadMode_Pausing:
				spy.pauseGate.Arm();
				pauser = std::thread([&spy] { spy.Pause(); });
				spy.pauseGate.WaitEntered();
				break;
			default:
				break;
		}
		// For Suspending and Pausing the hook is still held at this point, so the transitional
		// mode cannot slip away before the check.
		EXPECT_EQ(mode, spy.GetMode());
		return pauser;
	}
}

TEST_P(PausableThreadProtocolTest, RequestGivesModeAndHookCalls)
{
	const ProtocolCell& cell = GetParam();
	Watchdog watchdog(60, "a pausable-thread request");
	SpyThread spy;
	std::thread pauser = ReachMode(spy, cell.mode);
	spy.ClearCalls();
	// Changed only after ReachMode, whose own Resume would otherwise leave the new thread
	// Suspended.
	pluginsLoaded.store(cell.loaded);

	// A plain bool is enough: the requester writes it, and it is read only after the join.
	bool cancelled = false;
	// The request gets its own thread because it may block until a held hook returns, and the
	// gates are opened from this one.
	std::thread requester([&] {
		try
		{
			switch (cell.request)
			{
				case SuspendBlocking: spy.Suspend(true); break;
				case SuspendNonBlocking: spy.Suspend(false); break;
				case PauseRequest: spy.Pause(); break;
				case ResumeRequest: spy.Resume(); break;
			}
		}
		catch (const Exception::CancelEvent&)
		{
			cancelled = true;
		}
	});
	// Let a blocking request reach its wait before the held hook returns.
	std::this_thread::sleep_for(std::chrono::milliseconds(30));
	// Both gates are opened whatever the mode; on an unarmed gate this changes nothing for the
	// hooks.
	spy.suspendGate.Release();
	spy.pauseGate.Release();
	requester.join();

	EXPECT_EQ(cell.throwsCancel, cancelled);
	// A non-blocking request returns before its hooks have run, hence the polling. The size test
	// accepts surplus calls, which the exact comparison after the pause then catches.
	EXPECT_TRUE(Eventually([&] {
		return spy.GetMode() == cell.expectedMode && spy.Calls().size() >= cell.expectedCalls.size();
	})) << "mode " << spy.GetMode();
	// Nothing more follows.
	std::this_thread::sleep_for(std::chrono::milliseconds(20));
	EXPECT_EQ(cell.expectedMode, spy.GetMode());
	EXPECT_EQ(cell.expectedCalls, spy.Calls());

	spy.Cancel(true);
	// Only Pausing cells have a pauser. Destroying a std::thread that is still joinable would
	// terminate the process.
	if (pauser.joinable())
		pauser.join();
}

INSTANTIATE_TEST_SUITE_P(EveryCell, PausableThreadProtocolTest, testing::ValuesIn(protocolCells));

TEST(PausableThreadTest, RequestsOnTheThreadItselfChangeNothing)
{
	Watchdog watchdog(60, "requests on the thread itself");
	SpyThread spy;
	// Set before the first Resume, so that the start-up's own HandleResume already makes the
	// requests.
	spy.requestsOnItself.store(true);
	spy.Resume();
	ASSERT_TRUE(Eventually([&] { return spy.Calls().size() == 3; }));
	// The third call is recorded before the hook makes its requests, so a wrong effect needs this
	// time to show.
	std::this_thread::sleep_for(std::chrono::milliseconds(20));
	EXPECT_EQ(ThreadMode_Running, spy.GetMode());
	EXPECT_EQ((std::vector<std::string>{"Suspend", "PrepareResume", "Resume(true)"}), spy.Calls());
}

TEST(PausableThreadTest, CancelledParkedThreadStartsAgainOnResume)
{
	Watchdog watchdog(60, "cancel and restart");
	SpyThread spy;
	for (int round = 0; round < 3; ++round)
	{
		// Drops the calls of the round before, which ended with a fourth one, "Suspend"; without
		// this the size would never be 3 again.
		spy.ClearCalls();
		spy.Resume();
		ASSERT_TRUE(Eventually([&] { return spy.Calls().size() == 3; })) << "round " << round;
		EXPECT_EQ((std::vector<std::string>{"Suspend", "PrepareResume", "Resume(true)"}), spy.Calls());
		spy.Suspend(true);
		EXPECT_EQ(ThreadMode_Suspended, spy.GetMode());
		spy.Cancel(true);
		EXPECT_EQ(ThreadMode_NoThread, spy.GetMode());
		EXPECT_FALSE(spy.IsRunning());
	}
}

// Several requesters at random; the hooks must alternate as the protocol allows, and the run
// must end (a lost acknowledgement would hang it).
TEST(PausableThreadTest, RandomRequestsFromSeveralThreadsComplete)
{
	Watchdog watchdog(120, "the random requesters");
	SpyThread spy;
	// Each hook now lasts at least 200 microseconds, so requests often meet a thread in Suspending
	// or Pausing.
	spy.hookDelayMicroseconds.store(200);
	spy.Resume();

	std::vector<std::thread> requesters;
	for (int t = 0; t < 4; ++t)
	{
		requesters.emplace_back([&spy, t] {
			// Fixed seeds 1234 to 1237 repeat each thread's sequence of requests, though not how
			// the threads interleave.
			std::mt19937 random(1234 + t);
			for (int i = 0; i < 1500; ++i)
			{
				// Suspend(false) on a paused thread throws CancelEvent, which is a normal outcome
				// here. Leaving the thread function with it would terminate the process.
				try
				{
					switch (random() % 4)
					{
						case 0: spy.Suspend(true); break;
						case 1: spy.Suspend(false); break;
						case 2: spy.Pause(); break;
						default: spy.Resume(); break;
					}
				}
				catch (const Exception::CancelEvent&)
				{
				}
			}
		});
	}
	for (std::thread& requester : requesters)
		requester.join();

	// The random part may end suspended or paused; this brings the thread to a known mode.
	spy.Resume();
	ASSERT_TRUE(Eventually([&] { return spy.GetMode() == ThreadMode_Running; }))
		<< "mode " << spy.GetMode() << ", last call " << spy.Calls().back();
	std::this_thread::sleep_for(std::chrono::milliseconds(20));

	// After a suspend only a resume from suspension; after a pause a resume or a suspend.
	std::string last = "Resume(true)";
	for (const std::string& call : spy.Calls())
	{
		// Comes before both kinds of resume, so it says nothing about the order and leaves last
		// alone. For example Pause, PrepareResume, Resume(false) is checked as Pause followed by
		// Resume(false).
		if (call == "PrepareResume")
			continue;
		if (last == "Suspend")
			EXPECT_EQ("Resume(true)", call);
		else if (last == "Pause")
			EXPECT_TRUE(call == "Resume(false)" || call == "Suspend") << call;
		else
			EXPECT_TRUE(call == "Suspend" || call == "Pause") << call << " after " << last;
		last = call;
	}
	EXPECT_EQ(ThreadMode_Running, spy.GetMode());
}

// The GS window title's two meters: the frame rate over the ring of vsync stamps under an
// injected clock, reset by the core thread's status events, and the CPU shares of real threads
// measured from their CPU clocks.
#include "GuiHarness.h"

#include "gui/AppEventSources.h"
#include "gui/CpuUsageMeter.h"
#include "gui/FramerateMeter.h"

#include "Utilities/HostThreads.h"
#include "Utilities/HostTimer.h"

#include "Watchdog.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace
{
	// The injected clock: each frame moves it by step ticks.
	s64 clockNow = 0;
	s64 InjectedClock() { return clockNow; }

	// Ticks per frame of a 60 Hz feed in the host's 10 MHz ticks, in whole ticks.
	const s64 frame60 = 10000000 / 60;

	void FeedFrames(FramerateMeter& meter, int frames, s64 step)
	{
		for (int i = 0; i < frames; i++)
		{
			clockNow += step;
			meter.RecordFrame();
		}
	}
}

TEST(FramerateMeterTest, ReadsZeroForThirtyTwoFramesThenTheAverageOverTheRing)
{
	clockNow = 5000;
	FramerateMeter meter(InjectedClock);
	for (int i = 0; i < 31; i++)
	{
		FeedFrames(meter, 1, frame60);
		EXPECT_EQ(0.0, meter.Measured()) << "frame " << i + 1;
	}
	// Frame 32: 32 intervals from the reset stamp, 166666 ticks each.
	FeedFrames(meter, 1, frame60);
	EXPECT_DOUBLE_EQ(10000000.0 / 166666, meter.Measured());
	EXPECT_NEAR(60.0, meter.Measured(), 0.001);
	// Long past the ring: 63 intervals between the oldest stamp and the newest.
	FeedFrames(meter, 200, frame60);
	EXPECT_DOUBLE_EQ(10000000.0 / 166666, meter.Measured());
	// Half the ring at 30 Hz: (31 x 166666 + 32 x 333332) / 63 = 251321 whole ticks a frame.
	FeedFrames(meter, 32, 2 * frame60);
	EXPECT_DOUBLE_EQ(10000000.0 / 251321, meter.Measured());
}

TEST(FramerateMeterTest, StartedResetAndStoppedResetTheApplicationsMeterResumedDoesNot)
{
	struct Case
	{
		CoreThreadEvent event;
		bool resets;
	};
	const Case cases[] = {{CoreThread_Started, true}, {CoreThread_Resumed, false}, {CoreThread_Suspended, false},
		{CoreThread_Reset, true}, {CoreThread_Stopped, true}};
	FramerateMeter& meter = AppFramerateMeter();
	meter.SetCounter(InjectedClock);
	for (const Case& c : cases)
	{
		meter.Reset();
		FeedFrames(meter, 40, frame60);
		ASSERT_NEAR(60.0, MeasuredFramerate(), 0.001);
		DispatchCoreThreadEvent(c.event);
		EXPECT_EQ(c.resets, MeasuredFramerate() == 0.0) << "event " << c.event;
	}
	meter.SetCounter(nullptr);
}

namespace
{
	// A thread that alternates 10 ms of its own processor time with 10 ms of sleep, until told to
	// stop or to rest (sleep only). Its clock counts both, so however often a loaded machine
	// preempts the spin, the thread is busy half of the time on that clock.
	class HalfBusyThread
	{
	public:
		HalfBusyThread()
			: thread([this] { Run(); })
		{
			while (!id.load())
				std::this_thread::yield();
		}
		~HalfBusyThread()
		{
			stop = true;
			thread.join();
		}

		u32 Id() const { return id.load(); }
		s64 Clock() const { return clock.load(); }
		std::atomic<bool> resting{false};

	private:
		void Run()
		{
			const s64 slice = 100000; // 10 ms in 100-ns ticks
			s64 base = 0;
			id = HostThreadId();
			while (!stop)
			{
				if (!resting)
				{
					const s64 start = static_cast<s64>(HostCurrentThreadCpuTime());
					for (s64 used = 0; used < slice; used = static_cast<s64>(HostCurrentThreadCpuTime()) - start)
						clock = base + used;
					base += slice;
				}
				std::this_thread::sleep_for(std::chrono::milliseconds(10));
				base += slice;
				clock = base;
			}
		}

		std::atomic<u32> id{0};
		std::atomic<s64> clock{0};
		std::atomic<bool> stop{false};
		std::thread thread;
	};

	ThreadTimeSources SourcesFor(const HalfBusyThread& busy)
	{
		ThreadTimeSources sources = DefaultThreadTimeSources();
		const u32 id = busy.Id();
		sources.eeThread = [id] { return id; };
		sources.counter = [&busy] { return busy.Clock(); };
		return sources;
	}

	void UpdateThreeTimes(ThreadTimeSampler& sampler)
	{
		for (int i = 0; i < 3; i++)
		{
			PumpFor(100);
			sampler.Update();
		}
	}
}

TEST(CpuUsageMeterTest, AThreadBusyHalfTheTimeShowsAboutFifty)
{
	Watchdog watchdog(30, "CPU usage");
	HalfBusyThread busy;
	ThreadTimeSampler sampler(SourcesFor(busy));
	EXPECT_TRUE(sampler.IsAvailable());
	UpdateThreeTimes(sampler);
	// The window's edges fall anywhere in a 20 ms cycle: about one cycle of error in fifteen.
	EXPECT_NEAR(50, sampler.EePercent(), 8);
}

TEST(CpuUsageMeterTest, TheCoreThreadReadsZeroBeforeItStarts)
{
	CpuUsageMeter meter;
	for (int i = 0; i < 3; i++)
	{
		PumpFor(50);
		meter.Update();
	}
	EXPECT_EQ(0, meter.EePercent());
	EXPECT_EQ(0, meter.GsPercent());
}

TEST(CpuUsageMeterTest, AResumeRefillsTheSamplesSoTheFiguresCoverOnlyTheTimeAfterIt)
{
	Watchdog watchdog(30, "CPU usage");
	HalfBusyThread busy;
	ThreadTimeSampler sampler(SourcesFor(busy));
	UpdateThreeTimes(sampler);
	ASSERT_NEAR(50, sampler.EePercent(), 8);
	busy.resting = true;
	PumpFor(30);
	DispatchCoreThreadEvent(CoreThread_Resumed);
	PumpFor(100);
	sampler.Update();
	// Without the refill the oldest sample would still hold the busy time.
	EXPECT_EQ(0, sampler.EePercent());
}

TEST(CpuUsageMeterTest, AnUpdateWithNoTimeElapsedKeepsTheFigures)
{
	Watchdog watchdog(30, "CPU usage");
	HalfBusyThread busy;
	static s64 frozen;
	frozen = HostTicks();
	ThreadTimeSources sources = SourcesFor(busy);
	sources.counter = [] { return frozen; };
	ThreadTimeSampler sampler(sources);
	for (int i = 0; i < 3; i++)
	{
		PumpFor(100);
		frozen += 1000000; // 100 ms of ticks
		sampler.Update();
	}
	// The ring reaches back three updates: after two on a clock that stands still the oldest
	// sample is the last one that moved it; from then on no time has elapsed.
	sampler.Update();
	sampler.Update();
	const int before = sampler.EePercent();
	ASSERT_GT(before, 0);
	for (int i = 0; i < 2; i++)
		sampler.Update();
	EXPECT_EQ(before, sampler.EePercent());
}

// The CPU-usage meter (see CpuUsageMeter.h).
#include "CpuUsageMeter.h"

#include "System/CoreThread.h"
#include "ee/GsThread.h"
#include "Utilities/HostThreads.h"
#include "Utilities/HostTimer.h"

ThreadTimeSources DefaultThreadTimeSources()
{
	return {[] { return coreThread.GetThreadId(); }, [] { return mtgsThread.GetThreadId(); }, [] { return HostTicks(); }};
}

ThreadTimeSampler::ThreadTimeSampler(ThreadTimeSources sources)
	: sources(std::move(sources))
{
	FillSamples();
}

ThreadTimeSample ThreadTimeSampler::Sample() const
{
	ThreadTimeSample s;
	// A thread without an id, or one that has ended, reads 0.
	HostThreadCpuTime(sources.eeThread(), s.ee);
	HostThreadCpuTime(sources.gsThread(), s.gs);
	s.ui = HostCurrentThreadCpuTime();
	s.counter = static_cast<u64>(sources.counter());
	return s;
}

void ThreadTimeSampler::FillSamples()
{
	const ThreadTimeSample s = Sample();
	for (ThreadTimeSample& slot : samples)
		slot = s;
}

void ThreadTimeSampler::Update()
{
	const ThreadTimeSample now = Sample();
	samples[next] = now;
	next = (next + 1) % 4;
	const ThreadTimeSample& oldest = samples[next];
	const u64 elapsed = (now.counter - oldest.counter) * 10000000u / HostTickFrequencyGet();
	// No whole 100-ns unit since the oldest sample: the figures stay as they were.
	if (elapsed == 0)
		return;
	// A thread that ended (and so reads 0) shows 0, not a wrapped difference.
	auto percent = [elapsed](u64 newer, u64 older) { return newer < older ? 0 : static_cast<int>((newer - older) * 100 / elapsed); };
	eePercent = percent(now.ee, oldest.ee);
	gsPercent = percent(now.gs, oldest.gs);
	uiPercent = percent(now.ui, oldest.ui);
}

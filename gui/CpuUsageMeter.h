// The CPU-usage meter of the GS window's title: the shares of processor time the EE core
// thread, the GS thread and the GUI thread used over the last three updates.
#pragma once

#include "AppEventSources.h"
#include "Utilities/Types.h"

#include <functional>
#include <memory>

class CpuUsageSource
{
public:
	virtual ~CpuUsageSource() = default;
	virtual bool IsAvailable() const = 0;
	// Takes a new sample and recomputes the figures.
	virtual void Update() = 0;
	virtual int EePercent() const = 0;
	virtual int GsPercent() const = 0;
	virtual int UiPercent() const = 0;
};

// Processor times in 100-ns units and the host tick counter when they were read.
struct ThreadTimeSample
{
	u64 ee = 0;
	u64 gs = 0;
	u64 ui = 0;
	u64 counter = 0;
};

// Where the sampler reads: the kernel ids of the threads the EE and GS figures stand for (0
// while a thread has not started) and the tick counter. The defaults are the core thread, the
// GS thread and the host's ticks.
struct ThreadTimeSources
{
	std::function<u32()> eeThread;
	std::function<u32()> gsThread;
	std::function<s64()> counter;
};
ThreadTimeSources DefaultThreadTimeSources();

class ThreadTimeSampler : public CpuUsageSource, public IEventListener_CoreThreadEvents
{
public:
	explicit ThreadTimeSampler(ThreadTimeSources sources = DefaultThreadTimeSources());

	bool IsAvailable() const override { return true; }
	void Update() override;
	int EePercent() const override { return eePercent; }
	int GsPercent() const override { return gsPercent; }
	int UiPercent() const override { return uiPercent; }

protected:
	// The next figures cover only the time after a resume.
	void OnCoreThreadResumed() override { FillSamples(); }

private:
	ThreadTimeSample Sample() const;
	void FillSamples();

	ThreadTimeSources sources;
	ThreadTimeSample samples[4];
	int next = 0;
	int eePercent = 0, gsPercent = 0, uiPercent = 0;
};

class CpuUsageMeter : public CpuUsageSource
{
public:
	CpuUsageMeter() : sampler(new ThreadTimeSampler) {}

	bool IsAvailable() const override { return sampler->IsAvailable(); }
	void Update() override { sampler->Update(); }
	int EePercent() const override { return sampler->EePercent(); }
	int GsPercent() const override { return sampler->GsPercent(); }
	int UiPercent() const override { return sampler->UiPercent(); }

private:
	std::unique_ptr<ThreadTimeSampler> sampler;
};

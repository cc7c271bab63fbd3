// The frame-rate meter (see FramerateMeter.h).
#include "FramerateMeter.h"

#include "Utilities/HostTimer.h"

FramerateMeter::FramerateMeter(Counter counter)
	: counter(counter ? counter : HostTicks)
{
	Reset();
}

void FramerateMeter::SetCounter(Counter source)
{
	counter = source ? source : HostTicks;
}

void FramerateMeter::Reset()
{
	const s64 now = counter();
	for (s64& stamp : stamps)
		stamp = now;
	index = 0;
	pendingFrames = 64;
}

void FramerateMeter::RecordFrame()
{
	index = (index + 1) % 64;
	stamps[index] = counter();
	if (pendingFrames > 1)
		--pendingFrames;
}

double FramerateMeter::Measured() const
{
	if (pendingFrames > 32)
		return 0;
	// From the oldest stamp in the ring to the newest.
	const s64 ticks = stamps[index] - stamps[(index + 1) % 64];
	const s64 perFrame = ticks / (64 - pendingFrames);
	// Frames stamped within one tick of each other give no rate.
	if (perFrame <= 0)
		return 0;
	return static_cast<double>(HostTickFrequencyGet()) / static_cast<double>(perFrame);
}

FramerateMeter& AppFramerateMeter()
{
	static FramerateMeter meter;
	return meter;
}

void ResetFrameTimeMonitor()
{
	AppFramerateMeter().Reset();
}

double MeasuredFramerate()
{
	return AppFramerateMeter().Measured();
}

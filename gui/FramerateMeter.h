// The frame-rate meter: the host tick of each of the last 64 logical vsyncs, from which the GS
// window's title shows the measured frames per second.
#pragma once

#include "Utilities/Types.h"

class FramerateMeter
{
public:
	typedef s64 (*Counter)();
	// counter: the tick source (the host's ticks unless a test injects a clock).
	explicit FramerateMeter(Counter counter = nullptr);
	// Takes another tick source (null: the host's); the stamps stay.
	void SetCounter(Counter source);

	// Every stamp becomes now; the next 32 frames read 0.
	void Reset();
	void RecordFrame();
	// Frames per second over the ring; 0 until 32 frames have been seen since the reset.
	double Measured() const;

private:
	Counter counter;
	s64 stamps[64];
	int index = 0;
	int pendingFrames = 64;
};

// The application's meter (GUI thread only): recorded at every logical vsync, reset by the core
// thread's Started, Reset and Stopped events.
FramerateMeter& AppFramerateMeter();
void ResetFrameTimeMonitor();
double MeasuredFramerate();

// The window in which the FPU and VU interpreters do their host float arithmetic. The core
// thread runs with the configured SSE control word (round toward zero, flush-to-zero and
// denormals-are-zero by default), but the guest units round to nearest with gradual underflow,
// so the arithmetic runs under a control word of its own, restored when the window closes.
#pragma once

#include "Utilities/Types.h"

static const u32 HostNearestMxcsr = 0x1f80;

// Open it once per instruction around all of that instruction's arithmetic.
class HostNearestWindow
{
public:
	HostNearestWindow() : HostNearestWindow(true) {}
	// With `open` false the caller already holds a window and the control word is left alone.
	explicit HostNearestWindow(bool open) : open(open)
	{
		if (open)
			asm volatile("stmxcsr %0\n\tldmxcsr %1" : "=m"(saved) : "m"(HostNearestMxcsr) : "memory");
	}
	~HostNearestWindow()
	{
		if (open)
			asm volatile("ldmxcsr %0" : : "m"(saved) : "memory");
	}
	HostNearestWindow(const HostNearestWindow&) = delete;
	HostNearestWindow& operator=(const HostNearestWindow&) = delete;

private:
	u32 saved = 0;
	bool open;
};

// Every operand that enters a window and every result that leaves it passes through here: the
// empty asm tells the compiler the value changes at that point, and the compiler keeps volatile
// asm statements in order, so no part of the arithmetic can move out of the window.
template <typename T>
inline T hostPin(T value)
{
	asm volatile("" : "+rm"(value));
	return value;
}

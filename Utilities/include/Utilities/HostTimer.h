// The host's high-resolution tick counter, used by the frame limiter and the CPU speed check.
#pragma once

#include <cstdint>

// Ticks per second: a 10 MHz tick keeps the frame limiter's products (ticks x 500 and the
// like) far from 64-bit overflow while still resolving 0.1 microseconds.
const uint64_t hostTickRate = 10000000;

// Stores the tick frequency for HostTickFrequencyGet.
void HostTickFrequency();
uint64_t HostTickFrequencyGet();

// The current tick count of the monotonic clock.
int64_t HostTicks();

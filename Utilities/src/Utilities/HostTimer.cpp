// The host tick counter over CLOCK_MONOTONIC, scaled to hostTickRate.
#include "Utilities/HostTimer.h"

#include <ctime>

namespace
{

// Set once at start-up, before any reader. Already valid before that, so that an early
// reader cannot divide by zero.
uint64_t hostTickFrequency = hostTickRate;

} // namespace

void HostTickFrequency()
{
	hostTickFrequency = hostTickRate;
}

uint64_t HostTickFrequencyGet()
{
	return hostTickFrequency;
}

int64_t HostTicks()
{
	timespec now;
	clock_gettime(CLOCK_MONOTONIC, &now);
	return static_cast<int64_t>(now.tv_sec) * static_cast<int64_t>(hostTickRate) + now.tv_nsec / (1000000000 / static_cast<long>(hostTickRate));
}

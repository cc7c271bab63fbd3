// The host tick counter: monotonic, and at its stated rate against the C++ steady clock.
#include "Utilities/HostTimer.h"

#include <chrono>
#include <gtest/gtest.h>
#include <thread>

TEST(HostTimerTest, TicksAtTheStoredFrequency)
{
	HostTickFrequency();
	const uint64_t frequency = HostTickFrequencyGet();
	ASSERT_EQ(frequency, 10000000u);

	const auto clockStart = std::chrono::steady_clock::now();
	const int64_t start = HostTicks();
	std::this_thread::sleep_for(std::chrono::milliseconds(50));
	const int64_t end = HostTicks();
	const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - clockStart).count();

	ASSERT_GT(end, start);
	const double measured = static_cast<double>(end - start) / static_cast<double>(frequency);
	// The tick interval lies inside the clock's wider interval.
	EXPECT_GE(measured, 0.049);
	EXPECT_LE(measured, elapsed + 0.001);
}

// superVU against the VU interpreters: seeded random programs of every branch kind, counted
// loops, the integer instructions, NOP uppers and I, M, D and T bits on both units.
#include "SuperVuHarness.h"

#include "Watchdog.h"

#include <gtest/gtest.h>

namespace
{
	class SuperVuHarnessTest : public testing::Test
	{
	protected:
		SuperVuMachine machine;
	};

	template <int Unit>
	void randomPrograms(u32 count)
	{
		const u32 mismatches = recCompareSeeds<SuperVuEngines<Unit>>(1, count, 3, recRandomCase<SuperVuEngines<Unit>>,
			[](const std::string& report) { ADD_FAILURE() << report; });
		EXPECT_EQ(0u, mismatches);
	}
}

TEST_F(SuperVuHarnessTest, RandomProgramsGiveTheInterpretersResultsOnVu0)
{
	Watchdog watchdog(120, "superVU0 random programs");
	randomPrograms<0>(3000);
}

TEST_F(SuperVuHarnessTest, RandomProgramsGiveTheInterpretersResultsOnVu1)
{
	Watchdog watchdog(120, "superVU1 random programs");
	randomPrograms<1>(3000);
}

// microVU against the VU interpreters: seeded random programs over every translated family on
// both units (see MicroVuHarness.h for what the programs leave out by design).
#include "MicroVuHarness.h"

#include "Watchdog.h"

#include <gtest/gtest.h>

namespace
{
	class MicroVuHarnessTest : public testing::Test
	{
	protected:
		MicroVuMachine machine;
	};

	template <int Unit>
	void randomPrograms(u32 count)
	{
		recCompareSeeds<MicroVuEngines<Unit>>(1, count, 3, recRandomCase<MicroVuEngines<Unit>>,
			[](const std::string& report) { ADD_FAILURE() << report; });
	}
}

TEST_F(MicroVuHarnessTest, RandomProgramsGiveTheInterpretersResultsOnVu0)
{
	Watchdog watchdog(120, "microVU0 random programs");
	randomPrograms<0>(3000);
}

TEST_F(MicroVuHarnessTest, RandomProgramsGiveTheInterpretersResultsOnVu1)
{
	Watchdog watchdog(120, "microVU1 random programs");
	randomPrograms<1>(3000);
}

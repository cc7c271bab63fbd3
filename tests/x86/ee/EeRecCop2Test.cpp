// The COP2 macro-mode recompiler against the COP2 interpreter: random COP2 blocks mixed with the
// other families, and the cases worked by hand.
//
// Differences by design, which the COP2 blocks leave out (EeRecCop2Blocks.h names the draw's
// rules): O and U and status bits 6-11 (a case that raises O or U is not compared); CFC2 of
// VI1-15 holding bit 31 (zero-extended, the interpreter sign-extends); CTC2 to R (ORed with 1.0);
// CTC2 to CMSAR1 while VU1 runs (waits and starts, the interpreter ignores it); the interlock
// bit and CTC2's short VU0 run while VU0 runs (timing); the "Cop2 bad opcode" line (undefined
// words are not drawn).
#include "EeRecCop2Blocks.h"
#include "EeRecHarness.h"
#include "MipsEncode.h"
#include "Watchdog.h"

#include <gtest/gtest.h>

namespace
{
	using namespace MipsEncode;

	class EeRecCop2Test : public ::testing::Test
	{
	protected:
		EeRecMachine machine;
	};

	std::vector<u32> cop2Case(std::mt19937& rng, EeRecSnapshot& start)
	{
		eeRecRandomCop2Snapshot(rng, start);
		return eeRecRandomCop2Block(rng, 4 + static_cast<int>(rng() % 40));
	}
}

TEST_F(EeRecCop2Test, SeededRandomBlocksMatchTheInterpreter)
{
	Watchdog watchdog(120, "COP2 random blocks");
	recCompareSeeds<EeRecEngines>(1, 3000, 3, cop2Case, [](const std::string& report) { ADD_FAILURE() << report; });
}

// The fuzz command of the recompiler-versus-interpreter harness: seeded random blocks (10^6
// by default, from seed 1 or the one given) run under both engines; every mismatch is
// printed with its seed, block and registers. Exits 1 when any block disagreed.
#include "EeRecHarness.h"

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv)
{
	const u32 count = argc > 1 ? static_cast<u32>(std::strtoul(argv[1], nullptr, 0)) : 1000000u;
	const u32 first = argc > 2 ? static_cast<u32>(std::strtoul(argv[2], nullptr, 0)) : 1u;
	EeRecMachine machine;
	u32 mismatches = 0;
	for (u32 seed = first; seed < first + count; seed++)
	{
		std::mt19937 rng(seed);
		EeRecSnapshot start;
		eeRecRandomSnapshot(rng, start);
		const std::vector<u32> block = eeRecRandomBlock(rng, 4 + static_cast<int>(rng() % 40));
		const std::string report = eeRecCompareBlock(block, start, seed);
		if (!report.empty())
		{
			std::printf("%s\n", report.c_str());
			mismatches++;
		}
	}
	std::printf("%u blocks, %u mismatches\n", count, mismatches);
	return mismatches ? 1 : 0;
}

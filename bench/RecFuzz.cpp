// The fuzz command of the recompiler-versus-interpreter harnesses: seeded random blocks (10^6
// by default, from seed 1 or the one given) run under both engines; every mismatch is
// printed with its seed, block and registers. Exits 1 when any block disagreed. Built twice:
// eeRecFuzz for the EE, iopRecFuzz (ORVEX_FUZZ_IOP) for the IOP.
#ifdef ORVEX_FUZZ_IOP
#include "IopRecHarness.h"
#else
#include "EeRecHarness.h"
#endif

#include <cstdio>
#include <cstdlib>

namespace
{
#ifdef ORVEX_FUZZ_IOP
	using Machine = IopRecMachine;
	std::string compareRandomBlock(std::mt19937& rng, u32 seed)
	{
		IopRecSnapshot start;
		iopRecRandomSnapshot(rng, start);
		const std::vector<u32> block = iopRecRandomBlock(rng, 4 + static_cast<int>(rng() % 40));
		return iopRecCompareBlock(block, start, seed);
	}
#else
	using Machine = EeRecMachine;
	std::string compareRandomBlock(std::mt19937& rng, u32 seed)
	{
		EeRecSnapshot start;
		eeRecRandomSnapshot(rng, start);
		const std::vector<u32> block = eeRecRandomBlock(rng, 4 + static_cast<int>(rng() % 40));
		return eeRecCompareBlock(block, start, seed);
	}
#endif
}

int main(int argc, char** argv)
{
	const u32 count = argc > 1 ? static_cast<u32>(std::strtoul(argv[1], nullptr, 0)) : 1000000u;
	const u32 first = argc > 2 ? static_cast<u32>(std::strtoul(argv[2], nullptr, 0)) : 1u;
	Machine machine;
	u32 mismatches = 0;
	for (u32 seed = first; seed < first + count; seed++)
	{
		std::mt19937 rng(seed);
		const std::string report = compareRandomBlock(rng, seed);
		if (!report.empty())
		{
			std::printf("%s\n", report.c_str());
			mismatches++;
		}
	}
	std::printf("%u blocks, %u mismatches\n", count, mismatches);
	return mismatches ? 1 : 0;
}

// The fuzz command of the recompiler-versus-interpreter harnesses: seeded random blocks (10^6
// by default, from seed 1 or the one given) run under both engines; every mismatch is
// printed with its seed, block and registers. Each processor's command instantiates it with
// its harness's steps (see RecHarnessCommon.h) and may add workloads of its own.
#pragma once

#include "RecHarnessCommon.h"

#include <cstdio>
#include <cstdlib>

// Prints each report of the seeded blocks that makeBlock draws and the count line, headed by
// label; returns the mismatches.
template <typename Engines, typename MakeBlock>
u32 recFuzzBlocks(const char* label, u32 count, u32 first, MakeBlock makeBlock)
{
	const u32 mismatches = recCompareSeeds<Engines>(first, count, ~0u, makeBlock,
		[](const std::string& report) { std::printf("%s\n", report.c_str()); });
	std::printf("%s%u blocks, %u mismatches\n", label, count, mismatches);
	return mismatches;
}

// argv[1]: the count, argv[2]: the first seed. The blocks come from makeBlock (recRandomCase
// by default); extra(count, first) runs the processor's own workloads after them and returns
// their mismatches. Exits 1 when any disagreed.
template <typename Engines, typename Machine, typename MakeBlock, typename Extra>
int recFuzzMain(int argc, char** argv, MakeBlock makeBlock, Extra extra)
{
	const u32 count = argc > 1 ? static_cast<u32>(std::strtoul(argv[1], nullptr, 0)) : 1000000u;
	const u32 first = argc > 2 ? static_cast<u32>(std::strtoul(argv[2], nullptr, 0)) : 1u;
	Machine machine;
	u32 mismatches = recFuzzBlocks<Engines>("", count, first, makeBlock);
	mismatches += extra(count, first);
	return mismatches ? 1 : 0;
}

template <typename Engines, typename Machine, typename Extra>
int recFuzzMain(int argc, char** argv, Extra extra)
{
	return recFuzzMain<Engines, Machine>(argc, argv, recRandomCase<Engines>, extra);
}

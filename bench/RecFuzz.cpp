// The fuzz command of the recompiler-versus-interpreter harnesses: seeded random blocks (10^6
// by default, from seed 1 or the one given) run under both engines; every mismatch is
// printed with its seed, block and registers. Exits 1 when any block disagreed. Built twice:
// eeRecFuzz for the EE (with its FPU and MMI blocks), iopRecFuzz (ORVEX_FUZZ_IOP) for the IOP.
#ifdef ORVEX_FUZZ_IOP
#include "IopRecHarness.h"
#else
#include "EeRecFpuBlocks.h"
#include "EeRecHarness.h"

#include "x86/ee/EeRecCore.h"
#include "x86/ee/RecFpu.h"

#include "System/EmuConfig.h"
#include "emitter/HostCpu.h"

#include <xmmintrin.h>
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

#ifndef ORVEX_FUZZ_IOP
// MMI blocks (a quarter of the count) under each host feature set in turn: the bits cleared,
// the recompiler reset. Returns the mismatches.
static u32 fuzzMmiBlocks(u32 count, u32 first)
{
	const struct
	{
		const char* name;
		u32 cleared;
	} sets[] = {{"SSE2 only", HostCpu_SSSE3 | HostCpu_SSE41}, {"SSSE3", HostCpu_SSE41}, {"SSE4.1", 0}};
	const u32 hostBits = hostCpu.FeatureBits;
	u32 mismatches = 0;
	for (const auto& set : sets)
	{
		hostCpu.FeatureBits = hostBits & ~set.cleared;
		eeRecJustReset = 0;
		eeRecReset();
		u32 setMismatches = 0;
		for (u32 seed = first; seed < first + count; seed++)
		{
			std::mt19937 rng(seed);
			EeRecSnapshot start;
			eeRecRandomSnapshot(rng, start);
			const std::vector<u32> block = eeRecRandomMmiBlock(rng, 4 + static_cast<int>(rng() % 40));
			const std::string report = eeRecCompareBlock(block, start, seed);
			if (!report.empty())
			{
				std::printf("%s\n", report.c_str());
				setMismatches++;
			}
		}
		std::printf("MMI blocks, %s: %u blocks, %u mismatches\n", set.name, count, setMismatches);
		mismatches += setMismatches;
	}
	hostCpu.FeatureBits = hostBits;
	eeRecJustReset = 0;
	eeRecReset();
	return mismatches;
}

// FPU blocks (a quarter of the count) inside the domain where the two float models agree
// (MXCSR at Nearest without FTZ/DAZ), under each clamp setting and both generator sets.
// Returns the mismatches.
static u32 fuzzFpuBlocks(u32 count, u32 first)
{
	eeFpuMxcsr = 0x1F80;
	_mm_setcsr(eeFpuMxcsr);
	const u32 fpuConfigs[][3] = {{1, 0, 0}, {1, 1, 0}, {0, 0, 0}, {1, 1, 1}};
	u32 fpuMismatches = 0;
	for (const u32* config : fpuConfigs)
	{
		emuConfig.cpu.recompiler.Set(config[0], Rec_fpuOverflow);
		emuConfig.cpu.recompiler.Set(config[1], Rec_fpuExtraOverflow);
		emuConfig.cpu.recompiler.Set(config[2], Rec_fpuFullMode);
		eeRecJustReset = 0;
		eeRecReset();
		for (u32 seed = first; seed < first + count; seed++)
		{
			std::mt19937 rng(seed);
			EeRecSnapshot start;
			eeRecRandomFpuSnapshot(rng, start);
			const std::vector<u32> block = eeRecRandomFpuBlock(rng, 4 + static_cast<int>(rng() % 40), config[2] != 0);
			const std::string report = eeRecCompareBlock(block, start, seed);
			if (!report.empty())
			{
				std::printf("FPU config %u%u%u: %s\n", config[0], config[1], config[2], report.c_str());
				fpuMismatches++;
			}
		}
	}
	std::printf("%u FPU blocks, %u mismatches\n", 4 * count, fpuMismatches);
	return fpuMismatches;
}

#endif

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
#ifndef ORVEX_FUZZ_IOP
	mismatches += fuzzFpuBlocks(count / 4, first);
	mismatches += fuzzMmiBlocks(count / 4, first);
#endif
	return mismatches ? 1 : 0;
}

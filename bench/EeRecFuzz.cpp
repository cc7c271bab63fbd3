// eeRecFuzz: the harness's seeded random blocks under the EE interpreter and recompiler, then its
// FPU and MMI blocks (a quarter of the count each) under every setting they depend on, and its
// COP2 blocks (the whole count).
#include "EeRecCop2Blocks.h"
#include "EeRecFpuBlocks.h"
#include "EeRecHarness.h"
#include "RecFuzz.h"

#include "x86/ee/EeRecCore.h"
#include "x86/ee/RecFpu.h"

#include "System/EmuConfig.h"
#include "emitter/HostCpu.h"

#include <xmmintrin.h>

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
		const std::string label = std::string("MMI blocks, ") + set.name + ": ";
		mismatches += recFuzzBlocks<EeRecEngines>(label.c_str(), count, first, [](std::mt19937& rng, EeRecSnapshot& start) {
			eeRecRandomSnapshot(rng, start);
			return eeRecRandomMmiBlock(rng, 4 + static_cast<int>(rng() % 40));
		});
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
		const bool fullMode = config[2] != 0;
		char label[32];
		std::snprintf(label, sizeof(label), "FPU config %u%u%u: ", config[0], config[1], config[2]);
		fpuMismatches += recFuzzBlocks<EeRecEngines>(label, count, first, [fullMode](std::mt19937& rng, EeRecSnapshot& start) {
			eeRecRandomFpuSnapshot(rng, start);
			return eeRecRandomFpuBlock(rng, 4 + static_cast<int>(rng() % 40), fullMode);
		});
	}
	std::printf("%u FPU blocks, %u mismatches\n", 4 * count, fpuMismatches);
	return fpuMismatches;
}

// COP2 blocks, at Nearest as the interpreter's macro arithmetic rounds. Returns the mismatches.
static u32 fuzzCop2Blocks(u32 count, u32 first)
{
	eeFpuMxcsr = 0x1F80;
	_mm_setcsr(eeFpuMxcsr);
	eeRecVuCasesLeftOut = 0;
	const u32 mismatches = recFuzzBlocks<EeRecEngines>("COP2 blocks: ", count, first, [](std::mt19937& rng, EeRecSnapshot& start) {
		eeRecRandomCop2Snapshot(rng, start);
		return eeRecRandomCop2Block(rng, 4 + static_cast<int>(rng() % 40));
	});
	std::printf("COP2 blocks whose VU0 state was not compared (O or U raised): %u\n", eeRecVuCasesLeftOut);
	return mismatches;
}

int main(int argc, char** argv)
{
	return recFuzzMain<EeRecEngines, EeRecMachine>(argc, argv,
		[](u32 count, u32 first) {
			const u32 fpuMismatches = fuzzFpuBlocks(count / 4, first);
			const u32 mmiMismatches = fuzzMmiBlocks(count / 4, first);
			return fpuMismatches + mmiMismatches + fuzzCop2Blocks(count, first);
		});
}

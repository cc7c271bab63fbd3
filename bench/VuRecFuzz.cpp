// vuRecFuzz: the microVU harness's seeded random programs under the VU interpreters and microVU,
// VU0 then VU1, with no resets between them, so the program store's bound and full code caches
// are met too.
#include "MicroVuHarness.h"
#include "RecFuzz.h"

int main(int argc, char** argv)
{
	return recFuzzMain<MicroVuEngines<0>, MicroVuMachine>(argc, argv, [](u32 count, u32 first) {
		return recFuzzBlocks<MicroVuEngines<1>>("VU1: ", count, first, recRandomCase<MicroVuEngines<1>>);
	});
}

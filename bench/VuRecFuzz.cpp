// vuRecFuzz: the microVU harness's seeded random programs under the VU interpreters and microVU,
// VU0 then VU1, with no resets between them, so the program store's bound and full code caches
// are met too. Half the cases are of the float domain; those that leave it are counted apart.
// Then the superVU harness's programs under the interpreters and superVU, VU0 then VU1, the
// uppers drawn in the float domain as well.
#include "MicroVuHarness.h"
#include "RecFuzz.h"
#include "SuperVuHarness.h"

int main(int argc, char** argv)
{
	return recFuzzMain<MicroVuEngines<0>, MicroVuMachine>(argc, argv, MicroVuEngines<0>::RandomCase,
		[](u32 count, u32 first) {
			u32 mismatches = recFuzzBlocks<MicroVuEngines<1>>("VU1: ", count, first, MicroVuEngines<1>::RandomCase);
			std::printf("%u cases left the float domain (not compared)\n", mVUharnessOutOfDomain());
			SuperVuMachine superVu;
			const u32 outOfDomain = mVUharnessOutOfDomain();
			mismatches += recFuzzBlocks<SuperVuEngines<0>>("superVU0: ", count, first, SuperVuEngines<0>::RandomCase);
			mismatches += recFuzzBlocks<SuperVuEngines<1>>("superVU1: ", count, first, SuperVuEngines<1>::RandomCase);
			std::printf("superVU: %u cases left the float domain, %u differed after a -0 result (not compared)\n",
				mVUharnessOutOfDomain() - outOfDomain, svuHarnessMinusZeroCases());
			return mismatches;
		});
}

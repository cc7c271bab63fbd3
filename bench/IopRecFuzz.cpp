// iopRecFuzz: the harness's seeded random R3000A blocks under the IOP interpreter and recompiler.
#include "IopRecHarness.h"
#include "RecFuzz.h"

int main(int argc, char** argv)
{
	return recFuzzMain<IopRecEngines, IopRecMachine>(argc, argv, [](u32, u32) { return 0u; });
}

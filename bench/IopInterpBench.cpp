// Benchmark of the IOP interpreter: runs the loop of guest/IopInterpLoop.S (the EE benchmark's)
// in runBlock slices and prints the guest instructions executed per second. No IOP device
// runs, so this measures fetch, dispatch, branches with their event tests and memory access.
#include "GuestLoopBench.h"
#include "IopGuestMachine.h"

int main(int argc, char** argv)
{
	return runGuestLoopBench<IopGuestMachine>("IOP interpreter", "iop_interp_loop", argc, argv);
}

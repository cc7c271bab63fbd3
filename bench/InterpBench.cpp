// Benchmark of the EE interpreter: runs the CPU-bound guest loop of guest/InterpLoop.S and
// prints the guest instructions executed per second. The event test is still the stand-in that
// does nothing, so this measures fetch, decode, branches and memory access alone.
#include "GuestLoopBench.h"
#include "GuestMachine.h"

int main(int argc, char** argv)
{
	return runGuestLoopBench<GuestMachine>("EE interpreter", "interp_loop", argc, argv);
}

// Benchmark of the EE interpreter: runs the CPU-bound guest loop of guest/InterpLoop.S and
// prints the guest instructions executed per second. Not a test: the figure depends on the
// machine. The real event test runs (timers, video timing, an idle IOP), so this measures fetch,
// decode, branches and memory access with the event test's share.
#include "GuestLoopBench.h"
#include "GuestMachine.h"

int main(int argc, char** argv)
{
	return runGuestLoopBench<GuestMachine>("EE interpreter", "interp_loop", argc, argv);
}

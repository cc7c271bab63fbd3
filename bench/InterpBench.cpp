// Benchmark of the EE interpreter: runs the CPU-bound guest loop of guest/InterpLoop.S and
// prints the guest instructions executed per second. Not a test: the figure depends on the
// machine. The real event test runs (timers, video timing, an idle IOP), so this measures fetch,
// decode, branches and memory access with the event test's share.
#include "GuestMachine.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv)
{
	const u32 steps = argc > 1 ? static_cast<u32>(std::strtoul(argv[1], nullptr, 0)) : 200000000u;
	GuestMachine machine("interp_loop");
	const u32 bodyLength = (machine.Symbol("interp_loop_end") - machine.Symbol("interp_loop")) / 4;

	// A short run first, so that the measured one starts warm.
	machine.Run(1000000);
	const u32 iterationsBefore = machine.ResultWord(0);
	const auto start = std::chrono::steady_clock::now();
	const GuestMachine::Outcome outcome = machine.Run(steps);
	const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
	if (outcome != GuestMachine::Outcome::StepLimit)
	{
		std::fprintf(stderr, "the guest loop ended early\n");
		return 1;
	}

	const double instructions = static_cast<double>(machine.ResultWord(0) - iterationsBefore) * bodyLength;
	std::printf("EE interpreter: %.0f guest instructions in %.3f s: %.1f million per second\n", instructions,
		seconds, instructions / seconds / 1e6);
	return 0;
}

// The interpreter benchmarks' measurement: a guest machine runs the CPU-bound loop between two
// symbols, which stores its iteration count to result word 0 on every pass, and the guest
// instructions executed per second are printed. Not a test: the figure depends on the machine.
#pragma once

#include "Utilities/Types.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>

// Machine: GuestMachine or IopGuestMachine. argv[1], when given, is the step limit.
template <typename Machine>
int runGuestLoopBench(const char* engine, const char* program, int argc, char** argv)
{
	const u32 steps = argc > 1 ? static_cast<u32>(std::strtoul(argv[1], nullptr, 0)) : 200000000u;
	Machine machine(program);
	const u32 bodyLength = (machine.Symbol("interp_loop_end") - machine.Symbol("interp_loop")) / 4;

	// A short run first, so that the measured one starts warm.
	machine.Run(1000000);
	const u32 iterationsBefore = machine.ResultWord(0);
	const auto start = std::chrono::steady_clock::now();
	const typename Machine::Outcome outcome = machine.Run(steps);
	const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
	if (outcome != Machine::Outcome::StepLimit)
	{
		std::fprintf(stderr, "the guest loop ended early\n");
		return 1;
	}

	const double instructions = static_cast<double>(machine.ResultWord(0) - iterationsBefore) * bodyLength;
	std::printf("%s: %.0f guest instructions in %.3f s: %.1f million per second\n", engine, instructions, seconds,
		instructions / seconds / 1e6);
	return 0;
}

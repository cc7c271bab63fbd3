// Benchmark of the IOP recompiler against the interpreter in one process: the IOP interpreter
// benchmark's guest loop run by each engine in slices of the size the EE event test grants,
// guest instructions per second, the ratio and host code bytes per guest instruction. Not a
// test: the figures depend on the machine.
#include "IopGuestMachine.h"

#include "x86/iop/IopRecCore.h"

#include "emitter/HostCpu.h"
#include "iop/R3000.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace
{
	// Guest instructions per second of the loop under the active engine, after a warm-up run.
	double measureLoop(IopGuestMachine& machine, u32 steps)
	{
		const u32 body = (machine.Symbol("interp_loop_end") - machine.Symbol("interp_loop")) / 4;
		machine.Run(1000000);
		const u32 before = machine.ResultWord(0);
		const auto start = std::chrono::steady_clock::now();
		machine.Run(steps);
		const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
		return static_cast<double>(machine.ResultWord(0) - before) * body / seconds;
	}
}

int main(int argc, char** argv)
{
	const u32 steps = argc > 1 ? static_cast<u32>(std::strtoul(argv[1], nullptr, 0)) : 200000000u;
	double interpRate;
	{
		IopGuestMachine machine("iop_interp_loop");
		interpRate = measureLoop(machine, steps);
	}

	if (!hostCpu.FeatureBits)
		hostCpu.Identify();
	IopGuestMachine machine("iop_interp_loop");
	iopRecReserve();
	iopRecReset();
	iopActiveCpu = &iopRecompilerCpu;
	const double recRate = measureLoop(machine, steps);
	iopActiveCpu = &iopInterpreterCpu;

	double hostBytes = 0, guestWords = 0;
	for (const RecBlockEntry& block : iopRecBlockIndex.blockList)
	{
		hostBytes += block.hostSize;
		guestWords += block.guestCount;
	}
	iopRecRelease();
	std::printf("iop_interp_loop: interpreter %.1f million guest instructions per second; recompiler %.1f million; "
				"ratio %.2f; %.1f host bytes per guest instruction\n",
		interpRate / 1e6, recRate / 1e6, recRate / interpRate, guestWords ? hostBytes / guestWords : 0.0);
	return 0;
}

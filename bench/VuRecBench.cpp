// Benchmark of microVU and superVU against the VU1 interpreter in one process: the shared
// transform loop started by vu1StartMicro under each engine, printing pairs per second and their
// ratios, the first recompiled run (which translates the loop) against the steady runs after
// it, and the host code bytes per pair of the program.
#include "MachineMemory.h"
#include "VuTransformLoop.h"
#include "emitter/HostCpu.h"
#include "vu/VuMicroInterp.h"
#include "x86/microVU/MicroVu.h"
#include "x86/superVU/SuperVu.h"

#include <chrono>
#include <cstdio>

namespace
{
	// Seconds for count runs of the loop.
	double timeRuns(u32 count)
	{
		const auto start = std::chrono::steady_clock::now();
		for (u32 p = 0; p < count; p++)
		{
			// Start rewrites the index and count registers the program steps, so each run must
			// have ended before the next begins; the wait also keeps the whole run inside the
			// timing.
			VuTransformLoop::Start();
			vu1WaitForEnd();
		}
		return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
	}

	// Million pairs per second. 50 runs are 50 * 480,002 = 24,000,100 pairs, so 2 seconds would
	// give 12.0.
	double rate(u32 runs, double seconds)
	{
		return static_cast<double>(VuTransformLoop::PairsPerProgram) * runs / seconds / 1e6;
	}
}

int main()
{
	hostCpu.Identify();
	MachineMemory::Reset();
	vuMemoryReset();
	Vu1InterpreterProvider interpreter;
	MicroVU1Provider recompiler;
	recompiler.Allocate();
	// Loaded once for all three engines: Start resets only VI1 to VI3, and the program and
	// coefficients stay in place.
	VuTransformLoop::Load();

	// The run counts may differ because each rate is divided by its own.
	const u32 interpRuns = 50, recRuns = 500;
	vu1ActiveCpu = &interpreter;
	const double interpSeconds = timeRuns(interpRuns);
	if (!VuTransformLoop::Ended())
	{
		std::fprintf(stderr, "the VU1 program did not end under the interpreter\n");
		return 1;
	}
	// VI1 in the low half, VI2 in the high one. After 60,000 steps from 0 and 0x200 they hold
	// 0xEA60 and 0xEC60, giving 0xEC60EA60 as the reference for both recompilers.
	const u32 interpIndexes = vu1Regs.VI[1].UL[0] | vu1Regs.VI[2].UL[0] << 16;

	vu1ActiveCpu = &recompiler;
	const double firstSeconds = timeRuns(1);
	// Taken between the first and the steady runs, so code emitted later is not counted.
	const u8* const codeEnd = mVUinstance1.emitPos;
	const double steadySeconds = timeRuns(recRuns);
	if (!VuTransformLoop::Ended())
	{
		std::fprintf(stderr, "the VU1 program did not end under microVU\n");
		return 1;
	}
	// Both ran every iteration: the load and store indexes stepped alike.
	if ((vu1Regs.VI[1].UL[0] | vu1Regs.VI[2].UL[0] << 16) != interpIndexes)
	{
		std::fprintf(stderr, "microVU left other indexes than the interpreter\n");
		return 1;
	}
	// Worked out before Release, while the instance still has its cache.
	const double codeBytes = static_cast<double>(codeEnd - mVUinstance1.cacheStart);
	recompiler.Release();

	SuperVU1Provider superVu;
	superVu.Allocate();
	superVu.Reset();
	svuRecReset(-1);
	vu1ActiveCpu = &superVu;
	// Marked after the reset, so the difference below covers just what the first run emits.
	const u8* const svuCodeStart = svuCodeWritePos;
	const double svuFirstSeconds = timeRuns(1);
	const double svuCodeBytes = static_cast<double>(svuCodeWritePos - svuCodeStart);
	const double svuSteadySeconds = timeRuns(recRuns);
	if (!VuTransformLoop::Ended())
	{
		std::fprintf(stderr, "the VU1 program did not end under superVU\n");
		return 1;
	}
	// A loop that ended early would look fast, so the indexes must match here too before any
	// figure is printed.
	if ((vu1Regs.VI[1].UL[0] | vu1Regs.VI[2].UL[0] << 16) != interpIndexes)
	{
		std::fprintf(stderr, "superVU left other indexes than the interpreter\n");
		return 1;
	}
	// The active pointer leaves superVU before its resources are released.
	vu1ActiveCpu = &interpreter;
	svuRecRelease(-1);

	const double interpRate = rate(interpRuns, interpSeconds), recRate = rate(recRuns, steadySeconds);
	std::printf("VU1 interpreter: %.1f million pairs per second (%u runs of %u pairs)\n", interpRate, interpRuns,
		VuTransformLoop::PairsPerProgram);
	std::printf("microVU1:        %.1f million pairs per second (%u runs), %.1fx the interpreter\n", recRate, recRuns,
		recRate / interpRate);
	// The steady time is the mean of 500 runs: 1 s in total is 2 ms each, and a first run of 3 ms
	// then prints 1.50x.
	std::printf("first microVU run %.3f ms, steady run %.3f ms (%.2fx)\n", firstSeconds * 1e3,
		steadySeconds / recRuns * 1e3, firstSeconds / (steadySeconds / recRuns));
	// Divided by the 10 pairs in micro memory, not the 480,002 executed: 800 bytes would be 80.0
	// per pair.
	std::printf("host code: %.0f bytes for the %u pairs of the program, %.1f bytes per pair\n", codeBytes,
		VuTransformLoop::ProgramPairs, codeBytes / VuTransformLoop::ProgramPairs);
	const double svuRate = rate(recRuns, svuSteadySeconds);
	std::printf("superVU1:        %.1f million pairs per second (%u runs), %.1fx the interpreter\n", svuRate, recRuns,
		svuRate / interpRate);
	std::printf("first superVU run %.3f ms, steady run %.3f ms (%.2fx)\n", svuFirstSeconds * 1e3,
		svuSteadySeconds / recRuns * 1e3, svuFirstSeconds / (svuSteadySeconds / recRuns));
	std::printf("superVU host code: %.0f bytes for the %u pairs of the program, %.1f bytes per pair\n", svuCodeBytes,
		VuTransformLoop::ProgramPairs, svuCodeBytes / VuTransformLoop::ProgramPairs);
	return 0;
}

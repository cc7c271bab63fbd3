// Benchmark of the VU1 micro-mode interpreter: a transform loop (LQI, a MULA/MADDA/MADD chain, DIV
// with WAITQ, SQI, an IBNE loop) started by vu1StartMicro again and again, printing pairs per
// second. Tracing is off, so this measures the pair step, its usage analysis and pipelines.
#include "MachineMemory.h"
#include "VuTransformLoop.h"
#include "vu/VuMicroInterp.h"

#include <chrono>
#include <cstdio>

int main()
{
	MachineMemory::Reset();
	vuMemoryReset();
	Vu1InterpreterProvider vu1;
	vu1ActiveCpu = &vu1;

	VuTransformLoop::Load();

	const u32 programs = 100;
	const auto start = std::chrono::steady_clock::now();
	for (u32 p = 0; p < programs; p++)
		VuTransformLoop::Start();
	const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
	if (!VuTransformLoop::Ended())
	{
		std::fprintf(stderr, "the VU1 program did not end\n");
		return 1;
	}
	const double pairs = static_cast<double>(VuTransformLoop::PairsPerProgram) * programs;
	std::printf("VU1 interpreter: %.0f pairs in %.3f s: %.1f million per second\n", pairs, seconds,
		pairs / seconds / 1e6);
	return 0;
}

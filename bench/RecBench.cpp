// Benchmark of the EE recompiler against the interpreter in one process: the interpreter
// benchmark's guest loop run under each engine, guest instructions per second, the ratio,
// the recompiler's first run (compiling) against its steady state, and host code bytes per
// guest instruction. Not a test: the figures depend on the machine. A second argument
// "sse2" or "ssse3" clears the host's later feature bits first, so that the translators
// choose their other forms.
#include "EeRecHarness.h"
#include "GuestMachine.h"

#include "x86/ee/EeRecCore.h"

#include "System/EmuConfig.h"
#include "emitter/HostCpu.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace
{
	double secondsSince(std::chrono::steady_clock::time_point start)
	{
		return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
	}

	struct Workload
	{
		const char* program;
		const char* loop;
		const char* loopEnd;
		// Run once per FPU generator set (clamped, full precision).
		bool fpuPaths;
	};
	// Each translator family adds its workload here.
	const Workload workloads[] = {{"interp_loop", "interp_loop", "interp_loop_end", false},
		{"fpu_matrix_loop", "fpu_loop", "fpu_loop_end", true},
		// Branch and memory translators: a call-heavy loop (JAL/JR) and a memory copy.
		{"rec_calls", "rec_calls_loop", "rec_calls_loop_end", false},
		{"rec_copy", "rec_copy_loop", "rec_copy_loop_end", false},
		{"mmi_loop", "mmi_loop", "mmi_loop_end", false},
		// COP2 macro instructions through microVU's VU0 translators.
		{"cop2_loop", "cop2_loop", "cop2_loop_end", false}};

	// One line of the closing summary: a workload under one FPU path.
	struct SummaryRow
	{
		std::string name;
		double interpRate;
		double recRate;
	};
}

int main(int argc, char** argv)
{
	const u32 steps = argc > 1 ? static_cast<u32>(std::strtoul(argv[1], nullptr, 0)) : 100000000u;
	if (!hostCpu.FeatureBits)
		hostCpu.Identify();
	const char* features = argc > 2 ? argv[2] : "";
	if (std::strcmp(features, "sse2") == 0)
		hostCpu.FeatureBits &= ~(HostCpu_SSSE3 | HostCpu_SSE41);
	else if (std::strcmp(features, "ssse3") == 0)
		hostCpu.FeatureBits &= ~HostCpu_SSE41;
	const u32 bits = hostCpu.FeatureBits;
	const char* const featureName = (bits & HostCpu_SSE41) ? "SSE4.1" : (bits & HostCpu_SSSE3) ? "SSSE3" : "SSE2 only";
	std::printf("host features: %s\n", featureName);
	std::vector<SummaryRow> summary;
	for (const Workload& w : workloads)
	{
		double interpRate;
		{
			GuestMachine machine(w.program);
			const u32 body = (machine.Symbol(w.loopEnd) - machine.Symbol(w.loop)) / 4;
			machine.Run(1000000);
			const u32 before = machine.ResultWord(0);
			const auto start = std::chrono::steady_clock::now();
			machine.Run(steps);
			const double seconds = secondsSince(start);
			interpRate = static_cast<double>(machine.ResultWord(0) - before) * body / seconds;
		}

		for (int full = 0; full < (w.fpuPaths ? 2 : 1); full++)
		{
			emuConfig.cpu.recompiler.Set(full != 0, Rec_fpuFullMode);
			EeRecMachine engine;
			GuestMachine machine(w.program);
			eeRecJustReset = 0;
			eeRecReset();
			const u32 body = (machine.Symbol(w.loopEnd) - machine.Symbol(w.loop)) / 4;
			const u32 neverReached = 0xFFFFFFF0u;
			// First run: every block compiled on the way.
			auto start = std::chrono::steady_clock::now();
			EeRecMachine::RunRecompiled(neverReached, 1000000);
			const double firstSeconds = secondsSince(start);
			const double firstRate = static_cast<double>(machine.ResultWord(0)) * body / firstSeconds;

			const u32 before = machine.ResultWord(0);
			start = std::chrono::steady_clock::now();
			EeRecMachine::RunRecompiled(neverReached, steps);
			const double seconds = secondsSince(start);
			const double recRate = static_cast<double>(machine.ResultWord(0) - before) * body / seconds;

			double hostBytes = 0, guestWords = 0;
			for (const RecBlockEntry& block : eeRecBlockIndex.blockList)
			{
				hostBytes += block.hostSize;
				guestWords += block.guestCount;
			}
			const char* const path = !w.fpuPaths ? "" : full ? " (FPU full precision)" : " (FPU clamped)";
			std::printf("%s%s: interpreter %.1f million guest instructions per second; recompiler %.1f million (first run "
						"%.1f million); ratio %.2f; %.1f host bytes per guest instruction\n",
				w.program, path, interpRate / 1e6, recRate / 1e6, firstRate / 1e6, recRate / interpRate,
				guestWords ? hostBytes / guestWords : 0.0);
			summary.push_back({std::string(w.program) + path, interpRate, recRate});
		}
		emuConfig.cpu.recompiler.Set(false, Rec_fpuFullMode);
	}
	std::printf("\nsummary (%s; million guest instructions per second)\n%-38s %12s %12s %7s\n", featureName, "workload",
		"interpreter", "recompiler", "ratio");
	for (const SummaryRow& row : summary)
		std::printf("%-38s %12.1f %12.1f %7.2f\n", row.name.c_str(), row.interpRate / 1e6, row.recRate / 1e6,
			row.recRate / row.interpRate);
	return 0;
}

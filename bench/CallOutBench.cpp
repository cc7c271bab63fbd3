// Benchmark of the call-out trampolines: generated code calls one small routine in a loop,
// directly and through a noexcept trampoline with the exit test after the call, and prints
// the cost of each call and what the trampoline adds. Not a test: the figures depend on the
// machine.
#include "x86/RecPlatform.h"

#include "emitter/Emitter.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>

static volatile u32 calloutCount = 0;

static void REC_CALL directRoutine(u32 value)
{
	calloutCount = calloutCount + value;
}

static void REC_CALL trampolinedRoutine(u32 value) noexcept
{
	recGuardCallOut([value] { calloutCount = calloutCount + value; });
}

// A routine that calls target count times with the loop counter in ECX.
static u8* EmitLoop(const void* target, bool guarded, u32 count)
{
	u8* exit = xAlignEmitCursor16Get();
	recEmitFrameLeave();
	u8* entry = xAlignEmitCursor16Get();
	recEmitFrameEnter();
	xMOV_r32_imm32(esi.Id, count);
	u8* loop = xAlignEmitCursor16Get();
	xMOV_r32_r32(ecx.Id, esi.Id);
	if (guarded)
		recEmitGuardedCall(target, RecCall_IntegerOnly, exit);
	else
		recEmitCall(target, RecCall_IntegerOnly);
	xDEC_r32(esi.Id);
	xEmitJccBack(xCond_NE, loop);
	recEmitFrameLeave();
	return entry;
}

static double NanosecondsPerCall(const u8* entry, u32 count)
{
	const auto start = std::chrono::steady_clock::now();
	reinterpret_cast<void (*)()>(const_cast<u8*>(entry))();
	const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
	return seconds * 1e9 / count;
}

int main(int argc, char** argv)
{
	const u32 count = argc > 1 ? static_cast<u32>(std::strtoul(argv[1], nullptr, 0)) : 100000000u;
	const u32 cacheSize = 64 * 1024;
	u8* cache = recAllocCodeCache(cacheSize, 0, "benchmark code cache");
	xSetEmitCursor(cache);
	const u8* direct = EmitLoop(reinterpret_cast<const void*>(directRoutine), false, count);
	const u8* guarded = EmitLoop(reinterpret_cast<const void*>(trampolinedRoutine), true, count);

	// Warm both loops up first.
	NanosecondsPerCall(direct, count / 10);
	NanosecondsPerCall(guarded, count / 10);
	const double directNs = NanosecondsPerCall(direct, count);
	const double guardedNs = NanosecondsPerCall(guarded, count);
	std::printf("call-outs: direct %.2f ns, through a trampoline %.2f ns per call (%+.2f ns)\n", directNs, guardedNs,
		guardedNs - directNs);
	recFreeCodeCache(cache, cacheSize);
	return 0;
}

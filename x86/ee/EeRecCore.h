// The EE recompiler as an execution engine: its host memory (code cache, BASEBLOCK tables,
// constant buffer, guest-code copy), the dispatcher page that generated code and the run
// loop jump through, the reset, the run and the invalidation of compiled blocks. The block
// compiler (EeRecCompiler.h) fills the cache; the core thread drives eeRecompilerCpu.
#pragma once

#include "x86/RecBlockIndex.h"
#include "x86/RecPlatform.h"

#include "ee/R5900.h"

#include <atomic>

extern const R5900CpuProvider eeRecompilerCpu;

void eeRecReserve();
void eeRecRelease();
void eeRecReset();
// A reset even when nothing has run since the last one: code that changes what compiled
// blocks stand for (a full cache, a new TLB mapping) calls it from inside a run.
void eeRecResetNow();
// A TLB write that left every entry as it was left the virtual map as it was: the lookup
// table taken from the map at generation generationBefore still holds.
void eeRecKeepVirtualMap(u32 generationBefore);
void eeRecRun();
void eeRecCheckExitRequest();
void eeRecInvalidate(u32 address, u32 wordCount);

static constexpr u32 EeRecCodeCacheSize = 0x1001000;
static constexpr u32 EeRecRamSlots = 0x800000;
static constexpr u32 EeRecRomSlots = 0x100000;
static constexpr u32 EeRecRom1Slots = 0x10000;
static constexpr u32 EeRecConstBufferSize = 0x20000;
static constexpr u32 EeRecCodeCopySize = 0x2000000;
static constexpr u32 EeRecTableBlockSize = (EeRecRamSlots + EeRecRomSlots + EeRecRom1Slots) * 4
	+ EeRecConstBufferSize + EeRecCodeCopySize;
static constexpr u32 EeRecRamPages = 8192;

extern u8* eeRecCodeCache;
extern BASEBLOCK* eeRecRamBlocks;
extern BASEBLOCK* eeRecRomBlocks;
extern BASEBLOCK* eeRecRom1Blocks;
extern u32* eeRecConstBuffer;
// One byte for each byte of guest RAM: the words of every compiled RAM block as compiled.
extern u8* eeRecCodeCopy;

extern RecLookupTable eeRecLookupTable;
extern RecBlockIndex eeRecBlockIndex;

// Where the next block starts; other compilers move the global emit cursor.
extern u8* eeRecNextBlockPos;
// Hardware end of the highest compiled RAM block; writes above it hold no code.
extern u32 eeRecMaxCompiledPc;
extern std::atomic<u32> eeRecJustReset;
// Set when a compilation was abandoned (full constant buffer): the next one resets first.
extern bool eeRecResetPending;

// Manual-protection counters, one per 4 KB page of guest RAM.
extern u16 eeRecManualWeight[EeRecRamPages];
extern u8 eeRecManualClearCount[EeRecRamPages];

// The dispatcher page's entries.
extern const u8* eeRecEventTestEntry;
extern const u8* eeRecDispatcher;
extern const u8* eeRecJitCompile;
extern const u8* eeRecJitCompileInBlock;
extern const u8* eeRecExitCode;
// Jumped to by manual-page checks: ECX = hardware start, EDX = word count.
extern const u8* eeRecBlockDiscard;
// Jumped to when a manual page's weight wraps: ECX = hardware start.
extern const u8* eeRecPageReset;
// Where a pc outside every code region or with bit 0 or 1 set leads.
extern const u8* eeRecBadPc;
// The host frame into generated code; returns when generated code reaches eeRecExitCode.
extern void (*eeRecEnterCode)();

// The stack-frame check of the dispatchers and block exits, when StackFrameChecks is on.
void eeRecEmitStackFrameCheck();

// A pair of 32-bit words (low, high) in the constant buffer, for generated code to read as
// one 64-bit operand. A full buffer prints its line and throws Exception::ExitCpuExecute.
const u32* eeRecConstBufferGet(u32 low, u32 high);
// Bytes of the constant buffer in use.
u32 eeRecConstBufferUsed();
// A 16-byte aligned copy of four words in the constant buffer, for SSE operands; null once
// half the buffer is used, so that these copies never bring on a reset.
const u32* eeRecConstBufferGetQuad(const u32* words);

// A stop for tests and the fuzz command: while armed, the block at stopPc leaves the run,
// and the event-test entry leaves it too once the cycle counter reaches cycleLimit.
struct EeRecTestStop
{
	u32 armed;
	u32 stopPc;
	u32 cycleLimit;
};
extern EeRecTestStop eeRecTestStop;

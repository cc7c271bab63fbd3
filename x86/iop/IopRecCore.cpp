// The IOP recompiler engine: host memory, the dispatcher page, reset, the run entry that the EE
// event test calls with its budget, and invalidation of compiled blocks when IOP memory is
// written. The block compiler (IopRecCompiler.cpp) and the instruction translators
// (IopRecTables.cpp and the family files) fill the code cache.
#include "IopRecCore.h"

#include "x86/RecAllocator.h"
#include "x86/RecCallOuts.h"

#include "emitter/Emitter.h"
#include "ee/EventTest.h"
#include "iop/IopInterp.h"
#include "iop/IopMemory.h"
#include "System/Profiler.h"
#include "System/SysMemory.h"
#include "Utilities/Console.h"
#include "Utilities/CoreExceptions.h"

#include <algorithm>
#include <cstring>

u8* iopRecCodeCache = nullptr;
BASEBLOCK* iopRecBlocks = nullptr;
RecLookupTable iopRecLookupTable;
RecBlockIndex iopRecBlockIndex;
u8* iopRecNextBlockPos = nullptr;
u32 iopRecMaxCompiledPc = 0;

const u8* iopRecDispatcher = nullptr;
const u8* iopRecJitCompile = nullptr;
const u8* iopRecJitCompileInBlock = nullptr;
const u8* iopRecExitCode = nullptr;
const u8* iopRecBadPc = nullptr;
static void (*iopRecEnterCode)() = nullptr;

REC_CODE_PAGE static u8 iopRecDispatchPage[REC_CODE_PAGE_SIZE];

u32 iopRecCompilePc = 0;
u32 iopRecEndPc = 0;
u32 iopRecBranchTarget = 0;
u32 iopRecBlockCycles = 0;
u32 iopRecExtraCycles = 0;
u32 iopRecBranchState = 0;
bool iopRecIdleLoop = false;
u32 iopRecBlockStart = 0;
bool iopRecInDelaySlot = false;

static constexpr u32 IopRecTableBytes = IopRecSlotCount * sizeof(BASEBLOCK);
// A block spans at most one 4 KB page and a delay slot past it.
static constexpr u32 IopRecBlockReach = 0x1000 + 8;

// ---------------------------------------------------------------------------------------
// Routines generated code reaches through trampolines

static void REC_CALL iopRecCompileTrampoline(u32 pc) noexcept
{
	recGuardCallOut([pc] { iopRecCompileBlock(pc); });
}

// A pc outside RAM, ROM and ROM1 (or misaligned) runs one instruction in the interpreter, which
// fetches it as the machine would.
static void REC_CALL iopRecBadPcTrampoline() noexcept
{
	recGuardCallOut([] { iopExecuteInstruction(); });
}

// ---------------------------------------------------------------------------------------
// Dispatcher page

static void iopRecBuildDispatchers()
{
	recOpenCodePage(iopRecDispatchPage, sizeof(iopRecDispatchPage));
	std::memset(iopRecDispatchPage, 0xCC, sizeof(iopRecDispatchPage));
	u8* const saved = xGetEmitCursor();
	xSetEmitCursor(iopRecDispatchPage);

	// The exit comes first, so that every later entry can jump back to it.
	iopRecExitCode = xAlignEmitCursor16Get();
	recEmitFrameLeave();

	iopRecBadPc = xAlignEmitCursor16Get();
	iopRecEmitCall(reinterpret_cast<const void*>(&iopRecBadPcTrampoline));
	xCMP_m32_imm32(reinterpret_cast<uptr>(&iopCycleBudget), 0);
	xEmitJccTo(xCond_LE, iopRecExitCode);
	// Falls into the dispatcher.
	iopRecDispatcher = xGetEmitCursor();
	recEmitDispatch(&iopRegs.pc, iopRecLookupTable, iopRecBadPc);

	iopRecJitCompile = xAlignEmitCursor16Get();
	xMOV_r32_m32(ecx.Id, iopPcAddr());
	iopRecEmitCall(reinterpret_cast<const void*>(&iopRecCompileTrampoline));
	recEmitDispatch(&iopRegs.pc, iopRecLookupTable, iopRecBadPc);

	iopRecJitCompileInBlock = xAlignEmitCursor16Get();
	xForm_JMP.EmitTarget(iopRecJitCompile);

	// The frame aligns the stack, so every call made from generated code is aligned.
	iopRecEnterCode = reinterpret_cast<void (*)()>(xAlignEmitCursor16Get());
	recEmitFrameEnter();
	xForm_JMP.EmitTarget(iopRecDispatcher);

	xSetEmitCursor(saved);
	recSealCodePage(iopRecDispatchPage, sizeof(iopRecDispatchPage));
	iopRecBlockIndex.jitEntry = reinterpret_cast<uptr>(iopRecJitCompile);
}

// ---------------------------------------------------------------------------------------
// Provider routines

void iopRecReserve()
{
	if (!iopRecCodeCache)
		iopRecCodeCache = recAllocCodeCache(IopRecCodeCacheSize, 0x28000000, "R3000A recompiled code cache");
	if (!iopRecBlocks)
	{
		iopRecBlocks = static_cast<BASEBLOCK*>(SysMmapWithRetry(IopRecTableBytes, 0, 0, "R3000A BASEBLOCK lookup tables"));
		if (!iopRecBlocks)
			throw Exception::OutOfMemory(L"R3000A BASEBLOCK lookup tables");
	}
	iopRecInstInfoReserve();
	ProfilerRegisterSource("IOP Rec", iopRecCodeCache, IopRecCodeCacheSize);
	iopRecBuildDispatchers();
}

void iopRecReset()
{
	DevelWriteLine("iR3000A Recompiler reset.");
	std::memset(iopRecCodeCache, 0xCC, IopRecCodeCacheSize);
	const BASEBLOCK jit = iopRecJitSlot();
	std::fill(iopRecBlocks, iopRecBlocks + IopRecSlotCount, jit);

	const uptr tables[RecRegionCount] = {reinterpret_cast<uptr>(iopRecBlocks),
		reinterpret_cast<uptr>(iopRecBlocks + IopRecRamSlots),
		reinterpret_cast<uptr>(iopRecBlocks + IopRecRamSlots + IopRecRomSlots)};
	recMapCodeRegions(iopRecLookupTable, iopRecCodeRegions, tables, reinterpret_cast<uptr>(iopRecBadPc));

	iopRecInstInfoClear();
	iopRecBlockIndex.Clear();
	iopRecMaxCompiledPc = 0;
	iopRecBranchState = 0;
	iopRecNextBlockPos = iopRecCodeCache;
	recClearCallOutError();
}

void iopRecRelease()
{
	iopRecBlockIndex.Clear();
	if (iopRecCodeCache)
	{
		ProfilerTerminateSource("IOP Rec");
		recFreeCodeCache(iopRecCodeCache, IopRecCodeCacheSize);
	}
	iopRecCodeCache = nullptr;
	if (iopRecBlocks)
		SysMunmap(iopRecBlocks, IopRecTableBytes);
	iopRecBlocks = nullptr;
	iopRecNextBlockPos = nullptr;
	iopRecInstInfoRelease();
}

// No test of eeCycles: at least one block runs.
s32 iopRecRunBlock(s32 eeCycles)
{
	iopCycleBudgetBreak = 0;
	iopCycleBudget = eeCycles;
	iopRecEnterCode();
	recRethrowCallOutError();
	return iopCycleBudget + iopCycleBudgetBreak;
}

static void iopRecRunNothing()
{
}

const R3000CpuProvider iopRecompilerCpu = {
	iopRecReserve, iopRecReset, iopRecRunNothing, iopRecRunBlock, iopRecInvalidate, iopRecRelease,
};

// ---------------------------------------------------------------------------------------
// Invalidation

int iopRecFindCovering(u32 hw)
{
	const int found = iopRecBlockIndex.FindLast(hw);
	if (found < 0)
		return -1;
	const RecBlockEntry& entry = iopRecBlockIndex.blockList[found];
	const bool covers = entry.startPc <= hw && (entry.guestCount == 0 || hw < entry.startPc + 4u * entry.guestCount);
	return covers ? found : -1;
}

static void __attribute__((noinline)) iopRecInvalidateWords(u32 address, u32 words)
{
	std::vector<RecBlockEntry>& blocks = iopRecBlockIndex.blockList;
	const BASEBLOCK jit = iopRecJitSlot();
	for (u32 n = 0; n < words; n++)
	{
		const u32 a = address + 4 * n;
		// A key below the bound is a RAM address, so its page is mapped.
		const u32 h = iopRecBlockKey(a);
		if (h >= iopRecMaxCompiledPc || *iopRecLookupTable.Slot(a) == jit)
			continue;

		u32 lo = h, hi = h + 4;
		for (bool removed = true; removed;)
		{
			removed = false;
			for (int i = iopRecBlockIndex.FindLast(hi - 4); i >= 0; i--)
			{
				const RecBlockEntry block = blocks[i];
				if (block.startPc + IopRecBlockReach <= lo)
					break;
				const u32 blockEnd = block.startPc + 4 * std::max<u32>(block.guestCount, 1);
				if (block.startPc >= hi || blockEnd <= lo)
					continue;
				lo = std::min(lo, block.startPc);
				hi = std::max(hi, blockEnd);
				iopRecBlockIndex.Remove(i);
				removed = true;
			}
		}
		if (iopRecFindCovering(h) >= 0)
			DevelError("Impossible block clearing failure");
		for (u32 pc = lo; pc < hi; pc += 4)
			*iopRecLookupTable.Slot(pc) = jit;
		// Words up to hi are done.
		n += (hi - h) / 4 - 1;
	}
}

// Stores of IOP code outside generated code come here (those of generated code ask
// iopRecMayHoldCode first, in the store entries).
void iopRecInvalidate(u32 address, u32 words)
{
	if (!iopRecBlocks)
		return;
	if (words == 1 && !iopRecMayHoldCode(address))
		return;
	iopRecInvalidateWords(address, words);
}

// The EE recompiler engine: reserve and release of its host memory, the dispatcher page,
// the reset, the run routine, invalidation of compiled blocks and the manual-page routines
// that generated code jumps to. Blocks themselves come from eeRecCompileBlock.
#include "EeRecCore.h"
#include "EeRecCompiler.h"
#include "RecVtlb.h"

#include "x86/RecAllocator.h"
#include "x86/RecCallOuts.h"
#include "x86/RecConstants.h"

#include "emitter/Emitter.h"
#include "ee/EventTest.h"
#include "ee/InterpCore.h"
#include "ee/Memory.h"
#include "ee/R5900Exceptions.h"
#include "ee/Vtlb.h"
#include "System/EmuConfig.h"
#include "System/Profiler.h"
#include "System/SysLogSources.h"
#include "System/SysMemory.h"
#include "Utilities/Console.h"
#include "Utilities/CoreExceptions.h"

#include <cstring>
#include <wx/intl.h>

u8* eeRecCodeCache = nullptr;
static u8* eeRecTableBlock = nullptr;
BASEBLOCK* eeRecRamBlocks = nullptr;
BASEBLOCK* eeRecRomBlocks = nullptr;
BASEBLOCK* eeRecRom1Blocks = nullptr;
u32* eeRecConstBuffer = nullptr;
u8* eeRecCodeCopy = nullptr;

RecLookupTable eeRecLookupTable;
RecBlockIndex eeRecBlockIndex;

u8* eeRecNextBlockPos = nullptr;
u32 eeRecMaxCompiledPc = 0;
std::atomic<u32> eeRecJustReset{0};
bool eeRecResetPending = false;
u16 eeRecManualWeight[EeRecRamPages];
u8 eeRecManualClearCount[EeRecRamPages];
EeRecTestStop eeRecTestStop = {0, 0, 0};

const u8* eeRecEventTestEntry = nullptr;
const u8* eeRecDispatcher = nullptr;
const u8* eeRecJitCompile = nullptr;
const u8* eeRecJitCompileInBlock = nullptr;
const u8* eeRecExitCode = nullptr;
const u8* eeRecBlockDiscard = nullptr;
const u8* eeRecPageReset = nullptr;
const u8* eeRecBadPc = nullptr;
void (*eeRecEnterCode)() = nullptr;

REC_CODE_PAGE static u8 eeRecDispatchPage[REC_CODE_PAGE_SIZE];
static u32 eeRecSavedEsp = 0;
static u32 eeRecSavedEbp = 0;
// The virtual map's generation when the lookup table was last filled.
static u32 eeRecMappedGeneration = 0;

// ---------------------------------------------------------------------------------------
// Constant buffer

static constexpr u32 ConstCacheBuckets = 509;
static const u32* eeRecConstCache[ConstCacheBuckets];
static u32 eeRecConstPairs = 0;

const u32* eeRecConstBufferGet(u32 low, u32 high)
{
	const u32* cached = eeRecConstCache[low % ConstCacheBuckets];
	if (cached && cached[0] == low && cached[1] == high)
		return cached;
	if (eeRecConstPairs * 8 >= EeRecConstBufferSize)
	{
		ConsoleWriteLine(MainConsole, "EErec const buffer filled; Resetting...");
		throw Exception::ExitCpuExecute();
	}
	u32* pair = eeRecConstBuffer + eeRecConstPairs * 2;
	pair[0] = low;
	pair[1] = high;
	eeRecConstPairs++;
	eeRecConstCache[low % ConstCacheBuckets] = pair;
	return pair;
}

const u32* eeRecConstBufferGetQuad(const u32* words)
{
	const u32 first = (eeRecConstPairs + 1) & ~1u;
	u32* quad = eeRecConstBuffer + first * 2;
	if ((first + 2) * 8 > EeRecConstBufferSize / 2 || (reinterpret_cast<uptr>(quad) & 15))
		return nullptr;
	std::memcpy(quad, words, 16);
	eeRecConstPairs = first + 2;
	return quad;
}

u32 eeRecConstBufferUsed()
{
	return eeRecConstPairs * 8;
}

// ---------------------------------------------------------------------------------------
// Routines generated code reaches through trampolines

static void REC_CALL eeRecStackFrameReport(u32, u32)
{
}

static void REC_CALL eeRecCompileTrampoline(u32 pc) noexcept
{
	recGuardCallOut([pc] { eeRecCompileBlock(pc); });
}

static void REC_CALL eeRecBlockDiscardTrampoline(u32 start, u32 count) noexcept
{
	recGuardCallOut([start, count] {
		if (sysConsoleLog.eeRecPerf.IsActive())
			sysConsoleLog.eeRecPerf.WriteColored(16, "Clearing Manual Block @ 0x%08X  [size=%d]",
				start, count * 4);
		eeRecInvalidate(start, count);
	});
}

static void REC_CALL eeRecPageResetTrampoline(u32 start) noexcept
{
	recGuardCallOut([start] {
		const u32 page = start & ~0xFFFu;
		eeRecInvalidate(page, 1024);
		eeRecManualClearCount[(page >> 12) & (EeRecRamPages - 1)]++;
		memProtectRamPage(page);
	});
}

// Compiled code and the lookup table stand for the virtual map of the last reset; once the
// guest's TLB has moved a page they are dropped.
static void eeRecFollowVirtualMap()
{
	if (eeRecMappedGeneration != vtlbVirtualMapGeneration)
		eeRecResetNow();
}

// A pc outside every code region (or misaligned, or in a page the guest's TLB maps otherwise)
// runs one instruction in the interpreter, which fetches it as the machine would: through
// the TLB, or into the guest's exception. That instruction may itself be a TLB write.
static void REC_CALL eeRecBadPcTrampoline() noexcept
{
	recGuardCallOut([] {
		intExecInstruction();
		eeRecFollowVirtualMap();
	});
}

// ---------------------------------------------------------------------------------------
// Dispatcher page

static void eeRecEmitCheck(int reg, u32* saved, u32 which)
{
	xCMP_r32_m32(reg, reinterpret_cast<uptr>(saved));
	u8* over = xJE_rel8(0);
	xMOV_r32_imm32(ecx.Id, which);
	xMOV_r32_r32(edx.Id, reg);
	xCALL_rel32(reinterpret_cast<uptr>(&eeRecStackFrameReport));
	xMOV_r32_m32(reg, reinterpret_cast<uptr>(saved));
	xPatchJump8(over);
}

void eeRecEmitStackFrameCheck()
{
	if (!emuConfig.cpu.recompiler.Get(Rec_StackFrameChecks))
		return;
	eeRecEmitCheck(ebp.Id, &eeRecSavedEbp, 1);
	eeRecEmitCheck(esp.Id, &eeRecSavedEsp, 0);
}

// The test stop: off unless armed; leaves the run once the cycle limit is reached.
static void eeRecEmitTestStopCheck()
{
	xCMP_m32_imm32(reinterpret_cast<uptr>(&eeRecTestStop.armed), 0);
	u8* unarmed = xJE_rel8(0);
	xMOV_r32_m32(eax.Id, reinterpret_cast<uptr>(&eeRegs.cycle));
	xSUB_r32_m32(eax.Id, reinterpret_cast<uptr>(&eeRecTestStop.cycleLimit));
	xEmitJccTo(xCond_NS, eeRecExitCode);
	xPatchJump8(unarmed);
}

static void eeRecBuildDispatchPage()
{
	recOpenCodePage(eeRecDispatchPage, sizeof(eeRecDispatchPage));
	std::memset(eeRecDispatchPage, 0xCC, sizeof(eeRecDispatchPage));
	u8* const saved = xGetEmitCursor();
	xSetEmitCursor(eeRecDispatchPage);
	const uptr pcField = reinterpret_cast<uptr>(&eeRegs.pc);

	// The exit comes first, so that every later entry can jump back to it.
	eeRecExitCode = xAlignEmitCursor16Get();
	xLEAVE();
	xMOV_r32_mb32(edi.Id, ebp.Id, -12);
	xMOV_r32_mb32(esi.Id, ebp.Id, -8);
	xMOV_r32_mb32(ebx.Id, ebp.Id, -4);
	xLEAVE();
	xRET();

	eeRecBadPc = xAlignEmitCursor16Get();
	recEmitGuardedCall(reinterpret_cast<const void*>(&eeRecBadPcTrampoline), RecCall_MayUseFloat, eeRecExitCode);
	// Interpreted steps take no event-test entry, so a guest looping in such a page meets
	// the test stop here.
	eeRecEmitTestStopCheck();
	xMOV_r32_m32(eax.Id, reinterpret_cast<uptr>(&eeRecDispatcher));
	xJMP_r32(eax.Id);

	eeRecEventTestEntry = xAlignEmitCursor16Get();
	eeRecEmitTestStopCheck();
	recEmitGuardedCall(reinterpret_cast<const void*>(recCallOuts.eventTest), RecCall_MayUseFloat, eeRecExitCode);
	// Falls into the dispatcher.
	eeRecDispatcher = xGetEmitCursor();
	eeRecEmitStackFrameCheck();
	recEmitDispatch(&eeRegs.pc, eeRecLookupTable, eeRecBadPc);

	eeRecJitCompile = xAlignEmitCursor16Get();
	eeRecEmitStackFrameCheck();
	xMOV_r32_m32(ecx.Id, pcField);
	recEmitGuardedCall(reinterpret_cast<const void*>(&eeRecCompileTrampoline), RecCall_MayUseFloat, eeRecExitCode);
	recEmitDispatch(&eeRegs.pc, eeRecLookupTable, eeRecBadPc);

	eeRecJitCompileInBlock = xAlignEmitCursor16Get();
	xForm_JMP.EmitTarget(eeRecJitCompile);

	eeRecEnterCode = reinterpret_cast<void (*)()>(xAlignEmitCursor16Get());
	xPUSH_reg(ebp);
	xMOV_r32_r32(ebp.Id, esp.Id);
	xAND_r32_imm32(esp.Id, 0xFFFFFFF0u);
	xSUB_r32_imm32(esp.Id, 32);
	xMOV_mb32_r32(ebp.Id, edi.Id, -12);
	xMOV_mb32_r32(ebp.Id, esi.Id, -8);
	xMOV_mb32_r32(ebp.Id, ebx.Id, -4);
	// A frame whose return address is the exit point.
	xMOV_mb32_imm32(esp.Id, static_cast<u32>(reinterpret_cast<uptr>(eeRecExitCode)), 12);
	xMOV_mb32_r32(esp.Id, ebp.Id, 8);
	xLEA_r32_mb32(ebp.Id, esp.Id, 8);
	xMOV_m32_r32(reinterpret_cast<uptr>(&eeRecSavedEsp), esp.Id);
	xMOV_m32_r32(reinterpret_cast<uptr>(&eeRecSavedEbp), ebp.Id);
	xForm_JMP.EmitTarget(eeRecDispatcher);

	// The manual-page routines run their fastcall routine and leave the run, so that the
	// block is compiled again from the current guest code.
	eeRecBlockDiscard = xAlignEmitCursor16Get();
	recEmitGuardedCall(reinterpret_cast<const void*>(&eeRecBlockDiscardTrampoline), RecCall_MayUseFloat, eeRecExitCode);
	xForm_JMP.EmitTarget(eeRecExitCode);
	eeRecPageReset = xAlignEmitCursor16Get();
	recEmitGuardedCall(reinterpret_cast<const void*>(&eeRecPageResetTrampoline), RecCall_MayUseFloat, eeRecExitCode);
	xForm_JMP.EmitTarget(eeRecExitCode);

	xSetEmitCursor(saved);
	recSealCodePage(eeRecDispatchPage, sizeof(eeRecDispatchPage));
	eeRecBlockIndex.jitEntry = reinterpret_cast<uptr>(eeRecJitCompile);
}

// ---------------------------------------------------------------------------------------
// Provider routines

void eeRecReserve()
{
	recRequireSimdFeatures(L"R5900-32 recompiler init failed: %s is not available.",
		wxGetTranslation(
			L"%s Extensions not found.  The R5900-32 recompiler requires a host CPU with MMX, SSE, and SSE2 extensions.")
			.wc_str());

	if (!eeRecCodeCache)
		eeRecCodeCache = recAllocCodeCache(EeRecCodeCacheSize, 0x20000000, "R5900-32 recompiled code cache");
	if (!eeRecTableBlock)
	{
		eeRecTableBlock = static_cast<u8*>(SysMmapWithRetry(EeRecTableBlockSize, 0, 0, "R5900-32 BASEBLOCK tables"));
		if (!eeRecTableBlock)
			throw Exception::OutOfMemory(L"R5900-32 BASEBLOCK tables");
	}
	eeRecInstInfoReserve();

	eeRecRamBlocks = reinterpret_cast<BASEBLOCK*>(eeRecTableBlock);
	eeRecRomBlocks = eeRecRamBlocks + EeRecRamSlots;
	eeRecRom1Blocks = eeRecRomBlocks + EeRecRomSlots;
	eeRecConstBuffer = reinterpret_cast<u32*>(eeRecRom1Blocks + EeRecRom1Slots);
	eeRecCodeCopy = reinterpret_cast<u8*>(eeRecConstBuffer) + EeRecConstBufferSize;

	ProfilerRegisterSource("EE Rec", eeRecCodeCache, EeRecCodeCacheSize);
	eeRecBuildDispatchPage();
	vtlbHandlerErrorExit = eeRecExitCode;
	mmxStateDirty = 0;
}

void eeRecRelease()
{
	eeRecBlockIndex.Clear();
	ProfilerTerminateSource("EE Rec");
	recFreeCodeCache(eeRecCodeCache, EeRecCodeCacheSize);
	eeRecCodeCache = nullptr;
	if (eeRecTableBlock)
		SysMunmap(eeRecTableBlock, EeRecTableBlockSize);
	eeRecTableBlock = nullptr;
	eeRecRamBlocks = eeRecRomBlocks = eeRecRom1Blocks = nullptr;
	eeRecConstBuffer = nullptr;
	eeRecCodeCopy = nullptr;
	eeRecNextBlockPos = nullptr;
	eeRecInstInfoRelease();
}

// The region table's mirrors in kuseg and kseg2 are the kernel's TLB mapping of RAM and ROM.
// A 64 KB page where the virtual map says otherwise (a TLB miss, another physical page, a
// handler) leads to the bad-pc routine, so that its code is fetched through the TLB.
static bool eeRecPageFollowsRegion(u32 page)
{
	for (u32 n = 0; n < 0x10; n++)
	{
		const u32 vaddr = (page << 16) + (n << VTLB_PAGE_BITS);
		const u32 physical = vtlbPhysicalMap[(eeRecLookupTable.HardwareAddress(vaddr) & 0x1FFFFFFFu) >> VTLB_PAGE_BITS];
		if ((physical & VTLB_HANDLER_FLAG) || vtlbVirtualMap[vaddr >> VTLB_PAGE_BITS] + vaddr != physical)
			return false;
	}
	return true;
}

static void eeRecUnmapPagesTheTlbMovedAway()
{
	for (u32 page = 0; page < RecLookupPages; page++)
		if (eeRecLookupTable.IsMapped(page << 16) && !eeRecPageFollowsRegion(page))
			eeRecLookupTable.Unmap(page);
	eeRecMappedGeneration = vtlbVirtualMapGeneration;
}

void eeRecKeepVirtualMap(u32 generationBefore)
{
	if (eeRecMappedGeneration == generationBefore)
		eeRecMappedGeneration = vtlbVirtualMapGeneration;
}

void eeRecResetNow()
{
	eeRecJustReset = 0;
	eeRecReset();
}

void eeRecReset()
{
	if (eeRecJustReset.exchange(1))
		return;
	ConsoleWriteLineColored(MainConsole, 10, "EE/iR5900-32 Recompiler Reset");

	eeRecMaxCompiledPc = 0;
	std::memset(eeRecConstBuffer, 0, EeRecConstBufferSize);
	std::memset(eeRecManualWeight, 0, sizeof(eeRecManualWeight));
	std::memset(eeRecManualClearCount, 0, sizeof(eeRecManualClearCount));
	const BASEBLOCK jit = static_cast<BASEBLOCK>(reinterpret_cast<uptr>(eeRecJitCompile));
	for (BASEBLOCK* slot = eeRecRamBlocks; slot != eeRecRamBlocks + EeRecRamSlots + EeRecRomSlots + EeRecRom1Slots; slot++)
		*slot = jit;

	eeRecInstInfoClear();
	eeRecBlockIndex.Clear();
	std::memset(eeRecConstCache, 0, sizeof(eeRecConstCache));
	eeRecConstPairs = 0;

	memClearPageProtection();
	// Whatever ran last may have left MMX state behind.
	asm volatile("emms");

	const uptr tables[RecRegionCount] = {reinterpret_cast<uptr>(eeRecRamBlocks), reinterpret_cast<uptr>(eeRecRomBlocks),
		reinterpret_cast<uptr>(eeRecRom1Blocks)};
	recMapCodeRegions(eeRecLookupTable, eeRecCodeRegions, tables, reinterpret_cast<uptr>(eeRecBadPc));
	eeRecUnmapPagesTheTlbMovedAway();

	xSetEmitCursor(eeRecCodeCache);
	eeRecNextBlockPos = eeRecCodeCache;
	mmxStateDirty = 0;
	eeRecBlockEndKind = 0;
	eeRecResetPending = false;
	recClearCallOutError();
}

void eeRecRun()
{
	// The machine's reset, a loaded state or an interpreter run may have moved the map.
	eeRecFollowVirtualMap();
	eeRecJustReset = 0;
	try
	{
		eeRecEnterCode();
		recRethrowCallOutError();
	}
	catch (Exception::ExitCpuExecute&)
	{
	}
}

void eeRecCheckExitRequest()
{
	if (eeRecJustReset)
		throw Exception::ExitCpuExecute();
	intCheckExitRequest();
}

void eeRecRethrowHostError(const Exception::BaseException& ex)
{
	ex.Rethrow();
}

// ---------------------------------------------------------------------------------------
// Invalidation

// Blocks nest (one compiled at a pc inside another runs past it), so every block that can
// reach an address is looked at: a block spans at most a page and a delay slot.
static constexpr u32 BlockReach = 0x1000 + 8;

static bool eeRecIsCompiling(const RecBlockEntry& block)
{
	return eeRecCurBlockSlot && block.startPc == eeRecCurBlockStart;
}

// The lookup table's kuseg and kseg2 pages follow the guest's TLB, while writes to RAM come
// by hardware address: invalidation reaches the regions' tables by their fixed mirrors, so
// that neither a page the TLB moved away nor the bad-pc table is ever in its way.
static constexpr u32 NotInRegion = 0xFFFFFFFFu;

static u32 eeRecRegionHardware(u32 address)
{
	for (const RecCodeRegion& region : eeRecCodeRegions)
		for (u32 m = 0; m < region.mirrorCount; m++)
		{
			const u32 offset = address - region.mirrors[m];
			if (offset < region.pagesPerMirror << 16)
				return region.canonicalBase + offset % (region.slotCount * 4);
		}
	return NotInRegion;
}

static BASEBLOCK* eeRecHardwareSlot(u32 hardware)
{
	BASEBLOCK* const tables[RecRegionCount] = {eeRecRamBlocks, eeRecRomBlocks, eeRecRom1Blocks};
	for (int r = 0; r < RecRegionCount; r++)
	{
		const u32 offset = hardware - eeRecCodeRegions[r].canonicalBase;
		if (offset < eeRecCodeRegions[r].slotCount * 4)
			return tables[r] + offset / 4;
	}
	return nullptr;
}

void eeRecInvalidate(u32 address, u32 wordCount)
{
	if (!eeRecRamBlocks)
		return;
	const u32 start = eeRecRegionHardware(address);
	if (start == NotInRegion || start >= eeRecMaxCompiledPc)
		return;
	const u32 end = start + 4 * wordCount;

	std::vector<RecBlockEntry>& blocks = eeRecBlockIndex.blockList;
	int i = eeRecBlockIndex.FindLast(end - 4);
	if (i < 0)
		return;
	u32 upper = static_cast<size_t>(i + 1) < blocks.size() ? blocks[i + 1].startPc : 0xFFFFFFFFu;
	u32 lowest = 0xFFFFFFFFu, highest = 0;
	const BASEBLOCK inBlock = static_cast<BASEBLOCK>(reinterpret_cast<uptr>(eeRecJitCompileInBlock));
	for (; i >= 0; i--)
	{
		const RecBlockEntry block = blocks[i];
		if (block.startPc + BlockReach <= start)
			break;
		if (block.startPc >= end || eeRecIsCompiling(block))
			continue;
		const u32 blockEnd = block.startPc + 4 * block.guestCount;
		if (start >= blockEnd)
		{
			lowest = std::min(lowest, blockEnd);
			continue;
		}
		lowest = std::min(lowest, block.startPc);
		highest = std::max(highest, blockEnd);
		*eeRecHardwareSlot(block.startPc) = inBlock;
		eeRecBlockIndex.Remove(i);
	}

	for (const RecBlockEntry& block : blocks)
	{
		if (block.startPc >= end)
			break;
		if (block.startPc + 4 * block.guestCount > start && !eeRecIsCompiling(block) && block.startPc + BlockReach > start)
			ConsoleError(MainConsole, "Impossible block clearing failure");
	}

	upper = std::min(upper, highest);
	// Live blocks keep their entries; the freed words compile afresh.
	const BASEBLOCK jit = static_cast<BASEBLOCK>(reinterpret_cast<uptr>(eeRecJitCompile));
	for (u32 pc = lowest; pc < upper; pc += 4)
	{
		BASEBLOCK* slot = eeRecHardwareSlot(pc);
		if (slot && *slot == inBlock)
			*slot = jit;
	}
}

// ---------------------------------------------------------------------------------------

static void eeRecStepNothing()
{
}

const R5900CpuProvider eeRecompilerCpu = {
	eeRecReserve,
	eeRecRelease,
	eeRecReset,
	eeRecStepNothing,
	eeRecRun,
	eeRecCheckExitRequest,
	eeRecRethrowHostError,
	intRethrowCpuError,
	eeRecInvalidate,
};

// superVU's flag routing and Q/P result timing (see SuperVuCompile.h): where each pair's flags
// are stored and read, how flag values reach a block from its parents, and when a pending FDIV
// or EFU result is committed to Q or P.
#include "SuperVuCompile.h"

#include "SuperVuFlags.h"

#include "Utilities/Console.h"
#include "emitter/Jumps.h"
#include "emitter/LegacyInteger.h"
#include "System/EmuConfig.h"
#include "x86/RecAllocator.h"

#include <algorithm>

u32 svuQPFlushPending = 3;
s32 svuQReadyCycle = 0;
s32 svuPReadyCycle = 0;

namespace
{
const u32 lowerWaitQ = 0x800003BF;
const u32 lowerWaitP = 0x800007BF;
const u32 upperIBit = 1u << 31;

uptr Address(const void* pointer)
{
	return reinterpret_cast<uptr>(pointer);
}

void* ViHome(int reg)
{
	return &superVuCurrentRegs->VI[reg];
}

void ClaimEax()
{
	x86SlotAlloc(eax.Id, X86Type_Temp, 0, 0);
}

void ReleaseEax()
{
	x86SlotFree(eax.Id);
}

// The flag value of the parent's cell into the read address when control came from block d.
void EmitCopyFromParent(s32 d, void* cell, void* readAddr, bool clearCell)
{
	ClaimEax();
	xCMP_m32_imm32(Address(&svuLastBlockPc), static_cast<u32>(d));
	u8* over = xJNE_rel8(0);
	xMOV_r32_m32(eax.Id, Address(cell));
	if (clearCell)
		xMOV_m32_imm32(Address(cell), 0);
	xMOV_m32_r32(Address(readAddr), eax.Id);
	xPatchJump8(over);
	ReleaseEax();
}

// A pair of a block without flag reads writes its flags where they are read, which may be the VU's
// own flag registers: only a cell of the scratch area is handed on and cleared.
bool IsCell(const void* address)
{
	const u8* at = static_cast<const u8*>(address);
	return at >= svuScratch && at < svuScratchEnd;
}

struct FlagParent
{
	SuperVUInst* local = nullptr;
	SuperVUInst* remote = nullptr;
	s32 d = -1;  // the remote parent's block start when that block is a parent of this one
};

FlagParent FindParent(s32 p)
{
	FlagParent parent;
	if (p < 0)
		return parent;
	const u32 pc = static_cast<u32>(p);
	if (svuCurBlock->startPc <= pc && pc < recCompilePc)
	{
		parent.local = svuRecInstAtPc(svuCurBlock, pc);
		return parent;
	}
	for (SuperVUBlock* block : svuBlocks)
	{
		if (block->startPc > pc || pc >= block->endPc)
			continue;
		parent.remote = svuRecInstAtPc(block, pc);
		const std::vector<SuperVUBlock*>& parents = svuCurBlock->parents;
		if (std::find(parents.begin(), parents.end(), block) != parents.end())
			parent.d = block->startPc;
		break;
	}
	return parent;
}

// Status or MAC of a flag block from its producer.
void RouteFlag(const FlagParent& parent, void* SuperVUInst::*cell, void*& readAddr, int home, const char* nullError)
{
	if (parent.local)
	{
		readAddr = parent.local->*cell;
		if (!readAddr && nullError)
			ConsoleWriteLine(MainConsole, nullError);
		return;
	}
	if (!parent.remote)
	{
		readAddr = ViHome(home);
		return;
	}
	void*& remoteCell = parent.remote->*cell;
	if (!remoteCell)
		remoteCell = svuRecTakeCell();
	else if (!IsCell(remoteCell))
	{
		readAddr = remoteCell;
		return;
	}
	if (parent.d >= 0)
	{
		if (!readAddr)
			readAddr = ViHome(home);
		EmitCopyFromParent(parent.d, remoteCell, readAddr, true);
		return;
	}
	// The producer's block is no parent: the blocks between left its flags in the VU's register.
	// A copy of its cell would read the cell the first pass through here cleared.
	readAddr = ViHome(home);
}

void RouteClip(const FlagParent& parent)
{
	if (parent.local)
	{
		svuClipReadAddr = parent.local->clipWrite;
		if (!svuClipReadAddr)
			ConsoleWriteLine(MainConsole, "super ClipRead allocation error!");
		return;
	}
	if (emuConfig.gamefixes.Get(Gamefix_VuClipFlag) || !parent.remote)
	{
		svuClipReadAddr = ViHome(VU_REG_CLIP);
		return;
	}
	if (parent.d < 0)
		return;
	if (!parent.remote->clipWrite)
		parent.remote->clipWrite = svuRecTakeCell();
	if (!svuClipReadAddr)
		svuClipReadAddr = ViHome(VU_REG_CLIP);
	// Decided here: VI[18] already holds the parent block's last clip value, and a cell of this
	// block takes the parent's.
	if (svuClipReadAddr != ViHome(VU_REG_CLIP))
		EmitCopyFromParent(parent.d, parent.remote->clipWrite, svuClipReadAddr, false);
}

// Copies the pending result into its register when one is pending (bit 31 clear).
void EmitCommitIfPending(uptr source, int reg)
{
	xOR_r32_r32(eax.Id, eax.Id);
	u8* over = xJS_rel8(0);
	xMOV_r32_m32(eax.Id, source);
	xMOV_m32_r32(Address(ViHome(reg)), eax.Id);
	xPatchJump8(over);
}

uptr QSource()
{
	return svuWriteQToVI ? Address(ViHome(VU_REG_Q)) : Address(&superVuCurrentRegs->pendingQ);
}
}

u32 svuRecCellsNeeded()
{
	// A pair takes at most a status, a MAC and a clip cell; a dummy at most one cell of its own for
	// status and one for MAC.
	u32 cells = 0;
	for (const SuperVUBlock* block : svuBlocks)
		cells += 3 * static_cast<u32>(block->entries.size());
	return cells;
}

// The area holds svuRecCellsNeeded() cells of the program compiled (svuRecReserveCells).
void* svuRecTakeCell()
{
	u32* cell = reinterpret_cast<u32*>(svuScratchPos);
	*cell = 0;
	svuScratchPos += 4;
	return cell;
}

void svuRecRouteFlags(SuperVUInst& dummy)
{
	const FlagParent parent = FindParent(dummy.parentPc);
	if (dummy.kind & SvuInst_WritesClip)
		RouteClip(parent);
	if (svuCurBlock->kind & SvuBlock_ReadsFlags)
	{
		if (dummy.kind & SvuInst_WritesStatus)
			RouteFlag(parent, &SuperVUInst::statusWrite, svuStatusReadAddr, VU_REG_STATUS,
				"super StatusRead allocation error!");
		if (dummy.kind & SvuInst_WritesMac)
			RouteFlag(parent, &SuperVUInst::macWrite, svuMacReadAddr, VU_REG_MAC, nullptr);
		return;
	}
	if (!parent.remote)
		return;
	for (void* cell : {parent.remote->statusWrite, parent.remote->macWrite})
		if (cell && IsCell(cell))
			xMOV_m32_imm32(Address(cell), 0);
}

void svuRecPrepareFlagCells(SuperVUInst& e)
{
	const u32 writes = e.usage[0].viWrite | e.usage[1].viWrite;
	if (writes & (VU_USE_STATUS | VU_USE_MAC))
	{
		if (svuCurBlock->kind & SvuBlock_ReadsFlags)
		{
			if (!e.macWrite)
				e.macWrite = svuRecTakeCell();
			if (!e.statusWrite)
				e.statusWrite = svuRecTakeCell();
		}
		else
		{
			e.macWrite = svuMacReadAddr;
			e.statusWrite = svuStatusReadAddr;
		}
	}
	if ((writes & VU_USE_CLIP) && !e.clipWrite)
		e.clipWrite = svuRecTakeCell();
}

void svuRecResetQPTiming()
{
	svuQPFlushPending = 3;
	svuQReadyCycle = svuPReadyCycle = 0;
}

void svuRecScheduleQ(SuperVUInst& e, u32 pc)
{
	// Tracked at run time unless the block overwrites or waits for the result before a read.
	bool track = true;
	auto at = std::find_if(svuCurBlock->entries.begin(), svuCurBlock->entries.end(),
		[&](const SuperVUInst& x) { return &x == &e; });
	u32 nextPc = pc + 8;
	for (++at; at != svuCurBlock->entries.end(); ++at)
	{
		if (at->IsDummy())
		{
			if ((at->kind & SvuInst_WritesQ) && at->parentPc == static_cast<s32>(pc))
			{
				track = false;
				break;
			}
		}
		else
		{
			const u32* pair = reinterpret_cast<const u32*>(superVuCurrentRegs->microMem + nextPc);
			nextPc += 8;
			const bool waits = pair[0] == lowerWaitQ && !(pair[1] & upperIBit);
			if ((at->usage[0].viWrite & VU_USE_Q) || waits)
			{
				track = false;
				break;
			}
		}
		if (at->kind & SvuInst_ReadsQ)
			break;
	}
	svuRecScheduleQPWrite(e, 0, track);
}

void svuRecScheduleQPWrite(SuperVUInst& e, int which, bool track)
{
	const s32 c = e.timing.cycle;
	const u32 bit = 1u << which;
	const bool readsOwn = e.kind & (which ? SvuInst_ReadsP : SvuInst_ReadsQ);
	s32& readyCycle = which ? svuPReadyCycle : svuQReadyCycle;
	s32* pending = which ? &svuPPending : &svuQPending;
	const int reg = which ? VU_REG_P : VU_REG_Q;
	const uptr source = which ? Address(&superVuCurrentRegs->pendingP) : QSource();

	ClaimEax();
	const int t = track ? x86SlotAlloc(-1, X86Type_Temp, 0, 0) : -1;
	if (!readsOwn && readyCycle == 0)
		xMOV_r32_m32(eax.Id, Address(pending));
	if (track)
		xMOV_r32_m32(t, Address(&svuTotalCycles));
	if (!readsOwn)
	{
		// The earlier pending result is committed before the new one replaces it.
		if (readyCycle == 0)
			EmitCommitIfPending(source, reg);
		else if (svuQPFlushPending & bit)
		{
			xMOV_r32_m32(eax.Id, source);
			xMOV_m32_r32(Address(ViHome(reg)), eax.Id);
			svuQPFlushPending &= ~bit;
		}
	}
	if (track)
	{
		xADD_r32_imm32(t, static_cast<u32>(c + e.qpLatency));
		xMOV_m32_r32(Address(pending), t);
		svuQPFlushPending |= bit;
		x86SlotFree(t);
	}
	else
	{
		// Nothing reads the result before the next one: the FDIV op writes Q itself.
		svuQPFlushPending &= ~bit;
		svuWriteQToVI = 1;
		xMOV_m32_imm32(Address(pending), 0x80000001u);
	}
	ReleaseEax();
	readyCycle = c + e.qpLatency;
}

void svuRecFlushQP(int which, bool wait)
{
	const u32 bit = 1u << which;
	const s32 b = which ? svuPReadyCycle : svuQReadyCycle;
	const s32 c = svuCurInst->timing.cycle;
	if (!(svuQPFlushPending & bit) || (!wait && c < b))
		return;
	s32* pending = which ? &svuPPending : &svuQPending;
	const int reg = which ? VU_REG_P : VU_REG_Q;
	const uptr source = which ? Address(&superVuCurrentRegs->pendingP) : QSource();

	ClaimEax();
	u8* notPending = nullptr;
	u8* notReady = nullptr;
	if (b == 0)
	{
		// Started in an earlier block or run: ready once the run's cycles reach its time.
		xMOV_r32_m32(eax.Id, Address(pending));
		xOR_r32_r32(eax.Id, eax.Id);
		notPending = xJS_rel8(0);
		if (c)
			xSUB_r32_imm32(eax.Id, static_cast<u32>(c));
		xCMP_r32_m32(eax.Id, Address(&svuTotalCycles));
		if (wait)
		{
			// The run's cycle count advances to the ready time.
			u8* ready = xJLE_rel8(0);
			xMOV_m32_r32(Address(&svuTotalCycles), eax.Id);
			xPatchJump8(ready);
		}
		else
			notReady = xJG_rel8(0);
	}
	else if (wait && c < b)
		xADD_m32_imm32(Address(&svuTotalCycles), static_cast<u32>(b));
	xMOV_r32_m32(eax.Id, source);
	xMOV_m32_imm32(Address(pending), 0x80000000u);
	xMOV_m32_r32(Address(ViHome(reg)), eax.Id);
	if (notPending)
		xPatchJump8(notPending);
	if (notReady)
		xPatchJump8(notReady);
	ReleaseEax();

	if (!wait && (which || (b != 0 ? c < b : c < 12)))
		return;
	svuQPFlushPending &= ~bit;
}

void svuRecFlushBeforePair(SuperVUInst& e, u32 lower)
{
	const bool writesQ = e.usage[0].viWrite & VU_USE_Q, writesP = e.usage[0].viWrite & VU_USE_P;
	if (e.kind & SvuInst_ReadsQ)
		svuRecFlushQP(0, lower == lowerWaitQ || writesQ);
	if (e.kind & SvuInst_ReadsP)
		svuRecFlushQP(1, lower == lowerWaitP || writesP);
}

void svuRecScheduleQP(SuperVUInst& e, u32 lower, u32 pc)
{
	const bool writesQ = e.usage[0].viWrite & VU_USE_Q, writesP = e.usage[0].viWrite & VU_USE_P;
	if (writesQ)
		svuRecScheduleQ(e, pc);
	if (writesP)
		svuRecScheduleQPWrite(e, 1, true);
	if (lower == lowerWaitQ)
		svuRecFlushQP(0, true);
	if (lower == lowerWaitP)
		svuRecFlushQP(1, true);
}

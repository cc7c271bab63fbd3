// The EE block compiler: scans guest code to the block's end, protects or checks the guest
// page, translates instruction by instruction through the opcode records and ends the block
// with an exit that counts cycles, tests for due events and links to the next block.
// Records without a translator become a call of their interpreter routine.
#include "EeRecCompiler.h"
#include "EeRecCore.h"
#include "RecVtlb.h"
#include "RecTemplates.h"

#include "x86/RecCallOuts.h"
#include "x86/RecConstants.h"

#include "emitter/Emitter.h"
#include "ee/EventTest.h"
#include "ee/InterpCore.h"
#include "ee/Memory.h"
#include "ee/R5900Exceptions.h"
#include "ee/R5900OpTables.h"
#include "ee/Vtlb.h"
#include "System/EmuConfig.h"
#include "System/SysLogSources.h"
#include "Utilities/Console.h"
#include "Utilities/Exceptions.h"

#include <cstdlib>
#include <cstring>
#include <vector>

u32 eeRecCompilePc = 0;
u32 eeRecBlockEnd = 0;
u32 eeRecBranchTarget = 0xFFFFFFFFu;
bool eeRecIdleLoop = false;
u32 eeRecBlockEndKind = 0;
u32 eeRecBlockCycles = 0;
bool eeRecInDelaySlot = false;
bool eeRecPcStored = false;
bool eeRecCodeStored = false;
bool eeRecCauseBdSet = false;
const u8* eeRecCurCodeAddr = nullptr;
BASEBLOCK* eeRecCurBlockSlot = nullptr;
u32 eeRecCurBlockStart = 0;
bool eeRecFlushToggle = true;

namespace
{
	// The forwarding tag (see EeRecCompiler.h): the host address of the quadword the register
	// holds, or 1, which no quadword has.
	u32 forwardTag = 1;
	const uptr ForwardTagField = reinterpret_cast<uptr>(&forwardTag);

	// The block's plan: the pcs of the LQ and the SQ, and what translation found out.
	struct ForwardPlan
	{
		bool active = false;
		u32 startPc = 0;
		u32 loadPc = 0;
		u32 storePc = 0;
		int storeRt = 0;
		// The register, chosen when the LQ is translated: none of those written from the
		// block's entry to the LQ (the code checks take XMM0 and XMM1).
		int xmm = -1;
		u32 written = 0;
		// The register the SQ stored from, -1 before it or when it stored from memory.
		int storeXmm = -1;
		// Bytes of the tag clear at the block's entry, which the back edge jumps past.
		u32 headOffset = 0;
	};
	ForwardPlan forward;

	// The pc of the instruction being translated.
	u32 translatedPc() { return eeRecInDelaySlot ? eeRecCompilePc : eeRecCompilePc - 4; }

	void emitForwardClear() { xMOV_m32_imm32(ForwardTagField, 1); }
}

static EeInstInfo* eeRecInstInfo = nullptr;
u32 eeRecInstInfoCapacity = 0;
static constexpr u32 InstInfoInitialRecords = 128;

// Hardware address of the block being compiled and whether the scan stopped at a page end or
// at a compiled block (both end in a fall-through exit).
static u32 eeRecCurBlockHardware = 0;
static bool eeRecScanStopped = false;

void eeRecInstInfoReserve()
{
	if (eeRecInstInfo)
		return;
	eeRecInstInfo = static_cast<EeInstInfo*>(std::calloc(InstInfoInitialRecords, sizeof(EeInstInfo)));
	if (!eeRecInstInfo)
		throw Exception::OutOfMemory(L"R5900-32 InstCache");
	eeRecInstInfoCapacity = InstInfoInitialRecords;
}

void eeRecInstInfoRelease()
{
	std::free(eeRecInstInfo);
	eeRecInstInfo = nullptr;
	eeRecInstInfoCapacity = 0;
}

void eeRecInstInfoClear()
{
	if (eeRecInstInfo)
		std::memset(eeRecInstInfo, 0, eeRecInstInfoCapacity * sizeof(EeInstInfo));
}

static void eeRecInstInfoGrow(u32 records)
{
	if (records <= eeRecInstInfoCapacity)
		return;
	eeRecInstInfoRelease();
	eeRecInstInfo = static_cast<EeInstInfo*>(std::calloc(records + 9, sizeof(EeInstInfo)));
	if (!eeRecInstInfo)
		throw Exception::OutOfMemory(L"R5900-32 InstCache");
	eeRecInstInfoCapacity = records + 9;
}

// ---------------------------------------------------------------------------------------
// Guest words

static const u8* eeRecGuestHost(u32 pc)
{
	return vtlbPhysicalHost(eeRecLookupTable.HardwareAddress(pc));
}

static u32 eeRecReadGuestWord(u32 pc)
{
	const u8* host = eeRecGuestHost(pc);
	u32 word = 0;
	if (host)
		std::memcpy(&word, host, 4);
	return word;
}

static bool eeRecWordIsBranch(u32 code)
{
	const u32 op = code >> 26;
	const u32 rs = (code >> 21) & 0x1F;
	const u32 rt = (code >> 16) & 0x1F;
	if (op == 0)
		return (code & 0x3F) == 8 || (code & 0x3F) == 9;
	if (op == 1)
		return (rt & 0x0C) == 0 && (rt & 0x10) == rt - (rt & 3);
	if ((op >= 2 && op <= 7) || (op >= 20 && op <= 23))
		return true;
	return op >= 16 && op <= 18 && rs == 8;
}

// ---------------------------------------------------------------------------------------
// Cycles and exits

u32 eeRecScaleBlockCycles()
{
	const u32 n = eeRecBlockCycles;
	const u32 rate = emuConfig.speedhacks.EECycleRate;
	if (n <= 40 || rate == 0)
		return n >> 3;
	u32 m = rate == 1 ? 5 : 7;
	if (n > 80 && n <= 168)
		m += 2;
	return (m * n) >> 5;
}

u32 eeRecBlockCyclesAtLeast1()
{
	const u32 cycles = eeRecScaleBlockCycles();
	return cycles ? cycles : 1;
}

static const uptr CycleField = reinterpret_cast<uptr>(&eeRegs.cycle);
static const uptr PcField = reinterpret_cast<uptr>(&eeRegs.pc);

// A rel32 jump site linked to the block at target, or the dispatcher for targets outside
// every code region (it leads them to the bad-pc routine).
static void eeRecLinkSite(u32* site, u32 target)
{
	if (eeRecLookupTable.IsMapped(target))
		eeRecBlockIndex.LinkJump(eeRecLookupTable.HardwareAddress(target), site);
	else
	{
		const u32 displacement = static_cast<u32>(reinterpret_cast<uptr>(eeRecDispatcher) - (reinterpret_cast<uptr>(site) + 4));
		std::memcpy(site, &displacement, 4);
	}
}

void eeRecEmitBlockExit(u32 target)
{
	eeRecEmitStackFrameCheck();
	const u32 cycles = eeRecBlockCyclesAtLeast1();
	if (emuConfig.speedhacks.Get(Speedhack_WaitLoop) && eeRecIdleLoop && target != 0xFFFFFFFFu && target == eeRecBranchTarget)
	{
		// An idle loop jumps the cycle counter forward to the next event.
		xMOV_r32_m32(eax.Id, reinterpret_cast<uptr>(&eeNextEventCycle));
		xADD_m32_imm32(CycleField, cycles);
		xCMP_r32_m32(eax.Id, CycleField);
		xForm_CMOVS.EmitRegMem(eax, xMem32::FromAddress(CycleField));
		xMOV_m32_r32(CycleField, eax.Id);
		xForm_JMP.EmitTarget(eeRecEventTestEntry);
		return;
	}
	xMOV_r32_m32(eax.Id, CycleField);
	xADD_r32_imm32(eax.Id, cycles);
	xMOV_m32_r32(CycleField, eax.Id);
	xSUB_r32_m32(eax.Id, reinterpret_cast<uptr>(&eeNextEventCycle));
	if (target == 0xFFFFFFFFu)
		xEmitJccTo(xCond_S, eeRecDispatcher);
	else
	{
		u32* const site = xEmitJccRel32(xCond_S, 0);
		eeRecLinkSite(site, target);
		// The back edge of a forwarding block skips the entry's tag clear. The site stays
		// recorded, so that dropping the block points it away from this code.
		u32 displacement;
		std::memcpy(&displacement, site, 4);
		const uptr linked = reinterpret_cast<uptr>(site) + 4 + displacement;
		if (forward.active && target == forward.startPc && linked == reinterpret_cast<uptr>(eeRecNextBlockPos))
		{
			displacement += forward.headOffset;
			std::memcpy(site, &displacement, 4);
		}
	}
	xForm_JMP.EmitTarget(eeRecEventTestEntry);
}

// The back edge of a forwarding block: the register loaded with the SQ's value, which the
// register the SQ stored from still holds (nothing after the SQ allocates XMM registers, and
// the flushes only store them), else the tag cleared.
void recBranchToImm(u32 target)
{
	eeRecBlockEndKind = 1;
	recFlushBeforeCall(RecFlush_BlockEnd);
	if (forward.active && target == forward.startPc)
	{
		if (forward.storeXmm < 0 || forward.xmm < 0)
			emitForwardClear();
		else if (forward.storeXmm != forward.xmm)
			xMOVAPS_xmm_xmm(forward.xmm, forward.storeXmm);
	}
	xMOV_m32_imm32(PcField, target);
	eeRecEmitBlockExit(target);
}

// ---------------------------------------------------------------------------------------
// Access exits: leaving a block when a guest exception moved the pc inside a memory handler or
// an interpreter routine. The check sits on the handler and call paths only (the direct RAM
// path is untouched), and the exits it jumps to are emitted after the block's own code.

namespace
{
	// A jump to an exception exit, and a handler continuation that tests for one.
	struct PendingExit
	{
		u32* site;
		u32 cycles;
	};
	// A handler path: the pc stored and the stub called away from the direct path, then back
	// at join unless the handler raised an exception.
	struct PendingContinuation
	{
		u32* handlerJump;
		const u8* stub;
		const u8* join;
		u32 pc;
		u32 cycles;
		int reloadXmm;
		uptr reloadFrom;
	};
	struct PendingColdPath
	{
		std::vector<u32*> sites;
		std::function<void()> emit;
	};
	std::vector<PendingExit> pendingExits;
	std::vector<PendingContinuation> pendingContinuations;
	std::vector<PendingColdPath> pendingColdPaths;

	// The block exit as it would be emitted with cycles counted so far.
	void emitExitAfter(u32 cycles)
	{
		const u32 saved = eeRecBlockCycles;
		eeRecBlockCycles = cycles;
		eeRecEmitBlockExit(0xFFFFFFFFu);
		eeRecBlockCycles = saved;
	}

	void recordContinuation(u32* handlerJump, const u8* stub)
	{
		pendingContinuations.push_back({handlerJump, stub, xGetEmitCursor(), eeRecCurrentPc(), eeRecBlockCycles, -1, 0});
	}
}

void recAccessExitsBegin()
{
	pendingExits.clear();
	pendingContinuations.clear();
	pendingColdPaths.clear();
}

void recOutOfLine(std::vector<u32*> sites, std::function<void()> emit)
{
	pendingColdPaths.push_back({std::move(sites), std::move(emit)});
}

void recJumpBack(const u8* join)
{
	xForm_JMP.EmitTarget(join);
}

void recAccessExitsEmit()
{
	// By index: a cold path may add another.
	for (size_t n = 0; n < pendingColdPaths.size(); n++)
	{
		for (u32* site : pendingColdPaths[n].sites)
			xPatchJump32(site);
		const std::function<void()> emit = std::move(pendingColdPaths[n].emit);
		emit();
	}
	for (const PendingExit& exit : pendingExits)
	{
		xPatchJump32(exit.site);
		emitExitAfter(exit.cycles);
	}
	for (const PendingContinuation& c : pendingContinuations)
	{
		xPatchJump32(c.handlerJump);
		xMOV_m32_imm32(PcField, c.pc);
		// MOV EBX, imm32: the continuation right after the jump to the stub.
		xEmit8(0xBB);
		u32* const continuation = reinterpret_cast<u32*>(xGetEmitCursor());
		xEmit32(0);
		xForm_JMP.EmitTarget(c.stub);
		const u32 here = static_cast<u32>(reinterpret_cast<uptr>(xGetEmitCursor()));
		std::memcpy(continuation, &here, 4);
		if (c.reloadXmm >= 0)
			xMOVAPS_xmm_m128(c.reloadXmm, c.reloadFrom);
		// A handler may change memory and XMM registers.
		if (forward.active)
			emitForwardClear();
		xCMP_m32_imm32(PcField, c.pc);
		xEmitJccBack(xCond_E, c.join);
		emitExitAfter(c.cycles);
	}
	recAccessExitsBegin();
}

void recLeaveIfPcMoved()
{
	xCMP_m32_imm32(PcField, eeRecCurrentPc());
	pendingExits.push_back({xJNE_rel32(0), eeRecBlockCycles});
}

void recEmitCheckedRead(int sizeIndex, bool isSigned)
{
	vtlbEmitReadOutOfLine(sizeIndex, isSigned, recordContinuation);
}

void recResumeReloadsXmm(int xmm, uptr address)
{
	pendingContinuations.back().reloadXmm = xmm;
	pendingContinuations.back().reloadFrom = address;
}

void recResumeAfterHere()
{
	pendingContinuations.back().join = xGetEmitCursor();
}

void recEmitCheckedWrite(int sizeIndex)
{
	vtlbEmitWriteOutOfLine(sizeIndex, recordContinuation);
}

// ---------------------------------------------------------------------------------------
// Call preparation

u32 eeRecCurrentPc()
{
	// A delay slot stores the pc past it, as the interpreter has it while the slot runs.
	return eeRecInDelaySlot ? eeRecCompilePc + 4 : eeRecCompilePc;
}

void recFlushBeforeCall(u32 flags)
{
	for (int reg : {eax.Id, ecx.Id, edx.Id})
		if (x86Slots[reg].inUse)
			x86SlotFree(reg);
	if ((flags & RecFlush_StorePc) && !eeRecPcStored)
	{
		xMOV_m32_imm32(PcField, eeRecCurrentPc());
		eeRecPcStored = true;
	}
	if ((flags & RecFlush_StoreCode) && !eeRecCodeStored)
	{
		xMOV_m32_imm32(reinterpret_cast<uptr>(&eeRegs.code), eeRegs.code);
		eeRecCodeStored = true;
	}
	// The exception entries take BD and EPC from the delay-slot flag, as under the interpreter.
	if ((flags & RecFlush_DelaySlotFlag) && eeRecInDelaySlot && !eeRecCauseBdSet)
	{
		xMOV_m32_imm32(reinterpret_cast<uptr>(&eeRegs.inDelaySlot), 1);
		eeRecCauseBdSet = true;
	}
	if (flags & RecFlush_XmmFree)
	{
		for (int s = 0; s < 8; s++)
			xmmSlotFree(s);
	}
	else if (flags & RecFlush_XmmKeep)
		xmmSlotsFlushKeep();
	if (flags & RecFlush_MmxFree)
	{
		for (int s = 0; s < 8; s++)
			mmxSlotFree(s);
	}
	else if (flags & RecFlush_MmxKeep)
		mmxSlotsFlushKeep();
	if (flags & RecFlush_Constants)
		eeConstFlushAll();
	if (mmxStateDirty)
	{
		if (hostCpu.ExtFeatureBits & (1u << 3))
			xFEMMS();
		else
			xEMMS();
		mmxStateDirty = 0;
	}
}

void recCallInterpreter(void (*routine)())
{
	recFlushBeforeCall(RecFlush_Interpreter);
	xMOV_r32_imm32(ecx.Id, static_cast<u32>(reinterpret_cast<uptr>(routine)));
	recEmitGuardedCall(reinterpret_cast<const void*>(recCallOuts.interpret), RecCall_MayUseFloat, eeRecExitCode);
}

void recCallInterpreterAndTest(void (*routine)())
{
	xMOV_r32_m32(eax.Id, CycleField);
	xMOV_m32_r32(reinterpret_cast<uptr>(&eeNextEventCycle), eax.Id);
	recCallInterpreter(routine);
	eeRecBlockEndKind = 2;
}

// The translation of a record without a translator. A branch runs its delay slot inside
// the interpreter routine, so the slot is consumed here and the block ends with a dispatch;
// any other instruction that moved the pc (an exception, ERET) leaves the block at once.
static void recInterpretRecord(const R5900OpcodeInfo& op)
{
	recCallInterpreter(op.interpreterOp);
	// The routine may write any GPR; the flush has stored every constant, so only GPR 0
	// stays known.
	eeConstKnown = 1;
	eeConstFlushed = 1;
	if (eeRecWordIsBranch(eeRegs.code))
	{
		eeRecCompilePc += 4;
		eeRecBlockEndKind = 2;
		return;
	}
	xCMP_m32_imm32(PcField, eeRecCurrentPc());
	u8* stayed = xJE_rel8(0);
	const u8* exitStart = xGetEmitCursor();
	eeRecEmitBlockExit(0xFFFFFFFFu);
	if (xGetEmitCursor() - exitStart <= 127)
		xPatchJump8(stayed);
	else
	{
		// The stack-frame check made the exit too long for a byte jump: jump over it by rel32.
		xSetEmitCursor(stayed - 1);
		u32* far = xEmitJccRel32(xCond_E, 0);
		eeRecEmitBlockExit(0xFFFFFFFFu);
		xPatchJump32(far);
	}
}

// ---------------------------------------------------------------------------------------
// Branch state

namespace
{
	struct BranchState
	{
		u32 cycles;
		R5900Quad constValues[32];
		u32 constKnown;
		u32 constFlushed;
		EeInstInfo* instInfo;
		u32 mmxDirty;
		MmxSlotRecord mmx[8];
		XmmSlotRecord xmm[8];
	};
	BranchState savedBranchState;
}

void recBranchStateSave()
{
	BranchState& s = savedBranchState;
	s.cycles = eeRecBlockCycles;
	std::memcpy(s.constValues, eeConstValues, sizeof(s.constValues));
	s.constKnown = eeConstKnown;
	s.constFlushed = eeConstFlushed;
	s.instInfo = eeCurInstInfo;
	s.mmxDirty = mmxStateDirty;
	std::memcpy(s.mmx, mmxSlots, sizeof(s.mmx));
	std::memcpy(s.xmm, xmmSlots, sizeof(s.xmm));
	eePinsSave();
}

void recBranchStateRestore()
{
	const BranchState& s = savedBranchState;
	eeRecBlockCycles = s.cycles;
	std::memcpy(eeConstValues, s.constValues, sizeof(s.constValues));
	eeConstKnown = s.constKnown;
	eeConstFlushed = s.constFlushed;
	eeCurInstInfo = s.instInfo;
	mmxStateDirty = s.mmxDirty;
	std::memcpy(mmxSlots, s.mmx, sizeof(s.mmx));
	std::memcpy(xmmSlots, s.xmm, sizeof(s.xmm));
	eePinsRestore();
}

// ---------------------------------------------------------------------------------------
// GPR moves

static uptr eeGprLow(int gpr)
{
	return reinterpret_cast<uptr>(&eeRegs.gpr[gpr].UL[0]);
}

void eeFlushIdleGprs()
{
	const EeInstInfo* record = eeRecCompilePc < eeRecBlockEnd ? eeCurInstInfo + 1 : eeCurInstInfo;
	for (int reg = 0; reg < 34; reg++)
	{
		if (record->usage[reg] & 0x40)
			continue;
		if (reg < 32 && (eeConstKnown & (1u << reg)))
		{
			eeConstFlushOne(reg);
			continue;
		}
		mmxSlotDelete(reg, 1);
		for (int s = 0; s < 8; s++)
		{
			XmmSlotRecord& slot = xmmSlots[s];
			if (slot.inUse && slot.type == XmmType_Gpr && slot.guestReg == reg && (slot.mode & SlotMode_Write))
			{
				xForm_MOVAPS.EmitMemXmm(xMem128::FromAddress(reinterpret_cast<uptr>(&eeRegs.gpr[0]) + 16 * reg), xRegXmm(s));
				slot.mode = (slot.mode | SlotMode_Read) & ~SlotMode_Write;
			}
		}
	}
	for (int s = 0; s < 8; s++)
		if (xmmSlots[s].inUse && xmmSlots[s].type != XmmType_Gpr)
			xmmSlotFree(s);
}

void eeGprLoadToReg(int gpr, int x86reg)
{
	if (gpr == 0)
	{
		xXOR_r32_r32(x86reg, x86reg);
		return;
	}
	if (eeConstKnown & (1u << gpr))
	{
		xMOV_r32_imm32(x86reg, eeConstValues[gpr].UL[0]);
		return;
	}
	const int xmm = xmmSlotFind(gpr, XmmType_Gpr, SlotMode_Read);
	if (xmm >= 0 && (xmmSlots[xmm].mode & SlotMode_Write))
	{
		xMOVD_r32_xmm(x86reg, xmm);
		return;
	}
	const int mmx = mmxSlotFind(gpr, SlotMode_Read);
	if (mmx >= 0 && (mmxSlots[mmx].mode & SlotMode_Write))
	{
		xMOVD_r32_mm(x86reg, mmx);
		mmxStateDirty = 1;
		return;
	}
	eeLoadGprWord(x86reg, gpr, 0);
}

void eeGprStoreTo(int gpr, uptr address)
{
	if (eeConstKnown & (1u << gpr))
	{
		xMOV_m32_imm32(address, eeConstValues[gpr].UL[0]);
		return;
	}
	const int xmm = xmmSlotFind(gpr, XmmType_Gpr, SlotMode_Read);
	if (xmm >= 0)
	{
		xMOVD_m32_xmm_typed(address, xmm);
		return;
	}
	const int mmx = mmxSlotFind(gpr, SlotMode_Read);
	if (mmx >= 0)
	{
		xMOVD_r32_mm(eax.Id, mmx);
		mmxStateDirty = 1;
	}
	else
		xMOV_r32_m32(eax.Id, eeGprLow(gpr));
	xMOV_m32_r32(address, eax.Id);
}

void eeGprStoreEaxSignExtended(int gpr, bool highOnly)
{
	xCDQ();
	if (!highOnly)
		xMOV_m32_r32(eeGprLow(gpr), eax.Id);
	xMOV_m32_r32(eeGprLow(gpr) + 4, edx.Id);
	eeHostCopyNote(eax.Id, gpr, 0);
	eeHostCopyNote(edx.Id, gpr, 1);
	eeGprNoteSignExtended(gpr);
}

// ---------------------------------------------------------------------------------------
// Translating one instruction

// Writes back one dirty host copy of a GPR that the rest of the block never writes, so that
// block ends and calls find less to store; MMX and XMM take turns.
static void eeRecFlushIdleSlot()
{
	const int remaining = static_cast<int>((eeRecBlockEnd - eeRecCompilePc) / 4);
	auto idle = [remaining](u8 inUse, u8 mode, u8 needed, int reg) {
		return inUse && (mode & SlotMode_Write) && !needed && reg <= MmxReg_Lo
			&& eeInstInfoNextWrite(reg, eeCurInstInfo + 1, remaining, XmmType_Gpr) == 0;
	};
	if (mmxSlotCountDirty() > 3)
		for (const MmxSlotRecord& slot : mmxSlots)
			if (idle(slot.inUse, slot.mode, slot.needed, slot.guestReg))
			{
				mmxSlotDelete(slot.guestReg, 1);
				eeRecFlushToggle = false;
				return;
			}
	if (xmmSlotCountDirty() > 2)
		for (int s = 0; s < 8; s++)
		{
			XmmSlotRecord& slot = xmmSlots[s];
			if (slot.type == XmmType_Gpr && slot.guestReg < 32 && idle(slot.inUse, slot.mode, slot.needed, slot.guestReg))
			{
				eeFlushGpr(slot.guestReg);
				return;
			}
		}
}

// Whether an instruction keeps the pinned GPR copies (its translator reads them and never
// touches ESI or EDI), and the GPR it writes: -1 none, -2 not accepted.
static int eePinnedDestination(u32 code)
{
	const u32 op = code >> 26, funct = code & 0x3F;
	const int rt = static_cast<int>((code >> 16) & 31), rd = static_cast<int>((code >> 11) & 31);
	if (op == 0)
	{
		const bool shift = funct <= 7 && funct != 1 && funct != 5;
		const bool doubleShift = funct == 0x14 || funct == 0x16 || funct == 0x17 || (funct >= 0x38 && funct != 0x39 && funct != 0x3D);
		const bool alu = (funct >= 0x20 && funct <= 0x27) || (funct >= 0x2A && funct <= 0x2F);
		return shift || doubleShift || alu ? rd : -2;
	}
	if ((op >= 8 && op <= 0xF) || op == 0x18 || op == 0x19)
		return rt;
	if (op == 0x20 || op == 0x21 || op == 0x23 || op == 0x24 || op == 0x25 || op == 0x27)
		return rt;
	if (op == 0x28 || op == 0x29 || op == 0x2B || op == 4 || op == 5 || op == 0x14 || op == 0x15)
		return -1;
	return -2;
}

// Instructions from the next one to the first that reads GPR r's low word, or -1 when the
// block writes r first, leaves, or forgets the pins before.
static int eeRecNextLowRead(int r)
{
	bool lastIsSlot = false;
	for (u32 pc = eeRecCompilePc, n = 0; pc < eeRecBlockEnd; pc += 4, n++)
	{
		const u32 code = eeRecReadGuestWord(pc);
		const int destination = eePinnedDestination(code);
		if (destination == -2)
			return -1;
		const u32 op = code >> 26;
		const int rs = static_cast<int>((code >> 21) & 31), rt = static_cast<int>((code >> 16) & 31);
		const bool readsRt = op == 0 || destination == -1;
		if (rs == r || (readsRt && rt == r))
			return static_cast<int>(n);
		if (destination == r || lastIsSlot)
			return -1;
		lastIsSlot = eeRecWordIsBranch(code);
	}
	return -1;
}

// After an accepted instruction outside a delay slot: its destination pinned when the block
// reads it again, in a free pin or the one read last.
static void eeRecPinDestination(int destination)
{
	const int wanted = eeRecNextLowRead(destination);
	if (wanted < 0)
		return;
	int pick = -1, pickDistance = -1;
	for (int pin = 0; pin < 2; pin++)
	{
		const int held = eePinnedGpr(pin);
		if (held == -2)
			continue;
		int distance = held < 0 ? 1 << 20 : eeRecNextLowRead(held);
		if (distance < 0)
			distance = 1 << 20;
		if (distance > pickDistance)
		{
			pick = pin;
			pickDistance = distance;
		}
	}
	if (pick >= 0 && pickDistance > wanted)
		eePinFillFromHostCopy(destination, pick);
}

// The GPR a word writes as far as the ordering of work needs to know: rd of the SPECIAL and
// MMI forms, rt of the immediate forms and loads; -1 otherwise.
static int eeRecWordWrites(u32 code)
{
	const u32 op = code >> 26;
	if (op == 0 || op == 0x1C)
		return static_cast<int>((code >> 11) & 31);
	if ((op >= 0x08 && op <= 0x0F) || op == 0x18 || op == 0x19 || op == 0x1A || op == 0x1B || op == 0x1E
		|| (op >= 0x20 && op <= 0x27) || op == 0x37)
		return static_cast<int>((code >> 16) & 31);
	return -1;
}

static u32 eeRecCompileStartPc = 0;

int eeRecInstructionsSinceWrite(int gpr)
{
	const u32 pc = eeRecInDelaySlot ? eeRecCompilePc : eeRecCompilePc - 4;
	for (u32 at = pc, n = 0; at > eeRecCompileStartPc && gpr != 0; n++)
	{
		at -= 4;
		if (eeRecWordWrites(eeRecReadGuestWord(at)) == gpr)
			return static_cast<int>(n);
	}
	return 1 << 20;
}

// ---------------------------------------------------------------------------------------
// Handing a stored quadword to the next pass's load

// The plan of a block that branches back to its start: its last SQ, followed only by
// instructions that keep the stored GPR and their hands off the XMM registers (the integer
// forms eePinnedDestination accepts), and among the LQs it starts with, one of the SQ's base
// and offset. Nothing is planned when hooks run at the entry.
static void eeRecForwardPlanBlock(u32 startpc, bool entryIsBody)
{
	forward = ForwardPlan();
	if (!entryIsBody || eeRecBranchTarget != startpc || eeRecBlockEnd < startpc + 16)
		return;
	const u32 branchPc = eeRecBlockEnd - 8;
	if (!eeRecWordIsBranch(eeRecReadGuestWord(branchPc)))
		return;
	u32 store = 0;
	for (u32 pc = branchPc + 4; pc > startpc; pc -= 4)
	{
		const u32 code = eeRecReadGuestWord(pc);
		if ((code >> 26) == 0x1F)
		{
			store = code;
			forward.storePc = pc;
			break;
		}
		if (eePinnedDestination(code) == -2)
			return;
	}
	const int storeRt = static_cast<int>((store >> 16) & 31), base = static_cast<int>((store >> 21) & 31);
	if (!forward.storePc || storeRt == 0 || base == 0)
		return;
	for (u32 pc = forward.storePc + 4; pc <= branchPc + 4; pc += 4)
		if (eePinnedDestination(eeRecReadGuestWord(pc)) == storeRt)
			return;
	for (u32 pc = startpc; pc < forward.storePc; pc += 4)
	{
		const u32 code = eeRecReadGuestWord(pc);
		if ((code >> 26) != 0x1E || ((code >> 21) & 31) == 0)
			return;
		if (((code >> 21) & 31) == static_cast<u32>(base) && (code & 0xFFFF) == (store & 0xFFFF) && ((code >> 16) & 31))
		{
			forward.loadPc = pc;
			break;
		}
	}
	if (!forward.loadPc)
		return;
	forward.active = true;
	forward.startPc = startpc;
	forward.storeRt = storeRt;
	forward.written = 3;
	const u8* const entry = xGetEmitCursor();
	emitForwardClear();
	forward.headOffset = static_cast<u32>(xGetEmitCursor() - entry);
}

void eeRecForwardPrepareLoad(int target)
{
	if (!forward.active || eeRecInDelaySlot)
		return;
	const u32 pc = translatedPc();
	if (pc > forward.loadPc)
		return;
	if (target < 0)
	{
		// The read takes an unknown temporary: the plan is dropped and the back edge goes
		// through the entry like any other.
		forward.active = false;
		return;
	}
	if (pc < forward.loadPc)
	{
		forward.written |= 1u << target;
		return;
	}
	for (int x = 7; x >= 0 && forward.xmm < 0; x--)
		if (!(forward.written & (1u << x)))
			forward.xmm = x;
	if (forward.xmm < 0)
	{
		forward.active = false;
		return;
	}
	vtlbReadForwardXmm = forward.xmm;
	vtlbReadForwardTag = ForwardTagField;
}

void eeRecForwardAfterStore(int source)
{
	if (!forward.active)
		return;
	if (eeRecInDelaySlot || translatedPc() != forward.storePc)
	{
		eeRecForwardStoreCheck(16);
		return;
	}
	if (source < 0)
	{
		emitForwardClear();
		return;
	}
	xMOV_m32_r32(ForwardTagField, ecx.Id);
	// The handler path rejoins past the tag's store: its ECX is no host address.
	recResumeAfterHere();
	forward.storeXmm = source;
}

void eeRecForwardStoreCheck(int bytes)
{
	// Stores before the SQ cannot reach the value it stores.
	if (!forward.active || translatedPc() < forward.storePc)
		return;
	// The first and the last byte's quadword against the tag.
	std::vector<u32*> overlaps;
	xMOV_r32_r32(eax.Id, ecx.Id);
	xAND_r32_imm32(eax.Id, 0xFFFFFFF0u);
	xCMP_r32_m32(eax.Id, ForwardTagField);
	overlaps.push_back(xEmitJccRel32(xCond_E, 0));
	if (bytes > 1)
	{
		xLEA_r32_mb32(eax.Id, ecx.Id, bytes - 1);
		xAND_r32_imm32(eax.Id, 0xFFFFFFF0u);
		xCMP_r32_m32(eax.Id, ForwardTagField);
		overlaps.push_back(xEmitJccRel32(xCond_E, 0));
	}
	const u8* const join = xGetEmitCursor();
	recOutOfLine(std::move(overlaps), [join] {
		emitForwardClear();
		recJumpBack(join);
	});
}

void eeRecForwardClear()
{
	if (forward.active)
		emitForwardClear();
}

void recTranslateNextOp(bool inDelaySlot)
{
	eeRecCurCodeAddr = eeRecGuestHost(eeRecCompilePc);
	eeRegs.code = eeRecReadGuestWord(eeRecCompilePc);
	if (!inDelaySlot)
		eeRecCompilePc += 4;
	else
		eeRecInDelaySlot = true;
	// A delay slot stores its own word and the pc past it: what the branch stored is not
	// what the slot's calls must find.
	eeRecPcStored = false;
	eeRecCodeStored = false;

	eeCurInstInfo++;
	recSlotsStampFromInfo(eeCurInstInfo, static_cast<int>((eeRecBlockEnd - eeRecCompilePc) / 4 + 1));

	const R5900OpcodeInfo& op = r5900DecodeOp();
	if (inDelaySlot && eeRecWordIsBranch(eeRegs.code))
	{
		ConsoleWarning(MainConsole, "branch %x in delay slot!", eeRegs.code);
		x86SlotsClearNeeded();
		mmxSlotsClearNeeded();
		xmmSlotsClearNeeded();
		return;
	}

	u32 cycles = eeRegs.code == 0 ? 9 : static_cast<u32>(op.cycles);
	if (!(eeRegs.cop0[Cop0Config] & (1u << 18)))
		cycles *= 2;
	eeRecBlockCycles += cycles;
	const u32 code = eeRegs.code;
	const int pinnedDestination = op.recompilerOp ? eePinnedDestination(code) : -2;
	if (pinnedDestination == -2)
		eePinsForget();
	else if (pinnedDestination > 0 && pinnedDestination != eeRs() && pinnedDestination != eeRt())
		eePinsDropGpr(pinnedDestination);
	eeGprSignExtendedBegin();
	if (eeRegs.code != 0)
	{
		if (op.recompilerOp)
			op.recompilerOp();
		else if (op.interpreterOp)
			recInterpretRecord(op);
	}
	if (pinnedDestination > 0)
	{
		eePinsDropGpr(pinnedDestination);
		eeGprSignExtendedEnd(pinnedDestination);
		if (!inDelaySlot)
			eeRecPinDestination(pinnedDestination);
	}
	else
		eeGprSignExtendedEnd(-1);

	if (!inDelaySlot && eeRecFlushToggle)
		eeRecFlushIdleSlot();
	else
		eeRecFlushToggle = true;

	x86SlotsClearNeeded();
	mmxSlotsClearNeeded();
	xmmSlotsClearNeeded();

	if (inDelaySlot)
	{
		eeRecCompilePc += 4;
		eeRecPcStored = false;
		eeRecCodeStored = false;
		if (eeRecCauseBdSet)
			xMOV_m32_imm32(reinterpret_cast<uptr>(&eeRegs.inDelaySlot), 0);
		eeRecInDelaySlot = false;
	}
	eeRecCauseBdSet = false;
	if (!inDelaySlot && xGetEmitCursor() - eeRecNextBlockPos > 4096)
		eeRecBlockEnd = eeRecCompilePc;
}

// ---------------------------------------------------------------------------------------
// Scan and idle-loop test

static void eeRecScan(u32 startpc)
{
	const BASEBLOCK jit = static_cast<BASEBLOCK>(reinterpret_cast<uptr>(eeRecJitCompile));
	const BASEBLOCK inBlock = static_cast<BASEBLOCK>(reinterpret_cast<uptr>(eeRecJitCompileInBlock));
	eeRecBranchTarget = 0xFFFFFFFFu;
	eeRecScanStopped = false;
	for (u32 i = startpc;; i += 4)
	{
		eeRecBlockEnd = i + 4;
		if (i != startpc)
		{
			if ((i & 0xFFC) == 0)
			{
				eeRecBlockEnd = i;
				eeRecScanStopped = true;
				if (sysConsoleLog.eeRecPerf.IsActive())
					sysConsoleLog.eeRecPerf.WriteColored(Color_Current, "Pagesplit @ %08X : size=%d insts", startpc,
						(i - startpc) / 4);
				return;
			}
			const BASEBLOCK slot = *eeRecLookupTable.Slot(i);
			if (slot != jit && slot != inBlock)
			{
				eeRecBlockEnd = i;
				eeRecScanStopped = true;
				return;
			}
		}
		const u32 code = eeRecReadGuestWord(i);
		const u32 op = code >> 26;
		const u32 rs = (code >> 21) & 0x1F;
		if (op == 0 && ((code & 0x3F) == 8 || (code & 0x3F) == 9))
		{
			eeRecBlockEnd = i + 8;
			return;
		}
		if (op == 2 || op == 3)
		{
			eeRecBranchTarget = ((i + 4) & 0xF0000000u) | ((code & 0x03FFFFFF) << 2);
			eeRecBlockEnd = i + 8;
			return;
		}
		if (eeRecWordIsBranch(code))
		{
			const u32 target = i + 4 + (static_cast<u32>(static_cast<s32>(static_cast<s16>(code))) << 2);
			eeRecBranchTarget = target;
			eeRecBlockEnd = (startpc < target && target < i) ? target : i + 8;
			return;
		}
		if (op == 16 && rs == 16 && (code & 0x3F) == 0x18)
		{
			eeRecBlockEnd = i + 4;
			return;
		}
	}
}

static bool eeRecBlockIsIdle(u32 startpc)
{
	if (eeRecBranchTarget != startpc)
		return false;
	u32 loads = 1, reads = 0;
	for (u32 i = startpc; i < eeRecBlockEnd; i += 4)
	{
		if (i == eeRecBlockEnd - 8)
			continue;
		const u32 code = eeRecReadGuestWord(i);
		const u32 op = code >> 26, funct = code & 0x3F;
		const u32 rs = (code >> 21) & 0x1F, rt = (code >> 16) & 0x1F, rd = (code >> 11) & 0x1F;
		if (code == 0 || op == 47 || (op == 0 && funct == 15))
			continue;
		if ((op >= 8 && op <= 15) || op == 24 || op == 25 || (op >= 32 && op <= 39) || op == 26 || op == 27 || op == 55)
		{
			if (loads & (1u << rs))
				loads |= 1u << rt;
			else
			{
				reads |= 1u << rs;
				if (reads & (1u << rt))
					return false;
			}
		}
		else if (op == 0 && funct >= 0x20 && funct <= 0x2F && funct != 0x28 && funct != 0x29)
		{
			if ((loads & (1u << rs)) && (loads & (1u << rt)))
				loads |= 1u << rd;
			else
			{
				reads |= (1u << rs) | (1u << rt);
				if (reads & (1u << rd))
					return false;
			}
		}
		else if (op >= 16 && op <= 19 && rs < 4)
			loads |= 1u << rt;
		else
			return false;
	}
	return true;
}

// ---------------------------------------------------------------------------------------
// Guest RAM protection

// A RAM block is protected page by page: the page of its start and that of its last word,
// where a delay slot may lie. On a manual page its words are checked instead, each time it
// runs: the checks follow the block's code (eeRecEmitCodeChecks), so that they cover just
// the words translated and leave the block's host-code budget alone.
static u32* eeRecCodeCheckSite = nullptr;

static void eeRecProtectCode(u32 startpc, u32 hwStart)
{
	if (hwStart >= EEMEM_RAM_SIZE)
		return;
	const u32 hwLast = hwStart + (eeRecBlockEnd - 4 - startpc);
	if (memRamPageIsManual(hwStart) == 1 || memRamPageIsManual(hwLast) == 1)
	{
		eeRecCodeCheckSite = xJMP_rel32(0);
		return;
	}
	for (u32 hw : {hwStart, hwLast})
	{
		memProtectRamPage(hw);
		if (hw < EEMEM_RAM_SIZE)
			eeRecManualWeight[hw >> 12] = 0;
	}
}

// Runs at the block's entry, then goes on into its code.
static void eeRecEmitCodeChecks(u32 startpc)
{
	if (!eeRecCodeCheckSite)
		return;
	const u32 hwStart = eeRecCurBlockHardware;
	const u32 page = hwStart >> 12;
	const u32 words = (eeRecCompilePc - startpc) / 4;
	xPatchJump32(eeRecCodeCheckSite);
	const u8* const body = reinterpret_cast<const u8*>(eeRecCodeCheckSite + 1);
	eeRecCodeCheckSite = nullptr;
	// The discard path re-enters at the block's start.
	xMOV_m32_imm32(PcField, startpc);
	xMOV_r32_imm32(ecx.Id, hwStart);
	xMOV_r32_imm32(edx.Id, words);
	// Four words at a time against their copy in the constant buffer, XMM0 collecting the
	// differences; nothing is live in host registers at a block's entry.
	u32 pc = startpc;
	bool collected = false;
	for (; eeRecCompilePc - pc >= 16; pc += 16)
	{
		const u8* host = eeRecGuestHost(pc);
		if (eeRecGuestHost(pc + 12) != host + 12)
			break;
		u32 words[4];
		for (u32 k = 0; k < 4; k++)
			words[k] = eeRecReadGuestWord(pc + 4 * k);
		const u32* copy = eeRecConstBufferGetQuad(words);
		if (!copy)
			break;
		const int reg = collected ? 1 : 0;
		xMOVUPS_xmm_m128(reg, reinterpret_cast<uptr>(host));
		xPXOR_xmm_m128(reg, reinterpret_cast<uptr>(copy));
		if (collected)
			xPOR_xmm_xmm(0, 1);
		collected = true;
	}
	if (collected)
	{
		xPXOR_xmm_xmm(1, 1);
		xPCMPEQD_xmm_xmm(0, 1);
		xMOVMSKPS_r32_xmm(eax.Id, 0);
		xCMP_r32_imm32(eax.Id, 15);
		xEmitJccTo(xCond_NE, eeRecBlockDiscard);
	}
	for (; pc < eeRecCompilePc; pc += 4)
	{
		const u8* host = eeRecGuestHost(pc);
		xCMP_m32_imm32(reinterpret_cast<uptr>(host), eeRecReadGuestWord(pc));
		xEmitJccTo(xCond_NE, eeRecBlockDiscard);
	}
	const bool perf = sysConsoleLog.eeRecPerf.IsActive();
	if (startpc != 0x81FC0 && eeRecManualClearCount[page] <= 3)
	{
		xADD_m16_imm16(reinterpret_cast<uptr>(&eeRecManualWeight[page]), words);
		xEmitJccTo(xCond_B, eeRecPageReset);
		if (perf)
			sysConsoleLog.eeRecPerf.WriteColored(6,
				"Manual block @ %08X : size =%3d  page/offs = 0x%05X/0x%03X  inpgsz = %d  clearcnt = %d", startpc, words,
				page, hwStart & 0xFFF, words * 4, eeRecManualClearCount[page]);
	}
	else if (perf)
		sysConsoleLog.eeRecPerf.WriteColored(Color_Current,
			"Uncounted Manual block @ 0x%08X : size =%3d page/offs = 0x%05X/0x%03X  inpgsz = %d", startpc, words, page,
			hwStart & 0xFFF, words * 4);
	xForm_JMP.EmitTarget(body);
}

static bool eeRecSkipMpeg(u32 startpc)
{
	if (!emuConfig.gamefixes.Get(Gamefix_SkipMpeg) || eeRecBlockEnd != startpc + 12)
		return false;
	const u32 first = eeRecReadGuestWord(startpc);
	const u32 third = eeRecReadGuestWord(startpc + 8);
	const u32 rx = (first >> 16) & 0x1F;
	if ((first & 0xFFE0FFFFu) != 0x8C800040u || vtlbRead32(startpc + 4) != 0x03E00008u
		|| (third & 0xFC1FFFFFu) != (0x8C020000u | 0) || ((third >> 21) & 0x1F) != rx)
		return false;
	xMOV_m32_imm32(eeGprLow(2), 1);
	xMOV_m32_imm32(eeGprLow(2) + 4, 0);
	xMOV_r32_m32(eax.Id, eeGprLow(31));
	xMOV_m32_r32(PcField, eax.Id);
	eeRecEmitBlockExit(0xFFFFFFFFu);
	eeRecBlockEndKind = 1;
	eeRecCompilePc = eeRecBlockEnd;
	ConsoleWriteLineColored(MainConsole, 12, "sceMpegIsEnd pattern found! Recompiling skip video fix...");
	return true;
}

// Older RAM blocks whose guest words changed since they were compiled are dropped; blocks
// nest, so every block that can reach the new one is compared.
static void eeRecCheckSelfModification(u32 hwStart, u32 hwEnd)
{
	std::vector<RecBlockEntry>& blocks = eeRecBlockIndex.blockList;
	for (int i = eeRecBlockIndex.FindLast(hwEnd - 4); i >= 0; i--)
	{
		const RecBlockEntry block = blocks[i];
		if (block.startPc + 0x1008 <= hwStart)
			break;
		if (block.startPc == hwStart || block.startPc >= hwEnd)
			continue;
		const u32 blockEnd = std::min(block.startPc + 4 * block.guestCount, EEMEM_RAM_SIZE);
		if (blockEnd <= hwStart)
			continue;
		const u8* now = eeMemory + EEMEM_RAM + block.startPc;
		if (std::memcmp(eeRecCodeCopy + block.startPc, now, blockEnd - block.startPc) != 0)
		{
			eeRecInvalidate(block.startPc, block.guestCount);
			break;
		}
	}
}

static void eeRecFinishBlockSlots(u32 startpc, uptr entry)
{
	*eeRecCurBlockSlot = static_cast<BASEBLOCK>(entry);
	const BASEBLOCK jit = static_cast<BASEBLOCK>(reinterpret_cast<uptr>(eeRecJitCompile));
	const BASEBLOCK inBlock = static_cast<BASEBLOCK>(reinterpret_cast<uptr>(eeRecJitCompileInBlock));
	for (u32 pc = startpc + 4; pc < eeRecCompilePc; pc += 4)
	{
		BASEBLOCK* slot = eeRecLookupTable.Slot(pc);
		if (*slot == jit)
			*slot = inBlock;
	}
}

static void REC_CALL eeRecBootHookTrampoline() noexcept
{
	recGuardCallOut([] { eeBootShellHook(); });
}

static void REC_CALL eeRecElfHookTrampoline() noexcept
{
	recGuardCallOut([] { eeElfEntryHook(); });
}

static void REC_CALL eeRecPreBlockCheck(u32)
{
}

static void eeRecEmitHooks(u32 startpc, u32 hwStart)
{
	const bool boot = eeBootHookArmed && hwStart == EE_BOOT_SHELL_PC;
	const bool elf = elfEntryPoint != -1 && hwStart == eeRecLookupTable.HardwareAddress(static_cast<u32>(elfEntryPoint));
	if (!boot && !elf)
		return;
	xMOV_m32_imm32(PcField, startpc);
	if (boot)
	{
		// The hook disarms itself; a later pass through this block must not call it again.
		xForm_CMP.EmitMemImm(xMem8::FromAddress(reinterpret_cast<uptr>(&eeBootHookArmed)), 0);
		u8* disarmed = xJE_rel8(0);
		recEmitGuardedCall(reinterpret_cast<const void*>(&eeRecBootHookTrampoline), RecCall_MayUseFloat, eeRecExitCode);
		xCMP_m32_imm32(PcField, startpc);
		xEmitJccTo(xCond_NE, eeRecDispatcher);
		xPatchJump8(disarmed);
	}
	if (elf)
		recEmitGuardedCall(reinterpret_cast<const void*>(&eeRecElfHookTrampoline), RecCall_MayUseFloat, eeRecExitCode);
}

// The test stop: a block that only leaves the run.
static bool eeRecEmitTestStop(u32 startpc)
{
	if (!eeRecTestStop.armed || startpc != eeRecTestStop.stopPc)
		return false;
	xMOV_m32_imm32(PcField, startpc);
	xForm_JMP.EmitTarget(eeRecExitCode);
	eeRecCompilePc = startpc + 4;
	return true;
}

// ---------------------------------------------------------------------------------------
// Compiling a block

static void eeRecCompileBody(u32 startpc)
{
	const u32 hwStart = eeRecCurBlockHardware;
	recAccessExitsBegin();
	forward = ForwardPlan();
	if (eeRecEmitTestStop(startpc))
		return;
	const u8* const bodyStart = xGetEmitCursor();
	eeRecEmitHooks(startpc, hwStart);

	recSlotsResetAll();
	eeHostCopiesForget();
	eePinsForget();
	eeRecCompileStartPc = startpc;
	eeRecBlockEndKind = 0;
	eeRecBlockCycles = 0;
	eeRecCompilePc = startpc;
	eeConstKnown = 1;
	eeConstFlushed = 1;
	eeRecInDelaySlot = false;
	eeRecCauseBdSet = false;

	if (emuConfig.cpu.recompiler.Get(Rec_PreBlockCheckEE))
	{
		xMOV_r32_imm32(ecx.Id, startpc);
		xCALL_rel32(reinterpret_cast<uptr>(&eeRecPreBlockCheck));
	}

	eeRecScan(startpc);
	eeRecIdleLoop = eeRecBlockIsIdle(startpc);
	eeRecForwardPlanBlock(startpc, bodyStart == xGetEmitCursor());

	const u32 records = (eeRecBlockEnd - startpc) / 4;
	eeRecInstInfoGrow(records + 1);
	eeInstInfoInit(&eeRecInstInfo[records]);
	for (u32 n = 0; n < records; n++)
		eeRecInstInfo[n] = eeRecInstInfo[records];
	eeCurInstInfo = eeRecInstInfo;

	eeRecProtectCode(startpc, hwStart);
	if (!eeRecSkipMpeg(startpc))
		while (eeRecCompilePc < eeRecBlockEnd && eeRecBlockEndKind == 0)
			recTranslateNextOp(false);

	if (eeRecBlockEndKind == 2)
	{
		recFlushBeforeCall(RecFlush_BlockEnd);
		eeRecEmitBlockExit(0xFFFFFFFFu);
	}
	else if (eeRecBlockEndKind == 0)
	{
		recFlushBeforeCall(RecFlush_BlockEnd);
		const u32 end = eeRecCompilePc;
		if (end - startpc < 28)
		{
			// Short fall-through blocks skip the event test.
			xMOV_m32_imm32(PcField, end);
			xADD_m32_imm32(CycleField, eeRecBlockCyclesAtLeast1());
			eeRecLinkSite(xJMP_rel32(0), end);
		}
		else
			recBranchToImm(end);
	}
	recAccessExitsEmit();
}

u32 eeRecCompileBlock(u32 startpc)
{
	// The emit cursor may belong to another compiler now: only the EE's own position counts.
	if (eeRecResetPending || eeRecNextBlockPos - eeRecCodeCache > 0xFBFFFF)
		eeRecResetNow();
	if ((eeRecConstBufferUsed() & ~3u) > 0x1FEFC)
	{
		ConsoleWriteLine(MainConsole, "EE recompiler stack reset");
		eeRecResetNow();
	}

	xSetEmitCursor(eeRecNextBlockPos);
	const uptr entry = reinterpret_cast<uptr>(xAlignEmitCursor16Get());
	eeRecNextBlockPos = reinterpret_cast<u8*>(entry);
	eeRecCurBlockSlot = eeRecLookupTable.Slot(startpc);
	eeRecCurBlockHardware = eeRecLookupTable.HardwareAddress(startpc);
	eeRecCurBlockStart = eeRecCurBlockHardware;
	eeRecBlockIndex.Insert(eeRecCurBlockHardware, entry);
	eeRecCodeCheckSite = nullptr;

	try
	{
		eeRecCompileBody(startpc);
		eeRecEmitCodeChecks(startpc);
	}
	catch (...)
	{
		// A half block must not stay indexed: drop it, rewind, and let the next compilation
		// start from a fresh cache.
		const int found = eeRecBlockIndex.FindLast(eeRecCurBlockHardware);
		if (found >= 0 && eeRecBlockIndex.blockList[found].startPc == eeRecCurBlockHardware)
			eeRecBlockIndex.Remove(found);
		xSetEmitCursor(eeRecNextBlockPos);
		eeRecCurBlockSlot = nullptr;
		eeRecResetPending = true;
		throw;
	}

	const u32 hwStart = eeRecCurBlockHardware;
	const u32 guestCount = (eeRecCompilePc - startpc) / 4;
	const u32 hwEnd = hwStart + 4 * guestCount;
	const int self = eeRecBlockIndex.FindLast(hwStart);
	eeRecBlockIndex.blockList[self].guestCount = static_cast<u16>(guestCount);

	if (hwEnd <= EEMEM_RAM_SIZE + 8 && hwStart < EEMEM_RAM_SIZE)
	{
		eeRecCheckSelfModification(hwStart, hwEnd);
		const u32 copyEnd = std::min(hwEnd, EEMEM_RAM_SIZE);
		std::memcpy(eeRecCodeCopy + hwStart, eeMemory + EEMEM_RAM + hwStart, copyEnd - hwStart);
		// The hardware end, so that every mirror of RAM reaches invalidation.
		eeRecMaxCompiledPc = std::max(eeRecMaxCompiledPc, hwEnd);
	}
	eeRecFinishBlockSlots(startpc, entry);

	const int again = eeRecBlockIndex.FindLast(hwStart);
	if (again >= 0 && eeRecBlockIndex.blockList[again].startPc == hwStart)
		eeRecBlockIndex.blockList[again].hostSize = static_cast<u16>(xGetEmitCursor() - reinterpret_cast<u8*>(entry));
	eeRecNextBlockPos = xGetEmitCursor();
	eeRecCurBlockSlot = nullptr;
	return 0;
}

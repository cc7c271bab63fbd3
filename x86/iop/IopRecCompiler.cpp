// The IOP block compiler: scans guest code to the block's end, analyses register use, translates
// instruction by instruction through the translator tables with copies of GPRs in the scratch
// registers and propagated constants, and ends the block with an exit that counts cycles and
// links to the next block.
#include "IopRecCore.h"

#include "x86/RecAllocator.h"
#include "x86/RecCallOuts.h"

#include "emitter/Emitter.h"
#include "ee/EventTest.h"
#include "iop/IopInterp.h"
#include "iop/IopMemory.h"
#include "System/EmuConfig.h"
#include "Utilities/Console.h"
#include "Utilities/CoreExceptions.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

// Register-use records of the block being compiled: record i + 1 goes with instruction i.
static EeInstInfo* iopRecInstInfo = nullptr;
static u32 iopRecInstInfoCount = 0;
static EeInstInfo* iopCurInstInfo = nullptr;
static constexpr u32 IopRecInstInfoStart = 128;

u32 iopConstKnown = 1;
u32 iopConstFlushed = 1;
u32 iopConstValues[32];

// ---------------------------------------------------------------------------------------
// The instruction-info array: kept across blocks, grown by the compiler

void iopRecInstInfoReserve()
{
	if (!iopRecInstInfo)
	{
		iopRecInstInfo = static_cast<EeInstInfo*>(std::calloc(IopRecInstInfoStart, sizeof(EeInstInfo)));
		if (!iopRecInstInfo)
			throw Exception::OutOfMemory(L"R3000 InstCache.");
		iopRecInstInfoCount = IopRecInstInfoStart;
	}
}

void iopRecInstInfoClear()
{
	std::memset(iopRecInstInfo, 0, iopRecInstInfoCount * sizeof(EeInstInfo));
}

void iopRecInstInfoRelease()
{
	std::free(iopRecInstInfo);
	iopRecInstInfo = nullptr;
	iopRecInstInfoCount = 0;
}

// ---------------------------------------------------------------------------------------
// Copies of GPRs in the scratch registers

static int iopHostGpr[3] = {-1, -1, -1};
// When each copy was made, in copies made during the translation.
static u32 iopHostAge[3];
static u32 iopHostClock;

void iopHostForgetAll()
{
	iopHostGpr[0] = iopHostGpr[1] = iopHostGpr[2] = -1;
}

void iopHostForget(int hostReg)
{
	if (hostReg >= 0 && hostReg < 3)
		iopHostGpr[hostReg] = -1;
}

void iopHostForgetGpr(u32 gpr)
{
	for (int& held : iopHostGpr)
		if (held == static_cast<int>(gpr))
			held = -1;
}

void iopHostHolds(int hostReg, u32 gpr)
{
	iopHostForgetGpr(gpr);
	if (hostReg >= 0 && hostReg < 3)
	{
		iopHostGpr[hostReg] = static_cast<int>(gpr);
		iopHostAge[hostReg] = ++iopHostClock;
	}
}

int iopHostFind(u32 gpr)
{
	for (int h = 0; h < 3; h++)
		if (iopHostGpr[h] == static_cast<int>(gpr))
			return h;
	return -1;
}

int iopHostPick(int avoid0, int avoid1)
{
	int pick = -1;
	for (int h = 0; h < 3; h++)
	{
		if (h == avoid0 || h == avoid1)
			continue;
		if (iopHostGpr[h] < 0)
			return h;
		if (pick < 0 || iopHostAge[h] < iopHostAge[pick])
			pick = h;
	}
	return pick;
}

void iopEmitLoadGpr(int hostReg, u32 gpr)
{
	const int held = iopHostFind(gpr);
	if (held == hostReg)
		return;
	if (held >= 0)
		xMOV_r32_r32(hostReg, held);
	else
		xMOV_r32_m32(hostReg, iopGprAddr(gpr));
	iopHostForget(hostReg);
	iopHostGpr[hostReg] = static_cast<int>(gpr);
	iopHostAge[hostReg] = ++iopHostClock;
}

void iopEmitStoreGpr(u32 gpr, int hostReg)
{
	xMOV_m32_r32(iopGprAddr(gpr), hostReg);
	iopHostHolds(hostReg, gpr);
}

void iopRecEmitCall(const void* trampoline)
{
	recEmitGuardedCall(trampoline, RecCall_MayUseFloat, iopRecExitCode);
	iopHostForgetAll();
}

// ---------------------------------------------------------------------------------------
// Constants

void iopConstFlushOne(u32 reg)
{
	const u32 bit = 1u << reg;
	if ((iopConstKnown & bit) && !(iopConstFlushed & bit))
	{
		xMOV_m32_imm32(iopGprAddr(reg), iopConstValues[reg]);
		iopHostForgetGpr(reg);
		iopConstFlushed |= bit;
	}
}

void iopConstFlushAll()
{
	for (u32 reg = 1; reg < 32 && (iopConstKnown & ~iopConstFlushed); reg++)
		iopConstFlushOne(reg);
}

// Before an undecided branch: a constant that nothing later in the block uses is stored once
// here rather than on both paths.
void iopFlushIdleRegs()
{
	const EeInstInfo* record = iopRecCompilePc < iopRecEndPc ? iopCurInstInfo + 1 : iopCurInstInfo;
	for (u32 reg = 1; reg < 32; reg++)
		if (!(record->usage[reg] & 0x40))
			iopConstFlushOne(reg);
}

namespace
{
	struct BranchSave
	{
		u32 known, flushed, cycles;
		u32 values[32];
		EeInstInfo* info;
		int hostGpr[3];
		u32 hostAge[3];
	} iopRecSaved;
}

// Called after the branch's comparison: both paths start with the registers as they are then,
// so the copies the comparison left hold on the second path too.

void iopRecBranchStateSave()
{
	iopRecSaved.known = iopConstKnown;
	iopRecSaved.flushed = iopConstFlushed;
	iopRecSaved.cycles = iopRecBlockCycles;
	iopRecSaved.info = iopCurInstInfo;
	std::memcpy(iopRecSaved.values, iopConstValues, sizeof(iopConstValues));
	std::memcpy(iopRecSaved.hostGpr, iopHostGpr, sizeof(iopHostGpr));
	std::memcpy(iopRecSaved.hostAge, iopHostAge, sizeof(iopHostAge));
}

void iopRecBranchStateRestore()
{
	iopConstKnown = iopRecSaved.known;
	iopConstFlushed = iopRecSaved.flushed;
	iopRecBlockCycles = iopRecSaved.cycles;
	iopCurInstInfo = iopRecSaved.info;
	std::memcpy(iopConstValues, iopRecSaved.values, sizeof(iopConstValues));
	std::memcpy(iopHostGpr, iopRecSaved.hostGpr, sizeof(iopHostGpr));
	std::memcpy(iopHostAge, iopRecSaved.hostAge, sizeof(iopHostAge));
}

// ---------------------------------------------------------------------------------------
// Block exits

static void REC_CALL iopRecEventTestTrampoline() noexcept
{
	recGuardCallOut([] { iopEventTest(); });
}

static void iopRecEmitCycleCharge()
{
	xADD_m32_imm32(reinterpret_cast<uptr>(&iopRegs.cycle), iopRecBlockCycles);
	xSUB_m32_imm32(reinterpret_cast<uptr>(&iopCycleBudget), 8 * iopRecBlockCycles);
}

void iopRecBlockEnd(u32 target, bool hasTarget)
{
	const uptr cycle = reinterpret_cast<uptr>(&iopRegs.cycle);
	const uptr budget = reinterpret_cast<uptr>(&iopCycleBudget);
	const uptr next = reinterpret_cast<uptr>(&iopNextEventCycle);
	iopHostForgetAll();
	if (emuConfig.speedhacks.Get(Speedhack_WaitLoop) && iopRecIdleLoop && hasTarget && target == iopRecBlockStart)
	{
		// A busy-wait loop skips straight to the next IOP event or to the end of the slice.
		xMOV_r32_m32(eax.Id, cycle);
		xMOV_r32_r32(ecx.Id, eax.Id);
		xMOV_r32_m32(edx.Id, budget);
		xADD_r32_imm32(edx.Id, 7);
		xSHR_r32_imm8(edx.Id, 3);
		xADD_r32_r32(eax.Id, edx.Id);
		xMOV_r32_m32(edx.Id, next);
		xCMP_r32_r32(eax.Id, edx.Id);
		xForm_CMOVNS.EmitRegReg(eax, edx);
		xMOV_m32_r32(cycle, eax.Id);
		xSUB_r32_r32(eax.Id, ecx.Id);
		xSHL_r32_imm8(eax.Id, 3);
		xSUB_m32_r32(budget, eax.Id);
		xEmitJccTo(xCond_LE, iopRecExitCode);
		iopRecEmitCall(reinterpret_cast<const void*>(&iopRecEventTestTrampoline));
		xCMP_m32_imm32(iopPcAddr(), target);
		xEmitJccTo(xCond_NE, iopRecDispatcher);
		return;
	}
	iopRecEmitCycleCharge();
	xEmitJccTo(xCond_LE, iopRecExitCode);
	xMOV_r32_m32(eax.Id, cycle);
	xSUB_r32_m32(eax.Id, next);
	u8* notDue = xJS_rel8(0);
	iopRecEmitCall(reinterpret_cast<const void*>(&iopRecEventTestTrampoline));
	if (hasTarget)
	{
		xCMP_m32_imm32(iopPcAddr(), target);
		xEmitJccTo(xCond_NE, iopRecDispatcher);
	}
	xPatchJump8(notDue);
}

// A jump to a pc outside every code region goes through the dispatcher to the bad-pc routine.
static void iopRecEmitLinkedJump(u32 target)
{
	if (!iopRecLookupTable.IsMapped(target) || (target & 3))
	{
		xForm_JMP.EmitTarget(iopRecDispatcher);
		return;
	}
	u32* site = xJMP_rel32(0);
	iopRecBlockIndex.LinkJump(iopRecBlockKey(target), site);
}

void iopRecSetBranchImm(u32 target)
{
	iopRecBranchState = 1;
	xMOV_m32_imm32(iopPcAddr(), target);
	iopConstFlushAll();
	iopRecBlockEnd(target, true);
	iopRecEmitLinkedJump(target);
}

void iopRecSetBranchReg(int reg)
{
	iopRecBranchState = 1;
	if (reg >= 0)
	{
		// ESI survives the delay slot: translators use EAX, ECX and EDX, calls keep ESI.
		if (iopConstIsKnown(reg))
			xMOV_r32_imm32(esi.Id, iopConstValues[reg]);
		else
			xMOV_r32_m32(esi.Id, iopGprAddr(reg));
		iopRecInDelaySlot = true;
		iopRecTranslateNext();
		iopRecInDelaySlot = false;
		xMOV_m32_r32(iopPcAddr(), esi.Id);
	}
	iopConstFlushAll();
	iopRecBlockEnd(0, false);
	xForm_JMP.EmitTarget(iopRecDispatcher);
}

// ---------------------------------------------------------------------------------------
// Block compiler

void iopRecTranslateNext()
{
	const u32 code = psxMemLoad32(iopRecCompilePc);
	iopRecBlockCycles++;
	iopRecCompilePc += 4;
	iopCurInstInfo++;
	iopRegs.code = code;
	iopRecExtraCycles = 0;
	iopRecMainTable[code >> 26]();
	iopRecBlockCycles += iopRecExtraCycles;
}

static bool iopRecIsFreeSlot(u32 pc)
{
	const BASEBLOCK slot = *iopRecLookupTable.Slot(pc);
	return slot == iopRecJitSlot() || slot == iopRecInBlockSlot();
}

// Where the block starting at start ends, and the target of the branch that ends it.
static void iopRecScan(u32 start)
{
	iopRecEndPc = 0xffffffff;
	iopRecBranchTarget = 0xffffffff;
	for (u32 pc = start;; pc += 4)
	{
		// Another block starts here, or a new page does: the block ends and links to it.
		if (pc != start && (!iopRecIsFreeSlot(pc) || (pc & 0xfff) == 0))
		{
			iopRecEndPc = pc;
			return;
		}
		const u32 code = psxMemLoad32(pc);
		const u32 op = code >> 26;
		if (op >= 8)
			continue;
		const u32 rt = (code >> 16) & 0x1f;
		const u32 funct = code & 0x3f;
		if (op == 0)
		{
			if (funct == 8 || funct == 9)
			{
				iopRecEndPc = pc + 8;
				return;
			}
			continue;
		}
		if (op == 2 || op == 3)
		{
			iopRecBranchTarget = ((pc + 4) & 0xf0000000) | ((code & 0x03ffffff) << 2);
			iopRecEndPc = pc + 8;
			return;
		}
		if (op == 1 && rt != 0 && rt != 1 && rt != 16 && rt != 17)
			continue;
		if (op == 1 || (op >= 4 && op <= 7))
		{
			const u32 target = pc + 4 + (static_cast<u32>(static_cast<s32>(static_cast<s16>(code))) << 2);
			iopRecBranchTarget = target;
			// A backward branch into the block: the loop body after the target is a block of its own.
			iopRecEndPc = (start < target && target < pc) ? target : pc + 8;
			return;
		}
	}
}

// The register-use analysis of one instruction: self is its record, next the following one;
// GPRs 0-31, HI 32, LO 33.
static void iopRecAnalyse(u32 code, EeInstInfo& self, EeInstInfo& next)
{
	auto append = [](u8* types, u8* regs, int slots, u32 reg) {
		for (int i = 0; i < slots; i++)
			if (!types[i])
			{
				types[i] = 5;
				regs[i] = static_cast<u8>(reg);
				return;
			}
	};
	auto write = [&](u32 r) {
		self.usage[r] &= ~0x01;
		if (!(next.usage[r] & 0x40))
			next.usage[r] |= 0x08;
		next.usage[r] |= 0x40;
		self.usage[r] |= 0x40;
		append(next.writeType, next.writeReg, 3, r);
	};
	auto read = [&](u32 r) {
		if (!(next.usage[r] & 0x40))
			next.usage[r] |= 0x08;
		self.usage[r] |= 0x41;
		next.usage[r] |= 0x40;
		append(next.readType, next.readReg, 4, r);
	};
	const u32 op = code >> 26, rs = (code >> 21) & 0x1f, rt = (code >> 16) & 0x1f, rd = (code >> 11) & 0x1f;
	const u32 funct = code & 0x3f;
	switch (op)
	{
		case 0:
			switch (funct)
			{
				case 0: case 2: case 3: write(rd); read(rt); break;
				case 8: read(rs); break;
				case 9: write(rd); read(rs); break;
				case 16: write(rd); read(32); break;
				case 18: write(rd); read(33); break;
				case 17: write(32); read(rs); break;
				case 19: write(33); read(rs); break;
				case 24: case 25: case 26: case 27: write(33); write(32); read(rs); read(rt); break;
				case 12: case 13: case 15: break;
				default: write(rd); read(rs); read(rt); break;
			}
			break;
		case 1:
			if (rt == 0 || rt == 1 || rt == 16 || rt == 17)
				read(rs);
			break;
		case 2: case 18: break;
		case 3: write(31); break;
		case 4: case 5: read(rs); read(rt); break;
		case 6: case 7: read(rs); break;
		case 15: write(rt); break;
		case 16:
			if (rs == 0 || rs == 2)
				write(rt);
			else if (rs == 4 || rs == 6)
				read(rt);
			break;
		case 40: case 41: case 42: case 43: case 46: read(rt); read(rs); break;
		default: write(rt); read(rs); break;
	}
}

// Records for count instructions from start, analysed from the last back to the first.
static void iopRecAnalyseBlock(u32 start, u32 count)
{
	if (count + 1 > iopRecInstInfoCount)
	{
		EeInstInfo* grown = static_cast<EeInstInfo*>(std::calloc(count + 10, sizeof(EeInstInfo)));
		if (!grown)
			throw Exception::OutOfMemory(L"R3000 InstCache.");
		std::free(iopRecInstInfo);
		iopRecInstInfo = grown;
		iopRecInstInfoCount = count + 10;
	}
	eeInstInfoInit(&iopRecInstInfo[count]);
	for (u32 i = count; i-- > 0;)
	{
		iopRecInstInfo[i] = iopRecInstInfo[i + 1];
		iopRecAnalyse(psxMemLoad32(start + 4 * i), iopRecInstInfo[i], iopRecInstInfo[i + 1]);
	}
	iopCurInstInfo = iopRecInstInfo;
}

void iopRecCompileBlock(u32 start)
{
	// The dispatcher leads an unmapped or misaligned pc to the bad-pc routine; its slots are
	// never written.
	if (!iopRecLookupTable.IsMapped(start) || (start & 3))
		return;
	if (static_cast<u32>(iopRecNextBlockPos - iopRecCodeCache) > IopRecCacheResetMark)
		iopRecReset();
	const u32 savedCode = iopRegs.code;

	xSetEmitCursor(iopRecNextBlockPos);
	u8* const blockCode = xAlignEmitCursor16Get();
	iopRecBranchState = 0;
	iopRecBlockCycles = 0;
	iopRecCompilePc = start;
	iopRecBlockStart = start;
	iopConstKnown = iopConstFlushed = 1;
	iopConstValues[0] = 0;
	iopRecInDelaySlot = false;
	iopHostForgetAll();
	iopRecScan(start);
	const u32 end = iopRecEndPc;

	iopRecIdleLoop = iopRecBranchTarget == start;
	for (u32 pc = start; iopRecIdleLoop && pc < end; pc += 4)
		if (pc != end - 8 && psxMemLoad32(pc) != 0)
			iopRecIdleLoop = false;

	// Everything that may fail comes before the block is entered in the index.
	iopRecAnalyseBlock(start, (end - start) / 4);
	const u32 hw = iopRecBlockKey(start);
	BASEBLOCK* const slot = iopRecLookupTable.Slot(start);
	const int kept = iopRecFindCovering(hw);
	if (kept >= 0 && iopRecBlockIndex.blockList[kept].startPc == hw)
		iopRecBlockIndex.Remove(kept);
	iopRecBlockIndex.Insert(hw, reinterpret_cast<uptr>(blockCode));
	*slot = static_cast<BASEBLOCK>(reinterpret_cast<uptr>(blockCode));

	bool bounded = false;
	while (iopRecBranchState == 0 && iopRecCompilePc < end)
	{
		if (static_cast<u32>(xGetEmitCursor() - blockCode) > IopRecBlockHostBound)
		{
			bounded = true;
			break;
		}
		iopRecTranslateNext();
	}

	const u32 guestCount = (iopRecCompilePc - start) / 4;
	const int index = iopRecBlockIndex.FindLast(hw);
	iopRecBlockIndex.blockList[index].guestCount = static_cast<u16>(guestCount);
	for (u32 pc = start + 4; pc < iopRecCompilePc; pc += 4)
	{
		BASEBLOCK* const word = iopRecLookupTable.Slot(pc);
		if (*word == iopRecJitSlot())
			*word = iopRecInBlockSlot();
	}
	if (hw < IopRecRamKeyLimit && iopRecCompilePc > start)
		iopRecMaxCompiledPc = std::max(iopRecMaxCompiledPc, iopRecBlockKey(iopRecCompilePc - 4) + 4);

	if (iopRecBranchState == 0)
	{
		xMOV_m32_imm32(iopPcAddr(), iopRecCompilePc);
		iopConstFlushAll();
		if (bounded || (iopRecCompilePc & 0xfff) == 0)
		{
			// Cut by the size or page bound: an ordinary exit, so a run of plain words still ends
			// the slice.
			iopRecBlockEnd(iopRecCompilePc, true);
		}
		else
		{
			// The next word starts another block or the loop body: linked without an event test.
			iopRecEmitCycleCharge();
		}
		iopRecEmitLinkedJump(iopRecCompilePc);
		iopRecBranchState = 3;
	}

	iopRecBlockIndex.blockList[index].hostSize = static_cast<u16>(std::min<uptr>(xGetEmitCursor() - blockCode, 0xffff));
	iopRecNextBlockPos = xGetEmitCursor();
	iopRegs.code = savedCode;
}

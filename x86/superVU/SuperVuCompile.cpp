// superVU's block driver (see SuperVuCompile.h): programs, blocks and pairs, the allocation word
// of every half, the block exits and the linking of the jumps between blocks.
#include "SuperVuCompile.h"

#include "SuperVuFlags.h"
#include "SuperVuOperands.h"
#include "SuperVuOps.h"

#include "Utilities/Console.h"
#include "emitter/EmitBuffer.h"
#include "emitter/Jumps.h"
#include "emitter/LegacyInteger.h"
#include "emitter/LegacySimd.h"
#include "x86/RecAllocator.h"
#include "x86/RecCallOuts.h"

#include <cstring>

SuperVUBlock* svuCurBlock = nullptr;
u32 svuCurInfo = 0;
s32 svuJumpReg = 0;
u32 svuChildSlot = 0;
s32 svuXgkickReg = -1;
u32 svuXgkickDelay = 0;
bool svuRoomExhausted = false;
bool svuBackwardJump = false;
u32 svuMisalignedCallOuts = 0;

extern "C" {
u32 svuLastBlockPc = 0;
u32 svuEaxSave = 0;
}

namespace
{
const u32 upperIBit = 1u << 31;
const u32 upperMBit = 1u << 29;
const u32 upperDBit = 1u << 28;
const u32 upperTBit = 1u << 27;

uptr Address(const void* pointer)
{
	return reinterpret_cast<uptr>(pointer);
}

VuRegisters& CurVu()
{
	return *superVuCurrentRegs;
}

uptr ViHome(int reg)
{
	return Address(&CurVu().VI[reg].UL[0]);
}

uptr VpuStat()
{
	return Address(&vu0Regs.VI[VU_REG_VPU_STAT].UL[0]);
}


// Stops the program at the emit position when less than the margin is left before the end.
bool RoomLeft()
{
	if (!svuRoomExhausted && xGetEmitCursor() + SVU_EMIT_MARGIN > svuCodeCacheEnd)
		svuRoomExhausted = true;
	return !svuRoomExhausted;
}

void JumpTo(const void* target)
{
	xJMP_rel32(static_cast<s32>(static_cast<const u8*>(target) - (xGetEmitCursor() + 5)));
}

void ReleaseAll()
{
	for (int s = 0; s < 8; s++)
		if (xmmSlots[s].inUse)
			xmmSlotFree(s);
	for (int s = 0; s < 8; s++)
		x86SlotFree(s);
}

// The jump target's slot still holds it (a release around a call writes it home).
bool JumpRegHeld()
{
	return svuJumpReg > 0 && x86Slots[svuJumpReg].inUse && x86Slots[svuJumpReg].type == X86Type_VuJump;
}

void KeepBranchSlotsNeeded()
{
	if (JumpRegHeld())
		x86Slots[svuJumpReg].needed = 1;
	if (svuXgkickDelay && svuXgkickReg > 0)
		x86Slots[svuXgkickReg].needed = 1;
}

void ClearNeeded()
{
	xmmSlotsClearNeeded();
	x86SlotsClearNeeded();
}

// The D and T bits: with the unit's enable bit of FBRST set, the VPU-STAT bit and the unit's
// INTC line. The call clobbers the caller-saved registers, so nothing stays in them.
void EmitDebugBit(u32 enable, u32 stat)
{
	if (svuXgkickDelay)
		svuRecEmitXgkick();
	ReleaseAll();
	xTEST_m32_imm32(Address(&vu0Regs.VI[VU_REG_FBRST].UL[0]), enable);
	u8* over = xJE_rel8(0);
	xOR_m32_imm32(VpuStat(), stat);
	xMOV_r32_imm32(ecx.Id, svuCurVuIndex ? 7 : 6);
	recEmitGuardedCall(reinterpret_cast<const void*>(recCallOuts.svuIntcRaise), RecCall_IntegerOnly,
		reinterpret_cast<const void*>(&svuRecEndProgram));
	xPatchJump8(over);
	if (svuJumpReg > 0)
		svuJumpReg = x86SlotAlloc(-1, X86Type_VuJump, 0, SlotMode_Read);
}

void CallUpper(u32 upper)
{
	CurVu().code = upper;
	svuRecUpper(CurVu(), svuCurInfo);
}

void CallLower(u32 lower)
{
	CurVu().code = lower;
	svuRecLower(CurVu(), svuCurInfo);
}

void EmitBlockExit(SuperVUBlock& block)
{
	svuRecFlushXmm();
	if (svuJumpReg > 0)
	{
		if (JumpRegHeld())
			x86Slots[svuJumpReg].mode &= ~SlotMode_Write;
		else if (recBranchState == 1)
			svuJumpReg = -1;
	}
	for (int s = 0; s < 8; s++)
		x86SlotFree(s);
	xMOV_m32_imm32(Address(&svuLastBlockPc), block.startPc);

	switch (recBranchState)
	{
	case 0x13:
		// JR with a B or BAL in its delay slot: B's target wins.
		svuChildSlot = 0;
		[[fallthrough]];
	case 0:
	case 3:
		// A loop made of unconditional jumps only has its test here: every backward B or BAL.
		if (svuBackwardJump)
			svuRecEmitCycleTest();
		block.childJumps[svuChildSlot] =
			reinterpret_cast<u32*>(reinterpret_cast<uptr>(xJMP_rel32(0)) | 0x80000000u);
		break;
	case 1:
		svuRecEmitCycleTest();
		if (svuJumpReg > 0)
			xJMP_r32(svuJumpReg);
		else
			xJMP_m32(recGuestRegAddress(X86Type_VuJump, 0));
		break;
	case 4:
	case 0x10:
		if (recBranchState == 4)
			block.childJumps[0] = reinterpret_cast<u32*>(~uptr(0));
		ReleaseAll();
		svuRecEmitCycleTest();
		// The target pc is TPC's: ECX and EDX carry the arguments, the stack stays aligned.
		xMOV_r32_m32(ecx.Id, ViHome(VU_REG_TPC));
		xMOV_r32_imm32(edx.Id, static_cast<u32>(svuCurVuIndex));
		recEmitGuardedCall(reinterpret_cast<const void*>(recCallOuts.svuGetProgram), RecCall_MayUseFloat,
			reinterpret_cast<const void*>(&svuRecEndProgram));
		xJMP_r32(eax.Id);
		break;
	default:
		// JR or JALR in a conditional branch's delay slot, JALR in a B's: no exit of the table
		// fits, so the program ends at the block's end.
		DevelError("Bad branch %x\n", recBranchState);
		svuRecEmitProgramEnd(block.endPc);
		break;
	}
}
}

void svuRecEmitProgramEnd(u32 pc)
{
	xAND_m32_imm32(VpuStat(), svuCurVuIndex ? 0xFFFFFEFFu : 0xFFFFFFFEu);
	xAND_m32_imm32(Address(&vuGetVifRegs(CurVu())), 0xFFFFFFFBu);
	xMOV_m32_imm32(ViHome(VU_REG_TPC), pc);
	svuRecEmitJumpToEnd();
}

void svuRecEmitJumpToEnd()
{
	JumpTo(reinterpret_cast<const void*>(&svuRecEndProgram));
}

void svuRecEmitCycleTest()
{
	xMOV_m32_r32(Address(&svuEaxSave), eax.Id);
	xMOV_r32_m32(eax.Id, Address(&svuTotalCycles));
	xCMP_r32_m32(eax.Id, Address(svuCurVuIndex ? &svuVu1RunCycles : &svuVu0RunCycles));
	xMOV_r32_m32(eax.Id, Address(&svuEaxSave));
	xEmitJccTo(xCond_AE, reinterpret_cast<const void*>(&svuRecEndProgram));
}

void svuRecFlushXmm()
{
	for (int s = 0; s < 8; s++)
	{
		XmmSlotRecord& slot = xmmSlots[s];
		if (!slot.inUse || !(slot.mode & SlotMode_Write))
			continue;
		if ((slot.mode & (SlotMode_VuZ | SlotMode_VuXY)) && !(slot.mode & SlotMode_VuOld))
		{
			const uptr home = slot.type == XmmType_Vf ? Address(&CurVu().VF[slot.guestReg]) : Address(&CurVu().ACC);
			if (slot.mode & SlotMode_VuZ)
			{
				xMOVHPS_m64_xmm(home, s);
				xSHUFPS_xmm_m128_imm8(s, home, 0xC4);
			}
			else
				xMOVHPS_xmm_m64(s, home + 8);
			slot.mode &= ~(SlotMode_VuZ | SlotMode_VuXY);
		}
		xmmSlotFree(s);
	}
}

u32 svuRecOpInfo(SuperVUInst& e, int h)
{
	const VuRegUsage& u = e.usage[h];
	const int read0 = e.vfRead0[h], read1 = e.vfRead1[h], acc = e.vfAcc[h], write = e.vfWrite[h];
	const bool partial = u.vfWriteLanes != 0xF;
	if (read0 >= 0)
		xmmSlotAllocVF(read0, u.vfRead0, SlotMode_Read);
	if (read1 >= 0)
		xmmSlotAllocVF(read1, u.vfRead1, SlotMode_Read);
	if (acc >= 0 && (u.viRead & VU_USE_ACC))
		xmmSlotAllocACC(acc, SlotMode_Read);
	if (write >= 0 && u.vfWrite)
		xmmSlotAllocVF(write, u.vfWrite, SlotMode_Write | (partial ? SlotMode_Read : 0));
	if (acc >= 0 && (u.viWrite & VU_USE_ACC))
		xmmSlotAllocACC(acc, SlotMode_Write | (partial ? SlotMode_Read : 0));

	u32 info = SvuInfo_SuperMode;
	if (read0 >= 0)
		info |= static_cast<u32>(read0) << 8;
	if (read1 >= 0)
		info |= static_cast<u32>(read1) << 12;
	if (acc >= 0)
		info |= static_cast<u32>(acc) << 20;
	if (write >= 0 && u.vfWrite)
	{
		// Lowers and the FD rows (ITOF, FTOI, ABS) write ft; the other uppers write fd, and the
		// I and Q forms leave ft's bits free, which may name fd.
		const u32 code = CurVu().code;
		const bool writesFt = h == 0 || (code & 0x3C) == 0x3C;
		if (writesFt && ((code >> 16) & 31) == u.vfWrite && read1 < 0)
			info |= static_cast<u32>(write) << 12;
		else
			info |= static_cast<u32>(write) << 16;
	}

	const u32 temps = e.temps[h];
	if (!(temps & 0x80000000u))
	{
		const int t0 = static_cast<int>(temps & 0xF);
		const int t1 = static_cast<int>((temps >> 8) & 0xFF);
		const int t2 = static_cast<int>((temps >> 16) & 0xFF);
		xmmSlotAllocTemp(t0, 1);
		if (e.vfSave[h] >= 0)
			xmmSlotAllocTemp(e.vfSave[h], 1);
		info = (info & ~(15u << 24)) | static_cast<u32>(t0) << 24;
		if (h == 1 && (u.viWrite & VU_USE_CLIP))
		{
			xmmSlotAllocTemp(t1, 1);
			xmmSlotAllocTemp(t2, 1);
			xmmSlotFree(t1);
			xmmSlotFree(t2);
			info = (info & ~(15u << 16) & ~(15u << 20)) | static_cast<u32>(t1) << 16 | static_cast<u32>(t2) << 20;
		}
		else if (u.viWrite & VU_USE_P)
		{
			xmmSlotAllocTemp(t1, 1);
			xmmSlotFree(t1);
			info = (info & ~(15u << 16)) | static_cast<u32>(t1) << 16;
		}
		if (e.vfSave[h] >= 0)
			xmmSlotFree(e.vfSave[h]);
		xmmSlotFree(t0);
	}
	if ((e.usage[0].viWrite | e.usage[1].viWrite) & (VU_USE_STATUS | VU_USE_MAC))
		info |= SvuInfo_UpdateFlags;
	return info;
}

namespace
{
void CompileLower(SuperVUInst& e, u32 lower, bool save)
{
	const VuRegUsage& uu = e.usage[1];
	CurVu().code = lower;
	svuCurInfo = svuRecOpInfo(e, 0);
	const int saveReg = e.vfSave[0];
	if (save && saveReg >= 0)
	{
		xMOVAPS_xmm_m128(saveReg, Address(&CurVu().VF[uu.vfWrite]));
		if (((lower >> 11) & 31) == uu.vfWrite)
			svuCurInfo = (svuCurInfo & ~(15u << 8)) | static_cast<u32>(saveReg) << 8;
		if (((lower >> 16) & 31) == uu.vfWrite)
			svuCurInfo = (svuCurInfo & ~(15u << 12)) | static_cast<u32>(saveReg) << 12;
		xmmSlots[saveReg].mode |= SlotMode_Write | SlotMode_VuOld;
	}
	KeepBranchSlotsNeeded();
	if ((e.kind & SvuInst_SavesVi) && e.cachedVi >= 0)
	{
		const int reg = x86SlotAlloc(-1, svuViSlotType(), e.cachedVi, SlotMode_Read);
		xMOV_m32_r32(Address(&svuSavedVI), reg);
	}
	CallLower(lower);
	ClearNeeded();
}

// Later flag reads and writes of the block take each flag from where the pair put it.
void NoteFlagWrites(const SuperVUInst& e, u32 writes)
{
	if ((writes & VU_USE_CLIP) && e.clipWrite)
		svuPrevClipWriteAddr = e.clipWrite;
	if ((writes & VU_USE_STATUS) && e.statusWrite)
		svuPrevStatusWriteAddr = e.statusWrite;
	if ((writes & VU_USE_MAC) && e.macWrite)
		svuPrevMacWriteAddr = e.macWrite;
}
}

void svuRecCompilePair(SuperVUInst& e)
{
	svuWriteQToVI = 0;
	const u32* pair = reinterpret_cast<const u32*>(CurVu().microMem + recCompilePc);
	const u32 lower = pair[0], upper = pair[1];
	svuRecFlushBeforePair(e, lower);
	if (e.IsDummy())
	{
		svuRecRouteFlags(e);
		return;
	}

	const u32 pc = recCompilePc;
	recCompilePc += 8;
	svuRecPrepareFlagCells(e);

	if (svuCurVuIndex == 0 && (upper & upperMBit))
		xOR_m8_imm8(Address(&CurVu().flags), 2);
	if (upper & upperDBit)
		EmitDebugBit(svuCurVuIndex ? 0x400 : 0x4, svuCurVuIndex ? 0x200 : 0x2);
	if (upper & upperTBit)
		EmitDebugBit(svuCurVuIndex ? 0x800 : 0x8, svuCurVuIndex ? 0x400 : 0x4);

	const VuRegUsage& uu = e.usage[1];
	if (upper & upperIBit)
	{
		CurVu().code = upper;
		svuCurInfo = svuRecOpInfo(e, 1);
		KeepBranchSlotsNeeded();
		CallUpper(upper);
		// The lower word is I: later reads take it from micro memory, the exit stores it.
		svuIRegAddr = const_cast<u32*>(pair);
		ClearNeeded();
		// The upper's flags stand as any other upper's.
		NoteFlagWrites(e, uu.viWrite);
		return;
	}

	svuRecScheduleQP(e, lower, pc);

	// Upper half.
	const int upperWrite = e.vfWrite[1];
	const bool dirty = upperWrite >= 0 && xmmSlots[upperWrite].inUse && xmmSlots[upperWrite].type == XmmType_Vf
		&& xmmSlots[upperWrite].guestReg == uu.vfWrite && (xmmSlots[upperWrite].mode & SlotMode_Write);
	CurVu().code = upper;
	svuCurInfo = svuRecOpInfo(e, 1);
	const bool save = upperWrite >= 0 && (upperWrite == e.vfRead0[0] || upperWrite == e.vfRead1[0]);
	if (save && dirty)
		xMOVAPS_m128_xmm(Address(&CurVu().VF[uu.vfWrite]), upperWrite);
	KeepBranchSlotsNeeded();
	CallUpper(upper);
	ClearNeeded();
	// The analysis books a lower's status write on the upper too: a FSSET beside an upper that
	// keeps the flags reads the status before the pair.
	if ((uu.viWrite & VU_USE_STATUS) && e.statusWrite && !svuUpperKeepsFlags(upper))
		svuPrevStatusWriteAddr = e.statusWrite;

	// Lower half. One writing the upper's VF register, or clip beside an upper reading it, is
	// dropped whole: the upper's result stands.
	const VuRegUsage& lu = e.usage[0];
	const bool clipClash = (uu.viRead & VU_USE_CLIP) && (lu.viWrite & VU_USE_CLIP);
	if (clipClash)
		ConsoleWarning(MainConsole, "*ORVEX*: Warning, VI write to the same reg in both lower/upper cycle");
	if (!clipClash && !(uu.vfWrite && lu.vfWrite == uu.vfWrite))
		CompileLower(e, lower, save);
	NoteFlagWrites(e, e.usage[0].viWrite | uu.viWrite);
}

void svuRecCompileBlock(SuperVUBlock* block)
{
	if ((block->kind & SvuBlock_Visited) || !RoomLeft())
		return;
	xAlignEmitCursor(16);
	block->code = xGetEmitCursor();
	recCompilePc = block->startPc;

	VuRegisters& vu = CurVu();
	svuClipReadAddr = svuPrevClipWriteAddr = &vu.VI[VU_REG_CLIP];
	svuStatusReadAddr = svuPrevStatusWriteAddr = &vu.VI[VU_REG_STATUS];
	svuMacReadAddr = svuPrevMacWriteAddr = &vu.VI[VU_REG_MAC];
	svuIRegAddr = &vu.VI[21];
	svuCurBlock = block;
	recBranchState = 0;
	svuXgkickReg = -1;
	svuXgkickDelay = 0;
	svuJumpReg = 0;
	svuChildSlot = 0;
	svuBackwardJump = false;
	svuRecResetQPTiming();

	std::memcpy(xmmSlots, block->entryRegs, sizeof(xmmSlots));
	std::memset(x86Slots, 0, sizeof(x86Slots));
	x86SlotClock = 0;
	x86SlotNextPick = 0;

	for (SuperVUInst& e : block->entries)
	{
		if (!RoomLeft())
			return;
		svuCurInst = &e;
		if (svuJumpReg > 0 && !JumpRegHeld())
			svuJumpReg = x86SlotAlloc(-1, X86Type_VuJump, 0, SlotMode_Read);
		if (JumpRegHeld())
			x86Slots[svuJumpReg].needed = 1;
		if (svuXgkickDelay && svuXgkickReg > 0)
			x86Slots[svuXgkickReg].needed = 1;
		svuRecCompilePair(e);
		if (svuXgkickDelay > 0 && --svuXgkickDelay == 0)
			svuRecEmitXgkick();
	}
	if (!RoomLeft())
		return;
	// A kick whose delay outlasted the block is sent before the block is left.
	if (svuXgkickDelay)
		svuRecEmitXgkick();

	const VuRegisters* cur = &vu;
	const struct
	{
		void* written;
		const void* home;
	} flagHomes[] = {{svuPrevClipWriteAddr, &cur->VI[VU_REG_CLIP]}, {svuPrevStatusWriteAddr, &cur->VI[VU_REG_STATUS]},
		{svuPrevMacWriteAddr, &cur->VI[VU_REG_MAC]}};
	for (const auto& flag : flagHomes)
	{
		if (flag.written == flag.home)
			continue;
		x86SlotAlloc(eax.Id, X86Type_Temp, 0, 0);
		xMOV_r32_m32(eax.Id, Address(flag.written));
		xMOV_m32_r32(Address(flag.home), eax.Id);
		x86SlotFree(eax.Id);
	}
	if (svuIRegAddr != &vu.VI[21])
		xMOV_m32_imm32(ViHome(21), *static_cast<const u32*>(svuIRegAddr));

	xADD_m32_imm32(Address(&svuTotalCycles), static_cast<u32>(block->cycles));

	if (block->kind & SvuBlock_EndsProgram)
	{
		ReleaseAll();
		xAND_m32_imm32(VpuStat(), svuCurVuIndex ? 0xFFFFFEFFu : 0xFFFFFFFEu);
		xAND_m32_imm32(Address(&vuGetVifRegs(vu)), 0xFFFFFFFBu);
		if (recBranchState == 0)
			xMOV_m32_imm32(ViHome(VU_REG_TPC), block->endPc);
		svuRecEmitJumpToEnd();
	}
	else
		EmitBlockExit(*block);

	block->kind |= SvuBlock_Visited;
	block->codeEnd = xGetEmitCursor();
	for (SuperVUBlock* child : std::vector<SuperVUBlock*>(block->children))
		svuRecCompileBlock(child);
}

bool svuRecCompileProgram(SuperVUProgram& program)
{
	svuRoomExhausted = false;
	svuRecReserveCells(svuRecCellsNeeded());
	svuScratchPos = svuScratch;
	std::memset(xmmSlots, 0, sizeof(xmmSlots));
	for (SuperVUBlock* block : svuBlocks)
		block->kind &= ~SvuBlock_Visited;
	xmmSlotClock = 0;
	xmmSlotNextPick = 0;
	if (svuBlocks.empty())
		return false;

	svuRecCompileBlock(svuBlocks.front());

	for (SuperVUBlock* block : svuBlocks)
	{
		u32 k = 0;
		for (SuperVUBlock* child : block->children)
		{
			if (!RoomLeft())
				return false;
			u32* const jump = k < 4 ? block->childJumps[k] : nullptr;
			const uptr j = reinterpret_cast<uptr>(jump);
			if (j == ~uptr(0))
				continue;
			if (!jump)
			{
				// A child the block reaches without a jump of its own ends the program.
				if (child->kind & SvuBlock_EndsProgram)
					svuRecEmitProgramEnd(child->endPc);
				continue;
			}
			// The fields lie anywhere in the code: written bytewise.
			u32 value;
			void* field;
			if (j & 0x80000000u)
			{
				field = reinterpret_cast<void*>(j & 0x7FFFFFFFu);
				value = static_cast<u32>(reinterpret_cast<uptr>(child->code) - ((j & 0x7FFFFFFFu) + 4));
			}
			else
			{
				field = jump;
				value = static_cast<u32>(reinterpret_cast<uptr>(child->code));
			}
			std::memcpy(field, &value, sizeof(value));
			k++;
		}
	}
	if (!RoomLeft())
		return false;
	program.code = svuBlocks.front()->code;
	return true;
}

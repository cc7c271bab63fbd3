// superVU's branch, jump and XGKICK recompilers. A branch leaves its decision for the block
// exit: the taken and the fall-through block addresses in a host register (conditional
// branches), a linked jump (B, BAL) or the target pc in TPC for the lookup (JR, JALR).
#include "SuperVuCompile.h"

#include "SuperVuFlags.h"
#include "SuperVuOperands.h"

#include "System/EmuConfig.h"
#include "emitter/EmitBuffer.h"
#include "emitter/Jumps.h"
#include "emitter/LegacyInteger.h"
#include "x86/RecAllocator.h"
#include "x86/RecCallOuts.h"
#include "x86/microVU/MicroVu.h"

namespace
{
uptr Address(const void* pointer)
{
	return reinterpret_cast<uptr>(pointer);
}




u32 Target(const VuRegisters& vu)
{
	const s32 offset = static_cast<s32>(vu.code << 21) >> 21;
	return (recCompilePc + static_cast<u32>(offset) * 8) & (svuMemSize(svuCurVuIndex) - 1);
}

uptr Tpc(VuRegisters& vu)
{
	return Address(&vu.VI[VU_REG_TPC].UL[0]);
}

bool InDelaySlot()
{
	return (svuCurInst->kind & SvuInst_DelaySlot) != 0;
}

void ClaimJumpReg()
{
	svuJumpReg = x86SlotAlloc(-1, X86Type_VuJump, 0, SlotMode_Write);
}

// MOV r32, imm32 with a placeholder the linking fills with a block's address.
u32* MovPlaceholder(int reg)
{
	xEmit8(static_cast<u8>(0xB8 + reg));
	return xEmit32(0);
}

// The host register holding VI[n] for reading, -1 when it is to be read from memory (also for
// the value a delayed branch saved before the delay slot wrote the register).
int HeldVi(VuRegisters& vu, int n, u32 info)
{
	if (svuVIAddress(SvuVi_Read, n, vu, info) == Address(&svuSavedVI))
		return -1;
	return x86SlotFind(svuViSlotType(), n, SlotMode_Read);
}

uptr ViRead(VuRegisters& vu, int n, u32 info)
{
	return svuVIAddress(SvuVi_Read, n, vu, info);
}

// CMP VI[n], 0 from the register holding it or from memory.
void CompareWithZero(VuRegisters& vu, int n, u32 info)
{
	const int held = HeldVi(vu, n, info);
	if (held >= 0)
		xCMP_r16_imm16(held, 0);
	else
		xCMP_m16_imm16(ViRead(vu, n, info), 0);
}

// Drops every host copy of VI[n] and writes the link value (the pair after the delay slot).
void WriteLink(VuRegisters& vu, int it)
{
	if (!it)
		return;
	x86SlotDelete(svuViSlotType(), it, 2);
	xMOV_m16_imm16(Address(&vu.VI[it].UL[0]), (recCompilePc + 8) / 8);
}

void BranchCompareVI(VuRegisters& vu, u32 info)
{
	ClaimJumpReg();
	const int is = svuOpIs(vu), it = svuOpIt(vu);
	if (is == 0 || it == 0)
	{
		CompareWithZero(vu, is == 0 ? it : is, info);
		return;
	}
	int left = HeldVi(vu, is, info);
	if (left < 0 && ViRead(vu, is, info) != Address(&svuSavedVI))
		left = x86SlotAlloc(-1, svuViSlotType(), is, SlotMode_Read);
	const int right = HeldVi(vu, it, info);
	if (left >= 0 && right >= 0)
		xCMP_r16_r16(left, right);
	else if (left >= 0)
		xCMP_r16_m16(left, ViRead(vu, it, info));
	else
	{
		// VI[is] is the saved value: VI[it] goes into a register.
		const int r = right >= 0 ? right : x86SlotAlloc(-1, svuViSlotType(), it, SlotMode_Read);
		xCMP_r16_m16(r, ViRead(vu, is, info));
	}
}

// The tail of every conditional branch, after the condition's jump over the taken path.
void BranchTail(VuRegisters& vu, u8* skipTaken)
{
	SuperVUBlock& block = *svuCurBlock;
	u32 d = 0;
	if (InDelaySlot())
		d = (recBranchState & 7) == 3 ? 1 : (recBranchState & 1) ? 2 : 0;
	const u32 target = Target(vu);
	xMOV_m32_imm32(Tpc(vu), target);
	block.childJumps[d] = MovPlaceholder(svuJumpReg);
	if (!InDelaySlot())
	{
		u8* skipNotTaken = xJMP_rel8(0);
		xPatchJump8(skipTaken);
		xMOV_m32_imm32(Tpc(vu), recCompilePc + 8);
		block.childJumps[d + 1] = MovPlaceholder(svuJumpReg);
		xPatchJump8(skipNotTaken);
	}
	else
		xPatchJump8(skipTaken);
	recBranchState |= 1;
}

void UnconditionalJump(VuRegisters& vu)
{
	const u32 target = Target(vu);
	xMOV_m32_imm32(Tpc(vu), target);
	if (target <= recCompilePc - 8)
		svuBackwardJump = true;
	if (svuCurBlock->children.size() > 1)
	{
		ClaimJumpReg();
		svuCurBlock->childJumps[InDelaySlot() ? 1 : 0] = MovPlaceholder(svuJumpReg);
		svuChildSlot = 1;
	}
	recBranchState |= 3;
}

// EAX = VI[is] * 8 within micro memory, stored in TPC for the block exit's lookup.
void JumpTargetToTpc(VuRegisters& vu, u32 info)
{
	const int is = svuOpIs(vu);
	const uptr source = ViRead(vu, is, info);
	if (source != Address(&svuSavedVI))
		x86SlotDelete(svuViSlotType(), is, 1);
	x86SlotAlloc(eax.Id, X86Type_Temp, 0, 0);
	xMOVZX_r32_m16(eax.Id, source);
	xSHL_r32_imm8(eax.Id, 3);
	xAND_r32_imm32(eax.Id, svuMemSize(svuCurVuIndex) - 1);
	xMOV_m32_r32(Tpc(vu), eax.Id);
	x86SlotFree(eax.Id);
}
}

void svuRecIBEQ(VuRegisters& vu, u32 info)
{
	BranchCompareVI(vu, info);
	BranchTail(vu, xJNE_rel8(0));
}

void svuRecIBNE(VuRegisters& vu, u32 info)
{
	BranchCompareVI(vu, info);
	BranchTail(vu, xJE_rel8(0));
}

void svuRecIBLTZ(VuRegisters& vu, u32 info)
{
	ClaimJumpReg();
	CompareWithZero(vu, svuOpIs(vu), info);
	BranchTail(vu, xJGE_rel8(0));
}

void svuRecIBGTZ(VuRegisters& vu, u32 info)
{
	ClaimJumpReg();
	CompareWithZero(vu, svuOpIs(vu), info);
	BranchTail(vu, xJLE_rel8(0));
}

void svuRecIBLEZ(VuRegisters& vu, u32 info)
{
	ClaimJumpReg();
	CompareWithZero(vu, svuOpIs(vu), info);
	BranchTail(vu, xJG_rel8(0));
}

void svuRecIBGEZ(VuRegisters& vu, u32 info)
{
	ClaimJumpReg();
	CompareWithZero(vu, svuOpIs(vu), info);
	BranchTail(vu, xJL_rel8(0));
}

void svuRecB(VuRegisters& vu, u32)
{
	UnconditionalJump(vu);
}

void svuRecBAL(VuRegisters& vu, u32)
{
	WriteLink(vu, svuOpIt(vu));
	UnconditionalJump(vu);
}

void svuRecJR(VuRegisters& vu, u32 info)
{
	JumpTargetToTpc(vu, info);
	recBranchState |= 0x10;
}

void svuRecJALR(VuRegisters& vu, u32 info)
{
	JumpTargetToTpc(vu, info);
	WriteLink(vu, svuOpIt(vu));
	recBranchState |= 4;
}

void svuRecXGKICK(VuRegisters& vu, u32)
{
	if (svuXgkickDelay)
		svuRecEmitXgkick();
	const int reg = x86SlotAlloc(ecx.Id, svuViSlotType(), svuOpIs(vu), SlotMode_Read);
	x86SlotFree(reg);
	X86SlotRecord& slot = x86Slots[reg];
	slot.inUse = 1;
	slot.type = X86Type_VuXgkick;
	slot.guestReg = 0;
	slot.mode = SlotMode_Read | SlotMode_Write;
	slot.needed = 1;
	xSHL_r32_imm8(reg, 4);
	xAND_r32_imm32(reg, 0x3FFF);
	svuXgkickReg = reg;

	const u32 end = svuCurBlock->endPc;
	if (end == recCompilePc)
		svuRecEmitXgkick();
	else if (emuConfig.gamefixes.Get(Gamefix_XgKick))
		svuXgkickDelay = end - recCompilePc < 32 ? (end - recCompilePc) / 8 : 4;
	else
		svuXgkickDelay = 2;
}

void svuRecEmitXgkick()
{
	if (svuXgkickReg < 0)
	{
		svuXgkickDelay = 0;
		return;
	}
	x86Slots[svuXgkickReg].inUse = 0;
	for (int s = 0; s < 8; s++)
		if (xmmSlots[s].inUse)
			xmmSlotFree(s);
	for (int s = 0; s < 8; s++)
		x86SlotFree(s);
	xMOV_r32_r32(edx.Id, svuXgkickReg);
	xMOV_r32_imm32(ecx.Id, static_cast<u32>(reinterpret_cast<uptr>(superVuCurrentRegs->dataMem)));
	recEmitGuardedCall(reinterpret_cast<const void*>(recCallOuts.svuXgkickSend), RecCall_MayUseFloat,
		reinterpret_cast<const void*>(&svuRecEndProgram));
	svuXgkickReg = -1;
	svuXgkickDelay = 0;
}

// microVU's routine takes the quadword.
void REC_CALL svuXgkickSend(u32, u32 address)
{
	mVUrunXgkick(address >> 4);
}

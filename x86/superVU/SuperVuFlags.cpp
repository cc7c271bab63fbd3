// superVU's compile context and the helpers that read it while an instruction is compiled.
#include "SuperVuFlags.h"

#include "SuperVuAnalysis.h"
#include "SuperVuFields.h"

#include "x86/RecAllocator.h"

#include "System/EmuConfig.h"
#include "Utilities/Console.h"

#include <optional>

SuperVUInst* svuCurInst;
void* svuStatusReadAddr;
void* svuMacReadAddr;
void* svuClipReadAddr;
void* svuPrevStatusWriteAddr;
void* svuPrevMacWriteAddr;
void* svuPrevClipWriteAddr;
void* svuIRegAddr;
u32 svuWriteQToVI;
u32 svuSavedVI;
alignas(16) u32 svuFlagSpillXmm[4];

namespace
{
// The instruction's mask with its bits reversed: the lane order after SHUFPS 0x1B.
const u8 reversedMask[16] = {0, 8, 4, 12, 2, 10, 6, 14, 1, 9, 5, 13, 3, 11, 7, 15};

bool RecOption(int bit)
{
	return emuConfig.cpu.recompiler.Get(bit);
}

uptr ViSlot(VuRegisters& vu, int reg)
{
	return reinterpret_cast<uptr>(&vu.VI[reg]);
}

uptr Address(void* pointer)
{
	return reinterpret_cast<uptr>(pointer);
}
}

uptr svuVIAddress(int access, int reg, VuRegisters& vu, u32)
{
	switch (reg)
	{
	case 16:
		return Address(access == SvuVi_Write ? svuCurInst->statusWrite : access == SvuVi_Read ? svuStatusReadAddr : svuPrevStatusWriteAddr);
	case 17:
		return Address(access == SvuVi_Write ? svuCurInst->macWrite : access == SvuVi_Read ? svuMacReadAddr : svuPrevMacWriteAddr);
	case 18:
		return Address(access == SvuVi_Write ? svuCurInst->clipWrite : access == SvuVi_Read ? svuClipReadAddr : svuPrevClipWriteAddr);
	case 21:
		return Address(svuIRegAddr);
	case 22:
		return access == SvuVi_Write && !svuWriteQToVI ? reinterpret_cast<uptr>(&vu.pendingQ) : ViSlot(vu, 22);
	case 23:
		return access == SvuVi_Write ? reinterpret_cast<uptr>(&vu.pendingP) : ViSlot(vu, 23);
	}
	// A branch reads the value its register had before the delay slot's write.
	if (access != SvuVi_Write && svuCurInst && svuCurInst->usage[0].pipe == VuPipe::BRANCH && svuCurInst->cachedVi == reg)
		return reinterpret_cast<uptr>(&svuSavedVI);
	return ViSlot(vu, reg);
}

int svuGetFreeTempXmm(u32 info)
{
	if (!xmmSlotHasFree())
		return -1;
	int slot = xmmSlotAllocTemp(-1, 1);
	if (slot == svuInfoTemp(info))
	{
		const int second = xmmSlotHasFree() ? xmmSlotAllocTemp(-1, 1) : -1;
		xmmSlotFree(slot);
		slot = second;
	}
	if (slot >= 0)
		xmmSlots[slot].needed = 1;
	return slot;
}

SvuBorrowedXmm svuBorrowXmm(u32 info, int avoid0, int avoid1)
{
	const int free = svuGetFreeTempXmm(info);
	if (free >= 0)
		return {free, false};
	int reg = 0;
	while (reg == svuInfoTemp(info) || reg == avoid0 || reg == avoid1)
		reg++;
	xForm_MOVAPS.EmitMemXmm(xMem128::FromAddress(reinterpret_cast<uptr>(svuFlagSpillXmm)), xRegXmm(reg));
	return {reg, true};
}

void svuReturnXmm(const SvuBorrowedXmm& borrowed)
{
	if (borrowed.saved)
		xForm_MOVAPS.EmitXmmMem(xRegXmm(borrowed.reg), xMem128::FromAddress(reinterpret_cast<uptr>(svuFlagSpillXmm)));
	else
		xmmSlotFree(borrowed.reg);
}

void svuUpdateFlags(const xRegXmm& reg, VuRegisters&, u32 info)
{
	const int mask = (superVuCurrentRegs->code >> 21) & 15;
	const xRegXmm temp(svuInfoTemp(info));
	const bool regIsTemp = reg.Id == temp.Id;
	if (!(info & SvuInfo_UpdateFlags))
	{
		if (RecOption(Rec_vuExtraOverflow) && RecOption(Rec_vuOverflow))
			(regIsTemp ? svuClampInPlaceTable : svuClampTempTable)[mask](reg, temp);
		return;
	}

	void* macAddr = svuCurInst->macWrite;
	void* statusAddr = svuCurInst->statusWrite ? svuCurInst->statusWrite : svuPrevStatusWriteAddr;
	if (!macAddr)
	{
		ConsoleWriteLine(MainConsole, "VU ALLOCATION WARNING: Using Mac Flag Previous Address!");
		macAddr = svuPrevMacWriteAddr;
	}

	// EAX carries the zero lanes: booked first so that neither flag register can be it.
	x86SlotAlloc(eax.Id, X86Type_Temp, 0, 0);
	const int macSlot = x86SlotAlloc(-1, X86Type_Temp, 0, 0);
	const int statusSlot = x86SlotAlloc(-1, X86Type_Temp, 0, 0);
	const xReg32 mac32(macSlot), status32(statusSlot);
	const xReg16 mac16(macSlot), status16(statusSlot);

	// The scratch: TEMP, else a free register, else XMM0 or XMM1 saved around the use.
	int scratch = temp.Id;
	bool spilled = false;
	if (regIsTemp)
	{
		const SvuBorrowedXmm borrowed = svuBorrowXmm(info, reg.Id);
		scratch = borrowed.reg;
		spilled = borrowed.saved;
	}
	const xRegXmm t(scratch);

	// w in lane 0 ... x in lane 3: the MOVMSKPS bits come out in the flag's order.
	xForm_SHUFPS.EmitXmmXmmImm(reg, reg, 0x1B);
	xForm_MOV.EmitRegMem(status32, xMem32::FromAddress(Address(svuPrevStatusWriteAddr)));
	// Zero, sign, underflow and overflow are recomputed; invalid, divide and the sticky bits stay.
	xForm_AND.EmitRegImm(status16, 0xFF0);
	if (RecOption(Rec_vuOverflow))
		svuClampTempTable[reversedMask[mask]](reg, t);

	xForm_XORPS.EmitXmmXmm(t, t);
	xForm_CMPEQ.EmitPsXmmXmm(t, reg);
	xMOVMSKPS_r32_xmm_form(eax, t); // zero lanes, -0 as +0
	xForm_ANDNPS.EmitXmmXmm(t, reg);
	xMOVMSKPS_r32_xmm_form(mac32, t); // signs of the nonzero lanes

	xForm_AND.EmitRegImm(mac16, mask);
	const xPendingJump noSign(1, xCond_E);
	xForm_OR.EmitRegImm(status32, 0x82);
	xForm_SHL.EmitRegImm(mac16, 4);
	const bool single = mask == 8 || mask == 4 || mask == 2 || mask == 1;
	// A single negative field cannot be zero.
	std::optional<xPendingJump> skipZero;
	if (single)
		skipZero.emplace(1, xCond_Always);
	noSign.SetTarget(1);
	xForm_AND.EmitRegImm(ax, mask);
	const xPendingJump noZero(1, xCond_E);
	xForm_OR.EmitRegImm(status32, 0x41);
	xForm_OR.EmitRegReg(mac16, ax);
	noZero.SetTarget(1);
	if (skipZero)
		skipZero->SetTarget(1);

	if (!regIsTemp)
		xForm_SHUFPS.EmitXmmXmmImm(reg, reg, 0x1B);
	else
		svuReturnXmm({scratch, spilled});

	xForm_MOV.EmitMemReg(xMem16::FromAddress(Address(macAddr)), mac16);
	xForm_MOV.EmitMemReg(xMem16::FromAddress(Address(statusAddr)), status16);
	x86SlotFree(macSlot);
	x86SlotFree(statusSlot);
	x86SlotFree(eax.Id);
}

namespace
{
// The exact add's cells: the operands, their AND masks, and ECX.
alignas(16) u32 svuExactSavedA[4];
alignas(16) u32 svuExactSavedB[4];
alignas(16) u32 svuExactMaskA[4];
alignas(16) u32 svuExactMaskB[4];
u32 svuExactSavedEcx;

xMem32 Cell32(const u32* cell)
{
	return xMem32::FromAddress(reinterpret_cast<uptr>(cell));
}

xMem128 Cell128(const u32* cell)
{
	return xMem128::FromAddress(reinterpret_cast<uptr>(cell));
}

// ECX saved in its cell and a temporary general register that is not ECX.
int BeginExactAdd()
{
	xForm_MOV.EmitMemReg(Cell32(&svuExactSavedEcx), ecx);
	int slot = x86SlotAlloc(-1, X86Type_Temp, 0, 0);
	if (slot == ecx.Id)
	{
		const int other = x86SlotAlloc(-1, X86Type_Temp, 0, 0);
		x86SlotFree(slot);
		slot = other;
	}
	return slot;
}

void EndExactAdd(int slot)
{
	xForm_MOV.EmitRegMem(ecx, Cell32(&svuExactSavedEcx));
	x86SlotFree(slot);
}

void BiasedExponent(const xReg32& to, const u32* cell)
{
	xForm_MOV.EmitRegMem(to, Cell32(cell));
	xForm_SHR.EmitRegImm(to, 23);
	xForm_AND.EmitRegImm(to, 0xFF);
}

// Writes the AND masks of lane (all ones unless that operand is cut) from the saved operands.
void EmitLaneMasks(int lane, const xReg32& r)
{
	const u32* a = svuExactSavedA + lane;
	const u32* b = svuExactSavedB + lane;
	const xMem32 maskA = Cell32(svuExactMaskA + lane), maskB = Cell32(svuExactMaskB + lane);
	xForm_MOV.EmitMemImm(maskA, -1);
	xForm_MOV.EmitMemImm(maskB, -1);
	// ecx = d, the exponent of a minus that of b.
	BiasedExponent(ecx, a);
	BiasedExponent(r, b);
	xForm_SUB.EmitRegReg(ecx, r);
	xForm_CMP.EmitRegImm(ecx, 25);
	const xPendingJump bVanishes(1, xCond_GE);
	xForm_CMP.EmitRegImm(ecx, 0);
	const xPendingJump bShrinks(1, xCond_G);
	const xPendingJump same(1, xCond_E);
	xForm_CMP.EmitRegImm(ecx, -25);
	const xPendingJump aVanishes(1, xCond_LE);
	// -25 < d < 0: a loses its lowest -d - 1 bits.
	xForm_NEG.EmitReg(ecx);
	xForm_DEC.EmitReg(ecx);
	xForm_MOV.EmitRegImm(r, -1, true);
	xForm_SHL.EmitRegCL(r);
	xForm_MOV.EmitMemReg(maskA, r);
	const xPendingJump doneA(1, xCond_Always);
	// d >= 25: b keeps only its sign.
	bVanishes.SetTarget(1);
	xForm_MOV.EmitMemImm(maskB, static_cast<s32>(0x80000000u));
	const xPendingJump doneBVanishes(1, xCond_Always);
	// 0 < d < 25: b loses its lowest d - 1 bits.
	bShrinks.SetTarget(1);
	xForm_DEC.EmitReg(ecx);
	xForm_MOV.EmitRegImm(r, -1, true);
	xForm_SHL.EmitRegCL(r);
	xForm_MOV.EmitMemReg(maskB, r);
	const xPendingJump doneB(1, xCond_Always);
	// d <= -25: a keeps only its sign.
	aVanishes.SetTarget(1);
	xForm_MOV.EmitMemImm(maskA, static_cast<s32>(0x80000000u));
	same.SetTarget(1);
	doneA.SetTarget(1);
	doneBVanishes.SetTarget(1);
	doneB.SetTarget(1);
}
}

void svuAddSubHackScalar(const xRegXmm& reg, uptr address, u32)
{
	const int slot = BeginExactAdd();
	const xReg32 r(slot);
	xForm_MOVAPS.EmitMemXmm(Cell128(svuExactSavedA), reg);
	xForm_MOV.EmitRegMem(r, xMem32::FromAddress(address));
	xForm_MOV.EmitMemReg(Cell32(svuExactSavedB), r);
	// Lanes 1-3 of reg pass the AND unchanged.
	for (int lane = 1; lane < 4; ++lane)
		xForm_MOV.EmitMemImm(Cell32(svuExactMaskA + lane), -1);
	EmitLaneMasks(0, r);
	xForm_MOV.EmitRegMem(r, Cell32(svuExactMaskB));
	xForm_AND.EmitMemReg(Cell32(svuExactSavedB), r);
	xForm_ANDPS.EmitXmmMem(reg, Cell128(svuExactMaskA));
	xForm_ADDSS.EmitXmmMem(reg, Cell32(svuExactSavedB));
	EndExactAdd(slot);
}

void svuAddSubHackVector(const xRegXmm& a, const xRegXmm& b, u32)
{
	const int slot = BeginExactAdd();
	const xReg32 r(slot);
	xForm_MOVAPS.EmitMemXmm(Cell128(svuExactSavedA), a);
	xForm_MOVAPS.EmitMemXmm(Cell128(svuExactSavedB), b);
	for (int lane = 0; lane < 4; ++lane)
		EmitLaneMasks(lane, r);
	xForm_ANDPS.EmitXmmMem(a, Cell128(svuExactMaskA));
	xForm_ANDPS.EmitXmmMem(b, Cell128(svuExactMaskB));
	xForm_ADDPS.EmitXmmXmm(a, b);
	xForm_MOVAPS.EmitXmmMem(b, Cell128(svuExactSavedB));
	EndExactAdd(slot);
}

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
		scratch = svuGetFreeTempXmm(info);
		if (scratch < 0)
		{
			scratch = reg.Id == 0 ? 1 : 0;
			spilled = true;
			xForm_MOVAPS.EmitMemXmm(xMem128::FromAddress(reinterpret_cast<uptr>(svuFlagSpillXmm)), xRegXmm(scratch));
		}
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
	else if (spilled)
		xForm_MOVAPS.EmitXmmMem(t, xMem128::FromAddress(reinterpret_cast<uptr>(svuFlagSpillXmm)));
	else
		xmmSlotFree(scratch);

	xForm_MOV.EmitMemReg(xMem16::FromAddress(Address(macAddr)), mac16);
	xForm_MOV.EmitMemReg(xMem16::FromAddress(Address(statusAddr)), status16);
	x86SlotFree(macSlot);
	x86SlotFree(statusSlot);
	x86SlotFree(eax.Id);
}

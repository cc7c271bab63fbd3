// superVU's random register R (VI[20], a float in [1.0, 2.0)) and the VIF's TOP and ITOP.
#include "SuperVuCompile.h"
#include "SuperVuFields.h"
#include "SuperVuFlags.h"
#include "SuperVuOperands.h"

#include "emitter/LegacyInteger.h"
#include "emitter/LegacySimd.h"
#include "vif/Vif.h"
#include "x86/RecAllocator.h"

namespace
{
uptr RHome(VuRegisters& vu)
{
	return reinterpret_cast<uptr>(&vu.VI[VU_REG_R].UL[0]);
}

// A host register with fs.fsf, taken from fs's register (which holds the value the instruction
// reads, also an older one saved before the pair's upper instruction).
int FieldInRegister(VuRegisters& vu, u32 info)
{
	const int fsf = (vu.code >> 21) & 3;
	int field = svuInfoS(info);
	if (fsf)
	{
		svuFieldToX(xRegXmm(field), fsf, xRegXmm(svuInfoTemp(info)));
		field = svuInfoTemp(info);
	}
	const int reg = x86SlotAlloc(-1, X86Type_Temp, 0, 0);
	xMOVD_r32_xmm(reg, field);
	return reg;
}

// R = mantissa of reg with the exponent of 1.0, stored; reg is released.
void StoreR(VuRegisters& vu, int reg)
{
	xAND_r32_imm32(reg, 0x7FFFFF);
	xOR_r32_imm32(reg, 0x3F800000);
	x86SlotDelete(svuViSlotType(), VU_REG_R, 2);
	xMOV_m32_r32(RHome(vu), reg);
	x86SlotFree(reg);
}
}

void svuRecRINIT(VuRegisters& vu, u32 info)
{
	StoreR(vu, FieldInRegister(vu, info));
}

void svuRecRXOR(VuRegisters& vu, u32 info)
{
	const int reg = FieldInRegister(vu, info);
	x86SlotDelete(svuViSlotType(), VU_REG_R, 1);
	xXOR_r32_m32(reg, RHome(vu));
	StoreR(vu, reg);
}

// ft = R in the mask's fields.
void svuRecRGET(VuRegisters& vu, u32 info)
{
	const int mask = svuOpMask(vu);
	if (!svuOpFt(vu) || !mask)
		return;
	x86SlotDelete(svuViSlotType(), VU_REG_R, 1);
	const int t = svuInfoT(info);
	const int temp = mask == 15 ? t : svuInfoTemp(info);
	xMOVSS_xmm_m32(temp, RHome(vu));
	xSHUFPS_xmm_xmm_imm8(temp, temp, 0);
	if (mask != 15)
		svuMergeFields(mask, xRegXmm(temp), xRegXmm(t));
}

// The next R: shifted up one, bits 4 and 22 fed back into bit 0.
void svuRecRNEXT(VuRegisters& vu, u32 info)
{
	x86SlotDelete(svuViSlotType(), VU_REG_R, 1);
	const int r = x86SlotAlloc(-1, X86Type_Temp, 0, 0);
	const int t1 = x86SlotAlloc(-1, X86Type_Temp, 0, 0);
	const int t2 = x86SlotAlloc(-1, X86Type_Temp, 0, 0);
	xMOV_r32_m32(r, RHome(vu));
	xMOV_r32_r32(t1, r);
	xSHR_r32_imm8(t1, 4);
	xMOV_r32_r32(t2, r);
	xSHR_r32_imm8(t2, 22);
	xXOR_r32_r32(t1, t2);
	xAND_r32_imm32(t1, 1);
	xSHL_r32_imm8(r, 1);
	xXOR_r32_r32(r, t1);
	x86SlotFree(t1);
	x86SlotFree(t2);
	StoreR(vu, r);
	svuRecRGET(vu, info);
}

// VI[it] = TOP or ITOP of the VIF that feeds the unit.
void svuRecXTOP(VuRegisters& vu, u32)
{
	if (const int it = svuOpIt(vu))
		xMOVZX_r32_m16(x86SlotAlloc(-1, svuViSlotType(), it, SlotMode_Write), reinterpret_cast<uptr>(&vuGetVifRegs(vu).TOP));
}

void svuRecXITOP(VuRegisters& vu, u32)
{
	if (const int it = svuOpIt(vu))
		xMOVZX_r32_m16(x86SlotAlloc(-1, svuViSlotType(), it, SlotMode_Write), reinterpret_cast<uptr>(&vuGetVifRegs(vu).ITOP));
}

// The FDIV and EFU results are stored as soon as they are computed: nothing to wait for.
void svuRecWAITQ(VuRegisters&, u32) {}
void svuRecWAITP(VuRegisters&, u32) {}

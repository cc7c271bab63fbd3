// superVU's moves between VF registers, between VF and VI registers and from P. S holds fs, T ft (the
// destination), TEMP is free; a write of a partial mask goes through TEMP and a merge.
#include "SuperVuCompile.h"
#include "SuperVuFields.h"
#include "SuperVuFlags.h"
#include "SuperVuOperands.h"

#include "emitter/LegacyInteger.h"
#include "emitter/LegacySimd.h"
#include "x86/RecAllocator.h"

namespace
{
// One field of the mask: x, y, z or w alone.
bool SingleField(int mask)
{
	return mask == 8 || mask == 4 || mask == 2 || mask == 1;
}

// Lane 0 of temp into the mask's fields of t (not all four); temp changes.
void ScalarToFields(int mask, int temp, int t)
{
	if (SingleField(mask))
	{
		svuSwapFieldX(xRegXmm(t));
		xMOVSS_xmm_xmm(t, temp);
		svuSwapFieldX(xRegXmm(t));
		return;
	}
	xSHUFPS_xmm_xmm_imm8(temp, temp, 0);
	svuMergeFields(mask, xRegXmm(temp), xRegXmm(t));
}

uptr ViHome(VuRegisters& vu, int n)
{
	return reinterpret_cast<uptr>(&vu.VI[n].UL[0]);
}
}

void svuRecMOVE(VuRegisters& vu, u32 info)
{
	const int mask = svuOpMask(vu);
	if (!svuOpFt(vu) || !mask)
		return;
	const int s = svuInfoS(info), t = svuInfoT(info), temp = svuInfoTemp(info);
	if (mask == 15)
		xMOVAPS_xmm_xmm(t, s);
	else if (mask == 8)
		xMOVSS_xmm_xmm(t, s);
	else
	{
		xMOVAPS_xmm_xmm(temp, s);
		svuMergeFields(mask, xRegXmm(temp), xRegXmm(t));
	}
}

// ft = fs rotated one lane down: y, z, w, x.
void svuRecMR32(VuRegisters& vu, u32 info)
{
	const int mask = svuOpMask(vu);
	if (!svuOpFt(vu) || !mask)
		return;
	const int s = svuInfoS(info), t = svuInfoT(info), temp = svuInfoTemp(info);
	if (mask == 15)
	{
		if (t != s)
			xMOVAPS_xmm_xmm(t, s);
		xSHUFPS_xmm_xmm_imm8(t, t, 0x39);
		return;
	}
	xMOVAPS_xmm_xmm(temp, s);
	xSHUFPS_xmm_xmm_imm8(temp, temp, 0x39);
	svuMergeFields(mask, xRegXmm(temp), xRegXmm(t));
}

// ft = VI[is] sign-extended: the dword two bytes below the 16-bit value holds it in its upper
// half, which PSRAD brings down.
void svuRecMFIR(VuRegisters& vu, u32 info)
{
	const int mask = svuOpMask(vu);
	if (!svuOpFt(vu) || !mask)
		return;
	const int is = svuOpIs(vu);
	x86SlotDelete(svuViSlotType(), is, 1);
	const uptr source = ViHome(vu, is) - 2;
	const int t = svuInfoT(info), temp = svuInfoTemp(info);
	if (mask == 15)
	{
		xMOVD_xmm_m32(t, source);
		xPSRAD_xmm_imm8(t, 16);
		xSHUFPS_xmm_xmm_imm8(t, t, 0);
		return;
	}
	xMOVD_xmm_m32(temp, source);
	xPSRAD_xmm_imm8(temp, 16);
	ScalarToFields(mask, temp, t);
}

// VI[it] = the low 16 bits of fs.fsf.
void svuRecMTIR(VuRegisters& vu, u32 info)
{
	const int it = svuOpIt(vu);
	if (!it)
		return;
	x86SlotDelete(svuViSlotType(), it, 2);
	const int fsf = (vu.code >> 21) & 3;
	int field = svuInfoS(info);
	if (fsf)
	{
		svuFieldToX(xRegXmm(field), fsf, xRegXmm(svuInfoTemp(info)));
		field = svuInfoTemp(info);
	}
	xMOVSS_m32_xmm(ViHome(vu, it), field);
	xAND_m32_imm32(ViHome(vu, it), 0xFFFF);
}

// ft = P in the mask's fields.
void svuRecMFP(VuRegisters& vu, u32 info)
{
	const int mask = svuOpMask(vu);
	if (!svuOpFt(vu) || !mask)
		return;
	const uptr p = ViHome(vu, VU_REG_P);
	const int t = svuInfoT(info), temp = svuInfoTemp(info);
	if (mask == 15)
	{
		xMOVSS_xmm_m32(t, p);
		xSHUFPS_xmm_xmm_imm8(t, t, 0);
		return;
	}
	xMOVSS_xmm_m32(temp, p);
	ScalarToFields(mask, temp, t);
}

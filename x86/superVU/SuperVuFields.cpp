// Field moves and clamps of superVU. The clamp tables are built from the mask: each entry is
// the mask's instance of one sequence per table.
#include "SuperVuFields.h"

#include "SuperVu.h"

#include "x86/microVU/MicroVuLanes.h"

#include "System/EmuConfig.h"

namespace
{
struct alignas(16) SvuFieldConstants
{
	u32 maxFloats[4];
	u32 minFloats[4];
	u32 signBits[4];
	u32 intOnes[4];
	u32 signedMin[16][4];   // +FLT_MAX in selected lanes, 0x7fffffff elsewhere
	u32 unsignedMin[16][4]; // -FLT_MAX in selected lanes, 0xffffffff elsewhere
};

constexpr SvuFieldConstants MakeConstants()
{
	SvuFieldConstants c{};
	for (int lane = 0; lane < 4; ++lane)
	{
		c.maxFloats[lane] = 0x7F7FFFFF;
		c.minFloats[lane] = 0xFF7FFFFF;
		c.signBits[lane] = 0x80000000;
		c.intOnes[lane] = 1;
		for (int mask = 0; mask < 16; ++mask)
		{
			const bool selected = (mask >> (3 - lane)) & 1;
			c.signedMin[mask][lane] = selected ? 0x7F7FFFFF : 0x7FFFFFFF;
			c.unsignedMin[mask][lane] = selected ? 0xFF7FFFFF : 0xFFFFFFFF;
		}
	}
	return c;
}

const SvuFieldConstants svuConsts = MakeConstants();

xMem128 Constant(const u32 (&lanes)[4])
{
	return xMem128::FromAddress(reinterpret_cast<uptr>(lanes));
}

bool HasSse41()
{
	return (hostCpu.FeatureBits & HostCpu_SSE41) != 0;
}

bool RecOption(int bit)
{
	return emuConfig.cpu.recompiler.Get(bit);
}

int FieldCount(int mask)
{
	return ((mask >> 3) & 1) + ((mask >> 2) & 1) + ((mask >> 1) & 1) + (mask & 1);
}

// The field of a single-field mask (x for any other).
int SingleField(int mask)
{
	return mask == 4 ? 1 : mask == 2 ? 2 : mask == 1 ? 3 : 0;
}

int InstructionMask()
{
	return (superVuCurrentRegs->code >> 21) & 15;
}

void ClampWhole(const xRegXmm& reg)
{
	xForm_MINPS.EmitXmmMem(reg, Constant(svuConsts.maxFloats));
	xForm_MAXPS.EmitXmmMem(reg, Constant(svuConsts.minFloats));
}

void ClampLaneX(const xRegXmm& reg)
{
	// A NaN operand makes MINSS return the memory operand, +FLT_MAX.
	xForm_MINSS.EmitXmmMem(reg, Constant(svuConsts.maxFloats));
	xForm_MAXSS.EmitXmmMem(reg, Constant(svuConsts.minFloats));
}

// Each selected field in turn through lane 0: one or two fields, no scratch.
void ClampFieldsThroughX(const xRegXmm& reg, int mask)
{
	for (int n = 0; n < 4; ++n)
	{
		if (!((mask >> (3 - n)) & 1))
			continue;
		svuSwapFieldX(reg, n);
		ClampLaneX(reg);
		svuSwapFieldX(reg, n);
	}
}

// Three fields: the unselected one waits in EAX while the whole register is clamped.
void ClampThreeWithEax(const xRegXmm& reg, int mask)
{
	const int kept = SingleField(~mask & 15);
	svuSwapFieldX(reg, kept);
	xMOVD_r32_xmm_form(eax, reg);
	ClampWhole(reg);
	if (HasSse41())
		xForm_PINSRD.EmitXmmRegImm(reg, eax, 0);
	else
	{
		xForm_PINSRD.EmitWordXmmRegImm(reg, eax, 0);
		xForm_SHR.EmitRegImm(eax, 16);
		xForm_PINSRD.EmitWordXmmRegImm(reg, eax, 1);
	}
	svuSwapFieldX(reg, kept);
}

void ClampInPlace(const xRegXmm& reg, int mask)
{
	if (mask == 0)
		return;
	if (mask == 15)
		ClampWhole(reg);
	else if (FieldCount(mask) == 3)
		ClampThreeWithEax(reg, mask);
	else
		ClampFieldsThroughX(reg, mask);
}

void ClampWithTemp(const xRegXmm& reg, const xRegXmm& t, int mask)
{
	switch (mask)
	{
	case 3:
		xMOVSD_xmm_xmm_form(t, reg);
		ClampWhole(reg);
		xMOVSD_xmm_xmm_form(reg, t);
		return;
	case 7:
		xMOVSS_xmm_xmm_form(t, reg);
		ClampWhole(reg);
		xMOVSS_xmm_xmm_form(reg, t);
		return;
	case 11:
		xForm_MOVAPS.EmitXmmXmm(t, reg);
		ClampWhole(reg);
		xMOVSS_xmm_xmm_form(t, reg);
		xMOVSD_xmm_xmm_form(reg, t);
		return;
	case 12:
		xForm_MOVHLPS.EmitXmmXmm(t, reg);
		ClampWhole(reg);
		xForm_PUNPCKLQDQ.EmitXmmXmm(reg, t);
		return;
	case 13:
	case 14:
		xForm_MOVAPS.EmitXmmXmm(t, reg);
		ClampWhole(reg);
		xForm_MOVHLPS.EmitXmmXmm(t, reg);
		xForm_SHUFPS.EmitXmmXmmImm(reg, t, mask == 13 ? 0x64 : 0xC4);
		return;
	case 5:
	case 6:
	case 9:
	case 10:
		if (HasSse41())
		{
			// Integer clamp; a lane that PMINUD lowered by more than 1 was a negative NaN, and
			// its sign is flipped to give +FLT_MAX.
			xForm_MOVAPS.EmitXmmXmm(t, reg);
			xForm_PMINUD.EmitXmmMem(reg, Constant(svuConsts.unsignedMin[mask]));
			xForm_PSUBD.EmitXmmXmm(t, reg);
			xForm_PCMPGTD.EmitXmmMem(t, Constant(svuConsts.intOnes));
			xForm_PMINSD.EmitXmmMem(reg, Constant(svuConsts.signedMin[mask]));
			xForm_PSLLD.EmitXmmImm(t, 31);
			xForm_XORPS.EmitXmmXmm(reg, t);
			return;
		}
		break;
	}
	ClampInPlace(reg, mask);
}

void ClampSigned(const xRegXmm& reg, const xRegXmm& t, int mask)
{
	if (mask == 0)
		return;
	if (HasSse41())
	{
		xForm_PMINSD.EmitXmmMem(reg, Constant(svuConsts.signedMin[mask]));
		xForm_PMINUD.EmitXmmMem(reg, Constant(svuConsts.unsignedMin[mask]));
		return;
	}
	// The clamp gives +FLT_MAX for a negative NaN; its saved sign makes it -FLT_MAX again.
	xForm_MOVAPS.EmitXmmXmm(t, reg);
	xForm_ANDPS.EmitXmmMem(t, Constant(svuConsts.signBits));
	ClampInPlace(reg, mask);
	xForm_ORPS.EmitXmmXmm(reg, t);
}

template <int Mask>
void InPlaceEntry(const xRegXmm& reg, const xRegXmm&)
{
	ClampInPlace(reg, Mask);
}
template <int Mask>
void TempEntry(const xRegXmm& reg, const xRegXmm& scratch)
{
	ClampWithTemp(reg, scratch, Mask);
}
template <int Mask>
void SignedEntry(const xRegXmm& reg, const xRegXmm& scratch)
{
	ClampSigned(reg, scratch, Mask);
}
}

#define ORVEX_SVU_CLAMP_TABLE(entry) \
	{ \
		entry<0>, entry<1>, entry<2>, entry<3>, entry<4>, entry<5>, entry<6>, entry<7>, entry<8>, entry<9>, entry<10>, \
			entry<11>, entry<12>, entry<13>, entry<14>, entry<15> \
	}
const SvuClampEmitter svuClampInPlaceTable[16] = ORVEX_SVU_CLAMP_TABLE(InPlaceEntry);
const SvuClampEmitter svuClampTempTable[16] = ORVEX_SVU_CLAMP_TABLE(TempEntry);
const SvuClampEmitter svuClampSignedTable[16] = ORVEX_SVU_CLAMP_TABLE(SignedEntry);
#undef ORVEX_SVU_CLAMP_TABLE

void svuMergeFields(int mask, const xRegXmm& src, const xRegXmm& dest)
{
	mVUmergeLanes(mask, false, dest, src);
}

void svuBroadcastField(const xRegXmm& src, const xRegXmm& dst, int n)
{
	mVUbroadcastLane(dst, src, n);
}

void svuFieldToX(const xRegXmm& src, int n, const xRegXmm& dst)
{
	switch (n)
	{
	case 0:
		xMOVSS_xmm_xmm_form(dst, src);
		break;
	case 1:
		if (HasSse41())
			xINSERTPS_xmm_xmm_imm(dst, src, 0x40);
		else
			xForm_PSHUFLW.EmitXmmXmmImm(dst, src, 0xEE);
		break;
	case 2:
		xForm_MOVHLPS.EmitXmmXmm(dst, src);
		break;
	case 3:
		if (HasSse41())
			xINSERTPS_xmm_xmm_imm(dst, src, 0xC0);
		else
		{
			xForm_MOVHLPS.EmitXmmXmm(dst, src);
			xForm_PSHUFLW.EmitXmmXmmImm(dst, dst, 0xEE);
		}
		break;
	}
}

void svuSwapFieldX(const xRegXmm& reg, int n)
{
	switch (n)
	{
	case 1:
		xForm_PSHUFLW.EmitXmmXmmImm(reg, reg, 0x4E);
		break;
	case 2:
		xForm_SHUFPS.EmitXmmXmmImm(reg, reg, 0xC6);
		break;
	case 3:
		xForm_SHUFPS.EmitXmmXmmImm(reg, reg, 0x27);
		break;
	}
}

void svuSwapFieldX(const xRegXmm& reg)
{
	svuSwapFieldX(reg, SingleField(InstructionMask()));
}

void svuDestFieldToX(const xRegXmm& src, const xRegXmm& dst)
{
	svuFieldToX(src, SingleField(InstructionMask()), dst);
}

void svuClampResult(const xRegXmm& reg, int mask)
{
	if (RecOption(Rec_vuOverflow))
		svuClampInPlaceTable[mask & 15](reg, reg);
}

void svuClampOperand(int mask, const xRegXmm& temp, const xRegXmm& reg)
{
	if (!RecOption(Rec_vuOverflow))
		return;
	(RecOption(Rec_vuSignOverflow) ? svuClampSignedTable : svuClampTempTable)[mask & 15](reg, temp);
}

void svuClampMemScalar(uptr address)
{
	if (!RecOption(Rec_vuOverflow))
		return;
	const xMem32 cell = xMem32::FromAddress(address);
	// +inf and positive NaNs are the values at or above 0x7f800000 as signed integers.
	xForm_CMP.EmitMemImm(cell, 0x7F800000);
	const xPendingJump belowPlusInf(1, xCond_L);
	xForm_MOV.EmitMemImm(cell, 0x7F7FFFFF);
	belowPlusInf.SetTarget(1);
	// -inf and negative NaNs are those at or above 0xff800000 unsigned.
	xForm_CMP.EmitMemImm(cell, static_cast<s32>(0xFF800000u));
	const xPendingJump belowMinusInf(1, xCond_B);
	xForm_MOV.EmitMemImm(cell, static_cast<s32>(0xFF7FFFFFu));
	belowMinusInf.SetTarget(1);
}

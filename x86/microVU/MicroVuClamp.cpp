// The clamps, the exact MIN/MAX and scalar add, and the clamped arithmetic tables. Every
// routine emits at the cursor; the settings and the host's SSE4.1 are read while emitting.
#include "MicroVuClamp.h"

#include "System/EmuConfig.h"

const MicroVuClampConstants mVUclampConsts = {
	{0x7F7FFFFF, 0x7F7FFFFF, 0x7F7FFFFF, 0x7F7FFFFF},
	{0xFF7FFFFF, 0xFF7FFFFF, 0xFF7FFFFF, 0xFF7FFFFF},
	{0x80000000, 0x80000000, 0x80000000, 0x80000000},
	{0x7F7FFFFF, 0x7FFFFFFF, 0x7FFFFFFF, 0x7FFFFFFF},
	{0x7F7FFFFF, 0x7F7FFFFF, 0x7F7FFFFF, 0x7F7FFFFF},
	{0xFF7FFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF},
	{0xFF7FFFFF, 0xFF7FFFFF, 0xFF7FFFFF, 0xFF7FFFFF},
	{0xFFFFFFFF, 0x80000000, 0xFFFFFFFF, 0x80000000},
	{0x00000000, 0x40000000, 0x00000000, 0x40000000},
};

namespace
{
bool RecOption(int bit)
{
	return emuConfig.cpu.recompiler.Get(bit);
}

xMem128 Constant(const u32 (&lanes)[4])
{
	return xMem128::FromAddress(reinterpret_cast<uptr>(lanes));
}

bool IsSingleLane(int mask)
{
	return mask == 8 || mask == 4 || mask == 2 || mask == 1;
}

// MINSS/MAXSS for a single lane, MINPS/MAXPS otherwise, against the finite limits.
void ClampToFinite(const xRegXmm& xmm, bool scalar)
{
	(scalar ? xForm_MINSS : xForm_MINPS).EmitXmmMem(xmm, Constant(mVUclampConsts.maxFloats));
	(scalar ? xForm_MAXSS : xForm_MAXPS).EmitXmmMem(xmm, Constant(mVUclampConsts.minFloats));
}

// A temporary for an exact operation: the given register, or one taken from the allocator
// and released again by Release.
class ScratchXmm
{
public:
	ScratchXmm(MicroVuClampUnit& unit, const xRegXmm& given)
		: unit(unit), taken(given.Id < 0), reg(taken ? unit.regAlloc.Acquire(-1, -1, 0, false) : given)
	{
	}
	void Release() const
	{
		if (taken)
			unit.regAlloc.clearNeeded(reg);
	}
	const xRegXmm& Reg() const { return reg; }

private:
	MicroVuClampUnit& unit;
	bool taken;
	xRegXmm reg;
};

// Makes doubles from the floats of xmm's lanes 0 and 2: each low word keeps the float, each
// high word its sign with a shared exponent, so the doubles order as sign-magnitude integers.
void FloatsToOrderedDoubles(const xRegXmm& xmm)
{
	xForm_PAND.EmitXmmMem(xmm, Constant(mVUclampConsts.keepLowSign));
	xForm_POR.EmitXmmMem(xmm, Constant(mVUclampConsts.exponentOne));
}
}

void mVUclampPlain(const xRegXmm& xmm, int mask, bool clampE)
{
	if (!(RecOption(Rec_vuExtraOverflow) ? clampE : RecOption(Rec_vuOverflow)))
		return;
	// A NaN operand makes MINSS/MINPS return the memory operand: NaN becomes +FLT_MAX.
	ClampToFinite(xmm, IsSingleLane(mask));
}

void mVUclampSignAware(const xRegXmm& xmm, const xRegXmm& temp, MicroVuClampUnit& unit, int mask, bool clampE)
{
	if (!RecOption(Rec_vuSignOverflow) || (RecOption(Rec_vuExtraOverflow) && !clampE))
	{
		mVUclampPlain(xmm, mask, clampE);
		return;
	}
	const bool scalar = IsSingleLane(mask);
	if (hostCpu.FeatureBits & HostCpu_SSE41)
	{
		// As integers: positive patterns above +FLT_MAX fall to it under the signed minimum,
		// negative ones beyond -FLT_MAX under the unsigned minimum.
		xForm_PMINSD.EmitXmmMem(xmm, Constant(scalar ? mVUclampConsts.signedLimitScalar : mVUclampConsts.signedLimitVector));
		xForm_PMINUD.EmitXmmMem(xmm, Constant(scalar ? mVUclampConsts.unsignedLimitScalar : mVUclampConsts.unsignedLimitVector));
		return;
	}
	const bool borrowed = temp.Id < 0;
	const xRegXmm t = borrowed ? xRegXmm((xmm.Id + 1) % 8) : temp;
	const xMem128 spill = xMem128::FromAddress(reinterpret_cast<uptr>(unit.clampSpill));
	if (borrowed)
		xForm_MOVAPS.EmitMemXmm(spill, t);
	xForm_MOVAPS.EmitXmmXmm(t, xmm);
	xForm_ANDPS.EmitXmmMem(t, Constant(mVUclampConsts.signBits));
	ClampToFinite(xmm, scalar);
	xForm_ORPS.EmitXmmXmm(xmm, t);
	if (borrowed)
		xForm_MOVAPS.EmitXmmMem(t, spill);
}

void mVUminMaxVector(MicroVuClampUnit& unit, const xRegXmm& to, const xRegXmm& from, const xRegXmm& t1, const xRegXmm& t2, bool isMin)
{
	const ScratchXmm s1(unit, t1), s2(unit, t2);
	const xRegXmm& a = s1.Reg();
	const xRegXmm& b = s2.Reg();
	const xSimdOpForm& op = isMin ? xForm_MINPD : xForm_MAXPD;
	// z and w in a, then x and y in to; the low words of the four results go back together.
	xForm_PSHUFD.EmitXmmXmmImm(a, to, 0xFA);
	FloatsToOrderedDoubles(a);
	xForm_PSHUFD.EmitXmmXmmImm(b, from, 0xFA);
	FloatsToOrderedDoubles(b);
	op.EmitXmmXmm(a, b);
	xForm_PSHUFD.EmitXmmXmmImm(b, from, 0x50);
	FloatsToOrderedDoubles(b);
	xForm_PSHUFD.EmitXmmXmmImm(to, to, 0x50);
	FloatsToOrderedDoubles(to);
	op.EmitXmmXmm(to, b);
	xForm_SHUFPS.EmitXmmXmmImm(to, a, 0x88);
	s1.Release();
	s2.Release();
}

void mVUminMaxScalar(MicroVuClampUnit& unit, const xRegXmm& to, const xRegXmm& from, const xRegXmm& t1, bool isMin)
{
	const ScratchXmm s1(unit, t1);
	const xRegXmm& a = s1.Reg();
	// to.x as the low double, from.x as the high one.
	xForm_SHUFPS.EmitXmmXmmImm(to, from, 0x00);
	FloatsToOrderedDoubles(to);
	xForm_PSHUFD.EmitXmmXmmImm(a, to, 0xEE);
	(isMin ? xForm_MINPD : xForm_MAXPD).EmitXmmXmm(to, a);
	s1.Release();
}

void mVUaddScalarAligned(const xRegXmm& from, MicroVuClampUnit& unit, const xRegXmm& to, const xRegXmm& t1, const xRegXmm& t2)
{
	const ScratchXmm s1(unit, t1), s2(unit, t2);
	const xRegXmm& savedTo = s1.Reg();
	const xRegXmm& savedFrom = s2.Reg();
	xForm_MOVAPS.EmitXmmXmm(savedTo, to);
	xForm_MOVAPS.EmitXmmXmm(savedFrom, from);
	// ecx = exponent of to - exponent of from.
	xMOVD_r32_xmm_form(ecx, to);
	xForm_SHR.EmitRegImm(ecx, 23);
	xMOVD_r32_xmm_form(eax, from);
	xForm_SHR.EmitRegImm(eax, 23);
	xForm_AND.EmitRegImm(ecx, 0xFF);
	xForm_AND.EmitRegImm(eax, 0xFF);
	xForm_SUB.EmitRegReg(ecx, eax);

	// Afterwards to and from are AND masks: all ones, except lane x of the smaller operand.
	xForm_CMP.EmitRegImm(ecx, 25);
	const xPendingJump fromVanishes(1, xCond_GE);
	xForm_CMP.EmitRegImm(ecx, 0);
	const xPendingJump fromShrinks(1, xCond_G);
	const xPendingJump sameExponent(1, xCond_E);
	xForm_CMP.EmitRegImm(ecx, -25);
	const xPendingJump toVanishes(1, xCond_LE);

	// -25 < d < 0: to loses its low |d| - 1 bits.
	xForm_NOT.EmitReg(ecx);
	xForm_MOV.EmitRegImm(eax, -1, true);
	xForm_SHL.EmitRegCL(eax);
	xForm_PCMPEQB.EmitXmmXmm(to, to);
	xMOVD_xmm_r32_form(from, eax);
	xMOVSS_xmm_xmm_form(to, from);
	xForm_PCMPEQB.EmitXmmXmm(from, from);
	const xPendingJump doneToShrinks(1, xCond_Always);

	// d >= 25: from keeps only its sign.
	fromVanishes.SetTarget(1);
	xForm_MOV.EmitRegImm(eax, static_cast<s32>(0x80000000u), true);
	xForm_PCMPEQB.EmitXmmXmm(from, from);
	xMOVD_xmm_r32_form(to, eax);
	xMOVSS_xmm_xmm_form(from, to);
	xForm_PCMPEQB.EmitXmmXmm(to, to);
	const xPendingJump doneFromVanishes(1, xCond_Always);

	// 0 < d < 25: from loses its low d - 1 bits.
	fromShrinks.SetTarget(1);
	xForm_DEC.EmitReg(ecx);
	xForm_MOV.EmitRegImm(eax, -1, true);
	xForm_SHL.EmitRegCL(eax);
	xForm_PCMPEQB.EmitXmmXmm(from, from);
	xMOVD_xmm_r32_form(to, eax);
	xMOVSS_xmm_xmm_form(from, to);
	xForm_PCMPEQB.EmitXmmXmm(to, to);
	const xPendingJump doneFromShrinks(1, xCond_Always);

	// d <= -25: to keeps only its sign.
	toVanishes.SetTarget(1);
	xForm_MOV.EmitRegImm(eax, static_cast<s32>(0x80000000u), true);
	xForm_PCMPEQB.EmitXmmXmm(to, to);
	xMOVD_xmm_r32_form(from, eax);
	xMOVSS_xmm_xmm_form(to, from);
	xForm_PCMPEQB.EmitXmmXmm(from, from);

	// Equal exponents reach here with to and from themselves, which the AND leaves alone.
	sameExponent.SetTarget(1);
	doneToShrinks.SetTarget(1);
	doneFromVanishes.SetTarget(1);
	doneFromShrinks.SetTarget(1);
	xForm_ANDPS.EmitXmmXmm(to, savedTo);
	xForm_ANDPS.EmitXmmXmm(from, savedFrom);
	xForm_ADDSS.EmitXmmXmm(to, from);
	s1.Release();
	s2.Release();
}

namespace
{
// Operands clamped under vuExtraOverflow; the result too unless the sign-keeping clamp runs.
template <const xSimdOpForm& Op, bool Scalar>
void ClampedOp(MicroVuClampUnit& unit, const xRegXmm& to, const xRegXmm& from, const xRegXmm& t1, const xRegXmm&)
{
	const bool extra = RecOption(Rec_vuExtraOverflow);
	const int mask = Scalar ? 8 : 15;
	if (extra)
	{
		mVUclampSignAware(to, t1, unit, mask, true);
		mVUclampSignAware(from, t1, unit, mask, true);
	}
	Op.EmitXmmXmm(to, from);
	if (extra && !RecOption(Rec_vuSignOverflow))
		ClampToFinite(to, Scalar);
}

bool PlainMinMax()
{
	return emuConfig.speedhacks.Get(Speedhack_vuMinMax);
}

// MIN and MAX are never clamped: the exact forms order NaN and infinity patterns themselves.
template <bool IsMin>
void MinMaxVector(MicroVuClampUnit& unit, const xRegXmm& to, const xRegXmm& from, const xRegXmm& t1, const xRegXmm& t2)
{
	if (PlainMinMax())
		(IsMin ? xForm_MINPS : xForm_MAXPS).EmitXmmXmm(to, from);
	else
		mVUminMaxVector(unit, to, from, t1, t2, IsMin);
}

template <bool IsMin>
void MinMaxScalar(MicroVuClampUnit& unit, const xRegXmm& to, const xRegXmm& from, const xRegXmm& t1, const xRegXmm&)
{
	if (PlainMinMax())
		(IsMin ? xForm_MINSS : xForm_MAXSS).EmitXmmXmm(to, from);
	else
		mVUminMaxScalar(unit, to, from, t1, IsMin);
}

void AddExactScalar(MicroVuClampUnit& unit, const xRegXmm& to, const xRegXmm& from, const xRegXmm& t1, const xRegXmm& t2)
{
	if (emuConfig.gamefixes.Get(Gamefix_VuAddSub))
		mVUaddScalarAligned(from, unit, to, t1, t2);
	else
		ClampedOp<xForm_ADDSS, true>(unit, to, from, t1, t2);
}
}

const MicroVuFmacOp mVUfmacOpsVector[MicroVuFmac_Count] = {
	ClampedOp<xForm_ADDPS, false>,
	ClampedOp<xForm_SUBPS, false>,
	ClampedOp<xForm_MULPS, false>,
	MinMaxVector<false>,
	MinMaxVector<true>,
	ClampedOp<xForm_ADDPS, false>,
};

const MicroVuFmacOp mVUfmacOpsScalar[MicroVuFmac_Count] = {
	ClampedOp<xForm_ADDSS, true>,
	ClampedOp<xForm_SUBSS, true>,
	ClampedOp<xForm_MULSS, true>,
	MinMaxScalar<false>,
	MinMaxScalar<true>,
	AddExactScalar,
};

void mVUopDIVSS(MicroVuClampUnit& unit, const xRegXmm& to, const xRegXmm& from, const xRegXmm& t1, const xRegXmm& t2)
{
	ClampedOp<xForm_DIVSS, true>(unit, to, from, t1, t2);
}

// The EFU translators (the E-instructions into a P instance of xmm7), WAITP, whose whole effect
// is its stall, and MFP.
#include "MicroVuClamp.h"
#include "MicroVuCompile.h"
#include "MicroVuLanes.h"
#include "MicroVuRegAlloc.h"

#include "emitter/HostCpu.h"

#include <algorithm>

// Translates the VU's elementary-function instructions into inline SSE code whose result lands in
// one of the two P lanes of xmm7. The thin entry points pass an operation code to one shared
// routine, which records stalls and latency in the analysis pass and emits the arithmetic in the
// emit pass. During emission the target P lane is swapped into lane 0, used as the accumulator,
// then swapped back. The lane written comes from the pair's pWrite, and a later move out of P
// picks its lane with pRead.
#define MVU_EFU_OPS(X) \
	X(ESADD) X(ERSADD) X(ELENG) X(ERLENG) X(ESUM) X(ERCPR) X(ESQRT) X(ERSQRT) X(EATAN) X(EATANxy) X(EATANxz) X(ESIN) X(EEXP)
#define MVU_DECLARE(name) void mVU_##name(MicroVuInstance& mvu, int pass);
MVU_EFU_OPS(MVU_DECLARE)
MVU_DECLARE(WAITP)
MVU_DECLARE(MFP)
#undef MVU_DECLARE

namespace
{
	// absMask is used as a 128-bit memory operand, which SSE requires to be 16-byte aligned, so it
	// must stay at a multiple of 16 from the aligned start. The other entries are read as single
	// words.
	struct alignas(16) EfuConstants
	{
		u32 one[4];
		u32 absMask[4];
		u32 quarterPi;
		// Coefficients of the odd powers 1, 3, ... 15 of the reduced argument.
		u32 atan[8];
		// Coefficients of powers 3, 5, 7 and 9; the first power has an implied coefficient of 1.
		u32 sine[4];
		// Coefficients of powers 1 to 6; the constant term 1 is added separately.
		u32 exp[6];
	};
	const EfuConstants efuConsts = {{0x3F800000, 0x3F800000, 0x3F800000, 0x3F800000},
		{0x7FFFFFFF, 0x7FFFFFFF, 0x7FFFFFFF, 0x7FFFFFFF}, 0x3F490FDB,
		{0x3F7FFFF5, 0xBEAAA61C, 0x3E4C40A6, 0xBE0E6C63, 0x3DC577DF, 0xBD6501C4, 0x3CB31652, 0xBB84D7E7},
		{0xBE2AAAA4, 0x3C08873E, 0xB94FB21F, 0x362E9C14},
		{0x3E7FFFA8, 0x3D0007F4, 0x3B29D3FF, 0x3933E553, 0x36B63510, 0x353961AC}};

	xMem128 Vector(const void* address) { return xMem128::FromAddress(reinterpret_cast<uptr>(address)); }
	xMem32 Word(const void* address) { return xMem32::FromAddress(reinterpret_cast<uptr>(address)); }

	u32 code(MicroVuInstance& mvu) { return mVUrec(mvu).code; }
	u32 fieldFt(u32 c) { return (c >> 16) & 31; }
	u32 fieldFs(u32 c) { return (c >> 11) & 31; }
	u32 fieldFsf(u32 c) { return (c >> 21) & 3; }
	u32 fieldDest(u32 c) { return (c >> 21) & 15; }

	// The order matters: the latency table is indexed by it, isVector relies on the sums coming
	// first, and efu gives two temporaries to everything from Eatan on.
	enum class Efu
	{
		Esadd,
		Ersadd,
		Eleng,
		Erleng,
		Esum,
		Ercpr,
		Esqrt,
		Ersqrt,
		Eatan,
		EatanXy,
		EatanXz,
		Esin,
		Eexp
	};

	bool isVector(Efu op) { return op <= Efu::Esum || op == Efu::EatanXy || op == Efu::EatanXz; }

	// One entry per Efu value in declaration order, so Ersadd, value 1, gives 18.
	u8 latency(Efu op)
	{
		static const u8 cycles[] = {11, 18, 18, 24, 12, 12, 12, 18, 54, 54, 54, 29, 44};
		return cycles[static_cast<int>(op)];
	}

	// The lanes the instruction reads of Fs.
	u32 lanesRead(Efu op, u32 c)
	{
		switch (op)
		{
		case Efu::Esum: return 15;
		case Efu::EatanXy: return 12;
		case Efu::EatanXz: return 10;
		default: return isVector(op) ? 14 : 8u >> fieldFsf(c);
		}
	}

	// The pair waits for the EFU unit: until one cycle before its result.
	void waitForP(MicroVuInstance& mvu)
	{
		const u8 p = mVUrec(mvu).curState.p;
		MicroVuPairInfo& pair = mVUpair(mvu);
		// With p at 54 the pair stalls 53 cycles; an idle unit (p = 0) must be tested first, or
		// the subtraction would wrap. The maximum keeps a longer stall already found for the pair.
		pair.cycles = std::max<u8>(pair.cycles, p ? static_cast<u8>(p - 1) : 0);
	}

	void analyseRead(MicroVuInstance& mvu, u32 reg, u32 mask)
	{
		// VF0 is constant, so reading it neither stalls nor creates a dependency.
		if (!reg)
			return;
		MicroVuPairInfo& pair = mVUpair(mvu);
		// The slowest of the lanes actually read decides the stall; a pending write to another
		// lane costs nothing.
		for (int lane = 0; lane < 4; lane++)
			if (mask & (8 >> lane))
				pair.cycles = std::max(pair.cycles, mVUrec(mvu).curState.vfStall[reg][lane]);
		pair.lowerRead[0] = {static_cast<u8>(reg), static_cast<u8>((mask >> 3) & 1), static_cast<u8>((mask >> 2) & 1),
			static_cast<u8>((mask >> 1) & 1), static_cast<u8>(mask & 1)};
	}

	// Emits the arithmetic around lane 0 of xmm7 as accumulator. It expects the target P lane to
	// be swapped in already, and its code may write only that lane, since the others hold Q and
	// the other P instance.
	struct Emit
	{
		MicroVuClampUnit unit;
		void add(const xRegXmm& to, const xRegXmm& from) { mVUfmacOpsScalar[MicroVuFmac_Add](unit, to, from, xRegXmm(-1), xRegXmm(-1)); }
		void mul(const xRegXmm& to, const xRegXmm& from) { mVUfmacOpsScalar[MicroVuFmac_Mul](unit, to, from, xRegXmm(-1), xRegXmm(-1)); }
		void div(const xRegXmm& to, const xRegXmm& from) { mVUopDIVSS(unit, to, from, xRegXmm(-1), xRegXmm(-1)); }

		// xmm7 = x² + y² + z² of s.
		void sumOfSquares(const xRegXmm& s)
		{
			if (hostCpu.FeatureBits & HostCpu_SSE41)
			{
				// The high nibble 7 multiplies x, y and z only; the low nibble 1 puts the sum in
				// lane 0. The operand register is overwritten.
				xForm_DPPS.EmitXmmXmmImm(s, s, 0x71);
				xMOVSS_xmm_xmm_form(xmm7, s);
				return;
			}
			mVUfmacOpsVector[MicroVuFmac_Mul](unit, s, s, xRegXmm(-1), xRegXmm(-1));
			xMOVSS_xmm_xmm_form(xmm7, s);
			// After the squares, this brings y² to lane 0; the next shuffle brings z² there, so w²
			// is never added.
			xForm_PSHUFD.EmitXmmXmmImm(s, s, 0xE1);
			add(xmm7, s);
			xForm_PSHUFD.EmitXmmXmmImm(s, s, 0xD2);
			add(xmm7, s);
		}

		// xmm7 = 1 / xmm7, through s.
		void reciprocal(const xRegXmm& s)
		{
			// The division overwrites its dividend, so the 1 is built in s and the quotient moved
			// back; s loses its value.
			xMOVSS_xmm_mem(s, Word(efuConsts.one));
			div(s, xmm7);
			xMOVSS_xmm_xmm_form(xmm7, s);
		}

		// xmm7 += the terms c[k] * v^(first + step * k), the power kept in p.
		void series(const xRegXmm& v, const xRegXmm& p, const xRegXmm& term, const u32* coefficients, int count, int step)
		{
			for (int k = 0; k < count; k++)
			{
				for (int m = 0; m < step; m++)
					mul(p, v);
				xForm_MOVAPS.EmitXmmXmm(term, p);
				xForm_MULSS.EmitXmmMem(term, Word(&coefficients[k]));
				add(xmm7, term);
			}
		}
	};

	void efu(MicroVuInstance& mvu, int pass, Efu op)
	{
		const u32 c = code(mvu), fs = fieldFs(c);
		if (pass == MicroVuPassAnalyse)
		{
			// The operand stall and the wait for the unit both raise the same pair.cycles, so the
			// pair pays the longer of the two, not their sum.
			analyseRead(mvu, fs, lanesRead(op, c));
			waitForP(mvu);
			mVUrec(mvu).opTemp.p = latency(op);
			return;
		}
		if (pass != MicroVuPassEmit)
			return;
		MicroVuXmmAllocator& regs = *mvu.allocator;
		// The vector forms read their lanes where they are.
		const xRegXmm s = regs.Acquire(static_cast<int>(fs), 0, isVector(op) ? 15 : 8 >> fieldFsf(c), true);
		const bool twoTemps = op >= Efu::Eatan;
		const xRegXmm t1 = twoTemps || op == Efu::Esum ? regs.Acquire(-1, -1, 0, false) : xRegXmm(-1);
		const xRegXmm t2 = twoTemps ? regs.Acquire(-1, -1, 0, false) : xRegXmm(-1);
		// Both masks exchange lane 0 with a P lane: 0xC6 with lane 2 for instance 0, 0x27 with
		// lane 3 for instance 1. Meanwhile the Q value from lane 0 is parked in that P lane.
		const u8 swap = mVUpair(mvu).pWrite ? 0x27 : 0xC6;
		xForm_PSHUFD.EmitXmmXmmImm(xmm7, xmm7, swap);
		Emit e{{regs, mvu.clampSpill}};
		switch (op)
		{
		case Efu::Esadd: e.sumOfSquares(s); break;
		case Efu::Ersadd: e.sumOfSquares(s); e.reciprocal(s); break;
		case Efu::Eleng: e.sumOfSquares(s); xForm_SQRTSS.EmitXmmXmm(xmm7, xmm7); break;
		case Efu::Erleng:
			e.sumOfSquares(s);
			xForm_SQRTSS.EmitXmmXmm(xmm7, xmm7);
			e.reciprocal(s);
			break;
		case Efu::Esum:
			// Reversing and adding gives x+w in lane 0 and y+z in lane 1; adding lane 1 to lane 0
			// then completes the four-lane sum.
			xForm_PSHUFD.EmitXmmXmmImm(t1, s, 0x1B);
			mVUfmacOpsVector[MicroVuFmac_Add](e.unit, t1, s, xRegXmm(-1), xRegXmm(-1));
			xForm_PSHUFD.EmitXmmXmmImm(s, t1, 0x01);
			e.add(s, t1);
			xMOVSS_xmm_xmm_form(xmm7, s);
			break;
		case Efu::Ercpr: xMOVSS_xmm_xmm_form(xmm7, s); e.reciprocal(s); break;
		case Efu::Esqrt:
			// Clearing the sign makes the root that of the magnitude, so -4 gives 2; SQRTSS would
			// return a NaN for a negative input.
			xForm_ANDPS.EmitXmmMem(s, Vector(efuConsts.absMask));
			xForm_SQRTSS.EmitXmmXmm(xmm7, s);
			break;
		case Efu::Ersqrt:
			xForm_ANDPS.EmitXmmMem(s, Vector(efuConsts.absMask));
			xForm_SQRTSS.EmitXmmXmm(xmm7, s);
			e.reciprocal(s);
			break;
		case Efu::Eatan:
		case Efu::EatanXy:
		case Efu::EatanXz:
			// t = (v - x) / (v + x) into s: v is 1, y or z.
			if (op == Efu::Eatan)
			{
				// xmm7 must copy the operand before s is changed. The quotient is (x - 1) / (x +
				// 1), so x = 1 reduces to 0 and the result is quarterPi alone.
				xMOVSS_xmm_xmm_form(xmm7, s);
				xForm_SUBSS.EmitXmmMem(s, Word(efuConsts.one));
				xForm_ADDSS.EmitXmmMem(xmm7, Word(efuConsts.one));
				e.div(s, xmm7);
			}
			else
			{
				// The selected y or z goes to lane 0 of t1, giving (y - x) / (y + x) or the same
				// with z. Equal lanes reduce to 0, an angle of quarterPi.
				xForm_PSHUFD.EmitXmmXmmImm(t1, s, op == Efu::EatanXy ? 0x01 : 0x02);
				xMOVSS_xmm_xmm_form(xmm7, t1);
				xForm_SUBSS.EmitXmmXmm(t1, s);
				xForm_ADDSS.EmitXmmXmm(xmm7, s);
				e.div(t1, xmm7);
				xMOVSS_xmm_xmm_form(s, t1);
			}
			xMOVSS_xmm_xmm_form(xmm7, s);
			xForm_MULSS.EmitXmmMem(xmm7, Word(&efuConsts.atan[0]));
			xForm_MOVAPS.EmitXmmXmm(t1, s);
			// Seven terms, powers 3 to 15; the first power is already in xmm7. Adding quarterPi
			// afterwards undoes the argument reduction.
			e.series(s, t1, t2, &efuConsts.atan[1], 7, 2);
			xForm_ADDSS.EmitXmmMem(xmm7, Word(&efuConsts.quarterPi));
			break;
		case Efu::Esin:
			xMOVSS_xmm_xmm_form(xmm7, s);
			xForm_MOVAPS.EmitXmmXmm(t1, s);
			// Four terms, powers 3 to 9, on top of the operand itself.
			e.series(s, t1, t2, efuConsts.sine, 4, 2);
			break;
		case Efu::Eexp:
			xMOVSS_xmm_xmm_form(xmm7, s);
			xForm_MULSS.EmitXmmMem(xmm7, Word(&efuConsts.exp[0]));
			xForm_ADDSS.EmitXmmMem(xmm7, Word(efuConsts.one));
			xForm_MOVAPS.EmitXmmXmm(t1, s);
			e.series(s, t1, t2, &efuConsts.exp[1], 5, 1);
			// Two squarings raise the polynomial to its fourth power, and the reciprocal makes the
			// exponent negative. An operand of 0 gives 1 all the way through. t2 is free again
			// once the series is done.
			e.mul(xmm7, xmm7);
			e.mul(xmm7, xmm7);
			e.reciprocal(t2);
			break;
		}
		// The same mask is its own inverse: it stores the result in its P lane and returns Q to
		// lane 0.
		xForm_PSHUFD.EmitXmmXmmImm(xmm7, xmm7, swap);
		regs.clearNeeded(s);
		regs.clearNeeded(t1);
		regs.clearNeeded(t2);
	}
}

void mVU_ESADD(MicroVuInstance& mvu, int pass) { efu(mvu, pass, Efu::Esadd); }
void mVU_ERSADD(MicroVuInstance& mvu, int pass) { efu(mvu, pass, Efu::Ersadd); }
void mVU_ELENG(MicroVuInstance& mvu, int pass) { efu(mvu, pass, Efu::Eleng); }
void mVU_ERLENG(MicroVuInstance& mvu, int pass) { efu(mvu, pass, Efu::Erleng); }
void mVU_ESUM(MicroVuInstance& mvu, int pass) { efu(mvu, pass, Efu::Esum); }
void mVU_ERCPR(MicroVuInstance& mvu, int pass) { efu(mvu, pass, Efu::Ercpr); }
void mVU_ESQRT(MicroVuInstance& mvu, int pass) { efu(mvu, pass, Efu::Esqrt); }
void mVU_ERSQRT(MicroVuInstance& mvu, int pass) { efu(mvu, pass, Efu::Ersqrt); }
void mVU_EATAN(MicroVuInstance& mvu, int pass) { efu(mvu, pass, Efu::Eatan); }
void mVU_EATANxy(MicroVuInstance& mvu, int pass) { efu(mvu, pass, Efu::EatanXy); }
void mVU_EATANxz(MicroVuInstance& mvu, int pass) { efu(mvu, pass, Efu::EatanXz); }
void mVU_ESIN(MicroVuInstance& mvu, int pass) { efu(mvu, pass, Efu::Esin); }
void mVU_EEXP(MicroVuInstance& mvu, int pass) { efu(mvu, pass, Efu::Eexp); }

void mVU_WAITP(MicroVuInstance& mvu, int pass)
{
	if (pass == MicroVuPassAnalyse)
		waitForP(mvu);
}

void mVU_MFP(MicroVuInstance& mvu, int pass)
{
	const u32 c = code(mvu), ft = fieldFt(c), dest = fieldDest(c);
	MicroVuCompileRecord& rec = mVUrec(mvu);
	if (pass == MicroVuPassAnalyse)
	{
		// VF0 cannot be changed and an empty lane mask writes nothing, so the lower instruction is
		// dropped.
		if (!ft || !dest)
		{
			mVUpair(mvu).skipLower = 1;
			return;
		}
		rec.opTemp.vfReg1 = static_cast<u8>(ft);
		// Only written lanes get the 4-cycle latency: dest 9 marks x and w. There is no wait for
		// the EFU here; the move takes whichever P instance the pair reads.
		for (int lane = 0; lane < 4; lane++)
			rec.opTemp.vfStall1[lane] = dest & (8 >> lane) ? 4 : 0;
		mVUpair(mvu).lowerWrite = {static_cast<u8>(ft), static_cast<u8>((dest >> 3) & 1), static_cast<u8>((dest >> 2) & 1),
			static_cast<u8>((dest >> 1) & 1), static_cast<u8>(dest & 1)};
		return;
	}
	if (pass != MicroVuPassEmit)
		return;
	const xRegXmm slot = mvu.allocator->Acquire(-1, static_cast<int>(ft), static_cast<int>(dest), false);
	// The P instances sit in lanes 2 and 3, so pRead 1 broadcasts lane 3.
	mVUbroadcastLane(slot, xmm7, static_cast<int>(mVUpair(mvu).pRead) + 2);
	mvu.allocator->clearNeeded(slot);
}

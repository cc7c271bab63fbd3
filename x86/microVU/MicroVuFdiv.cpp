// The FDIV translators (DIV, SQRT, RSQRT into a Q instance of xmm7, with the division flag
// word) and WAITQ, whose whole effect is its stall.
#include "MicroVuClamp.h"
#include "MicroVuCompile.h"
#include "MicroVuRegAlloc.h"

#include "System/EmuConfig.h"
#include "emitter/HostCpu.h"

#include <algorithm>

// Each translator acts on the pass number: the analysis pass records the lanes read and raises the
// pair's cycle count until operands and divider are ready, the emit pass writes host code, and
// other passes do nothing. The emitted code works on lane x of its operands, tests for a zero
// divisor or a negative root, and writes the outcome to mvu.statusDivSticky. storeQ then places
// the result in lane x or y of xmm7, chosen by the pair's qWrite. WAITQ takes part in the analysis
// alone.
void mVU_DIV(MicroVuInstance& mvu, int pass);
void mVU_SQRT(MicroVuInstance& mvu, int pass);
void mVU_RSQRT(MicroVuInstance& mvu, int pass);
void mVU_WAITQ(MicroVuInstance& mvu, int pass);

namespace
{
	// These are memory operands of ANDPS, which faults on an address that is not 16-byte aligned.
	struct alignas(16) FdivConstants
	{
		u32 absMask[4];
		u32 signMask[4];
	};
	const FdivConstants fdivConsts = {{0x7FFFFFFF, 0x7FFFFFFF, 0x7FFFFFFF, 0x7FFFFFFF},
		{0x80000000, 0x80000000, 0x80000000, 0x80000000}};

	// The FDIV unit's flags in the internal status layout.
	const s32 DivInvalid = 0x1040000;
	const s32 DivByZero = 0x2080000;

	xMem128 Vector(const void* address) { return xMem128::FromAddress(reinterpret_cast<uptr>(address)); }
	xMem32 Word(const void* address) { return xMem32::FromAddress(reinterpret_cast<uptr>(address)); }

	u32 code(MicroVuInstance& mvu) { return mVUrec(mvu).code; }
	u32 fieldFt(u32 c) { return (c >> 16) & 31; }
	u32 fieldFs(u32 c) { return (c >> 11) & 31; }
	u32 fieldFsf(u32 c) { return (c >> 21) & 3; }
	u32 fieldFtf(u32 c) { return (c >> 23) & 3; }

	bool sse41() { return (hostCpu.FeatureBits & HostCpu_SSE41) != 0; }
	bool clampsResults()
	{
		return emuConfig.cpu.recompiler.Get(Rec_vuOverflow) || emuConfig.cpu.recompiler.Get(Rec_vuExtraOverflow);
	}

	// Register 0 adds neither a stall nor a read record. Slot 0 holds fs and slot 1 holds ft.
	void analyseLaneRead(MicroVuInstance& mvu, u32 reg, u32 lane, int slot)
	{
		if (!reg)
			return;
		MicroVuPairInfo& pair = mVUpair(mvu);
		pair.cycles = std::max(pair.cycles, mVUrec(mvu).curState.vfStall[reg][lane]);
		MicroVuVfUse& use = pair.lowerRead[slot];
		use.reg = static_cast<u8>(reg);
		use.x = lane == 0;
		use.y = lane == 1;
		use.z = lane == 2;
		use.w = lane == 3;
	}

	// The pair waits for the FDIV unit; q = the new latency (0 for WAITQ).
	void analyseFdiv(MicroVuInstance& mvu, int fs, u32 fsf, int ft, u32 ftf, u8 latency)
	{
		MicroVuCompileRecord& rec = mVUrec(mvu);
		MicroVuPairInfo& pair = mVUpair(mvu);
		// A negative number means the instruction has no such operand; register 0 passes this test
		// and is dropped in analyseLaneRead.
		if (fs >= 0)
			analyseLaneRead(mvu, static_cast<u32>(fs), fsf, 0);
		if (ft >= 0)
			analyseLaneRead(mvu, static_cast<u32>(ft), ftf, 1);
		pair.cycles = std::max(pair.cycles, rec.curState.q);
		rec.opTemp.q = latency;
	}

	xRegXmm laneOf(MicroVuInstance& mvu, u32 reg, u32 lane)
	{
		// The mask counts x as 8 and w as 1, so lane 2 (z) gives 8 >> 2 = 2.
		return mvu.allocator->Acquire(static_cast<int>(reg), 0, 8 >> lane, true);
	}

	// JZ taken when xmm's lane x is not zero (t is scratch).
	xPendingJump jumpUnlessZero(const xRegXmm& xmm, const xRegXmm& t)
	{
		// Clearing t first gives the compare its zero and also keeps the upper lanes zero, which
		// PTEST needs because it looks at all 128 bits. The compare fills lane x with ones for +0
		// and -0; a NaN counts as not zero. Without SSE4.1 the test goes through eax, which is
		// lost.
		xForm_XORPS.EmitXmmXmm(t, t);
		xForm_CMPEQ.EmitSsXmmXmm(t, xmm);
		if (sse41())
			xForm_PTEST.EmitXmmXmm(t, t);
		else
		{
			xMOVMSKPS_r32_xmm_form(eax, t);
			xForm_TEST.EmitRegImm(eax, 1);
		}
		return xPendingJump(4, xCond_E);
	}

	// statusDivSticky = invalid when s is zero too, else division by zero (the divisor is zero).
	void flagZeroDivisor(MicroVuInstance& mvu, const xRegXmm& s, const xRegXmm& t)
	{
		const xPendingJump notZero = jumpUnlessZero(s, t);
		// These stores replace the whole word, so for RSQRT they override what rootOperand put
		// there.
		xForm_MOV.EmitMemImm(Word(&mvu.statusDivSticky), DivInvalid);
		const xPendingJump done(1, xCond_Always);
		notZero.SetTarget(4);
		xForm_MOV.EmitMemImm(Word(&mvu.statusDivSticky), DivByZero);
		done.SetTarget(1);
	}

	// A set sign bit (-0 included) flags invalid and the magnitude is taken.
	void rootOperand(MicroVuInstance& mvu, const xRegXmm& t)
	{
		xForm_MOV.EmitMemImm(Word(&mvu.statusDivSticky), 0);
		// Bit 0 of the mask is the sign of lane x; the other lanes' bits are ignored by the test.
		xMOVMSKPS_r32_xmm_form(eax, t);
		xForm_TEST.EmitRegImm(eax, 1);
		const xPendingJump positive(1, xCond_E);
		xForm_MOV.EmitMemImm(Word(&mvu.statusDivSticky), DivInvalid);
		xForm_ANDPS.EmitXmmMem(t, Vector(fdivConsts.absMask));
		positive.SetTarget(1);
	}

	void clampQuotient(const xRegXmm& s)
	{
		if (!clampsResults())
			return;
		// MINSS returns its memory operand when s is NaN, so a NaN becomes the positive limit here
		// and MAXSS then leaves it alone.
		xForm_MINSS.EmitXmmMem(s, Vector(mVUclampConsts.maxFloats));
		xForm_MAXSS.EmitXmmMem(s, Vector(mVUclampConsts.minFloats));
	}

	void divide(MicroVuInstance& mvu, const xRegXmm& s, const xRegXmm& t)
	{
		MicroVuClampUnit unit{*mvu.allocator, mvu.clampSpill};
		mVUopDIVSS(unit, s, t, xRegXmm(-1), xRegXmm(-1));
		clampQuotient(s);
	}

	// Q instance qWrite of xmm7 = lane x of s.
	void storeQ(MicroVuInstance& mvu, const xRegXmm& s)
	{
		if (mVUpair(mvu).qWrite == 0)
			xMOVSS_xmm_xmm_form(xmm7, s);
		else if (sse41())
			xINSERTPS_xmm_xmm_imm(xmm7, s, 0x10);
		else
		{
			// 0xE1 swaps lanes x and y. Instance 1 comes down to x, MOVSS replaces it without
			// touching the upper lanes, and the second swap puts instance 0 back in x.
			xForm_PSHUFD.EmitXmmXmmImm(xmm7, xmm7, 0xE1);
			xMOVSS_xmm_xmm_form(xmm7, s);
			xForm_PSHUFD.EmitXmmXmmImm(xmm7, xmm7, 0xE1);
		}
	}
}

void mVU_DIV(MicroVuInstance& mvu, int pass)
{
	const u32 c = code(mvu), fs = fieldFs(c), ft = fieldFt(c), fsf = fieldFsf(c), ftf = fieldFtf(c);
	if (pass == MicroVuPassAnalyse)
	{
		analyseFdiv(mvu, static_cast<int>(fs), fsf, static_cast<int>(ft), ftf, 7);
		return;
	}
	if (pass != MicroVuPassEmit)
		return;
	MicroVuXmmAllocator& regs = *mvu.allocator;
	// Lane x is already where the scalar operations look, so no one-lane copy is requested for it.
	const xRegXmm d = ftf ? laneOf(mvu, ft, ftf) : regs.Acquire(static_cast<int>(ft), -1, 0, true);
	const xRegXmm s = laneOf(mvu, fs, fsf);
	const xRegXmm t = regs.Acquire(-1, -1, 0, false);
	const xPendingJump notZero = jumpUnlessZero(d, t);
	flagZeroDivisor(mvu, s, t);
	// +-FLT_MAX with the sign of the quotient.
	xForm_XORPS.EmitXmmXmm(s, d);
	// The XOR left the quotient's sign in bit 31 and noise below it. For -2.0 / 0.0, 0xC0000000 is
	// masked to 0x80000000 and becomes 0xFF7FFFFF, which is -FLT_MAX.
	xForm_ANDPS.EmitXmmMem(s, Vector(fdivConsts.signMask));
	xForm_ORPS.EmitXmmMem(s, Vector(mVUclampConsts.maxFloats));
	const xPendingJump done(4, xCond_Always);
	notZero.SetTarget(4);
	// An ordinary division has to wipe the flags of the one before it.
	xForm_MOV.EmitMemImm(Word(&mvu.statusDivSticky), 0);
	divide(mvu, s, d);
	done.SetTarget(4);
	storeQ(mvu, s);
	regs.clearNeeded(s);
	regs.clearNeeded(d);
	regs.clearNeeded(t);
}

void mVU_SQRT(MicroVuInstance& mvu, int pass)
{
	const u32 c = code(mvu), ft = fieldFt(c), ftf = fieldFtf(c);
	if (pass == MicroVuPassAnalyse)
	{
		analyseFdiv(mvu, -1, 0, static_cast<int>(ft), ftf, 7);
		return;
	}
	if (pass != MicroVuPassEmit)
		return;
	const xRegXmm t = laneOf(mvu, ft, ftf);
	rootOperand(mvu, t);
	// An upper limit is enough, since rootOperand has already removed the sign.
	if (emuConfig.cpu.recompiler.Get(Rec_vuOverflow))
		xForm_MINSS.EmitXmmMem(t, Vector(mVUclampConsts.maxFloats));
	xForm_SQRTSS.EmitXmmXmm(t, t);
	storeQ(mvu, t);
	mvu.allocator->clearNeeded(t);
}

void mVU_RSQRT(MicroVuInstance& mvu, int pass)
{
	const u32 c = code(mvu), fs = fieldFs(c), ft = fieldFt(c), fsf = fieldFsf(c), ftf = fieldFtf(c);
	if (pass == MicroVuPassAnalyse)
	{
		analyseFdiv(mvu, static_cast<int>(fs), fsf, static_cast<int>(ft), ftf, 13);
		return;
	}
	if (pass != MicroVuPassEmit)
		return;
	MicroVuXmmAllocator& regs = *mvu.allocator;
	const xRegXmm d = laneOf(mvu, ft, ftf);
	const xRegXmm s = laneOf(mvu, fs, fsf);
	const xRegXmm t = regs.Acquire(-1, -1, 0, false);
	rootOperand(mvu, d);
	xForm_SQRTSS.EmitXmmXmm(d, d);
	const xPendingJump notZero = jumpUnlessZero(d, t);
	flagZeroDivisor(mvu, s, t);
	// The root of a magnitude has no sign, so the result takes its sign from s alone, without the
	// XOR that DIV needs.
	xForm_ANDPS.EmitXmmMem(s, Vector(fdivConsts.signMask));
	xForm_ORPS.EmitXmmMem(s, Vector(mVUclampConsts.maxFloats));
	const xPendingJump done(4, xCond_Always);
	notZero.SetTarget(4);
	// The flag word is not cleared on this path, as DIV does, because it may hold the invalid flag
	// rootOperand set for a negative operand.
	divide(mvu, s, d);
	done.SetTarget(4);
	storeQ(mvu, s);
	regs.clearNeeded(s);
	regs.clearNeeded(d);
	regs.clearNeeded(t);
}

void mVU_WAITQ(MicroVuInstance& mvu, int pass)
{
	if (pass == MicroVuPassAnalyse)
		analyseFdiv(mvu, -1, 0, -1, 0, 0);
}

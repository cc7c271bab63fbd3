// The full-precision generators of the EE FPU translators, used while fpuFullMode is set:
// each single is widened to a double (an exponent-255 pattern as the number 2^128 x 1.m,
// not an infinity or NaN), the operation runs in double and the result is narrowed back
// with the machine's overflow and underflow rules, keeping O and U with their sticky copies
// and the ACC overflow flag. Every operand is copied into a temporary first, so a cached
// operand register changes only when it is also the destination.
#include "x86/ee/RecFpu.h"

#include "x86/RecAllocator.h"
#include "x86/ee/EeRecCompiler.h"

#include "emitter/Emitter.h"
#include "System/EmuConfig.h"

#include <functional>
#include <memory>
#include <tuple>
#include <utility>
#include <vector>

using namespace RecFpu;

// This path's rounding-override words.
u32 fpuFullRoundNearestWord = 0;
u32 fpuFullRoundDownWord = 0;

namespace
{
	const int A = eax.Id;

	alignas(16) const u32 singlePosInf[4] = {0x7F800000u, 0, 0, 0};
	alignas(16) const u32 singleNegInf[4] = {0xFF800000u, 0, 0, 0};
	alignas(16) const u32 singleExponentOne[4] = {0x00800000u, 0, 0, 0};
	alignas(16) const u32 doubleExponentOne[4] = {0, 0x00100000u, 0, 0};
	alignas(16) const u32 doubleMagnitudeMask[4] = {0xFFFFFFFFu, 0x7FFFFFFFu, 0, 0};
	alignas(16) const u32 doubleSignMask[4] = {0, 0x80000000u, 0, 0};
	alignas(16) const u32 exponentFieldLane0[4] = {0xFF, 0, 0, 0};
	// A single's mantissa bit j is its double's bit j + 29.
	alignas(16) const u32 doubleMantissaOffset[4] = {28, 0, 0, 0};
	alignas(16) const u32 double2p128[4] = {0, 0x47F00000u, 0, 0};
	alignas(16) const u32 double2p129[4] = {0, 0x48000000u, 0, 0};
	alignas(16) const u32 double2m126[4] = {0, 0x38100000u, 0, 0};
	alignas(16) const u32 doubleLargestSingle[4] = {0xE0000000u, 0x47EFFFFFu, 0, 0};
	alignas(16) const u32 orderingMask[4] = {0xFFFFFFFFu, 0x80000000u, 0, 0};
	alignas(16) const u32 orderingBias[4] = {0, 0x40000000u, 0, 0};

	uptr at(const u32 (&c)[4]) { return reinterpret_cast<uptr>(c); }

	// Exponent-255 patterns take the path out of line.
	void fpuWidenToDouble(int x)
	{
		// An unordered compare (exponent 255 with a mantissa) also sets ZF.
		xUCOMISS_xmm_m32(x, at(singlePosInf));
		u32* special1 = xEmitJccRel32(xCond_E, 0);
		xUCOMISS_xmm_m32(x, at(singleNegInf));
		u32* special2 = xEmitJccRel32(xCond_E, 0);
		xCVTSS2SD_xmm_xmm(x, x);
		const u8* join = xGetEmitCursor();
		recOutOfLine({special1, special2}, [x, join] {
			xPSUBD_xmm_m128(x, at(singleExponentOne));
			xCVTSS2SD_xmm_xmm(x, x);
			xPADDQ_xmm_m128(x, at(doubleExponentOne));
			recJumpBack(join);
		});
	}

	// The direct path's widening: the conversion alone, right for every exponent below 255.
	// An exponent-255 operand becomes an infinity or NaN, and so does every sum or product
	// it enters, so the narrowing's range check takes such a result out of line, where the
	// operation is done again (`redo`) from operands widened in full.
	void widenByConversion(int x, bool full)
	{
		if (full)
			fpuWidenToDouble(x);
		else
			xCVTSS2SD_xmm_xmm(x, x);
	}

	// O and U (and the ACC flag) cleared: a test on the direct path, the write out of line.
	void clearNarrowFlags(bool writesAcc)
	{
		auto clear = [](uptr home, u32 keep) {
			xTEST_m32_imm32(home, ~keep);
			u32* set = xEmitJccRel32(xCond_NE, 0);
			const u8* join = xGetEmitCursor();
			recOutOfLine({set}, [home, keep, join] {
				xAND_m32_imm32(home, keep);
				recJumpBack(join);
			});
		};
		clear(fcr31Home(), ClearOverflowUnderflow);
		if (writesAcc)
			clear(accFlagHome(), 0xFFFFFFFEu);
	}

	// The results outside the single's normal range, from b = |x| (EAX is scratch).
	void fpuNarrowRare(int x, int b, bool setFlags, bool writesAcc, bool addition)
	{
		std::vector<u32*> done;
		xUCOMISD_xmm_m64(b, at(double2p128));
		u32* overflow = xEmitJccRel32(xCond_AE, 0);
		xUCOMISD_xmm_m64(b, at(double2m126));
		u32* underflow = xEmitJccRel32(xCond_B, 0);
		xCVTSD2SS_xmm_xmm(x, x);
		done.push_back(xJMP_rel32(0));

		xPatchJump32(overflow);
		xUCOMISD_xmm_m64(b, at(double2p129));
		u32* hard = xEmitJccRel32(xCond_AE, 0);
		// [2^128, 2^129): a guest value with exponent 255. One that rounds up to 2^129 when
		// converted would become a zero of the other sign through the exponent add; it is a
		// hard overflow instead.
		xPSUBQ_xmm_m128(x, at(doubleExponentOne));
		xCVTSD2SS_xmm_xmm(x, x);
		xMOVD_r32_xmm(A, x);
		xAND_r32_imm32(A, 0x7FFFFFFFu);
		xCMP_r32_imm32(A, 0x7F800000u);
		u32* roundedUp = xEmitJccRel32(xCond_E, 0);
		xPADDD_xmm_m128(x, at(singleExponentOne));
		done.push_back(xJMP_rel32(0));
		xPatchJump32(hard);
		xCVTSD2SS_xmm_xmm(x, x);
		xPatchJump32(roundedUp);
		xORPS_xmm_m128(x, constant(absMask));
		if (setFlags)
		{
			xOR_m32_imm32(fcr31Home(), FlagsOverflow);
			if (writesAcc)
				xOR_m32_imm32(accFlagHome(), 1);
		}
		done.push_back(xJMP_rel32(0));

		xPatchJump32(underflow);
		if (setFlags)
		{
			xXORPD_xmm_xmm(b, b);
			xUCOMISD_xmm_xmm(x, b);
			u32* zero = xEmitJccRel32(xCond_E, 0);
			xOR_m32_imm32(fcr31Home(), FlagsUnderflow);
			if (addition)
			{
				// Exponent field 0 and the double's top 23 mantissa bits, with its sign.
				xMOVAPS_xmm_xmm(b, x);
				xPSLLQ_xmm_imm8(x, 12);
				xPSRLQ_xmm_imm8(x, 41);
				xPSRLQ_xmm_imm8(b, 63);
				xPSLLQ_xmm_imm8(b, 31);
				xORPS_xmm_xmm(x, b);
				done.push_back(xJMP_rel32(0));
			}
			xPatchJump32(zero);
		}
		xCVTSD2SS_xmm_xmm(x, x);
		xANDPS_xmm_m128(x, constant(signMask));
		for (u32* site : done)
			xPatchJump32(site);
	}

	// EAX is scratch (the caller freed it). Results of magnitude up to FLT_MAX and at least
	// 2^-126 need only the conversion and keep an exponent below 255; the rest go out of
	// line, to `rareJoin` when given (an out-of-line label set by then), else back here.
	// flagsClear: O, U and the ACC flag are known to be clear. redo, when given, computes x
	// again from operands widened in full (see widenByConversion) before the rare narrowing.
	void fpuNarrowToSingle(int x, int b, bool setFlags, bool writesAcc, bool addition,
		std::shared_ptr<const u8*> rareJoin = nullptr, bool flagsClear = false, std::function<void()> redo = {})
	{
		if (setFlags && !flagsClear)
			clearNarrowFlags(writesAcc);
		// One unsigned compare on twice the double's high word (the sign drops out): in range
		// from 2^-126's high word up to below FLT_MAX's. The few values at FLT_MAX's high word
		// go out of line, where the full classification converts them the same way.
		xPSHUFD_xmm_xmm_imm8(b, x, 0x55);
		xMOVD_r32_xmm(A, b);
		xLEA_reg_mem(eax, xMem(eax + eax - static_cast<s32>(2 * double2m126[1])), true);
		xCMP_r32_imm32(A, 2 * (doubleLargestSingle[1] - double2m126[1]));
		u32* rare = xEmitJccRel32(xCond_AE, 0);
		xCVTSD2SS_xmm_xmm(x, x);
		const u8* join = xGetEmitCursor();
		recOutOfLine({rare}, [=] {
			if (redo)
			{
				redo();
				fpuNarrowToSingle(x, b, setFlags, writesAcc, addition, rareJoin, true);
				recJumpBack(join);
				return;
			}
			xMOVAPS_xmm_xmm(b, x);
			xANDPD_xmm_m128(b, at(doubleMagnitudeMask));
			fpuNarrowRare(x, b, setFlags, writesAcc, addition);
			recJumpBack(rareJoin ? *rareJoin : join);
		});
	}

	// x keeps its mantissa bits from ECX - 1 up (ECX 1..24), through the mask register m.
	void keepHighBits(int x, int m)
	{
		xDEC_r32(ecx.Id);
		xMOV_r32_imm32(A, 0xFFFFFFFFu);
		xSHL_r32_cl(A);
		xMOVD_xmm_r32(m, A);
		xANDPS_xmm_xmm(x, m);
	}

	// The exponent alignment on two temporaries (only their lane 0 matters), with the mask
	// register m; EAX and ECX are free. Differences of 25 and more go out of line.
	void alignTemporaries(int a, int b, int m)
	{
		const int C = ecx.Id;
		xMOVD_r32_xmm(C, a);
		xMOVD_r32_xmm(A, b);
		xSHR_r32_imm8(C, 23);
		xSHR_r32_imm8(A, 23);
		xMOVZX_r32_r8(C, C);
		xMOVZX_r32_r8(A, A);
		xSUB_r32_r32(C, A);
		u8* positive = xJG_rel8(0);
		u8* equal = xJE_rel8(0);
		// d <= -1: A loses its -d - 1 lowest mantissa bits, all but the sign from -25 on.
		xNEG_r32(C);
		xCMP_r32_imm32(C, 25);
		u32* bigNegative = xEmitJccRel32(xCond_AE, 0);
		keepHighBits(a, m);
		u8* done = xJMP_rel8(0);
		// d >= 1: the same for B.
		xPatchJump8(positive);
		xCMP_r32_imm32(C, 25);
		u32* bigPositive = xEmitJccRel32(xCond_AE, 0);
		keepHighBits(b, m);
		xPatchJump8(done);
		xPatchJump8(equal);
		const u8* join = xGetEmitCursor();
		recOutOfLine({bigNegative}, [a, join] {
			xANDPS_xmm_m128(a, constant(signMask));
			recJumpBack(join);
		});
		recOutOfLine({bigPositive}, [b, join] {
			xANDPS_xmm_m128(b, constant(signMask));
			recJumpBack(join);
		});
	}

	// The alignment on the doubles: x and y (singles in lane 0) are widened by the conversion
	// alone and the one with the smaller exponent loses its bits below the other's lowest bit
	// but one, by shifts whose counts come from SSE copies of the exponents (in ex and ey), so
	// that the values reach the sum without a trip through the integer registers. Those get
	// the same exponents (ECX x's, EAX y's) and only choose the branch; `checks` may branch on
	// them before the conversion. A difference of 25 or more leaves the smaller operand only
	// its sign. An exponent-0 operand within 24 of the other, which the conversion would
	// normalize, is aligned as a single out of line, after `reloadX` / `reloadY` put its
	// single back (nullptr: that operand is never below 2^-126).
	void alignWidened(int x, int y, int ex, int ey, const std::function<void()>& checks,
		std::function<void()> reloadX, std::function<void()> reloadY)
	{
		const int C = ecx.Id;
		for (auto [to, from] : {std::pair{ex, x}, std::pair{ey, y}})
		{
			xMOVAPS_xmm_xmm(to, from);
			xPSRLD_xmm_imm8(to, 23);
			xPAND_xmm_m128(to, at(exponentFieldLane0));
		}
		xMOVD_r32_xmm(C, ex);
		xMOVD_r32_xmm(A, ey);
		checks();
		xCVTSS2SD_xmm_xmm(y, y);
		xCVTSS2SD_xmm_xmm(x, x);
		xSUB_r32_r32(C, A);
		u8* positive = xJG_rel8(0);
		u8* equal = xJE_rel8(0);
		// x's exponent is -d below y's: x loses its -d - 1 lowest bits (ECX -d).
		xNEG_r32(C);
		xCMP_r32_imm32(C, 25);
		u32* xFar = xEmitJccRel32(xCond_AE, 0);
		u32* xSmall = nullptr;
		if (reloadX)
		{
			xCMP_r32_r32(C, A);
			xSmall = xEmitJccRel32(xCond_E, 0);
		}
		// The smaller loses its double bits below (the exponent difference) + 28.
		// The offset goes to y's exponent first, so that x's (ACC's in MADD.S, the chained
		// value) enters last.
		auto shiftOut = [](int v, int count) {
			xForm_PSRLQ.EmitXmmXmm(xRegXmm(v), xRegXmm(count));
			xForm_PSLLQ.EmitXmmXmm(xRegXmm(v), xRegXmm(count));
		};
		xPADDD_xmm_m128(ey, at(doubleMantissaOffset));
		xPSUBD_xmm_xmm(ey, ex);
		shiftOut(x, ey);
		u8* done = xJMP_rel8(0);
		// The same for y (ECX d).
		xPatchJump8(positive);
		xCMP_r32_imm32(C, 25);
		u32* yFar = xEmitJccRel32(xCond_AE, 0);
		u32* ySmall = nullptr;
		if (reloadY)
		{
			xTEST_r32_r32(A, A);
			ySmall = xEmitJccRel32(xCond_E, 0);
		}
		xPSUBD_xmm_m128(ey, at(doubleMantissaOffset));
		xPSUBD_xmm_xmm(ex, ey);
		shiftOut(y, ex);
		xPatchJump8(done);
		xPatchJump8(equal);
		const u8* aligned = xGetEmitCursor();
		for (auto [far, v] : {std::pair{xFar, x}, std::pair{yFar, y}})
			recOutOfLine({far}, [v, aligned] {
				xANDPD_xmm_m128(v, at(doubleSignMask));
				recJumpBack(aligned);
			});
		for (auto [small, v, reload] : {std::tuple{xSmall, x, reloadX}, std::tuple{ySmall, y, reloadY}})
			if (small)
				recOutOfLine({small}, [v, ex, reload, aligned] {
					reload();
					keepHighBits(v, ex);
					xCVTSS2SD_xmm_xmm(v, v);
					recJumpBack(aligned);
				});
	}

	struct Copies
	{
		Temp first, second;
		int fs, ft;
	};

	// fpr[n] (from its register when reg >= 0) into a temporary. Only lane 0 of a temporary
	// reaches a result: the whole register is copied, so that the copy does not wait for
	// the temporary's last use.
	void copyOperand(int dest, int reg, int n)
	{
		if (reg >= 0)
			xMOVAPS_xmm_xmm(dest, reg);
		else
			xMOVSS_xmm_m32(dest, fprHome(n));
	}

	// A result into its register: FPU values live in lane 0 alone (their homes are 32 bits),
	// and a whole-register copy does not wait for the register's previous value.
	void storeResult(int d, int x) { xMOVAPS_xmm_xmm(d, x); }

	// Copies of fs and ft in temporaries that avoid the destination.
	Copies copyOperands(const Operands& o)
	{
		freeScratch();
		Copies c;
		c.first = takeTemp(1u << o.d);
		c.second = takeTemp(1u << o.d);
		c.fs = fsField();
		c.ft = ftField();
		copyOperand(c.first.reg, o.s, c.fs);
		copyOperand(c.second.reg, o.t, c.ft);
		return c;
	}

	// The copies taken again (out of line: the operands are unchanged until the result is
	// stored).
	void recopyOperands(const Operands& o, const Copies& c)
	{
		copyOperand(c.first.reg, o.s, c.fs);
		copyOperand(c.second.reg, o.t, c.ft);
	}

	void releaseCopies(Copies& c)
	{
		releaseTemp(c.second);
		releaseTemp(c.first);
	}

	// The copies' product in double; full: the operands taken again and widened in full.
	void widenedProduct(const Operands& o, const Copies& c, bool full)
	{
		if (full)
			recopyOperands(o, c);
		widenByConversion(c.first.reg, full);
		widenByConversion(c.second.reg, full);
		xMULSD_xmm_xmm(c.first.reg, c.second.reg);
	}

	u32 divRounding()
	{
		return emuConfig.gamefixes.Get(Gamefix_FpuNegDiv) ? MxcsrRound_NegativeInfinity : MxcsrRound_Nearest;
	}

	// fcr31's I and D cleared; a negative ft sets I and becomes its magnitude (the roots).
	void clearDivideFlags() { xAND_m32_imm32(fcr31Home(), ClearInvalidDivide); }

	void negativeRootFlags(int x)
	{
		xMOVMSKPS_r32_xmm(A, x);
		xAND_r32_imm32(A, 1);
		u8* positive = xJE_rel8(0);
		xOR_m32_imm32(fcr31Home(), FlagsInvalid);
		xANDPS_xmm_m128(x, constant(absMask));
		xPatchJump8(positive);
	}

	// Jumps (rel32, returned) when x is not zero; else sets the zero-divisor flags by the
	// dividend and falls through.
	u32* unlessZeroDivisor(int x, int dividend, int z)
	{
		xXORPS_xmm_xmm(z, z);
		xCMPEQSS_xmm_xmm(z, x);
		xMOVMSKPS_r32_xmm(A, z);
		xAND_r32_imm32(A, 1);
		u32* nonZero = xEmitJccRel32(xCond_E, 0);
		emitZeroDivisorFlags(dividend, z);
		return nonZero;
	}
}

void RecFpuFull::addSub(u32 info, bool subtract, bool writesAcc)
{
	const Operands o = decode(info, writesAcc);
	Copies c = copyOperands(o);
	const int x = c.first.reg, y = c.second.reg;
	// The temporaries stay taken until the narrowing: the redo uses one again.
	Temp ex = takeTemp(1u << o.d);
	Temp ey = takeTemp(1u << o.d);
	auto operate = [=] {
		if (subtract)
			xSUBSD_xmm_xmm(x, y);
		else
			xADDSD_xmm_xmm(x, y);
	};
	alignWidened(x, y, ex.reg, ey.reg, [] {}, [=] { copyOperand(x, o.s, c.fs); }, [=] { copyOperand(y, o.t, c.ft); });
	operate();
	fpuNarrowToSingle(x, y, true, writesAcc, true, nullptr, false, [=] {
		recopyOperands(o, c);
		alignTemporaries(x, y, ex.reg);
		fpuWidenToDouble(x);
		fpuWidenToDouble(y);
		operate();
	});
	releaseTemp(ey);
	releaseTemp(ex);
	storeResult(o.d, x);
	releaseCopies(c);
}

void RecFpuFull::mul(u32 info, bool writesAcc)
{
	const Operands o = decode(info, writesAcc);
	Copies c = copyOperands(o);
	// The multiply hook may answer first.
	u32* skip = emuConfig.gamefixes.Get(Gamefix_FpuMul) ? emitMulHook(c.first.reg, c.first.reg, c.second.reg) : nullptr;
	widenedProduct(o, c, false);
	fpuNarrowToSingle(c.first.reg, c.second.reg, true, writesAcc, false, nullptr, false,
		[=] { widenedProduct(o, c, true); });
	if (skip)
		xPatchJump32(skip);
	storeResult(o.d, c.first.reg);
	releaseCopies(c);
}

void RecFpuFull::maddMsub(u32 info, bool subtract, bool writesAcc)
{
	const Operands o = decode(info, writesAcc);
	Copies c = copyOperands(o);
	const int f = c.first.reg, g = c.second.reg, acc = o.acc;
	// ACC's register is read after the mask is taken: it is never the one borrowed.
	Temp m = takeTemp((1u << o.d) | (acc >= 0 ? 1u << acc : 0));
	Temp n = takeTemp((1u << o.d) | (acc >= 0 ? 1u << acc : 0));
	const int mask = m.reg, other = n.reg;
	auto loadAcc = [g, acc] {
		if (acc >= 0)
			xMOVAPS_xmm_xmm(g, acc);
		else
			xMOVSS_xmm_m32(g, accHome());
	};
	// A product overflow wins over an ACC overflow; either gives the largest magnitude.
	auto overflowResult = [g, writesAcc] {
		xORPS_xmm_m128(g, constant(absMask));
		xAND_m32_imm32(fcr31Home(), ClearOverflowUnderflow);
		xOR_m32_imm32(fcr31Home(), FlagsOverflow);
		if (writesAcc)
			xOR_m32_imm32(accFlagHome(), 1);
	};
	auto add = [=](int x, int y) {
		if (subtract)
			xSUBSD_xmm_xmm(x, y);
		else
			xADDSD_xmm_xmm(x, y);
	};
	auto general = std::make_shared<const u8*>(nullptr);
	auto store = std::make_shared<const u8*>(nullptr);

	// Out of line, every product: the multiply hook's answer or one outside the normal range.
	std::vector<u32*> hookSites;
	if (emuConfig.gamefixes.Get(Gamefix_FpuMul))
		hookSites.push_back(emitMulHook(f, f, g));
	auto accSpecial = std::make_shared<u32*>(nullptr);
	recOutOfLine(hookSites, [=] {
		xPatchJump32(*accSpecial);
		*general = xGetEmitCursor();
		loadAcc();
		alignTemporaries(g, f, mask);
		xTEST_m32_imm32(fcr31Home(), 0x8000);
		u32* productOverflow = xEmitJccRel32(xCond_NE, 0);
		fpuWidenToDouble(f);
		xTEST_m32_imm32(accFlagHome(), 1);
		u32* accOverflow = xEmitJccRel32(xCond_NE, 0);
		fpuWidenToDouble(g);
		add(g, f);
		fpuNarrowToSingle(g, f, true, writesAcc, true);
		recJumpBack(*store);
		xPatchJump32(productOverflow);
		if (subtract)
			xXORPS_xmm_m128(f, constant(signMask));
		xMOVSS_xmm_xmm(g, f);
		xPatchJump32(accOverflow);
		overflowResult();
		recJumpBack(*store);
	});

	widenedProduct(o, c, false);
	fpuNarrowToSingle(f, g, true, false, false, general, false, [=] { widenedProduct(o, c, true); });
	// Here the product is a normal single and set no O; an exponent-255 ACC takes the
	// out-of-line path, so both widen by the conversion alone.
	loadAcc();
	u32* accOverflow = nullptr;
	alignWidened(g, f, mask, other, [&] {
		xCMP_r32_imm32(ecx.Id, 0xFF);
		*accSpecial = xEmitJccRel32(xCond_E, 0);
		xTEST_m32_imm32(accFlagHome(), 1);
		accOverflow = xEmitJccRel32(xCond_NE, 0);
	}, loadAcc, nullptr);
	add(g, f);
	// O, U and the ACC flag are clear already.
	fpuNarrowToSingle(g, f, true, writesAcc, true, nullptr, true);
	*store = xGetEmitCursor();
	recOutOfLine({accOverflow}, [=] {
		overflowResult();
		recJumpBack(*store);
	});
	storeResult(o.d, g);
	releaseTemp(n);
	releaseTemp(m);
	releaseCopies(c);
}

void RecFpuFull::div(u32 info)
{
	const bool restore = overrideRounding(divRounding(), fpuFullRoundNearestWord, fpuFullRoundDownWord);
	const Operands o = decode(info, false);
	Copies c = copyOperands(o);
	const int n = c.first.reg, e = c.second.reg;
	Temp z = takeTemp(1u << o.d);
	clearDivideFlags();
	u32* nonZero = unlessZeroDivisor(e, n, z.reg);
	xXORPS_xmm_xmm(n, e);
	xORPS_xmm_m128(n, constant(absMask));
	u32* done = xJMP_rel32(0);
	xPatchJump32(nonZero);
	fpuWidenToDouble(n);
	fpuWidenToDouble(e);
	xDIVSD_xmm_xmm(n, e);
	fpuNarrowToSingle(n, e, false, false, false);
	xPatchJump32(done);
	storeResult(o.d, n);
	releaseTemp(z);
	releaseCopies(c);
	if (restore)
		restoreMxcsr();
}

void RecFpuFull::sqrt(u32 info)
{
	const Operands o = decode(info, false);
	freeScratch();
	Temp b = takeTemp(1u << o.d);
	const bool restore = overrideRounding(MxcsrRound_Nearest, fpuFullRoundNearestWord, fpuFullRoundDownWord);
	loadOperand(o.d, o.t, ftField());
	clearDivideFlags();
	negativeRootFlags(o.d);
	fpuWidenToDouble(o.d);
	xSQRTSD_xmm_xmm(o.d, o.d);
	fpuNarrowToSingle(o.d, b.reg, false, false, false);
	if (restore)
		restoreMxcsr();
	releaseTemp(b);
}

void RecFpuFull::rsqrt(u32 info)
{
	const bool restore = overrideRounding(MxcsrRound_Nearest, fpuFullRoundNearestWord, fpuFullRoundDownWord);
	const Operands o = decode(info, false);
	Copies c = copyOperands(o);
	const int a = c.first.reg, e = c.second.reg;
	Temp z = takeTemp(1u << o.d);
	clearDivideFlags();
	negativeRootFlags(e);
	u32* nonZero = unlessZeroDivisor(e, a, z.reg);
	xORPS_xmm_m128(a, constant(absMask));
	u32* done = xJMP_rel32(0);
	xPatchJump32(nonZero);
	fpuWidenToDouble(e);
	fpuWidenToDouble(a);
	xSQRTSD_xmm_xmm(e, e);
	xDIVSD_xmm_xmm(a, e);
	fpuNarrowToSingle(a, e, false, false, false);
	xPatchJump32(done);
	storeResult(o.d, a);
	releaseTemp(z);
	releaseCopies(c);
	if (restore)
		restoreMxcsr();
}

void RecFpuFull::minMax(u32 info, bool minimum)
{
	const Operands o = decode(info, false);
	Copies c = copyOperands(o);
	xAND_m32_imm32(fcr31Home(), ClearOverflowUnderflow);
	// A double with the single's sign, exponent 0x400 and the raw bits below: double order
	// is the guest's order of the raw values, -0 below +0, exponent 255 included.
	for (int x : {c.first.reg, c.second.reg})
	{
		xPSHUFD_xmm_xmm_imm8(x, x, 0);
		xPAND_xmm_m128(x, at(orderingMask));
		xPOR_xmm_m128(x, at(orderingBias));
	}
	if (minimum)
		xMINSD_xmm_xmm(c.first.reg, c.second.reg);
	else
		xMAXSD_xmm_xmm(c.first.reg, c.second.reg);
	storeResult(o.d, c.first.reg);
	releaseCopies(c);
}

void RecFpuFull::compare(u32 info, xCondCode holds)
{
	const Operands o = decode(info, false);
	Copies c = copyOperands(o);
	fpuWidenToDouble(c.first.reg);
	fpuWidenToDouble(c.second.reg);
	xUCOMISD_xmm_xmm(c.first.reg, c.second.reg);
	releaseCopies(c);
	setConditionFrom(holds);
}

void RecFpuFull::absNeg(u32 info, bool negate)
{
	const Operands o = decode(info, false);
	loadOperand(o.d, o.s, fsField());
	xAND_m32_imm32(fcr31Home(), ClearOverflowUnderflow);
	if (negate)
		xXORPS_xmm_m128(o.d, constant(signMask));
	else
		xANDPS_xmm_m128(o.d, constant(absMask));
}

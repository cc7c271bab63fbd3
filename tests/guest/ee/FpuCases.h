/* The FPU's edge cases with their exact results and FCR31 flags, shared by the host unit test and
   the guest program that runs them on the interpreter. X(description, instruction, fs, ft, acc,
   FCR31 before, result, FCR31 after, destination): the result is fd, the accumulator, or the
   condition bit (1 or 0) of a compare. */
#ifndef FPU_CASES_H
#define FPU_CASES_H

/* These are raw single-precision bit patterns, not C floats, so operands and results can be moved
   and compared as words. Bit 31 is the sign, bits 30 to 23 the exponent plus 127, bits 22 to 0 the
   fraction. 3 is 1.5 * 2^1: exponent field 128 gives 0x40000000, and fraction 0.5 adds 0x00400000. */
#define F_ONE 0x3f800000u
#define F_TWO 0x40000000u
#define F_THREE 0x40400000u
#define F_FOUR 0x40800000u
#define F_SIX 0x40c00000u
#define F_HALF 0x3f000000u
#define F_NEG_ONE 0xbf800000u
#define F_NEG_FOUR 0xc0800000u
/* Largest finite value, exponent field 254. Overflow in the table saturates here instead of
   reaching infinity: F_MAX + F_MAX gives F_MAX with F_FLAG_O. */
#define F_MAX 0x7f7fffffu
#define F_NEG_MAX 0xff7fffffu
/* Exponent field 255 with a zero fraction. Arithmetic rows read it as F_MAX, so the root of
   infinity is that of F_MAX, 0x5f7fffff. The guest cannot load it into the accumulator, because
   accSettable rejects exponent 255. */
#define F_INF 0x7f800000u
#define F_NEG_INF 0xff800000u
/* Arithmetic takes only the sign from a NaN: F_NEG_QNAN + -1 gives F_NEG_MAX. Compares with it are
   false, even against itself. */
#define F_QNAN 0x7fc00000u
#define F_NEG_QNAN 0xffc00000u
/* A non-zero fraction with its top bit clear. MOV and ABS must treat it as plain bits: ABS of
   0xff800001 just drops bit 31 and yields this pattern. */
#define F_SNAN 0x7f800001u
/* Smallest denormal, exponent field 0. Arithmetic reads it as zero, so 1 / F_DEN sets F_FLAG_D,
   but compares, MAX and MIN see the real pattern: F_DEN is not equal to 0, and max(0, F_DEN) is
   F_DEN. */
#define F_DEN 0x00000001u
#define F_NEG_DEN 0x80000001u
/* 2^-126, exponent field 1. Smaller non-zero sums, differences and products become zero with
   F_FLAG_U: 0x00800001 minus this is 2^-149, hence 0. DIV flushes the same way but raises no flag. */
#define F_MIN_NORMAL 0x00800000u
/* Equal to +0 in compares, yet its sign counts as a divisor: 1 / -0 is F_NEG_MAX. As an
   accumulator value it cannot be read back, since adding 0 * 0 turns it into +0. */
#define F_NEG_ZERO 0x80000000u
/* Condition bit 23 of FCR31. It has the same number as F_MIN_NORMAL, but belongs in the FCR31
   columns only. In a COND row the result is 1 exactly when the expected FCR31 holds this bit. */
#define F_COND 0x00800000u
/* Each F_FLAG value joins two FCR31 bits: a high one for the latest operation and a low sticky
   one. O is 0x8000 with sticky 0x10. ABS starting from O and U (0xc018) clears the high bits and
   leaves 0x18. */
#define F_FLAG_O 0x8010u
#define F_FLAG_U 0x4008u
/* SQRT clears the high bit and leaves sticky 0x20, while RSQRT with a valid operand keeps both. */
#define F_FLAG_D 0x10020u
/* Set for 0 / 0 and for roots of negative normal values, which still give a result from the
   magnitude: SQRT of -4 is 2. */
#define F_FLAG_I 0x20040u

/* COP1 function codes of the S format; CVTS (the W format's CVT.S) has a bit above the field. */
enum FpuInstruction
{
	/* SQRT takes its operand from ft and ignores fs; RSQRT computes fs / sqrt(ft), rounding the
	   root before it divides. */
	ADD = 0, SUB = 1, MUL = 2, DIV = 3, SQRT = 4, ABS = 5, MOV = 6, NEG = 7, RSQRT = 22,
	/* The names ending in A write the accumulator; MADD and MSUB read it and write fd. MADD rounds
	   the product first, MADDA only the final sum: with 1 + 2^-23, 1 + 2^-22 and acc -1 they give
	   0x34c00000 and 0x34c00001. */
	ADDA = 24, SUBA = 25, MULA = 26, MADD = 28, MSUB = 29, MADDA = 30, MSUBA = 31,
	/* CVTW truncates toward zero and saturates: -1.5 gives -1, 2^31 gives 0x7fffffff. CF clears
	   the condition bit whatever its operands. */
	CVTW = 36, MAX = 40, MIN = 41, CF = 48, CEQ = 50, CLT = 52, CLE = 54,
	/* Here fs holds an integer word, so 0xffffffff is -1 and converts to F_NEG_ONE. The guest's
	   switch matches the whole value, 0x120, not just the low six bits. */
	CVTS = 0x100 | 32
};

/* Tells the guest's run() where to fetch the result once the instruction has executed. */
enum FpuDestination
{
	/* Read from $f3, which is preloaded with 0xdeadbeef so that an instruction that fails to write
	   it shows up. */
	FD,
	/* No move instruction reads the accumulator, so it is fetched with a MADD of 0 * 0, after
	   FCR31 has been saved. */
	ACC,
	COND
};

/* A row's position is its identity: the guest stores case i at words 1 + 3 * i to 3 + 3 * i, and
   the random records follow the last case, so adding a row moves them. Rows whose starting
   accumulator is infinite or denormal are not run by the guest, which stores 0 in their third
   word. */
#define FPU_EDGE_CASES(X) \
	X("max + max overflows", ADD, F_MAX, F_MAX, 0, 0, F_MAX, F_FLAG_O, FD) \
	X("-max + -max overflows negative", ADD, F_NEG_MAX, F_NEG_MAX, 0, 0, F_NEG_MAX, F_FLAG_O, FD) \
	X("1 + 0.75 ulp rounds to nearest", ADD, F_ONE, 0x33c00000, 0, 0, 0x3f800001, 0, FD) \
	X("infinity operand is clamped", ADD, F_INF, F_ONE, 0, 0, F_MAX, 0, FD) \
	X("NaN operand is clamped by sign", ADD, F_NEG_QNAN, F_NEG_ONE, 0, 0, F_NEG_MAX, 0, FD) \
	X("denormal operands are zero", ADD, F_DEN, F_DEN, 0, 0, 0, 0, FD) \
	X("+0 + -0 is +0", ADD, 0, F_NEG_ZERO, 0, 0, 0, 0, FD) \
	X("1 + -1 is +0", ADD, F_ONE, F_NEG_ONE, 0, 0, 0, 0, FD) \
	X("-0 + -0 is -0", ADD, F_NEG_ZERO, F_NEG_ZERO, 0, 0, F_NEG_ZERO, 0, FD) \
	X("success keeps an earlier O", ADD, F_ONE, F_ONE, 0, F_FLAG_O, F_TWO, F_FLAG_O, FD) \
	X("denormal difference underflows", SUB, 0x00800001, F_MIN_NORMAL, 0, 0, 0, F_FLAG_U, FD) \
	X("3 - 1", SUB, F_THREE, F_ONE, 0, 0, F_TWO, 0, FD) \
	X("-max - max overflows", SUB, F_NEG_MAX, F_MAX, 0, 0, F_NEG_MAX, F_FLAG_O, FD) \
	X("1 * denormal is 0 without U", MUL, F_ONE, F_DEN, 0, 0, 0, 0, FD) \
	X("denormal product underflows", MUL, F_MIN_NORMAL, F_HALF, 0, 0, 0, F_FLAG_U, FD) \
	X("negative denormal product", MUL, 0x80800000, F_HALF, 0, 0, F_NEG_ZERO, F_FLAG_U, FD) \
	X("product ties up to the smallest normal", MUL, F_MIN_NORMAL, 0x3f7fffff, 0, 0, F_MIN_NORMAL, 0, FD) \
	X("max * 2 overflows", MUL, F_MAX, F_TWO, 0, 0, F_MAX, F_FLAG_O, FD) \
	X("3 * 2", MUL, F_THREE, F_TWO, 0, 0, F_SIX, 0, FD) \
	X("1 / +0", DIV, F_ONE, 0, 0, 0, F_MAX, F_FLAG_D, FD) \
	X("0 / 0 is invalid", DIV, 0, 0, 0, 0, F_MAX, F_FLAG_I, FD) \
	X("-1 / +0", DIV, F_NEG_ONE, 0, 0, 0, F_NEG_MAX, F_FLAG_D, FD) \
	X("1 / -0", DIV, F_ONE, F_NEG_ZERO, 0, 0, F_NEG_MAX, F_FLAG_D, FD) \
	X("1 / denormal", DIV, F_ONE, F_DEN, 0, 0, F_MAX, F_FLAG_D, FD) \
	X("denormal / 0 is invalid", DIV, F_DEN, 0, 0, 0, F_MAX, F_FLAG_I, FD) \
	X("6 / 3", DIV, F_SIX, F_THREE, 0, 0, F_TWO, 0, FD) \
	X("1 / 3 rounds to nearest", DIV, F_ONE, F_THREE, 0, 0, 0x3eaaaaab, 0, FD) \
	X("overflowing quotient without flags", DIV, F_MAX, F_HALF, 0, 0, F_MAX, 0, FD) \
	X("denormal quotient without flags", DIV, F_MIN_NORMAL, F_TWO, 0, 0, 0, 0, FD) \
	X("sqrt of -4 is 2 and invalid", SQRT, 0x41100000, F_NEG_FOUR, 0, 0, F_TWO, F_FLAG_I, FD) \
	X("sqrt of -0", SQRT, F_ONE, F_NEG_ZERO, 0, 0, F_NEG_ZERO, 0, FD) \
	X("sqrt of a negative denormal", SQRT, F_ONE, F_NEG_DEN, 0, 0, F_NEG_ZERO, 0, FD) \
	X("sqrt of a denormal", SQRT, F_ONE, F_DEN, 0, 0, 0, 0, FD) \
	X("sqrt reads ft, not fs", SQRT, 0x41100000, F_FOUR, 0, 0, F_TWO, 0, FD) \
	X("sqrt clears D, keeps SD", SQRT, F_ONE, F_FOUR, 0, F_FLAG_D, F_TWO, 0x20, FD) \
	X("sqrt of infinity", SQRT, F_ONE, F_INF, 0, 0, 0x5f7fffff, 0, FD) \
	X("rsqrt 1 / sqrt 4", RSQRT, F_ONE, F_FOUR, 0, 0, F_HALF, 0, FD) \
	X("rsqrt 1 / sqrt 1", RSQRT, F_ONE, F_ONE, 0, 0, F_ONE, 0, FD) \
	X("rsqrt rounds the root first", RSQRT, F_ONE, F_TWO, 0, 0, 0x3f3504f3, 0, FD) \
	X("rsqrt of 0", RSQRT, F_ONE, 0, 0, 0, F_MAX, F_FLAG_D, FD) \
	X("rsqrt of -0", RSQRT, F_ONE, F_NEG_ZERO, 0, 0, F_NEG_MAX, F_FLAG_D, FD) \
	X("rsqrt -1 of a denormal", RSQRT, F_NEG_ONE, F_DEN, 0, 0, F_NEG_MAX, F_FLAG_D, FD) \
	X("rsqrt of -4 is invalid", RSQRT, F_ONE, F_NEG_FOUR, 0, 0, F_HALF, F_FLAG_I, FD) \
	X("rsqrt overflow without flags", RSQRT, F_MAX, 0x0d800000, 0, 0, F_MAX, 0, FD) \
	X("rsqrt keeps D", RSQRT, F_ONE, F_FOUR, 0, F_FLAG_D, F_HALF, F_FLAG_D, FD) \
	X("abs clears O and U", ABS, F_NEG_ONE, 0, 0, F_FLAG_O | F_FLAG_U, F_ONE, 0x18, FD) \
	X("abs keeps NaN payload", ABS, 0xff800001, 0, 0, 0, F_SNAN, 0, FD) \
	X("neg clears O and U", NEG, F_ONE, 0, 0, F_FLAG_O | F_FLAG_U, F_NEG_ONE, 0x18, FD) \
	X("neg of 0", NEG, 0, 0, 0, 0, F_NEG_ZERO, 0, FD) \
	X("mov copies a signalling NaN", MOV, F_SNAN, 0, 0, F_FLAG_O, F_SNAN, F_FLAG_O, FD) \
	X("mov copies any pattern", MOV, 0xffffffff, 0, 0, 0, 0xffffffff, 0, FD) \
	X("max(1, 2)", MAX, F_ONE, F_TWO, 0, F_FLAG_O | F_FLAG_U, F_TWO, 0x18, FD) \
	X("max(2, 1)", MAX, F_TWO, F_ONE, 0, 0, F_TWO, 0, FD) \
	X("max(-0, +0) keeps fs", MAX, F_NEG_ZERO, 0, 0, 0, F_NEG_ZERO, 0, FD) \
	X("max(0, denormal)", MAX, 0, F_DEN, 0, 0, F_DEN, 0, FD) \
	X("max(NaN, 1) keeps fs", MAX, F_QNAN, F_ONE, 0, 0, F_QNAN, 0, FD) \
	X("max(1, NaN) keeps fs", MAX, F_ONE, F_QNAN, 0, 0, F_ONE, 0, FD) \
	X("min(1, 2)", MIN, F_ONE, F_TWO, 0, F_FLAG_O | F_FLAG_U, F_ONE, 0x18, FD) \
	X("min(2, 1)", MIN, F_TWO, F_ONE, 0, 0, F_ONE, 0, FD) \
	X("min(denormal, 0)", MIN, F_DEN, 0, 0, 0, 0, 0, FD) \
	X("min(-denormal, 0)", MIN, F_NEG_DEN, 0, 0, 0, F_NEG_DEN, 0, FD) \
	X("cvt.s of the most negative word", CVTS, 0x80000000, 0, 0, 0, 0xcf000000, 0, FD) \
	X("cvt.s tie to even down", CVTS, 0x01000001, 0, 0, 0, 0x4b800000, 0, FD) \
	X("cvt.s tie to even up", CVTS, 0x01000003, 0, 0, 0, 0x4b800002, 0, FD) \
	X("cvt.s of the largest word", CVTS, 0x7fffffff, 0, 0, 0, 0x4f000000, 0, FD) \
	X("cvt.s of -1", CVTS, 0xffffffff, 0, 0, 0, F_NEG_ONE, 0, FD) \
	X("cvt.w of 2^31 saturates", CVTW, 0x4f000000, 0, 0, 0, 0x7fffffff, 0, FD) \
	X("cvt.w of -2^31", CVTW, 0xcf000000, 0, 0, 0, 0x80000000, 0, FD) \
	X("cvt.w of -1.5 truncates", CVTW, 0xbfc00000, 0, 0, 0, 0xffffffff, 0, FD) \
	X("cvt.w of 1.5 truncates", CVTW, 0x3fc00000, 0, 0, 0, 1, 0, FD) \
	X("cvt.w of the largest below 2^31", CVTW, 0x4effffff, 0, 0, 0, 0x7fffff80, 0, FD) \
	X("cvt.w of infinity", CVTW, F_INF, 0, 0, 0, 0x7fffffff, 0, FD) \
	X("cvt.w of -NaN", CVTW, F_NEG_QNAN, 0, 0, 0, 0x80000000, 0, FD) \
	X("cvt.w just below 1", CVTW, 0x3f7fffff, 0, 0, 0, 0, 0, FD) \
	X("cvt.w of a denormal", CVTW, F_NEG_DEN, 0, 0, 0, 0, 0, FD) \
	X("cvt.w of 16777218", CVTW, 0x4b800001, 0, 0, 0, 0x01000002, 0, FD) \
	X("c.f clears", CF, F_ONE, F_ONE, 0, F_COND, 0, 0, COND) \
	X("c.eq +0 -0", CEQ, 0, F_NEG_ZERO, 0, 0, 1, F_COND, COND) \
	X("c.eq 1 1", CEQ, F_ONE, F_ONE, 0, 0, 1, F_COND, COND) \
	X("c.eq denormal 0", CEQ, F_DEN, 0, 0, F_COND, 0, 0, COND) \
	X("c.eq NaN NaN", CEQ, F_QNAN, F_QNAN, 0, F_COND, 0, 0, COND) \
	X("c.lt -1 1", CLT, F_NEG_ONE, F_ONE, 0, 0, 1, F_COND, COND) \
	X("c.lt 1 -1", CLT, F_ONE, F_NEG_ONE, 0, F_COND, 0, 0, COND) \
	X("c.lt 0 denormal", CLT, 0, F_DEN, 0, 0, 1, F_COND, COND) \
	X("c.lt -0 +0", CLT, F_NEG_ZERO, 0, 0, 0, 0, 0, COND) \
	X("c.lt -max -1", CLT, F_NEG_MAX, F_NEG_ONE, 0, 0, 1, F_COND, COND) \
	X("c.lt NaN 1", CLT, F_QNAN, F_ONE, 0, 0, 0, 0, COND) \
	X("c.lt -inf NaN", CLT, F_NEG_INF, F_QNAN, 0, 0, 0, 0, COND) \
	X("c.le 1 1", CLE, F_ONE, F_ONE, 0, 0, 1, F_COND, COND) \
	X("c.le -0 0", CLE, F_NEG_ZERO, 0, 0, 0, 1, F_COND, COND) \
	X("c.le 2 1", CLE, F_TWO, F_ONE, 0, F_COND, 0, 0, COND) \
	X("c.le -2 -1", CLE, 0xc0000000, F_NEG_ONE, 0, 0, 1, F_COND, COND) \
	X("adda overflows into acc", ADDA, F_MAX, F_MAX, 0, 0, F_MAX, F_FLAG_O, ACC) \
	X("adda 1 + 2", ADDA, F_ONE, F_TWO, 0, 0, F_THREE, 0, ACC) \
	X("suba 3 - 1", SUBA, F_THREE, F_ONE, 0, 0, F_TWO, 0, ACC) \
	X("mula underflows into acc", MULA, F_MIN_NORMAL, F_HALF, 0, 0, 0, F_FLAG_U, ACC) \
	X("madd rounds the product first", MADD, 0x3f800001, 0x3f800002, F_NEG_ONE, 0, 0x34c00000, 0, FD) \
	X("msub rounds the product first", MSUB, 0x3f800001, 0x3f800002, F_ONE, 0, 0xb4c00000, 0, FD) \
	X("madd overflow", MADD, F_MAX, F_ONE, F_MAX, 0, F_MAX, F_FLAG_O, FD) \
	X("madd clamps acc", MADD, F_ONE, F_ONE, F_INF, 0, F_MAX, 0, FD) \
	X("madd clamps an overflowing product", MADD, F_MAX, F_TWO, F_NEG_MAX, 0, 0, 0, FD) \
	X("madda rounds once", MADDA, 0x3f800001, 0x3f800002, F_NEG_ONE, 0, 0x34c00001, 0, ACC) \
	X("msuba rounds once", MSUBA, 0x3f800001, 0x3f800002, F_ONE, 0, 0xb4c00001, 0, ACC) \
	X("madda keeps the exact product", MADDA, F_MAX, F_TWO, F_NEG_MAX, 0, F_MAX, 0, ACC) \
	X("madda of a denormal acc underflows", MADDA, 0, 0, F_DEN, 0, 0, F_FLAG_U, ACC) \
	X("madda of an infinite acc overflows", MADDA, F_ONE, F_ONE, F_INF, 0, F_MAX, F_FLAG_O, ACC) \
	X("msuba overflows negative", MSUBA, F_MAX, F_TWO, 0, 0, F_NEG_MAX, F_FLAG_O, ACC) \
	/* end of FPU_EDGE_CASES */

#endif

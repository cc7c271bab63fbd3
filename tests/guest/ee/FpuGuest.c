/* Runs the FPU edge cases of FpuCases.h and pseudo-random normal-range arithmetic on the FPU,
   one instruction at a time through inline assembly, and leaves operands and results in the
   result buffer for the host test, which holds the expected values. SQRT.S is hand-encoded:
   the assembler puts its operand in fs, the R5900 reads ft. */
#include "FpuCases.h"
#include "GuestLib.h"

struct FpuCase
{
	uint32_t op, dest, fs, ft, acc, fcr31In;
};

static const struct FpuCase edgeCases[] = {
#define EDGE_CASE(what, op, fs, ft, acc, fcr31In, expect, expectFcr31, dest) { op, dest, fs, ft, acc, fcr31In },
	FPU_EDGE_CASES(EDGE_CASE)
#undef EDGE_CASE
};

#define EDGE_COUNT (sizeof(edgeCases) / sizeof(edgeCases[0]))

/* Layout of the result buffer (words): [0] edge case count, then 3 words per edge case
   (result, FCR31, ran); then the random record count and 6 words per record (instruction,
   fs, ft, acc, result, FCR31). */
#define RANDOM_COUNT 1500
#define RANDOM_BASE (1 + 3 * EDGE_COUNT)

/* The accumulator can only be set through an instruction: acc = value + 0 is exact for zero
   and normal values. */
static int accSettable(uint32_t acc)
{
	const uint32_t exponent = (acc >> 23) & 0xff;
	return acc == 0 || (exponent != 0 && exponent != 0xff);
}

/* Read back through MADD.S fd = acc + 0 * 0: exact for normal values and +0. */
static int accReadable(uint32_t acc)
{
	return acc != F_NEG_ZERO && accSettable(acc);
}

#define OP(text) __asm__ volatile(text ::: "$f3", "memory")

static void execute(uint32_t op)
{
	switch (op)
	{
		case ADD: OP("add.s $f3, $f1, $f2"); break;
		case SUB: OP("sub.s $f3, $f1, $f2"); break;
		case MUL: OP("mul.s $f3, $f1, $f2"); break;
		case DIV: OP("div.s $f3, $f1, $f2"); break;
		case SQRT: OP(".word 0x460200c4"); break; /* sqrt.s $f3, ft = $f2 */
		case ABS: OP("abs.s $f3, $f1"); break;
		case MOV: OP("mov.s $f3, $f1"); break;
		case NEG: OP("neg.s $f3, $f1"); break;
		case RSQRT: OP("rsqrt.s $f3, $f1, $f2"); break;
		case ADDA: OP("adda.s $f1, $f2"); break;
		case SUBA: OP("suba.s $f1, $f2"); break;
		case MULA: OP("mula.s $f1, $f2"); break;
		case MADD: OP("madd.s $f3, $f1, $f2"); break;
		case MSUB: OP("msub.s $f3, $f1, $f2"); break;
		case MADDA: OP("madda.s $f1, $f2"); break;
		case MSUBA: OP("msuba.s $f1, $f2"); break;
		case CVTW: OP("trunc.w.s $f3, $f1"); break; /* the assembler's name for CVT.W.S, function 36 */
		case MAX: OP("max.s $f3, $f1, $f2"); break;
		case MIN: OP("min.s $f3, $f1, $f2"); break;
		case CF: OP("c.f.s $f1, $f2"); break;
		case CEQ: OP("c.eq.s $f1, $f2"); break;
		case CLT: OP("c.lt.s $f1, $f2"); break;
		case CLE: OP("c.le.s $f1, $f2"); break;
		case CVTS: OP("cvt.s.w $f3, $f1"); break;
		default: break;
	}
}

/* Runs one instruction with the given operands; returns the result and FCR31 afterwards. */
static uint32_t run(const struct FpuCase* c, uint32_t* fcr31)
{
	uint32_t result;
	__asm__ volatile("mtc1 %0, $f4\n\tmtc1 $zero, $f5\n\tadda.s $f4, $f5" ::"r"(c->acc) : "$f4", "$f5");
	__asm__ volatile("mtc1 %0, $f1\n\tmtc1 %1, $f2\n\tmtc1 %2, $f3" ::"r"(c->fs), "r"(c->ft), "r"(0xdeadbeefu)
					 : "$f1", "$f2", "$f3");
	__asm__ volatile("ctc1 %0, $31" ::"r"(c->fcr31In));
	execute(c->op);
	__asm__ volatile("cfc1 %0, $31" : "=r"(*fcr31));
	if (c->dest == ACC)
		__asm__ volatile("mtc1 $zero, $f5\n\tmadd.s $f3, $f5, $f5\n\tmfc1 %0, $f3" : "=r"(result)::"$f3", "$f5");
	else if (c->dest == COND)
		result = (*fcr31 >> 23) & 1;
	else
		__asm__ volatile("mfc1 %0, $f3" : "=r"(result));
	return result;
}

static uint32_t randomState = 0x2545f491;

static uint32_t nextRandom(void)
{
	return guestRandom(&randomState);
}

/* A normal value with an exponent within 2^-40 .. 2^40. */
static uint32_t randomNormal(int positive)
{
	const uint32_t r = nextRandom();
	const uint32_t exponent = 127 - 40 + (nextRandom() % 81);
	return (positive ? 0 : (r & 0x80000000u)) | (exponent << 23) | (r & 0x007fffffu);
}

static const uint32_t randomOps[] = { ADD, SUB, MUL, DIV, SQRT, RSQRT, ADDA, SUBA, MULA, MADD, MSUB, MADDA, MSUBA };

int main(void)
{
	volatile uint32_t* out = GUEST_RESULTS;
	out[0] = EDGE_COUNT;
	for (uint32_t i = 0; i < EDGE_COUNT; i++)
	{
		const struct FpuCase* c = &edgeCases[i];
		const int runnable = accSettable(c->acc) && (c->dest != ACC || accReadable(c->acc));
		uint32_t fcr31 = 0, result = 0;
		if (runnable)
			result = run(c, &fcr31);
		out[1 + 3 * i] = result;
		out[2 + 3 * i] = fcr31;
		out[3 + 3 * i] = runnable;
	}

	volatile uint32_t* records = out + RANDOM_BASE;
	records[0] = RANDOM_COUNT;
	for (uint32_t n = 0; n < RANDOM_COUNT; n++)
	{
		struct FpuCase c;
		c.op = randomOps[n % (sizeof(randomOps) / sizeof(randomOps[0]))];
		c.dest = (c.op == ADDA || c.op == SUBA || c.op == MULA || c.op == MADDA || c.op == MSUBA) ? ACC : FD;
		c.fs = randomNormal(0);
		c.ft = randomNormal(c.op == SQRT || c.op == RSQRT);
		c.acc = randomNormal(0);
		c.fcr31In = 0;
		uint32_t fcr31;
		const uint32_t result = run(&c, &fcr31);
		volatile uint32_t* r = records + 1 + 6 * n;
		r[0] = c.op;
		r[1] = c.fs;
		r[2] = c.ft;
		r[3] = c.acc;
		r[4] = result;
		r[5] = fcr31;
	}
	return 0;
}

/* The shared IOP integer cases (see IopCases.h). Only behaviour that C defines is used, so
   that any correct compiler and processor give the same words; operands come from tables read
   through volatile pointers so that the guest compiler cannot fold them away. Products are
   32 x 32 -> 64 bits (MULT, MULTU); there is no 64-bit division. */
#include "IopCases.h"

#include <string.h>

static const uint32_t operands[] = {
	0, 1, 2, 7, 31, 32, 33, 100, 0x7fff, 0x8000, 0xffff, 0x10000, 0x7fffffff, 0x80000000, 0x80000001,
	0xfffffffe, 0xffffffff, 0x12345678, 0x89abcdef, 0xdeadbeef, 0xfffffff9,
};

#define COUNT(table) (sizeof(table) / sizeof((table)[0]))

struct Output
{
	uint32_t* out;
	uint32_t n;
};

static void put(struct Output* o, uint32_t value)
{
	if (o->n < IOP_CASES_MAX_WORDS)
		o->out[o->n] = value;
	o->n++;
}

static int32_t sra(int32_t v, unsigned n) { return v >> n; }

static void pairs(struct Output* o)
{
	const volatile uint32_t* ops = operands;
	for (unsigned i = 0; i < COUNT(operands); i++)
	{
		for (unsigned j = 0; j < COUNT(operands); j++)
		{
			const uint32_t a = ops[i];
			const uint32_t b = ops[j];
			const int32_t sa = (int32_t)a;
			const int32_t sb = (int32_t)b;
			put(o, a + b);
			put(o, a - b);
			put(o, a & b);
			put(o, a | b);
			put(o, a ^ b);
			put(o, ~(a | b));
			put(o, sa < sb);
			put(o, a < b);
			/* Variable shifts use the low five bits of the amount. */
			put(o, a << (b & 31));
			put(o, a >> (b & 31));
			put(o, (uint32_t)sra(sa, b & 31));
			const int64_t product = (int64_t)sa * sb;
			const uint64_t uproduct = (uint64_t)a * b;
			put(o, (uint32_t)product);
			put(o, (uint32_t)((uint64_t)product >> 32));
			put(o, (uint32_t)uproduct);
			put(o, (uint32_t)(uproduct >> 32));
			if (b != 0)
			{
				put(o, a / b);
				put(o, a % b);
			}
			/* INT_MIN / -1 is undefined in C: the guest assembly covers it. */
			if (b != 0 && !(a == 0x80000000 && b == 0xffffffff))
			{
				put(o, (uint32_t)(sa / sb));
				put(o, (uint32_t)(sa % sb));
			}
		}
	}
}

/* Immediates of every kind: the compiler emits ADDIU, SLTI, SLTIU, ANDI, ORI, XORI, LUI and the
   constant shifts for them. */
static void immediates(struct Output* o)
{
	const volatile uint32_t* ops = operands;
	for (unsigned i = 0; i < COUNT(operands); i++)
	{
		const uint32_t a = ops[i];
		const int32_t sa = (int32_t)a;
		put(o, a + 0x7fff);
		put(o, a - 0x8000);
		put(o, a + 5);
		put(o, sa < -5);
		put(o, sa < 0x7fff);
		put(o, sa < -32768);
		put(o, a < 100);
		/* SLTIU compares with the sign-extended immediate: near the top of the range. */
		put(o, a < 0xfffffff9u);
		put(o, a < 0xffff8000u);
		put(o, a & 0xf0f0);
		put(o, a | 0x8001);
		put(o, a ^ 0xffff);
		put(o, a ^ 0x12340000);
		put(o, a << 1);
		put(o, a << 31);
		put(o, a >> 1);
		put(o, a >> 31);
		put(o, (uint32_t)(sa >> 1));
		put(o, (uint32_t)(sa >> 31));
		put(o, (uint32_t)(sa >> 16));
	}
}

/* LB, LH, LBU, LHU: sign and zero extension. */
static const uint8_t extensionBytes[] = { 0x00, 0x7f, 0x80, 0xff, 0x01, 0xfe, 0x55, 0xaa };

static void extensions(struct Output* o)
{
	const volatile uint8_t* bytes = extensionBytes;
	const volatile int8_t* sbytes = (const volatile int8_t*)extensionBytes;
	for (unsigned i = 0; i < COUNT(extensionBytes); i++)
	{
		put(o, bytes[i]);
		put(o, (uint32_t)(int32_t)sbytes[i]);
	}
	const volatile uint16_t* halves = (const volatile uint16_t*)extensionBytes;
	const volatile int16_t* shalves = (const volatile int16_t*)extensionBytes;
	for (unsigned i = 0; i < COUNT(extensionBytes) / 2; i++)
	{
		put(o, halves[i]);
		put(o, (uint32_t)(int32_t)shalves[i]);
	}
}

/* Packed records: the guest compiler reaches the misaligned words with LWL/LWR and SWL/SWR. */
struct __attribute__((packed)) PackedRecord
{
	uint8_t tag;
	uint32_t word;
	uint16_t half;
	uint32_t word2;
	uint8_t tail[3];
	uint32_t word3;
};

static __attribute__((noinline)) void packedWrite(struct PackedRecord* r, uint32_t word, uint32_t word2, uint32_t word3)
{
	r->word = word;
	r->word2 = word2;
	r->word3 = word3;
	r->half = (uint16_t)(word ^ word2);
}

static __attribute__((noinline)) uint32_t packedSum(const struct PackedRecord* r)
{
	return r->word + (r->word2 ^ r->word3) + r->half;
}

static uint32_t packedWords[16];

static void packed(struct Output* o)
{
	const volatile uint32_t* ops = operands;
	/* The record at every byte offset of a word, so each of LWL/LWR/SWL/SWR meets all four. */
	for (unsigned shift = 0; shift < 4; shift++)
	{
		for (unsigned i = 0; i + 2 < COUNT(operands); i += 3)
		{
			memset(packedWords, 0xa5, sizeof(packedWords));
			struct PackedRecord* r = (struct PackedRecord*)((uint8_t*)packedWords + shift);
			packedWrite(r, ops[i], ops[i + 1], ops[i + 2]);
			put(o, packedSum(r));
			uint32_t check[3];
			memcpy(&check[0], &r->word, 4);
			memcpy(&check[1], &r->word2, 4);
			memcpy(&check[2], &r->word3, 4);
			put(o, check[0] ^ check[1] ^ check[2]);
			for (unsigned w = 0; w < 6; w++)
				put(o, packedWords[w]);
		}
	}
}

uint32_t iopCases(uint32_t* out)
{
	struct Output o = { out, 0 };
	pairs(&o);
	immediates(&o);
	extensions(&o);
	packed(&o);
	return o.n;
}

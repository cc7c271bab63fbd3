/* The shared integer cases (see IntegerCases.h). Only behaviour that C defines is used, so
   that any correct compiler and processor give the same words; operands come from tables
   read through volatile pointers so that the guest compiler cannot fold them away. */
#include "IntegerCases.h"

static const uint32_t operands32[] = {
	0, 1, 7, 31, 32, 100, 0x8000, 0xffff, 0x7fffffff, 0x80000000, 0x80000001, 0xfffffffe,
	0xffffffff, 0x12345678, 0x89abcdef, 0xdeadbeef,
};

static const uint64_t operands64[] = {
	0, 1, 0x7fffffffull, 0x80000000ull, 0xffffffffull, 0x100000000ull, 0x123456789abcdef0ull,
	0x7fffffffffffffffull, 0x8000000000000000ull, 0xffffffffffffffffull, 0xfedcba9876543210ull,
	0x00000000ffff0000ull,
};

#define COUNT(table) (sizeof(table) / sizeof((table)[0]))

struct Output
{
	uint32_t* out;
	uint32_t n;
};

static void put(struct Output* o, uint32_t value)
{
	if (o->n < INTEGER_CASES_MAX_WORDS)
		o->out[o->n] = value;
	o->n++;
}

static void put64(struct Output* o, uint64_t value)
{
	put(o, (uint32_t)value);
	put(o, (uint32_t)(value >> 32));
}

/* Out of line, so that the guest compiler emits the conditional moves for them. */
static __attribute__((noinline)) uint32_t select32(uint32_t condition, uint32_t a, uint32_t b)
{
	return condition ? a : b;
}

/* Without 64-bit registers (the IOP's R3000A, INTEGER_CASES_32BIT_ONLY) the 64-bit pairs,
   which would need libgcc's 64-bit division, are left out. */
#ifndef INTEGER_CASES_32BIT_ONLY
static __attribute__((noinline)) uint64_t select64(uint64_t condition, uint64_t a, uint64_t b)
{
	return condition ? a : b;
}
#endif

/* Shifts of signed values by what C defines: arithmetic right shifts are what GCC does. */
static int32_t sra32(int32_t v, unsigned n) { return v >> n; }
#ifndef INTEGER_CASES_32BIT_ONLY
static int64_t sra64(int64_t v, unsigned n) { return v >> n; }
#endif

static void pairs32(struct Output* o)
{
	const volatile uint32_t* ops = operands32;
	for (unsigned i = 0; i < COUNT(operands32); i++)
	{
		for (unsigned j = 0; j < COUNT(operands32); j++)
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
			put(o, a << (b & 31));
			put(o, a >> (b & 31));
			put(o, (uint32_t)sra32(sa, b & 31));
			put(o, a * b);
			put64(o, (uint64_t)((int64_t)sa * (int64_t)sb));
			put64(o, (uint64_t)a * (uint64_t)b);
			if (b != 0)
			{
				put(o, a / b);
				put(o, a % b);
				if (!(sa == INT32_MIN && sb == -1))
				{
					put(o, (uint32_t)(sa / sb));
					put(o, (uint32_t)(sa % sb));
				}
			}
			/* Selections the compiler turns into conditional moves. */
			put(o, select32(b, a, 0x5a5a5a5a));
			put(o, select32(!b, a, 0x5a5a5a5a));
		}
	}
}

static void immediates32(struct Output* o)
{
	const volatile uint32_t* ops = operands32;
	for (unsigned i = 0; i < COUNT(operands32); i++)
	{
		const uint32_t a = ops[i];
		const int32_t sa = (int32_t)a;
		put(o, a + 100);
		put(o, a - 32768);
		put(o, a + 0x12340000);
		put(o, a & 0xff00);
		put(o, a | 0x1234);
		put(o, a ^ 0xffff);
		put(o, sa < 5);
		put(o, sa < -3);
		put(o, a < 5u);
		put(o, a < 0xfffffffdu);
		put(o, a << 3);
		put(o, a >> 7);
		put(o, (uint32_t)sra32(sa, 9));
		put(o, a << 31);
		put(o, (uint32_t)sra32(sa, 31));
	}
}

#ifndef INTEGER_CASES_32BIT_ONLY
static void pairs64(struct Output* o)
{
	const volatile uint64_t* ops = operands64;
	for (unsigned i = 0; i < COUNT(operands64); i++)
	{
		for (unsigned j = 0; j < COUNT(operands64); j++)
		{
			const uint64_t a = ops[i];
			const uint64_t b = ops[j];
			const int64_t sa = (int64_t)a;
			const int64_t sb = (int64_t)b;
			put64(o, a + b);
			put64(o, a - b);
			put64(o, a & b);
			put64(o, a | b);
			put64(o, a ^ b);
			put64(o, ~(a | b));
			put(o, sa < sb);
			put(o, a < b);
			put(o, sa == sb);
			put64(o, a << (b & 63));
			put64(o, a >> (b & 63));
			put64(o, (uint64_t)sra64(sa, b & 63));
			put64(o, a * b);
			put64(o, select64(b, a, 0x5a5a5a5a5a5a5a5aull));
		}
		const uint64_t a = ops[i];
		put64(o, a << 5);
		put64(o, a >> 5);
		put64(o, (uint64_t)sra64((int64_t)a, 5));
		put64(o, a << 40);
		put64(o, a >> 40);
		put64(o, (uint64_t)sra64((int64_t)a, 40));
		put64(o, a + 0x7fff);
		put64(o, a - 1);
		put64(o, a | 0x1234);
		put64(o, a & 0xff00);
		put64(o, a ^ 0x8001);
		put64(o, (uint64_t)(int64_t)(int32_t)a);
	}
}
#endif

/* Fields at every alignment: the compiler reaches them with the unaligned load and store
   pairs (LWL/LWR, SWL/SWR, and LDL/LDR, SDL/SDR for 64-bit code). */
struct __attribute__((packed)) PackedRecord
{
	uint8_t tag;
	uint32_t word;
	uint16_t half;
	uint64_t dword;
	int32_t sword;
	int16_t shalf;
};

/* Out of line and through a pointer, so that the compiler cannot know the alignment. */
static __attribute__((noinline)) void packedWrite(struct PackedRecord* r, uint32_t word, uint64_t dword,
	int32_t sword, int16_t shalf, uint16_t half)
{
	r->word = word;
	r->dword = dword;
	r->sword = sword;
	r->shalf = shalf;
	r->half = half;
}

static __attribute__((noinline)) void packedRead(struct Output* o, const struct PackedRecord* r)
{
	put(o, r->word);
	put64(o, r->dword);
	put(o, (uint32_t)r->sword);
	put(o, (uint32_t)(int32_t)r->shalf);
	put(o, r->half);
	put(o, r->tag);
}

static __attribute__((noinline)) void packedUpdate(struct PackedRecord* r)
{
	r->word += r->half;
	r->dword ^= r->word;
}

static uint32_t packedWords[12];

static void packed(struct Output* o)
{
	const volatile uint32_t* ops = operands32;
	const volatile uint64_t* ops64 = operands64;
	for (unsigned offset = 0; offset < 8; offset++)
	{
		unsigned char* bytes = (unsigned char*)packedWords;
		for (unsigned n = 0; n < sizeof(packedWords); n++)
			bytes[n] = (unsigned char)(0xa0 + n);

		struct PackedRecord* r = (struct PackedRecord*)(bytes + offset);
		packedWrite(r, ops[12 + (offset & 3)], ops64[6 + (offset & 3)], (int32_t)ops[8 + (offset & 1)],
			(int16_t)ops[4 + (offset & 3)], (uint16_t)ops[14]);
		packedRead(o, r);
		packedUpdate(r);
		packedRead(o, r);
		for (unsigned n = 0; n < 12; n++)
			put(o, packedWords[n]);
	}
}

uint32_t integerCases(uint32_t* out)
{
	struct Output o = {out, 0};
	pairs32(&o);
	immediates32(&o);
#ifndef INTEGER_CASES_32BIT_ONLY
	pairs64(&o);
#endif
	packed(&o);
	return o.n;
}

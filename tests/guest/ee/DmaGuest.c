/* Builds a toSPR chain and a GIF chain of every tag kind in RAM and starts both channels
   through their registers. The host runs the channels' events and compares the scratchpad and
   the GS plug-in's transfers with the buffers named in the results, in the order the chain
   rules give (written out here by hand). The toSPR start moves its first block at once, which
   an interleaved fromSPR transfer (TQWC 2, SQWC 1) then copies back; the program checks that
   copy itself. */
#include "GuestLib.h"

#define REG(a) (*(volatile uint32_t*)(0xa0000000u | (a)))

typedef struct
{
	uint32_t w[4];
} __attribute__((aligned(16))) Qword;

enum { REFE = 0, CNT, NEXT, REF, REFS, CALL, RET, END };

static Qword sprChain[5];
static Qword sprData[6];
static Qword interleaved[9];
static Qword gifChain[14];
static Qword gifRefData[4];
static Qword gifSub[3];

static uint32_t randomState = 0x2545f491;

static uint32_t phys(const void* p)
{
	return (uint32_t)p & 0x1fffffff;
}

static void tag(Qword* q, uint32_t id, uint32_t qwc, const void* addr)
{
	q->w[0] = qwc | (id << 28);
	q->w[1] = addr ? phys(addr) : 0;
	q->w[2] = 0;
	q->w[3] = 0;
}

static void fill(Qword* q)
{
	for (int i = 0; i < 4; i++)
		q->w[i] = guestRandom(&randomState);
}

/* A whole GIF packet of two qwords: an IMAGE tag (NLOOP 1, EOP) and one data qword. */
static void packet(Qword* q)
{
	q[0].w[0] = 0x8001;
	q[0].w[1] = 2u << 26;
	q[0].w[2] = 0;
	q[0].w[3] = 0;
	fill(&q[1]);
}

int main(void)
{
	/* toSPR: REF 6 qwords from sprData, CNT 1 qword, END 1 qword. */
	tag(&sprChain[0], REF, 6, sprData);
	tag(&sprChain[1], CNT, 1, 0);
	fill(&sprChain[2]);
	tag(&sprChain[3], END, 1, 0);
	fill(&sprChain[4]);
	for (int i = 0; i < 6; i++)
		fill(&sprData[i]);
	for (int i = 0; i < 9; i++)
		for (int w = 0; w < 4; w++)
			interleaved[i].w[w] = 0xdeadbeef;

	/* GIF: CNT, NEXT to the REF, REF, REFS, CALL into the RET, END after the call. */
	tag(&gifChain[0], CNT, 2, 0);
	packet(&gifChain[1]);
	tag(&gifChain[3], NEXT, 2, &gifChain[6]);
	packet(&gifChain[4]);
	tag(&gifChain[6], REF, 2, &gifRefData[0]);
	packet(&gifRefData[0]);
	tag(&gifChain[7], REFS, 2, &gifRefData[2]);
	packet(&gifRefData[2]);
	tag(&gifChain[8], CALL, 2, gifSub);
	packet(&gifChain[9]);
	tag(&gifSub[0], RET, 2, 0);
	packet(&gifSub[1]);
	tag(&gifChain[11], END, 2, 0);
	packet(&gifChain[12]);

	const void* order[7] = {&gifChain[1], &gifChain[4], &gifRefData[0], &gifRefData[2], &gifChain[9], &gifSub[1],
		&gifChain[12]};
	for (int i = 0; i < 7; i++)
		GUEST_RESULTS[i] = phys(order[i]);
	GUEST_RESULTS[7] = phys(sprData);
	GUEST_RESULTS[8] = phys(&sprChain[2]);
	GUEST_RESULTS[9] = phys(&sprChain[4]);

	REG(0x1000e000) = 1;                       /* D_CTRL: DMAE */
	REG(0x1000e010) = (1u << 18) | (1u << 25); /* D_STAT: CIM2, CIM9 */
	REG(0x1000d480) = 0;                       /* toSPR SADR */
	REG(0x1000d430) = phys(sprChain);          /* TADR */
	REG(0x1000d420) = 0;                       /* QWC */
	REG(0x1000d400) = 0x104;                   /* CHCR: chain, STR */
	/* fromSPR interleave: scratchpad 0 (sprData, moved by the toSPR start) to interleaved. */
	REG(0x1000e030) = (2u << 16) | 1;          /* D_SQWC: TQWC 2, SQWC 1 */
	REG(0x1000d080) = 0;
	REG(0x1000d010) = phys(interleaved);
	REG(0x1000d020) = 6;
	REG(0x1000d000) = 0x108;                   /* CHCR: interleave, STR */
	GUEST_RESULTS[11] = REG(0x1000d010) - phys(interleaved);
	uint32_t copied = 0;
	uint32_t skipped = 0;
	for (int i = 0; i < 9; i++)
	{
		const Qword* expected = (i % 3 == 2) ? 0 : &sprData[(i / 3) * 2 + i % 3];
		int same = 1;
		for (int w = 0; w < 4; w++)
			same &= interleaved[i].w[w] == (expected ? expected->w[w] : 0xdeadbeef);
		if (same && expected)
			copied++;
		else if (same)
			skipped++;
	}
	GUEST_RESULTS[12] = copied;
	GUEST_RESULTS[13] = skipped;

	REG(0x1000a030) = phys(gifChain);
	REG(0x1000a020) = 0;
	REG(0x1000a000) = 0x104;
	GUEST_RESULTS[10] = REG(0x1000e010);
	return 0;
}

/* A game-like drawing loop, one turn per field. At the start of a field (INTC line 2) the
   program counts the field, writes a turning matrix into its VIF1 packet and sends the packet
   by DMA: the matrix and GIF tag, then four batches of 250 vertices, each UNPACKed to VU1 and
   drawn by MSCAL of the micro program MPG loaded once. Beside the transfer it does integer and
   FPU work for a third of the field's cycles, then waits for the channel and counts the field
   drawn. Results: [0] fields seen, [1] fields drawn, [2] fields whose drawing overran. */
#include "GuestLib.h"

#define REG(a) (*(volatile uint32_t*)(0xa0000000u | (a)))
#define INTC_STAT 0x1000f000u
#define D_CTRL 0x1000e000u
#define D_STAT 0x1000e010u
#define VIF1_CHCR 0x10009000u
#define VIF1_MADR 0x10009010u
#define VIF1_QWC 0x10009020u
#define VBLANK_START 4u
#define VIF1_CHANNEL 2u

#define BATCHES 4
#define BATCH 250
/* Of the EE's 294,912,000 cycles a second at 59.94 fields a second, a third. */
#define WORK_CYCLES 1640000u

extern const uint32_t drawMicroPairs;
extern const uint32_t drawMicro[];

/* The MPG packet: the code word at the last word of a qword, so that the program's pairs
   start on a doubleword. */
static uint32_t mpgPacket[4 + 2 * 64] __attribute__((aligned(16)));

/* A qword of VIF codes, the matrix's four columns and the GIF tag, then per batch a code qword,
   its vertices and the MSCAL qword. */
struct Batch
{
	uint32_t codes[4];
	float vertices[BATCH][4];
	uint32_t start[4];
};
static struct
{
	uint32_t codes[4];
	float matrix[4][4];
	uint32_t tag[4];
	struct Batch batches[BATCHES];
} packet __attribute__((aligned(16)));

static uint32_t Count(void)
{
	uint32_t count;
	__asm__ volatile("mfc0 %0, $9" : "=r"(count));
	return count;
}

static void SendToVif1(const void* data, uint32_t qwords)
{
	REG(VIF1_MADR) = (uint32_t)data & 0x1fffffff;
	REG(VIF1_QWC) = qwords;
	REG(VIF1_CHCR) = 0x101; /* from memory, normal, STR */
}

static void WaitForVif1(void)
{
	while (!(REG(D_STAT) & VIF1_CHANNEL))
		;
	REG(D_STAT) = VIF1_CHANNEL;
}

/* sin and cos of a small angle by their series: FPU work a game's camera does. */
static void SinCos(float a, float* s, float* c)
{
	const float a2 = a * a;
	*s = a * (1.0f - a2 / 6.0f * (1.0f - a2 / 20.0f));
	*c = 1.0f - a2 / 2.0f * (1.0f - a2 / 12.0f);
}

/* A turn of game logic: integer hashing of a small world and a float integration step. */
static uint32_t world[64];
static float bodies[16][4];
static void GameTurn(uint32_t* seed)
{
	for (int i = 0; i < 64; i++)
		world[i] = (world[i] * 33u) ^ (guestRandom(seed) >> (i & 7));
	for (int i = 0; i < 16; i++)
	{
		bodies[i][1] += bodies[i][3] * 0.016f;
		bodies[i][0] += bodies[i][1] * 0.016f;
		if (bodies[i][0] > 100.0f || bodies[i][0] < -100.0f)
			bodies[i][1] = -bodies[i][1];
	}
}

static void BuildPacket(void)
{
	packet.codes[0] = 0x01000101;               /* STCYCL 1/1 */
	packet.codes[3] = 0x6c0003e8u | (5u << 16); /* UNPACK V4-32, 5 qwords at 1000 */
	/* PACKED, NLOOP 250, EOP, PRIM triangle strip, one register: XYZ2. */
	packet.tag[0] = BATCH | 0x8000u;
	packet.tag[1] = (1u << 14) | (4u << 15) | (1u << 28);
	packet.tag[2] = 0x5;
	uint32_t seed = 0x1234567;
	for (int b = 0; b < BATCHES; b++)
	{
		struct Batch* batch = &packet.batches[b];
		batch->codes[0] = 0x10000000;                  /* FLUSHE: the last batch is drawn */
		batch->codes[3] = 0x6c000000u | (BATCH << 16); /* UNPACK V4-32 at 0 */
		for (int v = 0; v < BATCH; v++)
		{
			batch->vertices[v][0] = (float)(guestRandom(&seed) % 200) - 100.0f;
			batch->vertices[v][1] = (float)(guestRandom(&seed) % 200) - 100.0f;
			batch->vertices[v][2] = (float)(guestRandom(&seed) % 4);
			batch->vertices[v][3] = 1.0f;
		}
		batch->start[0] = 0x14000000; /* MSCAL 0 */
	}
	for (int i = 0; i < 16; i++)
		bodies[i][3] = (float)i - 8.0f;
}

static void SetMatrix(uint32_t field)
{
	float s, c;
	SinCos((float)(field % 64) / 64.0f - 0.5f, &s, &c);
	const float columns[4][4] = {{4.0f * c, 4.0f * s, 0, 0}, {-4.0f * s, 4.0f * c, 0, 0}, {0, 0, 1, 1},
		{8192.0f, 8192.0f, 16.0f, 4.0f}};
	for (int i = 0; i < 4; i++)
		for (int j = 0; j < 4; j++)
			packet.matrix[i][j] = columns[i][j];
}

int main(void)
{
	REG(D_CTRL) = 1;
	mpgPacket[3] = 0x4a000000u | ((drawMicroPairs & 0xff) << 16); /* MPG at 0 */
	for (uint32_t i = 0; i < 2 * drawMicroPairs; i++)
		mpgPacket[4 + i] = drawMicro[i];
	SendToVif1(mpgPacket, 1 + (2 * drawMicroPairs + 3) / 4);
	WaitForVif1();
	BuildPacket();

	uint32_t fields = 0, drawn = 0, overran = 0, seed = 0xabcdef;
	for (;;)
	{
		while (!(REG(INTC_STAT) & VBLANK_START))
			;
		REG(INTC_STAT) = VBLANK_START;
		const uint32_t start = Count();
		GUEST_RESULTS[0] = ++fields;
		SetMatrix(fields);
		SendToVif1(&packet, sizeof(packet) / 16);
		while (Count() - start < WORK_CYCLES)
			GameTurn(&seed);
		WaitForVif1();
		if (REG(INTC_STAT) & VBLANK_START)
			GUEST_RESULTS[2] = ++overran;
		GUEST_RESULTS[1] = ++drawn;
	}
	return 0;
}

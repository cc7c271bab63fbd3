/* Fills pseudo-random input blocks and runs the multimedia instructions of MmiGuestCases.h on
   them, then the hand cases; the host test checks the results against SSE2 and the hand table. */
#include "GuestLib.h"
#include "MmiGuestCases.h"

void mmiRunSse(const void* in, void* out);
void mmiRunHand(const void* in, void* out);

static uint32_t handInputs[MMI_HAND_COUNT][MMI_INPUT_QUADS][4] __attribute__((aligned(16)));

static uint32_t randomState = 0x9e3779b9;

static uint32_t nextRandom(void)
{
	return guestRandom(&randomState);
}

/* Halfwords where saturation, sign and equality matter, or plain random bits. */
static void fillQuad(uint16_t* q, int edges)
{
	static const uint16_t edgeValues[8] = { 0x0000, 0x0001, 0x7fff, 0x8000, 0xffff, 0x7f80, 0x807f, 0xff01 };
	for (int i = 0; i < 8; i++)
		q[i] = edges ? edgeValues[nextRandom() % 8] : (uint16_t)nextRandom();
}

int main(void)
{
	uint8_t* out = (uint8_t*)GUEST_RESULTS_ADDR;
	for (int round = 0; round < MMI_GUEST_ROUNDS; round++)
	{
		uint16_t* block = (uint16_t*)out;
		for (int q = 0; q < MMI_INPUT_QUADS; q++)
			fillQuad(block + 8 * q, q < 2 && round % 3 == 1);
		/* Every fourth block has rt share lanes with rs, for equality and zero differences. */
		if (round % 4 == 3)
			for (int i = 0; i < 8; i += 1 + nextRandom() % 2)
				block[8 + i] = block[i];
		mmiRunSse(block, out + 16 * MMI_INPUT_QUADS);
		out += 16 * MMI_INPUT_QUADS + 16 * MMI_RESULT_QUADS * MMI_SSE_COUNT;
	}
	for (unsigned i = 0; i < MMI_HAND_COUNT; i++)
		memcpy(handInputs[i], mmiHandCases[i].in, sizeof(handInputs[i]));
	mmiRunHand(handInputs, out);
	return 0;
}

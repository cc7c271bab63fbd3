/* Reads one memory-card page as the IOP's card driver does: the command words in send3, the
   command bytes pushed by DMA channel 11 (one block per card command), the answers collected by
   DMA channel 12. Words 0-1 of the result buffer are the inputs (page, port); the answers land
   at ANSWERS, the registers the program saw from word 4. */
#include "IopGuestLib.h"

#define SIO2_SEND3 ((volatile uint32_t*)0x1f808200)
#define SIO2_CTRL (*(volatile uint32_t*)0x1f808268)
#define SIO2_RECV1 (*(volatile uint32_t*)0x1f80826c)
#define SIO2_RECV3 (*(volatile uint32_t*)0x1f808274)
#define DMA11_MADR (*(volatile uint32_t*)0x1f801540)
#define DMA11_BCR (*(volatile uint32_t*)0x1f801544)
#define DMA11_CHCR (*(volatile uint32_t*)0x1f801548)
#define DMA12_MADR (*(volatile uint32_t*)0x1f801550)
#define DMA12_BCR (*(volatile uint32_t*)0x1f801554)
#define DMA12_CHCR (*(volatile uint32_t*)0x1f801558)
#define DPCR2 (*(volatile uint32_t*)0x1f801570)
#define I_STAT (*(volatile uint32_t*)0x1f801070)

#define COMMANDS ((volatile uint8_t*)0x00080000)
#define ANSWERS 0x00090000
#define BLOCK 136  /* bytes per card command, a whole number of words */
#define DATA 128

static uint32_t waitIdle(volatile uint32_t* chcr)
{
	uint32_t polls = 0;
	while ((*chcr & 0x01000000) && polls < 0x100000)
		polls++;
	return polls;
}

int main(void)
{
	volatile uint32_t* results = IOP_GUEST_RESULTS;
	const uint32_t page = results[0];
	const uint32_t port = results[1];
	uint32_t i;

	/* Set the page: 81 21 and the page from its low byte; read: 81 43 n and n + 3 more. */
	for (i = 0; i < 2 * BLOCK; i++)
		COMMANDS[i] = 0;
	COMMANDS[0] = 0x81;
	COMMANDS[1] = 0x21;
	for (i = 0; i < 4; i++)
		COMMANDS[2 + i] = (uint8_t)(page >> (8 * i));
	COMMANDS[BLOCK] = 0x81;
	COMMANDS[BLOCK + 1] = 0x43;
	COMMANDS[BLOCK + 2] = DATA;

	SIO2_CTRL = 0x3bc;  /* reset the transfer */
	SIO2_SEND3[0] = (BLOCK << 8) | port;
	SIO2_SEND3[1] = (BLOCK << 8) | port;
	SIO2_SEND3[2] = 0;
	DPCR2 = (8u << 16) | (8u << 20);  /* channels 11 and 12 */

	DMA11_MADR = (uint32_t)COMMANDS;
	DMA11_BCR = (2u << 16) | (BLOCK / 4);
	DMA11_CHCR = 0x01000201;
	results[4] = waitIdle(&DMA11_CHCR);
	results[5] = DMA11_MADR;

	SIO2_CTRL = 0x3bd;  /* the answers are ready: interrupt, read from the start */
	results[6] = I_STAT & (1u << 17);
	results[7] = SIO2_RECV1;

	DMA12_MADR = ANSWERS;
	DMA12_BCR = (2u << 16) | (BLOCK / 4);
	DMA12_CHCR = 0x41000200;
	results[8] = waitIdle(&DMA12_CHCR);
	results[9] = DMA12_MADR;
	results[10] = DMA12_CHCR;
	return 0;
}

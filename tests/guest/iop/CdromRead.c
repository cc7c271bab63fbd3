/* Drives the PS1-mode CD-ROM controller as a PS1 program does: Setloc and ReadN through the
   command registers, each answer awaited on IOP interrupt line 2 and acknowledged with 7 at
   index 1; the first sector through the data port, the second by DMA channel 3. Words 0-2 of
   the result buffer are the inputs (BCD minute, second, frame), the findings follow from word 4. */
#include "IopGuestLib.h"

#define CD ((volatile uint8_t*)0x1f801800)
#define DMA3_MADR (*(volatile uint32_t*)0x1f8010b0)
#define DMA3_BCR (*(volatile uint32_t*)0x1f8010b4)
#define DMA3_CHCR (*(volatile uint32_t*)0x1f8010b8)
#define DPCR (*(volatile uint32_t*)0x1f8010f0)
#define I_STAT (*(volatile uint32_t*)0x1f801070)
#define PORT_DESTINATION ((volatile uint8_t*)0x00080000)
#define DMA_DESTINATION 0x00081000

static uint32_t waitLine2(void)
{
	uint32_t polls = 0;
	while (!(I_STAT & 4) && polls < 0x7fffffff)
		polls++;
	I_STAT = ~4u;
	return polls;
}

/* The interrupt type, then the acknowledgment. */
static uint32_t acknowledge(void)
{
	uint32_t flags;
	CD[0] = 1;
	flags = CD[3];
	CD[3] = 7;
	return flags;
}

int main(void)
{
	volatile uint32_t* results = IOP_GUEST_RESULTS;
	uint32_t i;

	CD[0] = 0;
	CD[2] = (uint8_t)results[0];
	CD[2] = (uint8_t)results[1];
	CD[2] = (uint8_t)results[2];
	CD[1] = 0x02;
	results[4] = CD[0] & 0x80;  /* busy */
	waitLine2();
	CD[0] = 1;
	results[5] = CD[1];  /* statP */
	results[6] = acknowledge();

	CD[0] = 0;
	CD[1] = 0x06;
	waitLine2();
	results[7] = acknowledge();

	results[8] = waitLine2() > 0;
	results[9] = acknowledge();
	CD[0] = 0;
	CD[3] = 0x80;
	results[10] = CD[0] & 0x40;  /* data request */
	for (i = 0; i < 2048; i++)
		PORT_DESTINATION[i] = CD[2];

	waitLine2();
	results[11] = acknowledge();
	CD[0] = 0;
	CD[3] = 0x80;
	DPCR |= 0x8000;
	DMA3_MADR = DMA_DESTINATION;
	DMA3_BCR = 512;
	DMA3_CHCR = 0x11000000;
	results[12] = DMA3_CHCR;
	return 0;
}

/* Drives the CDVD drive as the IOP's own code does: a CdRead through the N-command registers
   with the sectors arriving by DMA channel 3, the sector position registers, and sceCdReadClock
   through the S-command registers. Words 0-1 of the result buffer are the inputs (sector,
   count), the program's findings follow from word 4. */
#include "IopGuestLib.h"

#define CDVD ((volatile uint8_t*)0x1f402000)
#define DMA3_MADR (*(volatile uint32_t*)0x1f8010b0)
#define DMA3_BCR (*(volatile uint32_t*)0x1f8010b4)
#define DMA3_CHCR (*(volatile uint32_t*)0x1f8010b8)
#define I_STAT (*(volatile uint32_t*)0x1f801070)
#define DESTINATION 0x00080000

int main(void)
{
	volatile uint32_t* results = IOP_GUEST_RESULTS;
	const uint32_t sector = results[0];
	const uint32_t count = results[1];
	uint32_t polls = 0;
	uint32_t i;

	results[4] = CDVD[0x05];  /* idle */
	results[5] = CDVD[0x17];  /* no S-command result */

	DMA3_MADR = DESTINATION;
	DMA3_BCR = (count << 16) | 512;
	DMA3_CHCR = 0x41000200;
	for (i = 0; i < 4; i++)
		CDVD[0x05] = (uint8_t)(sector >> (8 * i));
	for (i = 0; i < 4; i++)
		CDVD[0x05] = (uint8_t)(count >> (8 * i));
	CDVD[0x05] = 1;  /* retries */
	CDVD[0x05] = 0;  /* spindle */
	CDVD[0x05] = 0;  /* 2048-byte sectors */
	CDVD[0x04] = 0x06;
	results[6] = CDVD[0x05];  /* busy */
	results[7] = CDVD[0x04];

	while (CDVD[0x05] != 0x4E && polls < 0x7fffffff)
		polls++;
	results[8] = polls;
	results[9] = CDVD[0x0A];
	results[10] = I_STAT & 4;
	results[11] = DMA3_MADR;
	results[12] = DMA3_CHCR;
	results[13] = (CDVD[0x0C] << 16) | (CDVD[0x0D] << 8) | CDVD[0x0E];

	CDVD[0x16] = 0x08;
	for (i = 0; i < 8; i++)
		results[16 + i] = CDVD[0x18];
	results[24] = CDVD[0x17];
	results[25] = CDVD[0x18];  /* past the result */
	return 0;
}

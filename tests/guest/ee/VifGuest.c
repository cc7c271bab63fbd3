/* Builds a VIF1 chain in RAM (a CNT tag whose block sets CL/WL and unpacks two V4-32 vectors,
   then an END tag whose block unpacks an S-32 vector and sets MARK), starts VIF1 through its
   registers, waits for the channel's D_STAT bit and reads VU1 data memory back. */
#include "GuestLib.h"

#define REG(a) (*(volatile uint32_t*)(0xa0000000u | (a)))
#define VU1_DATA ((volatile uint32_t*)0xb100c000u)

static uint32_t chain[6][4] __attribute__((aligned(16))) = {
	{3 | (1u << 28), 0, 0, 0},                       /* CNT, 3 qwords */
	{0x01000101, 0x6c02000a, 0x11110000, 0x11110001}, /* STCYCL 1/1; UNPACK V4-32 NUM 2 at 10 */
	{0x11110002, 0x11110003, 0x11110004, 0x11110005},
	{0x11110006, 0x11110007, 0x07000055, 0},          /* MARK 0x55, NOP */
	{1 | (7u << 28), 0, 0, 0},                       /* END, 1 qword */
	{0x6001000c, 0xcafef00d, 0x07000066, 0},          /* UNPACK S-32 NUM 1 at 12; MARK 0x66 */
};

int main(void)
{
	REG(0x1000e000) = 1;                              /* D_CTRL: DMAE */
	REG(0x10009030) = (uint32_t)chain & 0x1fffffff;   /* VIF1 TADR */
	REG(0x10009020) = 0;                              /* QWC */
	REG(0x10009000) = 0x105;                          /* CHCR: to VIF1, chain, STR */
	uint32_t polls = 0;
	while (!(REG(0x1000e010) & 2) && polls < 1000000)
		polls++;
	for (int i = 0; i < 8; i++)
		GUEST_RESULTS[i] = VU1_DATA[10 * 4 + i];
	for (int i = 0; i < 4; i++)
		GUEST_RESULTS[8 + i] = VU1_DATA[12 * 4 + i];
	GUEST_RESULTS[12] = REG(0x10003c30);              /* VIF1 MARK */
	GUEST_RESULTS[13] = REG(0x10009000);              /* VIF1 CHCR */
	GUEST_RESULTS[14] = REG(0x1000e010) & 2;
	return 0;
}

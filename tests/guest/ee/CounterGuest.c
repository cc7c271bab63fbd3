/* A program that never ends: a marker word, then a counter in RAM that it advances for ever,
   so that a test can tell a machine that runs from one that stands, and a restored machine
   (its counter back to the saved value) from the one it replaced. The marker is made at run
   time, so the whole word lies nowhere else in memory. */
#include "GuestLib.h"

int main(void)
{
	volatile uint32_t* words = GUEST_RESULTS;
	uint32_t high = 0x51a7;
	words[0] = (high << 16) | 0xc0de;
	words[1] = 0;
	guestPrint("counter guest: counting\n");
	for (;;)
		words[1] = words[1] + 1;
	return 0;
}

/* The program the application's boot tests boot through the test boot ROM: a table computed
   into the results, a line through the debug port, then the kit's done word. */
#include "GuestLib.h"

int main(void)
{
	uint32_t sum = 0;
	for (uint32_t i = 0; i < 64; i++)
	{
		sum += (i * i) ^ 0x5a5au;
		GUEST_RESULTS[i] = sum;
	}
	guestPrint("boot guest: table written\n");
	return 0;
}

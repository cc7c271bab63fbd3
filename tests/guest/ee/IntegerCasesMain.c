/* Runs the shared integer cases in the guest: word 0 of the result buffer is the count, the
   results follow. */
#include "GuestLib.h"
#include "IntegerCases.h"

int main(void)
{
	uint32_t* results = (uint32_t*)GUEST_RESULTS_ADDR;
	results[0] = integerCases(results + 1);
	guestPrint("integer cases done\n");
	return 0;
}

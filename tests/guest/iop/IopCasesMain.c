/* Runs the shared integer cases (IntegerCases32.c) in the guest: word 0 of the result buffer
   is the count, the results follow. */
#include "../ee/IntegerCases.h"
#include "IopGuestLib.h"

int main(void)
{
	uint32_t* results = (uint32_t*)IOP_GUEST_RESULTS_ADDR;
	results[0] = integerCases(results + 1);
	return 0;
}

/* Runs the shared IOP integer cases in the guest: word 0 of the result buffer is the count,
   the results follow. */
#include "IopCases.h"
#include "IopGuestLib.h"

int main(void)
{
	uint32_t* results = (uint32_t*)IOP_GUEST_RESULTS_ADDR;
	results[0] = iopCases(results + 1);
	return 0;
}

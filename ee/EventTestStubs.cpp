// Stand-in for the EE event test until the event test itself exists; delete with it. The test only
// counts its calls, so guest code runs without timers, interrupts or DMA events.
#include "EventTest.h"
#include "EventTestStubs.h"

u32 eeNextEventCycle = 0;
s32 iopPendingEeCycles = 0;
u32 iopLastSyncEeCycle = 0;
u32 eeEventTestCalls = 0;

void eeEventTest()
{
	eeEventTestCalls++;
}

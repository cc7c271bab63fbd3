// The scheduling rule of the EE event test: units arm their event bit and may only bring the
// next event test forward; the event test itself recomputes eeNextEventCycle from scratch.
#include "EventSchedule.h"
#include "EventTest.h"
#include "R5900.h"

#include "System/EmuConfig.h"
#include "Utilities/Console.h"

bool eeInEventTest = false;

namespace
{
// An event this close ends the IOP slice in progress rather than waiting for it to run out.
const s32 IOP_SLICE_BREAK_DELAY = 28;
const s32 EE_TIMING_HACK_DELAY = 8;
}

void eeSetNextEvent(u32 start, s32 delta)
{
	if (static_cast<s32>(eeNextEventCycle - start) > delta)
		eeNextEventCycle = start + delta;
}

void eeScheduleEvent(u32 n, s32 delay, bool warnTwice)
{
	if (warnTwice && (eeRegs.pendingEvents & (1u << n)))
		DevelWarning("***** EE > Twice-thrown int on IRQ %d", static_cast<int>(n));
	if (emuConfig.gamefixes.Get(Gamefix_EETiming))
		delay = EE_TIMING_HACK_DELAY;
	eeRegs.pendingEvents |= 1u << n;
	eeRegs.eventStart[n] = eeRegs.cycle;
	eeRegs.eventDelta[n] = static_cast<u32>(delay);
	if (delay <= IOP_SLICE_BREAK_DELAY && iopCycleBudget > 0)
	{
		iopCycleBudgetBreak += iopCycleBudget;
		iopCycleBudget = 0;
	}
	eeSetNextEvent(eeRegs.cycle, delay);
}

void eeCancelEvent(u32 n)
{
	eeRegs.pendingEvents &= ~(1u << n);
}

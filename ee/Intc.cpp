// The EE interrupt controller and the DMAC interrupt test: both reach the R5900 through COP0
// Status, and both only bring the event test forward; the event test takes the exception.
#include "Intc.h"
#include "EventSchedule.h"
#include "EventTest.h"
#include "Hw.h"
#include "InterpCore.h"
#include "R5900.h"

namespace
{
const u32 DMAC_STAT_BUS_ERROR = 1u << 15;
// A raised interrupt is entered at the event test this many cycles ahead at the latest.
const s32 INTERRUPT_DELAY = 4;

bool statusAdmits(u32 imBit)
{
	const u32 status = eeRegs.cop0[Cop0Status];
	const u32 needed = imBit | STATUS_EIE | STATUS_IE;
	return (status & needed) == needed && !(status & (STATUS_EXL | STATUS_ERL));
}

// Inside the event test an IOP slice may be running: it must end now, not at its budget's end.
void signalInterrupt()
{
	eeSetNextEvent(eeRegs.cycle, INTERRUPT_DELAY);
	if (eeInEventTest && iopCycleBudget > 0)
	{
		iopCycleBudgetBreak += iopCycleBudget;
		iopCycleBudget = 0;
	}
}

void intcTest()
{
	if (statusAdmits(STATUS_IM_INTC) && (eeHwRegs.Word(HW_INTC_STAT) & eeHwRegs.Word(HW_INTC_MASK)))
		signalInterrupt();
}
} // namespace

void eeIntcRaise(u32 line)
{
	eeHwRegs.Word(HW_INTC_STAT) |= 1u << line;
	if (eeHwRegs.Word(HW_INTC_MASK) & (1u << line))
		intcTest();
}

void eeDmacTestInterrupt()
{
	const u32 stat = eeHwRegs.Word(HW_D_STAT);
	if (!statusAdmits(STATUS_IM_DMAC))
		return;
	if (((stat >> 16) & stat & 0xffff) || (stat & DMAC_STAT_BUS_ERROR))
		signalInterrupt();
}

void intcWriteStat(u32 value)
{
	eeHwRegs.Word(HW_INTC_STAT) &= ~value;
}

void intcWriteMask(u32 value)
{
	eeHwRegs.Word(HW_INTC_MASK) ^= value & 0xffff;
	intcTest();
}

// The EE's interrupt inputs: the INTC lines (R5900 interrupt 0, Status bit 10) and the DMAC's
// interrupt (interrupt 1, Status bit 11). Units raise them here; the event test enters them.
#pragma once

#include "Utilities/Types.h"

static const u32 HW_INTC_STAT = 0x1000f000;
static const u32 HW_INTC_MASK = 0x1000f010;

// INTC lines raised in the system.
enum EeIntcLine : u32
{
	EeIntcGs = 0,
	EeIntcSbus = 1,
	EeIntcVblankStart = 2,
	EeIntcVblankEnd = 3,
	EeIntcVif0 = 4,
	EeIntcVif1 = 5,
	EeIntcVu0 = 6,
	EeIntcVu1 = 7,
	EeIntcIpu = 8,
	EeIntcTimer0 = 9,
	EeIntcTimer1 = 10,
	EeIntcTimer2 = 11,
	EeIntcTimer3 = 12,
};

// Sets INTC_STAT bit n and, when the line is enabled and Status lets it in, brings the event
// test forward so that the interrupt is taken within 4 cycles.
extern void eeIntcRaise(u32 line);
// The same for the DMAC: a channel status bit with its mask bit set, or the bus error.
extern void eeDmacTestInterrupt();

// Guest writes of INTC_STAT (write one to clear) and INTC_MASK (write one to toggle).
extern void intcWriteStat(u32 value);
extern void intcWriteMask(u32 value);

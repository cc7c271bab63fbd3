// The IOP's time: the interrupt test, the event scheduler and the event test, and the slice
// words shared with the EE event test, which grants the IOP its slices (one IOP cycle for eight
// EE cycles). Devices schedule their completions here; the engines and the EE run the test.
#include "R3000.h"
#include "IopCounters.h"
#include "IopDma.h"
#include "Sio2.h"
#include "cdvd/Cdrom.h"
#include "cdvd/CdvdDrive.h"
#include "IopHw.h"

#include "ee/EventSchedule.h"
#include "ee/EventTest.h"
#include "ee/R5900.h"
#include "Utilities/Console.h"

u32 iopNextEventCycle = 0;
bool iopInEventTest = false;
s32 iopCycleBudget = -1;
s32 iopCycleBudgetBreak = 0;
bool iopEventRequest = false;

s64 iopNextEventEeDistance()
{
	return 8 * static_cast<s64>(static_cast<s32>(iopNextEventCycle - iopRegs.cycle));
}

// The distance comes in 64 bits: eight times an IOP distance near 2^31 (no counter running) does
// not fit in 32, and a wrapped product would put the EE's next event in the past.
void iopLowerEeNextEvent(s64 eeCycles)
{
	if (eeCycles < 0)
		eeCycles = 0;
	if (eeCycles > 0x7fffffff)
		return;
	eeSetNextEvent(eeRegs.cycle, static_cast<s32>(eeCycles));
}

static void iopLowerNextEvent(u32 start, s32 delta)
{
	if (static_cast<s32>(iopNextEventCycle - start) > delta)
		iopNextEventCycle = start + delta;
}

static bool iopInterruptPending()
{
	return iopHwLoad<u32>(IOP_HW_I_CTRL) != 0
		&& (iopHwLoad<u32>(IOP_HW_I_STAT) & iopHwLoad<u32>(IOP_HW_I_MASK)) != 0;
}

void iopTestIntc()
{
	if (!iopInterruptPending())
		return;
	if (!eeInEventTest)
	{
		// The IOP is stopped or driven from EE code: the EE comes back within 16 cycles and
		// runs it.
		iopLowerEeNextEvent(16);
		iopEventRequest = true;
		return;
	}
	if (!iopInEventTest)
		iopLowerNextEvent(iopRegs.cycle, 2);
}

void iopScheduleEvent(IopEventId id, s32 iopCycles)
{
	const u32 bit = 1u << id;
	if (iopRegs.pendingEvents & bit)
		DevelWarning("***** IOP > Twice-thrown int on IRQ %d", static_cast<int>(id));

	iopRegs.pendingEvents |= bit;
	iopRegs.eventStart[id] = iopRegs.cycle;
	iopRegs.eventDelta[id] = static_cast<u32>(iopCycles);
	iopLowerNextEvent(iopRegs.cycle, iopCycles);

	// Outside a slice with time left, bring the EE's next event test to the EE time at which
	// the IOP's next event falls due.
	if (iopCycleBudget < 0)
		iopLowerEeNextEvent(iopNextEventEeDistance());
}

// The SIF DMA completions: the channel is no longer busy, and its interrupt is raised.
static void iopSif0Done()
{
	iopHwStore<u32>(IOP_HW_SIF0_CHCR, iopHwLoad<u32>(IOP_HW_SIF0_CHCR) & ~IOP_DMA_CHCR_BUSY);
	psxDmaIrqRaise2(2);
}

static void iopSif1Done()
{
	iopHwStore<u32>(IOP_HW_SIF1_CHCR, iopHwLoad<u32>(IOP_HW_SIF1_CHCR) & ~IOP_DMA_CHCR_BUSY);
	psxDmaIrqRaise2(3);
}

namespace
{
	struct IopEventHandler
	{
		IopEventId id;
		void (*handler)();
	};

	// In the order the hardware's events are checked.
	const IopEventHandler iopEventHandlers[] = {
		{IopEvent_Sif0, iopSif0Done},
		{IopEvent_Sif1, iopSif1Done},
		{IopEvent_CdvdRead, cdvdReadInterrupt},
		{IopEvent_CdvdAction, cdvdActionInterrupt},
		{IopEvent_Sio2In, sio2Dma11Done},
		{IopEvent_Sio2Out, sio2Dma12Done},
		{IopEvent_CdromCmd, cdromCommandIrq},
		{IopEvent_CdromRead, cdromReadIrq},
		{IopEvent_Dev9, psxDev9Interrupt},
		{IopEvent_Usb, psxUsbInterrupt},
	};

	struct InEventTestScope
	{
		InEventTestScope() { iopInEventTest = true; }
		~InEventTestScope() { iopInEventTest = false; }
	};
}

static void iopRunDueEvents()
{
	InEventTestScope scope;
	for (const IopEventHandler& event : iopEventHandlers)
	{
		const u32 bit = 1u << event.id;
		if (!(iopRegs.pendingEvents & bit))
			continue;
		const u32 start = iopRegs.eventStart[event.id];
		const s32 delta = static_cast<s32>(iopRegs.eventDelta[event.id]);
		if (static_cast<s32>(iopRegs.cycle - start) >= delta)
		{
			iopRegs.pendingEvents &= ~bit;
			event.handler();
		}
		else
			iopLowerNextEvent(start, delta);
	}
}

void iopEventTest()
{
	if (static_cast<s32>(iopRegs.cycle - iopCounterLastUpdate) >= iopCounterNextDelta)
	{
		psxCounterUpdate();
		iopEventRequest = true;
	}
	else
		// May raise iopNextEventCycle; the device events below can only lower it again.
		iopNextEventCycle = iopCounterLastUpdate + iopCounterNextDelta;

	if (iopRegs.pendingEvents)
		iopRunDueEvents();

	// An unsigned comparison, not a test of single bits: mask bit 10 needs IEc, mask bits 11-15
	// take the interrupt even with IEc clear, and bits 8-9 never do.
	if (iopInterruptPending() && (iopRegs.cop0[IopCop0Status] & 0xfe01) >= 0x401)
	{
		psxRaiseException(IOP_EXC_INTERRUPT, false);
		iopEventRequest = true;
	}
}

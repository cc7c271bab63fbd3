// The EE event test: the one place on the core thread where time-driven work happens. The
// engines call it from branches (interpreter) or when cycle reaches eeNextEventCycle; it enters
// interrupts, advances the timers and the video timing, runs due DMA events, the IOP and VU0,
// and computes when it must run next.
#include "EventTest.h"
#include "Counters.h"
#include "Dmac.h"
#include "EventSchedule.h"
#include "Hw.h"
#include "Intc.h"
#include "InterpCop0.h"
#include "InterpCore.h"
#include "R5900.h"

#include "iop/R3000.h"
#include "Utilities/Console.h"
#include "vu/VuCpuProvider.h"

u32 eeNextEventCycle = 0;
s32 iopPendingEeCycles = 0;
u32 iopLastSyncEeCycle = 0;

namespace
{
const u32 CAUSE_INTC = 0x400;
const u32 CAUSE_DMAC = 0x800;
const u32 CAUSE_COP0_TIMER = 0x8000;
const u32 INTC_SBUS = 1u << EeIntcSbus;
const u32 D_CTRL_DMAE = 1u << 0;
const u32 D_STAT_BUS_ERROR = 1u << 15;
const u32 D_ENABLER_SUSPEND = 1u << 16;
// The longest stretch of guest code between two event tests.
const s32 MAX_EVENT_DISTANCE = 3072;
// The COP0 timer matches within this many Count ticks after Compare.
const u32 COP0_TIMER_WINDOW = 1000;
// An IOP this far behind brings the next test this close.
const s32 IOP_FAR_BEHIND = 192;
const s32 IOP_CATCH_UP_DISTANCE = 48;

struct EeEventHandler
{
	u32 bit;
	void (*run)();
};

// The order in which due events run: the frequent channels, then the rest when any is pending.
const EeEventHandler frequentEvents[] = {
	{EeEventVif1, vif1EventHandler},
	{EeEventGif, gifDmaEventHandler},
	{EeEventSif0, sif0DmaEventHandler},
	{EeEventSif1, sif1DmaEventHandler},
};
const EeEventHandler rareEvents[] = {
	{EeEventVif0, vif0EventHandler},
	{EeEventFromIpu, ipu0DmaEventHandler},
	{EeEventToIpu, ipu1DmaEventHandler},
	{EeEventFromSpr, spr0EventHandler},
	{EeEventToSpr, spr1EventHandler},
	{EeEventVif1Mfifo, vif1MfifoEventHandler},
	{EeEventGifMfifo, gifMfifoEventHandler},
};
u32 rareEventMask()
{
	u32 mask = 0;
	for (const EeEventHandler& e : rareEvents)
		mask |= 1u << e.bit;
	return mask;
}
const u32 RARE_EVENT_MASK = rareEventMask();

// Interrupts enter only with IE and EIE set and no exception level active.
bool interruptsAdmitted()
{
	const u32 status = eeRegs.cop0[Cop0Status];
	return (status & (STATUS_IE | STATUS_EIE)) == (STATUS_IE | STATUS_EIE) && !(status & (STATUS_EXL | STATUS_ERL));
}

// The interrupt vector: the common exception entry (EPC, BD, EXL) with the interrupt's offset.
void enterInterrupt(u32 cause)
{
	eeExceptionEntry(cause, eeRegs.pc);
	eeRegs.pc = (eeRegs.cop0[Cop0Status] & STATUS_BEV) ? 0xbfc00400 : 0x80000200;
}

void testInterrupts()
{
	u32 cause = 0;
	const u32 intcStat = eeHwRegs.Word(HW_INTC_STAT);
	if (intcStat && (intcStat & eeHwRegs.Word(HW_INTC_MASK)))
	{
		// The SBUS line latches the count of timers 0 and 1.
		if (intcStat & INTC_SBUS)
		{
			eeCounters[0].hold = eeCounterCurrent(0);
			eeCounters[1].hold = eeCounterCurrent(1);
		}
		cause |= CAUSE_INTC;
	}
	const u32 dStat = eeHwRegs.Word(HW_D_STAT);
	if ((((dStat >> 16) & dStat & 0xffff) || (dStat & D_STAT_BUS_ERROR)) && (eeHwRegs.Word(HW_D_CTRL) & D_CTRL_DMAE)
		&& ((eeHwRegs.Word(HW_D_ENABLER) >> 16) & 0xff) != 1)
		cause |= CAUSE_DMAC;
	if ((cause & eeRegs.cop0[Cop0Status]) && interruptsAdmitted())
		enterInterrupt(cause);
}

// Count always advances; the interrupt itself only enters where an INTC interrupt could.
void testCop0Timer()
{
	u32* cop0 = eeRegs.cop0;
	cop0[Cop0Count] += eeRegs.cycle - eeCountLastCycle;
	eeCountLastCycle = eeRegs.cycle;
	if (!(cop0[Cop0Status] & STATUS_IM_COP0_TIMER) || cop0[Cop0Count] - cop0[Cop0Compare] >= COP0_TIMER_WINDOW
		|| !interruptsAdmitted())
		return;
	ConsoleWriteLineColored(MainConsole, 4, "timr intr: %x, %x", cop0[Cop0Count], cop0[Cop0Compare]);
	enterInterrupt(CAUSE_COP0_TIMER);
}

void runEvent(const EeEventHandler& e)
{
	const u32 bit = 1u << e.bit;
	if (!(eeRegs.pendingEvents & bit))
		return;
	if (static_cast<s32>(eeRegs.cycle - eeRegs.eventStart[e.bit]) >= static_cast<s32>(eeRegs.eventDelta[e.bit]))
	{
		eeRegs.pendingEvents &= ~bit;
		e.run();
	}
	else
		eeSetNextEvent(eeRegs.eventStart[e.bit], static_cast<s32>(eeRegs.eventDelta[e.bit]));
}

// While the DMAC is off or suspended due events wait, and do not bring the next test forward.
void runDmaEvents()
{
	if (!(eeHwRegs.Word(HW_D_CTRL) & D_CTRL_DMAE) || (eeHwRegs.Word(HW_D_ENABLER) & D_ENABLER_SUSPEND))
		return;
	for (const EeEventHandler& e : frequentEvents)
		runEvent(e);
	if (!(eeRegs.pendingEvents & RARE_EVENT_MASK))
		return;
	for (const EeEventHandler& e : rareEvents)
		runEvent(e);
}

void runIop()
{
	iopPendingEeCycles += static_cast<s32>(eeRegs.cycle - iopLastSyncEeCycle);
	iopLastSyncEeCycle = eeRegs.cycle;
	if (iopPendingEeCycles > 0)
		iopEventRequest = true;
	iopEventTest();
	if (iopEventRequest)
	{
		iopPendingEeCycles = iopActiveCpu->runBlock(iopPendingEeCycles);
		iopEventRequest = false;
	}
}

void scheduleNextEvent()
{
	if (iopPendingEeCycles > IOP_FAR_BEHIND)
		eeSetNextEvent(eeRegs.cycle, IOP_CATCH_UP_DISTANCE);
	// In 64 bits: an idle IOP's next event is ~2^31 IOP cycles away, eight times that EE cycles.
	iopLowerEeNextEvent(iopNextEventEeDistance() - iopPendingEeCycles);
	eeSetNextEvent(eeHsyncPhase.start, static_cast<s32>(eeHsyncPhase.length));
	eeSetNextEvent(eeCountersBaseCycle, eeCountersNextDelta);
}

// Also when a step throws (the core thread's stop request from the vsync start).
struct EventTestScope
{
	EventTestScope() { eeInEventTest = true; }
	~EventTestScope() { eeInEventTest = false; }
	EventTestScope(const EventTestScope&) = delete;
	EventTestScope& operator=(const EventTestScope&) = delete;
};
} // namespace

void eeEventTest()
{
	EventTestScope scope;
	eeNextEventCycle = eeRegs.cycle + MAX_EVENT_DISTANCE;
	testInterrupts();
	if (static_cast<s32>(eeRegs.cycle - eeCountersBaseCycle) >= eeCountersNextDelta)
	{
		eeCountersUpdate();
		cop0UpdatePerfCounters();
	}
	eeHsyncStep();
	testCop0Timer();
	runDmaEvents();
	runIop();
	if (vu0ActiveCpu)
		vu0ActiveCpu->SyncRun(false);
	scheduleNextEvent();
}

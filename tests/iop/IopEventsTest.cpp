// The IOP event scheduler and event test: restarts, due times, the EE's next event while no
// slice runs, the handlers' order and the counters' step, each from a start cycle far from the
// wrap and from one just before it.
#include "iop/IopCounters.h"
#include "iop/IopDma.h"
#include "iop/IopHw.h"
#include "iop/IopPluginCallbacks.h"
#include "iop/R3000.h"

#include "ConsoleCapture.h"
#include "ee/EventTest.h"
#include "ee/R5900.h"
#include "Utilities/Console.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
	const u32 SIF_BUSY = 1u << 24;
	const u32 DMA11_CHCR = 0x1f801548;
	const u32 DMA12_CHCR = 0x1f801558;

	class IopEventsTest : public testing::TestWithParam<u32>
	{
	protected:
		void SetUp() override
		{
			psxCpuReset();
			// The SIO2 input channel busy: its completion handler shows that it ran by clearing it.
			iopHwStore<u32>(DMA11_CHCR, 0x01000201);
			eeInEventTest = false;
			iopEventRequest = false;
			iopRegs.cycle = GetParam();
			eeRegs.cycle = GetParam() + 3;
			eeNextEventCycle = eeRegs.cycle + 100000;
			// No counter runs.
			iopCounterLastUpdate = iopRegs.cycle;
			iopCounterNextDelta = 0x7fffffff;
			iopNextEventCycle = iopRegs.cycle + 0x7fffffff;
		}

		void TearDown() override
		{
			DevelLogEnabled = false;
		}

		static void Advance(u32 iopCycles) { iopRegs.cycle += iopCycles; }
		static bool Pending(IopEventId id) { return (iopRegs.pendingEvents >> id) & 1; }
		static bool Sio2InHandled() { return !(iopHwLoad<u32>(DMA11_CHCR) & SIF_BUSY); }
	};

	std::vector<std::string> sifBusyAtCall;

	// At the last handler: whether the SIF and SIO2 channels' earlier handlers have run.
	void recordSifBusy(const char* name)
	{
		const bool busy = (iopHwLoad<u32>(IOP_HW_SIF0_CHCR) | iopHwLoad<u32>(IOP_HW_SIF1_CHCR)) & SIF_BUSY;
		const bool sio2Busy = (iopHwLoad<u32>(DMA11_CHCR) | iopHwLoad<u32>(DMA12_CHCR)) & SIF_BUSY;
		sifBusyAtCall.push_back(std::string(name) + (busy ? " sif busy" : " sif done") +
			(sio2Busy ? " sio2 busy" : " sio2 done"));
	}

	int PS2E_CALLBACK usbHandlerRecordingSifBusy()
	{
		recordSifBusy("psxUsbInterrupt");
		return 0;
	}
}

TEST_P(IopEventsTest, ReschedulingRestartsTheEventAndWarnsWhenDevelIsOn)
{
	ConsoleCapture console;
	DevelLogEnabled = true;
	iopScheduleEvent(IopEvent_Sio2In, 50);
	Advance(30);
	iopScheduleEvent(IopEvent_Sio2In, 50);
	EXPECT_EQ(1, console.Count("***** IOP > Twice-thrown int on IRQ 11"));
	EXPECT_EQ(iopRegs.cycle, iopRegs.eventStart[IopEvent_Sio2In]);
	EXPECT_EQ(50u, iopRegs.eventDelta[IopEvent_Sio2In]);

	// Due 50 cycles after the restart, not after the first scheduling.
	Advance(49);
	iopEventTest();
	EXPECT_FALSE(Sio2InHandled());
	Advance(1);
	iopEventTest();
	EXPECT_TRUE(Sio2InHandled());
	EXPECT_FALSE(Pending(IopEvent_Sio2In));

	DevelLogEnabled = false;
	console.Clear();
	iopScheduleEvent(IopEvent_Dev9, 10);
	iopScheduleEvent(IopEvent_Dev9, 10);
	EXPECT_EQ(0, console.Count("Twice-thrown"));
}

TEST_P(IopEventsTest, AnEventOfDeltaZeroIsHandledByTheNextTest)
{
	iopScheduleEvent(IopEvent_Usb, 0);
	EXPECT_EQ(iopRegs.cycle, iopNextEventCycle);
	iopEventTest();
	EXPECT_TRUE(iopHwLoad<u32>(IOP_HW_I_STAT) & (1u << 22)) << "the USB interrupt without a handler";
	EXPECT_EQ(0u, iopRegs.pendingEvents);
}

TEST_P(IopEventsTest, SchedulingOutsideASliceBringsTheEeEventToTheIopEvent)
{
	struct Case
	{
		const char* name;
		s32 budget;
		s32 iopNextIn;    // IOP cycles from now to the IOP's next event before scheduling
		s32 eeNextIn;     // EE cycles from now to the EE's next event before scheduling
		s32 iopCycles;    // the new event's delay
		s32 eeNextOut;
	};
	const Case cases[] = {
		{"100 IOP cycles with no slice running", -1, 0x7fffffff, 100000, 100, 800},
		{"an earlier EE event stays", -1, 0x7fffffff, 500, 100, 500},
		{"an earlier IOP event sets the distance", -1, 40, 100000, 100, 320},
		{"inside a slice with time left", 64, 0x7fffffff, 100000, 100, 100000},
		{"a slice used up to zero still counts as inside", 0, 0x7fffffff, 100000, 100, 100000},
		// 8 x 0x7fffffff does not fit in 32 bits; the EE's event must not move into the past.
		{"no counter running and a far event", -1, 0x7fffffff, 5000, 0x7fffffff, 5000},
		{"an overdue IOP event makes the EE event due now", -1, -10, 5000, 1000, 0},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.name);
		iopRegs.pendingEvents = 0;
		iopCycleBudget = c.budget;
		iopNextEventCycle = iopRegs.cycle + c.iopNextIn;
		eeNextEventCycle = eeRegs.cycle + c.eeNextIn;
		iopScheduleEvent(IopEvent_CdvdAction, c.iopCycles);
		EXPECT_EQ(eeRegs.cycle + c.eeNextOut, eeNextEventCycle);
	}
}

TEST_P(IopEventsTest, DueEventsRunInTheHardwareOrderAndTheRestLowerTheNextEvent)
{
	const IopEventId scheduleOrder[] = {IopEvent_Usb, IopEvent_Dev9, IopEvent_Sio2Out, IopEvent_Sio2In, IopEvent_Sif1, IopEvent_Sif0};
	for (IopEventId id : scheduleOrder)
		iopScheduleEvent(id, 10);
	iopHwStore<u32>(IOP_HW_SIF0_CHCR, 0x01000201);
	iopHwStore<u32>(IOP_HW_SIF1_CHCR, 0x01000201);
	iopHwStore<u32>(DMA12_CHCR, 0x41000200);
	// A later one stays pending and is what the IOP waits for next.
	iopScheduleEvent(IopEvent_Dev9, 25);
	sifBusyAtCall.clear();
	usbIrqHandler = usbHandlerRecordingSifBusy;

	Advance(10);
	iopEventTest();
	usbIrqHandler = nullptr;

	const std::vector<std::string> expected = {"psxUsbInterrupt sif done sio2 done"};
	EXPECT_EQ(expected, sifBusyAtCall);
	EXPECT_EQ(0x00000201u, iopHwLoad<u32>(IOP_HW_SIF0_CHCR));
	EXPECT_EQ(0x00000201u, iopHwLoad<u32>(IOP_HW_SIF1_CHCR));
	EXPECT_EQ(1u << IopEvent_Dev9, iopRegs.pendingEvents);
	EXPECT_EQ(iopRegs.cycle + 15, iopNextEventCycle);
	EXPECT_FALSE(iopInEventTest);
}

TEST_P(IopEventsTest, SifCompletionsRaiseTheirDmaInterrupts)
{
	iopHwStore<u32>(IOP_HW_DICR2, 0x000c0000);  // channels 9 and 10 enabled
	iopScheduleEvent(IopEvent_Sif0, 4);
	iopScheduleEvent(IopEvent_Sif1, 8);
	Advance(4);
	iopEventTest();
	EXPECT_EQ(0x040c0000u, iopHwLoad<u32>(IOP_HW_DICR2));
	EXPECT_EQ(0x00040000u, iopRegs.cop0[IopCop0Cause]);
	Advance(4);
	iopEventTest();
	EXPECT_EQ(0x0c0c0000u, iopHwLoad<u32>(IOP_HW_DICR2));
	EXPECT_EQ(0x000c0000u, iopRegs.cop0[IopCop0Cause]);
	EXPECT_EQ(0x8u, iopHwLoad<u32>(IOP_HW_I_STAT));
}

TEST_P(IopEventsTest, CountersRunWhenDueAndOtherwiseSetTheNextEvent)
{
	// Not due: the counters' next event is taken, even when it is later than the current one.
	iopCounterNextDelta = 300;
	Advance(299);
	iopNextEventCycle = iopRegs.cycle;
	iopEventTest();
	EXPECT_TRUE(Sio2InHandled() == false && iopRegs.pendingEvents == 0) << "no device event ran";
	EXPECT_FALSE(iopEventRequest);
	EXPECT_EQ(iopCounterLastUpdate + 300, iopNextEventCycle);

	Advance(1);
	iopEventTest();
	EXPECT_EQ(iopRegs.cycle, iopCounterLastUpdate) << "the counters were updated";
	EXPECT_TRUE(iopEventRequest);
}

TEST_P(IopEventsTest, AnEventAcrossTheCycleWrapIsDueOnTime)
{
	iopScheduleEvent(IopEvent_Sio2In, 0x20);
	EXPECT_EQ(iopRegs.cycle + 0x20, iopNextEventCycle);
	Advance(0x1f);
	iopEventTest();
	EXPECT_FALSE(Sio2InHandled());
	EXPECT_EQ(iopRegs.cycle + 1, iopNextEventCycle);
	Advance(1);
	iopEventTest();
	EXPECT_TRUE(Sio2InHandled());
}

// 0xfffffff0: every distance above crosses the 32-bit wrap of both cycle counters.
INSTANTIATE_TEST_SUITE_P(StartCycles, IopEventsTest, testing::Values(0x100u, 0xfffffff0u));

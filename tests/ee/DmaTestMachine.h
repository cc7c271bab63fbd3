// The machine of the DMA channel tests: the hardware reset with the DMAC running, host views of
// RAM and the scratchpad, and a loop that runs a channel's event handler as the event test
// would, one event at a time, until the channel clears STR.
#pragma once

#include "GsTestMachine.h"

#include "ee/Dma.h"
#include "ee/EventSchedule.h"
#include "ee/Memory.h"

#include <functional>

class DmaTestMachine : public GsTestMachine
{
protected:
	void SetUp() override
	{
		GsTestMachine::SetUp();
		Reg(HW_D_CTRL) = 1;
		eeRegs.pendingEvents = 0;
	}

	static u8* Ram(u32 addr) { return eeMemory + EEMEM_RAM + addr; }
	static u8* Spr(u32 offset) { return eeMemory + EEMEM_SCRATCHPAD + offset; }
	static DmaChannelRegs& Channel(u32 channel) { return dmaChannel(channel); }

	// Distinct words for qword n of a test pattern.
	static void FillQwords(u8* dest, u32 first, u32 count)
	{
		for (u32 n = 0; n < count; ++n)
		{
			const u32 words[4] = {first + n, (first + n) * 3, (first + n) * 5, ~(first + n)};
			std::memcpy(dest + n * 16, words, 16);
		}
	}

	static void PutTag(u8* dest, u32 id, u32 qwc, u32 addr, bool irq = false, u32 extra = 0x1234)
	{
		const u32 words[4] = {qwc | (id << 28) | (irq ? 0x80000000u : 0), addr, extra, ~extra};
		std::memcpy(dest, words, 16);
	}

	static bool Pending(u32 bit) { return (eeRegs.pendingEvents >> bit) & 1; }
	static u32 Delay(u32 bit) { return eeRegs.eventDelta[bit]; }
	static u32 NextEventDistance() { return eeNextEventCycle - eeRegs.cycle; }

	// Runs the handler for each event the channel schedules (at most limit times); returns the
	// number of events run. The channel has finished when STR is clear.
	static int RunEvents(u32 bit, const std::function<void()>& handler, int limit = 64)
	{
		int events = 0;
		while (Pending(bit) && events < limit)
		{
			eeRegs.pendingEvents &= ~(1u << bit);
			handler();
			++events;
		}
		return events;
	}
};

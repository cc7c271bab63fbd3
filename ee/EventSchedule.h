// The scheduling rule that every EE unit uses to ask for the event test: one event bit per DMA
// channel (and the two MFIFO drains), each with a start cycle and a delay in eeRegs.
#pragma once

#include "Utilities/Types.h"

// Event bits; a channel's bit is its DMA channel number. Bit 7 (SIF2) is never scheduled.
enum EeEventId : u32
{
	EeEventVif0 = 0,
	EeEventVif1 = 1,
	EeEventGif = 2,
	EeEventFromIpu = 3,
	EeEventToIpu = 4,
	EeEventSif0 = 5,
	EeEventSif1 = 6,
	EeEventFromSpr = 8,
	EeEventToSpr = 9,
	EeEventVif1Mfifo = 10,
	EeEventGifMfifo = 11,
};

// What the event test runs when an event bit is due.
extern void vif0EventHandler();
extern void vif1EventHandler();
extern void gifDmaEventHandler();
extern void ipu0DmaEventHandler();
extern void ipu1DmaEventHandler();
extern void sif0DmaEventHandler();
extern void sif1DmaEventHandler();
extern void spr0EventHandler();
extern void spr1EventHandler();
extern void vif1MfifoEventHandler();
extern void gifMfifoEventHandler();

// Lowers eeNextEventCycle to start + delta when that lies sooner; never raises it.
extern void eeSetNextEvent(u32 start, s32 delta);
// Arms event n for cycle + delay (8 with the EETimingHack game fix). A short delay ends the
// IOP's current slice so that the EE is back in time. warnTwice: warn (Devel) when bit n was
// already pending.
extern void eeScheduleEvent(u32 n, s32 delay, bool warnTwice = true);
// Forgets event n without running it.
extern void eeCancelEvent(u32 n);

// The IOP DMA channels the IOP core serves itself (see IopDma.cpp): the channel starts the
// hardware registers call, the SIF transfer loops both sides run, and the DEV9 and USB interrupt
// events the plug-ins schedule.
#pragma once

#include "Utilities/Types.h"

// Channel starts on a CHCR write with the busy bit, from the channel's registers.
extern void psxDmaSpu2Core0Start(u32 chcr, u32 madr, u32 bcr);  // channel 4
extern void psxDmaSpu2Core1Start(u32 chcr, u32 madr, u32 bcr);  // channel 7
extern void psxDmaOtcStart(u32 bcr, u32 madr, u32 chcr);        // channel 6
extern void psxDmaDev9Start(u32 bcr, u32 madr, u32 chcr);       // channel 8

// The IOP side's SIF0 and SIF1 transfer loops; the EE side runs them when it starts its
// channel while the IOP side is already busy.
extern void sif0Transfer();
extern void sif1Transfer();

// Event handlers.
extern void psxDev9Interrupt();  // IopEvent_Dev9
extern void psxUsbInterrupt();   // IopEvent_Usb

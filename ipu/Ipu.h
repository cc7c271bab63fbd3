// What the EE hardware side uses of the IPU: its register page at 0x10002000, the starts of
// the fromIPU and toIPU channels and the resets. The FIFO port handlers are declared with the
// other hardware pages (ee/Hw.h).
#pragma once

#include "Utilities/Types.h"

extern u32 ipuRegisterRead32(u32 addr);
extern void ipuRegisterRead64(u32 addr, u64* dest);
extern void ipuRegisterWrite32(u32 addr, u32 value);
extern void ipuRegisterWrite64(u32 addr, u64 value);

// Channel starts after CHCR got STR with the DMAC running, or when a queued start is released.
extern void ipu0DmaStart();
extern void ipu1DmaStart();

extern void ipuResetState();
// The hardware reset's state of both IPU channels: toIPU with no block pending, normal mode and
// its end flag set; fromIPU without stall flags.
extern void ipuDmaStateReset();

// What the EE hardware side uses of the two VIF units: their register writes, channel starts
// and resets. The FIFO ports' handlers are declared with the other hardware pages (ee/Hw.h).
#pragma once

#include "Utilities/Types.h"

// A guest write to a VIF0 (0x10003800-0x10003bff) or VIF1 (0x10003c00-0x10003fff) register;
// narrow writes arrive merged into the register's current word.
extern void vif0RegisterWrite(u32 addr, u32 value);
extern void vif1RegisterWrite(u32 addr, u32 value);

// Channel starts after CHCR got STR with the DMAC running, or when a queued start is released.
extern void vif0DmaStart();
extern void vif1DmaStart();

extern void vif0ResetState();
extern void vif1ResetState();
// Builds the unpack routines once per process.
extern void nVifGenerateUnpackRoutines();

// 1 while VIF1 masks path 3 through MSKPATH3; read by the GIF tag parser and the GIF DMA.
extern u32 vif1Path3MaskFlag;

// The IPU command processor as the registers, FIFO ports and DMA channels drive it.
#pragma once

#include "Utilities/Types.h"

// The CMD write: starts the command the word gives.
extern void ipuCommandStart(u32 word);
// Runs the current command as far as the FIFOs allow; called only while CTRL.BUSY is set.
extern void ipuRunCommand();
// ipuRunCommand when CTRL.BUSY is set: what the registers, the ports and both channels do.
extern void ipuRunBusyCommand();

// BCLR: empties the input FIFO and the bit window and sets the bit position.
extern void ipuBitstreamClear(u32 word);
// The SETIQ and SETVQ bodies: true when complete, false when the input ran dry.
extern bool ipuLoadIqMatrix(u32 word);
extern bool ipuLoadVqClut();

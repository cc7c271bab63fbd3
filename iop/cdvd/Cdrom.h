// The PS1-mode CD-ROM controller at 0x1f801800-0x1f801803: its registers, commands, sector
// reads on the active disc source and DMA channel 3.
#pragma once

#include "CdromState.h"

class StateStream;

// IOP cycles per sector at single speed.
extern u32 cdromReadTime;

extern void cdromWriteCommand();
// Starts the source read of setSector.
extern void cdromReadTrack();
// The savestate section "cdrom", checked on load.
extern void cdromStateFreeze(StateStream& stream);

// Run by psxHwReset.
extern void cdromReset();

// Registers 0x1f801800-0x1f801803.
extern u8 cdromReadStatus();
extern u8 cdromReadResult();
extern u8 cdromReadData();
extern u8 cdromReadIrqFlags();
extern void cdromWriteReg0(u8 value);  // the register index
extern void cdromWriteReg1(u8 value);  // the command
extern void cdromWriteParam(u8 value);
extern void cdromWriteReg3(u8 value);

// DMA channel 3's start.
extern void cdromDmaTransfer(u32 chcr, u32 madr, u32 bcr);

// Event handlers.
extern void cdromCommandIrq();  // IopEvent_CdromCmd
extern void cdromReadIrq();     // IopEvent_CdromRead

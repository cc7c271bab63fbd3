// The SIO2 state: the registers of page 0x1f808000 and the collected response bytes, read and
// written by the hardware registers and saved whole (its layout is a savestate format).
#pragma once

#include "Utilities/Types.h"

static const u32 SIO2_BUFFER_SIZE = 8448;

struct Sio2State
{
	u32 recv1;           // 0x1f80826c: status of the last transfer
	u32 send1[4];        // 0x1f808240 + 8n
	u32 send2[4];        // 0x1f808244 + 8n
	u32 send3[16];       // 0x1f808200: the command words
	u32 cardResponse;
	u32 bufSize;         // response bytes collected
	u32 unused1[9];
	u32 ctrl;            // 0x1f808268
	u32 intr;            // 0x1f808280
	u32 reg278;          // 0x1f808278
	u32 reg27c;          // 0x1f80827c
	u32 readPos;         // next response byte
	u32 unused2;
	u32 cmdIndex;        // next entry of send3
	u32 cmdLength;       // bytes left in the current command
	u8 buffer[SIO2_BUFFER_SIZE];
	u32 reserved;
};
static_assert(sizeof(Sio2State) == 8628, "the savestate's sio2 section");

extern Sio2State sio2State;

class StateStream;

// Register 0x1f808268: bit 0 raises the SIO2 interrupt, a write without it resets the transfer.
extern void sio2WriteCtrl(u32 value);
// Register 0x1f808274: a pending card response once, otherwise the SIO's packet size << 16.
extern u32 sio2ReadRecv3();
// Register 0x1f808260 and one byte of DMA channel 11.
extern void sio2FifoIn(u8 value);
extern void sio2DmaByte(u8 value);
// Section "sio2".
extern void sio2StateFreeze(StateStream& stream);

// DMA channels 11 (into SIO2) and 12 (out of it): the starts and their end events.
extern void sio2Dma11Start(u32 bcr, u32 madr, u32 chcr);
extern void sio2Dma12Start(u32 bcr, u32 madr, u32 chcr);
extern void sio2Dma11Done();  // IopEvent_Sio2In
extern void sio2Dma12Done();  // IopEvent_Sio2Out

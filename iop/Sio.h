// The SIO state machine behind the serial port SIO0 (0x1f801040-0x1f80104e): pad polls to the
// PAD plug-in, memory-card commands to the memory-card component, multitap slot selection.
// The hardware registers and SIO2 feed it byte by byte; it runs on the EE core thread.
#pragma once

#include "Utilities/Types.h"

class StateStream;

static const u32 SIO_BUFFER_SIZE = 256;

// Saved whole in section "sio": the field order and widths are a savestate format.
struct SioState
{
	u16 statReg;   // bit 1 receive data, bits 0 and 2 transmit ready and empty, bit 9 interrupt
	u16 modeReg;
	u16 ctrlReg;   // bit 1 port selected, bit 6 reset, bit 13 port 1
	u16 baudReg;
	u8 buf[SIO_BUFFER_SIZE];  // the response bytes of the current transfer
	u32 bufCount;  // index of the last response byte
	u32 pos;       // index of the byte being exchanged
	u32 mcdState;  // 0 idle, 1 after 0x81, 99 inside a command
	u32 mcdRwMode; // 1 or 2 after the PS1-card commands 0x52 and 0x57
	u32 unused1;
	u32 padState;  // 0 idle, 1 after 0x01, 2 polling, 3 no pad behind the multitap slot
	u32 mtapState; // 0 idle, 1 after 0x21, 2 answering, 0x21 or 0x22 waiting for a slot
	u32 packetSize;  // bytes exchanged in the current transfer
	u8 terminator;
	u8 unused2;
	u8 mcdCommand;
	u32 mcdSector;
	u32 mcdOffset;   // bytes transferred since the page was set
	u32 blockStart;  // set by the SIO2 DMA: its next byte starts a transfer
	u8 padSlot[2];
	u8 mcdSlot[2];
	u32 reserved;
};
static_assert(sizeof(SioState) == 320, "the savestate's sio section");

extern SioState sioState;
// Card start sequences that still report no card, per port (set after loading a savestate
// made with another card).
extern u32 sioEjectCounter[2];

// The whole record cleared, status 5, terminator 0x55; run by the IOP hardware reset.
extern void sioReset();
// The data register write; SIO2 passes its DMA bytes with the flag set.
extern void sioWriteByte(u8 value, bool fromSio2Dma = false);
extern u8 sioReadByte();
extern void sioWriteCtrl(u16 value);
extern bool sioIsMultitapEnabled(u32 port);
extern u8 sioXorChecksum(u32 count, const u8* bytes);
extern void sioStateFreeze(StateStream& stream);

// The VIFcode processor of both VIFs: the per-command handler tables, the transfer calls that
// the VIF DMA channels and the FIFO ports make, and the cycle account of micro programs.
#pragma once

#include "Vif.h"

#include <array>

// VIFcode command bytes this unit and its callers name.
enum VifCommand : u32
{
	VifCmdNop = 0x00,
	VifCmdStcycl = 0x01,
	VifCmdOffset = 0x02,
	VifCmdBase = 0x03,
	VifCmdItop = 0x04,
	VifCmdStmod = 0x05,
	VifCmdMskpath3 = 0x06,
	VifCmdMark = 0x07,
	VifCmdFlushe = 0x10,
	VifCmdFlush = 0x11,
	VifCmdFlusha = 0x13,
	VifCmdMscal = 0x14,
	VifCmdMscalf = 0x15,
	VifCmdMscnt = 0x17,
	VifCmdStmask = 0x20,
	VifCmdStrow = 0x30,
	VifCmdStcol = 0x31,
	VifCmdMpg = 0x4a,
	VifCmdDirect = 0x50,
	VifCmdDirectHl = 0x51,
	VifCmdUnpack = 0x60,
};

// A handler: phase 0 with data at the VIFcode (result ignored), phase 1 with data at the first
// data word in hand (result: words consumed).
typedef u32 (*VifCodeHandler)(int phase, const u32* data);
extern const std::array<VifCodeHandler, 128> vifCodeTable[2];

// Runs words through the VIF's command processor, resuming a stalled qword at stallOffset (the
// caller has already skipped those words). True when every word was taken and no i-bit
// interrupt waits.
extern bool vif0TransferData(const u32* data, u32 words);
extern bool vif1TransferData(const u32* data, u32 words);

// Settles the VIF's previous micro program before a flush or a new start.
extern void vifFlushCharge(int vif);

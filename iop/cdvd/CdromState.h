// The PS1-mode CD-ROM controller's record, saved whole as the savestate section "cdrom". Its
// sector buffer `transfer` doubles as the PS2 drive's read buffer, so the record is laid out
// here with the drive; the CD-ROM controller owns the other fields.
#pragma once

#include "Utilities/Types.h"

#include <cstddef>

// The largest sector either drive fetches (the PS2 drive's 2368-byte audio reads).
static const u32 CDROM_TRANSFER_SIZE = 2368;

struct CdromFields
{
	u8 ocup;
	u8 reg2;
	u8 ctrl;
	u8 stat;
	u8 statP;
	u8 transfer[CDROM_TRANSFER_SIZE];
	u32 transferCursor;  // an offset into transfer, so that savestates hold no host pointer
	u8 prev[3];
	u8 param[8];
	u8 result[8];
	u8 paramCount;
	u8 paramPos;
	u8 resultCount;
	u8 resultPos;
	u8 resultReady;
	u8 cmd;
	u8 readed;
	u32 reading;
	u8 tn[2];
	u8 td[3];
	u8 setSector[4];
	u8 setSectorSeek[4];
	u8 track;
	u32 play;
	u32 cdPosition;
	u32 mode;
	u32 file;
	u32 channel;
	s32 readResult;
	u8 irq;
	u32 eCycle;
};

// The savestate format fixes the record at 39,348 bytes.
static const size_t CDROM_STATE_SIZE = 39348;

struct CdromState : CdromFields
{
	u8 reserved[CDROM_STATE_SIZE - sizeof(CdromFields)];
};
static_assert(sizeof(CdromState) == CDROM_STATE_SIZE, "the cdrom savestate section has a fixed size");

extern CdromState cdromState;

// The PS2 disc drive as the IOP sees it: its register block, the read engine that delivers
// sectors through IOP DMA channel 3 on IOP events 19 and 5, the tray, the clock, its N- and
// S-commands with the NVM and MEC files beside the BIOS, and the boot ELF of the disc.
#pragma once

#include "PluginAbi.h"
#include "Utilities/Threading.h"
#include "Utilities/Types.h"

#include <atomic>
#include <cstdio>
#include <wx/string.h>

class StateStream;

// Saved whole in the savestate section "cdvd": field order and widths are a savestate format.
struct CdvdState
{
	u8 nCommand;
	u8 ready;       // 0x4E idle, 0x40 ready, 0 busy
	u8 error;
	u8 intrReason;  // bit 1: command complete
	u8 status;      // 0 stopped, 1 tray open, 10 paused on a sector
	u8 type;
	u8 sCommand;
	u8 sStatus;     // bit 6: no result bytes left
	u8 reg06;       // what register 0x06 writes store
	u8 params[32];
	u8 result[32];
	u8 paramCount;
	u8 paramCount2;  // counts the same writes
	u8 resultCount;
	u8 resultPos;
	u8 configPos;
	u8 configBlock;
	u8 configMode;
	u8 configNumBlocks;
	s32 rtcTicks;
	u8 second;
	u8 minute;
	u8 hour;
	u8 clockZero;
	u8 day;
	u8 month;
	u8 year;
	u32 sector;
	u32 sectorsLeft;
	u32 readDone;
	u32 reading;
	u32 readMode;
	u32 blockSize;
	u32 speed;
	u32 retryLimit;
	u32 retries;
	s32 readResult;
	u32 spindleCtrl;
	u8 action;
	u32 seekSector;
	u32 readTime;
	u8 spinning;
};

enum CdvdAction
{
	CdvdAction_None = 0,
	CdvdAction_Seek = 1,
	CdvdAction_Standby = 2,
	CdvdAction_Stop = 3,
	CdvdAction_Break = 4,
};

// Read mode 4 of the drive: 2368-byte audio reads (the sources know modes 0-3).
static const u32 CDVD_READ_AUDIO_2368 = 4;

// IOP DMA channel 3, which carries the drive's sectors and table of contents.
static const u32 CDVD_DMA3_MADR = 0x1f8010b0;
static const u32 CDVD_DMA3_BCR = 0x1f8010b4;
static const u32 CDVD_DMA3_CHCR = 0x1f8010b8;

inline u8 cdvdToBcd(u32 value)
{
	return static_cast<u8>((value / 10) * 16 + value % 10);
}

extern CdvdState cdvdState;
extern u8 cdvdTrayOpenFlag;
extern u16 cdvdTrayOpenSecond;
extern RecursiveMutex cdvdDiscChangeMutex;
// A disc change reported by the source, applied by the core thread at its next clock tick.
extern std::atomic<bool> cdvdDiscChangePending;
// How long (host ticks) a source may answer "not ready" to one sector before the read counts
// as failed: 5 seconds.
extern s64 cdvdNotReadyTimeoutTicks;

extern u8 cdvdRegRead8(u32 addr);
extern void cdvdRegWrite8(u32 addr, u8 value);

extern void cdvdReadInterrupt();
extern void cdvdActionInterrupt();
extern void cdvdScheduleReadIrq(u32 iopCycles);
extern void cdvdScheduleCommand(u32 iopCycles);
extern void cdvdCommandDone();
extern void cdvdRaiseInterrupt();
// Row 0 for CD reads, row 1 for DVD reads, seeks and standby.
extern u32 cdvdStartSeek(u32 target, bool dvd);
extern void cdvdSetReadTime(bool dvd);
extern int cdvdDmaTransfer();
// Ends a channel-3 transfer: its busy bit cleared, its completion interrupt raised.
extern void cdvdDma3Complete();
extern int cdvdTrayOpen();
extern int cdvdTrayClose();
extern void cdvdVsyncClock();
extern void cdvdReset();
extern void cdvdStateFreeze(StateStream& stream);
extern void PS2E_CALLBACK cdvdNewDiskCallback();
extern void cdvdReloadElfInfo();
// Copies into IOP RAM at a guest address, wrapping inside its 2 MB, and tells the engine.
extern void cdvdCopyToIopRam(u32 address, const u8* data, u32 size);
// Fetches the started read into the sector buffer; a source that answers "not ready" longer than
// cdvdNotReadyTimeoutTicks has failed it (-1). sector only names the read in the message.
extern s32 cdvdFetchSector(u32 sector);
// Whether the record's clock fields hold a time the clock can count from.
extern bool cdvdClockIsValid(const CdvdState& state);
extern u8 cdvdReadDiscTypeRegister();

// Commands.
extern void cdvdNCommand(u8 command);
extern void cdvdSCommand(u8 command);

// NVM and MEC files beside the BIOS; 0 ok, 1 failure.
enum CdvdNvmArea
{
	CdvdNvm_Config0 = 0,
	CdvdNvm_Config1,
	CdvdNvm_Config2,
	CdvdNvm_ConsoleId,
	CdvdNvm_ILinkId,
	CdvdNvm_ModelNumber,
	CdvdNvm_RegionParams,
	CdvdNvm_Mac,
	CdvdNvm_AreaCount
};
static const u32 CDVD_NVM_SIZE = 1024;
extern wxString cdvdNvmPath();
extern wxString cdvdMecPath();
extern void cdvdNvmOpen();
extern int cdvdNvmRead(u8* buffer, u32 offset, u32 size);
extern int cdvdNvmWrite(const u8* data, u32 offset, u32 size);
extern u32 cdvdNvmAreaOffset(CdvdNvmArea area);
extern int cdvdNvmReadArea(u8* buffer, u32 extraOffset, u32 size, CdvdNvmArea area);
extern int cdvdNvmWriteArea(const u8* data, u32 extraOffset, u32 size, CdvdNvmArea area);
extern void cdvdMecOpen();
extern int cdvdMecRead(u8* buffer);
extern int cdvdReadConfig(u8* result);
extern int cdvdWriteConfig(const u8* data);
// How the NVM and MEC files are opened (std::fopen's arguments); tests make opens fail with it.
extern std::FILE* (*cdvdNvmFileOpen)(const char* path, const char* mode);

// The boot values of the inserted disc, cleared by the EE reset.
extern u32 bootElfCrc;
extern wxString cdvdDiscSerial;
extern wxString cdvdBootElfName;
// Reads the boot ELF ("host:" and a path from the user, or empty for the disc's SYSTEM.CNF
// entry) and sets elfEntryPoint and the boot values.
extern void cdvdRefreshBootElf(const wxString& elfOverride);

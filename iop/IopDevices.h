// What the IOP core calls of its devices: the resets run by psxHwReset and psxCpuReset, the
// counters' scheduling words and update, and the handlers of the device events that
// iopEventTest runs when they fall due.
#pragma once

#include "Sio.h"

#include "Utilities/Types.h"

// Counters: the IOP cycle of the last full update and the IOP cycles from it to the next
// counter event.
extern u32 iopCounterLastUpdate;
extern s32 iopCounterNextDelta;
extern void psxCounterInit();
// Brings the counters to the current cycle; reschedules them and lowers iopNextEventCycle.
extern void psxCounterUpdate();

// Device resets, in the order psxHwReset runs them.
extern void cdromReset();
extern void cdvdReset();
// Closes every "host:" file of the high-level BIOS emulation.
extern void hleCloseAllFiles();

// Event handlers.
extern void cdvdActionInterrupt();  // IopEvent_CdvdAction
extern void sio2Dma11Done();        // IopEvent_Sio2In
extern void sio2Dma12Done();        // IopEvent_Sio2Out
extern void cdromCommandIrq();      // IopEvent_CdromCmd
extern void cdromReadIrq();         // IopEvent_CdromRead
extern void cdvdReadInterrupt();    // IopEvent_CdvdRead
extern void psxDev9Interrupt();     // IopEvent_Dev9
extern void psxUsbInterrupt();      // IopEvent_Usb

// High-level BIOS: the module name (8 bytes, not necessarily NUL-terminated) of the import
// table that holds the stub at an IOP address, or null; and the replacement of an export, or
// null. A replacement answers non-zero when it has performed the call (v0 set, pc = ra).
typedef int (*IopImportHandler)();
extern const char* irxFindModuleName(u32 stubAddress);
extern IopImportHandler hleFindImportHandler(const char* module, u32 exportIndex);

// ---------------------------------------------------------------------------------------
// What the hardware registers call of the SIO, SIO2, CD-ROM and DMA units.

extern void sio2FifoIn(u8 value);
extern void sio2WriteCtrl(u32 value);
extern u32 sio2ReadRecv3();

// PS1-mode CD-ROM registers 0x1f801800-0x1f801803.
extern u8 cdromReadStatus();
extern u8 cdromReadResult();
extern u8 cdromReadData();
extern u8 cdromReadIrqFlags();
extern void cdromWriteReg0(u8 value);  // the register index
extern void cdromWriteReg1(u8 value);  // the command
extern void cdromWriteParam(u8 value);
extern void cdromWriteReg3(u8 value);

// DMA channel starts.
extern void cdromDmaTransfer(u32 chcr, u32 madr, u32 bcr);
extern void psxDmaSpu2Core0Start(u32 chcr, u32 madr, u32 bcr);
extern void psxDmaSpu2Core1Start(u32 chcr, u32 madr, u32 bcr);
extern void psxDmaOtcStart(u32 bcr, u32 madr, u32 chcr);
extern void psxDmaDev9Start(u32 bcr, u32 madr, u32 chcr);
extern void sio2Dma11Start(u32 bcr, u32 madr, u32 chcr);
extern void sio2Dma12Start(u32 bcr, u32 madr, u32 chcr);

// Emulated-program text on the console, in the IOP console's colour.
class wxString;
extern void iopConsoleWrite(const wxString& text);

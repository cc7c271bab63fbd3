// What the IOP core calls of its devices: the resets run by psxHwReset and psxCpuReset, the
// counters' scheduling words and update, and the handlers of the device events that
// iopEventTest runs when they fall due.
#pragma once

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
extern void sioReset();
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

// The IOP timers' blank and gate inputs: which timers use the VBLANK (bits 1, 3) and HBLANK
// (bit 0) gates, and the edges the EE's video timing drives.
extern u8 iopVBlankGates;
extern u8 iopHBlankGates;
extern void psxCounterBlankStart(int n);
extern void psxCounterGateStart(int n);
extern void psxCounterGateEnd(int n);
// The CDVD drive's per-field clock, run at every vertical-blank start.
extern void cdvdVsyncClock();

// The IOP register file, at the layout its recompiler and the savestate fix, with the engine
// table, exception entry, the interrupt test and the event scheduler that every IOP engine and
// device shares. The trace prefix reads its pc and cycle counter.
#pragma once

#include "Utilities/Types.h"

#include <cstddef>

struct R3000Registers
{
	u32 gpr[32];
	u32 hi;
	u32 lo;
	u32 cop0[32];
	u32 cop2Data[32];
	u32 cop2Ctrl[32];
	u32 pc;
	u32 code;
	u32 cycle;           // wraps; always compared by signed 32-bit difference
	u32 pendingEvents;   // bit n set: event n is scheduled
	u32 eventStart[32];  // per event: cycle at which it was scheduled
	u32 eventDelta[32];  // per event: cycles from eventStart until it is due
};

static_assert(sizeof(R3000Registers) == 792, "R3000Registers layout is fixed by savestates");
static_assert(offsetof(R3000Registers, pc) == 0x208 && offsetof(R3000Registers, cycle) == 0x210, "iopRegs layout");

extern R3000Registers iopRegs;

enum IopCop0Register
{
	IopCop0Status = 12,
	IopCop0Cause = 13,
	IopCop0Epc = 14,
	IopCop0PRid = 15,
};

static const u32 IOP_STATUS_IEC = 1u << 0;
static const u32 IOP_STATUS_ISC = 1u << 16;   // isolate cache: RAM stores are dropped
static const u32 IOP_STATUS_BEV = 1u << 22;   // boot exception vectors
static const u32 IOP_CAUSE_BD = 1u << 31;

// Exception codes as psxRaiseException takes them, already shifted into Cause bits 2-6.
static const u32 IOP_EXC_INTERRUPT = 0;
static const u32 IOP_EXC_SYSCALL = 32;
static const u32 IOP_EXC_BREAK = 36;

// The bits of pendingEvents; only these are scheduled.
enum IopEventId
{
	IopEvent_CdvdAction = 5,
	IopEvent_Sif0 = 9,
	IopEvent_Sif1 = 10,
	IopEvent_Sio2In = 11,
	IopEvent_Sio2Out = 12,
	IopEvent_CdromCmd = 17,
	IopEvent_CdromRead = 18,
	IopEvent_CdvdRead = 19,
	IopEvent_Dev9 = 20,
	IopEvent_Usb = 21,
};

// How the system drives an IOP execution engine; the order of the entries is the table's layout.
struct R3000CpuProvider
{
	void (*reserve)();                      // may throw Exception::OutOfMemory
	void (*reset)();                        // forget everything executed so far
	void (*run)();                          // execute forever
	s32 (*runBlock)(s32 eeCycles);          // run a slice; the EE cycles left over (<= 0: used up)
	void (*invalidate)(u32 address, u32 words);  // IOP memory written by something other than code
	void (*release)();
};

extern const R3000CpuProvider iopInterpreterCpu;
// The engine chosen by the provider selection; changed only while the core thread is stopped.
extern const R3000CpuProvider* iopActiveCpu;

// IOP cycle at which the event test must run next; scheduling sites only lower it.
extern u32 iopNextEventCycle;
// Set while the event test handles device events: the interrupt test then leaves
// iopNextEventCycle alone.
extern bool iopInEventTest;

// Resets the IOP's devices, in the hardware's order; called by psxCpuReset.
extern void psxHwReset();
// Enters an exception: code is Cause's exception code already shifted left by 2.
extern void psxRaiseException(u32 code, bool inDelaySlot);
// After anything that may have made an interrupt deliverable; the event test takes it.
extern void iopTestIntc();
// Schedules event id iopCycles IOP cycles from now; a pending id restarts.
extern void iopScheduleEvent(IopEventId id, s32 iopCycles);
// Handles the counters, the due device events and a deliverable interrupt.
extern void iopEventTest();
// DMA completion interrupts of channels 0-6 (psxDmaIrqRaise) and 7-13 (psxDmaIrqRaise2, n = 0-6).
extern void psxDmaIrqRaise(u32 n);
extern void psxDmaIrqRaise2(u32 n);
// 8 x the IOP cycles until iopNextEventCycle: the EE cycles until the IOP's next event (negative
// once it is past), in 64 bits, since the product does not fit in 32.
extern s64 iopNextEventEeDistance();
// Lowers the EE's next event to at most eeCycles after the EE cycle; a distance already passed
// means now, one beyond the signed 32-bit range does not lower.
extern void iopLowerEeNextEvent(s64 eeCycles);

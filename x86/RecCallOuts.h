// The C++ routines that generated code calls, in one typed table: every pointer type is
// fastcall, so a routine that lost its attribute no longer compiles into the table.
// Routines that may throw are reached through trampolines (RecCallOuts.cpp).
#pragma once

#include "RecPlatform.h"

typedef void(REC_CALL* RecCallOut0)();
typedef void(REC_CALL* RecCallOut1)(u32);
typedef void(REC_CALL* RecCallOut2)(u32, u32);
// Routines that answer in EAX: a host address to jump to, or a count.
typedef u32(REC_CALL* RecCallOutResult0)();
typedef u32(REC_CALL* RecCallOutResult2)(u32, u32);
// An interpreter routine, passed in ECX to the interpreter trampoline.
typedef void (*RecInterpRoutine)();

struct RecCallOutTable
{
	// Trampoline: the event test throws ExitCpuExecute when the core thread must stop and
	// may raise any error of the devices it runs.
	RecCallOut0 eventTest;
	// Trampoline: ECX = the RecInterpRoutine to run; guest instructions the recompiler
	// hands to the interpreter may throw like the interpreter does.
	RecCallOut1 interpret;
	// Direct: integer-only, never throws.
	RecCallOut1 cop0WriteStatus;
	// microVU, by unit, all trampolines: ECX = start pc, EDX = cycle budget (run entry) or
	// the calling block's end state (jump entry); EAX = the host code to jump to, the unit's
	// fault exit when the lookup or its compilation threw.
	RecCallOutResult2 mvuRunEntry[2];
	RecCallOutResult2 mvuJumpEntry[2];
	// EAX = the cycles run, capped at 3000.
	RecCallOutResult0 mvuRunExit[2];
	// superVU, all trampolines: ECX = pc, EDX = unit; EAX = the program's host code there, the
	// end of the run when the lookup threw or had to empty the cache under the running program.
	RecCallOutResult2 svuGetProgram;
	// ECX = VU1's data memory, EDX = the packet's byte address.
	RecCallOut2 svuXgkickSend;
	// ECX = the INTC line a D or T bit raises.
	RecCallOut1 svuIntcRaise;
	// COP2 macro code, all trampolines, since each runs VU code that may compile and throw.
	// The interlocks: VU0 to the end of its program (reads), to its next M-bit pair (writes).
	RecCallOut0 vu0FinishCharged;
	RecCallOut0 vu0FinishToMBit;
	// FBRST's reset bits, by unit.
	RecCallOut0 vuResetUnit[2];
	// ECX = start address (CMSAR1).
	RecCallOut1 vu1StartMicro;
	// ECX = the VuCpuProvider whose SyncRunShort runs.
	RecCallOut1 vuSyncRunShort;
	// ECX = start address in bytes: waits for VU0's program to end, then starts the next.
	RecCallOut1 vu0CallMicro;
};

extern const RecCallOutTable recCallOuts;

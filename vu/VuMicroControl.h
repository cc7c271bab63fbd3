// Starting, finishing and resetting a micro program on either unit: called by the COP2
// instructions, the VIF's micro-program commands and recompiled code.
#pragma once

#include "Utilities/Types.h"

// An address of -1 keeps the current TPC.
static const s32 VU_KEEP_TPC = -1;

// A wait gives up on a program that never ends after this many slices, with one warning and
// the unit still running, so the core thread gets back to its exit and suspend checks. Ten VU1
// slices are 30,000,000 VU cycles, about twelve fields of VU time: no program that ends takes
// that long. The VU0 end waits run the same slices (a single slice of 0x7fffffff cycles would
// itself be the hang); the M-bit wait its slices of 6144 for about the same span.
static const u32 VU_END_WAIT_SLICE = 3000000;
static const u32 VU_END_WAIT_SLICE_LIMIT = 10;
static const u32 VU_MBIT_WAIT_SLICE = 6144;
static const u32 VU_MBIT_WAIT_SLICE_LIMIT = 4096;

extern void vu0ExecMicro(s32 address);
// Runs VU0 until its program ends; charges no EE cycles.
extern void vu0WaitForEnd();
// Runs VU0 until an M-bit pair has run or the program ends, and charges 2 EE cycles per VU0
// cycle run; a program still running has its catch-up base moved by the same charge.
extern void vu0FinishToMBit();
// Runs VU0 until its program ends (or the wait gives up) and charges as vu0FinishToMBit.
extern void vu0FinishCharged();
extern bool vu0FbrstReset();

extern void vu1StartMicro(s32 address);
extern void vu1WaitForEnd();
extern bool vu1FbrstReset();

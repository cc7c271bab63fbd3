// The EE recompiler's constant-propagation state of the 32 GPRs (which hold a value known
// at translation time, which of those are already in eeRegs) and the routines that store
// known values into the register file. The block compiler resets it per block; the branch
// translators save and restore it as a unit.
#pragma once

#include "ee/R5900.h"

// Bit r: GPR r holds a known value (its low 64 bits only).
extern u32 eeConstKnown;
// Bit r: that known value is also stored in eeRegs (meaningful where eeConstKnown is set).
extern u32 eeConstFlushed;
// Entry r: the known value of GPR r; words 0 and 1 are used.
alignas(16) extern R5900Quad eeConstValues[32];

// Stores a known, unflushed GPR (r < 32) with two MOV m32, imm32 and marks it flushed.
void eeConstFlushOne(int r);
// Stores every known, unflushed GPR 1-31, sharing EAX for the words 0 and 0xFFFFFFFF;
// EAX must be free.
void eeConstFlushAll();
// Makes eeRegs' copy of GPR r current and keeps every host copy mapped.
void eeFlushGpr(int r);

// The upper (FMAC) instructions of both vector units in micro mode: one table set per unit,
// called by the pair step with the upper word in the unit's `code`. The handlers compute at once
// and leave their flags in pendingMac, pendingStatus and pendingClip for the FMAC pipeline; only
// CLIP writes VI18 itself.
#pragma once

#include <array>

typedef void (*VuUpperHandler)();
typedef std::array<std::array<VuUpperHandler, 32>, 4> VuUpperFdTables;

// The shared empty routine of every unassigned slot and of NOP.
void vuUpperNoOp();

// By unit, then bits 5-0 of the upper word; entries 60-63 enter sub-table (opcode - 60) of
// vuUpperFdTables by bits 10-6. Unassigned entries do nothing. Built from the rows of VuOps.h.
extern const std::array<std::array<VuUpperHandler, 64>, 2> vuUpperTable;
extern const std::array<VuUpperFdTables, 2> vuUpperFdTables;

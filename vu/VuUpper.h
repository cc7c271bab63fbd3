// The upper (FMAC) instructions of both vector units in micro mode: one table set per unit,
// called by the pair step with the upper word in the unit's `code`. The handlers compute at once
// and leave their flags in pendingMac, pendingStatus and pendingClip for the FMAC pipeline; only
// CLIP writes VI18 itself.
#pragma once

typedef void (*VuUpperHandler)();

// By unit, then bits 5-0 of the upper word; entries 60-63 enter sub-table (opcode - 60) of
// vuUpperFdTables by bits 10-6. Unassigned entries do nothing.
extern const VuUpperHandler vuUpperTable[2][64];
extern const VuUpperHandler vuUpperFdTables[2][4][32];

// The EE's coprocessor 2 (VU0 in macro mode): the dispatch table the R5900 COP2 opcode enters
// by bits 25-21 of the instruction word and its sub-tables. The 128-bit memory transfers LQC2 and
// SQC2 are rows of the R5900 list and declared there.
#pragma once

#include <array>

typedef void (*Cop2Handler)();

// Built from the rows of VuOps.h.
extern const std::array<Cop2Handler, 32> cop2OpTable;
// By bits 20-16 of a BC2 word.
extern const std::array<Cop2Handler, 32> cop2Bc2Table;
// By bits 5-0; slots 60-63 enter the second table.
extern const std::array<Cop2Handler, 64> cop2Special1Table;
// By bits 10-6 x 4 + bits 1-0.
extern const std::array<Cop2Handler, 128> cop2Special2Table;

// The EE's coprocessor 2 (VU0 in macro mode): the dispatch table the R5900 COP2 opcode enters
// by bits 25-21 of the instruction word.
#pragma once

extern void (*const cop2OpTable[32])();

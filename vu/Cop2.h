// The EE's coprocessor 2 (VU0 in macro mode): the dispatch table the R5900 COP2 opcode enters
// by bits 25-21 of the instruction word, its sub-tables, and the 128-bit memory transfers.
#pragma once

typedef void (*Cop2Handler)();

extern void (*const cop2OpTable[32])();
// By bits 20-16 of a BC2 word.
extern void (*const cop2Bc2Table[32])();
// By bits 5-0; slots 60-63 enter the second table.
extern void (*const cop2Special1Table[64])();
// By bits 10-6 x 4 + bits 1-0.
extern void (*const cop2Special2Table[128])();

namespace R5900Interp
{
	void LQC2();
	void SQC2();
}

// Leaving a block when a guest exception moved the pc inside a memory handler or an
// interpreter routine: the check sits on the handler and call paths only (the direct RAM
// path is untouched), and the exits it jumps to are emitted after the block's own code.
#pragma once

#include "Utilities/Types.h"

// The block compiler brackets every block with these two.
void recAccessExitsBegin();
void recAccessExitsEmit();

// After a call: when the pc is no longer eeRecCurrentPc, the block is left at once with the
// cycles counted so far and the dispatch leads to the exception vector.
void recLeaveIfPcMoved();
// The complete run-time access (ECX = address, EDX as for vtlbEmitRead/vtlbEmitWrite):
// the handler path returns to a continuation that leaves the block when the handler
// raised an exception, so the code after it (a register write) is skipped.
void recEmitCheckedRead(int sizeIndex, bool isSigned);
void recEmitCheckedWrite(int sizeIndex);

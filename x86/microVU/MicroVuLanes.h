// Lane moves of 16-byte registers for the vector-unit recompiler and the VIF unpack
// recompiler: load, store, broadcast and merge some of the x, y, z, w lanes of an XMM register.
// A single-lane mask (8, 4, 2, 1) carries its value in lane x.
#pragma once

#include "emitter/Emitter.h"

// Copies the lanes of mask (8 x, 4 y, 2 z, 1 w; taken modulo 16) from src into dest and keeps
// dest's other lanes. With modXYZW a single-lane mask (4, 2, 1) takes src's lane x. Emits
// nothing for mask 0 or dest = src. Without SSE4.1 masks 1, 2, 4, 7, 13 and 14 (and modXYZW)
// change src as well: callers that need src afterwards copy it first.
void mVUmergeLanes(int mask, bool modXYZW, const xRegXmm& dest, const xRegXmm& src);

// Loads one lane into lane x (masks 8, 4, 2, 1), else the whole register.
void mVUloadLanes(const xRegXmm& xmm, const xMem128& mem, int mask);
// Writes exactly the lanes of mask to memory, a single lane from lane x, and keeps the other
// lanes of memory. Without SSE4.1 masks 5, 6, 7, 9, 10, 13 and 14 (with it mask 6) leave the
// register's lanes rotated: its holder must not be used afterwards.
void mVUstoreLanes(const xMem128& mem, int mask, const xRegXmm& xmm);
// Every lane of dest gets lane 0-3 of src (another lane number gives lane 0).
void mVUbroadcastLane(const xRegXmm& dest, const xRegXmm& src, int lane);

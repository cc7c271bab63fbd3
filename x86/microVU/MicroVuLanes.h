// Lane merges of 16-byte registers for the vector-unit recompiler and the VIF unpack
// recompiler: copy some of the x, y, z, w lanes of one XMM register into another.
#pragma once

#include "emitter/Emitter.h"

// Copies the lanes of mask (8 x, 4 y, 2 z, 1 w; taken modulo 16) from src into dest and keeps
// dest's other lanes. With modXYZW a single-lane mask (4, 2, 1) takes src's lane x. Emits
// nothing for mask 0 or dest = src. Without SSE4.1 masks 1, 2, 4, 7, 13 and 14 (and modXYZW)
// change src as well: callers that need src afterwards copy it first.
void mVUmergeLanes(int mask, bool modXYZW, const xRegXmm& dest, const xRegXmm& src);

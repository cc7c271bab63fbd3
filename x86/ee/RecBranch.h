// The EE branch and jump translators' shared patterns, also used by the COP0 and FPU
// condition branches: both paths of an undecided branch, the branch-likely tail and the
// exit through a register target.
#pragma once

#include "Utilities/Types.h"

// For a branch-likely of the instruction in eeRegs.code whose condition has been emitted
// with one rel32 jump (jumpSite) to the not-taken path: the delay slot and the taken exit,
// then the not-taken exit without the slot (it is nullified).
void recBranchLikelyTail(u32* jumpSite);
// For an ordinary relative branch whose condition has been emitted with count rel32 jumps
// to the not-taken path: the taken path falls through, each path with its own delay slot.
void recBranchTwoPaths(u32* const* notTakenSites, int count);
// Ends the block at the low word of GPR rs, read before the delay slot runs; rd != 0 links.
void recBranchToRegister(int rs, int linkRd = 0);

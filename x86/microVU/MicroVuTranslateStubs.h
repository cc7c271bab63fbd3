// Stand-in for the microVU block compiler until it exists: a "block" that ends the program at
// its start pc, so runs enter and leave translated code and the program cache records ranges.
// Deleted by the block-compiler issue.
#pragma once

#include "MicroVu.h"

// Records the one-pair range at pc in curProgram, emits the ending at the emit cursor and files
// the block under the wanted state; returns its host code.
u8* mVUtranslateBlock(MicroVuInstance& mvu, u32 pc, const MicroVuPipelineState& state);

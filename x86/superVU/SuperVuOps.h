// superVU's opcode tables: the superVU routine of every row of the VU instruction list, reached
// from the word in the VU record's instruction field; entries without an instruction go to
// svuRecBadOp.
#pragma once

#include "vu/VuRegisters.h"


// An instruction recompiler: emits the half in vu.code with the allocation word info.
typedef void (*SvuRecOp)(VuRegisters& vu, u32 info);

// Compile the upper or the lower half in vu.code through the tables.
void svuRecUpper(VuRegisters& vu, u32 info);
void svuRecLower(VuRegisters& vu, u32 info);
// An entry without an instruction: logs the warning, emits nothing.
void svuRecBadOp(VuRegisters& vu, u32 info);

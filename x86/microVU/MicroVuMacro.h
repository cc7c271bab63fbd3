// The COP2 macro-mode recompiler: VU0 instructions met in EE code are translated inline in the
// EE block, the arithmetic, integer, memory and random ones by microVU's own translators on
// mVUinstance0 with cop2Mode set, the transfers, BC2 branches and micro-program calls here.
#pragma once

#include "Utilities/Types.h"

#include <array>

// Options of the frame around one macro instruction.
enum Cop2MacroOptions : u32
{
	Cop2ReadsQ = 0x01,  // xmm7 lane 0 is loaded with VU0's Q
	Cop2WritesQ = 0x02, // xmm7 lane 0 is stored into Q at the end
	Cop2Integer = 0x04, // integer and memory instructions (no setup of their own)
	Cop2Clip = 0x08,    // the clip flag is read from and written to VI18 directly
	Cop2Flags = 0x10,   // status (EBX between begin and end) and MAC flags are computed
};

// The COP2 record's recompile routine: translates the word in eeRegs.code.
void cop2RecompileEntry();

// Every macro translation is framed by these: the EE register cache is emptied before it, and
// microVU's is written back after it, so all guest state is in memory when it ends.
void cop2MacroBegin(u32 options);
void cop2MacroEnd(u32 options);

// An encoding without an instruction: one console line at translation time, no code.
void cop2BadOpcode();

typedef void (*Cop2RecHandler)();
// Beside the interpreter's tables of the same names.
namespace Cop2Rec
{
	// By bits 25-21; 8 the BC2 group, 16-31 SPECIAL1.
	extern const std::array<Cop2RecHandler, 32> cop2MainTable;
	// By bits 20-16 of a BC2 word.
	extern const std::array<Cop2RecHandler, 32> cop2BC2Table;
	// By bits 5-0; 60-63 lead to SPECIAL2.
	extern const std::array<Cop2RecHandler, 64> cop2Special1Table;
	// By (bits 10-6) * 4 + bits 1-0.
	extern const std::array<Cop2RecHandler, 128> cop2Special2Table;
}

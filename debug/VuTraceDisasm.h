// VU0 and VU1 micro-mode trace disassemblers: one VU micro instruction word, upper or lower, as
// one line with the program counter, the word, the mnemonic and each operand register's current
// value. The micro-mode interpreters' trace steps call them; one body serves both units, each with
// its own tables, line text and register file (VuTraceDisasm.cpp).
#pragma once

#include <array>
#include <string>

#include "Utilities/Types.h"

// Rewrites the unit's line text from its start and returns it; valid until the unit's next call.
typedef const char* (*Vu0TraceFormatter)(u32 code, u32 pc);
typedef Vu0TraceFormatter Vu1TraceFormatter;

// The lines of each unit. A VU line shows up to sixteen floats, so while a flag is clear the
// unit's Vu*TraceUpper / Vu*TraceLower only empty the text.
extern std::string vu0TraceText;
extern std::string vu1TraceText;
extern bool vu0TraceActive;
extern bool vu1TraceActive;

extern const std::array<Vu0TraceFormatter, 64> vu0TraceUpperTable;                      // by code & 0x3f
extern const std::array<std::array<Vu0TraceFormatter, 32>, 4> vu0TraceUpperSpecialTable; // [code & 3][(code >> 6) & 0x1f]
extern const std::array<Vu0TraceFormatter, 128> vu0TraceLowerTable;                     // by code >> 25
extern const std::array<Vu0TraceFormatter, 64> vu0TraceLowerOpTable;                    // by code & 0x3f
extern const std::array<std::array<Vu0TraceFormatter, 32>, 4> vu0TraceLowerSpecialTable; // [code & 3][(code >> 6) & 0x1f]

extern const std::array<Vu1TraceFormatter, 64> vu1TraceUpperTable;
extern const std::array<std::array<Vu1TraceFormatter, 32>, 4> vu1TraceUpperSpecialTable;
extern const std::array<Vu1TraceFormatter, 128> vu1TraceLowerTable;
extern const std::array<Vu1TraceFormatter, 64> vu1TraceLowerOpTable;
extern const std::array<std::array<Vu1TraceFormatter, 32>, 4> vu1TraceLowerSpecialTable;

const char* Vu0TraceBadOp(u32 code, u32 pc);
const char* Vu1TraceBadOp(u32 code, u32 pc);

// The slot entries that only select further, in the sub-table the word's fields pick.
const char* Vu0TraceUpperSpecial(u32 code, u32 pc); // upper slots 0x3c-0x3f
const char* Vu0TraceLowerOp(u32 code, u32 pc);      // lower slot 0x40
const char* Vu0TraceLowerSpecial(u32 code, u32 pc); // lower OP slots 0x3c-0x3f
const char* Vu1TraceUpperSpecial(u32 code, u32 pc);
const char* Vu1TraceLowerOp(u32 code, u32 pc);
const char* Vu1TraceLowerSpecial(u32 code, u32 pc);

// The trace step's entries: `pc` is TPC after it has passed the pair (the pair's address + 8).
const char* Vu0TraceUpper(u32 code, u32 pc);
const char* Vu0TraceLower(u32 code, u32 pc);
const char* Vu1TraceUpper(u32 code, u32 pc);
const char* Vu1TraceLower(u32 code, u32 pc);

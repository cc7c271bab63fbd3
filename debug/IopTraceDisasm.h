// IOP trace disassembler: one R3000A instruction word (GTE commands included) as one line with its
// address, the word, the mnemonic and each register operand's current value from iopRegs. The IOP
// interpreter's trace step calls IopTraceLine before it executes each instruction.
#pragma once

#include <array>
#include <string>

#include "Utilities/Types.h"

// Rewrites iopTraceBuffer from its start and returns it; valid until the next call.
typedef const char* (*IopTraceFormatter)(u32 code, u32 address);

extern std::string iopTraceBuffer;

// Set while something reads the lines. A formatted line costs far more than interpreting the
// instruction, so while it is clear IopTraceLine only empties the text.
extern bool iopTraceActive;

extern const std::array<IopTraceFormatter, 64> iopTraceMainTable;      // by code >> 26
extern const std::array<IopTraceFormatter, 64> iopTraceSpecialTable;   // by funct
extern const std::array<IopTraceFormatter, 32> iopTraceRegimmTable;    // by rt
extern const std::array<IopTraceFormatter, 32> iopTraceCop0Table;      // by rs
extern const std::array<IopTraceFormatter, 64> iopTraceCop2Table;      // by funct
extern const std::array<IopTraceFormatter, 32> iopTraceCop2BasicTable; // by rs

const char* IopTraceDisasmBadOp(u32 code, u32 address);

// The trace step's entry.
const char* IopTraceLine(u32 code, u32 address);

extern const char* const iopTraceGprNames[32];
extern const char* const iopTraceCop0Names[32];

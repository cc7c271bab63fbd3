// R5900 trace disassembler: renders one EE instruction word as one line that shows, beside each
// register the instruction names, that register's current value. The EE interpreter's COP0 move
// handlers produce these lines; the assembler-syntax listing is R5900OpcodeDisasm.h.
#pragma once

#include <array>
#include <string>

#include "R5900.h"

// Replaces the whole of out with the line for code.
typedef void (*R5900TraceFormatter)(std::string& out, u32 code);

extern const std::array<R5900TraceFormatter, 64> r5900TraceMainTable;

// The text of the last R5900DisasmCurrentOp (the COP0 move handlers call it).
extern std::string r5900TraceText;

// Set while something reads the trace lines. Formatting costs time on every COP0 move, so while
// it is clear R5900DisasmCurrentOp only empties the text.
extern bool r5900TraceActive;

// Formats eeRegs.code into r5900TraceText; the pointer stays valid until the text next changes.
const char* R5900DisasmCurrentOp();

void R5900TraceDisasmBadOp(std::string& out, u32 code);

extern const char* const r5900TraceGprNames[34];
extern const char* const r5900TraceCop0Names[32];
extern const char* const r5900TraceFprNames[32];
extern const char* const r5900TraceFcrNames[32];
extern const char* const traceVfNames[32];
extern const char* const traceViNames[32];
extern const char* const traceComponentNames[4];

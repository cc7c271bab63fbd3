// R5900 assembler-syntax disassembler: the disassemblerOp routines of the EE opcode records.
// Each routine reads the word from eeRegs.code and appends its text in the usual MIPS form
// (lowercase mnemonic, ABI register names, "0x" hexadecimal); it shows no register values.
#pragma once

#include <cstddef>
#include <string>

#include "R5900.h"
#include "R5900Ops.h"

typedef void (*R5900DisasmFormatter)(std::string& out);

// Address of the instruction being disassembled; branch and jump targets are computed from it.
extern u32 disasmOpcodeAddress;

extern const char* const disasmGprNames[32];
extern const char* const disasmCop0Names[32];
extern const char* const disasmFprNames[32];
extern const char* const disasmFcrNames[32];
extern const char* const disasmVfNames[32];
extern const char* const disasmViNames[32];
extern const char* const disasmPmfhlFormats[5];

// Appends "0x%08X" of the target, after the name of a symbol that stands exactly there.
void DisasmBranchTarget(u32 target, std::string& out);

// Fillers: the texts of words that encode no instruction, one per decode-table family.
void DisasmUnknown(std::string& out);
void DisasmMmiUnknown(std::string& out);
void DisasmCop0Unknown(std::string& out);
void DisasmFpuUnknown(std::string& out);
void DisasmCop2Unknown(std::string& out);

// The routine of the COP2 record: dispatches the VU0 macro instructions through their own tables.
void DisasmCop2(std::string& out);

// The destination mask (bits 21-24) of eeRegs.code as letters in x, y, z, w order; the buffer is
// rewritten by every call.
const char* DisasmVuDestSuffix();

// Appends the text of word as found at address, through the opcode record's disassemblerOp;
// eeRegs.code and disasmOpcodeAddress are restored afterwards, so a running interpreter's current
// word is left alone.
void R5900DisasmWord(std::string& out, u32 word, u32 address);

// The formatter of every instruction record named after its record (ee/R5900Ops.h); COP2's is
// DisasmCop2 and the fillers' are the texts above.
namespace R5900OpcodeDisasm
{
#define R5900_DISASM_DECLARE(table, slot, record, ...) void record(std::string& out);
	R5900_OPS(R5900_DISASM_DECLARE)
#undef R5900_DISASM_DECLARE
}

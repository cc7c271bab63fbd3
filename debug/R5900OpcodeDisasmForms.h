// Field access and operand names shared by the assembler-syntax formatters of the integer core
// and of COP2; every formatter reads its fields from eeRegs.code.
#pragma once

#include "R5900OpcodeDisasm.h"
#include "Utilities/StdStringFormat.h"

namespace R5900OpcodeDisasm
{
	inline u32 Rs() { return (eeRegs.code >> 21) & 31; }
	inline u32 Rt() { return (eeRegs.code >> 16) & 31; }
	inline u32 Rd() { return (eeRegs.code >> 11) & 31; }
	inline u32 Sa() { return (eeRegs.code >> 6) & 31; }
	inline u32 Imm16() { return eeRegs.code & 0xffff; }

	// disasmOpcodeAddress + 4 + the sign-extended offset in words, modulo 2^32.
	inline u32 BranchAddress()
	{
		return disasmOpcodeAddress + 4 + static_cast<u32>(static_cast<s32>(static_cast<s16>(Imm16()))) * 4;
	}
}

// A formatter that appends one printf-style format holding the mnemonic and its operands.
#define R5900_DISASM_FORMAT(routine, ...) \
	void routine(std::string& out) \
	{ \
		StdStringAppendFormat(out, __VA_ARGS__); \
	}

// A formatter that appends a fixed text.
#define R5900_DISASM_TEXT(routine, text) \
	void routine(std::string& out) \
	{ \
		out += text; \
	}

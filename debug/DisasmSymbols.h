// Address-to-symbol lookup shared by the R5900 disassemblers: branch and jump texts add the name of
// a symbol that stands exactly at the target. Nothing fills the table yet, so lookups find nothing.
#pragma once

#include "R5900.h"

struct DisasmSymbol
{
	u32 address;
	char name[256];
};

extern DisasmSymbol* disasmSymbolTable;
extern s32 disasmSymbolCount;

// The name of the first symbol at exactly this address, or null.
const char* DisasmSymbolLookup(u32 address);

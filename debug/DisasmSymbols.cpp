// The symbol table of the R5900 disassemblers and its exact-address lookup.
#include "DisasmSymbols.h"

DisasmSymbol* disasmSymbolTable = nullptr;
s32 disasmSymbolCount = 0;

const char* DisasmSymbolLookup(u32 address)
{
	if (disasmSymbolTable == nullptr || disasmSymbolCount <= 0)
		return nullptr;
	for (s32 i = 0; i < disasmSymbolCount; ++i)
	{
		if (disasmSymbolTable[i].address == address)
			return disasmSymbolTable[i].name;
	}
	return nullptr;
}

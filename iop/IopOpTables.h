// Decode tables of R3000A words, shared by the interpreter and the recompiler: one routine per
// opcode field value, the listed slots filled and every other slot the fallback.
#pragma once

#include "Utilities/Types.h"

#include <array>
#include <cstddef>
#include <initializer_list>

typedef void (*IopOpRoutine)();

struct IopOpTableEntry
{
	u32 index;
	IopOpRoutine routine;
};

template <size_t N>
std::array<IopOpRoutine, N> iopBuildOpTable(IopOpRoutine fallback, std::initializer_list<IopOpTableEntry> entries)
{
	std::array<IopOpRoutine, N> table;
	table.fill(fallback);
	for (const IopOpTableEntry& entry : entries)
		table[entry.index] = entry.routine;
	return table;
}

// Builds the constant dispatch tables of the disassemblers from (slot, routine) pairs, so that a
// table reads as the list of its used slots; every other slot gets the table's filler routine.
#pragma once

#include <array>
#include <cstddef>
#include <initializer_list>

template <typename Routine>
struct DisasmSlot
{
	std::size_t index;
	Routine routine;
};

// Slots first to last, all leading to one sub-dispatcher.
template <typename Routine>
struct DisasmSlotRange
{
	std::size_t first;
	std::size_t last;
	Routine routine;
};

template <std::size_t Size, typename Routine>
constexpr std::array<Routine, Size> DisasmBuildTable(Routine filler, std::initializer_list<DisasmSlot<Routine>> slots)
{
	std::array<Routine, Size> table{};
	for (std::size_t i = 0; i < Size; ++i)
		table[i] = filler;
	for (const DisasmSlot<Routine>& slot : slots)
		table[slot.index] = slot.routine;
	return table;
}

template <std::size_t Size, typename Routine>
constexpr std::array<Routine, Size> DisasmBuildTable(Routine filler, std::initializer_list<DisasmSlot<Routine>> slots,
	DisasmSlotRange<Routine> range)
{
	std::array<Routine, Size> table = DisasmBuildTable<Size>(filler, slots);
	for (std::size_t i = range.first; i <= range.last; ++i)
		table[i] = range.routine;
	return table;
}

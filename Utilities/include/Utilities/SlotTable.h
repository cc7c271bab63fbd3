// Builds the constant dispatch tables of every engine from (slot, entry) pairs, so that a table
// reads as the list of its used slots; every other slot gets the table's filler. Evaluated at
// compile time: a slot given twice (by two pairs, or by a pair and a range) stops the build.
// The rows of an instruction list (ee/R5900Ops.h, iop/R3000Ops.h) carry their table as well, so
// that one array of rows builds every table of an engine.
#pragma once

#include <array>
#include <cstddef>
#include <initializer_list>

template <typename Entry>
struct SlotTableEntry
{
	std::size_t index;
	Entry entry;
};

// Slots first to last, all leading to one entry (a sub-dispatcher, typically).
template <typename Entry>
struct SlotTableRange
{
	std::size_t first;
	std::size_t last;
	Entry entry;
};

// A row of an instruction list: the table it belongs to, its slot there and its entry.
template <typename Table, typename Entry>
struct SlotTableRow
{
	Table table;
	std::size_t index;
	Entry entry;
};

namespace SlotTableDetail
{
	// Not constexpr on purpose: reaching it during constant evaluation is the compile error.
	inline void SlotFilledTwice() {}
	inline void SlotOutOfRange() {}

	template <std::size_t Size, typename Entry>
	constexpr void Fill(std::array<Entry, Size>& table, std::array<bool, Size>& used, std::size_t index, Entry entry)
	{
		if (index >= Size)
		{
			SlotOutOfRange();
			return;
		}
		if (used[index])
			SlotFilledTwice();
		used[index] = true;
		table[index] = entry;
	}
}

template <std::size_t Size, typename Entry>
constexpr std::array<Entry, Size> BuildSlotTable(Entry filler, std::initializer_list<SlotTableEntry<Entry>> slots,
	std::initializer_list<SlotTableRange<Entry>> ranges = {})
{
	std::array<Entry, Size> table{};
	std::array<bool, Size> used{};
	for (std::size_t i = 0; i < Size; ++i)
		table[i] = filler;
	for (const SlotTableEntry<Entry>& slot : slots)
		SlotTableDetail::Fill(table, used, slot.index, slot.entry);
	for (const SlotTableRange<Entry>& range : ranges)
		for (std::size_t i = range.first; i <= range.last; ++i)
			SlotTableDetail::Fill(table, used, i, range.entry);
	return table;
}

// The table `table` from the rows that name it; the rows of the other tables are passed over.
template <std::size_t Size, typename Table, typename Entry, std::size_t Rows>
constexpr std::array<Entry, Size> BuildSlotTable(Entry filler, const SlotTableRow<Table, Entry> (&rows)[Rows], Table table)
{
	std::array<Entry, Size> built = BuildSlotTable<Size, Entry>(filler, {});
	std::array<bool, Size> used{};
	for (const SlotTableRow<Table, Entry>& row : rows)
		if (row.table == table)
			SlotTableDetail::Fill(built, used, row.index, row.entry);
	return built;
}

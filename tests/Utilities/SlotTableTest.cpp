// The slot-table builder: used slots, the filler everywhere else, list rows by their table, and
// (in the compile-fail probes beside this file) a slot given twice or out of range stopping the
// build.
#include "Utilities/SlotTable.h"

#include <gtest/gtest.h>

namespace
{
	constexpr std::array<char, 8> table = BuildSlotTable<8, char>('.', { { 1, 'a' }, { 6, 'b' } }, { { 3, 4, 'r' } });
	static_assert(table[0] == '.' && table[1] == 'a' && table[3] == 'r' && table[4] == 'r' && table[6] == 'b' && table[7] == '.');

	// An instruction list's rows: each table takes only the rows that name it.
	enum class Table { main, sub };
	constexpr SlotTableRow<Table, char> rows[] = { { Table::main, 0, 'a' }, { Table::sub, 0, 'x' }, { Table::main, 3, 'b' } };
	constexpr std::array<char, 4> mainTable = BuildSlotTable<4>('.', rows, Table::main);
	constexpr std::array<char, 4> subTable = BuildSlotTable<4>('.', rows, Table::sub);
}

TEST(SlotTableTest, UsedSlotsTakeTheirEntriesAndTheRestTheFiller)
{
	EXPECT_EQ(std::string(table.begin(), table.end()), ".a.rr.b.");
}

TEST(SlotTableTest, ListRowsFillOnlyTheTableTheyName)
{
	EXPECT_EQ(std::string(mainTable.begin(), mainTable.end()), "a..b");
	EXPECT_EQ(std::string(subTable.begin(), subTable.end()), "x...");
}

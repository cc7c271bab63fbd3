// The slot-table builder: used slots, the filler everywhere else, and (in the compile-fail
// probes beside this file) a slot given twice or out of range stopping the build.
#include "Utilities/SlotTable.h"

#include <gtest/gtest.h>

namespace
{
	constexpr std::array<char, 8> table = BuildSlotTable<8, char>('.', { { 1, 'a' }, { 6, 'b' } }, { { 3, 4, 'r' } });
	static_assert(table[0] == '.' && table[1] == 'a' && table[3] == 'r' && table[4] == 'r' && table[6] == 'b' && table[7] == '.');
}

TEST(SlotTableTest, UsedSlotsTakeTheirEntriesAndTheRestTheFiller)
{
	EXPECT_EQ(std::string(table.begin(), table.end()), ".a.rr.b.");
}

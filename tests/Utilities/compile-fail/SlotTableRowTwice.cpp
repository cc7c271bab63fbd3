// Must not compile: two rows of one table give slot 1.
#include "Utilities/SlotTable.h"
enum class Table { main, sub };
constexpr SlotTableRow<Table, int> rows[] = { { Table::main, 1, 1 }, { Table::sub, 1, 2 }, { Table::main, 1, 3 } };
constexpr auto table = BuildSlotTable<4>(0, rows, Table::main);

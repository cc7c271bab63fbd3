// Must not compile: slot 4 lies outside a table of four.
#include "Utilities/SlotTable.h"
constexpr auto table = BuildSlotTable<4, int>(0, { { 4, 1 } });

// Must not compile: slot 2 is given by a pair and by a range.
#include "Utilities/SlotTable.h"
constexpr auto table = BuildSlotTable<4, int>(0, { { 2, 1 } }, { { 1, 2, 5 } });

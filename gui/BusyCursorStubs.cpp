// Stand-in busy-cursor state (see BusyCursorStubs.h).
#include "BusyCursorStubs.h"

std::vector<BusyCursorLevel> busyCursorStack;
BusyCursorLevel defaultCursorLevel = BusyCursor_Normal;

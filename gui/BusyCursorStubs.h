// Stand-in for the busy-cursor state until the busy cursor exists: the level enum and the two
// process-wide values the core-thread status dispatch resets; delete with it.
#pragma once

#include <vector>

enum BusyCursorLevel
{
	BusyCursor_Normal = 0,
	BusyCursor_ArrowWait,
	BusyCursor_Wait,
};

// One level per open scope (GUI thread only).
extern std::vector<BusyCursorLevel> busyCursorStack;
// The level that applies while no scope is open.
extern BusyCursorLevel defaultCursorLevel;

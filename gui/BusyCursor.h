// The application-wide busy cursor: scopes nest and the strongest open level shows. Touched
// only on the GUI thread; the core thread's status events put the default level back.
#pragma once

#include <vector>

class wxCursor;

enum class BusyCursorLevel
{
	Normal = 0,    // the standard cursor
	ArrowWait = 1, // an arrow with an hourglass
	Wait = 2,      // the hourglass
};

// One level per open scope.
extern std::vector<BusyCursorLevel> busyCursorStack;
// What shows while no scope is open.
extern BusyCursorLevel defaultCursorLevel;

// Sets the cursor of the whole application; replaceable by tests.
extern void (*setAppCursor)(BusyCursorLevel level);

class BusyCursorScope
{
public:
	explicit BusyCursorScope(BusyCursorLevel level = BusyCursorLevel::Wait);
	~BusyCursorScope();
	BusyCursorScope(const BusyCursorScope&) = delete;
	BusyCursorScope& operator=(const BusyCursorScope&) = delete;
};

// A core-thread state change: the default goes back to Normal, and with no scope open the
// standard cursor shows again.
void ResetDefaultCursorLevel();

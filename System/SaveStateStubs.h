// Stand-ins for what the savestate's hardware section reaches of units not built yet: their
// state records (with the sizes savestates fix), their cycle words and their freeze routines,
// which freeze nothing yet. Each unit deletes its part here when it brings the real one.
#pragma once

#include "Utilities/Types.h"

class StateStream;

// The units' own freeze routines (each writes its own tag).
extern void sioStateFreeze(StateStream& stream);

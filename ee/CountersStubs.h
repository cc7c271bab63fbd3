// What the timer stand-ins record, for tests of their callers; goes with CountersStubs.cpp.
#pragma once

#include "Utilities/Types.h"

extern u32 updateVSyncRateCalls;

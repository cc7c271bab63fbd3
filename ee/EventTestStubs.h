// What the stand-in event test records, for tests of the engines that call it; goes with
// EventTestStubs.cpp.
#pragma once

#include "Utilities/Types.h"

// How often the event test has run.
extern u32 eeEventTestCalls;

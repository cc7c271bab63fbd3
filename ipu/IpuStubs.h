// Stand-ins for what the IPU reads of units not built yet; goes with IpuStubs.cpp.
#pragma once

#include "Utilities/Types.h"

// The three GIF path states, a nibble each (path 1 in bits 0-3); 5 is idle. GS register issue.
extern u32 gifPathStatus;

// The string hash of text keys: the published SuperFastHash, seeded with the length.
#pragma once

#include "Utilities/Types.h"

// 0 when length is below 1 or data is null. Text keys are hashed over their UTF-16 code
// units (two bytes per character), case-folded by the caller where that matters.
u32 SuperFastHash(int length, const void* data);

// Host memory of the virtual machine at preferred addresses.
#pragma once

#include "Utilities/Types.h"

// size bytes at the wanted address, else anywhere; a block ending above bound (when bound
// is not 0) is refused. Null when no suitable block was found.
extern void* SysMmapWithRetry(u32 size, uptr wanted, uptr bound, const char* name);
extern void SysMunmap(void* block, u32 size);

// The system's bulk copy and the block equality test used for cached micro programs.
#pragma once

#include <cstddef>

// Copies `size` bytes; the blocks must not overlap. Large blocks bypass the cache.
void FastMemCopy(void* dest, const void* src, size_t size);

// 0 when the two blocks hold the same `size` bytes, 1 when they differ.
int FastMemCompare(const void* a, const void* b, size_t size);

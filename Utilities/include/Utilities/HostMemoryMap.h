// Host virtual memory: committed read-write-execute blocks, optionally at a wanted address.
#pragma once

#include <cstddef>

// A block of size bytes; with a wanted address, only exactly there (an address already in
// use is refused, never replaced). Null when the host refuses.
void* HostMmap(void* wanted, std::size_t size);
void HostMunmap(void* block, std::size_t size);

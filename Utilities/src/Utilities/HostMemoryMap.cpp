// Host virtual memory through mmap: anonymous private blocks, read-write-execute because
// recompiled code runs from some of them.
#include "Utilities/HostMemoryMap.h"

#include <sys/mman.h>

#ifndef MAP_FIXED_NOREPLACE
#define MAP_FIXED_NOREPLACE 0x100000
#endif

void* HostMmap(void* wanted, std::size_t size)
{
	const int flags = MAP_PRIVATE | MAP_ANONYMOUS | (wanted ? MAP_FIXED_NOREPLACE : 0);
	void* block = mmap(wanted, size, PROT_READ | PROT_WRITE | PROT_EXEC, flags, -1, 0);
	if (block == MAP_FAILED)
		return nullptr;
	// Kernels older than 4.17 take the flag as a mere hint.
	if (wanted && block != wanted)
	{
		munmap(block, size);
		return nullptr;
	}
	return block;
}

void HostMunmap(void* block, std::size_t size)
{
	if (block)
		munmap(block, size);
}

// Retrying host allocation at a preferred address, for the machine's memory and the caches
// that recompiled code addresses directly.
#include "SysMemory.h"

#include "Utilities/Console.h"
#include "Utilities/HostMemoryMap.h"

static bool sysBlockFits(void* block, u32 size, uptr bound)
{
	return block && (bound == 0 || reinterpret_cast<uptr>(block) + size <= bound);
}

void* SysMmapWithRetry(u32 size, uptr wanted, uptr bound, const char* name)
{
	void* block = HostMmap(reinterpret_cast<void*>(wanted), size);
	if (sysBlockFits(block, size, bound))
		return block;

	if (wanted)
	{
		HostMunmap(block, size);
		block = HostMmap(nullptr, size);
	}
	if (!block || sysBlockFits(block, size, bound))
		return block;

	DevelWriteLine("Second try failed allocating %s, block ptr 0x%x does not meet required criteria.", name,
		static_cast<unsigned>(reinterpret_cast<uptr>(block)));
	HostMunmap(block, size);
	return nullptr;
}

void SysMunmap(void* block, u32 size)
{
	HostMunmap(block, size);
}

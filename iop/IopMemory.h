// The IOP memory block (2 MB of RAM, then the 64 KB at 0x1f000000 and a 256-byte SIF area), the
// page tables over it and the six routines through which every IOP memory access goes.
#pragma once

#include "Utilities/Types.h"

#include <cstring>

static const u32 IOP_RAM_SIZE = 0x200000;
static const u32 IOP_MEMORY_BLOCK_SIZE = 0x210100;
static const u32 IOP_SIF_AREA_OFFSET = 0x210000;
static const u32 IOP_SIF_AREA_SIZE = 0x100;

// Carved from the machine's reservation by the virtual-machine allocation; null before.
extern u8* iopRam;

// One host pointer per 64 KB page of the 512 MB physical space (null: not directly mapped). Both
// tables lie in one 64 KB block, the write table first; the block is allocated with iopRam.
static const u32 IOP_PAGE_TABLE_ENTRIES = 0x2000;
static const u32 IOP_PAGE_TABLE_BLOCK_SIZE = 2 * IOP_PAGE_TABLE_ENTRIES * sizeof(u8*);
extern u8** iopMemWriteLut;
extern u8** iopMemReadLut;
// Points both tables into a block of IOP_PAGE_TABLE_BLOCK_SIZE bytes (null: no tables).
extern void psxMemSetPageTables(u8** block);

// Clears IOP RAM and rebuilds the IOP's page tables; run by the EE reset after its memory reset.
extern void psxMemMapReset();
// Resets the IOP register file, its hardware and the host-file descriptors.
extern void psxCpuReset();

// No alignment check: the low address bits are used as they are, but an access never leaves
// the page (or register area) it starts in.
extern u8 psxMemLoad8(u32 addr);
extern u16 psxMemLoad16(u32 addr);
extern u32 psxMemLoad32(u32 addr);
extern void psxMemStore8(u32 addr, u8 value);
extern void psxMemStore16(u32 addr, u16 value);
extern void psxMemStore32(u32 addr, u32 value);

// A value at offset inside an area of mask + 1 bytes (a power of two); the bytes of an access
// that would run past its end wrap to its start, so nothing outside the area is touched.
template <typename T>
inline T iopAreaLoad(const u8* area, u32 offset, u32 mask)
{
	offset &= mask;
	T value;
	if (offset <= mask + 1 - sizeof(T))
		std::memcpy(&value, area + offset, sizeof(T));
	else
	{
		u8 bytes[sizeof(T)];
		for (u32 i = 0; i < sizeof(T); i++)
			bytes[i] = area[(offset + i) & mask];
		std::memcpy(&value, bytes, sizeof(T));
	}
	return value;
}

template <typename T>
inline void iopAreaStore(u8* area, u32 offset, u32 mask, T value)
{
	offset &= mask;
	if (offset <= mask + 1 - sizeof(T))
		std::memcpy(area + offset, &value, sizeof(T));
	else
	{
		u8 bytes[sizeof(T)];
		std::memcpy(bytes, &value, sizeof(T));
		for (u32 i = 0; i < sizeof(T); i++)
			area[(offset + i) & mask] = bytes[i];
	}
}

// The IOP memory block: 2 MB of RAM, then the 64 KB at 0x1f000000 and a 256-byte SIF area.
#pragma once

#include "Utilities/Types.h"

static const u32 IOP_RAM_SIZE = 0x200000;
static const u32 IOP_MEMORY_BLOCK_SIZE = 0x210100;

// Carved from the machine's reservation by the virtual-machine allocation; null before.
extern u8* iopRam;

// Clears IOP RAM and rebuilds the IOP's page tables; run by the EE reset after its memory reset.
extern void psxMemMapReset();
// Resets the IOP register file, its hardware and the host-file descriptors.
extern void psxCpuReset();

// IOP memory at an IOP address (RAM, BIOS, hardware registers), as the IOP's own loads and
// stores see it; the patch engine's IOP entries go through them.
extern u8 psxMemLoad8(u32 addr);
extern u16 psxMemLoad16(u32 addr);
extern u32 psxMemLoad32(u32 addr);
extern void psxMemStore8(u32 addr, u8 value);
extern void psxMemStore16(u32 addr, u16 value);
extern void psxMemStore32(u32 addr, u32 value);

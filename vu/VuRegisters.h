// The register records of the two vector units and their on-chip memories, which live in
// one block carved from the machine's memory reservation.
#pragma once

#include "Utilities/Types.h"

union VuVector
{
	float F[4];
	u32 UL[4];
	s32 SL[4];
	u16 US[8];
};

struct VuFmacSlot
{
	u32 enabled;
	s32 reg;  // VF register written, 0 for none, -18 when only the clip flag was written
	u32 xyzw;
	u32 startCycle;
	u32 latency;
	u32 mac;
	u32 status;
	u32 clip;
};

struct VuFdivSlot
{
	u32 enabled;
	u32 value;
	u32 startCycle;
	u32 latency;
	u32 status;
};

struct VuEfuSlot
{
	u32 enabled;
	u32 value;
	u32 startCycle;
	u32 latency;
};

struct alignas(16) VuRegisters
{
	VuVector VF[32];
	VuVector VI[32];  // value in the first 32 bits of each slot
	VuVector ACC;
	VuVector pendingQ;
	VuVector pendingP;
	u32 cycle;
	u32 flags;
	u32 code;
	u32 branchCountdown;
	u32 branchTarget;
	u32 pendingMac;
	u32 pendingStatus;
	u32 pendingClip;
	u8* dataMem;
	u8* microMem;
	u32 ebitCountdown;
	VuFmacSlot fmacSlots[8];
	VuFdivSlot fdivSlot;
	VuEfuSlot efuSlot;
};

extern VuRegisters vu0Regs;
extern VuRegisters vu1Regs;

// The VU memory block.
static const u32 VU_MEMORY_SIZE = 0xd000;
static const u32 VU0_MICRO_OFFSET = 0x0000;
static const u32 VU0_DATA_OFFSET = 0x1000;
static const u32 VU1_MICRO_OFFSET = 0x5000;
static const u32 VU1_DATA_OFFSET = 0x9000;
static const u32 VU0_MEMORY_SIZE = 0x1000;  // 4 KB each of micro and data memory
static const u32 VU1_MEMORY_SIZE = 0x4000;  // 16 KB each

extern u8* vuMemory;

extern void vuMemoryAllocate();
// Maps the VU memories again and clears both units' registers and memories; run by the EE reset.
extern void vuMemoryReset();
// Forgets the block; the reservation that holds it is released by its owner.
extern void vuMemoryRelease();

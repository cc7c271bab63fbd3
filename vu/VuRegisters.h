// The register records of the two vector units and their on-chip memories, which live in
// one block carved from the machine's memory reservation.
#pragma once

#include "Utilities/Types.h"

#include <cstddef>

class StateStream;
struct VifRegisterBlock;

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

// Kept for the recompilers' integer pipeline; the interpreters never touch it.
struct VuIaluSlot
{
	u32 enabled;
	u32 reg;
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
	VuIaluSlot ialuSlots[8];
};

// Recompiled code reads the record by offset, and VU0's data window reaches the first 0x400
// bytes of vu1Regs (VF then VI): the layout is fixed.
static_assert(offsetof(VuRegisters, VF) == 0x000, "VuRegisters layout");
static_assert(offsetof(VuRegisters, VI) == 0x200, "VuRegisters layout");
static_assert(offsetof(VuRegisters, ACC) == 0x400, "VuRegisters layout");
static_assert(offsetof(VuRegisters, pendingQ) == 0x410, "VuRegisters layout");
static_assert(offsetof(VuRegisters, pendingP) == 0x420, "VuRegisters layout");
static_assert(offsetof(VuRegisters, cycle) == 0x430, "VuRegisters layout");
static_assert(offsetof(VuRegisters, flags) == 0x434, "VuRegisters layout");
static_assert(offsetof(VuRegisters, code) == 0x438, "VuRegisters layout");
static_assert(offsetof(VuRegisters, branchCountdown) == 0x43c, "VuRegisters layout");
static_assert(offsetof(VuRegisters, branchTarget) == 0x440, "VuRegisters layout");
static_assert(offsetof(VuRegisters, pendingMac) == 0x444, "VuRegisters layout");
static_assert(offsetof(VuRegisters, pendingStatus) == 0x448, "VuRegisters layout");
static_assert(offsetof(VuRegisters, pendingClip) == 0x44c, "VuRegisters layout");
static_assert(offsetof(VuRegisters, dataMem) == 0x450, "VuRegisters layout");
static_assert(offsetof(VuRegisters, microMem) == 0x454, "VuRegisters layout");
static_assert(offsetof(VuRegisters, ebitCountdown) == 0x458, "VuRegisters layout");
static_assert(offsetof(VuRegisters, fmacSlots) == 0x45c && sizeof(VuFmacSlot) == 32, "VuRegisters layout");
static_assert(offsetof(VuRegisters, fdivSlot) == 0x55c && sizeof(VuFdivSlot) == 20, "VuRegisters layout");
static_assert(offsetof(VuRegisters, efuSlot) == 0x570 && sizeof(VuEfuSlot) == 16, "VuRegisters layout");
static_assert(offsetof(VuRegisters, ialuSlots) == 0x580 && sizeof(VuIaluSlot) == 16, "VuRegisters layout");
static_assert(sizeof(VuRegisters) == 0x600, "VuRegisters layout");

extern VuRegisters vu0Regs;
extern VuRegisters vu1Regs;

// The VI slots of the special registers.
static const int VU_REG_STATUS = 16;
static const int VU_REG_MAC = 17;
static const int VU_REG_CLIP = 18;
static const int VU_REG_R = 20;
static const int VU_REG_Q = 22;
static const int VU_REG_P = 23;
static const int VU_REG_TPC = 26;
static const int VU_REG_CMSAR0 = 27;
static const int VU_REG_FBRST = 28;
static const int VU_REG_VPU_STAT = 29;
static const int VU_REG_CMSAR1 = 31;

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
// Writes or reads the "vuMicro" block of both units; the pipelines are not part of it and are
// left idle after a load, and the active providers catch up from the loaded EE cycle.
extern void vuStateFreeze(StateStream& stream);
// The register block of the VIF that feeds the unit (VIF1 for vu1Regs, VIF0 otherwise).
extern VifRegisterBlock& vuGetVifRegs(const VuRegisters& regs);
// Forgets the block; the reservation that holds it is released by its owner.
extern void vuMemoryRelease();

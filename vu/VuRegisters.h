// Register record of the vector units VU0 and VU1 (layout only so far: the disassemblers read
// vu0Regs; the vector-unit interpreters that own and run these records come with the VU code).
#pragma once

#include "R5900.h"

// One 128-bit VF register or the accumulator: x, y, z, w, x at the lowest address.
union VuVector
{
	float F[4];
	u32 UL[4];
	s32 SL[4];
};
static_assert(sizeof(VuVector) == 16, "VuVector is 128 bits");

enum VuComponent
{
	VuX = 0,
	VuY = 1,
	VuZ = 2,
	VuW = 3,
};

// One VI slot: the register's value in the first 32 bits of a 16-byte slot.
union VuIntSlot
{
	u32 UL;
	s32 SL;
	float F;
	u16 US[2];
	s16 SS[2];
	u8 slot[16];
};
static_assert(sizeof(VuIntSlot) == 16, "VI registers take 16-byte slots");

enum VuControlReg
{
	VuRegStatus = 16,
	VuRegMac = 17,
	VuRegClip = 18,
	VuRegR = 20,
	VuRegI = 21,
	VuRegQ = 22,
	VuRegP = 23,
	VuRegTpc = 26,
	VuRegCmsar0 = 27,
	VuRegFbrst = 28,
	VuRegVpuStat = 29,
	VuRegCmsar1 = 31,
};

struct VuFmacSlot
{
	u32 enabled;
	s32 reg;        // VF register written, 0 for none, -18 when only the clip flag was written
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

struct VuRegisters
{
	VuVector VF[32];
	VuIntSlot VI[32];
	VuVector ACC;
	VuIntSlot pendingQ;
	VuIntSlot pendingP;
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

alignas(16) extern VuRegisters vu0Regs;

// The compile context of superVU's block driver, read by the instruction recompilers, and the
// emit-time helpers built on it: the MAC/status flag update, where a VI or control register
// lives for the instruction compiled, and a free temporary XMM register.
#pragma once

#include "emitter/Emitter.h"

struct SuperVUInst;
struct VuRegisters;

// The allocation word handed to every instruction recompiler.
constexpr u32 SvuInfo_UpdateFlags = 1u << 4;
constexpr u32 SvuInfo_SuperMode = 1u << 6;
constexpr u32 SvuInfo_UpperIsFmac = 1u << 31;
inline int svuInfoS(u32 info) { return (info >> 8) & 15; }
inline int svuInfoT(u32 info) { return (info >> 12) & 15; }
inline int svuInfoD(u32 info) { return (info >> 16) & 15; }
inline int svuInfoAcc(u32 info) { return (info >> 20) & 15; }
inline int svuInfoTemp(u32 info) { return (info >> 24) & 15; }

extern SuperVUInst* svuCurInst;
extern void* svuStatusReadAddr;
extern void* svuMacReadAddr;
extern void* svuClipReadAddr;
extern void* svuPrevStatusWriteAddr;
extern void* svuPrevMacWriteAddr;
extern void* svuPrevClipWriteAddr;
extern void* svuIRegAddr;
extern u32 svuWriteQToVI;
extern u32 svuSavedVI;
// Where the flag update saves the XMM register it borrows.
extern u32 svuFlagSpillXmm[4];

enum SvuViAccess
{
	SvuVi_Write = 0,
	SvuVi_Read = 1,
	SvuVi_PreviousWrite = 2,
};

// Address of VI register reg (16 status ... 23 P) of vu for the instruction compiled.
uptr svuVIAddress(int access, int reg, VuRegisters& vu, u32 info);
// A free XMM register other than TEMP, booked as a needed float temporary; -1 when none.
// The caller releases it with xmmSlotFree.
int svuGetFreeTempXmm(u32 info);
// A register to borrow besides TEMP and the avoided ones: a free one, else the lowest other one,
// saved in svuFlagSpillXmm until svuReturnXmm.
struct SvuBorrowedXmm
{
	int reg;
	bool saved;
};
SvuBorrowedXmm svuBorrowXmm(u32 info, int avoid0, int avoid1 = -1);
void svuReturnXmm(const SvuBorrowedXmm& borrowed);
// The MAC and status flag of an upper instruction whose result of the instruction's mask is
// complete in reg; without the update bit only the extra-overflow clamp.
void svuUpdateFlags(const xRegXmm& reg, VuRegisters& vu, u32 info);

// The VuAddSub game fix's exact add: before the sum, the operand with the smaller exponent
// loses the bits below the other's precision (all but its sign at a difference of 25 or more).
// Lane 0 of reg plus the float at address, by ADDSS; the other lanes of reg are kept.
void svuAddSubHackScalar(const xRegXmm& reg, uptr address, u32 info);
// a + b lane by lane, by ADDPS; b is left unchanged.
void svuAddSubHackVector(const xRegXmm& a, const xRegXmm& b, u32 info);

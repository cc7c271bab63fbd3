// Clamps that keep vector-unit floats finite, the exact MIN/MAX and the exponent-aligned scalar
// add, and the table of clamped arithmetic emitters that the microVU translators index.
#pragma once

#include "MicroVuRegAlloc.h"

// What these emitters need of their unit: the allocator, from which a temporary given as
// register -1 is taken, and the 16-byte aligned cell in which a sign-keeping clamp without a
// temporary saves the register it borrows.
struct MicroVuClampUnit
{
	MicroVuXmmAllocator& regAlloc;
	void* clampSpill;
};

// 16-byte constants, four equal lanes unless stated.
struct alignas(16) MicroVuClampConstants
{
	u32 maxFloats[4];           // +FLT_MAX
	u32 minFloats[4];           // -FLT_MAX
	u32 signBits[4];
	u32 signedLimitScalar[4];   // +FLT_MAX in lane 0, the rest pass PMINSD unchanged
	u32 signedLimitVector[4];
	u32 unsignedLimitScalar[4]; // -FLT_MAX in lane 0, the rest pass PMINUD unchanged
	u32 unsignedLimitVector[4];
	u32 keepLowSign[4];         // a float and its sign as the low and high words of a double
	u32 exponentOne[4];         // the exponent those doubles share
};

extern const MicroVuClampConstants mVUclampConsts;

// Masks 8, 4, 2, 1 clamp lane x only, every other mask all four lanes.
// Finite range under vuOverflow (under vuExtraOverflow only when clampE); NaN becomes +FLT_MAX.
void mVUclampPlain(const xRegXmm& xmm, int mask, bool clampE);
// Under vuSignOverflow (with vuExtraOverflow only when clampE) the sign-keeping clamp: infinities
// and NaNs become FLT_MAX of their own sign; otherwise mVUclampPlain. temp -1: borrows another
// register around the clamp.
void mVUclampSignAware(const xRegXmm& xmm, const xRegXmm& temp, MicroVuClampUnit& unit, int mask, bool clampE);

// MIN/MAX ordered as sign-magnitude integers: -0 below +0, NaN and infinity by their bits.
void mVUminMaxVector(MicroVuClampUnit& unit, const xRegXmm& to, const xRegXmm& from, const xRegXmm& t1, const xRegXmm& t2, bool isMin);
// Lane x only; the other lanes of to are left undefined.
void mVUminMaxScalar(MicroVuClampUnit& unit, const xRegXmm& to, const xRegXmm& from, const xRegXmm& t1, bool isMin);
// ADDSS after the smaller operand lost the bits the larger exponent shifts out, as the VU adder
// does. Changes host eax and ecx.
void mVUaddScalarAligned(const xRegXmm& from, MicroVuClampUnit& unit, const xRegXmm& to, const xRegXmm& t1, const xRegXmm& t2);

// A clamped arithmetic emitter: result in to; a temporary of register -1 is taken when needed.
typedef void (*MicroVuFmacOp)(MicroVuClampUnit& unit, const xRegXmm& to, const xRegXmm& from, const xRegXmm& t1, const xRegXmm& t2);

enum MicroVuFmacOpIndex
{
	MicroVuFmac_Add = 0,
	MicroVuFmac_Sub = 1,
	MicroVuFmac_Mul = 2,
	MicroVuFmac_Max = 3,
	MicroVuFmac_Min = 4,
	MicroVuFmac_AddExact = 5,
	MicroVuFmac_Count = 6,
};

extern const MicroVuFmacOp mVUfmacOpsVector[MicroVuFmac_Count];
extern const MicroVuFmacOp mVUfmacOpsScalar[MicroVuFmac_Count];
// The scalar pattern with DIVSS.
void mVUopDIVSS(MicroVuClampUnit& unit, const xRegXmm& to, const xRegXmm& from, const xRegXmm& t1, const xRegXmm& t2);

// Emit-time helpers of the superVU instruction recompilers: field merges and moves of XMM
// registers by the instruction's xyzw mask, and the clamps to the VU's finite range. Masks are
// (instruction word >> 21) & 15: x in bit 3, w in bit 0; field n is 0 x ... 3 w (the host lane).
#pragma once

#include "emitter/Emitter.h"

// Writes src's fields of mask into dest and keeps dest's others; nothing for mask 0 or
// src = dest. Without SSE4.1 masks 1, 2, 4, 7, 13 and 14 change src.
void svuMergeFields(int mask, const xRegXmm& src, const xRegXmm& dest);
// Every lane of dst gets field n of src.
void svuBroadcastField(const xRegXmm& src, const xRegXmm& dst, int n);
// Lane 0 of dst gets field n of src; dst's other lanes are undefined afterwards.
void svuFieldToX(const xRegXmm& src, int n, const xRegXmm& dst);
// Exchanges lane 0 with field n (nothing for x); twice restores the register.
void svuSwapFieldX(const xRegXmm& reg, int n);
// The same with the single field of the compiled instruction's mask.
void svuSwapFieldX(const xRegXmm& reg);
// svuFieldToX with the single field of the compiled instruction's mask.
void svuDestFieldToX(const xRegXmm& src, const xRegXmm& dst);

// A clamp of the fields of a mask in reg: +inf and NaN with a clear sign to +FLT_MAX, -inf to
// -FLT_MAX, a negative NaN as the table says; other values and unselected fields keep their bits.
typedef void (*SvuClampEmitter)(const xRegXmm& reg, const xRegXmm& scratch);
// No scratch (EAX for three fields); a negative NaN becomes +FLT_MAX.
extern const SvuClampEmitter svuClampInPlaceTable[16];
// One XMM scratch; a negative NaN becomes +FLT_MAX.
extern const SvuClampEmitter svuClampTempTable[16];
// One XMM scratch (and EAX for three fields without SSE4.1); a negative NaN becomes -FLT_MAX.
extern const SvuClampEmitter svuClampSignedTable[16];

// Under vuOverflow: the in-place clamp of reg's fields of mask.
void svuClampResult(const xRegXmm& reg, int mask);
// Under vuOverflow: the sign-keeping clamp under vuSignOverflow, else the one with temp.
void svuClampOperand(int mask, const xRegXmm& temp, const xRegXmm& reg);
// Under vuOverflow: clamps the float at address in memory (the I or Q register).
void svuClampMemScalar(uptr address);

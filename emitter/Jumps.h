// Jumps and calls: to known targets (shortest form that reaches), forward jumps patched
// when their target is reached, indirect JMP/CALL, and the fixed-form jump opcodes.
#pragma once

#include "emitter/IntegerForms.h"

// E and NE, L and GE ... swap; Always stays Always.
xCondCode xInvertCond(xCondCode cond);

// A forward jump whose displacement (1 or 4 bytes) is reserved now and written by
// SetTarget where the branch lands; both calls take the same width.
class xPendingJump
{
public:
	u8* After; // end of the jump instruction

	xPendingJump(int width, xCondCode cond);
	// Points the jump at the current emit position and returns the distance. A byte jump
	// reaches at most 127 bytes forward; a target beyond is refused.
	s32 SetTarget(int width) const;
};

// Short when target - (cursor + 2) fits a byte, else near. Both return the cursor after
// the jump; JccTo serves fixed routines, JccBack earlier code.
u8* xEmitJccTo(xCondCode cond, const void* target);
u8* xEmitJccBack(xCondCode cond, const void* target);
// Always the near form; returns the address of the displacement for later patching.
u32* xEmitJccRel32(xCondCode cond, s32 displacement);

class xJmpCallForm
{
public:
	u8 IsJmp;

	constexpr explicit xJmpCallForm(u8 isJmp) : IsJmp(isJmp) {}
	// JMP takes the shortest form that reaches; CALL is always E8 rel32.
	void EmitTarget(const void* target) const;
	void EmitReg(const xReg32& reg) const;
	void EmitMem(const xMem& mem) const;
};

inline constexpr xJmpCallForm xForm_JMP{1}, xForm_CALL{0};

// Fixed-form jumps: each writes the given displacement (0 when patched later) and returns
// the address of the displacement field.
u8* xJMP_rel8(s8 displacement);
u8* xJE_rel8(s8 displacement);
u8* xJNE_rel8(s8 displacement);
u8* xJS_rel8(s8 displacement);
u8* xJNS_rel8(s8 displacement);
u8* xJG_rel8(s8 displacement);
u8* xJGE_rel8(s8 displacement);
u8* xJL_rel8(s8 displacement);
u8* xJLE_rel8(s8 displacement);
u8* xJA_rel8(s8 displacement);
u8* xJAE_rel8(s8 displacement);
u8* xJB_rel8(s8 displacement);
u8* xJBE_rel8(s8 displacement);
u32* xJMP_rel32(s32 displacement);
u32* xJE_rel32(s32 displacement);
u32* xJNE_rel32(s32 displacement);
u32* xJG_rel32(s32 displacement);
u32* xJGE_rel32(s32 displacement);
u32* xJL_rel32(s32 displacement);
u32* xJLE_rel32(s32 displacement);
u32* xJAE_rel32(s32 displacement);

// Point a fixed-form jump at the current emit position. A byte field that cannot reach it
// is reported ("j8 greater than 0x7f!!") and refused.
void xPatchJump8(u8* field);
// Counts the patches: a jump patched to land here makes the current position a join of paths.
extern u32 xJumpPatchCount;
void xPatchJump32(u32* field);
// Pads with single-byte NOPs to a multiple of 16 first, so the jump lands aligned.
void xPatchJump32Aligned(u32* field);

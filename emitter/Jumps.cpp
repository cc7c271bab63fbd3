// Jump and call encodings, jump patching.
#include "emitter/Jumps.h"

#include "emitter/EmitInternal.h"

#include "Utilities/Console.h"

#include <cstring>

// Encodes jumps and calls relative to the end of the instruction and fills in displacements once a
// target is known. Backward or otherwise known targets go through the shortest-form worker.
// Forward jumps reserve a field first, through xPendingJump or the fixed-form functions, and are
// completed by SetTarget or the patch functions, which take the current emit cursor as the target.
// The cursor must therefore stand at the target when they are called.
xCondCode xInvertCond(xCondCode cond)
{
	// Opposite conditions differ only in bit 0, so E (4) and NE (5) swap; Always has no opposite
	// and is kept.
	return cond == xCond_Always ? xCond_Always : static_cast<xCondCode>(cond ^ 1);
}

// Displacements are measured from the end of the jump instruction.
static s32 xDistanceFrom(const u8* end, const void* target)
{
	return static_cast<s32>(reinterpret_cast<uptr>(target) - reinterpret_cast<uptr>(end));
}

static void xEmitJccOpcode8(xCondCode cond)
{
	xEmit8(cond == xCond_Always ? 0xEB : static_cast<u8>(0x70 + cond));
}

static void xEmitJccOpcode32(xCondCode cond)
{
	if (cond == xCond_Always)
	{
		xEmit8(0xE9);
	}
	else
	{
		xEmit8(0x0F);
		xEmit8(static_cast<u8>(0x80 + cond));
	}
}

xPendingJump::xPendingJump(int width, xCondCode cond)
{
	if (width == 1)
	{
		xEmitJccOpcode8(cond);
		xAdvanceEmitCursor(1);
	}
	else
	{
		xEmitJccOpcode32(cond);
		xAdvanceEmitCursor(4);
	}
	// The displacement is the last field of the instruction, so SetTarget finds it by stepping
	// back 1 or 4 bytes from here. It must be given the same width as the constructor.
	After = xEmitCursor;
}

s32 xPendingJump::SetTarget(int width) const
{
	const s32 distance = xDistanceFrom(After, xEmitCursor);
	if (width == 1)
	{
		if (distance < -128 || distance > 127)
			xEmitterRefuse("a short jump cannot reach its target");
		After[-1] = static_cast<u8>(distance);
	}
	else
	{
		std::memcpy(After - 4, &distance, 4);
	}
	return distance;
}

static u8* xEmitJccShortest(xCondCode cond, const void* target)
{
	// The short form is 2 bytes long in total. A jump to its own first byte has distance -2 and is
	// written as EB FE.
	const s32 shortDistance = xDistanceFrom(xEmitCursor + 2, target);
	if (shortDistance >= -128 && shortDistance <= 127)
	{
		xEmitJccOpcode8(cond);
		xEmit8(static_cast<u8>(shortDistance));
	}
	else
	{
		xEmitJccOpcode32(cond);
		// The opcode is already out, so the cursor stands at the displacement field and the
		// instruction ends 4 bytes further on.
		xEmit32(static_cast<u32>(xDistanceFrom(xEmitCursor + 4, target)));
	}
	return xEmitCursor;
}

u8* xEmitJccTo(xCondCode cond, const void* target)
{
	return xEmitJccShortest(cond, target);
}

u8* xEmitJccBack(xCondCode cond, const void* target)
{
	return xEmitJccShortest(cond, target);
}

u32* xEmitJccRel32(xCondCode cond, s32 displacement)
{
	xEmitJccOpcode32(cond);
	return xEmit32(static_cast<u32>(displacement));
}

void xJmpCallForm::EmitTarget(const void* target) const
{
	if (IsJmp)
	{
		xEmitJccShortest(xCond_Always, target);
		return;
	}
	xEmit8(0xE8);
	xEmit32(static_cast<u32>(xDistanceFrom(xEmitCursor + 4, target)));
}

void xJmpCallForm::EmitReg(const xReg32& reg) const
{
	xEmit8(0xFF);
	xEmitModRMRegField(IsJmp ? 4 : 2, reg);
}

void xJmpCallForm::EmitMem(const xMem& mem) const
{
	xEmit8(0xFF);
	xEmitModRMMem(IsJmp ? 4 : 2, mem);
}

// --------------------------------------------------------------------------------------
// Fixed-form jumps

static u8* xEmitJcc8Field(xCondCode cond, s8 displacement)
{
	xEmitJccOpcode8(cond);
	return xEmit8(static_cast<u8>(displacement));
}

u8* xJMP_rel8(s8 d) { return xEmitJcc8Field(xCond_Always, d); }
u8* xJE_rel8(s8 d) { return xEmitJcc8Field(xCond_E, d); }
u8* xJNE_rel8(s8 d) { return xEmitJcc8Field(xCond_NE, d); }
u8* xJS_rel8(s8 d) { return xEmitJcc8Field(xCond_S, d); }
u8* xJNS_rel8(s8 d) { return xEmitJcc8Field(xCond_NS, d); }
u8* xJG_rel8(s8 d) { return xEmitJcc8Field(xCond_G, d); }
u8* xJGE_rel8(s8 d) { return xEmitJcc8Field(xCond_GE, d); }
u8* xJL_rel8(s8 d) { return xEmitJcc8Field(xCond_L, d); }
u8* xJLE_rel8(s8 d) { return xEmitJcc8Field(xCond_LE, d); }
u8* xJA_rel8(s8 d) { return xEmitJcc8Field(xCond_A, d); }
u8* xJAE_rel8(s8 d) { return xEmitJcc8Field(xCond_AE, d); }
u8* xJB_rel8(s8 d) { return xEmitJcc8Field(xCond_B, d); }
u8* xJBE_rel8(s8 d) { return xEmitJcc8Field(xCond_BE, d); }
u32* xJMP_rel32(s32 d) { return xEmitJccRel32(xCond_Always, d); }
u32* xJE_rel32(s32 d) { return xEmitJccRel32(xCond_E, d); }
u32* xJNE_rel32(s32 d) { return xEmitJccRel32(xCond_NE, d); }
u32* xJG_rel32(s32 d) { return xEmitJccRel32(xCond_G, d); }
u32* xJGE_rel32(s32 d) { return xEmitJccRel32(xCond_GE, d); }
u32* xJL_rel32(s32 d) { return xEmitJccRel32(xCond_L, d); }
u32* xJLE_rel32(s32 d) { return xEmitJccRel32(xCond_LE, d); }
u32* xJAE_rel32(s32 d) { return xEmitJccRel32(xCond_AE, d); }

u32 xJumpPatchCount = 0;

void xPatchJump8(u8* field)
{
	xJumpPatchCount++;
	const s32 distance = xDistanceFrom(field + 1, xEmitCursor);
	// The unsigned comparison also refuses negative distances, so this function patches forward
	// jumps only, up to 127 bytes.
	if (static_cast<u32>(distance) > 0x7f)
	{
		ConsoleError(MainConsole, "j8 greater than 0x7f!!");
		xEmitterRefuse("a short jump cannot reach its target");
	}
	*field = static_cast<u8>(distance);
}

void xPatchJump32(u32* field)
{
	xJumpPatchCount++;
	const s32 distance = xDistanceFrom(reinterpret_cast<u8*>(field) + 4, xEmitCursor);
	std::memcpy(field, &distance, 4);
}

void xPatchJump32Aligned(u32* field)
{
	// Pads with NOP (0x90) instead of just moving the cursor, because code before the target may
	// fall through these bytes.
	while (reinterpret_cast<uptr>(xEmitCursor) & 15)
		xEmit8(0x90);
	xPatchJump32(field);
}

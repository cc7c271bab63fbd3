// superVU's loads and stores between the VF and VI registers and the unit's data memory. The
// address of a quadword goes into EAX, absolute: VU1 wraps at 1024 quadwords, VU0 at 256, and
// VU0's bit 10 reaches VU1's VF and VI registers (64 quadwords).
#include "SuperVuCompile.h"
#include "SuperVuFields.h"
#include "SuperVuFlags.h"
#include "SuperVuOperands.h"

#include "emitter/EmitBuffer.h"
#include "emitter/Jumps.h"
#include "emitter/LegacyInteger.h"
#include "emitter/LegacySimd.h"
#include "x86/RecAllocator.h"

namespace
{
u32 Absolute(const void* p)
{
	return static_cast<u32>(reinterpret_cast<uptr>(p));
}

// The quadword at address (in quadwords) under the unit's wrap, at compile time.
u32 QuadwordAt(VuRegisters& vu, u32 address)
{
	if (svuCurVuIndex)
		return Absolute(vu.dataMem + (address & 0x3FF) * 16);
	if (address & 0x400)
		return Absolute(reinterpret_cast<u8*>(&vu1Regs) + (address & 0x3F) * 16);
	return Absolute(vu.dataMem + (address & 0xFF) * 16);
}

// EAX = the host address of quadword VI[base] + offset; EAX is booked as a temporary, the
// caller frees it.
void EmitAddress(VuRegisters& vu, int base, s32 offset)
{
	if (!base)
	{
		x86SlotAlloc(eax.Id, X86Type_Temp, 0, 0);
		xMOV_r32_imm32(eax.Id, QuadwordAt(vu, static_cast<u32>(offset)));
		return;
	}
	const int reg = x86SlotAlloc(-1, svuViSlotType(), base, SlotMode_Read);
	x86SlotAlloc(eax.Id, X86Type_Temp, 0, 0);
	if (offset)
		xLEA_r32_mb32(eax.Id, reg, offset);
	else
		xMOV_r32_r32(eax.Id, reg);
	if (svuCurVuIndex)
	{
		xAND_r32_imm32(eax.Id, 0x3FF);
		xSHL_r32_imm8(eax.Id, 4);
		xADD_r32_imm32(eax.Id, Absolute(vu.dataMem));
		return;
	}
	xTEST_r32_imm32(eax.Id, 0x400);
	u8* data = xJE_rel8(0);
	xAND_r32_imm32(eax.Id, 0x3F);
	xSHL_r32_imm8(eax.Id, 4);
	xADD_r32_imm32(eax.Id, Absolute(&vu1Regs));
	u8* done = xJMP_rel8(0);
	xPatchJump8(data);
	xAND_r32_imm32(eax.Id, 0xFF);
	xSHL_r32_imm8(eax.Id, 4);
	xADD_r32_imm32(eax.Id, Absolute(vu.dataMem));
	xPatchJump8(done);
}

// VI[n] += delta in its host register, 16 bits wide.
void Step(int n, s32 delta)
{
	if (!n)
		return;
	const int reg = x86SlotAlloc(-1, svuViSlotType(), n, SlotMode_Read | SlotMode_Write);
	xADD_r32_imm32(reg, static_cast<u32>(delta));
	xMOVZX_r32_r16(reg, reg);
}

// The mask's fields of [EAX] into T.
void LoadFields(VuRegisters& vu, u32 info)
{
	const int mask = svuOpMask(vu), t = svuInfoT(info), temp = svuInfoTemp(info);
	switch (mask)
	{
	case 15:
		xMOVUPS_xmm_mb128(t, eax.Id, 0);
		break;
	case 12:
		xMOVLPS_xmm_mb64(t, eax.Id, 0);
		break;
	case 3:
		xMOVHPS_xmm_mb64(t, eax.Id, 8);
		break;
	case 8:
		xMOVSS_xmm_mb32(temp, eax.Id, 0);
		xMOVSS_xmm_xmm(t, temp);
		break;
	default:
		xMOVUPS_xmm_mb128(temp, eax.Id, 0);
		svuMergeFields(mask, xRegXmm(temp), xRegXmm(t));
		break;
	}
}

// The mask's fields of S to [EAX], each at its own offset.
void StoreFields(VuRegisters& vu, u32 info)
{
	const int mask = svuOpMask(vu), s = svuInfoS(info), temp = svuInfoTemp(info);
	// VF0 is in no register: its constant (0, 0, 0, 1.0) field by field.
	if (!svuOpFs(vu))
	{
		for (int field = 0; field < 4; field++)
			if (mask & (8 >> field))
				xMOV_mb32_imm32(eax.Id, field == 3 ? 0x3F800000u : 0, 4 * field);
		return;
	}
	if (mask == 15)
	{
		xMOVUPS_mb128_xmm(eax.Id, s, 0);
		return;
	}
	for (int field = 0; field < 4; field++)
	{
		if (!(mask & (8 >> field)))
			continue;
		if (!field)
		{
			xMOVSS_mb32_xmm(eax.Id, s, 0);
			continue;
		}
		xPSHUFD_xmm_xmm_imm8(temp, s, static_cast<u8>(field));
		xMOVSS_mb32_xmm(eax.Id, temp, 4 * field);
	}
}

void Load(VuRegisters& vu, u32 info, int base, s32 offset)
{
	if (!svuOpFt(vu) || !svuOpMask(vu))
		return;
	EmitAddress(vu, base, offset);
	LoadFields(vu, info);
	x86SlotFree(eax.Id);
}

void Store(VuRegisters& vu, u32 info, int base, s32 offset)
{
	if (!svuOpMask(vu))
		return;
	EmitAddress(vu, base, offset);
	StoreFields(vu, info);
	x86SlotFree(eax.Id);
}

// VI[it] = the low 16 bits of the first selected field of the quadword.
void LoadInteger(VuRegisters& vu, int base, s32 offset)
{
	const int mask = svuOpMask(vu), it = svuOpIt(vu);
	if (!it || !mask)
		return;
	EmitAddress(vu, base, offset);
	const int field = __builtin_clz(static_cast<u32>(mask)) - 28;
	const int reg = x86SlotAlloc(-1, svuViSlotType(), it, SlotMode_Write);
	xMOVZX_r32_mb16(reg, eax.Id, 4 * field);
	x86SlotFree(eax.Id);
}

// Every selected field of the quadword = VI[it].
void StoreInteger(VuRegisters& vu, int base, s32 offset)
{
	const int mask = svuOpMask(vu), it = svuOpIt(vu);
	if (!mask)
		return;
	const int value = x86SlotAlloc(-1, svuViSlotType(), it, SlotMode_Read);
	EmitAddress(vu, base, offset);
	for (int field = 0; field < 4; field++)
		if (mask & (8 >> field))
			xMOV_mb32_r32(eax.Id, value, 4 * field);
	x86SlotFree(eax.Id);
}
}

void svuRecLQ(VuRegisters& vu, u32 info)
{
	Load(vu, info, svuOpIs(vu), svuOpImm11(vu));
}

void svuRecLQI(VuRegisters& vu, u32 info)
{
	Load(vu, info, svuOpIs(vu), 0);
	Step(svuOpIs(vu), 1);
}

void svuRecLQD(VuRegisters& vu, u32 info)
{
	Step(svuOpIs(vu), -1);
	Load(vu, info, svuOpIs(vu), 0);
}

void svuRecSQ(VuRegisters& vu, u32 info)
{
	Store(vu, info, svuOpIt(vu), svuOpImm11(vu));
}

void svuRecSQI(VuRegisters& vu, u32 info)
{
	Store(vu, info, svuOpIt(vu), 0);
	Step(svuOpIt(vu), 1);
}

void svuRecSQD(VuRegisters& vu, u32 info)
{
	Step(svuOpIt(vu), -1);
	Store(vu, info, svuOpIt(vu), 0);
}

void svuRecILW(VuRegisters& vu, u32)
{
	LoadInteger(vu, svuOpIs(vu), svuOpImm11(vu));
}

void svuRecILWR(VuRegisters& vu, u32)
{
	LoadInteger(vu, svuOpIs(vu), 0);
}

void svuRecISW(VuRegisters& vu, u32)
{
	StoreInteger(vu, svuOpIs(vu), svuOpImm11(vu));
}

void svuRecISWR(VuRegisters& vu, u32)
{
	StoreInteger(vu, svuOpIs(vu), 0);
}

// superVU's flag instructions: tests of the status, MAC and clip flags into VI registers, and
// FSSET and FCSET. The flags are read and written where the compile context says the pair's
// instance lives.
#include "SuperVuCompile.h"
#include "SuperVuFlags.h"
#include "SuperVuOperands.h"

#include "emitter/LegacyInteger.h"
#include "x86/RecAllocator.h"

namespace
{
u32 Imm12(const VuRegisters& vu)
{
	return ((vu.code >> 10) & 0x800) | (vu.code & 0x7FF);
}

u32 Imm24(const VuRegisters& vu)
{
	return vu.code & 0xFFFFFF;
}

uptr FlagRead(VuRegisters& vu, int reg, u32 info)
{
	return svuVIAddress(SvuVi_Read, reg, vu, info);
}

// The pair's own instance, else the last one written.
uptr FlagWrite(VuRegisters& vu, int reg, u32 info)
{
	const uptr own = svuVIAddress(SvuVi_Write, reg, vu, info);
	return own ? own : svuVIAddress(SvuVi_PreviousWrite, reg, vu, info);
}

int Destination(int n)
{
	return x86SlotAlloc(-1, svuViSlotType(), n, SlotMode_Write);
}

void BookEax()
{
	x86SlotAlloc(eax.Id, X86Type_Temp, 0, 0);
}

// VI[n] = AL (0 or 1), EAX released.
void BooleanFromAl(int n)
{
	const int d = Destination(n);
	xMOVZX_r32_r8(d, eax.Id);
	x86SlotFree(eax.Id);
}

// VI[1] = 1 when clip & mask equals imm24 (equals) or is not 0.
void ClipTest(VuRegisters& vu, u32 info, u32 mask, bool equals)
{
	BookEax();
	xMOV_r32_m32(eax.Id, FlagRead(vu, VU_REG_CLIP, info));
	xAND_r32_imm32(eax.Id, mask);
	if (equals)
	{
		xCMP_r32_imm32(eax.Id, Imm24(vu));
		xSETE_r8(eax.Id);
	}
	else
		xSETNE_r8(eax.Id);
	BooleanFromAl(1);
}

// VI[it] = VI[is] op the 16-bit MAC flag (Equal: 1 or 0); is = 0 reads 0.
enum class MacOp
{
	And,
	Or,
	Equal
};

void MacLogic(VuRegisters& vu, u32 info, MacOp op)
{
	const int it = svuOpIt(vu), is = svuOpIs(vu);
	if (!it)
		return;
	const int s = is ? x86SlotAlloc(-1, svuViSlotType(), is, SlotMode_Read) : -1;
	BookEax();
	xMOVZX_r32_m16(eax.Id, FlagRead(vu, VU_REG_MAC, info));
	if (op == MacOp::Equal)
	{
		if (s >= 0)
			xCMP_r32_r32(eax.Id, s);
		else
			xCMP_r32_imm32(eax.Id, 0);
		xSETE_r8(eax.Id);
		BooleanFromAl(it);
		return;
	}
	if (s < 0 && op == MacOp::And)
		xXOR_r32_r32(eax.Id, eax.Id);
	else if (s >= 0)
		(op == MacOp::And ? xAND_r32_r32 : xOR_r32_r32)(eax.Id, s);
	xMOV_r32_r32(Destination(it), eax.Id);
	x86SlotFree(eax.Id);
}
}

void svuRecFSAND(VuRegisters& vu, u32 info)
{
	if (const int it = svuOpIt(vu))
	{
		const int d = Destination(it);
		xMOV_r32_m32(d, FlagRead(vu, VU_REG_STATUS, info));
		xAND_r32_imm32(d, Imm12(vu));
	}
}

void svuRecFSOR(VuRegisters& vu, u32 info)
{
	if (const int it = svuOpIt(vu))
	{
		const int d = Destination(it);
		xMOVZX_r32_m16(d, FlagRead(vu, VU_REG_STATUS, info));
		xOR_r32_imm32(d, Imm12(vu));
	}
}

void svuRecFSEQ(VuRegisters& vu, u32 info)
{
	if (const int it = svuOpIt(vu))
	{
		BookEax();
		xMOVZX_r32_m16(eax.Id, FlagRead(vu, VU_REG_STATUS, info));
		xCMP_r32_imm32(eax.Id, Imm12(vu));
		xSETE_r8(eax.Id);
		BooleanFromAl(it);
	}
}

// The current zero, sign, underflow, overflow, invalid and divide bits stay; the sticky bits
// become imm12's.
void svuRecFSSET(VuRegisters& vu, u32 info)
{
	BookEax();
	xMOV_r32_m32(eax.Id, svuVIAddress(SvuVi_PreviousWrite, VU_REG_STATUS, vu, info));
	xAND_r32_imm32(eax.Id, 0x3F);
	xOR_r32_imm32(eax.Id, Imm12(vu) & 0xFC0);
	xMOV_m32_r32(FlagWrite(vu, VU_REG_STATUS, info), eax.Id);
	x86SlotFree(eax.Id);
}

void svuRecFMAND(VuRegisters& vu, u32 info)
{
	MacLogic(vu, info, MacOp::And);
}

void svuRecFMOR(VuRegisters& vu, u32 info)
{
	MacLogic(vu, info, MacOp::Or);
}

void svuRecFMEQ(VuRegisters& vu, u32 info)
{
	MacLogic(vu, info, MacOp::Equal);
}

void svuRecFCAND(VuRegisters& vu, u32 info)
{
	ClipTest(vu, info, Imm24(vu), false);
}

void svuRecFCEQ(VuRegisters& vu, u32 info)
{
	ClipTest(vu, info, 0xFFFFFF, true);
}

// 1 when clip OR imm24 has all 24 bits set: one more carries into bit 24.
void svuRecFCOR(VuRegisters& vu, u32 info)
{
	BookEax();
	xMOV_r32_m32(eax.Id, FlagRead(vu, VU_REG_CLIP, info));
	xOR_r32_imm32(eax.Id, Imm24(vu));
	xAND_r32_imm32(eax.Id, 0xFFFFFF);
	xADD_r32_imm32(eax.Id, 1);
	xSHR_r32_imm8(eax.Id, 24);
	xMOV_r32_r32(Destination(1), eax.Id);
	x86SlotFree(eax.Id);
}

void svuRecFCSET(VuRegisters& vu, u32 info)
{
	xMOV_m32_imm32(FlagWrite(vu, VU_REG_CLIP, info), Imm24(vu));
}

void svuRecFCGET(VuRegisters& vu, u32 info)
{
	if (const int it = svuOpIt(vu))
	{
		const int d = Destination(it);
		xMOV_r32_m32(d, FlagRead(vu, VU_REG_CLIP, info));
		xAND_r32_imm32(d, 0xFFF);
	}
}

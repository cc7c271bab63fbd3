// The fixed-form integer and x87 functions, generated from the lists of LegacyInteger.h:
// each builds its operand objects and calls the form; the x87 ones write their bytes.
#include "emitter/LegacyInteger.h"

namespace
{
	// The fixed-form MOV r32, imm32 lets a zero become XOR (see the header).
	void xEmitMovRegImmFlagsFree(const xRegInt& destination, s32 imm)
	{
		// The generated body passes two arguments, so this wrapper supplies the third; false is
		// what permits the XOR.
		xForm_MOV.EmitRegImm(destination, imm, false);
	}
} // namespace

// The emit text is pasted in front of the argument list, so it can name a form member or a free
// function. ORVEX_F_R32_R32(ADD, xForm_ADD.EmitRegReg) becomes void xADD_r32_r32(int to, int
// from), whose body is xForm_ADD.EmitRegReg(xReg32(to), xReg32(from)).
#define ORVEX_F_REG_REG(name, tokens, dst, src, emit) \
	void x##name##_##tokens(int to, int from) \
	{ \
		emit(dst(to), src(from)); \
	}
#define ORVEX_F_R32_R32(n, e) ORVEX_F_REG_REG(n, r32_r32, xReg32, xReg32, e)
#define ORVEX_F_R16_R16(n, e) ORVEX_F_REG_REG(n, r16_r16, xReg16, xReg16, e)
#define ORVEX_F_R8_R8(n, e) ORVEX_F_REG_REG(n, r8_r8, xReg8, xReg8, e)
#define ORVEX_F_R32_R16(n, e) ORVEX_F_REG_REG(n, r32_r16, xReg32, xReg16, e)
#define ORVEX_F_R32_R8(n, e) ORVEX_F_REG_REG(n, r32_r8, xReg32, xReg8, e)

// The cast keeps the 32 bits and hands the form a signed number: 0xFFFFFFF0 arrives as -16. In a
// 16-bit call 0xFFFF arrives as 65535, not -1, because nothing is narrowed here.
#define ORVEX_F_REG_IMM(name, tokens, reg, emit) \
	void x##name##_##tokens(int to, u32 imm) \
	{ \
		emit(reg(to), static_cast<s32>(imm)); \
	}
#define ORVEX_F_R32_IMM32(n, e) ORVEX_F_REG_IMM(n, r32_imm32, xReg32, e)
#define ORVEX_F_R16_IMM16(n, e) ORVEX_F_REG_IMM(n, r16_imm16, xReg16, e)
#define ORVEX_F_R8_IMM8(n, e) ORVEX_F_REG_IMM(n, r8_imm8, xReg8, e)
#define ORVEX_F_R32_IMM8(n, e) ORVEX_F_REG_IMM(n, r32_imm8, xReg32, e)
#define ORVEX_F_R16_IMM8(n, e) ORVEX_F_REG_IMM(n, r16_imm8, xReg16, e)

#define ORVEX_F_REG_MEM(name, tokens, reg, mem, emit) \
	void x##name##_##tokens(int to, uptr from) \
	{ \
		emit(reg(to), mem(from)); \
	}
#define ORVEX_F_R32_M32(n, e) ORVEX_F_REG_MEM(n, r32_m32, xReg32, xMem32::FromAddress, e)
#define ORVEX_F_R16_M16(n, e) ORVEX_F_REG_MEM(n, r16_m16, xReg16, xMem16::FromAddress, e)

#define ORVEX_F_MEM_REG(name, tokens, mem, reg, emit) \
	void x##name##_##tokens(uptr to, int from) \
	{ \
		emit(mem(to), reg(from)); \
	}
#define ORVEX_F_M32_R32(n, e) ORVEX_F_MEM_REG(n, m32_r32, xMem32::FromAddress, xReg32, e)
#define ORVEX_F_M16_R16(n, e) ORVEX_F_MEM_REG(n, m16_r16, xMem16::FromAddress, xReg16, e)

#define ORVEX_F_MEM_IMM(name, tokens, mem, emit) \
	void x##name##_##tokens(uptr to, u32 imm) \
	{ \
		emit(mem(to), static_cast<s32>(imm)); \
	}
#define ORVEX_F_M32_IMM32(n, e) ORVEX_F_MEM_IMM(n, m32_imm32, xMem32::FromAddress, e)
#define ORVEX_F_M16_IMM16(n, e) ORVEX_F_MEM_IMM(n, m16_imm16, xMem16::FromAddress, e)
#define ORVEX_F_M8_IMM8(n, e) ORVEX_F_MEM_IMM(n, m8_imm8, xMem8::FromAddress, e)
#define ORVEX_F_M32_IMM8(n, e) ORVEX_F_MEM_IMM(n, m32_imm8, xMem32::FromAddress, e)

#define ORVEX_F_ONE(name, tokens, type, operand, emit) \
	void x##name##_##tokens(type value) \
	{ \
		emit(operand(value)); \
	}
// The count is no parameter: the emitted shift reads CL at run time, so the code before it must
// have loaded ECX.
#define ORVEX_F_R32_CL(n, e) ORVEX_F_ONE(n, r32_cl, int, xReg32, e)
#define ORVEX_F_R32(n, e) ORVEX_F_ONE(n, r32, int, xReg32, e)
#define ORVEX_F_R16(n, e) ORVEX_F_ONE(n, r16, int, xReg16, e)
#define ORVEX_F_R8(n, e) ORVEX_F_ONE(n, r8, int, xReg8, e)
#define ORVEX_F_M32(n, e) ORVEX_F_ONE(n, m32, uptr, xMem32::FromAddress, e)

// Each list is expanded here into definitions and in the header into declarations. A new operand
// pattern needs an expander on both sides; a new mnemonic in an existing list needs neither.
ORVEX_LEGACY_R32_R32(ORVEX_F_R32_R32)
ORVEX_LEGACY_R16_R16(ORVEX_F_R16_R16)
ORVEX_LEGACY_R8_R8(ORVEX_F_R8_R8)
ORVEX_LEGACY_R32_IMM32(ORVEX_F_R32_IMM32)
ORVEX_LEGACY_R16_IMM16(ORVEX_F_R16_IMM16)
ORVEX_LEGACY_R8_IMM8(ORVEX_F_R8_IMM8)
ORVEX_LEGACY_R32_M32(ORVEX_F_R32_M32)
ORVEX_LEGACY_R16_M16(ORVEX_F_R16_M16)
ORVEX_LEGACY_M32_R32(ORVEX_F_M32_R32)
ORVEX_LEGACY_M16_R16(ORVEX_F_M16_R16)
ORVEX_LEGACY_M32_IMM32(ORVEX_F_M32_IMM32)
ORVEX_LEGACY_M16_IMM16(ORVEX_F_M16_IMM16)
ORVEX_LEGACY_M8_IMM8(ORVEX_F_M8_IMM8)
ORVEX_LEGACY_R32_CL(ORVEX_F_R32_CL)
ORVEX_LEGACY_R32_IMM8(ORVEX_F_R32_IMM8)
ORVEX_LEGACY_R16_IMM8(ORVEX_F_R16_IMM8)
ORVEX_LEGACY_M32_IMM8(ORVEX_F_M32_IMM8)
ORVEX_LEGACY_R32(ORVEX_F_R32)
ORVEX_LEGACY_R16(ORVEX_F_R16)
ORVEX_LEGACY_M32(ORVEX_F_M32)
ORVEX_LEGACY_R32_R16(ORVEX_F_R32_R16)
ORVEX_LEGACY_R32_R8(ORVEX_F_R32_R8)
ORVEX_LEGACY_R8(ORVEX_F_R8)

// x87: the absolute-address ModRM (mod 00, rm 101) with the extension, then the address.
#define ORVEX_F_X87_M32(name, opcode, field) \
	void x##name(uptr address) \
	{ \
		xEmit8(opcode); \
		xEmitModRMByte(0, field, 5); \
		xEmit32(static_cast<u32>(address)); \
	}
#define ORVEX_F_X87_ST(name, opcode, base) \
	void x##name(int i) \
	{ \
		xEmit8(opcode); \
		xEmit8(static_cast<u8>(base + i)); \
	}
#define ORVEX_F_X87_NONE(name, opcode, second) \
	void x##name() \
	{ \
		xEmit8(opcode); \
		xEmit8(second); \
	}
ORVEX_LEGACY_X87_M32(ORVEX_F_X87_M32)
ORVEX_LEGACY_X87_ST(ORVEX_F_X87_ST)
ORVEX_LEGACY_X87_NONE(ORVEX_F_X87_NONE)

// --------------------------------------------------------------------------------------
// [base + offset], LEA and CALL

namespace
{
	xAddrExpr BasePlus(int base, s32 offset)
	{
		// The Id must become a register object before the addition: as plain integers, base 5 and
		// offset 8 would give 13 instead of [EBP + 8].
		return xReg32(base) + offset;
	}
} // namespace

void xMOVZX_r32_m16(int to, uptr from)
{
	xForm_MOVZX.EmitRegMem16(xReg32(to), xMem16::FromAddress(from));
}

void xMOVZX_r32_mb16(int to, int base, s32 offset)
{
	xForm_MOVZX.EmitRegMem16(xReg32(to), xMem16(BasePlus(base, offset)));
}

// The immediate comes before the offset. Both are integers, so swapped arguments still compile and
// store the wrong value at the wrong place.
void xMOV_mb32_imm32(int base, u32 imm, s32 offset)
{
	xForm_MOV.EmitMemImm(xMem32(BasePlus(base, offset)), static_cast<s32>(imm));
}

void xMOV_r32_mb32(int to, int base, s32 offset)
{
	xForm_MOV.EmitRegMem(xReg32(to), xMem32(BasePlus(base, offset)));
}

void xMOV_mb32_r32(int base, int from, s32 offset)
{
	xForm_MOV.EmitMemReg(xMem32(BasePlus(base, offset)), xReg32(from));
}

void xLEA_r32_mb32(int to, int base, s32 offset)
{
	// xMemAny is enough because LEA computes an address and reads no memory; false gives up flag
	// preservation, as in the two functions below.
	xLEA_reg_mem(xReg32(to), xMemAny(BasePlus(base, offset)), false);
}

void xLEA_r32_mbi32(int to, int base, int index)
{
	xLEA_reg_mem(xReg32(to), xMemAny(xReg32(base) + xReg32(index)), false);
}

void xLEA_r32_mis32(int to, int index, int shift)
{
	// x86 addressing scales by 1, 2, 4 or 8, which is why shift must stay within 0-3: shift 3
	// gives 1 << 3 = 8.
	xLEA_reg_mem(xReg32(to), xMemAny(xReg32(index) * (1 << shift)), false);
}

u32* xCALL_rel32(uptr target)
{
	// The opcode goes out first, so the cursor then stands on the displacement field, and + 4
	// skips that field because the CPU counts from the next instruction. For a call at 0x1000 the
	// cursor is 0x1001 and the base 0x1005: target 0x2000 gives 0xFFB, target 0xF00 gives
	// 0xFFFFFEFB, which is -0x105.
	xEmit8(0xE8);
	return xEmit32(static_cast<u32>(target - (reinterpret_cast<uptr>(xGetEmitCursor()) + 4)));
}

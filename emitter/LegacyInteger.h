// The fixed-form integer and x87 API (xADD_r32_imm32 (Id, value)), which the recompilers
// call with register Ids, absolute addresses and immediates as integers.
#pragma once

// Each function builds its operands and goes through the instruction forms, so their
// encoding choices hold unchanged. The functions are generated from the lists below, one
// list per operand pattern: X(mnemonic, the form member that encodes it).

#include "emitter/IntegerForms.h"
#include "emitter/Jumps.h"

// Operand patterns and their arguments, in token order:
//   r8/r16/r32: register Id 0-7; imm: value truncated to the width; m8/m16/m32: absolute
//   address; mb: base Id, the offset last; mbi32: base and index Ids; mis32: index Id and
//   shift 0-3; st: x87 index 0-7.

#define ORVEX_LEGACY_R32_R32(X) \
	X(ADD, xForm_ADD.EmitRegReg) X(CMP, xForm_CMP.EmitRegReg) X(OR, xForm_OR.EmitRegReg) X(SBB, xForm_SBB.EmitRegReg) \
	X(AND, xForm_AND.EmitRegReg) X(SUB, xForm_SUB.EmitRegReg) X(XOR, xForm_XOR.EmitRegReg) \
	X(MOV, xForm_MOV.EmitRegReg) X(TEST, xForm_TEST.EmitR32R32) X(CMOVE, xForm_CMOVE.EmitRegReg) X(BSR, xForm_BSR.EmitRegReg)
#define ORVEX_LEGACY_R16_R16(X) \
	X(CMP, xForm_CMP.EmitRegReg) X(OR, xForm_OR.EmitRegReg) X(AND, xForm_AND.EmitRegReg) X(SUB, xForm_SUB.EmitRegReg) \
	X(TEST, xForm_TEST.EmitRegReg)
#define ORVEX_LEGACY_R8_R8(X) X(OR, xForm_OR.EmitRegReg)

// MOV r32, 0 is emitted as XOR r, r, which changes the flags: never place it between an
// instruction that sets flags and the one that reads them.
#define ORVEX_LEGACY_R32_IMM32(X) \
	X(ADD, xForm_ADD.EmitRegImm) X(CMP, xForm_CMP.EmitRegImm) X(OR, xForm_OR.EmitRegImm) X(ADC, xForm_ADC.EmitRegImm) \
	X(AND, xForm_AND.EmitRegImm) X(SUB, xForm_SUB.EmitRegImm) X(XOR, xForm_XOR.EmitRegImm) \
	X(MOV, xEmitMovRegImmFlagsFree) X(TEST, xForm_TEST.EmitRegImm)
#define ORVEX_LEGACY_R16_IMM16(X) \
	X(ADD, xForm_ADD.EmitRegImm) X(CMP, xForm_CMP.EmitRegImm) X(OR, xForm_OR.EmitRegImm) X(AND, xForm_AND.EmitRegImm) \
	X(SUB, xForm_SUB.EmitRegImm)
#define ORVEX_LEGACY_R8_IMM8(X) \
	X(CMP, xForm_CMP.EmitRegImm) X(AND, xForm_AND.EmitRegImm) X(SHL, xForm_SHL.EmitRegImm) X(TEST, xForm_TEST.EmitRegImm)

#define ORVEX_LEGACY_R32_M32(X) \
	X(ADD, xForm_ADD.EmitRegMem) X(CMP, xForm_CMP.EmitRegMem) X(OR, xForm_OR.EmitRegMem) X(ADC, xForm_ADC.EmitRegMem) \
	X(AND, xForm_AND.EmitRegMem) X(SUB, xForm_SUB.EmitRegMem) X(XOR, xForm_XOR.EmitRegMem) X(MOV, xForm_MOV.EmitRegMem)
#define ORVEX_LEGACY_R16_M16(X) X(CMP, xForm_CMP.EmitRegMem) X(OR, xForm_OR.EmitRegMem) X(AND, xForm_AND.EmitRegMem)
#define ORVEX_LEGACY_M32_R32(X) \
	X(ADD, xForm_ADD.EmitMemReg) X(OR, xForm_OR.EmitMemReg) X(AND, xForm_AND.EmitMemReg) X(SUB, xForm_SUB.EmitMemReg) \
	X(XOR, xForm_XOR.EmitMemReg) X(MOV, xForm_MOV.EmitMemReg)
#define ORVEX_LEGACY_M16_R16(X) X(MOV, xForm_MOV.EmitMemReg)

#define ORVEX_LEGACY_M32_IMM32(X) \
	X(ADD, xForm_ADD.EmitMemImm) X(CMP, xForm_CMP.EmitMemImm) X(OR, xForm_OR.EmitMemImm) X(ADC, xForm_ADC.EmitMemImm) \
	X(AND, xForm_AND.EmitMemImm) X(SUB, xForm_SUB.EmitMemImm) X(XOR, xForm_XOR.EmitMemImm) X(MOV, xForm_MOV.EmitMemImm) \
	X(TEST, xForm_TEST.EmitMemImm)
#define ORVEX_LEGACY_M16_IMM16(X) X(ADD, xForm_ADD.EmitMemImm) X(CMP, xForm_CMP.EmitMemImm) X(MOV, xForm_MOV.EmitMemImm)
#define ORVEX_LEGACY_M8_IMM8(X) X(OR, xForm_OR.EmitMemImm)

#define ORVEX_LEGACY_R32_CL(X) X(SHL, xForm_SHL.EmitRegCL) X(SHR, xForm_SHR.EmitRegCL) X(SAR, xForm_SAR.EmitRegCL)
#define ORVEX_LEGACY_R32_IMM8(X) X(SHL, xForm_SHL.EmitRegImm) X(SHR, xForm_SHR.EmitRegImm) X(SAR, xForm_SAR.EmitRegImm)
#define ORVEX_LEGACY_R16_IMM8(X) X(SHL, xForm_SHL.EmitRegImm) X(SAR, xForm_SAR.EmitRegImm)
#define ORVEX_LEGACY_M32_IMM8(X) X(SHL, xForm_SHL.EmitMemImm) X(SHR, xForm_SHR.EmitMemImm) X(SAR, xForm_SAR.EmitMemImm)

#define ORVEX_LEGACY_R32(X) \
	X(INC, xForm_INC.EmitReg) X(DEC, xForm_DEC.EmitReg) X(NOT, xForm_NOT.EmitReg) X(NEG, xForm_NEG.EmitReg) \
	X(DIV, xForm_DIV.EmitReg) X(IDIV, xForm_IDIV.EmitReg) X(PUSH, xPUSH_reg) X(JMP, xForm_JMP.EmitReg)
#define ORVEX_LEGACY_R16(X) X(NEG, xForm_NEG.EmitReg)
#define ORVEX_LEGACY_M32(X) X(NOT, xForm_NOT.EmitMem) X(MUL, xForm_MUL.EmitMem) X(IMUL, xForm_IMUL.EmitMem) X(JMP, xForm_JMP.EmitMem)

#define ORVEX_LEGACY_R32_R16(X) X(MOVSX, xForm_MOVSX.EmitRegReg16) X(MOVZX, xForm_MOVZX.EmitRegReg16)
#define ORVEX_LEGACY_R32_R8(X) X(MOVSX, xForm_MOVSX.EmitRegReg8) X(MOVZX, xForm_MOVZX.EmitRegReg8)

#define ORVEX_LEGACY_R8(X) \
	X(SETL, xForm_SETL.EmitReg8) X(SETG, xForm_SETG.EmitReg8) X(SETA, xForm_SETA.EmitReg8) X(SETB, xForm_SETB.EmitReg8) \
	X(SETNE, xForm_SETNE.EmitReg8) X(SETE, xForm_SETE.EmitReg8)

// x87: X(name, opcode, second byte or ModRM extension).
#define ORVEX_LEGACY_X87_M32(X) X(FLD_m32, 0xD9, 0) X(FSTP_m32, 0xD9, 3) X(FMUL_m32, 0xD8, 1)
// st(i) in the low three bits of the second byte. FXCH exchanges st(0) and st(i); FADD
// adds st(0) into st(i); FSUB subtracts st(i) from st(0).
#define ORVEX_LEGACY_X87_ST(X) \
	X(FLD_st, 0xD9, 0xC0) X(FSTP_st, 0xDD, 0xD8) X(FXCH_st_st, 0xD9, 0xC8) X(FADD_st_st0, 0xDC, 0xC0) X(FSUB_st0_st, 0xD8, 0xE0)
#define ORVEX_LEGACY_X87_NONE(X) \
	X(FLD1, 0xD9, 0xE8) X(FLDL2E, 0xD9, 0xEA) X(FRNDINT, 0xD9, 0xFC) X(F2XM1, 0xD9, 0xF0) X(FSCALE, 0xD9, 0xFD) \
	X(FPATAN, 0xD9, 0xF3) X(FSIN, 0xD9, 0xFE) X(FCHS, 0xD9, 0xE0) X(FEMMS, 0x0F, 0x0E)

#define ORVEX_DECLARE_LEGACY(name, tokens, ...) void x##name##_##tokens(__VA_ARGS__);
#define ORVEX_D_R32_R32(n, e) ORVEX_DECLARE_LEGACY(n, r32_r32, int to, int from)
#define ORVEX_D_R16_R16(n, e) ORVEX_DECLARE_LEGACY(n, r16_r16, int to, int from)
#define ORVEX_D_R8_R8(n, e) ORVEX_DECLARE_LEGACY(n, r8_r8, int to, int from)
#define ORVEX_D_R32_IMM32(n, e) ORVEX_DECLARE_LEGACY(n, r32_imm32, int to, u32 imm)
#define ORVEX_D_R16_IMM16(n, e) ORVEX_DECLARE_LEGACY(n, r16_imm16, int to, u32 imm)
#define ORVEX_D_R8_IMM8(n, e) ORVEX_DECLARE_LEGACY(n, r8_imm8, int to, u32 imm)
#define ORVEX_D_R32_M32(n, e) ORVEX_DECLARE_LEGACY(n, r32_m32, int to, uptr from)
#define ORVEX_D_R16_M16(n, e) ORVEX_DECLARE_LEGACY(n, r16_m16, int to, uptr from)
#define ORVEX_D_M32_R32(n, e) ORVEX_DECLARE_LEGACY(n, m32_r32, uptr to, int from)
#define ORVEX_D_M16_R16(n, e) ORVEX_DECLARE_LEGACY(n, m16_r16, uptr to, int from)
#define ORVEX_D_M32_IMM32(n, e) ORVEX_DECLARE_LEGACY(n, m32_imm32, uptr to, u32 imm)
#define ORVEX_D_M16_IMM16(n, e) ORVEX_DECLARE_LEGACY(n, m16_imm16, uptr to, u32 imm)
#define ORVEX_D_M8_IMM8(n, e) ORVEX_DECLARE_LEGACY(n, m8_imm8, uptr to, u32 imm)
#define ORVEX_D_R32_CL(n, e) ORVEX_DECLARE_LEGACY(n, r32_cl, int to)
#define ORVEX_D_R32_IMM8(n, e) ORVEX_DECLARE_LEGACY(n, r32_imm8, int to, u32 count)
#define ORVEX_D_R16_IMM8(n, e) ORVEX_DECLARE_LEGACY(n, r16_imm8, int to, u32 count)
#define ORVEX_D_M32_IMM8(n, e) ORVEX_DECLARE_LEGACY(n, m32_imm8, uptr to, u32 count)
#define ORVEX_D_R32(n, e) ORVEX_DECLARE_LEGACY(n, r32, int reg)
#define ORVEX_D_R16(n, e) ORVEX_DECLARE_LEGACY(n, r16, int reg)
#define ORVEX_D_M32(n, e) ORVEX_DECLARE_LEGACY(n, m32, uptr address)
#define ORVEX_D_R32_R16(n, e) ORVEX_DECLARE_LEGACY(n, r32_r16, int to, int from)
#define ORVEX_D_R32_R8(n, e) ORVEX_DECLARE_LEGACY(n, r32_r8, int to, int from)
#define ORVEX_D_R8(n, e) ORVEX_DECLARE_LEGACY(n, r8, int reg)
#define ORVEX_D_X87_M32(n, op, field) void x##n(uptr address);
#define ORVEX_D_X87_ST(n, op, base) void x##n(int i);
#define ORVEX_D_X87_NONE(n, op, second) void x##n();

ORVEX_LEGACY_R32_R32(ORVEX_D_R32_R32)
ORVEX_LEGACY_R16_R16(ORVEX_D_R16_R16)
ORVEX_LEGACY_R8_R8(ORVEX_D_R8_R8)
ORVEX_LEGACY_R32_IMM32(ORVEX_D_R32_IMM32)
ORVEX_LEGACY_R16_IMM16(ORVEX_D_R16_IMM16)
ORVEX_LEGACY_R8_IMM8(ORVEX_D_R8_IMM8)
ORVEX_LEGACY_R32_M32(ORVEX_D_R32_M32)
ORVEX_LEGACY_R16_M16(ORVEX_D_R16_M16)
ORVEX_LEGACY_M32_R32(ORVEX_D_M32_R32)
ORVEX_LEGACY_M16_R16(ORVEX_D_M16_R16)
ORVEX_LEGACY_M32_IMM32(ORVEX_D_M32_IMM32)
ORVEX_LEGACY_M16_IMM16(ORVEX_D_M16_IMM16)
ORVEX_LEGACY_M8_IMM8(ORVEX_D_M8_IMM8)
ORVEX_LEGACY_R32_CL(ORVEX_D_R32_CL)
ORVEX_LEGACY_R32_IMM8(ORVEX_D_R32_IMM8)
ORVEX_LEGACY_R16_IMM8(ORVEX_D_R16_IMM8)
ORVEX_LEGACY_M32_IMM8(ORVEX_D_M32_IMM8)
ORVEX_LEGACY_R32(ORVEX_D_R32)
ORVEX_LEGACY_R16(ORVEX_D_R16)
ORVEX_LEGACY_M32(ORVEX_D_M32)
ORVEX_LEGACY_R32_R16(ORVEX_D_R32_R16)
ORVEX_LEGACY_R32_R8(ORVEX_D_R32_R8)
ORVEX_LEGACY_R8(ORVEX_D_R8)
ORVEX_LEGACY_X87_M32(ORVEX_D_X87_M32)
ORVEX_LEGACY_X87_ST(ORVEX_D_X87_ST)
ORVEX_LEGACY_X87_NONE(ORVEX_D_X87_NONE)

// MOVZX from a 16-bit word at an address or at [base + offset].
void xMOVZX_r32_m16(int to, uptr from);
void xMOVZX_r32_mb16(int to, int base, s32 offset);

// MOV with [base + offset].
void xMOV_mb32_imm32(int base, u32 imm, s32 offset);
void xMOV_r32_mb32(int to, int base, s32 offset);
void xMOV_mb32_r32(int base, int from, s32 offset);

// LEA without preserving flags: it may become MOV plus ADD or SHL, which change the
// flags, so never place it between an instruction that sets flags and the one that reads
// them.
void xLEA_r32_mb32(int to, int base, s32 offset);
void xLEA_r32_mbi32(int to, int base, int index);
void xLEA_r32_mis32(int to, int index, int shift);

// E8 to the target; returns the address of the displacement for later patching.
u32* xCALL_rel32(uptr target);

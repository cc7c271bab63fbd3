// The fixed-form MMX and SSE functions, generated from the lists of LegacySimd.h: each
// builds its operand objects and calls the SIMD form.
#include "emitter/LegacySimd.h"

namespace
{
	xRegXmm Xmm(int id)
	{
		return xRegXmm(id);
	}
	xRegMmx Mmx(int id)
	{
		return xRegMmx(id);
	}
	template <class Mem>
	Mem BasePlus(int base, s32 offset)
	{
		// Mem sets the operand size of the same [base + offset] address; the Id is converted first
		// so that + builds an address instead of adding two integers.
		return Mem(xReg32(base) + offset);
	}
} // namespace

// Operand types are parameters because a side can be a register Id (int) or an address (uptr).
// ORVEX_FS_M32_XMM(MOVSS, xMOVSS_mem_xmm) becomes void xMOVSS_m32_xmm(uptr to, int from), whose
// body is xMOVSS_mem_xmm(xMem32::FromAddress(to), Xmm(from)).
#define ORVEX_FS_OP_OP(name, tokens, typeTo, opTo, typeFrom, opFrom, emit) \
	void x##name##_##tokens(typeTo to, typeFrom from) \
	{ \
		emit(opTo(to), opFrom(from)); \
	}
#define ORVEX_FS_XMM_XMM(n, e) ORVEX_FS_OP_OP(n, xmm_xmm, int, Xmm, int, Xmm, e)
#define ORVEX_FS_XMM_M128(n, e) ORVEX_FS_OP_OP(n, xmm_m128, int, Xmm, uptr, xMem128::FromAddress, e)
#define ORVEX_FS_M128_XMM(n, e) ORVEX_FS_OP_OP(n, m128_xmm, uptr, xMem128::FromAddress, int, Xmm, e)
#define ORVEX_FS_XMM_M32(n, e) ORVEX_FS_OP_OP(n, xmm_m32, int, Xmm, uptr, xMem32::FromAddress, e)
#define ORVEX_FS_M32_XMM(n, e) ORVEX_FS_OP_OP(n, m32_xmm, uptr, xMem32::FromAddress, int, Xmm, e)
#define ORVEX_FS_XMM_M64(n, e) ORVEX_FS_OP_OP(n, xmm_m64, int, Xmm, uptr, xMem64::FromAddress, e)
#define ORVEX_FS_M64_XMM(n, e) ORVEX_FS_OP_OP(n, m64_xmm, uptr, xMem64::FromAddress, int, Xmm, e)
#define ORVEX_FS_MM_MM(n, e) ORVEX_FS_OP_OP(n, mm_mm, int, Mmx, int, Mmx, e)
#define ORVEX_FS_MM_M64(n, e) ORVEX_FS_OP_OP(n, mm_m64, int, Mmx, uptr, xMem64::FromAddress, e)
#define ORVEX_FS_M64_MM(n, e) ORVEX_FS_OP_OP(n, m64_mm, uptr, xMem64::FromAddress, int, Mmx, e)
#define ORVEX_FS_MM_M32(n, e) ORVEX_FS_OP_OP(n, mm_m32, int, Mmx, uptr, xMem32::FromAddress, e)
#define ORVEX_FS_M32_MM(n, e) ORVEX_FS_OP_OP(n, m32_mm, uptr, xMem32::FromAddress, int, Mmx, e)

// Unlike the integer version, the immediate is a u8 passed on without a cast to s32.
#define ORVEX_FS_REG_IMM(name, tokens, op, emit) \
	void x##name##_##tokens(int to, u8 imm) \
	{ \
		emit(op(to), imm); \
	}
#define ORVEX_FS_XMM_IMM8(n, e) ORVEX_FS_REG_IMM(n, xmm_imm8, Xmm, e)
#define ORVEX_FS_MM_IMM8(n, e) ORVEX_FS_REG_IMM(n, mm_imm8, Mmx, e)

#define ORVEX_FS_XMM_XMM_IMM8(name, emit) \
	void x##name##_xmm_xmm_imm8(int to, int from, u8 imm) \
	{ \
		emit(Xmm(to), Xmm(from), imm); \
	}

#define ORVEX_FS_XMM_MB(name, tokens, mem, emit) \
	void x##name##_##tokens(int to, int base, s32 offset) \
	{ \
		emit(Xmm(to), BasePlus<mem>(base, offset)); \
	}
// A store takes the base first and the register second, the reverse of the load above; both are
// int, so swapped arguments compile.
#define ORVEX_FS_MB_XMM(name, tokens, mem, emit) \
	void x##name##_##tokens(int base, int from, s32 offset) \
	{ \
		emit(BasePlus<mem>(base, offset), Xmm(from)); \
	}
#define ORVEX_FS_XMM_MB128(n, e) ORVEX_FS_XMM_MB(n, xmm_mb128, xMem128, e)
#define ORVEX_FS_MB128_XMM(n, e) ORVEX_FS_MB_XMM(n, mb128_xmm, xMem128, e)
#define ORVEX_FS_XMM_MB64(n, e) ORVEX_FS_XMM_MB(n, xmm_mb64, xMem64, e)
#define ORVEX_FS_MB64_XMM(n, e) ORVEX_FS_MB_XMM(n, mb64_xmm, xMem64, e)
#define ORVEX_FS_XMM_MB32(n, e) ORVEX_FS_XMM_MB(n, xmm_mb32, xMem32, e)
#define ORVEX_FS_MB32_XMM(n, e) ORVEX_FS_MB_XMM(n, mb32_xmm, xMem32, e)

// The two MOVES lists share the expander of the plain lists: skipping a register-to-itself move is
// up to the form called, not to the generated function.
ORVEX_LEGACY_XMM_XMM(ORVEX_FS_XMM_XMM)
ORVEX_LEGACY_XMM_XMM_MOVES(ORVEX_FS_XMM_XMM)
ORVEX_LEGACY_XMM_M128(ORVEX_FS_XMM_M128)
ORVEX_LEGACY_M128_XMM(ORVEX_FS_M128_XMM)
ORVEX_LEGACY_XMM_M32(ORVEX_FS_XMM_M32)
ORVEX_LEGACY_M32_XMM(ORVEX_FS_M32_XMM)
ORVEX_LEGACY_XMM_M64(ORVEX_FS_XMM_M64)
ORVEX_LEGACY_M64_XMM(ORVEX_FS_M64_XMM)
ORVEX_LEGACY_XMM_IMM8(ORVEX_FS_XMM_IMM8)
ORVEX_LEGACY_XMM_XMM_IMM8(ORVEX_FS_XMM_XMM_IMM8)
ORVEX_LEGACY_XMM_MB128(ORVEX_FS_XMM_MB128)
ORVEX_LEGACY_MB128_XMM(ORVEX_FS_MB128_XMM)
ORVEX_LEGACY_XMM_MB64(ORVEX_FS_XMM_MB64)
ORVEX_LEGACY_MB64_XMM(ORVEX_FS_MB64_XMM)
ORVEX_LEGACY_XMM_MB32(ORVEX_FS_XMM_MB32)
ORVEX_LEGACY_MB32_XMM(ORVEX_FS_MB32_XMM)
ORVEX_LEGACY_MM_MM(ORVEX_FS_MM_MM)
ORVEX_LEGACY_MM_MM_MOVES(ORVEX_FS_MM_MM)
ORVEX_LEGACY_MM_M64(ORVEX_FS_MM_M64)
ORVEX_LEGACY_M64_MM(ORVEX_FS_M64_MM)
ORVEX_LEGACY_MM_M32(ORVEX_FS_MM_M32)
ORVEX_LEGACY_M32_MM(ORVEX_FS_M32_MM)
ORVEX_LEGACY_MM_IMM8(ORVEX_FS_MM_IMM8)

void xMOVAPS_xmm_xmm_alt(int to, int from)
{
	xForm_MOVAPS_alt.EmitXmmXmm(Xmm(to), Xmm(from));
}

void xSHUFPS_xmm_m128_imm8(int to, uptr from, u8 imm)
{
	// SHUFPS with a memory operand faults at run time unless the address is a multiple of 16.
	xForm_SHUFPS.EmitXmmMemImm(Xmm(to), xMem128::FromAddress(from), imm);
}

void xSHUFPS_xmm_mb128_imm8(int to, int base, s32 offset, u8 imm)
{
	xForm_SHUFPS.EmitXmmMemImm(Xmm(to), BasePlus<xMem128>(base, offset), imm);
}

void xMOVD_xmm_r32(int to, int from)
{
	xMOVD_xmm_r32_form(Xmm(to), xReg32(from));
}

void xMOVD_r32_xmm(int to, int from)
{
	xMOVD_r32_xmm_form(xReg32(to), Xmm(from));
}

void xCVTTSS2SI_r32_xmm(int to, int from)
{
	xCVTTSS2SI_r32_xmm_form(xReg32(to), Xmm(from));
}

void xCVTTSS2SI_r32_m32(int to, uptr from)
{
	xCVTTSS2SI_r32_mem(xReg32(to), xMem32::FromAddress(from));
}

void xMOVMSKPS_r32_xmm(int to, int from)
{
	xMOVMSKPS_r32_xmm_form(xReg32(to), Xmm(from));
}

void xPINSRW_xmm_r32_imm8(int to, int from, u8 imm)
{
	// The word insert is a member of the PINSRD form, though the PINSRW instruction itself does
	// not need SSE4.1.
	xForm_PINSRD.EmitWordXmmRegImm(Xmm(to), xReg32(from), imm);
}

void xPINSRD_xmm_r32_imm8(int to, int from, u8 imm)
{
	xForm_PINSRD.EmitXmmRegImm(Xmm(to), xReg32(from), imm);
}

void xPEXTRW_r32_xmm_imm8(int to, int from, u8 imm)
{
	xForm_PEXTRD.EmitWordRegXmmImm(xReg32(to), Xmm(from), imm);
}

void xEMMS()
{
	// MMX registers overlay the x87 stack, so this must run after MMX code and before x87 code
	// such as xFLD_m32.
	xEMMS_form();
}

void xMOVD_mm_r32(int to, int from)
{
	xMOVD_mm_r32_form(Mmx(to), xReg32(from));
}

void xMOVD_r32_mm(int to, int from)
{
	xMOVD_r32_mm_form(xReg32(to), Mmx(from));
}

void xPSHUFW_mm_mm_imm8(int to, int from, u8 imm)
{
	xForm_PSHUFW.EmitMmxMmxImm(Mmx(to), Mmx(from), imm);
}

void xMOVDQ2Q_mm_xmm(int to, int from)
{
	xMOVDQ2Q_mm_xmm_form(Mmx(to), Xmm(from));
}

void xMOVQ2DQ_xmm_mm(int to, int from)
{
	xMOVQ2DQ_xmm_mm_form(Xmm(to), Mmx(from));
}

// --------------------------------------------------------------------------------------
// Typed wrappers

namespace
{
	bool IsFloatTyped(int id)
	{
		// Read while code is being emitted, so the choice is fixed in the emitted bytes and does
		// not follow later changes of the table. id must be a valid index.
		return xXmmTypes[id] != 0;
	}

	// Bitwise logic gives the same bits in either form, so the choice changes the execution domain
	// and not the result. The destination's type is neither read nor updated.
	void TypedLogic(const xSimdOpForm& floatForm, const xSimdOpForm& integerForm, int to, int from)
	{
		(IsFloatTyped(from) ? floatForm : integerForm).EmitXmmXmm(Xmm(to), Xmm(from));
	}
} // namespace

void xMOVD_m32_xmm_typed(uptr to, int from)
{
	// Both branches store the same low four bytes; they differ in the float or integer instruction
	// used.
	if (IsFloatTyped(from))
		xMOVSS_mem_xmm(xMem32::FromAddress(to), Xmm(from));
	else
		xMOVD_mem_xmm(xMem32::FromAddress(to), Xmm(from));
}

void xPOR_xmm_xmm_typed(int to, int from)
{
	TypedLogic(xForm_ORPS, xForm_POR, to, from);
}

void xPXOR_xmm_xmm_typed(int to, int from)
{
	TypedLogic(xForm_XORPS, xForm_PXOR, to, from);
}

void xPAND_xmm_xmm_typed(int to, int from)
{
	TypedLogic(xForm_ANDPS, xForm_PAND, to, from);
}

void xPANDN_xmm_xmm_typed(int to, int from)
{
	// Both forms invert the destination, not the source: to = ~to & from. With to 0b1100 and from
	// 0b1010 the result is 0b0010.
	TypedLogic(xForm_ANDNPS, xForm_PANDN, to, from);
}

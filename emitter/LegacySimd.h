// The fixed-form MMX and SSE API (xPADDD_xmm_xmm (destination Id, source Id)), generated
// from one list per operand pattern: X(mnemonic, the form member that encodes it).
#pragma once

// Tokens as in LegacyInteger.h, plus mm and xmm (register Ids), m32/m64/m128 (absolute
// address) and mb32/mb64/mb128 ([base + offset], the offset last). SSSE3 and SSE4.1
// functions are for hosts that have them (hostCpu.FeatureBits).

#include "emitter/LegacyInteger.h"
#include "emitter/SimdForms.h"

// An entry supplies the mnemonic and the function text; passing the list a different X yields the
// declarations below or the definitions in LegacySimd.cpp, so one entry keeps the two in step. The
// text need not repeat the mnemonic: CMPEQPS and CMPEQSS are two members of xForm_CMPEQ, PMOVSXDQ
// is a member of xForm_PMOVSX, and the conversions are free functions. PABSW and PABSD need SSSE3;
// PMULDQ, PMAXSD, PMINSD and PMOVSXDQ need SSE4.1. The shifts PSLLD, PSRLD and PSRAD take one
// count for all lanes from the low 64 bits of the source.
#define ORVEX_LEGACY_XMM_XMM(X) \
	X(PAND, xForm_PAND.EmitXmmXmm) X(PANDN, xForm_PANDN.EmitXmmXmm) X(POR, xForm_POR.EmitXmmXmm) X(PXOR, xForm_PXOR.EmitXmmXmm) \
	X(PSLLD, xForm_PSLLD.EmitXmmXmm) X(PSRLD, xForm_PSRLD.EmitXmmXmm) X(PSRAD, xForm_PSRAD.EmitXmmXmm) \
	X(PADDB, xForm_PADDB.EmitXmmXmm) X(PADDW, xForm_PADDW.EmitXmmXmm) X(PADDD, xForm_PADDD.EmitXmmXmm) \
	X(PADDQ, xForm_PADDQ.EmitXmmXmm) X(PADDSB, xForm_PADDSB.EmitXmmXmm) X(PADDSW, xForm_PADDSW.EmitXmmXmm) \
	X(PADDUSB, xForm_PADDUSB.EmitXmmXmm) X(PADDUSW, xForm_PADDUSW.EmitXmmXmm) \
	X(PSUBB, xForm_PSUBB.EmitXmmXmm) X(PSUBW, xForm_PSUBW.EmitXmmXmm) X(PSUBD, xForm_PSUBD.EmitXmmXmm) \
	X(PSUBQ, xForm_PSUBQ.EmitXmmXmm) X(PSUBSB, xForm_PSUBSB.EmitXmmXmm) X(PSUBSW, xForm_PSUBSW.EmitXmmXmm) \
	X(PSUBUSB, xForm_PSUBUSB.EmitXmmXmm) X(PSUBUSW, xForm_PSUBUSW.EmitXmmXmm) \
	X(PCMPEQB, xForm_PCMPEQB.EmitXmmXmm) X(PCMPEQW, xForm_PCMPEQW.EmitXmmXmm) X(PCMPEQD, xForm_PCMPEQD.EmitXmmXmm) \
	X(PCMPGTB, xForm_PCMPGTB.EmitXmmXmm) X(PCMPGTW, xForm_PCMPGTW.EmitXmmXmm) X(PCMPGTD, xForm_PCMPGTD.EmitXmmXmm) \
	X(PUNPCKHDQ, xForm_PUNPCKHDQ.EmitXmmXmm) X(PUNPCKLDQ, xForm_PUNPCKLDQ.EmitXmmXmm) \
	X(PUNPCKHBW, xForm_PUNPCKHBW.EmitXmmXmm) X(PUNPCKLBW, xForm_PUNPCKLBW.EmitXmmXmm) \
	X(PUNPCKLWD, xForm_PUNPCKLWD.EmitXmmXmm) X(PUNPCKHWD, xForm_PUNPCKHWD.EmitXmmXmm) \
	X(PUNPCKLQDQ, xForm_PUNPCKLQDQ.EmitXmmXmm) X(PUNPCKHQDQ, xForm_PUNPCKHQDQ.EmitXmmXmm) \
	X(PACKSSDW, xForm_PACKSSDW.EmitXmmXmm) X(PACKUSWB, xForm_PACKUSWB.EmitXmmXmm) \
	X(PMULLW, xForm_PMULLW.EmitXmmXmm) X(PMULHW, xForm_PMULHW.EmitXmmXmm) X(PMULUDQ, xForm_PMULUDQ.EmitXmmXmm) \
	X(PMULDQ, xForm_PMULDQ.EmitXmmXmm) X(PMADDWD, xForm_PMADDWD.EmitXmmXmm) \
	X(PMAXSW, xForm_PMAXSW.EmitXmmXmm) X(PMINSW, xForm_PMINSW.EmitXmmXmm) X(PMAXSD, xForm_PMAXSD.EmitXmmXmm) \
	X(PMINSD, xForm_PMINSD.EmitXmmXmm) X(PABSW, xForm_PABSW.EmitXmmXmm) X(PABSD, xForm_PABSD.EmitXmmXmm) \
	X(PMOVSXDQ, xForm_PMOVSX.EmitDQXmmXmm) \
	X(ANDPS, xForm_ANDPS.EmitXmmXmm) X(ANDNPS, xForm_ANDNPS.EmitXmmXmm) X(ORPS, xForm_ORPS.EmitXmmXmm) \
	X(XORPS, xForm_XORPS.EmitXmmXmm) X(XORPD, xForm_XORPD.EmitXmmXmm) \
	X(ADDPS, xForm_ADDPS.EmitXmmXmm) X(ADDSS, xForm_ADDSS.EmitXmmXmm) X(ADDSD, xForm_ADDSD.EmitXmmXmm) \
	X(SUBPS, xForm_SUBPS.EmitXmmXmm) X(SUBSS, xForm_SUBSS.EmitXmmXmm) X(SUBSD, xForm_SUBSD.EmitXmmXmm) \
	X(MULPS, xForm_MULPS.EmitXmmXmm) X(MULSS, xForm_MULSS.EmitXmmXmm) X(MULSD, xForm_MULSD.EmitXmmXmm) \
	X(DIVSS, xForm_DIVSS.EmitXmmXmm) X(DIVSD, xForm_DIVSD.EmitXmmXmm) \
	X(MINPD, xForm_MINPD.EmitXmmXmm) X(MINSS, xForm_MINSS.EmitXmmXmm) X(MINSD, xForm_MINSD.EmitXmmXmm) \
	X(MAXPD, xForm_MAXPD.EmitXmmXmm) X(MAXSS, xForm_MAXSS.EmitXmmXmm) X(MAXSD, xForm_MAXSD.EmitXmmXmm) \
	X(SQRTSS, xForm_SQRTSS.EmitXmmXmm) X(SQRTSD, xForm_SQRTSD.EmitXmmXmm) X(HADDPS, xForm_HADDPS.EmitXmmXmm) \
	X(UCOMISS, xForm_UCOMISS.EmitXmmXmm) X(UCOMISD, xForm_UCOMISD.EmitXmmXmm) \
	X(UNPCKLPS, xForm_UNPCKLPS.EmitXmmXmm) X(UNPCKHPS, xForm_UNPCKHPS.EmitXmmXmm) \
	X(MOVLHPS, xForm_MOVLHPS.EmitXmmXmm) X(MOVHLPS, xForm_MOVHLPS.EmitXmmXmm) \
	X(CVTSS2SD, xCVTSS2SD_xmm_xmm_form) X(CVTSD2SS, xCVTSD2SS_xmm_xmm_form) X(CVTDQ2PS, xCVTDQ2PS_xmm_xmm_form) \
	X(CVTTPS2DQ, xCVTTPS2DQ_xmm_xmm_form) \
	X(MOVQ, xMOVQ_xmm_xmm_form) \
	X(CMPEQPS, xForm_CMPEQ.EmitPsXmmXmm) X(CMPEQSS, xForm_CMPEQ.EmitSsXmmXmm) X(CMPLTPS, xForm_CMPLT.EmitPsXmmXmm) \
	X(CMPNLEPS, xForm_CMPNLE.EmitPsXmmXmm)
// Moves that emit nothing from a register to itself.
#define ORVEX_LEGACY_XMM_XMM_MOVES(X) \
	X(MOVAPS, xForm_MOVAPS.EmitXmmXmm) X(MOVSS, xMOVSS_xmm_xmm_form) X(MOVSD, xMOVSD_xmm_xmm_form)

// MOVUPS at an absolute multiple of 16 takes the aligned opcode; MOVAPS always does.
#define ORVEX_LEGACY_XMM_M128(X) \
	X(PAND, xForm_PAND.EmitXmmMem) X(POR, xForm_POR.EmitXmmMem) X(PXOR, xForm_PXOR.EmitXmmMem) \
	X(PADDD, xForm_PADDD.EmitXmmMem) X(PADDQ, xForm_PADDQ.EmitXmmMem) X(PSUBD, xForm_PSUBD.EmitXmmMem) \
	X(PSUBQ, xForm_PSUBQ.EmitXmmMem) X(PCMPEQD, xForm_PCMPEQD.EmitXmmMem) X(PCMPGTD, xForm_PCMPGTD.EmitXmmMem) \
	X(PUNPCKLQDQ, xForm_PUNPCKLQDQ.EmitXmmMem) X(PUNPCKHQDQ, xForm_PUNPCKHQDQ.EmitXmmMem) \
	X(PMINSD, xForm_PMINSD.EmitXmmMem) X(PMINUD, xForm_PMINUD.EmitXmmMem) \
	X(ANDPS, xForm_ANDPS.EmitXmmMem) X(ANDPD, xForm_ANDPD.EmitXmmMem) X(ORPS, xForm_ORPS.EmitXmmMem) \
	X(XORPS, xForm_XORPS.EmitXmmMem) X(MULPS, xForm_MULPS.EmitXmmMem) X(MINPS, xForm_MINPS.EmitXmmMem) \
	X(MAXPS, xForm_MAXPS.EmitXmmMem) X(MOVUPS, xForm_MOVUPS.EmitXmmMem) X(MOVAPS, xForm_MOVAPS.EmitXmmMem)
// Destination first, so the address leads. MOVAPS faults at run time when the address is not a
// multiple of 16.
#define ORVEX_LEGACY_M128_XMM(X) X(MOVUPS, xForm_MOVUPS.EmitMemXmm) X(MOVAPS, xForm_MOVAPS.EmitMemXmm)
// The scalar arithmetic changes lane 0 and keeps the other three, whereas the MOVSS and MOVD loads
// clear them. CVTSI2SS reads the four bytes as a signed integer, not as a float, and UCOMISS
// writes the CPU flags instead of a register.
#define ORVEX_LEGACY_XMM_M32(X) \
	X(ADDSS, xForm_ADDSS.EmitXmmMem) X(SUBSS, xForm_SUBSS.EmitXmmMem) X(MULSS, xForm_MULSS.EmitXmmMem) \
	X(DIVSS, xForm_DIVSS.EmitXmmMem) X(MINSS, xForm_MINSS.EmitXmmMem) X(MAXSS, xForm_MAXSS.EmitXmmMem) \
	X(UCOMISS, xForm_UCOMISS.EmitXmmMem) X(MOVSS, xMOVSS_xmm_mem) X(MOVD, xMOVD_xmm_mem) X(CVTSI2SS, xCVTSI2SS_xmm_mem)
#define ORVEX_LEGACY_M32_XMM(X) X(MOVSS, xMOVSS_mem_xmm) X(MOVD, xMOVD_mem_xmm)
// MOVQ clears the upper half of the register; MOVLPS and MOVHPS replace the low or high half and
// keep the other, so loading a full register takes both.
#define ORVEX_LEGACY_XMM_M64(X) \
	X(UCOMISD, xForm_UCOMISD.EmitXmmMem) X(MOVQ, xMOVQ_xmm_mem) X(MOVLPS, xForm_MOVLPS.EmitXmmMem) \
	X(MOVHPS, xForm_MOVHPS.EmitXmmMem)
#define ORVEX_LEGACY_M64_XMM(X) X(MOVQ, xMOVQ_mem_xmm) X(MOVLPS, xForm_MOVLPS.EmitMemXmm) X(MOVHPS, xForm_MOVHPS.EmitMemXmm)

// PSLLDQ and PSRLDQ count bytes across the whole register and come from separate shift forms; the
// others count bits within a lane. A count of 4 moves PSLLDQ by 32 bits but PSLLD by 4. Bit counts
// at or beyond the lane width give zero, except in PSRAW and PSRAD, which fill with the sign.
#define ORVEX_LEGACY_XMM_IMM8(X) \
	X(PSLLW, xForm_PSLLW.EmitXmmImm) X(PSLLD, xForm_PSLLD.EmitXmmImm) X(PSLLQ, xForm_PSLLQ.EmitXmmImm) \
	X(PSLLDQ, xForm_PSLL.EmitXmmByteShift) X(PSRLW, xForm_PSRLW.EmitXmmImm) X(PSRLD, xForm_PSRLD.EmitXmmImm) \
	X(PSRLQ, xForm_PSRLQ.EmitXmmImm) X(PSRLDQ, xForm_PSRL.EmitXmmByteShift) X(PSRAW, xForm_PSRAW.EmitXmmImm) \
	X(PSRAD, xForm_PSRAD.EmitXmmImm)
// SHUFPS takes its two low lanes from the destination and its two high lanes from the source,
// while PSHUFD takes all four from the source; with two bits per lane, 0xE4 (3, 2, 1, 0 from the
// top) keeps the lane order. INSERTPS, DPPS and BLENDPS need SSE4.1.
#define ORVEX_LEGACY_XMM_XMM_IMM8(X) \
	X(SHUFPS, xForm_SHUFPS.EmitXmmXmmImm) X(PSHUFD, xForm_PSHUFD.EmitXmmXmmImm) X(PSHUFLW, xForm_PSHUFLW.EmitXmmXmmImm) \
	X(PSHUFHW, xForm_PSHUFHW.EmitXmmXmmImm) X(INSERTPS, xINSERTPS_xmm_xmm_imm) X(DPPS, xForm_DPPS.EmitXmmXmmImm) \
	X(BLENDPS, xForm_BLENDPS.EmitXmmXmmImm)

// MOVUPS at [base + offset] is always the unaligned opcode, MOVAPS the aligned one.
#define ORVEX_LEGACY_XMM_MB128(X) X(MOVUPS, xForm_MOVUPS.EmitXmmMem) X(MOVAPS, xForm_MOVAPS.EmitXmmMem)
// The base register's value is unknown while emitting, so alignment cannot be tested here; a
// caller choosing MOVAPS must itself know that base + offset is a multiple of 16.
#define ORVEX_LEGACY_MB128_XMM(X) X(MOVUPS, xForm_MOVUPS.EmitMemXmm) X(MOVAPS, xForm_MOVAPS.EmitMemXmm)
#define ORVEX_LEGACY_XMM_MB64(X) X(MOVLPS, xForm_MOVLPS.EmitXmmMem) X(MOVHPS, xForm_MOVHPS.EmitXmmMem)
#define ORVEX_LEGACY_MB64_XMM(X) X(MOVLPS, xForm_MOVLPS.EmitMemXmm) X(MOVHPS, xForm_MOVHPS.EmitMemXmm)
#define ORVEX_LEGACY_XMM_MB32(X) X(MOVSS, xMOVSS_xmm_mem)
#define ORVEX_LEGACY_MB32_XMM(X) X(MOVSS, xMOVSS_mem_xmm)

// The form objects are the ones used for XMM, called through their MMX member. PSLLQ and PSRLQ
// take the count from the source register.
#define ORVEX_LEGACY_MM_MM(X) \
	X(POR, xForm_POR.EmitMmxMmx) X(PXOR, xForm_PXOR.EmitMmxMmx) X(PSUBD, xForm_PSUBD.EmitMmxMmx) \
	X(PCMPGTD, xForm_PCMPGTD.EmitMmxMmx) X(PUNPCKHDQ, xForm_PUNPCKHDQ.EmitMmxMmx) X(PUNPCKLDQ, xForm_PUNPCKLDQ.EmitMmxMmx) \
	X(PSLLQ, xForm_PSLLQ.EmitMmxMmx) X(PSRLQ, xForm_PSRLQ.EmitMmxMmx)
// Emits nothing from a register to itself.
#define ORVEX_LEGACY_MM_MM_MOVES(X) X(MOVQ, xMOVQ_mm_mm_form)
#define ORVEX_LEGACY_MM_M64(X) X(MOVQ, xMOVQ_mm_mem)
#define ORVEX_LEGACY_M64_MM(X) X(MOVQ, xMOVQ_mem_mm)
// The load clears the upper 32 bits of the MMX register.
#define ORVEX_LEGACY_MM_M32(X) X(MOVD, xMOVD_mm_mem)
#define ORVEX_LEGACY_M32_MM(X) X(MOVD, xMOVD_mem_mm)
#define ORVEX_LEGACY_MM_IMM8(X) X(PSLLQ, xForm_PSLLQ.EmitMmxImm) X(PSRLQ, xForm_PSRLQ.EmitMmxImm) X(PSRAD, xForm_PSRAD.EmitMmxImm)

// The second argument e is dropped here: a declaration needs just the name, tokens and parameters.
// The parameter types must match those of the ORVEX_FS_ macro for the same pattern, or the
// definition becomes a separate overload and calls to the declared one fail to link.
#define ORVEX_DS_XMM_XMM(n, e) ORVEX_DECLARE_LEGACY(n, xmm_xmm, int to, int from)
#define ORVEX_DS_XMM_M128(n, e) ORVEX_DECLARE_LEGACY(n, xmm_m128, int to, uptr from)
#define ORVEX_DS_M128_XMM(n, e) ORVEX_DECLARE_LEGACY(n, m128_xmm, uptr to, int from)
#define ORVEX_DS_XMM_M32(n, e) ORVEX_DECLARE_LEGACY(n, xmm_m32, int to, uptr from)
#define ORVEX_DS_M32_XMM(n, e) ORVEX_DECLARE_LEGACY(n, m32_xmm, uptr to, int from)
#define ORVEX_DS_XMM_M64(n, e) ORVEX_DECLARE_LEGACY(n, xmm_m64, int to, uptr from)
#define ORVEX_DS_M64_XMM(n, e) ORVEX_DECLARE_LEGACY(n, m64_xmm, uptr to, int from)
// imm is a u8, so a wider argument is cut before the call: 0x120 arrives as 0x20.
#define ORVEX_DS_XMM_IMM8(n, e) ORVEX_DECLARE_LEGACY(n, xmm_imm8, int to, u8 imm)
#define ORVEX_DS_XMM_XMM_IMM8(n, e) ORVEX_DECLARE_LEGACY(n, xmm_xmm_imm8, int to, int from, u8 imm)
#define ORVEX_DS_XMM_MB128(n, e) ORVEX_DECLARE_LEGACY(n, xmm_mb128, int to, int base, s32 offset)
#define ORVEX_DS_MB128_XMM(n, e) ORVEX_DECLARE_LEGACY(n, mb128_xmm, int base, int from, s32 offset)
#define ORVEX_DS_XMM_MB64(n, e) ORVEX_DECLARE_LEGACY(n, xmm_mb64, int to, int base, s32 offset)
#define ORVEX_DS_MB64_XMM(n, e) ORVEX_DECLARE_LEGACY(n, mb64_xmm, int base, int from, s32 offset)
#define ORVEX_DS_XMM_MB32(n, e) ORVEX_DECLARE_LEGACY(n, xmm_mb32, int to, int base, s32 offset)
#define ORVEX_DS_MB32_XMM(n, e) ORVEX_DECLARE_LEGACY(n, mb32_xmm, int base, int from, s32 offset)
#define ORVEX_DS_MM_MM(n, e) ORVEX_DECLARE_LEGACY(n, mm_mm, int to, int from)
#define ORVEX_DS_MM_M64(n, e) ORVEX_DECLARE_LEGACY(n, mm_m64, int to, uptr from)
#define ORVEX_DS_M64_MM(n, e) ORVEX_DECLARE_LEGACY(n, m64_mm, uptr to, int from)
#define ORVEX_DS_MM_M32(n, e) ORVEX_DECLARE_LEGACY(n, mm_m32, int to, uptr from)
#define ORVEX_DS_M32_MM(n, e) ORVEX_DECLARE_LEGACY(n, m32_mm, uptr to, int from)
#define ORVEX_DS_MM_IMM8(n, e) ORVEX_DECLARE_LEGACY(n, mm_imm8, int to, u8 imm)

// One line per list, matching the lines in LegacySimd.cpp. A mnemonic may stand in one list of a
// given pattern only: repeating it, for example in XMM_XMM and XMM_XMM_MOVES, would define the
// same function twice.
ORVEX_LEGACY_XMM_XMM(ORVEX_DS_XMM_XMM)
ORVEX_LEGACY_XMM_XMM_MOVES(ORVEX_DS_XMM_XMM)
ORVEX_LEGACY_XMM_M128(ORVEX_DS_XMM_M128)
ORVEX_LEGACY_M128_XMM(ORVEX_DS_M128_XMM)
ORVEX_LEGACY_XMM_M32(ORVEX_DS_XMM_M32)
ORVEX_LEGACY_M32_XMM(ORVEX_DS_M32_XMM)
ORVEX_LEGACY_XMM_M64(ORVEX_DS_XMM_M64)
ORVEX_LEGACY_M64_XMM(ORVEX_DS_M64_XMM)
ORVEX_LEGACY_XMM_IMM8(ORVEX_DS_XMM_IMM8)
ORVEX_LEGACY_XMM_XMM_IMM8(ORVEX_DS_XMM_XMM_IMM8)
ORVEX_LEGACY_XMM_MB128(ORVEX_DS_XMM_MB128)
ORVEX_LEGACY_MB128_XMM(ORVEX_DS_MB128_XMM)
ORVEX_LEGACY_XMM_MB64(ORVEX_DS_XMM_MB64)
ORVEX_LEGACY_MB64_XMM(ORVEX_DS_MB64_XMM)
ORVEX_LEGACY_XMM_MB32(ORVEX_DS_XMM_MB32)
ORVEX_LEGACY_MB32_XMM(ORVEX_DS_MB32_XMM)
ORVEX_LEGACY_MM_MM(ORVEX_DS_MM_MM)
ORVEX_LEGACY_MM_MM_MOVES(ORVEX_DS_MM_MM)
ORVEX_LEGACY_MM_M64(ORVEX_DS_MM_M64)
ORVEX_LEGACY_M64_MM(ORVEX_DS_M64_MM)
ORVEX_LEGACY_MM_M32(ORVEX_DS_MM_M32)
ORVEX_LEGACY_M32_MM(ORVEX_DS_M32_MM)
ORVEX_LEGACY_MM_IMM8(ORVEX_DS_MM_IMM8)

// Through xForm_MOVAPS_alt: the same bytes as xMOVAPS_xmm_xmm.
void xMOVAPS_xmm_xmm_alt(int to, int from);
void xSHUFPS_xmm_m128_imm8(int to, uptr from, u8 imm);
// The one exception to the offset-last rule: the immediate comes after the offset.
void xSHUFPS_xmm_mb128_imm8(int to, int base, s32 offset, u8 imm);

// General registers.
void xMOVD_xmm_r32(int to, int from);
void xMOVD_r32_xmm(int to, int from);
// Truncates toward zero: 2.9 gives 2 and -2.9 gives -2. NaN or a value outside the s32 range gives
// 0x80000000.
void xCVTTSS2SI_r32_xmm(int to, int from);
void xCVTTSS2SI_r32_m32(int to, uptr from);
// Bit n of the result is the sign of lane n and the rest is zero: signs set in lanes 0 and 3 give
// 9.
void xMOVMSKPS_r32_xmm(int to, int from);
// imm selects the word lane, 0-7, that receives the low 16 bits of from; the other lanes stay.
void xPINSRW_xmm_r32_imm8(int to, int from, u8 imm);
// Needs SSE4.1; imm selects the dword lane, 0-3.
void xPINSRD_xmm_r32_imm8(int to, int from, u8 imm);
// The word is zero-extended into the 32-bit register.
void xPEXTRW_r32_xmm_imm8(int to, int from, u8 imm);

// MMX.
void xEMMS();
void xMOVD_mm_r32(int to, int from);
void xMOVD_r32_mm(int to, int from);
// Two bits of imm per destination word, lowest first: 0x1B (0, 1, 2, 3 from the top) reverses the
// four words.
void xPSHUFW_mm_mm_imm8(int to, int from, u8 imm);
void xMOVDQ2Q_mm_xmm(int to, int from);
// Fills the low half and clears the high half.
void xMOVQ2DQ_xmm_mm(int to, int from);

// Typed by what the allocator last loaded (xXmmTypes): a float-typed register gets the PS
// form, an integer-typed one the integer form. The logic wrappers look at the source only.
void xMOVD_m32_xmm_typed(uptr to, int from);
// A mixed case follows the source: with from float-typed and to integer-typed, ORPS is emitted.
void xPOR_xmm_xmm_typed(int to, int from);
void xPXOR_xmm_xmm_typed(int to, int from);
void xPAND_xmm_xmm_typed(int to, int from);
void xPANDN_xmm_xmm_typed(int to, int from);

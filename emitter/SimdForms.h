// The MMX and SSE (up to SSE4.1) instruction forms: one constant form object per operation
// holding its prefix and opcode word, with members that encode every operand combination.
#pragma once

// Nothing checks that the host has an instruction: callers test hostCpu.FeatureBits.

#include "emitter/Operands.h"

// An opcode word: a low byte of 0x38 or 0x3A is the second escape byte of a three-byte
// opcode whose final byte is the high byte (PMINSD 0x3938); otherwise the low byte is the
// opcode. Writes the prefix (when not 0), 0F and the opcode bytes.
void xEmitSimdOpcode(u8 prefix, u16 opcode);

class xSimdOpForm
{
public:
	u8 Prefix; // 0, 0x66, 0xF2 or 0xF3
	u16 Opcode;

	constexpr xSimdOpForm(u8 prefix, u16 opcode) : Prefix(prefix), Opcode(opcode) {}
	void EmitXmmXmm(const xRegXmm& destination, const xRegXmm& source) const;
	void EmitXmmMem(const xRegXmm& destination, const xMem& source) const;
	void EmitXmmXmmImm(const xRegXmm& destination, const xRegXmm& source, u8 imm) const;
	void EmitXmmMemImm(const xRegXmm& destination, const xMem& source, u8 imm) const;
	// The MMX forms of the packed-integer operations: the same opcode without the prefix.
	void EmitMmxMmx(const xRegMmx& destination, const xRegMmx& source) const;
	void EmitMmxMmxImm(const xRegMmx& destination, const xRegMmx& source, u8 imm) const;
};

// Every plain operation: name, prefix of its XMM form, opcode word.
#define ORVEX_SIMD_OP_FORMS(X) \
	X(PAND, 0x66, 0xDB) X(PANDN, 0x66, 0xDF) X(POR, 0x66, 0xEB) X(PXOR, 0x66, 0xEF) \
	X(PTEST, 0x66, 0x1738) X(DPPS, 0x66, 0x403A) X(DPPD, 0x66, 0x413A) \
	X(BLENDPS, 0x66, 0x0C3A) X(BLENDPD, 0x66, 0x0D3A) X(BLENDVPS, 0x66, 0x1438) X(BLENDVPD, 0x66, 0x1538) \
	X(MOVSLDUP, 0xF3, 0x12) X(MOVSHDUP, 0xF3, 0x16) \
	X(PADDB, 0x66, 0xFC) X(PADDW, 0x66, 0xFD) X(PADDD, 0x66, 0xFE) X(PADDQ, 0x66, 0xD4) \
	X(PADDSB, 0x66, 0xEC) X(PADDSW, 0x66, 0xED) X(PADDUSB, 0x66, 0xDC) X(PADDUSW, 0x66, 0xDD) \
	X(PSUBB, 0x66, 0xF8) X(PSUBW, 0x66, 0xF9) X(PSUBD, 0x66, 0xFA) X(PSUBQ, 0x66, 0xFB) \
	X(PSUBSB, 0x66, 0xE8) X(PSUBSW, 0x66, 0xE9) X(PSUBUSB, 0x66, 0xD8) X(PSUBUSW, 0x66, 0xD9) \
	X(PMULLW, 0x66, 0xD5) X(PMULHW, 0x66, 0xE5) X(PMULHUW, 0x66, 0xE4) X(PMULUDQ, 0x66, 0xF4) \
	X(PMULHRSW, 0x66, 0x0B38) X(PMULLD, 0x66, 0x4038) X(PMULDQ, 0x66, 0x2838) \
	X(RSQRTPS, 0x00, 0x52) X(RSQRTSS, 0xF3, 0x52) X(RCPPS, 0x00, 0x53) X(RCPSS, 0xF3, 0x53) \
	X(SQRTPS, 0x00, 0x51) X(SQRTSS, 0xF3, 0x51) X(SQRTSD, 0xF2, 0x51) \
	X(ANDNPS, 0x00, 0x55) X(ANDNPD, 0x66, 0x55) \
	X(PABSB, 0x66, 0x1C38) X(PABSW, 0x66, 0x1D38) X(PABSD, 0x66, 0x1E38) \
	X(PSIGNB, 0x66, 0x0838) X(PSIGNW, 0x66, 0x0938) X(PSIGND, 0x66, 0x0A38) \
	X(PMADDWD, 0x66, 0xF5) X(HADDPS, 0xF2, 0x7C) X(HADDPD, 0x66, 0x7C) \
	X(ROUNDPS, 0x66, 0x083A) X(ROUNDPD, 0x66, 0x093A) X(ROUNDSS, 0x66, 0x0A3A) X(ROUNDSD, 0x66, 0x0B3A) \
	X(MINPS, 0x00, 0x5D) X(MINPD, 0x66, 0x5D) X(MINSS, 0xF3, 0x5D) X(MINSD, 0xF2, 0x5D) \
	X(MAXPS, 0x00, 0x5F) X(MAXPD, 0x66, 0x5F) X(MAXSS, 0xF3, 0x5F) X(MAXSD, 0xF2, 0x5F) \
	X(COMISS, 0x00, 0x2F) X(COMISD, 0x66, 0x2F) X(UCOMISS, 0x00, 0x2E) X(UCOMISD, 0x66, 0x2E) \
	X(PCMPEQB, 0x66, 0x74) X(PCMPEQW, 0x66, 0x75) X(PCMPEQD, 0x66, 0x76) \
	X(PCMPGTB, 0x66, 0x64) X(PCMPGTW, 0x66, 0x65) X(PCMPGTD, 0x66, 0x66) \
	X(PMINUB, 0x66, 0xDA) X(PMINSW, 0x66, 0xEA) X(PMINSB, 0x66, 0x3838) X(PMINSD, 0x66, 0x3938) \
	X(PMINUW, 0x66, 0x3A38) X(PMINUD, 0x66, 0x3B38) \
	X(PMAXUB, 0x66, 0xDE) X(PMAXSW, 0x66, 0xEE) X(PMAXSB, 0x66, 0x3C38) X(PMAXSD, 0x66, 0x3D38) \
	X(PMAXUW, 0x66, 0x3E38) X(PMAXUD, 0x66, 0x3F38) \
	X(PSHUFW, 0x00, 0x70) X(PSHUFD, 0x66, 0x70) X(PSHUFLW, 0xF2, 0x70) X(PSHUFHW, 0xF3, 0x70) X(PSHUFB, 0x66, 0x0038) \
	X(PUNPCKLBW, 0x66, 0x60) X(PUNPCKLWD, 0x66, 0x61) X(PUNPCKLDQ, 0x66, 0x62) X(PUNPCKLQDQ, 0x66, 0x6C) \
	X(PUNPCKHBW, 0x66, 0x68) X(PUNPCKHWD, 0x66, 0x69) X(PUNPCKHDQ, 0x66, 0x6A) X(PUNPCKHQDQ, 0x66, 0x6D) \
	X(PACKSSWB, 0x66, 0x63) X(PACKSSDW, 0x66, 0x6B) X(PACKUSWB, 0x66, 0x67) X(PACKUSDW, 0x66, 0x2B38) \
	X(UNPCKHPS, 0x00, 0x15) X(UNPCKHPD, 0x66, 0x15) X(UNPCKLPS, 0x00, 0x14) X(UNPCKLPD, 0x66, 0x14) \
	X(ADDPS, 0x00, 0x58) X(ADDPD, 0x66, 0x58) X(ADDSS, 0xF3, 0x58) X(ADDSD, 0xF2, 0x58) \
	X(SUBPS, 0x00, 0x5C) X(SUBPD, 0x66, 0x5C) X(SUBSS, 0xF3, 0x5C) X(SUBSD, 0xF2, 0x5C) \
	X(ANDPS, 0x00, 0x54) X(ANDPD, 0x66, 0x54) X(ORPS, 0x00, 0x56) X(ORPD, 0x66, 0x56) \
	X(XORPS, 0x00, 0x57) X(XORPD, 0x66, 0x57) \
	X(MULPS, 0x00, 0x59) X(MULPD, 0x66, 0x59) X(MULSS, 0xF3, 0x59) X(MULSD, 0xF2, 0x59) \
	X(DIVPS, 0x00, 0x5E) X(DIVPD, 0x66, 0x5E) X(DIVSS, 0xF3, 0x5E) X(DIVSD, 0xF2, 0x5E) \
	X(CMPPS, 0x00, 0xC2) X(CMPPD, 0x66, 0xC2) X(CMPSS, 0xF3, 0xC2) X(CMPSD, 0xF2, 0xC2)

// The SSE members of the integer operations (xForm_ADDPS beside xForm_ADD, MULPS beside
// IMUL, DIVPS beside IDIV) are objects of their own; CMPPS/PD/SS/SD take the predicate as
// their immediate.
#define ORVEX_DECLARE_SIMD_OP_FORM(name, prefix, opcode) inline constexpr xSimdOpForm xForm_##name{prefix, opcode};
ORVEX_SIMD_OP_FORMS(ORVEX_DECLARE_SIMD_OP_FORM)
#undef ORVEX_DECLARE_SIMD_OP_FORM

// A packed shift: the shift-by-register operation, then the shift-by-immediate opcode
// (0x71 word, 0x72 doubleword, 0x73 quadword) and its ModRM extension (2 logical right,
// 4 arithmetic right, 6 left).
class xSimdShiftForm : public xSimdOpForm
{
public:
	u16 ImmOpcode;
	u16 Field;

	constexpr xSimdShiftForm(u16 opcode, u16 immOpcode, u16 field) : xSimdOpForm(0x66, opcode), ImmOpcode(immOpcode), Field(field) {}
	void EmitXmmImm(const xRegXmm& destination, u8 count) const;
	void EmitMmxImm(const xRegMmx& destination, u8 count) const;
};

// The word, doubleword and quadword shifts of one direction, and the whole-register byte
// shift (PSRLDQ, PSLLDQ) whose extension follows the quadword one.
class xSimdShiftGroup
{
public:
	xSimdShiftForm W, D, Q;

	void EmitXmmByteShift(const xRegXmm& destination, u8 count) const;
};

inline constexpr xSimdShiftGroup xForm_PSRL{{0xD1, 0x71, 2}, {0xD2, 0x72, 2}, {0xD3, 0x73, 2}};
inline constexpr xSimdShiftGroup xForm_PSLL{{0xF1, 0x71, 6}, {0xF2, 0x72, 6}, {0xF3, 0x73, 6}};
inline constexpr const xSimdShiftForm& xForm_PSRLW = xForm_PSRL.W;
inline constexpr const xSimdShiftForm& xForm_PSRLD = xForm_PSRL.D;
inline constexpr const xSimdShiftForm& xForm_PSRLQ = xForm_PSRL.Q;
inline constexpr const xSimdShiftForm& xForm_PSLLW = xForm_PSLL.W;
inline constexpr const xSimdShiftForm& xForm_PSLLD = xForm_PSLL.D;
inline constexpr const xSimdShiftForm& xForm_PSLLQ = xForm_PSLL.Q;
// Arithmetic right has no quadword or byte shift, so it needs no group.
inline constexpr xSimdShiftForm xForm_PSRAW{0xE1, 0x71, 4};
inline constexpr xSimdShiftForm xForm_PSRAD{0xE2, 0x72, 4};

// CMPccPS and CMPccSS with a fixed predicate.
class xCmpPredicateForm
{
public:
	u8 Predicate;

	constexpr explicit xCmpPredicateForm(u8 predicate) : Predicate(predicate) {}
	void EmitPsXmmXmm(const xRegXmm& destination, const xRegXmm& source) const;
	void EmitSsXmmXmm(const xRegXmm& destination, const xRegXmm& source) const;
};

inline constexpr xCmpPredicateForm xForm_CMPEQ{0}, xForm_CMPLT{1}, xForm_CMPLE{2}, xForm_CMPNE{4}, xForm_CMPNLT{5},
	xForm_CMPNLE{6}, xForm_CMPORD{7};

class xShufpsForm
{
public:
	void EmitXmmXmmImm(const xRegXmm& destination, const xRegXmm& source, u8 imm) const;
	void EmitXmmMemImm(const xRegXmm& destination, const xMem& source, u8 imm) const;
};

inline constexpr xShufpsForm xForm_SHUFPS{};

// PINSRB/PINSRD from a general register; PINSRW through the word member.
class xPinsrForm
{
public:
	u16 Opcode;

	constexpr explicit xPinsrForm(u16 opcode) : Opcode(opcode) {}
	void EmitXmmRegImm(const xRegXmm& destination, const xReg32& source, u8 imm) const;
	void EmitWordXmmRegImm(const xRegXmm& destination, const xReg32& source, u8 imm) const;
};

// PEXTRB/PEXTRD into a general register; PEXTRW through the word member.
class xPextrForm
{
public:
	u16 Opcode;

	constexpr explicit xPextrForm(u16 opcode) : Opcode(opcode) {}
	void EmitRegXmmImm(const xReg32& destination, const xRegXmm& source, u8 imm) const;
	void EmitWordRegXmmImm(const xReg32& destination, const xRegXmm& source, u8 imm) const;
};

inline constexpr xPinsrForm xForm_PINSRB{0x203A}, xForm_PINSRD{0x223A};
inline constexpr xPextrForm xForm_PEXTRB{0x143A}, xForm_PEXTRD{0x163A};

void xINSERTPS_xmm_xmm_imm(const xRegXmm& destination, const xRegXmm& source, u8 imm);
void xEXTRACTPS_mem_xmm_imm(const xMem& destination, const xRegXmm& source, u8 imm);

// 64-bit moves to and from the high or low half: a load is the opcode, a store opcode + 1;
// the register form is MOVLHPS (0x16) or MOVHLPS (0x12).
class xMovHalfForm
{
public:
	u16 Opcode;

	constexpr explicit xMovHalfForm(u16 opcode) : Opcode(opcode) {}
	void EmitXmmMem(const xRegXmm& destination, const xMem& source) const;
	void EmitMemXmm(const xMem& destination, const xRegXmm& source) const;
	void EmitXmmXmm(const xRegXmm& destination, const xRegXmm& source) const;
};

inline constexpr xMovHalfForm xForm_MOVHPS{0x16}, xForm_MOVLPS{0x12}, xForm_MOVLHPS{0x16}, xForm_MOVHLPS{0x12};

// 128-bit moves. The emitter has no other 128-bit register or memory move, so integer and
// double data move with these PS encodings too. A register move is always 0F 28 (nothing
// to itself); a memory move takes the aligned opcode when the form is aligned or the
// address is an absolute multiple of 16, else the unaligned one.
class xMovAlignForm
{
public:
	u8 Prefix;
	u8 Aligned;

	constexpr xMovAlignForm(u8 prefix, u8 aligned) : Prefix(prefix), Aligned(aligned) {}
	void EmitXmmXmm(const xRegXmm& destination, const xRegXmm& source) const;
	void EmitXmmMem(const xRegXmm& destination, const xMem& source) const;
	void EmitMemXmm(const xMem& destination, const xRegXmm& source) const;
};

inline constexpr xMovAlignForm xForm_MOVAPS{0, 1}, xForm_MOVUPS{0, 0}, xForm_MOVAPS_alt{0, 1}, xForm_MOVUPS_alt{0, 0};

// PMOVSX/PMOVZX: the final opcode byte + 1 for BD, + 3 for WD, + 5 for DQ.
class xPmovxForm
{
public:
	u16 Opcode;

	constexpr explicit xPmovxForm(u16 opcode) : Opcode(opcode) {}
	void EmitBDXmmMem(const xRegXmm& destination, const xMem& source) const; // 32-bit memory
	void EmitWDXmmMem(const xRegXmm& destination, const xMem& source) const; // 64-bit memory
	void EmitDQXmmXmm(const xRegXmm& destination, const xRegXmm& source) const;
};

inline constexpr xPmovxForm xForm_PMOVSX{0x2038}, xForm_PMOVZX{0x3038};

// MOVD, MOVQ, the scalar moves and the conversions, each one fixed encoding:
// X(name, prefix, opcode, destination type, source type).
// Register forms with the destination in the reg field.
#define ORVEX_SIMD_FIXED_REG_REG(X) \
	X(xMOVD_xmm_r32_form, 0x66, 0x6E, xRegXmm, xReg32) X(xMOVD_mm_r32_form, 0x00, 0x6E, xRegMmx, xReg32) \
	X(xMOVQ2DQ_xmm_mm_form, 0xF3, 0xD6, xRegXmm, xRegMmx) X(xMOVDQ2Q_mm_xmm_form, 0xF2, 0xD6, xRegMmx, xRegXmm) \
	X(xMOVMSKPS_r32_xmm_form, 0x00, 0x50, xReg32, xRegXmm) X(xCVTDQ2PS_xmm_xmm_form, 0x00, 0x5B, xRegXmm, xRegXmm) \
	X(xCVTTPS2DQ_xmm_xmm_form, 0xF3, 0x5B, xRegXmm, xRegXmm) X(xCVTSD2SS_xmm_xmm_form, 0xF2, 0x5A, xRegXmm, xRegXmm) \
	X(xCVTSS2SD_xmm_xmm_form, 0xF3, 0x5A, xRegXmm, xRegXmm) X(xCVTTSS2SI_r32_xmm_form, 0xF3, 0x2C, xReg32, xRegXmm) \
	/* Emitted also from a register to itself: it clears the upper half. */ \
	X(xMOVQ_xmm_xmm_form, 0xF3, 0x7E, xRegXmm, xRegXmm)
// Register forms that emit nothing from a register to itself.
#define ORVEX_SIMD_FIXED_MOVES(X) \
	X(xMOVQ_mm_mm_form, 0x00, 0x6F, xRegMmx, xRegMmx) X(xMOVSS_xmm_xmm_form, 0xF3, 0x10, xRegXmm, xRegXmm) \
	X(xMOVSD_xmm_xmm_form, 0xF2, 0x10, xRegXmm, xRegXmm)
// Stores to a general register: the SIMD register (the source) goes in the reg field.
#define ORVEX_SIMD_FIXED_REG_STORES(X) \
	X(xMOVD_r32_xmm_form, 0x66, 0x7E, xReg32, xRegXmm) X(xMOVD_r32_mm_form, 0x00, 0x7E, xReg32, xRegMmx)
#define ORVEX_SIMD_FIXED_LOADS(X) \
	X(xMOVD_xmm_mem, 0x66, 0x6E, xRegXmm, xMem) X(xMOVD_mm_mem, 0x00, 0x6E, xRegMmx, xMem) \
	X(xMOVQ_xmm_mem, 0xF3, 0x7E, xRegXmm, xMem) X(xMOVQ_mm_mem, 0x00, 0x6F, xRegMmx, xMem) \
	X(xMOVSS_xmm_mem, 0xF3, 0x10, xRegXmm, xMem) X(xCVTSI2SS_xmm_mem, 0xF3, 0x2A, xRegXmm, xMem) \
	X(xCVTTSS2SI_r32_mem, 0xF3, 0x2C, xReg32, xMem)
#define ORVEX_SIMD_FIXED_STORES(X) \
	X(xMOVD_mem_xmm, 0x66, 0x7E, xMem, xRegXmm) X(xMOVD_mem_mm, 0x00, 0x7E, xMem, xRegMmx) \
	X(xMOVQ_mem_xmm, 0x66, 0xD6, xMem, xRegXmm) X(xMOVQ_mem_mm, 0x00, 0x7F, xMem, xRegMmx) \
	X(xMOVSS_mem_xmm, 0xF3, 0x11, xMem, xRegXmm)

#define ORVEX_DECLARE_SIMD_FIXED(name, prefix, opcode, To, From) void name(const To& destination, const From& source);
ORVEX_SIMD_FIXED_REG_REG(ORVEX_DECLARE_SIMD_FIXED)
ORVEX_SIMD_FIXED_MOVES(ORVEX_DECLARE_SIMD_FIXED)
ORVEX_SIMD_FIXED_REG_STORES(ORVEX_DECLARE_SIMD_FIXED)
ORVEX_SIMD_FIXED_LOADS(ORVEX_DECLARE_SIMD_FIXED)
ORVEX_SIMD_FIXED_STORES(ORVEX_DECLARE_SIMD_FIXED)
#undef ORVEX_DECLARE_SIMD_FIXED

// State.
void xEMMS_form();
void xLDMXCSR_mem(const xMem& source);
void xFXSAVE_mem(const xMem& destination);

// One 16-byte slot per XMM register, for borrowing a register when none is free: its
// contents go to the slot and come back afterwards.
extern u8 xXmmSaveSlots[8][16];
void xSaveXmmToSlot(const xRegXmm& reg);
void xLoadXmmFromSlot(const xRegXmm& reg);

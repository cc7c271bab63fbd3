// Encodings of the MMX and SSE instruction forms: one opcode writer, then ModRM with the
// register, memory or immediate operands.
#include "emitter/SimdForms.h"

#include "emitter/EmitInternal.h"

// Turns instruction forms into machine code bytes in the emitter's output. The emitting members
// first pass a prefix and an opcode word to one opcode writer, then let the operand writers add
// ModRM, SIB and displacement, and append an immediate last where the form has one. The form
// objects are constant, so the choices left at emit time are the operands, the skipped self-moves
// and the aligned or unaligned move opcode. The save slots at the end are static memory that the
// generated code accesses through absolute addresses.
void xEmitSimdOpcode(u8 prefix, u16 opcode)
{
	// The word is stored with its first emitted byte low: DPPS, 0x66 with 0x403A, comes out as 66
	// 0F 3A 40, while PAND, 0x66 with 0xDB, stops after 66 0F DB.
	const u8 low = static_cast<u8>(opcode);
	// The prefix is part of the opcode and must stand before 0F; 0x58 is ADDPS without one and
	// ADDSS with F3.
	if (prefix != 0)
		xEmit8(prefix);
	xEmit8(0x0F);
	xEmit8(low);
	if (low == 0x38 || low == 0x3A)
		xEmit8(static_cast<u8>(opcode >> 8));
}

namespace
{
	// Opcode, then a register-direct ModRM with regField in the reg field.
	void xEmitSimdRegReg(u8 prefix, u16 opcode, const xRegBase& regField, const xRegBase& rmField)
	{
		xEmitSimdOpcode(prefix, opcode);
		xEmitModRMRegReg(regField, rmField);
	}

	// The register goes in the reg field whether it is read or written, so stores pass their
	// source here as reg. An immediate must follow this call, because the displacement is written
	// inside it.
	void xEmitSimdRegMem(u8 prefix, u16 opcode, const xRegBase& reg, const xMem& mem)
	{
		xEmitSimdOpcode(prefix, opcode);
		xEmitModRMRegMem(reg, mem);
	}
} // namespace

// --------------------------------------------------------------------------------------
// Plain operations

void xSimdOpForm::EmitXmmXmm(const xRegXmm& destination, const xRegXmm& source) const
{
	xEmitSimdRegReg(Prefix, Opcode, destination, source);
}

void xSimdOpForm::EmitXmmMem(const xRegXmm& destination, const xMem& source) const
{
	xEmitSimdRegMem(Prefix, Opcode, destination, source);
}

void xSimdOpForm::EmitXmmXmmImm(const xRegXmm& destination, const xRegXmm& source, u8 imm) const
{
	xEmitSimdRegReg(Prefix, Opcode, destination, source);
	xEmit8(imm);
}

void xSimdOpForm::EmitXmmMemImm(const xRegXmm& destination, const xMem& source, u8 imm) const
{
	xEmitSimdRegMem(Prefix, Opcode, destination, source);
	xEmit8(imm);
}

// Prefix is ignored here: PADDB is 66 0F FC on XMM registers and 0F FC on MMX registers.
void xSimdOpForm::EmitMmxMmx(const xRegMmx& destination, const xRegMmx& source) const
{
	xEmitSimdRegReg(0, Opcode, destination, source);
}

void xSimdOpForm::EmitMmxMmxImm(const xRegMmx& destination, const xRegMmx& source, u8 imm) const
{
	xEmitSimdRegReg(0, Opcode, destination, source);
	xEmit8(imm);
}

// --------------------------------------------------------------------------------------
// Shifts, compares, shuffles, inserts and extracts

void xSimdShiftForm::EmitXmmImm(const xRegXmm& destination, u8 count) const
{
	// The reg field carries the opcode extension, so the shifted register sits in rm. PSRLW xmm1
	// by 4 gives 66 0F 71 D1 04, where D1 is mod 3, extension 2, register 1.
	xEmitSimdOpcode(0x66, ImmOpcode);
	xEmitModRMRegField(Field, destination);
	xEmit8(count);
}

void xSimdShiftForm::EmitMmxImm(const xRegMmx& destination, u8 count) const
{
	xEmitSimdOpcode(0, ImmOpcode);
	xEmitModRMRegField(Field, destination);
	xEmit8(count);
}

// The count is in bytes, not bits. Extension 2 becomes 3 for PSRLDQ and 6 becomes 7 for PSLLDQ,
// both under opcode 0x73.
void xSimdShiftGroup::EmitXmmByteShift(const xRegXmm& destination, u8 count) const
{
	xEmitSimdOpcode(0x66, 0x73);
	xEmitModRMRegField(Q.Field + 1, destination);
	xEmit8(count);
}

// The predicate travels as the trailing immediate byte, so CMPLT emits CMPPS with a final 01.
void xCmpPredicateForm::EmitPsXmmXmm(const xRegXmm& destination, const xRegXmm& source) const
{
	xForm_CMPPS.EmitXmmXmmImm(destination, source, Predicate);
}

void xCmpPredicateForm::EmitSsXmmXmm(const xRegXmm& destination, const xRegXmm& source) const
{
	xForm_CMPSS.EmitXmmXmmImm(destination, source, Predicate);
}

void xShufpsForm::EmitXmmXmmImm(const xRegXmm& destination, const xRegXmm& source, u8 imm) const
{
	xEmitSimdRegReg(0, 0xC6, destination, source);
	xEmit8(imm);
}

void xShufpsForm::EmitXmmMemImm(const xRegXmm& destination, const xMem& source, u8 imm) const
{
	xEmitSimdRegMem(0, 0xC6, destination, source);
	xEmit8(imm);
}

void xPinsrForm::EmitXmmRegImm(const xRegXmm& destination, const xReg32& source, u8 imm) const
{
	xEmitSimdRegReg(0x66, Opcode, destination, source);
	xEmit8(imm);
}

// Opcode plays no part here, so the PINSRB and PINSRD objects emit the same bytes through this
// member.
void xPinsrForm::EmitWordXmmRegImm(const xRegXmm& destination, const xReg32& source, u8 imm) const
{
	xEmitSimdRegReg(0x66, 0xC4, destination, source);
	xEmit8(imm);
}

void xPextrForm::EmitRegXmmImm(const xReg32& destination, const xRegXmm& source, u8 imm) const
{
	// The SSE4.1 extracts name the XMM register in the reg field.
	xEmitSimdRegReg(0x66, Opcode, source, destination);
	xEmit8(imm);
}

// Unlike the extracts above, this opcode has the general register in the reg field and the XMM
// register in rm, so the operands are not swapped.
void xPextrForm::EmitWordRegXmmImm(const xReg32& destination, const xRegXmm& source, u8 imm) const
{
	xEmitSimdRegReg(0x66, 0xC5, destination, source);
	xEmit8(imm);
}

void xINSERTPS_xmm_xmm_imm(const xRegXmm& destination, const xRegXmm& source, u8 imm)
{
	xEmitSimdRegReg(0x66, 0x213A, destination, source);
	xEmit8(imm);
}

void xEXTRACTPS_mem_xmm_imm(const xMem& destination, const xRegXmm& source, u8 imm)
{
	xEmitSimdRegMem(0x66, 0x173A, source, destination);
	xEmit8(imm);
}

// --------------------------------------------------------------------------------------
// Moves

void xMovHalfForm::EmitXmmMem(const xRegXmm& destination, const xMem& source) const
{
	xEmitSimdRegMem(0, Opcode, destination, source);
}

// MOVHPS loads with 0x16 and stores with 0x17; the XMM source still takes the reg field.
void xMovHalfForm::EmitMemXmm(const xMem& destination, const xRegXmm& source) const
{
	xEmitSimdRegMem(0, static_cast<u16>(Opcode + 1), source, destination);
}

void xMovHalfForm::EmitXmmXmm(const xRegXmm& destination, const xRegXmm& source) const
{
	xEmitSimdRegReg(0, Opcode, destination, source);
}

namespace
{
	// Only an absolute address is known at emit time; one built from registers counts as unaligned
	// whatever it may hold at run time. 0x1230 passes, 0x1238 does not.
	bool xIsAlignedAbsolute(const xMem& mem)
	{
		return mem.IsAbsolute() && (static_cast<u32>(mem.Displacement) & 15) == 0;
	}
} // namespace

void xMovAlignForm::EmitXmmXmm(const xRegXmm& destination, const xRegXmm& source) const
{
	if (destination == source)
		return;
	xEmitSimdRegReg(Prefix, 0x28, destination, source);
}

// The aligned opcode faults on an address that is not a multiple of 16, so an aligned form relies
// on its caller for that.
void xMovAlignForm::EmitXmmMem(const xRegXmm& destination, const xMem& source) const
{
	xEmitSimdRegMem(Prefix, (Aligned || xIsAlignedAbsolute(source)) ? 0x28 : 0x10, destination, source);
}

void xMovAlignForm::EmitMemXmm(const xMem& destination, const xRegXmm& source) const
{
	xEmitSimdRegMem(Prefix, (Aligned || xIsAlignedAbsolute(destination)) ? 0x29 : 0x11, source, destination);
}

// The final opcode byte is the high byte of the word, so adding 1 to it means adding 0x100: 0x2038
// becomes 0x2138, emitted as 66 0F 38 21.
void xPmovxForm::EmitBDXmmMem(const xRegXmm& destination, const xMem& source) const
{
	xEmitSimdRegMem(0x66, static_cast<u16>(Opcode + 0x100), destination, source);
}

void xPmovxForm::EmitWDXmmMem(const xRegXmm& destination, const xMem& source) const
{
	xEmitSimdRegMem(0x66, static_cast<u16>(Opcode + 0x300), destination, source);
}

void xPmovxForm::EmitDQXmmXmm(const xRegXmm& destination, const xRegXmm& source) const
{
	xEmitSimdRegReg(0x66, static_cast<u16>(Opcode + 0x500), destination, source);
}

#define ORVEX_DEFINE_FIXED_REG_REG(name, prefix, opcode, To, From) \
	void name(const To& destination, const From& source) \
	{ \
		xEmitSimdRegReg(prefix, opcode, destination, source); \
	}
// Skipping a self-move loses nothing, since these register moves leave the destination unchanged
// when both operands are the same.
#define ORVEX_DEFINE_FIXED_MOVE(name, prefix, opcode, To, From) \
	void name(const To& destination, const From& source) \
	{ \
		if (destination != source) \
			xEmitSimdRegReg(prefix, opcode, destination, source); \
	}
// The operands swap places because the opcode expects the SIMD source in the reg field and the
// general register in rm.
#define ORVEX_DEFINE_FIXED_REG_STORE(name, prefix, opcode, To, From) \
	void name(const To& destination, const From& source) \
	{ \
		xEmitSimdRegReg(prefix, opcode, source, destination); \
	}
#define ORVEX_DEFINE_FIXED_LOAD(name, prefix, opcode, To, From) \
	void name(const To& destination, const From& source) \
	{ \
		xEmitSimdRegMem(prefix, opcode, destination, source); \
	}
#define ORVEX_DEFINE_FIXED_STORE(name, prefix, opcode, To, From) \
	void name(const To& destination, const From& source) \
	{ \
		xEmitSimdRegMem(prefix, opcode, source, destination); \
	}
// The header declares these functions from the same lists, so a new entry there gets both its
// declaration and its definition.
ORVEX_SIMD_FIXED_REG_REG(ORVEX_DEFINE_FIXED_REG_REG)
ORVEX_SIMD_FIXED_MOVES(ORVEX_DEFINE_FIXED_MOVE)
ORVEX_SIMD_FIXED_REG_STORES(ORVEX_DEFINE_FIXED_REG_STORE)
ORVEX_SIMD_FIXED_LOADS(ORVEX_DEFINE_FIXED_LOAD)
ORVEX_SIMD_FIXED_STORES(ORVEX_DEFINE_FIXED_STORE)

// --------------------------------------------------------------------------------------
// State

void xEMMS_form()
{
	xEmitSimdOpcode(0, 0x77);
}

// LDMXCSR and FXSAVE share opcode 0F AE; the reg field, 2 or 0, tells them apart.
void xLDMXCSR_mem(const xMem& source)
{
	xEmitSimdOpcode(0, 0xAE);
	xEmitModRMMem(2, source);
}

// FXSAVE writes 512 bytes and needs a destination aligned to 16.
void xFXSAVE_mem(const xMem& destination)
{
	xEmitSimdOpcode(0, 0xAE);
	xEmitModRMMem(0, destination);
}

// The alignment is required by the MOVAPS form used below; 16-byte rows keep each slot aligned.
alignas(16) u8 xXmmSaveSlots[8][16];

// This emits the store, so the slot is filled when the generated code runs. A register has one
// slot: a second save before the load overwrites the first.
void xSaveXmmToSlot(const xRegXmm& reg)
{
	xForm_MOVAPS_alt.EmitMemXmm(xMem128::FromAddress(reinterpret_cast<uptr>(xXmmSaveSlots[reg.Id])), reg);
}

void xLoadXmmFromSlot(const xRegXmm& reg)
{
	xForm_MOVAPS_alt.EmitXmmMem(reg, xMem128::FromAddress(reinterpret_cast<uptr>(xXmmSaveSlots[reg.Id])));
}

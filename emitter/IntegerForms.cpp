// Encodings of the general-purpose integer instruction forms.
#include "emitter/IntegerForms.h"

#include "emitter/EmitInternal.h"

// The F6/F7, D0-D3, C0/C1 families: 0x66 for 16 bits, the width bit, a ModRM extension.
static void xEmitGroupReg(u8 opcode, int field, const xRegInt& reg)
{
	const int size = reg.OperandSize();
	xEmitPrefix16(size);
	// The family opcodes are even, so OR-ing the width bit selects the wide form: 0xF6 stays for a
	// byte register and becomes 0xF7 for 16 or 32 bits.
	xEmit8(opcode | xWidthBit(size));
	xEmitModRMRegField(field, reg);
}

static void xEmitGroupMem(u8 opcode, int field, const xMem& mem)
{
	const int size = mem.OperandSize();
	xEmitPrefix16(size);
	xEmit8(opcode | xWidthBit(size));
	xEmitModRMMem(field, mem);
}

// Register and memory operand in the reg and rm fields: opcode + width bit.
static void xEmitRegMemOp(u8 opcode, const xRegInt& reg, const xMem& mem)
{
	// The width comes from the register alone; the memory operand's own size is not consulted
	// here.
	const int size = reg.OperandSize();
	xEmitPrefix16(size);
	xEmit8(opcode | xWidthBit(size));
	xEmitModRMRegMem(reg, mem);
}

static void xEmitRegRegOp(u8 opcode, const xRegInt& regField, const xRegInt& rmField)
{
	const int size = rmField.OperandSize();
	xEmitPrefix16(size);
	xEmit8(opcode | xWidthBit(size));
	xEmitModRMRegReg(regField, rmField);
}

// --------------------------------------------------------------------------------------
// Group 1 and CMP

void xEmitAluRegReg(int group, const xRegInt& destination, const xRegInt& source)
{
	// Each group owns a block of eight opcodes: CMP is group 7, so 7 * 8 = 0x38, or 0x39 with the
	// width bit. This is the store direction, hence the source goes in the reg field and the
	// destination in rm.
	xEmitRegRegOp(static_cast<u8>(group * 8), source, destination);
}

void xEmitAluRegImm(int group, const xRegInt& destination, s32 imm)
{
	const int size = destination.OperandSize();
	xEmitPrefix16(size);
	// The sign-extended byte form wins even over the accumulator form (3 bytes against 5).
	if (size != 1 && xFitsSignedByte(size, imm))
	{
		// Byte operations skip this form because their ordinary immediate is already one byte. A
		// 16-bit 0xFFFF lands here as FF, which the processor extends back to 0xFFFF.
		xEmit8(0x83);
		xEmitModRMRegField(group, destination);
		xEmit8(static_cast<u8>(imm));
		return;
	}
	// Register 0 is the accumulator, whose form needs no ModRM byte: ADD eax, 1000 becomes 05 and
	// four immediate bytes, one byte shorter than the 0x81 form.
	if (destination.Id == 0)
	{
		xEmit8(static_cast<u8>(group * 8 + 4) | xWidthBit(size));
	}
	else
	{
		xEmit8(0x80 | xWidthBit(size));
		xEmitModRMRegField(group, destination);
	}
	xEmitImmSized(size, imm);
}

void xEmitAluMemImm(int group, const xMem& destination, s32 imm)
{
	const int size = xImmOperandSize(destination);
	if (size == 1)
	{
		xEmit8(0x80);
		xEmitModRMMem(group, destination);
		xEmit8(static_cast<u8>(imm));
		return;
	}
	xEmitPrefix16(size);
	// Decided once, because the opcode before the ModRM bytes and the immediate after them must
	// agree. For a 32-bit operand 127 gives 0x83 and one byte, while 200 gives 0x81 and four.
	const bool byteForm = xFitsSignedByte(size, imm);
	xEmit8(byteForm ? 0x83 : 0x81);
	xEmitModRMMem(group, destination);
	if (byteForm)
		xEmit8(static_cast<u8>(imm));
	else
		xEmitImmSized(size, imm);
}

void xAluForm::EmitRegReg(const xRegInt& destination, const xRegInt& source) const
{
	xEmitAluRegReg(Group, destination, source);
}

void xAluForm::EmitMemReg(const xMem& destination, const xRegInt& source) const
{
	xEmitRegMemOp(static_cast<u8>(Group * 8), source, destination);
}

void xAluForm::EmitRegMem(const xRegInt& destination, const xMem& source) const
{
	// Adding 2 sets the direction bit, so the reg field is now the destination and memory the
	// source: ADD loads with 0x02 or 0x03 where it stores with 0x00 or 0x01.
	xEmitRegMemOp(static_cast<u8>(Group * 8 + 2), destination, source);
}

void xAluForm::EmitRegImm(const xRegInt& destination, s32 imm) const
{
	xEmitAluRegImm(Group, destination, imm);
}

void xAluForm::EmitMemImm(const xMem& destination, s32 imm) const
{
	xEmitAluMemImm(Group, destination, imm);
}

void xCmpForm::EmitRegReg(const xRegInt& left, const xRegInt& right) const
{
	xEmitAluRegReg(Group, left, right);
}

void xCmpForm::EmitRegMem(const xRegInt& left, const xMem& right) const
{
	xEmitRegMemOp(Group * 8 + 2, left, right);
}

void xCmpForm::EmitRegImm(const xRegInt& left, s32 imm) const
{
	xEmitAluRegImm(Group, left, imm);
}

void xCmpForm::EmitMemImm(const xMem& left, s32 imm) const
{
	xEmitAluMemImm(Group, left, imm);
}

// --------------------------------------------------------------------------------------
// Shifts and group 3

void xShiftForm::EmitRegCL(const xRegInt& destination) const
{
	xEmitGroupReg(0xD2, Group, destination);
}

void xShiftForm::EmitRegImm(const xRegInt& destination, u8 count) const
{
	// A shift by 0 changes neither the operand nor the flags on x86, so leaving it out is
	// equivalent.
	if (count == 0)
		return;
	// The shift-by-one opcodes imply their count, which saves the immediate byte; the count must
	// therefore be written only for the 0xC0 family.
	xEmitGroupReg(count == 1 ? 0xD0 : 0xC0, Group, destination);
	if (count != 1)
		xEmit8(count);
}

void xShiftForm::EmitMemImm(const xMem& destination, u8 count) const
{
	if (count == 0)
		return;
	xEmitGroupMem(count == 1 ? 0xD0 : 0xC0, Group, destination);
	if (count != 1)
		xEmit8(count);
}

void xShiftDoubleForm::EmitMemRegImm(const xMem& destination, const xRegInt& source, u8 count) const
{
	if (count == 0)
		return;
	// The operand width is taken from the source register, since this opcode has no width bit:
	// only the 0x66 prefix separates 16 from 32 bits.
	xEmitPrefix16(source.OperandSize());
	xEmit8(0x0F);
	xEmit8(Opcode);
	xEmitModRMRegMem(source, destination);
	xEmit8(count);
}

void xUnaryForm::EmitReg(const xRegInt& operand) const
{
	xEmitGroupReg(0xF6, Group, operand);
}

void xUnaryForm::EmitMem(const xMem& operand) const
{
	xEmitGroupMem(0xF6, Group, operand);
}

void xDivForm::EmitReg(const xRegInt& divisor) const
{
	// 7 is the ModRM extension that selects IDIV within F6/F7; the unsigned DIV uses 6.
	xEmitGroupReg(0xF6, 7, divisor);
}

void xMulForm::EmitMem(const xMem& factor) const
{
	xEmitGroupMem(0xF6, 5, factor);
}

// --------------------------------------------------------------------------------------
// Moves

void xEmitMovRegRegSized(const xRegInt& destination, const xRegInt& source)
{
	// MOV leaves the flags alone, so dropping a move of a register onto itself loses nothing.
	if (destination.IsSame(source))
		return;
	xEmitRegRegOp(0x88, source, destination);
}

void xMovForm::EmitRegReg(const xReg32& destination, const xReg32& source) const
{
	if (destination == source)
		return;
	xEmit8(0x89);
	xEmitModRMRegReg(source, destination);
}

void xMovForm::EmitMemReg(const xMem& destination, const xRegInt& source) const
{
	// The accumulator with a plain address has its own store form: the opcode is followed directly
	// by the 32-bit address, without ModRM, so a 32-bit store takes 5 bytes instead of 6.
	if (source.Id == 0 && destination.IsAbsolute())
	{
		const int size = source.OperandSize();
		xEmitPrefix16(size);
		xEmit8(0xA2 | xWidthBit(size));
		xEmit32(static_cast<u32>(destination.Displacement));
		return;
	}
	xEmitRegMemOp(0x88, source, destination);
}

void xMovForm::EmitRegMem(const xRegInt& destination, const xMem& source) const
{
	// Mirror of the accumulator store, with 0xA0 or 0xA1 for the load.
	if (destination.Id == 0 && source.IsAbsolute())
	{
		const int size = destination.OperandSize();
		xEmitPrefix16(size);
		xEmit8(0xA0 | xWidthBit(size));
		xEmit32(static_cast<u32>(source.Displacement));
		return;
	}
	xEmitRegMemOp(0x8A, destination, source);
}

void xMovForm::EmitMemImm(const xMem& destination, s32 imm) const
{
	// Taken before anything is emitted, so that an operand refused for its size leaves no
	// half-written instruction at the cursor.
	const int size = xImmOperandSize(destination);
	xEmitGroupMem(0xC6, 0, destination);
	xEmitImmSized(size, imm);
}

void xMovForm::EmitRegImm(const xRegInt& destination, s32 imm, bool preserveFlags) const
{
	if (imm == 0 && !preserveFlags)
	{
		// XOR of a register with itself gives 0 without immediate bytes: 2 bytes instead of 5 for
		// a 32-bit register. Callers that still need the flags must pass preserveFlags.
		xEmitAluRegReg(xForm_XOR.Group, destination, destination);
		return;
	}
	const int size = destination.OperandSize();
	xEmitPrefix16(size);
	// The register number is part of the opcode, so no ModRM byte follows: ecx is 1, which makes a
	// 32-bit load B9 and four immediate bytes.
	xEmit8(static_cast<u8>((size == 1 ? 0xB0 : 0xB8) + destination.Id));
	xEmitImmSized(size, imm);
}

static void xEmitMovExtend(u8 opcode, const xRegInt& destination)
{
	// The prefix follows the destination width only; the source width is fixed by the opcode,
	// 0xB6/0xBE for a byte and 0xB7/0xBF for a word.
	xEmitPrefix16(destination.OperandSize());
	xEmit8(0x0F);
	xEmit8(opcode);
}

void xMovExtendForm::EmitRegReg8(const xRegInt& destination, const xReg8& source) const
{
	xEmitMovExtend(IsSigned ? 0xBE : 0xB6, destination);
	// Unlike the MOV store form, these opcodes take the destination in the reg field and the
	// source in rm.
	xEmitModRMRegReg(destination, source);
}

void xMovExtendForm::EmitRegMem8(const xRegInt& destination, const xMem& source) const
{
	xEmitMovExtend(IsSigned ? 0xBE : 0xB6, destination);
	xEmitModRMRegMem(destination, source);
}

void xMovExtendForm::EmitRegReg16(const xReg32& destination, const xReg16& source) const
{
	xEmitMovExtend(IsSigned ? 0xBF : 0xB7, destination);
	xEmitModRMRegReg(destination, source);
}

void xMovExtendForm::EmitRegMem16(const xReg32& destination, const xMem& source) const
{
	xEmitMovExtend(IsSigned ? 0xBF : 0xB7, destination);
	xEmitModRMRegMem(destination, source);
}

// --------------------------------------------------------------------------------------
// Conditional moves and sets, TEST, INC/DEC, bit scans

void xCmovForm::EmitRegReg(const xReg32& destination, const xReg32& source) const
{
	xEmit8(0x0F);
	// The condition nibble is added to the base opcode: equal is 4, giving 0x44. Only 0 to 15 are
	// valid; xCond_Always is -1 and would run out of the CMOV range.
	xEmit8(static_cast<u8>(0x40 + Cond));
	xEmitModRMRegReg(destination, source);
}

void xCmovForm::EmitRegMem(const xReg32& destination, const xMem& source) const
{
	xEmit8(0x0F);
	xEmit8(static_cast<u8>(0x40 + Cond));
	xEmitModRMRegMem(destination, source);
}

void xSetccForm::EmitReg8(const xReg8& destination) const
{
	xEmit8(0x0F);
	xEmit8(static_cast<u8>(0x90 + Cond));
	// SETcc has one operand, held in rm; the reg field carries no meaning and is written as 0.
	xEmitModRMRegField(0, destination);
}

void xTestForm::EmitRegReg(const xRegInt& left, const xRegInt& right) const
{
	xEmitPrefix16(left.OperandSize());
	xEmit8(0x85);
	xEmitModRMRegReg(right, left);
}

void xTestForm::EmitR32R32(const xReg32& left, const xReg32& right) const
{
	xEmit8(0x85);
	xEmitModRMRegReg(right, left);
}

void xTestForm::EmitRegImm(const xRegInt& left, s32 imm) const
{
	const int size = left.OperandSize();
	// The accumulator form drops the ModRM byte. Only this branch writes the 16-bit prefix itself,
	// because xEmitGroupReg already does so in the other one; a shared call above would emit it
	// twice.
	if (left.Id == 0)
	{
		xEmitPrefix16(size);
		xEmit8(0xA8 | xWidthBit(size));
	}
	else
	{
		xEmitGroupReg(0xF6, 0, left);
	}
	xEmitImmSized(size, imm);
}

void xTestForm::EmitMemImm(const xMem& left, s32 imm) const
{
	const int size = xImmOperandSize(left);
	xEmitGroupMem(0xF6, 0, left);
	xEmitImmSized(size, imm);
}

void xIncDecForm::EmitReg(const xRegInt& operand) const
{
	const int size = operand.OperandSize();
	if (size == 1)
	{
		xEmit8(0xFE);
		// IsDec doubles as the ModRM extension: 0 is INC and 1 is DEC under opcode 0xFE.
		xEmitModRMRegField(IsDec, operand);
		return;
	}
	xEmitPrefix16(size);
	// The one-byte forms 0x40-0x4F exist only in 32-bit mode; in 64-bit code these bytes are REX
	// prefixes.
	xEmit8(static_cast<u8>((IsDec ? 0x48 : 0x40) + operand.Id));
}

void xBitScanForm::EmitRegReg(const xReg32& destination, const xReg32& source) const
{
	xEmit8(0x0F);
	xEmit8(Opcode);
	xEmitModRMRegReg(destination, source);
}

// --------------------------------------------------------------------------------------
// LEA and its flag-changing substitutions

void xLEA_reg_mem(const xReg32& destination, const xMem& address, bool preserveFlags)
{
	const s32 displacement = address.Displacement;
	// Without registers the address is a constant, so this is an immediate load; preserveFlags is
	// passed on because a zero could otherwise become XOR.
	if (address.IsAbsolute())
	{
		xForm_MOV.EmitRegImm(destination, displacement, preserveFlags);
		return;
	}
	if (address.Base.IsEmpty())
	{
		if (address.Scale == 0)
		{
			if (displacement == 0)
			{
				// A plain copy needs no flag check, as MOV changes none.
				xForm_MOV.EmitRegReg(destination, address.Index);
				return;
			}
			if (!preserveFlags)
			{
				xForm_MOV.EmitRegReg(destination, address.Index);
				xForm_ADD.EmitRegImm(destination, displacement);
				return;
			}
		}
		else if (!preserveFlags && displacement == 0)
		{
			// Scale is a shift count, not a factor: index * 8 has Scale 3 and becomes MOV followed
			// by SHL 3.
			xForm_MOV.EmitRegReg(destination, address.Index);
			xForm_SHL.EmitRegImm(destination, static_cast<u8>(address.Scale));
			return;
		}
	}
	else if (address.Scale == 0)
	{
		// An x86 index field naming ESP means "no index", so such an address is just the base plus
		// the displacement.
		const bool loneEsp = address.Index == esp;
		if (!preserveFlags && loneEsp)
		{
			xForm_MOV.EmitRegReg(destination, address.Base);
			if (displacement != 0)
				xForm_ADD.EmitRegImm(destination, displacement);
			return;
		}
		// The destination must not be the index, since the MOV would overwrite it before the ADD
		// reads it: for ecx = eax + ecx the pair would give eax * 2.
		if (!preserveFlags && displacement == 0 && destination != address.Index)
		{
			xForm_MOV.EmitRegReg(destination, address.Base);
			xForm_ADD.EmitRegReg(destination, address.Index);
			return;
		}
		if (preserveFlags && loneEsp && displacement == 0)
		{
			xForm_MOV.EmitRegReg(destination, address.Base);
			return;
		}
	}
	// Shapes that no branch above replaced end here, as do those whose substitute would change
	// flags that must survive; LEA itself leaves the flags untouched.
	xEmit8(0x8D);
	xEmitModRMRegMem(destination, address);
}

// --------------------------------------------------------------------------------------
// Stack and one-byte instructions

void xPUSH_reg(const xReg32& reg)
{
	xEmit8(static_cast<u8>(0x50 + reg.Id));
}

void xPOP_reg(const xReg32& reg)
{
	xEmit8(static_cast<u8>(0x58 + reg.Id));
}

u32* xPUSH_imm32(u32 imm)
{
	// The four-byte immediate is used even for small values, so the returned field can later be
	// patched with any 32-bit value.
	xEmit8(0x68);
	return xEmit32(imm);
}

void xLEAVE()
{
	xEmit8(0xC9);
}

void xRET()
{
	xEmit8(0xC3);
}

void xCDQ()
{
	// Copies the sign of eax through edx, the upper half of the dividend that a 32-bit IDIV reads.
	xEmit8(0x99);
}

void xCWDE()
{
	xEmit8(0x98);
}

void xLAHF()
{
	xEmit8(0x9F);
}

// Helpers shared by the instruction forms; not for the recompilers.
#pragma once

#include "emitter/EmitterRefusal.h"
#include "emitter/Operands.h"

// Sizes that an immediate can take; checked before any byte of the instruction is written.
inline bool xIsImmSize(int size)
{
	return size == 1 || size == 2 || size == 4;
}

inline int xImmOperandSize(const xOperand& operand)
{
	const int size = operand.OperandSize();
	if (!xIsImmSize(size))
		xEmitterRefuse("an immediate needs an operand of 1, 2 or 4 bytes");
	return size;
}

// The immediate written at the operand's width.
void xEmitImmSized(int size, s32 value);

// The operand-size prefix of 16-bit operations.
inline void xEmitPrefix16(int size)
{
	if (size == 2)
		xEmit8(0x66);
}

// The opcode width bit: 0 for byte operations, 1 otherwise.
inline u8 xWidthBit(int size)
{
	return size == 1 ? 0 : 1;
}

// Whether an immediate fits the sign-extended byte form. A 16-bit operation sees only the
// low 16 bits of the value, so 0xFFFF is -1 there.
inline bool xFitsSignedByte(int size, s32 value)
{
	const s32 seen = size == 2 ? static_cast<s16>(value) : value;
	return seen >= -128 && seen <= 127;
}

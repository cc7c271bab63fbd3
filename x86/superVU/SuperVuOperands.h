// The operand fields of the instruction word being compiled (the VU record's code) and the
// allocator's slot type of the compiled unit's VI registers.
#pragma once

#include "SuperVu.h"

#include "x86/RecAllocator.h"

inline int svuViSlotType()
{
	return X86Type_Vi | (svuCurVuIndex ? X86Type_Vu1 : 0);
}

// The xyzw mask: x in bit 3, w in bit 0.
inline int svuOpMask(const VuRegisters& vu)
{
	return (vu.code >> 21) & 15;
}

// VI operands is (bits 11-14), it (16-19), id (6-9); VF operands fs (11-15), ft (16-20).
inline int svuOpIs(const VuRegisters& vu)
{
	return (vu.code >> 11) & 15;
}

inline int svuOpIt(const VuRegisters& vu)
{
	return (vu.code >> 16) & 15;
}

inline int svuOpId(const VuRegisters& vu)
{
	return (vu.code >> 6) & 15;
}

inline int svuOpFs(const VuRegisters& vu)
{
	return (vu.code >> 11) & 31;
}

inline int svuOpFt(const VuRegisters& vu)
{
	return (vu.code >> 16) & 31;
}

// The signed 11-bit immediate of the branches and the memory instructions.
inline s32 svuOpImm11(const VuRegisters& vu)
{
	return static_cast<s32>(vu.code << 21) >> 21;
}

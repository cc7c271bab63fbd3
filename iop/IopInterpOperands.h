// The operand accessors of the IOP interpreter's integer and load/store routines
// (IopInterpInteger.cpp, IopInterpLoadStore.cpp): the registers the fields of iopRegs.code name
// and the r0-safe writes.
#pragma once

#include "IopInterp.h"

namespace iopOperands
{
	inline u32 rsValue() { return iopRegs.gpr[iopRs()]; }
	inline u32 rtValue() { return iopRegs.gpr[iopRt()]; }
	inline u32 address() { return rsValue() + iopSimm(); }

	inline void setRt(u32 value) { iopSetGpr(iopRt(), value); }
	inline void setRd(u32 value) { iopSetGpr(iopRd(), value); }
}

// The operand accessors of the integer and load/store routines (InterpInteger.cpp,
// InterpLoadStore.cpp): fields of eeRegs.code, the registers they name and the r0-safe writes.
#pragma once

#include "InterpCore.h"

namespace intOperands
{
	inline s64 immS() { return static_cast<s16>(eeRegs.code); }
	inline u64 immZ() { return eeRegs.code & 0xffff; }

	inline R5900Quad& rs() { return eeRegs.gpr[rsField()]; }
	inline R5900Quad& rt() { return eeRegs.gpr[rtField()]; }
	inline s64 sext32(u32 value) { return static_cast<s32>(value); }
	// The address of the instruction being executed.
	inline u32 thisPc() { return eeRegs.pc - 4; }

	// Writes of register 0 are dropped; the other effects of an instruction still happen.
	inline void setRd(s64 value)
	{
		if (rdField())
			eeRegs.gpr[rdField()].SD[0] = value;
	}
	inline void setRt(s64 value)
	{
		if (rtField())
			eeRegs.gpr[rtField()].SD[0] = value;
	}

	inline u32 effectiveAddress() { return rs().UL[0] + static_cast<u32>(immS()); }
}

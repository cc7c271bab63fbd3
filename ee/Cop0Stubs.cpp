// Stand-ins for the three COP0 instructions that guest start-up code and exception handlers
// need (MFC0, MTC0, ERET) until the COP0 interpreter exists; delete with it. No side effects
// of the registers are modelled: Status writes change no mapping, Count and Compare are plain.
#include "Cop0Stubs.h"

#include "InterpCore.h"

namespace Cop0StandIn
{
	void MFC0()
	{
		const u32 rt = (eeRegs.code >> 16) & 0x1f;
		if (rt)
			eeRegs.gpr[rt].SD[0] = static_cast<s32>(eeRegs.cop0[(eeRegs.code >> 11) & 0x1f]);
	}

	void MTC0()
	{
		eeRegs.cop0[(eeRegs.code >> 11) & 0x1f] = eeRegs.gpr[(eeRegs.code >> 16) & 0x1f].UL[0];
	}

	// ERET has no delay slot.
	void ERET()
	{
		u32& status = eeRegs.cop0[Cop0Status];
		if (status & STATUS_ERL)
		{
			eeRegs.pc = eeRegs.cop0[Cop0ErrorEpc];
			status &= ~STATUS_ERL;
		}
		else
		{
			eeRegs.pc = eeRegs.cop0[Cop0Epc];
			status &= ~STATUS_EXL;
		}
	}
}

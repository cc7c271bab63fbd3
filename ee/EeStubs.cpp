// Stand-in for the interpreter core's TLB-miss entry until the interpreter issue brings it;
// it already changes the COP0 state as the real entry does, so that callers can be tested.
#include "TlbMiss.h"

#include "R5900.h"
#include "Utilities/Console.h"

void cpuTlbMiss(u32 addr, u32 causeCode, u32 inDelaySlot)
{
	u32* cop0 = eeRegs.cop0;
	ConsoleError(MainConsole, "cpuTlbMiss pc:%x, cycl:%x, addr: %x, status=%x, code=%x", eeRegs.pc, eeRegs.cycle,
		addr, cop0[Cop0Status], causeCode);
	if (inDelaySlot)
		ConsoleWarning(MainConsole, "branch delay!!");
	cop0[Cop0Context] = (cop0[Cop0Context] & ~0x007ffff0u) | ((addr >> 13) << 4 & 0x007ffff0u);
	cop0[Cop0BadVAddr] = addr;
	cop0[Cop0EntryHi] = (addr & ~0x1fffu) | (cop0[Cop0EntryHi] & 0x1fff);
	cop0[Cop0Cause] = causeCode;
	const bool exl = cop0[Cop0Status] & 2;
	if (!exl)
		cop0[Cop0Epc] = eeRegs.pc - 4;
	eeRegs.pc = exl ? 0x80000180 : 0x80000000;
	cop0[Cop0Status] |= 2;
}

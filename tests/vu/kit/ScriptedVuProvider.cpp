// The scripted VU test engine (see ScriptedVuProvider.h).
#include "ScriptedVuProvider.h"

#include "vu/VuRegisters.h"

#include <algorithm>

// Run spends the budget set by Script on the chosen unit's cycle counter; before any Script call
// that budget is zero and a Run advances nothing. Both units' running bits live in VU0's VPU_STAT.
ScriptedVuProvider::ScriptedVuProvider(int unit)
{
	vuIndex = unit;
}

void ScriptedVuProvider::Script(u32 cycles, u32 mBitAt)
{
	cyclesLeft = cycles;
	programCycles = 0;
	mBitCycle = mBitAt;
}

void ScriptedVuProvider::Run(u32 cycles)
{
	runs.push_back(cycles);
	if (!IsRunning())
		return;
	VuRegisters& regs = vuIndex ? vu1Regs : vu0Regs;
	const u32 run = cyclesLeft == Forever ? cycles : std::min(cycles, cyclesLeft);
	regs.cycle += run;
	// With mBitCycle 10, the run taking programCycles from 8 to 12 sets the flag; later runs
	// don't.
	if (mBitCycle != 0 && programCycles < mBitCycle && mBitCycle <= programCycles + run)
		regs.flags |= 2;
	programCycles += run;
	if (cyclesLeft == Forever)
		return;
	cyclesLeft -= run;
	if (cyclesLeft == 0)
		vu0Regs.VI[VU_REG_VPU_STAT].UL[0] &= vuIndex ? ~0x100u : ~1u;
}

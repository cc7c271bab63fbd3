// The start, finish and reset operations of both units (see VuMicroControl.h). The machine-wide
// VPU-STAT and FBRST words live in VU0's record; VU1 owns their bits 8-15.
#include "VuMicroControl.h"

#include "VuCpuProvider.h"
#include "VuRegisters.h"
#include "ee/Hw.h"
#include "ee/R5900.h"
#include "Utilities/Console.h"

namespace
{
	const u32 vif0Stat = 0x10003800;
	const u32 vif1Stat = 0x10003c00;
	const u32 vifStatVew = 1u << 2;  // VU executing, cleared when the program ends
	const u32 vpuStatVu0Running = 1u << 0;
	const u32 vpuStatVu1Running = 1u << 8;
	const u32 vu0FlagsMBit = 1u << 1;

	u32& vpuStat()
	{
		return vu0Regs.VI[VU_REG_VPU_STAT].UL[0];
	}

	u32& fbrst()
	{
		return vu0Regs.VI[VU_REG_FBRST].UL[0];
	}

	bool vu0Running()
	{
		return (vpuStat() & vpuStatVu0Running) != 0;
	}

	bool vu1Running()
	{
		return (vpuStat() & vpuStatVu1Running) != 0;
	}

	// Runs slices while the unit runs (and, for the M-bit wait, no M bit has run); at the limit
	// warns once and leaves the unit running. Returns the VU cycles run.
	template <typename KeepWaiting>
	u32 vuWaitInSlices(VuCpuProvider* cpu, const VuRegisters& regs, u32 slice, u32 sliceLimit, const char* wait,
		KeepWaiting keepWaiting)
	{
		const u32 startCycle = regs.cycle;
		u32 slices = 0;
		while (keepWaiting())
		{
			if (slices == sliceLimit)
			{
				ConsoleWarning(MainConsole, "%s > VU%d microprogram still running after %u slices of %u cycles; waiting no longer",
					wait, &regs == &vu1Regs ? 1 : 0, sliceLimit, slice);
				break;
			}
			cpu->Run(slice);
			slices++;
		}
		return regs.cycle - startCycle;
	}

	u32 vu0RunToEnd(const char* wait)
	{
		if (!vu0Running())
			return 0;
		vu0Regs.flags &= ~vu0FlagsMBit;
		return vuWaitInSlices(vu0ActiveCpu, vu0Regs, VU_END_WAIT_SLICE, VU_END_WAIT_SLICE_LIMIT, wait, vu0Running);
	}

	// A unit still running after the wait has run that EE time already: its catch-up base moves
	// with the charge, or the next catch-up would run the same time again.
	void chargeEeCycles(u32 vuCycles)
	{
		eeRegs.cycle += 2 * vuCycles;
		if (vu0Running())
			vu0ActiveCpu->lastRunCycle += 2 * vuCycles;
	}
}

void vu0ExecMicro(s32 address)
{
	if (vu0Running())
	{
		DevelWarning("vu0ExecMicro > Stalling for previous microprogram to finish");
		vu0WaitForEnd();
	}
	vpuStat() = (vpuStat() & ~0xffu) | vpuStatVu0Running;
	if (address != VU_KEEP_TPC)
		vu0Regs.VI[VU_REG_TPC].UL[0] = static_cast<u32>(address);
	vu0ActiveCpu->SyncRun(true);
}

void vu0WaitForEnd()
{
	vu0RunToEnd("vu0WaitForEnd");
}

void vu0FinishToMBit()
{
	if (!vu0Running())
		return;
	vu0Regs.flags &= ~vu0FlagsMBit;
	// Tested between slices: a slice is not cut at the M-bit pair.
	const u32 run = vuWaitInSlices(vu0ActiveCpu, vu0Regs, VU_MBIT_WAIT_SLICE, VU_MBIT_WAIT_SLICE_LIMIT,
		"vu0FinishToMBit", [] { return vu0Running() && !(vu0Regs.flags & vu0FlagsMBit); });
	chargeEeCycles(run);
}

void vu0FinishCharged()
{
	chargeEeCycles(vu0RunToEnd("vu0FinishCharged"));
}

bool vu0FbrstReset()
{
	eeHwRegs.Word(vif0Stat) &= ~vifStatVew;
	vpuStat() &= ~0xffu;
	fbrst() &= ~0xffu;
	return false;
}

void vu1WaitForEnd()
{
	vuWaitInSlices(vu1ActiveCpu, vu1Regs, VU_END_WAIT_SLICE, VU_END_WAIT_SLICE_LIMIT, "vu1WaitForEnd", vu1Running);
}

void vu1StartMicro(s32 address)
{
	vu1WaitForEnd();
	eeHwRegs.Word(vif1Stat) |= vifStatVew;
	vpuStat() = (vpuStat() & ~0xff00u) | vpuStatVu1Running;
	if (address != VU_KEEP_TPC)
		vu1Regs.VI[VU_REG_TPC].UL[0] = static_cast<u32>(address);
	// VU1 programs run to their end (or for one slice) inside the call that starts them.
	vu1ActiveCpu->Run(VU_END_WAIT_SLICE);
}

bool vu1FbrstReset()
{
	eeHwRegs.Word(vif1Stat) &= ~vifStatVew;
	vpuStat() &= ~0xff00u;
	fbrst() &= ~0xff00u;
	return false;
}

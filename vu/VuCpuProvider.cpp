// The base of the VU execution engines, the active engine of each unit, and the scheduling
// that runs a unit in step with the EE (from the event test, the starts and recompiled COP2).
#include "VuCpuProvider.h"

#include "VuRegisters.h"
#include "ee/EventSchedule.h"
#include "ee/EventTest.h"
#include "ee/R5900.h"
#include "Utilities/Console.h"

VuCpuProvider* vu0ActiveCpu = nullptr;
VuCpuProvider* vu1ActiveCpu = nullptr;

CpuProviderBase::~CpuProviderBase()
{
	if (reservationCount != 0)
		ConsoleWarning(MainConsole, "Cleanup miscount detected on CPU provider.  Count=%d", reservationCount);
}

VuCpuProvider::~VuCpuProvider()
{
	if (reservationCount != 0)
		ConsoleWarning(MainConsole, "Cleanup miscount detected on CPU provider.  Count=%d", reservationCount);
	// The base destructor must not warn a second time.
	reservationCount = 0;
}

bool VuCpuProvider::IsRunning() const
{
	return (vu0Regs.VI[VU_REG_VPU_STAT].UL[0] & (vuIndex ? 0x100u : 1u)) != 0;
}

void VuCpuProvider::SyncRun(bool startUp)
{
	if (!IsRunning())
		return;

	const u32 now = eeRegs.cycle;
	if (startUp)
	{
		Run(6144);
		if (IsRunning())
		{
			eeSetNextEvent(now, 0x3800);
			// The 6144 VU cycles count as 0x3000 EE cycles run ahead.
			lastRunCycle = now + 0x3000;
		}
		return;
	}

	// The VU runs at half the EE clock; an odd EE cycle waits for the next catch-up.
	const s32 elapsed = static_cast<s32>((now - lastRunCycle) & ~1u);
	if (elapsed <= 0)
	{
		eeSetNextEvent(now, -elapsed);
		return;
	}
	Run(static_cast<u32>(elapsed) / 2);
	if (IsRunning())
	{
		eeSetNextEvent(now, 2048);
		lastRunCycle = now;
	}
}

void VuCpuProvider::SyncRunShort()
{
	if (!IsRunning())
		return;
	Run(128);
	if (IsRunning())
	{
		lastRunCycle += 256;
		eeSetNextEvent(eeRegs.cycle, 256);
	}
}

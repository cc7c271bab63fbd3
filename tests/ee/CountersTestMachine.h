// The machine the timer and event-test tests start from: the hardware machine with the video
// timing of the NTSC standard computed afresh, the timers reset, an idle IOP, the frame limiter
// off and its clock and sleep replaced by the test's own.
#pragma once

#include "HwTestMachine.h"

#include "ee/Counters.h"
#include "ee/Gs.h"
#include "ee/InterpCop0.h"
#include "iop/IopCounters.h"
#include "iop/R3000.h"

#include <vector>

inline s64 testClockNow = 0;
inline std::vector<int> testSleeps;

enum TimerRegister : u32
{
	TIMER_COUNT = 0,
	TIMER_MODE = 1,
	TIMER_COMP = 2,
	TIMER_HOLD = 3,
};

class CountersTestMachine : public HwTestMachine
{
protected:
	void SetUp() override
	{
		HwTestMachine::SetUp();
		savedGs = emuConfig.gs;
		emuConfig.gs.FrameLimitEnable = false;
		savedClock = frameLimitClock;
		savedSleep = frameLimitSleep;
		frameLimitClock = [] { return testClockNow; };
		frameLimitSleep = [](int ms) { testSleeps.push_back(ms); };
		gsVideoMode = 0;
		eeVsyncTiming.framerate = 0;
		UpdateVSyncRate();
		eeCountersReset();
		eeCountLastCycle = eeRegs.cycle;
		iopRegs.cycle = 0;
		iopCounterLastUpdate = 0;
		iopCounterNextDelta = 0x7fffffff;  // no IOP counter running
		iopNextEventCycle = 0x7fffffff;
		iopPendingEeCycles = 0;
		iopLastSyncEeCycle = eeRegs.cycle;
		iopEventRequest = false;
	}

	void TearDown() override
	{
		emuConfig.gs = savedGs;
		frameLimitClock = savedClock;
		frameLimitSleep = savedSleep;
		HwTestMachine::TearDown();
	}

	static u32 TimerAddress(u32 timer, TimerRegister reg) { return 0x10000000 + timer * 0x800 + reg * 0x10; }
	static void WriteTimer(u32 timer, TimerRegister reg, u32 value) { eeCounterWrite32(TimerAddress(timer, reg), value); }
	static u32 ReadTimer(u32 timer, TimerRegister reg) { return eeCounterRead(TimerAddress(timer, reg)); }
	// The event test, which runs the timer update once its next event has come.
	static void RunTimersWhenDue() { eeEventTest(); }

private:
	GsConfig savedGs;
	s64 (*savedClock)() = nullptr;
	void (*savedSleep)(int) = nullptr;
};

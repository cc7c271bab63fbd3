// The EE core thread (see CoreThread.h). Other threads ask it to suspend, pause and resume and
// hand it settings and savestates while it stands; the thread itself, at its state checks,
// opens and closes the plug-ins, renews what the flags name and runs the active EE engine.
// Everything that changes machine state happens only while the thread stands or on the thread.
#include "CoreThread.h"

#include "EmuConfig.h"
#include "Patch.h"
#include "PluginManager.h"
#include "SaveState.h"
#include "SysCpuProviders.h"

#include "ee/Counters.h"
#include "ee/GsThread.h"
#include "ee/InterpCore.h"
#include "ee/Memory.h"
#include "ee/R5900.h"
#include "emitter/CpuDetect.h"
#include "iop/IopBiosHle.h"
#include "iop/cdvd/CdvdDrive.h"
#include "Utilities/Assertions.h"
#include "Utilities/Console.h"
#include "Utilities/CoreExceptions.h"

#include <xmmintrin.h>

u32 fpuActiveMxcsr = 0xFFC0;
u32 vuActiveMxcsr = 0xFFC0;

SysCoreThread::SysCoreThread()
{
	SetName(L"EE Core");
}

SysCoreThread::~SysCoreThread()
{
	hasActiveMachine.store(false);
	try
	{
		SysCoreThread::Cancel(true);
	}
	DestructorCatchAll("SysCoreThread::~SysCoreThread")
}

void SysCoreThread::Start()
{
	if (!corePlugins.AreLoaded())
		return;
	corePlugins.Init();
	SysPausableThread::Start();
}

bool SysCoreThread::Cancel(const wxTimeSpan& timeout)
{
	hasActiveMachine.store(false);
	return SysPausableThread::Cancel(timeout);
}

void SysCoreThread::Cancel(bool)
{
	hasActiveMachine.store(false);
	SysPausableThread::Cancel(true);
}

void SysCoreThread::SetMachineStateForTests(bool active, SysThreadMode stateMode)
{
	if (IsRunning())
		throw Exception::RuntimeError().SetMessages("The core thread runs: its machine state is its own.");
	hasActiveMachine.store(active);
	mode.store(stateMode);
}

// ------------------------------------------------------------------------------------------
// Requests of other threads

void SysCoreThread::Reset()
{
	Suspend(true);
	resetVmPending = true;
	hasActiveMachine.store(false);
}

bool SysCoreThread::PrepareResume()
{
	if (resetVmPending)
		hasActiveMachine.store(false);
	if (!hasActiveMachine.load())
		resetCpuState = true;
	return hasActiveMachine.load();
}

// A running thread (Running, Suspending or Pausing) may be reading emuConfig or the machine.
static bool StandsStill(const SysCoreThread& thread)
{
	return !thread.IsRunning() || thread.GetMode() <= ThreadMode_Paused;
}

void SysCoreThread::ApplySettings(const EmuCoreConfig& src)
{
	if (src == emuConfig)
		return;
	if (!StandsStill(*this))
	{
		ConsoleWarning(MainConsole, "SysCoreThread::ApplySettings: the core thread is running; settings not applied.");
		return;
	}

	const CpuConfig& cpu = emuConfig.cpu;
	const SpeedhackConfig& hacks = emuConfig.speedhacks;
	resetCpuState = src.cpu.recompiler != cpu.recompiler || src.cpu.fpuMxcsr != cpu.fpuMxcsr
		|| src.cpu.vuMxcsr != cpu.vuMxcsr || src.gamefixes != emuConfig.gamefixes
		|| src.speedhacks != hacks || src.speedhacks.EECycleRate != hacks.EECycleRate
		|| src.speedhacks.VUCycleSteal != hacks.VUCycleSteal;
	resetProfiler = src.profiler != emuConfig.profiler;
	resetVsync = src.gs != emuConfig.gs;
	emuConfig = src;
}

void SysCoreThread::LoadStateFromBuffer(SafeArray<u8>& buffer)
{
	// The caller would believe the state loaded while the machine runs on its own.
	if (!StandsStill(*this))
		throw Exception::RuntimeError().SetMessages("The savestate cannot be loaded while the virtual machine runs.");

	SysClearExecutionCache();
	try
	{
		StateReader reader(buffer);
		reader.FreezeAll();
	}
	catch (...)
	{
		// Sections before the failing one are already written: this machine must not resume.
		resetVmPending = true;
		hasActiveMachine.store(false);
		throw;
	}
	resetVmPending = false;
}

void SysCoreThread::SetElfOverride(const wxString& path)
{
	elfOverride = path;
	hleHostSetRootFromElf(std::string(path.utf8_str().data()));
}

// ------------------------------------------------------------------------------------------
// Hooks of the emulation (on the core thread)

static void ApplyPatchesAndCheats(u32 place)
{
	if (emuConfig.options.Get(EmuOption_EnablePatches))
		patchApplyAll(place);
	if (emuConfig.options.Get(EmuOption_EnableCheats))
		cheatApplyAll(place);
}

void SysCoreThread::ApplyVsyncPatches()
{
	ApplyPatchesAndCheats(1);
}

void SysCoreThread::OnElfEntryReached()
{
	mtgsThread.PostCommand(MtgsGameCrc, bootElfCrc, 0);
	ApplyPatchesAndCheats(0);
}

void SysCoreThread::DoCpuReset()
{
	OrvexAssertMsg(IsCurrentThread(), L"SysCoreThread::DoCpuReset");
	eeCpuReset();
}

void SysCoreThread::RunCpu()
{
	hasActiveMachine.store(true);
	eeActiveCpu->run();
}

void SysCoreThread::ApplyPendingChanges()
{
	if (resetVmPending || resetCpuState || resetProfiler)
	{
		SysClearExecutionCache();
		memSetHwHandlersByConfig();
		fpuActiveMxcsr = MxcsrWord(emuConfig.cpu.fpuMxcsr).ApplyHostMask().bitmask;
		vuActiveMxcsr = MxcsrWord(emuConfig.cpu.vuMxcsr).ApplyHostMask().bitmask;
		_mm_setcsr(fpuActiveMxcsr);
		resetCpuState = false;
		resetProfiler = false;
	}
	if (resetVmPending)
	{
		// Through the virtual routine, so that an override hears of the reset. The reset
		// computes the vsync timing itself.
		DoCpuReset();
		resetVmPending = false;
		resetVsync = false;
	}
	if (resetVsync)
	{
		UpdateVSyncRate();
		frameLimitStart = frameLimitClock();
		resetVsync = false;
	}
}

// ------------------------------------------------------------------------------------------
// The thread itself

bool SysCoreThread::ServiceStateRequests()
{
	mtgsThread.RethrowCapturedError();
	const bool resumed = SysPausableThread::ServiceStateRequests();
	if (resumed)
		ApplyPendingChanges();
	return resumed;
}

void SysCoreThread::HandleSuspend()
{
	corePlugins.Close();
}

void SysCoreThread::HandlePause()
{
}

void SysCoreThread::HandleResume(bool)
{
	corePlugins.Open();
}

void SysCoreThread::ExecuteTask()
{
	// The host timer resolution needs no raising here: the host's sleeps are already exact to
	// the millisecond, so the 1 ms period request has nothing to do.
	// Saved before the wait for Start, not after: a thread cancelled in that wait restores
	// this word when it leaves.
	savedHostMxcsr = _mm_getcsr();
	eventSemaphore.Wait();
	// Faults on write-protected guest pages are resolved by the page-fault handler installed
	// once for the process (SysInstallPageFaultHandler, filtering with SysPageFaultFilter),
	// which retries the faulting instruction on this thread.
	for (;;)
	{
		ServiceStateRequests();
		RunCpu();
	}
}

void SysCoreThread::LeaveThread()
{
	mode.store(ThreadMode_Suspending);
	hasActiveMachine.store(false);
	resetVmPending = true;
	try
	{
		corePlugins.Close();
		corePlugins.Shutdown();
	}
	catch (...)
	{
		// The thread must still give back the host state and its running mutex; the error is
		// captured for the thread that waits on this one.
		RestoreHostAndLeave();
		throw;
	}
	RestoreHostAndLeave();
}

void SysCoreThread::RestoreHostAndLeave()
{
	// The timer period needs no lowering again: the task never raised it.
	_mm_setcsr(savedHostMxcsr);
	SysPausableThread::LeaveThread();
	mode.store(ThreadMode_NoThread);
}

// The EE core thread with our recording plug-ins and the real GS thread: the first resume's
// reset, what each kind of settings change renews, resets against savestate loads, the order
// of the plug-in calls when the thread ends, a GS-thread error ending it, and a test BIOS
// whose reset routine (built by the cross toolchain) counts vertical blanks while a patch of
// place 1 writes at every vsync.
#include "CoreThread.h"
#include "SysPathsEdit.h"

#include "ConsoleCapture.h"
#include "EmuConfig.h"
#include "MachineMemory.h"
#include "Patch.h"
#include "PluginManager.h"
#include "PluginTestSupport.h"
#include "SaveState.h"
#include "TempDir.h"
#include "TestFiles.h"
#include "Watchdog.h"
#include "Utilities/CoreExceptions.h"
#include "ee/Counters.h"
#include "ee/Gs.h"
#include "ee/GsThread.h"
#include "ee/InterpCore.h"
#include "ee/Memory.h"
#include "ee/R5900Exceptions.h"
#include "emitter/CpuDetect.h"
#include "iop/cdvd/CdvdDrive.h"
#include "iop/cdvd/CdvdSource.h"
#include "iop/R3000.h"
#include "IdleEe.h"
#include "IdleIop.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>
#include <typeinfo>
#include <xmmintrin.h>

namespace
{
	const char* const prefixes[PluginId_Count] = {"GS", "PAD", "SPU2", "CDVD", "USB", "FW", "DEV9"};

	// The host clock of the frame limiter: every call counted, every value new.
	std::atomic<int> clockCalls{0};
	s64 CountingClock()
	{
		return 1000 * (++clockCalls);
	}

	// An EE engine that runs nothing: it waits in its run until the exit check ends it, and
	// notes the SSE control word the thread runs with.
	std::atomic<u32> runMxcsr{0};
	void IdleRun()
	{
		runMxcsr.store(_mm_getcsr());
		EeIdleUntilExitRequest();
	}
	const R5900CpuProvider idleEeCpu = EeProviderWithRun(IdleRun);

	// Notes, on the ending thread, the SSE control word it leaves with.
	struct LeavingMxcsr : Threading::IEventListener_Thread
	{
		std::atomic<u32> value{0};
		void DispatchEvent(Threading::rvThread* const&) override { value.store(_mm_getcsr()); }
	};

	const u32 SENTINEL_MXCSR = 0xdead0000;  // never a value the core thread sets

	class CoreThreadTest : public testing::Test
	{
	protected:
		void SetUp() override
		{
			MachineMemory::Reset();
			savedConfig = emuConfig;
			savedEe = eeActiveCpu;
			savedClock = frameLimitClock;
			emuConfig.gs.FrameLimitEnable = false;
			frameLimitClock = CountingClock;
			eeActiveCpu = &idleEeCpu;
			cdvdSelectSource(CdvdSource_Plugin);
			// No reset of the first resume changes the video mode: any vsync renewal seen is
			// the separate one.
			gsVideoMode = emuConfig.gs.DefaultRegionMode;
			clockCalls = 0;
			console.Clear();
		}

		void TearDown() override
		{
			// Cancelled where it parks, not inside the idle engine's sleep: the sanitizer
			// takes the cancellation's unwinding out of a sleep for a stack overflow.
			coreThread.Suspend();
			coreThread.Cancel();
			EXPECT_FALSE(coreThread.HasPendingError());
			ReleasePluginsOrFail();
			patchCount = 0;
			cdvdSelectSource(CdvdSource_NoDisc);
			frameLimitClock = savedClock;
			eeActiveCpu = savedEe;
			coreThread.ApplySettings(savedConfig);
			MachineMemory::Reset();
		}

		// The recording GS; the others recording too, or the minimal variants when the IOP's
		// counters would call their async entries all the time.
		void LoadPlugins(const char* othersVariant = "recording")
		{
			wxString files[PluginId_Count];
			for (int id = 0; id < int(PluginId_Count); ++id)
				files[id] = Text(TestPluginPath(prefixes[id], id == PluginId_GS ? "recording" : othersVariant));
			corePlugins.Load(files);
		}

		// A resume, then a pause: when the pause returns, the pending changes have been applied.
		void ResumeAndSettle()
		{
			coreThread.Resume();
			coreThread.Pause();
		}

		int Resets() const { return console.Count("Bios Version"); }

		PluginCallLog log;
		ConsoleCapture console;
		EmuCoreConfig savedConfig;
		const R5900CpuProvider* savedEe = nullptr;
		s64 (*savedClock)() = nullptr;
	};

	std::vector<std::string> EntryCalls(const std::vector<std::string>& lines, const std::string& suffix)
	{
		std::vector<std::string> calls;
		for (const std::string& line : lines)
		{
			const std::string name = line.substr(0, line.find(' '));
			for (const char* prefix : prefixes)
				if (name == prefix + suffix)
					calls.push_back(name);
		}
		return calls;
	}
}

// The core's own programs keep the base classes; the application's link its own.
TEST(CoreObjectsTest, TheCoresProgramsHaveTheBaseClasses)
{
	EXPECT_EQ(typeid(SysCoreThread), typeid(coreThread));
	EXPECT_EQ(typeid(SysCorePlugins), typeid(corePlugins));
}

TEST_F(CoreThreadTest, FirstResumeResetsOnceAndAResumeFromPauseResetsNothing)
{
	Watchdog watchdog(60, "the first resume of the core thread");
	LoadPlugins();
	ResumeAndSettle();
	EXPECT_EQ(1, Resets());
	// The GS reset's rate computation reads the clock once; a renewal of its own after the
	// reset would read it twice more.
	EXPECT_EQ(1, clockCalls.load()) << "the reset renews the vsync timing itself";
	EXPECT_TRUE(coreThread.HasActiveMachine());
	EXPECT_EQ(MxcsrWord(emuConfig.cpu.fpuMxcsr).ApplyHostMask().bitmask, fpuActiveMxcsr);
	EXPECT_EQ(MxcsrWord(emuConfig.cpu.vuMxcsr).ApplyHostMask().bitmask, vuActiveMxcsr);
	for (int id = 0; id < int(PluginId_Count); ++id)
		EXPECT_TRUE(corePlugins.IsOpen(PluginId(id))) << prefixes[id];

	fpuActiveMxcsr = SENTINEL_MXCSR;
	clockCalls = 0;
	log.Clear();
	ResumeAndSettle();
	EXPECT_EQ(1, Resets());
	EXPECT_EQ(0, clockCalls.load());
	EXPECT_EQ(SENTINEL_MXCSR, fpuActiveMxcsr) << "no engine reset";
	EXPECT_TRUE(EntryCalls(log.Lines(), "open").empty()) << "the plug-ins stayed open";
}

TEST_F(CoreThreadTest, ApplySettingsFlagsWhatTheNextResumeRenews)
{
	struct SettingsCase
	{
		const char* change;
		void (*apply)(EmuCoreConfig& config);
		bool engineReset;
		bool vsyncRenewed;
	};
	const SettingsCase cases[] = {
		{"nothing", [](EmuCoreConfig&) {}, false, false},
		{"GS frame skip", [](EmuCoreConfig& c) { c.gs.FramesToSkip += 1; }, false, true},
		{"GS limit scalar", [](EmuCoreConfig& c) { c.gs.LimitScalar = FixedInt::FromRaw(150); }, false, true},
		{"trace log", [](EmuCoreConfig& c) { c.traceLog.EE ^= 1; }, false, false},
		{"option bit", [](EmuCoreConfig& c) { c.options.Set(!c.options.Get(EmuOption_CdvdVerboseReads), EmuOption_CdvdVerboseReads); }, false, false},
		{"recompiler", [](EmuCoreConfig& c) { c.cpu.recompiler.Set(!c.cpu.recompiler.Get(Rec_EnableEE), Rec_EnableEE); }, true, false},
		{"FPU control word", [](EmuCoreConfig& c) { c.cpu.fpuMxcsr ^= MxcsrRoundMask; }, true, false},
		{"VU control word", [](EmuCoreConfig& c) { c.cpu.vuMxcsr ^= MxcsrFlushToZero; }, true, false},
		{"gamefix", [](EmuCoreConfig& c) { c.gamefixes.Set(!c.gamefixes.Get(Gamefix_FpuMul), Gamefix_FpuMul); }, true, false},
		{"speedhack", [](EmuCoreConfig& c) { c.speedhacks.Set(!c.speedhacks.Get(Speedhack_WaitLoop), Speedhack_WaitLoop); }, true, false},
		{"EECycleRate", [](EmuCoreConfig& c) { c.speedhacks.EECycleRate = 2; }, true, false},
		{"VUCycleSteal", [](EmuCoreConfig& c) { c.speedhacks.VUCycleSteal = 1; }, true, false},
	};
	Watchdog watchdog(120, "the settings table");
	LoadPlugins();
	ResumeAndSettle();
	const int resets = Resets();
	for (const SettingsCase& c : cases)
	{
		SCOPED_TRACE(c.change);
		EmuCoreConfig changed = savedConfig;
		changed.gs.FrameLimitEnable = false;
		c.apply(changed);
		coreThread.ApplySettings(changed);
		EXPECT_TRUE(emuConfig == changed) << "copied while the thread is paused";

		fpuActiveMxcsr = SENTINEL_MXCSR;
		clockCalls = 0;
		ResumeAndSettle();
		EXPECT_EQ(c.engineReset, fpuActiveMxcsr != SENTINEL_MXCSR) << "engine reset";
		if (c.engineReset)
		{
			EXPECT_EQ(MxcsrWord(changed.cpu.fpuMxcsr).ApplyHostMask().bitmask, fpuActiveMxcsr);
		}
		// The vsync renewal: the rate's own clock reading, then the limiter's new reference.
		EXPECT_EQ(c.vsyncRenewed ? 2 : 0, clockCalls.load()) << "vsync renewal";
		if (c.vsyncRenewed)
		{
			EXPECT_EQ(1000 * clockCalls.load(), frameLimitStart);
		}
		EXPECT_EQ(resets, Resets()) << "no machine reset";

		// Back to the start, so that each row differs in its one field alone.
		EmuCoreConfig base = savedConfig;
		base.gs.FrameLimitEnable = false;
		coreThread.ApplySettings(base);
		ResumeAndSettle();
	}
}

TEST_F(CoreThreadTest, WhileRunningSettingsAreRefusedWithAWarningAndALoadThrows)
{
	Watchdog watchdog(60, "a running core thread");
	LoadPlugins();
	ResumeAndSettle();
	coreThread.Suspend();
	SafeArray<u8> state(L"CoreThreadTest");
	{
		StateWriter writer(state);
		writer.FreezeAll();
	}
	coreThread.Resume();
	EmuCoreConfig changed = emuConfig;
	changed.speedhacks.EECycleRate = 2;
	coreThread.ApplySettings(changed);
	EXPECT_EQ(0, emuConfig.speedhacks.EECycleRate);
	EXPECT_TRUE(console.Contains("SysCoreThread::ApplySettings: the core thread is running; settings not applied."));
	EXPECT_THROW(coreThread.LoadStateFromBuffer(state), Exception::RuntimeError);
	EXPECT_TRUE(coreThread.HasActiveMachine()) << "the running machine is left alone";
}

TEST_F(CoreThreadTest, ResetFollowedByALoadResumesWithoutAResetAndResetAloneResets)
{
	Watchdog watchdog(60, "resets and loads");
	LoadPlugins();
	ResumeAndSettle();
	coreThread.Suspend();
	eeRegs.gpr[5].UD[0] = 0x5555;
	SafeArray<u8> state(L"CoreThreadTest");
	{
		StateWriter writer(state);
		writer.FreezeAll();
	}
	EXPECT_EQ(1, Resets());

	coreThread.Reset();
	EXPECT_FALSE(coreThread.HasActiveMachine());
	eeRegs.gpr[5].UD[0] = 0;
	try
	{
		coreThread.LoadStateFromBuffer(state);
	}
	catch (const Exception::BaseException& ex)
	{
		FAIL() << ex.FormatDiagnostic().utf8_str().data();
	}
	fpuActiveMxcsr = vuActiveMxcsr = SENTINEL_MXCSR;
	ResumeAndSettle();
	EXPECT_EQ(1, Resets());
	EXPECT_EQ(0x5555u, eeRegs.gpr[5].UD[0]) << "the loaded state";
	// The loaded machine is not the one the engines ran: they start afresh.
	EXPECT_EQ(MxcsrWord(emuConfig.cpu.fpuMxcsr).ApplyHostMask().bitmask, fpuActiveMxcsr);
	EXPECT_EQ(MxcsrWord(emuConfig.cpu.vuMxcsr).ApplyHostMask().bitmask, vuActiveMxcsr);

	coreThread.Reset();
	ResumeAndSettle();
	EXPECT_EQ(2, Resets());
	EXPECT_EQ(0u, eeRegs.gpr[5].UD[0]);
}

TEST_F(CoreThreadTest, ALoadFailingPartWayMakesTheNextResumeReset)
{
	Watchdog watchdog(60, "a damaged savestate");
	LoadPlugins();
	ResumeAndSettle();
	coreThread.Suspend();
	SafeArray<u8> state(L"CoreThreadTest");
	{
		StateWriter writer(state);
		writer.FreezeAll();
	}
	// Main memory comes whole, the registers' section is cut off.
	SafeArray<u8> cut(L"CoreThreadTest");
	cut.ExactAlloc(SaveStateMainMemorySize + 1024);
	std::memcpy(cut.GetPtr(), state.GetPtr(), cut.GetSize());

	EXPECT_THROW(coreThread.LoadStateFromBuffer(cut), Exception::SaveStateLoadError);
	EXPECT_FALSE(coreThread.HasActiveMachine());
	ResumeAndSettle();
	EXPECT_EQ(2, Resets()) << "the half-loaded machine is not resumed";
}

TEST_F(CoreThreadTest, FirstResumeWithAPluginMissingThrows)
{
	Watchdog watchdog(60, "a resume without plug-ins");
	LoadPlugins();
	corePlugins.Unload(PluginId_DEV9);
	EXPECT_THROW(coreThread.Resume(), Exception::ThreadCreationError);
	EXPECT_FALSE(coreThread.IsRunning());
	EXPECT_TRUE(EntryCalls(log.Lines(), "init").empty()) << "nothing initialised";
}

TEST_F(CoreThreadTest, LeavingClosesThenShutsDownAndRestoresTheControlWord)
{
	Watchdog watchdog(60, "the end of the core thread");
	LoadPlugins();
	// A control word of its own (rounding down, all exceptions masked) while the thread runs;
	// the exception flags are sticky and compared apart.
	EmuCoreConfig config = emuConfig;
	config.cpu.fpuMxcsr = MxcsrWord::MaskBits | (1u << MxcsrRoundShift);
	coreThread.ApplySettings(config);
	LeavingMxcsr leaving;
	coreThread.CleanupListeners().Add(leaving);
	const u32 hostMxcsr = _mm_getcsr() & ~MxcsrWord::FlagBits;
	ASSERT_NE(hostMxcsr, config.cpu.fpuMxcsr);

	ResumeAndSettle();
	EXPECT_EQ(MxcsrWord(config.cpu.fpuMxcsr).ApplyHostMask().bitmask, runMxcsr.load() & ~MxcsrWord::FlagBits);
	log.Clear();
	coreThread.Cancel();
	coreThread.CleanupListeners().Remove(leaving);

	const std::vector<std::string> lines = log.Lines();
	std::vector<std::string> expected;
	for (const char* suffix : {"close", "shutdown"})
		for (int id = PluginId_Count - 1; id >= 0; --id)
			expected.push_back(std::string(prefixes[id]) + suffix);
	std::vector<std::string> calls;
	for (const std::string& line : lines)
	{
		const std::string name = line.substr(0, line.find(' '));
		if (std::find(expected.begin(), expected.end(), name) != expected.end())
			calls.push_back(name);
	}
	EXPECT_EQ(expected, calls);
	EXPECT_EQ(hostMxcsr, leaving.value.load() & ~MxcsrWord::FlagBits);
	EXPECT_EQ(ThreadMode_NoThread, coreThread.GetMode());
	EXPECT_FALSE(coreThread.HasActiveMachine());
}

namespace
{
	// A core thread of its own whose start leaves out Start's wake: it stays where its task
	// waits for that wake.
	class UnwokenCoreThread : public SysCoreThread
	{
	public:
		void StartWithoutWake() { rvThread::Start(); }
	};
}

TEST_F(CoreThreadTest, CancelledBeforeItsWakeTheThreadLeavesWithTheHostsControlWord)
{
	Watchdog watchdog(60, "a core thread cancelled before its wake");
	// A word of the host's own (rounding down), which the new thread takes from this one.
	const u32 testMxcsr = _mm_getcsr();
	const u32 hostMxcsr = (testMxcsr & ~MxcsrWord::FlagBits & ~MxcsrRoundMask) | (1u << MxcsrRoundShift);
	ASSERT_NE(hostMxcsr, testMxcsr & ~MxcsrWord::FlagBits);
	UnwokenCoreThread thread;
	LeavingMxcsr leaving;
	thread.CleanupListeners().Add(leaving);
	_mm_setcsr(hostMxcsr);
	thread.StartWithoutWake();
	_mm_setcsr(testMxcsr);
	thread.Cancel();
	thread.CleanupListeners().Remove(leaving);
	EXPECT_EQ(hostMxcsr, leaving.value.load() & ~MxcsrWord::FlagBits);
	EXPECT_EQ(ThreadMode_NoThread, thread.GetMode());
}

namespace
{
	void PS2E_CALLBACK ThrowingTransfer(uint32_t*, uint32_t)
	{
		Exception::RuntimeError error;
		error.diagnosticMsg = "transfer failed";
		throw error;
	}
}

TEST_F(CoreThreadTest, AGsThreadErrorEndsTheCoreThreadAtItsStateCheck)
{
	Watchdog watchdog(60, "an error on the GS thread");
	LoadPlugins();
	// Opened by the first resume; the second (from pause) only sets the thread running.
	ResumeAndSettle();
	runMxcsr = SENTINEL_MXCSR;
	coreThread.Resume();
	// The resume returns before the thread has run its resume hooks; one that opened the
	// plug-ins after the GS thread ended would start a new GS thread without the error.
	while (runMxcsr.load() == SENTINEL_MXCSR)
		std::this_thread::sleep_for(std::chrono::milliseconds(1));
	mtgsThread.WaitUntilOpen();
	mtgsThread.WaitForIdle();

	GSgifTransfer3Fn* const saved = GSgifTransfer3;
	GSgifTransfer3 = ThrowingTransfer;
	alignas(16) u32 packet[16] = {};
	mtgsThread.BeginPacket(4, MtgsPath3Data);
	std::memcpy(&mtgsRing[mtgsThread.PacketStart()], packet, sizeof(packet));
	mtgsThread.CommitPacket();
	mtgsThread.PostVsync();  // wakes the consumer
	while (coreThread.IsRunning())
		std::this_thread::sleep_for(std::chrono::milliseconds(1));
	GSgifTransfer3 = saved;

	try
	{
		coreThread.RethrowCapturedError();
		ADD_FAILURE() << "the core thread ended without the GS thread's error";
	}
	catch (const Exception::RuntimeError& ex)
	{
		EXPECT_NE(std::string::npos, ex.diagnosticMsg.ToStdString().find("transfer failed"));
	}
	EXPECT_FALSE(coreThread.HasActiveMachine());
}

TEST_F(CoreThreadTest, HooksApplyPatchesAndCheatsByTheOptionsAndTheEntryPostsTheChecksum)
{
	struct HookCase
	{
		bool patches;
		bool cheats;
	};
	const HookCase cases[] = {{false, false}, {true, false}, {false, true}, {true, true}};
	Watchdog watchdog(60, "the core thread's hooks");
	LoadPlugins();
	corePlugins.Init();
	corePlugins.Open(PluginId_GS);
	mtgsThread.WaitUntilOpen();
	// The hooks run on the core thread; here the test's thread stands in for it, as the
	// machine does not run.
	patchParseText(L"patch=0,EE,80100000,word,00000a00\npatch=1,EE,80100004,word,00000a01");
	cheatCount = 0;
	cheatParseEntry(L"patch", L"0,EE,80100008,word,00000c00");
	cheatParseEntry(L"patch", L"1,EE,8010000c,word,00000c01");
	u8* const words = eeMemory + EEMEM_RAM + 0x00100000;
	bootElfCrc = 0x1234abcd;
	for (const HookCase& c : cases)
	{
		SCOPED_TRACE(testing::Message() << "patches " << c.patches << " cheats " << c.cheats);
		emuConfig.options.Set(c.patches, EmuOption_EnablePatches);
		emuConfig.options.Set(c.cheats, EmuOption_EnableCheats);
		std::memset(words, 0, 16);
		mtgsThread.WaitForIdle();
		log.Clear();

		coreThread.OnElfEntryReached();
		coreThread.ApplyVsyncPatches();
		u32 seen[4];
		std::memcpy(seen, words, sizeof(seen));
		EXPECT_EQ(c.patches ? 0xa00u : 0u, seen[0]);
		EXPECT_EQ(c.patches ? 0xa01u : 0u, seen[1]);
		EXPECT_EQ(c.cheats ? 0xc00u : 0u, seen[2]);
		EXPECT_EQ(c.cheats ? 0xc01u : 0u, seen[3]);
		mtgsThread.WaitForIdle();
		const std::vector<std::string> lines = log.Lines();
		EXPECT_EQ(1, std::count(lines.begin(), lines.end(), "GSsetGameCRC 0x1234abcd 0"));
	}
	cheatCount = 0;
	bootElfCrc = 0;
}

namespace
{
	u32 VblankCount()
	{
		u32 value;
		std::memcpy(&value, eeMemory + EEMEM_RAM + 0x00100000, 4);
		return value;
	}

	// Until the guest's count passes the value.
	void WaitForCountAbove(u32 value)
	{
		while (VblankCount() <= value)
			std::this_thread::sleep_for(std::chrono::milliseconds(1));
	}
}

TEST_F(CoreThreadTest, TheResetRoutineOfATestBiosCountsVblanksOnTheCoreThread)
{
	Watchdog watchdog(120, "a test BIOS on the core thread");
	const std::vector<uint8_t> routine = ReadBytesFile(std::string(ORVEX_GUEST_EE_DIR) + "/vblank_count_rom.bin");
	TempDir biosDir;
	RomBuilder().ResetCode(std::string(routine.begin(), routine.end())).RomVer("0160EC20040217")
		.WriteFile(biosDir.File("counting.bin"));
	ConfigureBios(Text(biosDir.Path()), L"counting.bin");
	eeActiveCpu = &eeInterpreterCpu;
	iopActiveCpu = &idleIopCpu;
	// A patch of place 1 rewrites its word at every vsync.
	emuConfig.options.Set(true, EmuOption_EnablePatches);
	patchParseText(L"patch=1,EE,80100010,word,0000600d");
	u32* const patchWord = reinterpret_cast<u32*>(eeMemory + EEMEM_RAM + 0x00100010);
	LoadPlugins("minimal");

	coreThread.Resume();
	WaitForCountAbove(2);
	for (int n = 0; n < 2; ++n)
	{
		*patchWord = 0;
		while (*patchWord != 0x600d)
			std::this_thread::sleep_for(std::chrono::milliseconds(1));
	}

	coreThread.Pause();
	const u32 paused = VblankCount();
	EXPECT_EQ(paused, VblankCount());
	EXPECT_TRUE(corePlugins.IsOpen(PluginId_GS));
	coreThread.Resume();
	WaitForCountAbove(paused + 2);

	coreThread.Suspend();
	const u32 suspended = VblankCount();
	for (int id = 0; id < int(PluginId_Count); ++id)
		EXPECT_FALSE(corePlugins.IsOpen(PluginId(id))) << prefixes[id];
	coreThread.Resume();
	WaitForCountAbove(suspended + 2);
	EXPECT_EQ(1, Resets()) << "the machine ran on, never reset";
}

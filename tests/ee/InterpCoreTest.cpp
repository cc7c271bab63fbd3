// The interpreter as an engine: cycle accounting, the exception entry's EXL/ERL/BEV rules,
// the run loop's entry-point and boot-shell hooks, the exit check and the CPU reset.
#include "ConsoleCapture.h"
#include "EventTestProbe.h"
#include "GuestMachine.h"

#include "ee/InterpCore.h"
#include "ee/Deci2.h"
#include "ee/InterpInteger.h"
#include "ee/R5900Exceptions.h"
#include "ee/Vtlb.h"
#include "System/CoreThread.h"
#include "System/EmuConfig.h"
#include "System/Patch.h"

#include <cstring>
#include <gtest/gtest.h>

namespace
{
	// Where the probe patch of place 0 writes: the core thread's ELF-entry hook applies it.
	const u32 ENTRY_PROBE_PADDR = 0x01e00000;
	const u32 ENTRY_PROBE_VALUE = 0xcafe;

	// Keeps the core thread's machine state and ELF override for the test, and installs the
	// probe patch that shows each run of the ELF-entry hook.
	struct CoreThreadGuard
	{
		bool active = coreThread.HasActiveMachine();
		SysThreadMode mode = coreThread.GetMode();
		wxString elfOverride = coreThread.GetElfOverride();
		bool patchesOn = emuConfig.options.Get(EmuOption_EnablePatches);

		CoreThreadGuard()
		{
			patchCount = 0;
			patchParseText(L"patch=0,EE,81e00000,word,0000cafe");
			emuConfig.options.Set(true, EmuOption_EnablePatches);
		}
		~CoreThreadGuard()
		{
			patchCount = 0;
			emuConfig.options.Set(patchesOn, EmuOption_EnablePatches);
			coreThread.SetElfOverride(elfOverride);
			coreThread.SetMachineStateForTests(active, mode);
		}
	};

	// Whether the ELF-entry hook ran since the last look.
	bool EntryHookRan()
	{
		const bool ran = GuestRead32(ENTRY_PROBE_PADDR) == ENTRY_PROBE_VALUE;
		GuestWrite32(ENTRY_PROBE_PADDR, 0);
		return ran;
	}
}

TEST(InterpCoreTest, CyclesAddUpInEighthsAndFoldAtBranches)
{
	GuestMachine machine("integer_asm");
	eeRegs.pc = machine.Symbol("cycles_eight_alu");
	eeRegs.cycle = 0;
	eeCycleFraction = 0;
	for (int n = 0; n < 8; n++)
		intStepOne();
	EXPECT_EQ(72u, eeCycleFraction) << "eight plain instructions of 9 eighths";
	EXPECT_EQ(0u, eeRegs.cycle) << "straight-line code does not touch the counter";

	intStepOne();  // BEQ (11) and its delay slot (9)
	EXPECT_EQ(11u, eeRegs.cycle);
	EXPECT_EQ(4u, eeCycleFraction);
}

TEST(InterpCoreTest, UntakenBranchesRunTheEventTestByKind)
{
	struct UntakenCase
	{
		const char* branch;
		bool eventTest;
		u32 advance;  // the likely forms skip their delay slot
	};
	const UntakenCase cases[] = {
		{"BEQ", true, 4}, {"BNE", true, 4}, {"BLEZ", false, 4}, {"BGTZ", false, 4},
		{"BLTZ", false, 4}, {"BGEZ", false, 4}, {"BEQL", true, 8}, {"BLTZL", true, 8},
	};
	GuestMachine machine("integer_asm");
	eeRegs.gpr[16].SD[0] = 1;
	eeRegs.gpr[17].SD[0] = 2;
	eeRegs.gpr[18].SD[0] = -1;
	eeRegs.pc = machine.Symbol("untaken_branches");
	for (const UntakenCase& c : cases)
	{
		const u32 pc = eeRegs.pc;
		const EventTestProbe probe;
		intStepOne();
		EXPECT_EQ(pc + c.advance, eeRegs.pc) << c.branch;
		EXPECT_EQ(c.eventTest, probe.Ran()) << c.branch;
		if (c.advance == 4)
			intStepOne();  // the delay slot, as a plain instruction
	}

	// A taken branch runs the test once, after its delay slot.
	eeRegs.pc = machine.Symbol("cycles_eight_alu") + 32;
	const EventTestProbe probe;
	intStepOne();
	EXPECT_TRUE(probe.Ran());
}

TEST(InterpCoreTest, ExceptionEntryFollowsExlErlAndBev)
{
	struct EntryCase
	{
		const char* what;
		u32 status;
		u32 expectedPc;
		bool epcWritten;
		const char* log;
	};
	const EntryCase cases[] = {
		{"plain", 0, 0x80000180, true, nullptr},
		{"BEV", 1u << 22, 0xbfc00380, true, nullptr},
		{"EXL already set", 2, 0x80000180, false, nullptr},
		{"ERL set", 4, 0xbfc00000, false, "*ORVEX* FIX ME: Level 2 cpuException"},
	};
	GuestMachine machine("integer_asm");
	const u32 site = machine.Symbol("break_snippet");
	for (const EntryCase& c : cases)
	{
		SCOPED_TRACE(c.what);
		eeRegs.cop0[Cop0Status] = c.status;
		eeRegs.cop0[Cop0Epc] = 0x1234;
		eeRegs.cop0[Cop0Cause] = 0xff00;
		eeRegs.pc = site;
		ConsoleCapture capture;
		intStepOne();
		EXPECT_EQ(c.expectedPc, eeRegs.pc);
		EXPECT_EQ(0x24u, eeRegs.cop0[Cop0Cause]) << "pending bits and BD are cleared";
		EXPECT_EQ(c.epcWritten ? site : 0x1234u, eeRegs.cop0[Cop0Epc]);
		if (c.log)
		{
			EXPECT_EQ(1, capture.Count(c.log));
			EXPECT_EQ(1, capture.Count("Reset request"));
			EXPECT_EQ(c.status, eeRegs.cop0[Cop0Status]);
		}
		else
			EXPECT_EQ(c.status | 2, eeRegs.cop0[Cop0Status]);
	}
}

TEST(InterpCoreTest, RunStopsAtTheEntryPointAndRunsItsHookOnce)
{
	CoreThreadGuard guard;
	GuestMachine machine("integer_asm");
	const u32 start = machine.Symbol("cycles_eight_alu");
	const u32 entry = start + 40;  // the branch target after the eight ALU instructions
	elfEntryPoint = static_cast<s32>(entry);
	EntryHookRan();

	eeRegs.pc = start;
	intRunCpu();
	EXPECT_EQ(entry, eeRegs.pc);
	EXPECT_TRUE(EntryHookRan());
	EXPECT_EQ(1, eeElfEntryReached);

	// A jump back to before the entry point: the hook only logs.
	ConsoleCapture capture;
	eeRegs.pc = start;
	intRunCpu();
	EXPECT_EQ(entry, eeRegs.pc);
	EXPECT_FALSE(EntryHookRan());
	char expected[80];
	std::snprintf(expected, sizeof(expected), "(R5900) Re-executed ELF Entry point (ignored) [addr=0x%08X]", entry);
	EXPECT_EQ(1, capture.Count(expected));

	// A stop requested meanwhile ends the run from inside the hook, as a normal return.
	eeElfEntryReached = 0;
	coreThread.SetMachineStateForTests(true, ThreadMode_Pausing);
	eeRegs.pc = start;
	intRunCpu();
	EXPECT_TRUE(EntryHookRan());
}

TEST(InterpCoreTest, ExitCheckThrowsUnlessTheMachineMayRun)
{
	struct ExitCase
	{
		bool active;
		SysThreadMode mode;
		bool exits;
	};
	// The GS thread's captured error is checked with the real thread (GsThreadTest).
	const ExitCase cases[] = {
		{true, ThreadMode_Running, false},
		{true, ThreadMode_NoThread, false},
		{false, ThreadMode_Running, true},
		{true, ThreadMode_Suspending, true},
		{true, ThreadMode_Pausing, true},
	};
	CoreThreadGuard guard;
	for (const ExitCase& c : cases)
	{
		coreThread.SetMachineStateForTests(c.active, c.mode);
		bool thrown = false;
		try
		{
			eeInterpreterCpu.checkExitRequest();
		}
		catch (Exception::ExitCpuExecute&)
		{
			thrown = true;
		}
		EXPECT_EQ(c.exits, thrown) << c.active << " mode " << c.mode;
	}
}

TEST(InterpCoreTest, BootShellHookPointsTheBiosAtTheOverrideElf)
{
	CoreThreadGuard guard;
	GuestMachine machine("integer_asm");
	const std::string elfPath = std::string(ORVEX_GUEST_EE_DIR) + "/integer_asm.elf";
	coreThread.SetElfOverride(wxString::FromUTF8(elfPath.c_str()));
	EntryHookRan();

	// What the BIOS leaves at 0x82000: the shell's name and a word that points at it, and
	// code that jumps on to the program it starts (here the ELF's entry).
	const u32 nameAddr = 0x82100;
	const u32 pointerAddr = 0x82040;
	std::memcpy(GuestRam(nameAddr), "rom0:OSDSYS", 12);
	GuestWrite32(pointerAddr, nameAddr);
	const u32 entry = machine.Symbol("_start");
	GuestWrite32(0x82000, 0x08000000 | ((entry >> 2) & 0x03ffffff));  // j entry
	GuestWrite32(0x82004, 0);

	eeBootHookArmed = 1;
	elfEntryPoint = -1;
	eeRegs.pc = 0x81ffc;  // a nop just before the hook's address
	intRunCpu();

	EXPECT_EQ(0, eeBootHookArmed);
	EXPECT_EQ(static_cast<s32>(entry), elfEntryPoint);
	EXPECT_EQ(nameAddr, bootShellNameAddr);
	EXPECT_EQ(pointerAddr, bootShellPointerAddr);
	EXPECT_EQ("host:" + elfPath, std::string(reinterpret_cast<const char*>(GuestRam(0x01100000))));
	EXPECT_EQ(0x01100000u, GuestRead32(pointerAddr));
	EXPECT_EQ(entry, eeRegs.pc);
	EXPECT_TRUE(EntryHookRan());
}

TEST(InterpCoreTest, BootShellHookWithoutTheShellNameLeavesMemoryAlone)
{
	CoreThreadGuard guard;
	GuestMachine machine("integer_asm");
	const std::string elfPath = std::string(ORVEX_GUEST_EE_DIR) + "/integer_asm.elf";
	coreThread.SetElfOverride(wxString::FromUTF8(elfPath.c_str()));
	bootShellPointerAddr = 0x82040;  // as an earlier boot left it

	GuestWrite32(0x82040, 0x82100);
	eeBootHookArmed = 1;
	eeBootShellHook();
	EXPECT_EQ(0x82100u, GuestRead32(0x82040));
	EXPECT_EQ(0u, GuestRead32(0x01100000));
}

TEST(InterpCoreTest, ResetGivesTheProcessorItsPowerOnState)
{
	CoreThreadGuard guard;
	GuestMachine machine("integer_asm");
	for (const bool fastBoot : {false, true})
	{
		SCOPED_TRACE(fastBoot);
		emuConfig.options.Set(fastBoot, EmuOption_FastBoot);
		eeRegs.gpr[5].SD[0] = 55;
		eeRegs.cycle = 1234;
		deci2Addr = 1;
		elfEntryPoint = 0x100000;
		eeElfEntryReached = 1;

		eeCpuReset();
		EXPECT_EQ(0xbfc00000u, eeRegs.pc);
		EXPECT_EQ(0x70400004u, eeRegs.cop0[Cop0Status]);
		EXPECT_EQ(0x440u, eeRegs.cop0[Cop0Config]);
		EXPECT_EQ(0x2e20u, eeRegs.cop0[Cop0PRid]);
		EXPECT_EQ(0x2e00u, eeFpuRegs.fcr[0]);
		EXPECT_EQ(0x01000001u, eeFpuRegs.fcr[31]);
		EXPECT_EQ(0, eeRegs.gpr[5].SD[0]);
		EXPECT_EQ(0u, eeRegs.cycle);
		EXPECT_EQ(0u, deci2Addr);
		EXPECT_EQ(-1, elfEntryPoint);
		EXPECT_EQ(0, eeElfEntryReached);
		EXPECT_EQ(fastBoot ? 1 : 0, eeBootHookArmed);
		// The reset runs the BIOS image from its first word.
		EXPECT_EQ(0x44332211u, vtlbRead32(eeRegs.pc));
	}
	emuConfig.options.Set(false, EmuOption_FastBoot);
}

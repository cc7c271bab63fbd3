// The EE interpreter's engine: fetch, decode and cycle accounting, the delay slots of taken
// branches, the run loop and its boot hooks, the CPU reset and the exception entries. The core
// thread drives it through eeInterpreterCpu; instruction routines live in the Interp*.cpp files.
#include "InterpCore.h"

#include "Counters.h"
#include "EventTest.h"
#include "GsThread.h"
#include "Deci2.h"
#include "Hw.h"
#include "Memory.h"
#include "R5900Exceptions.h"
#include "R5900OpTables.h"
#include "TlbMiss.h"

#include "iop/cdvd/CdvdDrive.h"
#include "iop/IopMemory.h"
#include "System/CoreThread.h"
#include "System/Elf.h"
#include "System/EmuConfig.h"
#include "Utilities/Console.h"
#include "vu/VuRegisters.h"

#include <cstring>

u32 eeCycleFraction = 0;
u8 eeBootHookArmed = 0;
u8 eeElfEntryReached = 0;
s32 elfEntryPoint = -1;
u32 bootShellNameAddr = 0;
u32 bootShellPointerAddr = 0;

// ---------------------------------------------------------------------------------------
// Exception entries

// Below an exception already being handled (EXL set) EPC and BD stay as they are; otherwise EPC
// names the raising instruction, or the branch with BD set when it sat in a delay slot.
static void eeEnterExceptionLevel(u32 raiserPc, bool bd)
{
	u32* cop0 = eeRegs.cop0;
	if (!(cop0[Cop0Status] & STATUS_EXL))
	{
		if (bd)
		{
			cop0[Cop0Cause] |= CAUSE_BD;
			cop0[Cop0Epc] = raiserPc - 4;
		}
		else
			cop0[Cop0Epc] = raiserPc;
	}
	cop0[Cop0Status] |= STATUS_EXL;
}

void eeExceptionEntry(u32 causeCode, u32 raiserPc)
{
	u32* cop0 = eeRegs.cop0;
	const bool bd = eeRegs.inDelaySlot != 0;
	eeRegs.inDelaySlot = 0;
	cop0[Cop0Cause] = causeCode;

	if (cop0[Cop0Status] & STATUS_ERL)
	{
		ConsoleError(MainConsole, "*ORVEX* FIX ME: Level 2 cpuException");
		eeRegs.pc = EE_RESET_VECTOR;
		ConsoleWarning(MainConsole, "Reset request");
		return;
	}
	if (bd && !(cop0[Cop0Status] & STATUS_EXL))
		ConsoleWarning(MainConsole, "branch delay!!");
	eeEnterExceptionLevel(raiserPc, bd);
	eeRegs.pc = (cop0[Cop0Status] & STATUS_BEV) ? 0xbfc00380 : 0x80000180;
}

// A TLB miss in a delay slot is entered like any other exception in one: EPC at the branch,
// Cause.BD set, and the delay-slot flag cleared so that the branch cannot replace the vector.
static void eeTlbMissEntry(u32 addr, u32 causeCode, u32 raiserPc, bool bd)
{
	u32* cop0 = eeRegs.cop0;
	ConsoleError(MainConsole, "cpuTlbMiss pc:%x, cycl:%x, addr: %x, status=%x, code=%x", eeRegs.pc, eeRegs.cycle,
		addr, cop0[Cop0Status], causeCode);
	if (bd)
		ConsoleWarning(MainConsole, "branch delay!!");
	cop0[Cop0Context] = (cop0[Cop0Context] & ~0x007ffff0u) | ((addr >> 13) << 4 & 0x007ffff0u);
	cop0[Cop0BadVAddr] = addr;
	cop0[Cop0EntryHi] = (addr & ~0x1fffu) | (cop0[Cop0EntryHi] & 0x1fff);
	cop0[Cop0Cause] = causeCode;
	const bool exl = (cop0[Cop0Status] & STATUS_EXL) != 0;
	eeEnterExceptionLevel(raiserPc, bd);
	eeRegs.inDelaySlot = 0;
	eeRegs.pc = exl ? 0x80000180 : 0x80000000;
}

void cpuTlbMiss(u32 addr, u32 causeCode, u32 inDelaySlot)
{
	// Raised from inside an access: pc already points past the instruction that made it.
	eeTlbMissEntry(addr, causeCode, eeRegs.pc - 4, inDelaySlot != 0);
}

// ---------------------------------------------------------------------------------------
// Step and delay slots

// A fetch from a page without memory behind it (unmapped virtual space, physical space
// beyond 512 MB, or no region at all) is the guest's instruction TLB miss: one error line
// and the exception vector, instead of a miss logged for every word of the empty page.
static bool intFetchFromHandler(u32 pc, u32 sum, u32 entry, u32& code)
{
	// Code can never be fetched from the pages of the miss sets and the default physical set.
	const u32 id = entry & 0xff;
	if (id <= VTLB_ID_DEFAULT_PHYSICAL)
	{
		eeTlbMissEntry(pc, CAUSE_TLB_MISS_LOAD, pc, eeRegs.inDelaySlot != 0);
		return false;
	}
	// Handlers raise their TLB misses at pc - 4, as from inside an instruction; pc is moved
	// on first so that EPC names the fetch, and a moved pc tells that the vector was entered.
	eeRegs.pc = pc + 4;
	code = reinterpret_cast<vtlbMemR32FP>(vtlbHandlerTable[VtlbSize32][0][id])(vtlbHandlerAddress(sum, entry));
	return eeRegs.pc == pc + 4;
}

void intExecInstruction()
{
	const u32 pc = eeRegs.pc;
	const u32 entry = vtlbVirtualMap[pc >> VTLB_PAGE_BITS];
	const u32 sum = pc + entry;
	u32 code;
	if (static_cast<s32>(sum) >= 0)
		std::memcpy(&code, reinterpret_cast<const void*>(static_cast<uptr>(sum)), 4);
	else if (!intFetchFromHandler(pc, sum, entry, code))
		return;

	eeRegs.code = code;
	const R5900OpcodeInfo& op = r5900DecodeOp();
	eeCycleFraction += static_cast<u8>(op.cycles);
	eeRegs.pc = pc + 4;
	op.interpreterOp();
}

void intRunDelaySlot(u32 target)
{
	eeRegs.inDelaySlot = 1;
	intExecInstruction();
	// An exception in the slot cleared the flag and set pc to its vector; a branch in the
	// slot cleared it after committing its own target. Either way this target is dropped.
	if (eeRegs.inDelaySlot)
	{
		eeRegs.pc = target;
		eeRegs.inDelaySlot = 0;
	}
}

void intDoBranch(u32 target)
{
	intRunDelaySlot(target);
	eeRegs.cycle += eeCycleFraction >> 3;
	eeCycleFraction &= 7;
	eeEventTest();
}

// ---------------------------------------------------------------------------------------
// Provider routines

void intResetCpu()
{
	eeRegs.inDelaySlot = 0;
}

void intStepOne()
{
	intExecInstruction();
}

void intCheckExitRequest()
{
	const SysThreadMode mode = coreThread.GetMode();
	if (!coreThread.HasActiveMachine() || mtgsThread.HasPendingError() || mode == ThreadMode_Suspending
		|| mode == ThreadMode_Pausing)
		throw Exception::ExitCpuExecute();
}

void intRunCpu()
{
	try
	{
		while (eeBootHookArmed)
		{
			intExecInstruction();
			if (eeRegs.pc == EE_BOOT_SHELL_PC)
				eeBootShellHook();
		}
		if (elfEntryPoint == -1)
		{
			for (;;)
				intExecInstruction();
		}
		do
			intExecInstruction();
		while (eeRegs.pc != static_cast<u32>(elfEntryPoint));
		eeElfEntryHook();
	}
	catch (Exception::ExitCpuExecute&)
	{
	}
}

void intRethrowCpuError(const Exception::Ps2Generic& ex)
{
	ex.Rethrow();
}

namespace
{
	void intNothing()
	{
	}

	void intInvalidateNothing(u32, u32)
	{
	}
}

const R5900CpuProvider eeInterpreterCpu = {
	intNothing,
	intNothing,
	intResetCpu,
	intStepOne,
	intRunCpu,
	intCheckExitRequest,
	eeRecRethrowHostError,
	intRethrowCpuError,
	intInvalidateNothing,
};

// ---------------------------------------------------------------------------------------
// Reset and boot hooks

void eeCpuReset()
{
	mtgsThread.WaitForIdle();

	memFullReset();
	psxMemMapReset();
	vuMemoryReset();

	std::memset(&eeRegs, 0, sizeof(eeRegs));
	std::memset(&eeFpuRegs, 0, sizeof(eeFpuRegs));
	std::memset(eeTlb, 0, sizeof(eeTlb));
	eeCycleFraction = 0;

	eeRegs.pc = EE_RESET_VECTOR;
	eeRegs.cop0[Cop0Config] = 0x440;
	eeRegs.cop0[Cop0Status] = 0x70400004;
	eeRegs.cop0[Cop0PRid] = 0x2e20;
	eeFpuRegs.fcr[0] = 0x2e00;
	eeFpuRegs.fcr[31] = 0x01000001;

	eeNextEventCycle = eeRegs.cycle + 4;
	iopPendingEeCycles = 0;
	iopLastSyncEeCycle = eeRegs.cycle;

	eeHwRegistersReset();
	eeCountersReset();
	psxCpuReset();

	deci2Reset();

	eeElfEntryReached = 0;
	eeBootHookArmed = emuConfig.options.Get(EmuOption_FastBoot) ? 1 : 0;
	bootElfCrc = 0;
	cdvdDiscSerial.clear();
	cdvdBootElfName.clear();
	elfEntryPoint = -1;
}

void eeElfEntryHook()
{
	if (eeElfEntryReached)
	{
		ConsoleWriteLineColored(MainConsole, 1, "(R5900) Re-executed ELF Entry point (ignored) [addr=0x%08X]",
			static_cast<u32>(elfEntryPoint));
		return;
	}
	eeElfEntryReached = 1;
	coreThread.OnElfEntryReached();
	eeActiveCpu->checkExitRequest();
}

static const u32 BOOT_SHELL_SEARCH_END = 0xa2000;
static const u32 BOOT_NAME_PADDR = 0x01100000;

void eeBootShellHook()
{
	eeBootHookArmed = 0;

	const wxString overridePath = coreThread.GetElfOverride();
	cdvdRefreshBootElf(overridePath.IsEmpty() ? wxString() : L"host:" + overridePath);
	if (elfEntryPoint == -1)
	{
		eeElfEntryHook();
		return;
	}

	static const char shellName[] = "rom0:OSDSYS";
	bool nameFound = false;
	for (u32 addr = EE_BOOT_SHELL_PC; addr < BOOT_SHELL_SEARCH_END; addr += 8)
	{
		const u8* host = vtlbPhysicalHost(addr);
		if (host && std::memcmp(host, shellName, sizeof(shellName)) == 0)
		{
			bootShellNameAddr = addr;
			nameFound = true;
			break;
		}
	}

	// Without the name, or without the word that points at it, there is nothing to patch:
	// the BIOS then starts its own shell.
	bool pointerFound = false;
	if (nameFound)
	{
		for (u32 addr = bootShellNameAddr - 4; addr >= EE_BOOT_SHELL_PC; addr -= 4)
		{
			if (vtlbRead32(addr) == bootShellNameAddr)
			{
				bootShellPointerAddr = addr;
				pointerFound = true;
				break;
			}
		}
	}

	std::string name;
	if (!overridePath.IsEmpty())
		name = std::string("host:") + static_cast<const char*>(overridePath.ToUTF8());
	else
	{
		wxString discName;
		if (GetElfName(discName) == ElfDiscPs2)
			name = static_cast<const char*>(discName.ToUTF8());
	}
	if (name.empty() || !pointerFound)
		return;

	for (size_t n = 0; n <= name.size(); n++)
	{
		u8* host = vtlbPhysicalHost(BOOT_NAME_PADDR + static_cast<u32>(n));
		if (host)
			*host = static_cast<u8>(name.c_str()[n]);
	}
	vtlbWrite32(bootShellPointerAddr, BOOT_NAME_PADDR);
}

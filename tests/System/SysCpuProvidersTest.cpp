// The machine's host memory and the execution-engine set: what fails is remembered and never
// selected, the cache clear resets what the settings select, and the memory is given back
// exactly as it was handed out.
#include "ConsoleCapture.h"
#include "MachineMemory.h"

#include "System/EmuConfig.h"
#include "System/SysCpuProviders.h"
#include "ee/Memory.h"
#include "ee/Vtlb.h"
#include "emitter/HostCpu.h"
#include "iop/IopMemory.h"
#include "iop/cdvd/CdvdDrive.h"
#include "vif/Vif.h"
#include "vu/VuRegisters.h"
#include "x86/iop/IopRecCore.h"
#include "x86/superVU/SuperVu.h"
#include "Utilities/CoreExceptions.h"
#include "Utilities/HostMemoryMap.h"
#include "x86/ee/EeRecCore.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <sys/resource.h>

namespace
{
	// A VU engine that counts its resets.
	class CountingVuProvider : public VuCpuProvider
	{
	public:
		// Public so that a test can read the count through the raw pointer it keeps after a holder
		// has taken ownership of the object.
		int resets = 0;
		const char* ShortName() const override { return "count"; }
		wxString LongName() const override { return L"Counting"; }
		void Allocate() override {}
		void Release() override {}
		void Reset() override { resets++; }
		void Run(u32) override {}
		void Invalidate(u32, u32) override {}
	};

	// The list holds bit positions, not masks: {0, 2} gives 1 | 4 = 0x5. An empty list gives 0,
	// and a repeated position changes nothing because the bits are ORed.
	u32 RecWord(std::initializer_list<int> bits)
	{
		u32 word = 0;
		for (int bit : bits)
			word |= 1u << bit;
		return word;
	}

	// Takes the settings word when constructed and writes it back when destroyed, so a test may
	// overwrite the global word freely, even if a failed ASSERT returns from it early.
	struct SavedRecompiler
	{
		u32 bits = emuConfig.cpu.recompiler.bits;
		~SavedRecompiler() { emuConfig.cpu.recompiler.bits = bits; }
	};

	class SysCpuProvidersTest : public ::testing::Test
	{
	protected:
		// Declared before the pack, so it is destroyed after it: the pack goes away first, then
		// the settings word is restored.
		SavedRecompiler savedRec;
		std::unique_ptr<SysCpuProviderPack> pack;

		void SetUp() override
		{
			// The EE recompiler asks for the host's features.
			hostCpu.Identify();
			// The machine memory is put in place before the pack is built, because the tests
			// expect the engines to be allocated as soon as the constructor returns.
			MachineMemory::Reset();
			pack.reset(new SysCpuProviderPack);
			// A borrowed pointer, as the fixture keeps ownership. SysClearExecutionCache takes no
			// argument, so the pack under test is published here for it.
			sysCpuProviders = pack.get();
		}
		void TearDown() override
		{
			// The fixture destroys the pack after TearDown, so the global lets go of it while the
			// object still exists.
			sysCpuProviders = nullptr;
			eeActiveCpu = &eeInterpreterCpu;
			iopActiveCpu = &iopInterpreterCpu;
		}
	};
}

TEST_F(SysCpuProvidersTest, EveryEngineAllocatesAndKeepsNoFailure)
{
	EXPECT_TRUE(pack->IsRecAvailableIOP());
	EXPECT_TRUE(pack->vuProviders->microVu0.provider);
	EXPECT_TRUE(pack->vuProviders->microVu1.provider);
	EXPECT_FALSE(pack->vuProviders->microVu0.allocError);
	EXPECT_TRUE(pack->vuProviders->superVu1.provider);
	EXPECT_FALSE(pack->vuProviders->superVu1.allocError);
	EXPECT_TRUE(pack->vuProviders->interpVu0.provider);
	EXPECT_TRUE(pack->vuProviders->interpVu1.provider);
	EXPECT_FALSE(pack->vuProviders->interpVu0.allocError);
}

TEST(SysCpuProviderPackTest, SuperVuWithoutLowMemoryIsSwitchedOffWithItsTexts)
{
	// Every place below 256 MB that the cache tries is taken.
	svuRecRelease(-1);
	// Both blocks must be mapped before the pack is constructed, since the engines allocate during
	// construction and the failure has to happen there.
	void* preferred = HostMmap(reinterpret_cast<void*>(0x0F1E0000), SVU_CODE_CACHE_SIZE);
	void* second = HostMmap(reinterpret_cast<void*>(0x0C2B0000), SVU_CODE_CACHE_SIZE);
	// Opened before the pack and closed after it, so the provider error is caught at whatever
	// point of the pack's life it is logged.
	ConsoleCapture console;
	{
		SysCpuProviderPack pack;
		for (const CpuProviderHolder* holder : {&pack.vuProviders->superVu0, &pack.vuProviders->superVu1})
		{
			EXPECT_FALSE(holder->provider);
			// The holder stores the error through a base pointer. The cast gives null both when no
			// error was kept and when it is of another type, so the one ASSERT covers both cases.
			auto* conflict = dynamic_cast<const Exception::VirtualMemoryMapConflict*>(holder->allocError.get());
			ASSERT_TRUE(conflict);
			EXPECT_EQ(wxString(L"SuperVU failed to allocate virtual memory below 256MB."), conflict->diagnosticMsg);
			EXPECT_TRUE(conflict->userMsg.StartsWith(L"Out of Memory (sorta): The SuperVU recompiler was unable"));
			EXPECT_TRUE(conflict->userMsg.EndsWith(L"you should use microVU instead anyway. :)"));
		}
		EXPECT_FALSE(svuCodeCache);
		// This test runs without the fixture and therefore needs its own guard for the settings
		// word.
		SavedRecompiler savedRec;
		// VU1 enabled without Rec_UseMicroVU1 asks for superVU, the engine that has just failed,
		// so the pack must report a failure.
		emuConfig.cpu.recompiler.bits = RecWord({Rec_EnableVU1});
		EXPECT_TRUE(pack.HadSomeFailures(emuConfig.cpu.recompiler));
	}
	HostMunmap(preferred, SVU_CODE_CACHE_SIZE);
	HostMunmap(second, SVU_CODE_CACHE_SIZE);
	EXPECT_TRUE(console.Contains("CPU provider error:"));
}

TEST_F(SysCpuProvidersTest, HadSomeFailuresTable)
{
	// Distinct powers of two, so one integer can mark several engines as missing. The row with
	// Mvu0 | Svu1 is 4 | 32 = 36: its word asks for microVU1, which is present, and the result is
	// false. A failure counts only if the settings ask for that very engine.
	enum Missing { None = 0, Ee = 1, Iop = 2, Mvu0 = 4, Mvu1 = 8, Svu0 = 16, Svu1 = 32 };
	struct Case
	{
		u32 word;
		int missing;
		bool expected;
	} cases[] = {
		{0, Ee | Iop | Mvu0 | Mvu1 | Svu0 | Svu1, false},
		{RecWord({Rec_EnableEE}), Ee, true},
		{RecWord({Rec_EnableEE}), Iop, false},
		{RecWord({Rec_EnableIOP}), Iop, true},
		{RecWord({Rec_EnableVU0, Rec_UseMicroVU0}), Mvu0, true},
		{RecWord({Rec_EnableVU0, Rec_UseMicroVU0}), Svu0, false},
		{RecWord({Rec_EnableVU1, Rec_UseMicroVU1}), Mvu1, true},
		{RecWord({Rec_EnableVU1, Rec_UseMicroVU1}), Mvu0 | Svu1, false},
		{RecWord({Rec_EnableVU0}), Svu0, true},
		{RecWord({Rec_EnableVU0}), Mvu0, false},
		{RecWord({Rec_EnableVU1}), Svu1, true},
		{RecWord({Rec_UseMicroVU0, Rec_UseMicroVU1}), Mvu0 | Mvu1, false},
		{RecWord({Rec_EnableEE, Rec_EnableIOP, Rec_EnableVU0, Rec_EnableVU1}), Mvu0 | Mvu1, false},
	};
	for (const Case& c : cases)
	{
		VuCpuProviderSet& vu = *pack->vuProviders;
		// The EE and IOP recompilers count as missing when an error is stored, the VU engines when
		// their provider is empty. Every case sets all six, so nothing carries over from the row
		// before.
		pack->eeRecError.reset(c.missing & Ee ? new Exception::RuntimeError : nullptr);
		pack->iopRecError.reset(c.missing & Iop ? new Exception::RuntimeError : nullptr);
		vu.microVu0.provider.reset(c.missing & Mvu0 ? nullptr : new CountingVuProvider);
		vu.microVu1.provider.reset(c.missing & Mvu1 ? nullptr : new CountingVuProvider);
		vu.superVu0.provider.reset(c.missing & Svu0 ? nullptr : new CountingVuProvider);
		vu.superVu1.provider.reset(c.missing & Svu1 ? nullptr : new CountingVuProvider);
		// A local configuration is passed in, which leaves the global settings untouched.
		RecompilerConfig rec;
		rec.bits = c.word;
		EXPECT_EQ(c.expected, pack->HadSomeFailures(rec)) << std::hex << "word 0x" << c.word << " missing 0x" << c.missing;
	}
}

TEST_F(SysCpuProvidersTest, SelectionTakesTheInterpreterForWhatFailedOrIsOff)
{
	VuCpuProviderSet& vu = *pack->vuProviders;
	// The holders take ownership below; the raw pointers stay behind to compare with the active
	// engine.
	CountingVuProvider* micro0 = new CountingVuProvider;
	CountingVuProvider* super1 = new CountingVuProvider;
	vu.microVu0.provider.reset(micro0);
	vu.microVu1.provider.reset();
	vu.superVu1.provider.reset(super1);

	// The word asks for both recompilers and microVU on both units. EE and IOP then get a stored
	// error and microVU1 has no provider, so microVU0 is the one request that can be met.
	emuConfig.cpu.recompiler.bits = RecWord({Rec_EnableEE, Rec_EnableIOP, Rec_EnableVU0, Rec_EnableVU1, Rec_UseMicroVU0,
		Rec_UseMicroVU1});
	pack->eeRecError.reset(new Exception::RuntimeError);
	pack->iopRecError.reset(new Exception::RuntimeError);
	SysSelectCpuProviders(*pack);
	EXPECT_EQ(&eeInterpreterCpu, eeActiveCpu);
	EXPECT_EQ(&iopInterpreterCpu, iopActiveCpu);
	EXPECT_EQ(micro0, vu0ActiveCpu);
	EXPECT_EQ(vu.interpVu1.provider.get(), vu1ActiveCpu);  // microVU1 missing

	// Now VU0 is off and must get its interpreter although micro0 is still there. VU1 is on
	// without its microVU bit, which leads to superVU1.
	emuConfig.cpu.recompiler.bits = RecWord({Rec_EnableEE, Rec_EnableVU1});
	// Removing the stored error is enough to make the EE recompiler selectable again; no new
	// allocation takes place.
	pack->eeRecError.reset();
	SysSelectCpuProviders(*pack);
	EXPECT_EQ(&eeRecompilerCpu, eeActiveCpu);
	EXPECT_EQ(vu.interpVu0.provider.get(), vu0ActiveCpu);
	EXPECT_EQ(super1, vu1ActiveCpu);
	eeActiveCpu = &eeInterpreterCpu;
}

TEST_F(SysCpuProvidersTest, CacheClearResetsMicroVu0OnlyBesideAWorkingEeRecompiler)
{
	CountingVuProvider* micro0 = new CountingVuProvider;
	CountingVuProvider* micro1 = new CountingVuProvider;
	pack->vuProviders->microVu0.provider.reset(micro0);
	pack->vuProviders->microVu1.provider.reset(micro1);

	// VU0 on its interpreter, VU1 on microVU; the EE recompiler asked for but failed.
	emuConfig.cpu.recompiler.bits = RecWord({Rec_EnableEE, Rec_EnableVU1, Rec_UseMicroVU1});
	pack->eeRecError.reset(new Exception::RuntimeError);
	// Stale values are planted in both units so that the reset can be seen. The carry data must
	// return to zero, but vifIndex 7 must become 1, the unit's own number, so filling the state
	// with zeros would not do.
	vifUnpackState[0].carrySize = 12;
	vifUnpackState[1].carryBuffer[5] = 0x77;
	vifUnpackState[1].vifIndex = 7;
	// No SysSelectCpuProviders call comes first. VU1 runs on microVU and is reset once, while
	// micro0 stays at 0 because VU0 is on its interpreter and the EE recompiler has failed.
	SysClearExecutionCache();
	EXPECT_EQ(&eeInterpreterCpu, eeActiveCpu);
	EXPECT_EQ(0, micro0->resets);
	EXPECT_EQ(1, micro1->resets);
	EXPECT_EQ(0u, vifUnpackState[0].carrySize);
	EXPECT_EQ(0, vifUnpackState[1].carryBuffer[5]);
	EXPECT_EQ(0u, vifUnpackState[0].vifIndex);
	EXPECT_EQ(1u, vifUnpackState[1].vifIndex);
}

TEST_F(SysCpuProvidersTest, CacheClearWithAWorkingEeRecompilerResetsMicroVu0)
{
	CountingVuProvider* micro0 = new CountingVuProvider;
	pack->vuProviders->microVu0.provider.reset(micro0);
	// Without a working EE recompiler the count below would prove nothing, so the test stops here
	// in that case.
	ASSERT_TRUE(pack->IsRecAvailableEE());
	// VU0 is not enabled in this word. The single reset of micro0 therefore comes from the EE
	// recompiler being in use.
	emuConfig.cpu.recompiler.bits = RecWord({Rec_EnableEE});
	SysClearExecutionCache();
	EXPECT_EQ(&eeRecompilerCpu, eeActiveCpu);
	EXPECT_EQ(1, micro0->resets);
	eeActiveCpu = &eeInterpreterCpu;
}

TEST(SysGetDiscIdTest, SerialElseChecksum)
{
	// Both globals are saved and put back by hand. The checks between are EXPECTs, which do not
	// leave the function, so the restoring lines are reached even when one fails.
	const wxString serial = cdvdDiscSerial;
	const u32 crc = bootElfCrc;
	cdvdDiscSerial.clear();
	bootElfCrc = 0;
	EXPECT_EQ("00000000", SysGetDiscId().ToStdString());
	// The checksum is printed in lower case and padded to eight digits, so the leading zeros must
	// survive.
	bootElfCrc = 0x00ab12cd;
	EXPECT_EQ("00ab12cd", SysGetDiscId().ToStdString());
	// The checksum is still set here, which shows that the serial wins when both are present.
	cdvdDiscSerial = L"SLUS_123.45";
	EXPECT_EQ("SLUS_123.45", SysGetDiscId().ToStdString());
	cdvdDiscSerial = serial;
	bootElfCrc = crc;
}

TEST(SysLogMachineCapsTest, PrintsTheCapabilityLines)
{
	const HostCpuInfo saved = hostCpu;
	std::strcpy(hostCpu.VendorName, "TestVendor");
	hostCpu.FeatureBits = HostCpu_MMX | HostCpu_SSE | HostCpu_SSE2;
	// This bit is what must be printed as SSE4.2, and bit 31 of x86EFlags as 3DNOW. Nothing set
	// here may bring out MMX2.
	hostCpu.x86Flags2 = 1u << 20;
	hostCpu.x86EFlags = 1u << 31;
	hostCpu.x86EFlags2 = 0;
	ConsoleCapture console;
	SysLogMachineCaps();
	// Restored before the checks, as the captured text is all they need.
	hostCpu = saved;
	EXPECT_TRUE(console.Contains(" - compiled on "));
	EXPECT_TRUE(console.Contains("Savestate version: 0x8b4c0000"));
	EXPECT_TRUE(console.Contains("x86-32 Init:"));
	EXPECT_TRUE(console.Contains("\tCPU vendor name  =  TestVendor"));
	EXPECT_TRUE(console.Contains("x86 Features Detected:"));
	EXPECT_TRUE(console.Contains("\tMMX.. SSE.. SSE2.. SSE4.2"));
	EXPECT_TRUE(console.Contains("\t3DNOW "));
	EXPECT_FALSE(console.Contains("MMX2"));
}

// The reservation tests need a process whose machine memory nobody holds: each runs in a child.
namespace
{
	// Releases the pieces before the reservation they are carved from. It leaves the process
	// without machine memory, so it may be called only in a death test's child.
	void ForgetMachineMemory()
	{
		memRemoveProtectionListener();
		memRelease();
		iopRam = nullptr;
		vuMemoryRelease();
		vtlbReleaseSystemRam();
	}

	// The mapping of the reservation in /proc/self/maps ends at or below 0x80000000.
	bool ReservationMappedLow()
	{
		// Looks for the line whose start address equals systemRamReserve. An unreadable file, or
		// no mapping that starts exactly there, gives false.
		FILE* maps = std::fopen("/proc/self/maps", "r");
		if (!maps)
			return false;
		unsigned long start = 0, end = 0;
		bool found = false;
		char line[512];
		while (std::fgets(line, sizeof(line), maps))
		{
			if (std::sscanf(line, "%lx-%lx", &start, &end) == 2 && start == reinterpret_cast<uptr>(systemRamReserve))
			{
				// The end address in a maps line is exclusive, so a mapping that ends exactly at
				// 0x80000000 still lies below the limit.
				found = end <= 0x80000000ul;
				break;
			}
		}
		std::fclose(maps);
		return found;
	}
}

TEST(SysAllocVMDeathTest, ReservesBelowTheMapLimitAndGivesBackOnlyWhatItCarved)
{
	// The child's exit code tells which step failed: 1 for placement or a missing piece, 2 for the
	// IOP offset, 3 for what CleanupMess left behind, 4 for the state after the destructor. The
	// offset is EEMEM_SIZE rounded up to a 4 KB page, as 0x2001 would become 0x3000.
	EXPECT_EXIT(
		{
			ForgetMachineMemory();
			{
				SysAllocVM vm;
				if (!ReservationMappedLow() || !eeMemory || !iopRam || !vuMemory)
					std::exit(1);
				if (iopRam != systemRamReserve + ((EEMEM_SIZE + 0xfff) & ~0xfffu))
					std::exit(2);
				vm.CleanupMess();
				if (systemRamReserve || eeMemory || iopRam || vuMemory || systemRamReserveUsed)
					std::exit(3);
				// A second cleanup (the destructor's) takes nothing more.
			}
			if (systemRamReserveUsed != 0)
				std::exit(4);
			std::exit(0);
		},
		::testing::ExitedWithCode(0), "");
}

TEST(SysAllocVMDeathTest, ARefusedPieceGivesTheOutOfMemoryTextsAndLeavesNothingReserved)
{
	// The reservation is made first and then marked as fully used, so it is the carving of a piece
	// that fails, not the reservation.
	EXPECT_EXIT(
		{
			ForgetMachineMemory();
			vtlbAllocateSystemRam();
			systemRamReserveUsed = SYSTEM_RAM_RESERVE_SIZE;  // no room for EE memory
			try
			{
				// A constructor that throws gets no destructor call, so the constructor itself has
				// to give back the reservation. Exit code 3 below checks that it did.
				SysAllocVM vm;
				std::exit(1);
			}
			catch (const Exception::OutOfMemory& ex)
			{
				const wxString tail = L"\n\nOrvex is unable to allocate memory needed for the PS2 virtual machine. "
					L"Close out some memory hogging background tasks and try again.";
				if (!ex.userMsg.EndsWith(tail))
					std::exit(2);
			}
			if (systemRamReserve || eeMemory || iopRam || vuMemory)
				std::exit(3);
			std::exit(0);
		},
		::testing::ExitedWithCode(0), "");
}

TEST(SysAllocVMDeathTest, ARefusedReservationGivesTheOutOfMemoryTexts)
{
	// The first field of statm is the process size in pages. The cap is that size plus half the
	// reservation, so the full reservation cannot fit while small allocations still can. The
	// lowered limit ends with the child; codes 5 and 6 mean that the setup failed, not the tested
	// code.
	EXPECT_EXIT(
		{
			ForgetMachineMemory();
			// Leave the process less address space than the reservation needs.
			unsigned long pages = 0;
			FILE* statm = std::fopen("/proc/self/statm", "r");
			if (!statm || std::fscanf(statm, "%lu", &pages) != 1)
				std::exit(5);
			std::fclose(statm);
			const rlim_t limit = pages * 4096ul + SYSTEM_RAM_RESERVE_SIZE / 2;
			rlimit cap;
			cap.rlim_cur = limit;
			cap.rlim_max = limit;
			if (setrlimit(RLIMIT_AS, &cap) != 0)
				std::exit(6);
			try
			{
				SysAllocVM vm;
				std::exit(1);
			}
			catch (const Exception::OutOfMemory& ex)
			{
				if (!ex.userMsg.EndsWith(L"Close out some memory hogging background tasks and try again."))
					std::exit(2);
			}
			if (systemRamReserve || eeMemory || iopRam || vuMemory)
				std::exit(3);
			std::exit(0);
		},
		::testing::ExitedWithCode(0), "");
}

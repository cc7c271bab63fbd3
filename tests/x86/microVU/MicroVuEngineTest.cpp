// The microVU engine: provider life cycle and the shared instance, the code cache's first size,
// growth, limit and failed resize, runs through the dispatchers (what translated code finds in
// the host registers, the cycles booked at the exit), the dispatchers' and the state-compare
// routine's instructions as GNU objdump reads them, and the compare routine's answers.
#include "MicroVuUnits.h"

#include "ConsoleCapture.h"
#include "EmitterHarness.h"
#include "TempDir.h"
#include "TestFiles.h"

#include "ee/R5900.h"
#include "iop/R3000.h"
#include "vu/VuMicroControl.h"
#include "emitter/HostCpu.h"
#include "System/CoreThread.h"
#include "System/EmuConfig.h"
#include "System/Profiler.h"
#include "System/SysCpuProviders.h"
#include "Utilities/Console.h"
#include "Utilities/CoreExceptions.h"
#include "Utilities/HostMemoryMap.h"
#include "Utilities/HostPageProtect.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>
#include <xmmintrin.h>

namespace
{
	const u32 MB = 1024 * 1024;

	// Returns how many profiler sources carry the name and, for each match, also checks its start
	// and size. A caller that expects 0 can pass nullptr and 0, since with no match they are
	// compared with nothing.
	int ProfilerEntries(const char* name, const u8* start, u32 size)
	{
		int found = 0;
		for (const ProfilerSource& source : ProfilerSources())
			if (source.name == wxString::FromUTF8(name))
			{
				found++;
				EXPECT_EQ(reinterpret_cast<uptr>(start), source.start) << name;
				EXPECT_EQ(size, source.size) << name;
			}
		return found;
	}

	// Has the signature of the mVUcacheAlloc hook, so it can stand in its place. The exception
	// carries the name the engine asked for, which lets a test check what text reaches the
	// catcher.
	u8* FailingCacheAlloc(u32, uptr, const char* name)
	{
		throw Exception::OutOfMemory(wxString::FromUTF8(name));
	}

	// Puts the real allocator back however the test ends.
	struct CacheAllocSwap
	{
		// The old pointer is stored in the initialiser list, before the body overwrites the hook.
		explicit CacheAllocSwap(u8* (*with)(u32, uptr, const char*)) : saved(mVUcacheAlloc) { mVUcacheAlloc = with; }
		~CacheAllocSwap() { mVUcacheAlloc = saved; }
		u8* (*saved)(u32, uptr, const char*);
	};

	class MicroVuEngineTest : public MicroVuUnits
	{
	};
}

// ---------------------------------------------------------------------------------------
// Life cycle

TEST(MicroVuProviderTest, NamesAndBaseFields)
{
	// The providers are only constructed, not allocated, so both counters must still be 0. Each
	// row owns its provider until the loop deletes it.
	const struct
	{
		VuCpuProvider* provider;
		int index;
		const char* shortName;
		const wchar_t* longName;
	} cases[] = {{new MicroVU0Provider, 0, "mVU0", L"microVU0 Recompiler"},
		{new MicroVU1Provider, 1, "mVU1", L"microVU1 Recompiler"}};
	for (const auto& c : cases)
	{
		EXPECT_STREQ(c.shortName, c.provider->ShortName());
		EXPECT_EQ(wxString(c.longName), c.provider->LongName());
		EXPECT_EQ(c.index, c.provider->vuIndex);
		EXPECT_FALSE(c.provider->isInterpreter);
		EXPECT_EQ(0, c.provider->reservationCount);
		EXPECT_EQ(0u, c.provider->lastRunCycle);
		delete c.provider;
	}
}

TEST_F(MicroVuEngineTest, ReservationIsSharedByTheUnitsProvidersAndOwnedByTheGuard)
{
	for (int unit = 0; unit < 2; unit++)
	{
		SCOPED_TRACE(unit);
		MicroVuInstance& mvu = Mvu(unit);
		VuCpuProvider& first = Provider(unit);
		u8* const cache = mvu.cache;
		ASSERT_NE(nullptr, cache);

		// A second Allocate of the same provider does nothing.
		first.Allocate();
		EXPECT_EQ(1, first.reservationCount);
		EXPECT_EQ(cache, mvu.cache);

		// A second provider of the unit counts itself in but leaves the instance alone.
		MicroVuProvider second(unit);
		// 7 is a marker: an Allocate that set the instance up again would lose it. It goes back to
		// 0 below because no program stands behind the count.
		mvu.programCount = 7;
		second.Allocate();
		EXPECT_EQ(1, second.reservationCount);
		EXPECT_EQ(cache, mvu.cache);
		EXPECT_EQ(7, mvu.programCount);
		mvu.programCount = 0;

		// A provider that never allocated frees nothing on Release or destruction.
		{
			MicroVuProvider idle(unit);
			idle.Release();
			EXPECT_EQ(0, idle.reservationCount);
		}
		EXPECT_EQ(cache, mvu.cache);

		// The guard owns the instance: the first Release to reach it closes it.
		second.Release();
		// The instance closes here although first still counts a reservation of its own: the
		// counts are per provider and do not keep the shared cache alive.
		EXPECT_EQ(0, second.reservationCount);
		EXPECT_EQ(nullptr, mvu.cache);
		EXPECT_EQ(nullptr, mvu.programLists[0]);
		EXPECT_EQ(0, ProfilerEntries(unit ? "mVU1 Rec" : "mVU0 Rec", nullptr, 0));
		// The other provider finds no instance to run and leaves the unit alone.
		RunAt(unit, 0);
		// The running bit is still set because no program ran to its end to clear it, so the test
		// clears it by hand.
		EXPECT_NE(0u, VpuStat() & RunningBit(unit));
		VpuStat() = 0;
		// The instance is already closed at this point. Release only has to bring this provider's
		// count back to 0.
		first.Release();
		EXPECT_EQ(0, first.reservationCount);

		// Destroying a provider that holds the reservation releases it.
		{
			MicroVuProvider owner(unit);
			owner.Allocate();
			EXPECT_NE(nullptr, mvu.cache);
		}
		EXPECT_EQ(nullptr, mvu.cache);
		// Since its count is 0 again, this Allocate is not skipped, and first ends the pass with a
		// live instance as it began.
		first.Allocate();
		EXPECT_NE(nullptr, mvu.cache);
	}
}

TEST_F(MicroVuEngineTest, MissingHostFeaturesGiveTheirHardwareDeficiencyTexts)
{
	const struct
	{
		u32 bit;
		const char* name;
	} cases[] = {{HostCpu_MMX, "MMX"}, {HostCpu_SSE, "SSE"}, {HostCpu_SSE2, "SSE2"}};
	const u32 saved = hostCpu.FeatureBits;
	for (int unit = 0; unit < 2; unit++)
		for (const auto& c : cases)
		{
			// Allocate does nothing on a provider that already holds a reservation, so without
			// this Release the host check would not be reached.
			Provider(unit).Release();
			// One bit is cleared at a time, so the name in the text can only come from the feature
			// that is missing.
			hostCpu.FeatureBits = saved & ~c.bit;
			try
			{
				Provider(unit).Allocate();
				ADD_FAILURE() << c.name;
			}
			catch (const Exception::HardwareDeficiency& ex)
			{
				EXPECT_EQ(wxString::Format(L"microVU%d recompiler init failed: %s is not available.", unit, c.name),
					ex.diagnosticMsg);
				EXPECT_EQ(wxString::Format(L"%s Extensions not found.  microVU requires a host CPU with MMX, SSE, and "
										   L"SSE2 extensions.",
							  c.name),
					ex.userMsg);
			}
			hostCpu.FeatureBits = saved;
			// The count and guard stay set, so the Release that follows closes nothing twice.
			EXPECT_EQ(1, Provider(unit).reservationCount);
			// The failed Allocate left the count at 1, and a further Allocate would return at
			// once. Release brings it to 0 so that the next one builds the cache with the restored
			// feature bits.
			Provider(unit).Release();
			Provider(unit).Allocate();
			EXPECT_NE(nullptr, Mvu(unit).cache);
		}
}

TEST_F(MicroVuEngineTest, FirstCachesAreTenAndTwentyMegabytesWithAThreeMegabyteMargin)
{
	const struct
	{
		int unit;
		u32 size;
		const char* name;
		u32 words;
	} cases[] = {{0, 10 * MB, "mVU0 Rec", 1024}, {1, 20 * MB, "mVU1 Rec", 4096}};
	for (const auto& c : cases)
	{
		const MicroVuInstance& mvu = Mvu(c.unit);
		EXPECT_EQ(c.size, mvu.cacheSize);
		// The cache may end exactly at the 2 GB boundary but not beyond it.
		EXPECT_LE(reinterpret_cast<uptr>(mvu.cache) + mvu.cacheSize, 0x80000000u);
		EXPECT_EQ(mvu.cache, mvu.cacheStart);
		EXPECT_EQ(mvu.cache, mvu.emitPos);
		// The limit is an address inside the cache: 7 MB in for VU0 (10 - 3) and 17 MB in for VU1
		// (20 - 3).
		EXPECT_EQ(mvu.cache + c.size - 3 * MB, mvu.cacheLimit);
		EXPECT_EQ(1, ProfilerEntries(c.name, mvu.cache, c.size));
		EXPECT_EQ(c.words, mvu.progWords);
		// The word counts are powers of two, so count - 1 serves as a wrap mask: 1024 gives 0x3FF
		// and 4096 gives 0xFFF.
		EXPECT_EQ(c.words - 1, mvu.progWordMask);
		EXPECT_EQ(c.words * 4, mvu.microMemSize);
		EXPECT_EQ(c.words * 4, mvu.dataMemSize);
		EXPECT_EQ(static_cast<u32>(c.unit), mvu.index);
		// There is one list per instruction pair, that is per two words: 512 for VU0 and 2048 for
		// VU1. VU0's entries from 512 up must stay null.
		for (u32 p = 0; p < 2048; p++)
			EXPECT_EQ(p < c.words / 2, mvu.programLists[p] != nullptr) << p;
	}
}

// The three steps build on each other: the second leaves the cache at its limit, which is the
// state the third needs.
TEST_F(MicroVuEngineTest, CacheResetGrowsUpToTheLimitThenOnlyResets)
{
	const struct
	{
		int unit;
		u32 limit;
		const char* name;
	} cases[] = {{0, 50 * MB, "mVU0 Rec"}, {1, 100 * MB, "mVU1 Rec"}};
	for (const auto& c : cases)
	{
		SCOPED_TRACE(c.unit);
		MicroVuInstance& mvu = Mvu(c.unit);
		ConsoleCapture console;

		// Below the limit: a new cache of the size asked for.
		const u32 grown = mvu.cacheSize + 5 * MB;
		mVUcacheReset(mvu, grown);
		EXPECT_EQ(grown, mvu.cacheSize);
		EXPECT_EQ(1, ProfilerEntries(c.name, mvu.cache, grown));
		EXPECT_TRUE(console.Contains(wxString::Format("microVU%d: Attempting to resize Cache [%dmb]", c.unit, grown >> 20)
				.ToStdString()));

		// Above it from a smaller cache: exactly the limit.
		mVUcacheReset(mvu, c.limit + 40 * MB);
		// The request is cut down, not refused: VU0 asks for 90 MB and gets 50, VU1 asks for 140
		// MB and gets 100.
		EXPECT_EQ(c.limit, mvu.cacheSize);
		EXPECT_EQ(1, ProfilerEntries(c.name, mvu.cache, c.limit));

		// At it: no allocation, the colour-4 line and a reset.
		RunAt(c.unit, 0);
		// A program must exist first, or the checks below that the reset dropped it would hold
		// without any reset.
		ASSERT_EQ(1, mvu.programCount);
		u8* const cache = mvu.cache;
		mVUcacheReset(mvu, c.limit);
		const std::string full =
			wxString::Format("microVU%d: Cannot grow cache, size limit reached! [%dmb].  Resetting rec.", c.unit, c.limit >> 20)
				.ToStdString();
		EXPECT_TRUE(console.Contains(full));
		EXPECT_EQ(4, console.ColorOf(full));
		EXPECT_EQ(cache, mvu.cache);
		EXPECT_EQ(c.limit, mvu.cacheSize);
		EXPECT_EQ(0, mvu.programCount);
		EXPECT_EQ(nullptr, mvu.quickRefs[0].program);
		// The buffer is the same one, but emission starts over at its first byte, so code
		// translated earlier will be overwritten.
		EXPECT_EQ(cache, mvu.emitPos);
	}
}

TEST_F(MicroVuEngineTest, FailedResizeKeepsTheOldCacheAndResets)
{
	for (int unit = 0; unit < 2; unit++)
	{
		SCOPED_TRACE(unit);
		MicroVuInstance& mvu = Mvu(unit);
		RunAt(unit, 0);
		u8* const cache = mvu.cache;
		const u32 size = mvu.cacheSize;
		ConsoleCapture console;
		{
			// The inner braces put the real allocator back right after the failed resize, before
			// the checks and the second run.
			CacheAllocSwap failing(FailingCacheAlloc);
			// 10 MB more gives 20 MB for VU0 and 30 MB for VU1, both under the size limits, so the
			// call really reaches the allocator instead of stopping at the limit.
			mVUcacheReset(mvu, size + 10 * MB);
		}
		const std::string error = wxString::Format("microVU%d Error - Cache Resize Failed...", unit).ToStdString();
		EXPECT_TRUE(console.Contains(error));
		EXPECT_EQ(Color_Error, console.ColorOf(error));
		EXPECT_EQ(cache, mvu.cache);
		EXPECT_EQ(size, mvu.cacheSize);
		EXPECT_EQ(0, mvu.programCount);
		EXPECT_EQ(cache, mvu.emitPos);
		// The old cache must still be registered exactly once, with its old start and size: a
		// failed resize may neither drop the entry nor add a second one.
		EXPECT_EQ(1, ProfilerEntries(unit ? "mVU1 Rec" : "mVU0 Rec", cache, size));
		// Still a working unit.
		RunAt(unit, 0);
		// A cleared running bit shows that the program was translated again into the kept cache
		// and ran to its end.
		EXPECT_EQ(0u, VpuStat() & RunningBit(unit));
	}
}

TEST_F(MicroVuEngineTest, NoFirstCacheFailsAllocateWithOutOfMemory)
{
	for (int unit = 0; unit < 2; unit++)
	{
		// The unit must hold no reservation, or Allocate would return without asking for a cache.
		Provider(unit).Release();
		CacheAllocSwap failing(FailingCacheAlloc);
		try
		{
			Provider(unit).Allocate();
			ADD_FAILURE() << unit;
		}
		catch (const Exception::OutOfMemory& ex)
		{
			EXPECT_EQ(wxString::Format(L"Micro VU%d recompiled code cache", unit), ex.allocDescription);
		}
		// Releasing after an Allocate that threw has to work with no cache to free.
		Provider(unit).Release();
		EXPECT_EQ(nullptr, Mvu(unit).cache);
	}
}

// The provider pack reserves both units at start-up and the VU starts run the selected ones.
TEST(MicroVuPackTest, ThePackReservesBothUnitsAndTheVuStartsRunThem)
{
	// This test has no fixture, so it identifies the host and resets the machine and VU memory
	// itself before any provider is built.
	hostCpu.Identify();
	MachineMemory::Reset();
	vuMemoryReset();
	const RecompilerConfig savedRec = emuConfig.cpu.recompiler;
	VuCpuProvider* const savedVu0 = vu0ActiveCpu;
	VuCpuProvider* const savedVu1 = vu1ActiveCpu;
	{
		// The braces bound the pack's life: its destruction must close both instances, which is
		// checked right after them.
		SysCpuProviderPack pack;
		ASSERT_TRUE(pack.vuProviders->microVu0.provider);
		ASSERT_TRUE(pack.vuProviders->microVu1.provider);
		EXPECT_NE(nullptr, mVUinstance0.cache);
		EXPECT_NE(nullptr, mVUinstance1.cache);
		// Each unit needs two bits, one to enable its recompiler and one to choose microVU for it.
		emuConfig.cpu.recompiler.bits = 1u << Rec_EnableVU0 | 1u << Rec_EnableVU1 | 1u << Rec_UseMicroVU0 | 1u << Rec_UseMicroVU1;
		SysSelectCpuProviders(pack);
		EXPECT_EQ(pack.vuProviders->microVu0.provider.get(), vu0ActiveCpu);
		EXPECT_EQ(pack.vuProviders->microVu1.provider.get(), vu1ActiveCpu);

		vu1StartMicro(0x40);
		EXPECT_EQ(0x40u, vu1Regs.VI[VU_REG_TPC].UL[0]);
		// Bit 8 is VU1's running bit. It and VIF1's VEW are clear as soon as the start returns, so
		// the program ran to its end inside the call.
		EXPECT_EQ(0u, vu0Regs.VI[VU_REG_VPU_STAT].UL[0] & 0x100);
		EXPECT_EQ(0u, eeHwRegs.Word(VIF1_REGISTER_BASE) & VIF_STAT_VEW);
		EXPECT_EQ(1, mVUinstance1.programCount);
		// VCALLMS reaches up to 0x3FFF8 on VU0's 4 KB.
		vu0ExecMicro(0x3FFF8);
		// The address wraps at 4 KB: 0x3FFF8 & 0xFFF = 0xFF8, the last pair of VU0's micro memory.
		EXPECT_EQ(0xFF8u, vu0Regs.VI[VU_REG_TPC].UL[0]);
		EXPECT_EQ(0u, vu0Regs.VI[VU_REG_VPU_STAT].UL[0] & 1);
		EXPECT_EQ(1, mVUinstance0.programCount);
	}
	EXPECT_EQ(nullptr, mVUinstance0.cache);
	EXPECT_EQ(nullptr, mVUinstance1.cache);
	emuConfig.cpu.recompiler = savedRec;
	// The selected VU providers died with the pack. The active pointers are set to objects that
	// outlive it, so that later tests do not call through dead ones.
	eeActiveCpu = &eeInterpreterCpu;
	iopActiveCpu = &iopInterpreterCpu;
	vu0ActiveCpu = savedVu0;
	vu1ActiveCpu = savedVu1;
}

// ---------------------------------------------------------------------------------------
// Runs

TEST_F(MicroVuEngineTest, RunEntersOnlyARunningUnitAndVu1AlwaysGetsThreeMillionCycles)
{
	// VU0 with VPU-STAT bit 0 clear: nothing is looked up or compiled.
	Regs(0).VI[VU_REG_TPC].UL[0] = 0x40;
	// Bit 8 belongs to VU1. VPU-STAT is therefore not zero, and Run has to test its own unit's bit
	// rather than the whole register.
	VpuStat() = 0x100;
	// Run is called directly because RunAt would raise the running bit first.
	vu0.Run(1000);
	EXPECT_EQ(0, Mvu(0).programCount);
	EXPECT_EQ(0x40u, Regs(0).VI[VU_REG_TPC].UL[0]);
	VpuStat() = 0;

	RunAt(0, 0x40, 777);
	EXPECT_EQ(777u, Mvu(0).totalCycles);
	RunAt(1, 0x40, 5);
	// VU1 was offered 5 cycles and the figure is ignored, while VU0 above keeps the 777 it was
	// given.
	EXPECT_EQ(3000000u, Mvu(1).totalCycles);
}

TEST_F(MicroVuEngineTest, AnEndedProgramLeavesFlagsQAndPAndStopsTheUnitAfterItsLastPair)
{
	for (int unit = 0; unit < 2; unit++)
	{
		SCOPED_TRACE(unit);
		VuRegisters& regs = Regs(unit);
		// Only word 0 holds the flag. The entry copies it into four lanes, so the other words get
		// different values: an exit that stored the whole vector would overwrite them and fail the
		// memcmp.
		const u32 mac[4] = {0x0000ABCD, 0x11111111, 0x22222222, 0x33333333};
		const u32 clip[4] = {0x00FEDCBA, 0x44444444, 0x55555555, 0x66666666};
		// Every 12-bit status value comes back through the wider word translated code keeps.
		regs.VI[VU_REG_STATUS].UL[0] = 0xC3F;
		std::memcpy(regs.VI[VU_REG_MAC].UL, mac, sizeof(mac));
		std::memcpy(regs.VI[VU_REG_CLIP].UL, clip, sizeof(clip));
		regs.VI[VU_REG_Q].F[0] = 1.5f;
		regs.VI[VU_REG_P].F[0] = -2.25f;
		// Both units are marked running, so the check below also shows that the exit clears only
		// its own bit.
		VpuStat() = 0x0101;
		VifStat(unit) = 0x0F;
		regs.VI[VU_REG_TPC].UL[0] = 0x88;
		LoadEndPair(unit, 0x88);
		Provider(unit).Run(1000);

		EXPECT_EQ(0xC3Fu, regs.VI[VU_REG_STATUS].UL[0]);
		EXPECT_EQ(0, std::memcmp(mac, regs.VI[VU_REG_MAC].UL, sizeof(mac)));
		EXPECT_EQ(0, std::memcmp(clip, regs.VI[VU_REG_CLIP].UL, sizeof(clip)));
		EXPECT_EQ(1.5f, regs.VI[VU_REG_Q].F[0]);
		EXPECT_EQ(-2.25f, regs.VI[VU_REG_P].F[0]);
		// The end pair at 0x88 and its delay slot at 0x90 take 8 bytes each: 0x88 + 16 = 0x98.
		EXPECT_EQ(0x98u, regs.VI[VU_REG_TPC].UL[0]);
		EXPECT_EQ(unit ? 0x0001u : 0x0100u, VpuStat());
		// Only bit 2 goes, 0x0F to 0x0B; the neighbouring status bits stay.
		EXPECT_EQ(0x0Bu, VifStat(unit));
		VpuStat() = 0;
	}
}

TEST_F(MicroVuEngineTest, TranslatedCodeFindsTheEntryStateAnAlignedStackAndVuMxcsr)
{
	const u32 savedVu = vuActiveMxcsr, savedEe = fpuActiveMxcsr;
	// Round toward zero with flush-to-zero inside, round down outside: neither is the default.
	vuActiveMxcsr = 0xFF80;
	fpuActiveMxcsr = 0x3F80;
	for (int unit = 0; unit < 2; unit++)
	{
		SCOPED_TRACE(unit);
		VuRegisters& regs = Regs(unit);
		// Z, S (bits 0, 1) become all four lanes' flags, U-D and their sticky bits move up 14.
		regs.VI[VU_REG_STATUS].UL[0] = 0x456;
		regs.VI[VU_REG_MAC].UL[0] = 0x0000F0F0;
		regs.VI[VU_REG_CLIP].UL[0] = 0x00ABCDEF;
		regs.VI[VU_REG_Q].F[0] = 3.0f;
		regs.VI[VU_REG_P].F[0] = 5.0f;
		// This run makes a block exist at 0x20. The probe then takes over that block's host code,
		// so the dispatcher's next lookup jumps into the probe.
		RunAt(unit, 0x20);
		MicroVuProbeRecord record = {};
		InstallProbe(unit, 0x20, record);

		// Run from callers whose stack is off by 0, 4, 8 and 12 bytes.
		EmitterHarness::ExecutablePage page;
		for (int misalign = 0; misalign < 4; misalign++)
		{
			std::memset(&record, 0, sizeof(record));
			// The generated caller enters the dispatcher without going through Run or RunAt, so
			// the running bit is raised by hand for each pass.
			VpuStat() |= RunningBit(unit);
			page.Begin();
			// The dispatcher aligns the stack itself and must return with ESP exactly as it found
			// it. The matching ADD after the call relies on that.
			xForm_SUB.EmitRegImm(esp, 4 * misalign);
			// The entry takes the start address in ECX and the cycle budget in EDX. The dispatcher
			// leaves both alone until it calls the run entry.
			xForm_MOV.EmitRegImm(ecx, 0x20, false);
			xForm_MOV.EmitRegImm(edx, 1000, false);
			xForm_CALL.EmitTarget(Mvu(unit).entryDispatcher);
			xForm_ADD.EmitRegImm(esp, 4 * misalign);
			page.End();
			page.Call();
			EXPECT_EQ(0u, record.esp & 15) << "entered with ESP off by " << 4 * misalign;
			EXPECT_EQ(0xFF80u, record.mxcsr);
			EXPECT_EQ(0x3F80u, _mm_getcsr());
			// The exit leaves the host in the EE's round-down mode. The default comes back before
			// more C++ code does floating-point work.
			_mm_setcsr(0x1F80);
			// 0x456 traced: bit 1 gives 0xF000, bit 6 gives 0xF, bits 0 and 7 are clear, and 0x456
			// & 0xF3C = 0x414 moves up 14 to 0x01050000. Together that is 0x0105F00F, held four
			// times, once in each register.
			for (u32 reg : {record.ebx, record.ebp, record.esi, record.edi})
				EXPECT_EQ(0x0105F00Fu, reg);
			// 3.0 is 0x40400000 and 5.0 is 0x40A00000. Q fills the two low lanes of XMM7 and P the
			// two high ones.
			const u32 qp[4] = {0x40400000, 0x40400000, 0x40A00000, 0x40A00000};
			EXPECT_EQ(0, std::memcmp(qp, record.xmm7, sizeof(qp)));
			for (int i = 0; i < 4; i++)
			{
				EXPECT_EQ(0x0000F0F0u, Mvu(unit).macFlagInstances[i]);
				EXPECT_EQ(0x00ABCDEFu, Mvu(unit).clipFlagInstances[i]);
			}
		}
	}
	vuActiveMxcsr = savedVu;
	fpuActiveMxcsr = savedEe;
}

TEST_F(MicroVuEngineTest, ExitBooksTheCyclesRunAndStealsAtMostThreeThousandFromTheEe)
{
	// The charge is min(run + 2, 3000) * steal, where 2 is the block's own cost. 5000 with steal 3
	// gives 3000 * 3 = 9000, and 1200 with steal 2 gives 1202 * 2 = 2404. The cap applies before
	// the multiplication, so the charge can exceed 3000.
	const struct
	{
		s32 run;
		u8 steal;
		u32 eeCharge;
	} cases[] = {{5000, 1, 3000}, {5000, 0, 0}, {5000, 3, 9000}, {1200, 2, 2404}, {0, 2, 4}};
	const u8 savedSteal = emuConfig.speedhacks.VUCycleSteal;
	// The block at 0x30 (the E-bit pair and its delay slot) costs 2 cycles of its own.
	const u32 blockCycles = 2;
	for (int unit = 0; unit < 2; unit++)
	{
		LoadEndPair(unit, 0x30);
		RunAt(unit, 0x30);
		// The block's translated code is kept, since each InstallProbe replaces the pointer.
		u8* const standIn = QuickBlock(unit, 0x30)->hostCode;
		MicroVuProbeRecord record;
		for (const auto& c : cases)
		{
			SCOPED_TRACE(testing::Message() << "unit " << unit << " run " << c.run << " steal " << int(c.steal));
			// Puts the real code back before the next probe goes in. Otherwise probes would chain,
			// and the cycles of earlier cases would be booked again.
			QuickBlock(unit, 0x30)->hostCode = standIn;
			InstallProbe(unit, 0x30, record, c.run);
			emuConfig.speedhacks.VUCycleSteal = c.steal;
			Regs(unit).cycle = 100;
			eeRegs.cycle = 1000;
			// 6000 is above the longest case, 5002 cycles, so the budget does not run out first.
			RunAt(unit, 0x30, 6000);
			EXPECT_EQ(100u + c.run + blockCycles, Regs(unit).cycle);
			EXPECT_EQ(1000u + c.eeCharge, eeRegs.cycle);
			EXPECT_EQ(c.run + blockCycles, static_cast<u32>(Mvu(unit).cycles)) << "cycles holds what ran, not what is left";
		}
	}
	emuConfig.speedhacks.VUCycleSteal = savedSteal;
}

TEST_F(MicroVuEngineTest, AJumpEntryFromTranslatedCodeRunsTheSuccessorBlock)
{
	// Static, because its address is written into the generated code, and aligned to 16 because
	// the state compare reads its operands with aligned SSE accesses.
	alignas(16) static MicroVuPipelineState endState;
	for (int unit = 0; unit < 2; unit++)
	{
		SCOPED_TRACE(unit);
		RunAt(unit, 0x10);
		MicroVuProbeRecord record;
		// Emits what a translated block does at an indirect jump: the target address goes in ECX
		// and the pipeline state it ends with in EDX, and the host address of the successor comes
		// back in EAX.
		InstallProbe(unit, 0x10, record, 0, [unit] {
			xForm_MOV.EmitRegImm(ecx, 0x58, false);
			xForm_MOV.EmitRegImm(edx, static_cast<s32>(reinterpret_cast<uptr>(&endState)), false);
			xForm_CALL.EmitTarget(reinterpret_cast<const void*>(recCallOuts.mvuJumpEntry[unit]));
			// A jump and not a call: the successor leaves through the exit dispatcher, which
			// expects the saved stack pointer at [esp]. A return address there would break it.
			xForm_JMP.EmitReg(eax);
		});
		RunAt(unit, 0x10);
		EXPECT_EQ(0x58u, Regs(unit).VI[VU_REG_TPC].UL[0]);
		EXPECT_NE(nullptr, QuickBlock(unit, 0x58));
	}
}

TEST_F(MicroVuEngineTest, AFullCacheGrowsFromInsideTheExitAndTheRunReturns)
{
	for (int unit = 0; unit < 2; unit++)
	{
		SCOPED_TRACE(unit);
		MicroVuInstance& mvu = Mvu(unit);
		const u32 size = mvu.cacheSize;
		// With the limit at the start of the cache, the first block translated already lies past
		// it, so this run's exit sees a full cache.
		mvu.cacheLimit = mvu.cacheStart;
		RunAt(unit, 0);
		// Growth is 10 MB for VU0 (10 to 20) and 15 MB for VU1 (20 to 35). The old cache can go
		// while the exit is still running because the dispatchers are not in it.
		EXPECT_EQ(size + (unit ? 15 : 10) * MB, mvu.cacheSize);
		// The programs pointed into the old cache, so growing drops them. The next run translates
		// again and counts from 1.
		EXPECT_EQ(0, mvu.programCount);
		RunAt(unit, 0);
		EXPECT_EQ(1, mvu.programCount);
		EXPECT_EQ(0u, VpuStat());
	}
}

// ---------------------------------------------------------------------------------------
// Generated routines as GNU objdump reads them

namespace
{
	// objdump's Intel-syntax text of each instruction, blanks folded.
	std::vector<std::string> Disassemble(const u8* code, size_t size)
	{
		TempDir dir;
		WriteBytesFile(dir.File("code.bin"), std::vector<uint8_t>(code, code + size));
		char vma[32];
		std::snprintf(vma, sizeof(vma), "0x%x", static_cast<unsigned>(reinterpret_cast<uptr>(code)));
		// The bytes are raw, with no headers, so the format and CPU are named. Shifting the
		// addresses to where the code really lies makes relative calls and jumps print their true
		// targets, which Hex can then match.
		const std::string command = std::string(ORVEX_GNU_OBJDUMP) + " -D -b binary -mi386 -M intel --adjust-vma=" + vma
			+ " " + dir.File("code.bin") + " > " + dir.File("code.txt");
		EXPECT_EQ(0, std::system(command.c_str()));
		std::vector<std::string> lines;
		std::istringstream text(ReadTextFile(dir.File("code.txt")));
		std::string line;
		while (std::getline(text, line))
		{
			const size_t tab = line.find('\t');
			const size_t second = tab == std::string::npos ? tab : line.find('\t', tab + 1);
			// An instruction line is address, tab, bytes, tab, text. Headers and the continuation
			// lines of long encodings have fewer tabs and are skipped.
			if (second == std::string::npos)
				continue;
			std::string folded;
			// Runs of blanks become one and leading blanks vanish, so objdump's column padding
			// does not matter: "push   ebp" compares as "push ebp".
			for (char ch : line.substr(second + 1))
				if (!(ch == ' ' && (folded.empty() || folded.back() == ' ')))
					folded += ch;
			while (!folded.empty() && folded.back() == ' ')
				folded.pop_back();
			lines.push_back(folded);
		}
		return lines;
	}

	std::string Hex(const void* address)
	{
		char text[16];
		std::snprintf(text, sizeof(text), "0x%x", static_cast<unsigned>(reinterpret_cast<uptr>(address)));
		return text;
	}

	// Compares only as many instructions as are expected. Whatever follows, such as filler after
	// the routine, is ignored.
	void ExpectLines(const std::vector<std::string>& expected, const std::vector<std::string>& actual)
	{
		ASSERT_GE(actual.size(), expected.size());
		for (size_t i = 0; i < expected.size(); i++)
			EXPECT_EQ(expected[i], actual[i]) << "instruction " << i;
	}
}

TEST_F(MicroVuEngineTest, DispatchersAreThePrescribedSequences)
{
	for (int unit = 0; unit < 2; unit++)
	{
		SCOPED_TRACE(unit);
		const MicroVuInstance& mvu = Mvu(unit);
		const VuRegisters& regs = Regs(unit);
		const std::string entry = Hex(mvu.entryDispatcher);
		// Each JE of the status conversion skips one OR. The conversion's first TEST follows
		// 33 bytes of frame, call and loads; a group is TEST ecx,imm32 (6), JE rel8 (2) and
		// OR ebx,imm (6, or 3 for 0xf).
		auto entryAt = [&mvu](int group) {
			// Each target is the start of the next group, at offsets 47, 61, 72 and 86 from the
			// entry. The third group is 3 bytes shorter because 0xf fits an 8-bit immediate.
			static const int lengths[4] = {14, 14, 11, 14};
			const u8* at = mvu.entryDispatcher + 33;
			for (int k = 0; k <= group; k++)
				at += lengths[k];
			return static_cast<const void*>(at);
		};
		// ESP is aligned, lowered by 12 and pushed once, so it is a multiple of 16 again with the
		// caller's value at [esp]. The run entry returns the block's address in EAX, so nothing
		// between that call and the final JMP may touch EAX.
		ExpectLines({"push ebp", "push ebx", "push esi", "push edi", "mov eax,esp", "and esp,0xfffffff0", "sub esp,0xc",
						"push eax", "call " + Hex(reinterpret_cast<const void*>(recCallOuts.mvuRunEntry[unit])),
						"ldmxcsr DWORD PTR ds:" + Hex(&vuActiveMxcsr), "mov ecx,DWORD PTR ds:" + Hex(&regs.VI[16]),
						"xor ebx,ebx", "test ecx,0x1", "je " + Hex(entryAt(0)), "or ebx,0xf00", "test ecx,0x2",
						"je " + Hex(entryAt(1)), "or ebx,0xf000", "test ecx,0x40", "je " + Hex(entryAt(2)), "or ebx,0xf",
						"test ecx,0x80", "je " + Hex(entryAt(3)), "or ebx,0xf0", "and ecx,0xf3c", "shl ecx,0xe",
						"or ebx,ecx", "mov ebp,ebx", "mov esi,ebx", "mov edi,ebx", "movaps xmm0,XMMWORD PTR ds:" + Hex(&regs.VI[17]),
						"shufps xmm0,xmm0,0x0", "movaps XMMWORD PTR ds:" + Hex(mvu.macFlagInstances) + ",xmm0",
						"movaps xmm0,XMMWORD PTR ds:" + Hex(&regs.VI[18]), "shufps xmm0,xmm0,0x0",
						"movaps XMMWORD PTR ds:" + Hex(mvu.clipFlagInstances) + ",xmm0",
						"movaps xmm0,XMMWORD PTR ds:" + Hex(&regs.VI[23]), "movaps xmm7,XMMWORD PTR ds:" + Hex(&regs.VI[22]),
						"shufps xmm7,xmm0,0x0", "jmp eax"},
			Disassemble(mvu.entryDispatcher, mvu.exitDispatcher - mvu.entryDispatcher));
		// The EE's rounding mode is loaded before the call, so the C++ exit routine runs under it.
		// The +7 takes in the LDMXCSR at faultExit, which is 7 bytes long with its absolute
		// address.
		ExpectLines({"ldmxcsr DWORD PTR ds:" + Hex(&fpuActiveMxcsr),
						"call " + Hex(reinterpret_cast<const void*>(recCallOuts.mvuRunExit[unit])), "mov esp,DWORD PTR [esp]",
						"pop edi", "pop esi", "pop ebx", "pop ebp", "ret", "ldmxcsr DWORD PTR ds:" + Hex(&fpuActiveMxcsr)},
			Disassemble(mvu.exitDispatcher, mvu.faultExit + 7 - mvu.exitDispatcher));
		EXPECT_EQ(entry, Hex(mvu.dispatcherPage));
	}
}

TEST_F(MicroVuEngineTest, StateCompareIsThePrescribedSequence)
{
	// The first 32 bytes are compared and judged alone. A mask below 15 means some lane differs,
	// and the jump that follows then returns with the mask already in EAX.
	std::vector<std::string> expected = {"movaps xmm0,XMMWORD PTR [ecx]", "pcmpeqd xmm0,XMMWORD PTR [edx]",
		"movaps xmm1,XMMWORD PTR [ecx+0x10]", "pcmpeqd xmm1,XMMWORD PTR [edx+0x10]", "pand xmm0,xmm1", "movmskps eax,xmm0",
		"cmp eax,0xf"};
	const u8* const routine = reinterpret_cast<const u8*>(mVUstateCompare);
	const std::vector<std::string> actual = Disassemble(routine, 160);
	ASSERT_GT(actual.size(), 7u);
	// Four 32-byte steps cover offsets 0x20 to 0x9F, each in its own register pair: i = 3 uses
	// XMM6 and XMM7 at 0x80 and 0x90.
	for (int i = 0; i < 4; i++)
	{
		const int even = 2 * i, odd = 2 * i + 1;
		char line[4][64];
		std::snprintf(line[0], 64, "movaps xmm%d,XMMWORD PTR [ecx+0x%x]", even, 32 + 32 * i);
		std::snprintf(line[1], 64, "pcmpeqd xmm%d,XMMWORD PTR [edx+0x%x]", even, 32 + 32 * i);
		std::snprintf(line[2], 64, "movaps xmm%d,XMMWORD PTR [ecx+0x%x]", odd, 48 + 32 * i);
		std::snprintf(line[3], 64, "pcmpeqd xmm%d,XMMWORD PTR [edx+0x%x]", odd, 48 + 32 * i);
		for (const char* text : line)
			expected.push_back(text);
		expected.push_back("pand xmm" + std::to_string(even) + ",xmm" + std::to_string(odd));
	}
	for (const char* text : {"pand xmm0,xmm2", "pand xmm4,xmm6", "pand xmm0,xmm4", "movmskps eax,xmm0", "ret"})
		expected.push_back(text);
	std::vector<std::string> withoutJump = actual;
	// The jump's target depends on where the routine lies, so it is taken out of the fixed list
	// and checked on its own at the end.
	withoutJump.erase(withoutJump.begin() + 7);
	ExpectLines(expected, withoutJump);
	// The page is filled with INT3 past the routine, whose last byte is the RET.
	const u8* const ret = static_cast<const u8*>(std::memchr(routine, 0xCC, REC_CODE_PAGE_SIZE)) - 1;
	EXPECT_EQ("jl " + Hex(ret), actual[7]);
}

// ---------------------------------------------------------------------------------------
// State compare

namespace
{
	// The routine called from generated code with every other register set, so a clobbered one
	// shows: out[0] EAX, then EBX, ECX, EDX, ESI, EDI, EBP, ESP before and after.
	u32 CallCompare(const void* a, const void* b, u32 out[9])
	{
		static EmitterHarness::ExecutablePage page;
		page.Begin();
		auto word = [](const void* address) { return xMem32::FromAddress(reinterpret_cast<uptr>(address)); };
		xForm_MOV.EmitRegImm(ebx, 0x11111111, false);
		xForm_MOV.EmitRegImm(esi, 0x22222222, false);
		xForm_MOV.EmitRegImm(edi, 0x33333333, false);
		xForm_MOV.EmitRegImm(ebp, 0x44444444, false);
		xForm_MOV.EmitRegImm(ecx, static_cast<s32>(reinterpret_cast<uptr>(a)), false);
		xForm_MOV.EmitRegImm(edx, static_cast<s32>(reinterpret_cast<uptr>(b)), false);
		// ESP is stored right before the call and again after it, so a routine that leaves the
		// stack unbalanced shows as two different values.
		xForm_MOV.EmitMemReg(word(&out[7]), esp);
		xForm_CALL.EmitTarget(reinterpret_cast<const void*>(mVUstateCompare));
		const xReg32 regs[] = {eax, ebx, ecx, edx, esi, edi, ebp};
		// MOV to memory changes no register, so all seven are still as the routine left them when
		// their turn comes.
		for (int i = 0; i < 7; i++)
			xForm_MOV.EmitMemReg(word(&out[i]), regs[i]);
		xForm_MOV.EmitMemReg(word(&out[8]), esp);
		page.End();
		page.Call();
		return out[0];
	}
}

TEST_F(MicroVuEngineTest, StateCompareAnswersPerLaneAndKeepsAllButEaxAndXmm)
{
	alignas(16) static MicroVuPipelineState a, b;
	u32 out[9];
	// Neighbouring bytes differ in this pattern, so a load from the wrong offset would compare
	// unequal even though the two records match.
	for (size_t i = 0; i < sizeof(a); i++)
		reinterpret_cast<u8*>(&a)[i] = static_cast<u8>(i * 7 + 1);
	std::memcpy(&b, &a, sizeof(a));
	EXPECT_EQ(0xFu, CallCompare(&a, &b, out));
	EXPECT_EQ(0x11111111u, out[1]);
	EXPECT_EQ(static_cast<u32>(reinterpret_cast<uptr>(&a)), out[2]);
	EXPECT_EQ(static_cast<u32>(reinterpret_cast<uptr>(&b)), out[3]);
	EXPECT_EQ(0x22222222u, out[4]);
	EXPECT_EQ(0x33333333u, out[5]);
	EXPECT_EQ(0x44444444u, out[6]);
	EXPECT_EQ(out[7], out[8]);

	// A difference in any 16-byte piece clears the bit of its 32-bit lane.
	for (int piece = 0; piece < 10; piece++)
		for (int lane = 0; lane < 4; lane++)
		{
			std::memcpy(&b, &a, sizeof(a));
			// Flips the top bit of one lane. Piece 9, lane 3 is byte 159, the last of the record.
			// Pieces 0 and 1 are answered by the early return, the others by the full path, and
			// both must give the same mask: lane 2 gives 0xB.
			reinterpret_cast<u8*>(&b)[piece * 16 + lane * 4 + 3] ^= 0x80;
			EXPECT_EQ(0xFu & ~(1u << lane), CallCompare(&a, &b, out)) << "piece " << piece << " lane " << lane;
		}
}

TEST_F(MicroVuEngineTest, StateCompareAnswersAfterThirtyTwoBytesWhenTheyDiffer)
{
	// The second record ends 32 bytes into a page that cannot be read: only an early answer
	// comes back.
	const size_t pageSize = HostPageSize();
	u8* const pages = static_cast<u8*>(HostMmap(nullptr, 2 * pageSize));
	ASSERT_NE(nullptr, pages);
	HostPageProtect(pages + pageSize, pageSize, PageAccess_None());
	alignas(16) static MicroVuPipelineState a;
	std::memset(&a, 0, sizeof(a));
	// 32 is a multiple of 16, so b keeps the alignment that the compare's memory operands need.
	u8* const b = pages + pageSize - 32;
	std::memset(b, 0, 32);
	// Byte 17 is in the second 16-byte piece, lane 0, so bit 0 is cleared and the answer is 0xE.
	// The early return therefore has to take both pieces into account.
	b[17] = 1;
	u32 out[9];
	EXPECT_EQ(0xEu, CallCompare(&a, b, out));
	// Access is given back before the two pages are unmapped together.
	HostPageProtect(pages + pageSize, pageSize, PageAccess_ReadWrite());
	HostMunmap(pages, 2 * pageSize);
}

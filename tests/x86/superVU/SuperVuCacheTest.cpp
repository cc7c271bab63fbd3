// superVU's code cache and program cache through its providers.
#include "ConsoleCapture.h"
#include "SuperVuTestKit.h"

#include "System/EmuConfig.h"
#include "System/Profiler.h"
#include "Utilities/CoreExceptions.h"
#include "Utilities/HostMemoryMap.h"
#include "ee/R5900.h"

#include <algorithm>

namespace
{
	// Drives allocation, lookup, invalidation and running of superVU through its globals and
	// through the providers vu0 and vu1. svuRecGetProgram builds the program at a pc, or finds it,
	// and enters it in svuEntryProgram and svuCurrentPrograms; overwriting its micro memory moves
	// it to svuRetiredPrograms, from where an identical upload brings it back. Both units share
	// one code cache, so filling it or releasing it concerns both. Tests that need a fresh
	// allocation call svuRecRelease(-1) first and then SuperVUAlloc for each unit.
	const uptr cachePreferred = 0x0F1E0000;
	const uptr cacheSecondChoice = 0x0C2B0000;
	// 256 MB, the limit the whole cache has to stay under, its end included.
	const uptr cacheBound = 0x10000000;

	const ProfilerSource* FindProfilerSource(const wchar_t* name)
	{
		for (const ProfilerSource& source : ProfilerSources())
			if (source.name == name)
				return &source;
		return nullptr;
	}

	// Maps what it can of a range so that the cache cannot go there; unmaps on destruction.
	struct Occupied
	{
		void* block;
		explicit Occupied(uptr at) : block(HostMmap(reinterpret_cast<void*>(at), SVU_CODE_CACHE_SIZE)) {}
		~Occupied() { HostMunmap(block, SVU_CODE_CACHE_SIZE); }
	};

	class SuperVuCacheTest : public SuperVuTest
	{
	protected:
		// A program of `nops` NOP pairs and an end, at pc of the unit.
		void LoadNops(int unit, u32 pc, int nops, s32 marker = 0)
		{
			VuProgram program;
			// The marker changes the program's content but not its length, so versions can differ
			// at one address. With this pair and the two of the end, a program takes (nops + 3) *
			// 8 bytes.
			program.Pair(vuEncode("NOP"), vuEncode("IADDIU", VuOperands().Ft(1).Fs(0).Imm(marker)));
			AppendNops(program, nops);
			AppendEnd(program);
			vuLoadProgram(unit, pc, program);
		}
		// Returns a reference, so tests both set and read registers with it. VPU_STAT is reached
		// through unit 0 whichever unit is meant.
		static u32& Vi(int unit, int reg) { return svuVuRegs(unit).VI[reg].UL[0]; }
	};
}

TEST_F(SuperVuCacheTest, CacheLiesBelow256MbPreferablyAtItsAddress)
{
	// -1 releases both units. The cache has to be gone first, or the allocation would have no
	// address to choose.
	svuRecRelease(-1);
	EXPECT_EQ(nullptr, FindProfilerSource(L"sVU Rec"));
	SuperVUAlloc(0);
	EXPECT_EQ(reinterpret_cast<u8*>(cachePreferred), svuCodeCache);
	const ProfilerSource* source = FindProfilerSource(L"sVU Rec");
	ASSERT_TRUE(source);
	EXPECT_EQ(cachePreferred, source->start);
	EXPECT_EQ(SVU_CODE_CACHE_SIZE, source->size);

	svuRecRelease(-1);
	{
		Occupied preferred(cachePreferred);
		SuperVUAlloc(1);
		EXPECT_NE(reinterpret_cast<u8*>(cachePreferred), svuCodeCache);
		// The end is tested and not just the start, since a cache that began below the limit could
		// still reach across it.
		EXPECT_LE(reinterpret_cast<uptr>(svuCodeCache) + SVU_CODE_CACHE_SIZE, cacheBound);
		EXPECT_TRUE(svuEntryProgram[1] && svuBlockHeaders[1] && svuRetiredPrograms[1]);
		// Released while the preferred range is still occupied; the mapping goes at the end of the
		// scope, and the allocations after it find the range free.
		svuRecRelease(-1);
	}
	SuperVUAlloc(0);
	SuperVUAlloc(1);
}

TEST_F(SuperVuCacheTest, WithNothingBelow256MbAllocationFailsAndAllocatesNoTables)
{
	svuRecRelease(-1);
	{
		Occupied preferred(cachePreferred);
		// Occupying these two addresses is enough to make the allocation fail.
		Occupied second(cacheSecondChoice);
		try
		{
			SuperVUAlloc(0);
			// Reached when no exception came. It is not fatal, so the checks below and the
			// reallocation still run.
			ADD_FAILURE() << "allocation succeeded";
		}
		catch (const Exception::VirtualMemoryMapConflict& error)
		{
			EXPECT_EQ(wxString(L"SuperVU failed to allocate virtual memory below 256MB."), error.diagnosticMsg);
			EXPECT_EQ(wxString(L"Out of Memory (sorta): The SuperVU recompiler was unable to reserve the specific memory "
				L"ranges required, and will not be available for use.  This is not a critical error, since the sVU "
				L"rec is obsolete, and you should use microVU instead anyway. :)"), error.userMsg);
		}
		// A failed allocation must leave nothing half done: no cache, no tables and no profiler
		// entry.
		EXPECT_FALSE(svuCodeCache);
		EXPECT_FALSE(svuEntryProgram[0]);
		EXPECT_EQ(nullptr, FindProfilerSource(L"sVU Rec"));
	}
	SuperVUAlloc(0);
	SuperVUAlloc(1);
}

TEST_F(SuperVuCacheTest, ReleaseOfBothUnitsFreesTablesThenTheCache)
{
	LoadNops(0, 0, 1);
	LoadNops(1, 0, 1);
	// One program is built per unit, so that the lists checked for being empty below had something
	// in them.
	svuRecGetProgram(0, 0);
	svuRecGetProgram(0, 1);
	svuRecRelease(-1);
	for (int unit = 0; unit < 2; unit++)
	{
		EXPECT_FALSE(svuEntryProgram[unit]);
		EXPECT_FALSE(svuBlockHeaders[unit]);
		EXPECT_FALSE(svuRetiredPrograms[unit]);
		EXPECT_TRUE(svuCurrentPrograms[unit].empty());
	}
	EXPECT_FALSE(svuCodeCache);
	EXPECT_FALSE(svuScratch);
	EXPECT_EQ(nullptr, FindProfilerSource(L"sVU Rec"));
	// The range is free again.
	Occupied again(cachePreferred);
	// block is the address the mapping really got, so it equals the request only if the release
	// unmapped the cache.
	EXPECT_EQ(reinterpret_cast<void*>(cachePreferred), again.block);
}

// The providers release their own unit: the cache and the scratch, grown past its first area by
// a large program, stay while the other unit holds them and go with the last.
TEST_F(SuperVuCacheTest, TheLastProviderReleasedFreesTheCacheAndTheScratch)
{
	// One cell more than the first area holds, counting four bytes a cell, which forces the
	// scratch to grow before the releases are tried.
	svuRecReserveCells(SVU_SCRATCH_SIZE / 4 + 1);
	vu0.Release();
	// VU1 still holds the shared memory, so releasing VU0 may take away VU0's tables only.
	EXPECT_TRUE(svuCodeCache);
	EXPECT_TRUE(svuScratch);
	EXPECT_FALSE(svuEntryProgram[0]);
	vu1.Release();
	EXPECT_FALSE(svuCodeCache);
	EXPECT_FALSE(svuScratch);
	EXPECT_FALSE(svuEntryProgram[1]);
	EXPECT_EQ(nullptr, FindProfilerSource(L"sVU Rec"));
}

TEST_F(SuperVuCacheTest, InvalidateOfSizeZeroRetiresOnlyARangeAroundTheAddress)
{
	// One block [0, 32): the first pair, a NOP, the E pair and its delay slot.
	struct Case
	{
		// With size zero the address has to lie strictly inside the block: 8 and 24 do, while 0 is
		// its start and 32 its exclusive end.
		u32 address;
		bool retired;
	} cases[] = {{0, false}, {8, true}, {24, true}, {32, false}};
	for (const Case& c : cases)
	{
		vu1.Reset();
		LoadNops(1, 0, 1);
		u8* code = svuRecGetProgram(0, 1);
		ASSERT_TRUE(code);
		ASSERT_EQ(1u, svuCurrentPrograms[1].size());
		// LoadNops with one NOP gives four pairs, 4 * 8 = 32 bytes.
		EXPECT_EQ(32, svuCurrentPrograms[1].front()->ranges[0].size);
		vu1.Invalidate(c.address, 0);
		EXPECT_EQ(c.retired, svuEntryProgram[1][0] == nullptr) << c.address;
		// The retired list is found by the program's start, slot 0, and not by the address that
		// was invalidated.
		EXPECT_EQ(c.retired ? 1u : 0u, svuRetiredPrograms[1][0].size()) << c.address;
	}
}

TEST_F(SuperVuCacheTest, AProgramUploadedAgainUnchangedIsRevivedWithoutARebuild)
{
	LoadNops(1, 0x100, 2, 5);
	u8* code = svuRecGetProgram(0x100, 1);
	SuperVUProgram* built = svuEntryProgram[1][0x100 / 8];
	// Where the next build would go; if it has not moved later on, no code was emitted.
	u8* const writePos = svuCodeWritePos;

	// This version is loaded but never looked up, so it is never built and leaves no retired
	// program of its own.
	LoadNops(1, 0x100, 2, 6);  // through the EE map: the program is retired
	EXPECT_EQ(nullptr, svuEntryProgram[1][0x100 / 8]);
	ASSERT_EQ(1u, svuRetiredPrograms[1][0x100 / 8].size());
	EXPECT_TRUE(svuCurrentPrograms[1].empty());

	LoadNops(1, 0x100, 2, 5);
	// The same entry point comes back because the uploaded words match those the retired program
	// was built from.
	EXPECT_EQ(code, svuRecGetProgram(0x100, 1));
	EXPECT_EQ(writePos, svuCodeWritePos);
	EXPECT_EQ(built, svuEntryProgram[1][0x100 / 8]);
	EXPECT_TRUE(svuRetiredPrograms[1][0x100 / 8].empty());
	ASSERT_EQ(1u, svuCurrentPrograms[1].size());
	EXPECT_EQ(built, svuCurrentPrograms[1].front());
}

TEST_F(SuperVuCacheTest, TheThirtyFirstRetiredProgramOfASlotDestroysTheOldest)
{
	std::vector<SuperVUProgram*> built;
	// Versions 0 to 31 are 32 programs. Each upload retires the one before it, so 31 are retired
	// in turn while the last stays current; with 30 kept, version 0 has to go.
	for (int version = 0; version <= 31; version++)
	{
		LoadNops(0, 0x40, 0, version);
		svuRecGetProgram(0x40, 0);
		built.push_back(svuEntryProgram[0][0x40 / 8]);
	}
	// Versions 0-30 were retired by the next upload; the first of them is gone.
	const std::deque<SuperVUProgram*>& retired = svuRetiredPrograms[0][0x40 / 8];
	ASSERT_EQ(30u, retired.size());
	EXPECT_EQ(built[1], retired.front());
	EXPECT_EQ(built[30], retired.back());
	// built[0] points to a destroyed program by now, so it may be compared as an address but not
	// followed.
	EXPECT_EQ(retired.end(), std::find(retired.begin(), retired.end(), built[0]));
}

// A program looping on itself: each Run is one invocation that stops at the Run's budget,
// resumable at the loop's pc, on both units.
TEST_F(SuperVuCacheTest, EachRunIsOneInvocationThatStopsAtItsBudget)
{
	for (int unit = 0; unit < 2; unit++)
	{
		SCOPED_TRACE(unit);
		VuProgram loop;
		// B at 0x20 goes to 0x20 + 8 - 8 = 0x20, itself, with the pair at 0x28 as its delay slot.
		loop.Pair(vuEncode("NOP"), vuEncode("B", VuOperands().Imm(-1))).Pair(vuEncode("NOP"), VU_LOWER_NOP);
		vuLoadProgram(unit, 0x20, loop);
		VuRegisters& regs = svuVuRegs(unit);
		VuCpuProvider& provider = unit ? static_cast<VuCpuProvider&>(vu1) : vu0;
		// VPU_STAT marks a running VU0 in bit 0 and a running VU1 in bit 8.
		const u32 running = unit ? 0x100 : 0x001;
		Vi(unit, VU_REG_TPC) = 0x20;
		Vi(0, VU_REG_VPU_STAT) = running;
		const u32 before = regs.cycle;

		provider.Run(500);
		EXPECT_EQ(500u, unit ? svuVu1RunCycles : svuVu0RunCycles);
		// The budget is tested between passes of the loop, so a run may overshoot by a few cycles;
		// a second invocation would add another 500. The unsigned difference stays right if the
		// counter wraps.
		EXPECT_GE(regs.cycle - before, 500u);
		EXPECT_LT(regs.cycle - before, 510u) << "one invocation";
		EXPECT_EQ(running, Vi(0, VU_REG_VPU_STAT)) << "still running";
		EXPECT_EQ(0x20u, Vi(unit, VU_REG_TPC));
		EXPECT_EQ(0u, svuTotalCycles) << "outside a run";

		const u32 stopped = regs.cycle;
		// With the running bit clear, Run must return before it touches the cycle count.
		Vi(0, VU_REG_VPU_STAT) = 0;
		provider.Run(500);
		EXPECT_EQ(stopped, regs.cycle) << "a stopped unit does not run";
	}
}

TEST_F(SuperVuCacheTest, CleanupChargesTheEeAtMost3000CyclesTimesTheSteal)
{
	const u32 savedSpeedhacks = emuConfig.speedhacks.bits;
	const u8 savedSteal = emuConfig.speedhacks.VUCycleSteal;
	emuConfig.speedhacks.VUCycleSteal = 2;
	struct Case
	{
		u32 total;
		u32 charged;
	} cases[] = {{0, 0}, {2999, 5998}, {3000, 6000}, {5000, 6000}};
	for (const Case& c : cases)
	{
		const u32 ee = eeRegs.cycle, vu = vu1Regs.cycle;
		svuTotalCycles = c.total;
		// -1 means that no Q or P result is waiting, so these cases test the cycle counts alone.
		svuQPending = svuPPending = -1;
		svuRecCleanupProgram(0, 1);
		EXPECT_EQ(ee + c.charged, eeRegs.cycle) << c.total;
		EXPECT_EQ(vu + c.total, vu1Regs.cycle) << c.total;
		// Cleanup also leaves the current register record set to the unit it was called for.
		EXPECT_EQ(&vu1Regs, superVuCurrentRegs);
	}
	// A Q result still waiting is committed.
	vu0Regs.pendingQ.UL[0] = 0x40400000;
	// VI[22] is Q as programs see it; it is cleared so that the commit from pendingQ shows.
	vu0Regs.VI[22].UL[0] = 0;
	svuQPending = 1;
	svuTotalCycles = 0;
	svuRecCleanupProgram(0, 0);
	EXPECT_EQ(0x40400000u, vu0Regs.VI[22].UL[0]);
	emuConfig.speedhacks.VUCycleSteal = savedSteal;
	emuConfig.speedhacks.bits = savedSpeedhacks;
}

TEST_F(SuperVuCacheTest, ANearlyFullCacheEmptiesBothUnitsBeforeTheNextBuild)
{
	LoadNops(0, 0, 1);
	LoadNops(1, 0, 1);
	LoadNops(1, 0x80, 1);
	svuRecGetProgram(0, 0);
	svuRecGetProgram(0, 1);
	// Stands in for a cache filled by many builds. The program at 0x80 has not been built yet, so
	// its lookup needs room.
	svuCodeWritePos = svuCodeCache + SVU_CACHE_FULL_MARK;

	u8* code = svuRecGetProgram(0x80, 1);
	EXPECT_EQ(svuCodeCache, code) << "built into the emptied cache";
	// VU0's programs go as well, although VU1 asked, because their code lay in the same cache.
	EXPECT_TRUE(svuCurrentPrograms[0].empty());
	EXPECT_EQ(nullptr, svuEntryProgram[0][0]);
	EXPECT_EQ(nullptr, svuEntryProgram[1][0]);
	ASSERT_EQ(1u, svuCurrentPrograms[1].size());
	EXPECT_EQ(0x80, svuCurrentPrograms[1].front()->startPc);
}

TEST_F(SuperVuCacheTest, ANearlyFullCacheUnderARunningProgramEndsTheRunAtTheWantedPc)
{
	LoadNops(0, 0, 1);
	LoadNops(1, 0x80, 1);
	svuRecGetProgram(0, 0);
	svuCodeWritePos = svuCodeCache + SVU_CACHE_FULL_MARK + 0x100;
	// A nonzero count marks a run in progress. Code that is still running cannot have a new
	// program built over it, so here the lookup must not build as it did in the test before.
	svuTotalCycles = 12;  // the lookup comes from generated code

	// The caller jumps to whatever address it gets, so returning the exit routine ends the run.
	EXPECT_EQ(reinterpret_cast<u8*>(&svuRecEndProgram), svuRecGetProgram(0x80, 1));
	// The wanted pc is kept in TPC, from where the next Run can take it up and build the program.
	EXPECT_EQ(0x80u, Vi(1, VU_REG_TPC));
	EXPECT_EQ(svuCodeCache, svuCodeWritePos);
	EXPECT_TRUE(svuCurrentPrograms[0].empty());
	EXPECT_TRUE(svuCurrentPrograms[1].empty());
	EXPECT_EQ(nullptr, svuEntryProgram[1][0x80 / 8]);
}

// The tables are zeroed when allocated: a Run before any Reset finds no stale program.
TEST_F(SuperVuCacheTest, RunStraightAfterAllocateBuildsTheProgram)
{
	svuRecRelease(-1);
	// No Reset follows, so the tables are as the allocation left them.
	SuperVUAlloc(1);
	LoadNops(1, 0, 1);
	Vi(0, VU_REG_VPU_STAT) = 0x100;
	Vi(1, VU_REG_TPC) = 0;
	// Even with a budget of zero the short program runs to its end, as the cleared VPU_STAT shows.
	vu1.Run(0);
	EXPECT_EQ(0u, Vi(0, VU_REG_VPU_STAT));
	ASSERT_EQ(1u, svuCurrentPrograms[1].size());
	SuperVUAlloc(0);
}

// CTC2 may leave any 16 bits in TPC: a run starts at the pair that holds it.
TEST_F(SuperVuCacheTest, AnUnalignedTpcRunsFromItsPair)
{
	struct Case
	{
		int unit;
		u32 tpc;
		u32 pair;
	} cases[] = {{1, 0x3FFC, 0x3FF8}, {0, 0x0FFF, 0x0FF8}, {1, 0x0123, 0x0120}};
	ConsoleCapture console;
	for (const Case& c : cases)
	{
		VuProgram program;
		program.Pair(vuEncode("NOP"), VU_LOWER_NOP, VU_E_BIT);
		vuLoadProgram(c.unit, c.pair, program);
		Vi(c.unit, VU_REG_TPC) = c.tpc;
		Vi(0, VU_REG_VPU_STAT) = c.unit ? 0x100 : 0x001;
		(c.unit ? static_cast<VuCpuProvider&>(vu1) : vu0).Run(100);
		ASSERT_EQ(1u, svuCurrentPrograms[c.unit].size()) << std::hex << c.tpc;
		EXPECT_EQ(static_cast<s32>(c.pair), svuCurrentPrograms[c.unit].back()->startPc) << std::hex << c.tpc;
		EXPECT_EQ(0u, Vi(0, VU_REG_VPU_STAT)) << "ran to its end";
		const SuperVUProgramRange& range = svuCurrentPrograms[c.unit].back()->ranges.at(0);
		// The recorded range must stop at the end of micro memory and not take in the delay slot
		// beyond it.
		EXPECT_LE(range.start + range.size, svuMemSize(c.unit));
		// Unit 1 appears twice. Without the reset its program at 0x3FF8 would still be listed in
		// the third case, and the count of one would fail.
		svuRecReset(c.unit);
	}
}

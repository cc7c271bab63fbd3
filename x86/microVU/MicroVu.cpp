// The two microVU providers and the life of each unit's instance: the reservation guard, the
// code cache with its growth, resets, invalidation and the run entry. The dispatchers are in
// MicroVuDispatch.cpp, the program cache in MicroVuProgram.cpp.
#include "MicroVu.h"
#include "MicroVuRegAlloc.h"

#include "System/Profiler.h"
#include "Utilities/Console.h"
#include "Utilities/CoreExceptions.h"
#include "vu/VuRegisters.h"

#include <atomic>
#include <cstring>
#include <new>
#include <wx/intl.h>

// Sets up, runs, resets and tears down one instance record per vector unit. Allocate fills the
// record, builds the dispatcher page and gets the cache through mVUcacheReset, whose every
// successful path ends in mVUresetInstance. Run enters generated code through entryDispatcher,
// while Invalidate only forgets the shortcuts to programs and keeps the programs. Providers of one
// unit share the record, and the guard decides which call sets it up and which one closes it.
MicroVuInstance mVUinstance0;
MicroVuInstance mVUinstance1;

u8* (*mVUcacheAlloc)(u32 size, uptr preferred, const char* name) = recAllocCodeCache;

namespace
{
	// Whether the unit's instance is set up; providers of one unit share it, the guard owns it.
	std::atomic<int> mVUguards[2];

	struct MicroVuUnitConstants
	{
		u32 memSize;
		// Must be a power of two, because Allocate derives progWordMask from it: 1024 gives 0x3FF.
		u32 progWords;
		u32 preferredCache;
		u32 growthStep;
		u32 sizeLimit;
		const char* profilerName;
	};
	const MicroVuUnitConstants mVUunits[2] = {
		{0x1000, 1024, 7 * MicroVuMB, 10 * MicroVuMB, 50 * MicroVuMB, "mVU0 Rec"},
		{0x4000, 4096, 17 * MicroVuMB, 15 * MicroVuMB, 100 * MicroVuMB, "mVU1 Rec"},
	};

	const MicroVuUnitConstants& unitOf(const MicroVuInstance& mvu)
	{
		return mVUunits[mvu.index];
	}

	// The list object itself survives, so a reset can refill the same programLists slots; only
	// mVUcacheClose deletes the lists.
	void mVUdeleteProgramsOf(MicroVuProgramList& list)
	{
		for (MicroVuProgram* program : list)
			mVUdeleteProgram(program);
		list.clear();
	}
}

VuRegisters& mVUregs(const MicroVuInstance& mvu)
{
	return mvu.index ? vu1Regs : vu0Regs;
}

u32 mVUcacheGrowthStep(const MicroVuInstance& mvu)
{
	return unitOf(mvu).growthStep;
}

// ---------------------------------------------------------------------------------------
// Providers

MicroVuProvider::MicroVuProvider(int index)
{
	vuIndex = index;
}

MicroVuProvider::~MicroVuProvider()
{
	Release();
}

void MicroVuProvider::Allocate()
{
	// The count never passes 1: a repeated Allocate on one provider does nothing and needs no
	// second Release.
	if (reservationCount != 0)
		return;
	reservationCount = 1;
	if (mVUguards[vuIndex].exchange(1) == 1)
		return;

	const wxString diagnostic = wxString::Format(L"microVU%d recompiler init failed: %%s is not available.", vuIndex);
	recRequireSimdFeatures(diagnostic.wc_str(),
		wxGetTranslation(L"%s Extensions not found.  microVU requires a host CPU with MMX, SSE, and SSE2 extensions.")
			.wc_str());

	MicroVuInstance& mvu = mVUinstance(vuIndex);
	const MicroVuUnitConstants& unit = mVUunits[vuIndex];
	// Depends on the field order in MicroVuInstance: the range stops short of allocator, whose old
	// pointer is still needed for the delete below.
	std::memset(reinterpret_cast<u8*>(&mvu) + offsetof(MicroVuInstance, programLists), 0,
		offsetof(MicroVuInstance, allocator) - offsetof(MicroVuInstance, programLists));
	mvu.index = vuIndex;
	mvu.cop2Mode = 0;
	mvu.dataMemSize = unit.memSize;
	mvu.microMemSize = unit.memSize;
	mvu.progWords = unit.progWords;
	mvu.progWordMask = unit.progWords - 1;
	mvu.cacheSize = unit.preferredCache;
	mvu.cache = nullptr;
	mvu.dispatcherPage = nullptr;
	mvu.compileDepth = 0;
	delete mvu.allocator;
	mvu.allocator = new MicroVuXmmAllocator(vuIndex);
	// One list per possible start pair: 512 for VU0 and 2048 for VU1. The remaining slots stay
	// null.
	for (u32 i = 0; i < mvu.progWords / 2; i++)
	{
		mvu.programLists[i] = new (std::nothrow) MicroVuProgramList;
		if (!mvu.programLists[i])
			throw Exception::OutOfMemory(wxString::Format(L"microVU%d program lists", vuIndex));
	}
	// The dispatchers and the compare routine are built once here: resets and cache growths
	// run from inside the exit dispatcher and must not rewrite the page they return into.
	mVUbuildDispatchPage(mvu);
	// The first cache is the preferred size plus the margin, 7 + 3 = 10 MB for VU0. With no older
	// cache to fall back on, a failed allocation throws out of Allocate.
	mVUcacheReset(mvu, mvu.cacheSize + MicroVuCacheMargin);
}

void MicroVuProvider::Release()
{
	if (reservationCount < 1)
		return;
	reservationCount--;
	// The first release closes the instance for every provider of the unit; a later one finds the
	// guard at 0 and leaves it alone.
	if (mVUguards[vuIndex].exchange(0) == 1)
		mVUcacheClose(mVUinstance(vuIndex));
}

void MicroVuProvider::Reset()
{
	if (reservationCount == 0)
		return;
	mVUresetInstance(mVUinstance(vuIndex));
}

void MicroVuProvider::Run(u32 cycles)
{
	// Both units' running bits are in VU0's register: bit 0 for VU0, bit 8 for VU1.
	const u32 vpuStat = vu0Regs.VI[VU_REG_VPU_STAT].UL[0];
	MicroVuInstance& mvu = mVUinstance(vuIndex);
	if (vuIndex == 0)
	{
		if (!(vpuStat & 1))
			return;
	}
	else
	{
		if (!(vpuStat & 0x100))
			return;
		// VU1 ignores the caller's budget and gets this fixed one.
		cycles = 3000000;
	}
	// Another provider of the unit may have released the shared instance.
	if (!mvu.cache)
		return;
	reinterpret_cast<MicroVuEntry>(mvu.entryDispatcher)(mVUregs(mvu).VI[VU_REG_TPC].UL[0], cycles);
	// An error kept by a call-out is thrown only here, after the generated code's frame has been
	// left.
	recRethrowCallOutError();
}

// Address and size are ignored, so any write drops the quick references of the whole unit. If
// cleared is already 1, an earlier call or a reset has done this work.
void MicroVuProvider::Invalidate(u32, u32)
{
	MicroVuInstance& mvu = mVUinstance(vuIndex);
	if (mvu.cleared == 1)
		return;
	std::memset(&mvu.lastState, 0, sizeof(mvu.lastState));
	mvu.cleared = 1;
	std::memset(mvu.quickRefs, 0, sizeof(mvu.quickRefs));
}

// ---------------------------------------------------------------------------------------
// Code cache

void mVUcacheReset(MicroVuInstance& mvu, u32 size)
{
	const MicroVuUnitConstants& unit = unitOf(mvu);
	// A request at or above the limit is first cut to it, and once the cache has that size it only
	// resets. VU0 at 40 MB asking for 60 gets 50; its next request just empties the cache.
	if (size >= unit.sizeLimit)
	{
		if (mvu.cacheSize == unit.sizeLimit)
		{
			ConsoleWriteLineColored(MainConsole, 4, "microVU%d: Cannot grow cache, size limit reached! [%dmb].  Resetting rec.",
				mvu.index, mvu.cacheSize >> 20);
			mVUresetInstance(mvu);
			return;
		}
		size = unit.sizeLimit;
	}
	if (mvu.cache)
		ConsoleWriteLineColored(MainConsole, 1, "microVU%d: Attempting to resize Cache [%dmb]", mvu.index, size >> 20);

	// The new buffer is obtained before the old one is freed, so a failure leaves a working cache
	// that only needs a reset.
	u8* grown = nullptr;
	try
	{
		grown = mVUcacheAlloc(size, 0, mvu.index ? "Micro VU1 recompiled code cache" : "Micro VU0 recompiled code cache");
	}
	catch (const Exception::OutOfMemory&)
	{
	}
	// Reached with null both when the allocator returns null and when it throws OutOfMemory.
	if (!grown)
	{
		if (!mvu.cache)
			throw Exception::OutOfMemory(wxString::Format(L"Micro VU%d recompiled code cache", mvu.index));
		ConsoleError(MainConsole, "microVU%d Error - Cache Resize Failed...", mvu.index);
		mVUresetInstance(mvu);
		return;
	}
	if (mvu.cache)
	{
		recFreeCodeCache(mvu.cache, mvu.cacheSize);
		ProfilerTerminateSource(unit.profilerName);
	}
	mvu.cache = grown;
	mvu.cacheSize = size;
	ProfilerRegisterSource(unit.profilerName, mvu.cache, mvu.cacheSize);
	// Emit pointers and compiled blocks still refer to the freed buffer, so everything is rewound
	// before more code is emitted or run.
	mVUresetInstance(mvu);
}

void mVUcacheClose(MicroVuInstance& mvu)
{
	mvu.dispatcherPage = nullptr;
	if (mvu.cache)
	{
		recFreeCodeCache(mvu.cache, mvu.cacheSize);
		ProfilerTerminateSource(unitOf(mvu).profilerName);
		mvu.cache = nullptr;
	}
	// Taken by reference so that the null written below lands in the record, where
	// mVUresetInstance tests for it.
	for (MicroVuProgramList*& list : mvu.programLists)
	{
		if (!list)
			continue;
		mVUdeleteProgramsOf(*list);
		delete list;
		list = nullptr;
	}
	std::memset(mvu.quickRefs, 0, sizeof(mvu.quickRefs));
	mvu.curProgram = nullptr;
	mvu.programCount = 0;
	mvu.emitPos = mvu.cacheStart = mvu.cacheLimit = nullptr;
	delete mvu.allocator;
	mvu.allocator = nullptr;
}

void mVUresetInstance(MicroVuInstance& mvu)
{
	std::memset(&mvu.lastState, 0, sizeof(mvu.lastState));
	mvu.cleared = 1;
	mvu.isSame = -1;
	mvu.curProgram = nullptr;
	mvu.programCount = 0;
	mvu.emitPos = mvu.cacheStart = mvu.cache;
	// Leaves the margin free behind the limit: a 10 MB cache has its limit at 7 MB. Cache and
	// lists may be null here, when a provider resets after another has closed the instance.
	mvu.cacheLimit = mvu.cache ? mvu.cache + mvu.cacheSize - MicroVuCacheMargin : nullptr;
	for (u32 i = 0; i < mvu.progWords / 2; i++)
		if (mvu.programLists[i])
			mVUdeleteProgramsOf(*mvu.programLists[i]);
	// The quick references point into the programs just deleted.
	std::memset(mvu.quickRefs, 0, sizeof(mvu.quickRefs));
}

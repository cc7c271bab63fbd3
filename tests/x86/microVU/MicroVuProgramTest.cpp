// The microVU program cache through the stand-in block compiler: programs reused while their
// compiled stretches hold, quick references and Invalidate, the range bookkeeping, blocks per
// entry state; and the guest's reach: any TPC runs from its pair of micro memory, endless
// distinct uploads keep the store bounded, and resets never touch the dispatcher page.
#include "MicroVuUnits.h"

#include "ConsoleCapture.h"

#include "System/CoreThread.h"
#include "Utilities/Console.h"
#include "Utilities/CoreExceptions.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <malloc.h>
#include <string>
#include <vector>
#include <xmmintrin.h>

// Found by the vector comparisons through argument lookup, so beside the record's own namespace.
static bool operator==(const MicroVuRange& a, const MicroVuRange& b)
{
	return a.start == b.start && a.end == b.end;
}

namespace
{
	// Every second pair (from 0) has the E bit, so a block from an even pair is that pair and
	// its delay slot, from an odd one three pairs.
	class MicroVuProgramTest : public MicroVuUnits
	{
	protected:
		void SetUp() override
		{
			MicroVuUnits::SetUp();
			for (int unit = 0; unit < 2; unit++)
			{
				u32* words = reinterpret_cast<u32*>(Regs(unit).microMem);
				for (u32 i = 0; i < Mvu(unit).progWords; i += 2)
				{
					words[i] = MicroVuLowerNop;
					words[i + 1] = MicroVuUpperNop | (i % 4 == 0 ? VU_E_BIT : 0);
				}
			}
		}
		static std::vector<MicroVuRange> Ranges(const MicroVuProgram& program)
		{
			return std::vector<MicroVuRange>(program.ranges->begin(), program.ranges->end());
		}
		static std::vector<MicroVuProgram*> ListAt(int unit, u32 pc)
		{
			const MicroVuProgramList& list = *Mvu(unit).programLists[pc / 8];
			return std::vector<MicroVuProgram*>(list.begin(), list.end());
		}
	};

	std::string Show(const std::vector<MicroVuRange>& ranges)
	{
		std::string text;
		for (const MicroVuRange& r : ranges)
			text += "{" + std::to_string(r.start) + "," + std::to_string(r.end) + "} ";
		return text;
	}
}

TEST_F(MicroVuProgramTest, ProgramIsReusedWhileItsRangesHoldTheSameWords)
{
	for (int unit = 0; unit < 2; unit++)
	{
		SCOPED_TRACE(unit);
		MicroVuInstance& mvu = Mvu(unit);
		LoadPair(unit, 0x40, 0x8000033c, 0x000002ff | VU_E_BIT);
		RunAt(unit, 0x40);
		ASSERT_EQ(1, mvu.programCount);
		MicroVuProgram* const first = mvu.curProgram;
		EXPECT_EQ(std::vector<MicroVuRange>({{0x40, 0x48}}), Ranges(*first));
		EXPECT_EQ(8u, first->startPos);

		// Another upload that differs only outside the compiled pair: the same program.
		LoadPair(unit, 0x100, 0x12345678, 0x9abcdef0);
		EXPECT_EQ(nullptr, mvu.quickRefs[8].program) << "the write went through Invalidate";
		RunAt(unit, 0x40);
		EXPECT_EQ(1, mvu.programCount);
		EXPECT_EQ(first, mvu.curProgram);

		// A change inside it: a new program in front of the old one.
		LoadPair(unit, 0x40, 0x8000033d, 0x000002ff | VU_E_BIT);
		RunAt(unit, 0x40);
		EXPECT_EQ(2, mvu.programCount);
		EXPECT_NE(first, mvu.curProgram);
		EXPECT_EQ(std::vector<MicroVuProgram*>({mvu.curProgram, first}), ListAt(unit, 0x40));

		// The first words again: the old program is found by comparison and moved to the front.
		MicroVuProgram* const second = mvu.curProgram;
		LoadPair(unit, 0x40, 0x8000033c, 0x000002ff | VU_E_BIT);
		RunAt(unit, 0x40);
		EXPECT_EQ(2, mvu.programCount);
		EXPECT_EQ(first, mvu.curProgram);
		EXPECT_EQ(-1, mvu.isSame);
		EXPECT_EQ(std::vector<MicroVuProgram*>({first, second}), ListAt(unit, 0x40));
	}
}

TEST_F(MicroVuProgramTest, InvalidateClearsTheQuickReferencesOnceUntilTheNextSearch)
{
	MicroVuInstance& mvu = Mvu(1);
	RunAt(1, 0x18);
	ASSERT_NE(nullptr, mvu.quickRefs[3].program);
	EXPECT_EQ(0, mvu.cleared);
	mvu.lastState.q = 5;

	vu1.Invalidate(0, 8);
	EXPECT_EQ(1, mvu.cleared);
	EXPECT_EQ(nullptr, mvu.quickRefs[3].program);
	EXPECT_EQ(0, mvu.lastState.q);

	// While cleared is set a second Invalidate returns at once.
	mvu.quickRefs[3].program = mvu.curProgram;
	mvu.lastState.q = 5;
	vu1.Invalidate(0, 8);
	EXPECT_EQ(mvu.curProgram, mvu.quickRefs[3].program);
	EXPECT_EQ(5, mvu.lastState.q);
	mvu.quickRefs[3] = {};
	mvu.lastState.q = 0;

	// The next run compares ranges again and finds the same program.
	MicroVuProgram* const program = mvu.curProgram;
	RunAt(1, 0x18);
	EXPECT_EQ(0, mvu.cleared);
	EXPECT_EQ(program, mvu.curProgram);
	EXPECT_EQ(1, mvu.programCount);
}

TEST_F(MicroVuProgramTest, RangesOpenInsideOnAndAcrossRecordedStretches)
{
	const struct
	{
		const char* name;
		std::vector<MicroVuRange> recorded;
		u32 start, end;
		std::vector<MicroVuRange> afterStart, afterEnd;
	} cases[] = {
		{"inside a multi-pair range", {{0x10, 0x40}}, 0x20, 0x30, {{0x10, 0x40}}, {{0x10, 0x40}}},
		{"on a single-pair range", {{0x50, 0x50}}, 0x50, 0x58, {{0x50, -1}, {0x50, 0x50}}, {{0x50, 0x58}}},
		{"apart from every range", {{0x50, 0x50}}, 0x80, 0x90, {{0x80, -1}, {0x50, 0x50}}, {{0x80, 0x90}, {0x50, 0x50}}},
		{"over two ranges", {{0x20, 0x30}, {0x40, 0x50}}, 0x18, 0x48, {{0x18, -1}, {0x20, 0x30}, {0x40, 0x50}},
			{{0x18, 0x48}, {0x18, 0x50}}},
		{"wrapping past the end", {}, 0x3FF0, 0x10, {{0x3FF0, -1}}, {{0, 0x10}, {0x3FF0, 0x3FF8}}},
		{"masked to micro memory", {}, 0x7FF3, 0x4007, {{0x3FF0, -1}}, {{0, 0}, {0x3FF0, 0x3FF8}}},
	};
	MicroVuInstance& mvu = Mvu(1);
	RunAt(1, 0);
	MicroVuProgram& program = *mvu.curProgram;
	for (const auto& c : cases)
	{
		program.ranges->assign(c.recorded.begin(), c.recorded.end());
		mvu.isSame = 1;
		mVUrangeUpdate(mvu, c.start, true);
		EXPECT_EQ(c.afterStart, Ranges(program)) << c.name << ": " << Show(Ranges(program));
		mVUrangeUpdate(mvu, c.end, false);
		EXPECT_EQ(c.afterEnd, Ranges(program)) << c.name << ": " << Show(Ranges(program));
	}
}

TEST_F(MicroVuProgramTest, RecordingARangeRefreshesASnapshotTakenFromTheCache)
{
	MicroVuInstance& mvu = Mvu(0);
	RunAt(0, 0);
	MicroVuProgram& program = *mvu.curProgram;
	// Found again after a write elsewhere: the snapshot still holds the old word there.
	LoadPair(0, 0x200, 0xCAFEF00D);
	RunAt(0, 0);
	EXPECT_EQ(-1, mvu.isSame);
	EXPECT_EQ(MicroVuLowerNop, program.data[0x200 / 4]);
	mVUrangeUpdate(mvu, 0x80, true);
	EXPECT_EQ(1, mvu.isSame);
	EXPECT_EQ(0xCAFEF00Du, program.data[0x200 / 4]);
}

TEST_F(MicroVuProgramTest, TwoEntryStatesGiveTwoBlocksInOneList)
{
	for (int unit = 0; unit < 2; unit++)
	{
		SCOPED_TRACE(unit);
		MicroVuInstance& mvu = Mvu(unit);
		RunAt(unit, 0x28);
		const MicroVuBlockList& list = *mvu.curProgram->blockLists[5];
		ASSERT_EQ(1, list.count);
		u8* const plain = list.first->hostCode;

		// Another quick key (bytes 4-11): a second block.
		mvu.lastState.q = 3;
		RunAt(unit, 0x28);
		ASSERT_EQ(2, list.count);
		u8* const withQ = list.last->hostCode;
		EXPECT_NE(plain, withQ);
		EXPECT_EQ(list.last, list.first->next);

		// Each state finds its own block again.
		mvu.lastState.q = 0;
		RunAt(unit, 0x28);
		mvu.lastState.q = 3;
		RunAt(unit, 0x28);
		EXPECT_EQ(2, list.count);

		// Past the quick key only the full compare tells: asked for when byte 4 is set.
		mvu.lastState.q = 0;
		mvu.lastState.vfStall[9][2] = 4;
		RunAt(unit, 0x28);
		EXPECT_EQ(2, list.count) << "the quick key matches the plain block";
		mvu.lastState.needExactMatch = 1;
		RunAt(unit, 0x28);
		EXPECT_EQ(3, list.count);
		RunAt(unit, 0x28);
		EXPECT_EQ(3, list.count);
		// The program's end cleared the state the next run starts from.
		mvu.lastState.needExactMatch = 1;
		EXPECT_EQ(list.last->hostCode, mVUrunEntry(mvu, 0x28, 1));
		mvu.lastState = MicroVuPipelineState();
		EXPECT_EQ(plain, mVUrunEntry(mvu, 0x28, 1));
	}
}

TEST_F(MicroVuProgramTest, BlockInsertReturnsTheMatchingBlockOrAppendsACopy)
{
	MicroVuBlockList list;
	MicroVuBlock a = {};
	a.hostCode = reinterpret_cast<u8*>(0x1000);
	MicroVuBlock* const first = list.Insert(a);
	EXPECT_EQ(first, list.Insert(a));
	EXPECT_EQ(1, list.count);
	MicroVuBlock b = a;
	b.entryState.flagInfo = 2;
	b.hostCode = reinterpret_cast<u8*>(0x2000);
	MicroVuBlock* const second = list.Insert(b);
	EXPECT_NE(first, second);
	EXPECT_EQ(2, list.count);
	EXPECT_EQ(second, list.last);
	EXPECT_EQ(reinterpret_cast<u8*>(0x2000), second->hostCode);
	EXPECT_EQ(0u, reinterpret_cast<uptr>(second) & 15);
}

// ---------------------------------------------------------------------------------------
// Guest input

TEST_F(MicroVuProgramTest, AnyTpcRunsFromItsPairOfMicroMemory)
{
	const u32 tpcs[] = {0x3FFC, 0xFFFF, 0x3FFF8, 0xFFFFFFFF};
	for (int unit = 0; unit < 2; unit++)
		for (u32 tpc : tpcs)
		{
			SCOPED_TRACE(testing::Message() << "unit " << unit << " TPC 0x" << std::hex << tpc);
			MicroVuInstance& mvu = Mvu(unit);
			vu0.Reset();
			vu1.Reset();
			const u32 pair = tpc & (unit ? 0x3FF8 : 0xFF8);
			RunAt(unit, tpc);
			// The last pair has no E bit: the block wraps to the E-bit pair 0 and its delay slot.
			EXPECT_EQ(0x10u, Regs(unit).VI[VU_REG_TPC].UL[0]);
			EXPECT_EQ(0u, VpuStat() & RunningBit(unit));
			ASSERT_NE(nullptr, mvu.curProgram);
			EXPECT_EQ(std::vector<MicroVuRange>({{0, 8}, {static_cast<s32>(pair), static_cast<s32>(pair)}}),
				Ranges(*mvu.curProgram));
			EXPECT_EQ(pair / 8, mvu.curProgram->startPos);
			EXPECT_EQ(mvu.curProgram, mvu.quickRefs[pair / 8].program);
			for (u32 p = mvu.progWords / 2; p < 2048; p++)
			{
				EXPECT_EQ(nullptr, mvu.quickRefs[p].program) << p;
				EXPECT_EQ(nullptr, mvu.programLists[p]) << p;
			}
			// The same TPC again runs the cached block.
			RunAt(unit, tpc);
			EXPECT_EQ(1, mvu.programCount);
			EXPECT_EQ(1, mvu.curProgram->blockLists[pair / 8]->count);
		}
}

TEST_F(MicroVuProgramTest, EndlessDistinctUploadsKeepTheProgramStoreBounded)
{
	for (int unit = 0; unit < 2; unit++)
	{
		SCOPED_TRACE(unit);
		MicroVuInstance& mvu = Mvu(unit);
		// The heap once the store first holds as many programs as it may; it must not grow past
		// that by more than a few programs' worth (a 16 KB snapshot and an 8 KB table each).
		size_t heapFull = 0;
		int highest = 0;
		for (u32 upload = 0; upload < 100000; upload++)
		{
			LoadPair(unit, 0x60, upload, 0x000002ff | VU_E_BIT);
			RunAt(unit, 0x60);
			highest = std::max(highest, mvu.programCount);
			if (upload == MicroVuProgramLimit - 1)
				heapFull = mallinfo2().uordblks;
		}
		EXPECT_EQ(MicroVuProgramLimit, highest);
		EXPECT_LE(mallinfo2().uordblks, heapFull + 16 * sizeof(MicroVuProgram));
		EXPECT_EQ(0x70u, Regs(unit).VI[VU_REG_TPC].UL[0]);
		EXPECT_EQ(0u, VpuStat() & RunningBit(unit));
		EXPECT_LE(static_cast<size_t>(mvu.emitPos - mvu.cacheStart), mvu.cacheSize);
	}
}

// Inside a run nothing the running code uses may go: a jump entry with the store full files the
// successor under the running program, and the next run entry starts over.
TEST_F(MicroVuProgramTest, AJumpEntryAtTheBoundLendsTheRunningProgram)
{
	alignas(16) static MicroVuPipelineState endState;
	for (int unit = 0; unit < 2; unit++)
	{
		SCOPED_TRACE(unit);
		MicroVuInstance& mvu = Mvu(unit);
		RunAt(unit, 0x10);
		MicroVuProbeRecord record;
		InstallProbe(unit, 0x10, record, 0, [unit] {
			xForm_MOV.EmitRegImm(ecx, 0x58, false);
			xForm_MOV.EmitRegImm(edx, static_cast<s32>(reinterpret_cast<uptr>(&endState)), false);
			xForm_CALL.EmitTarget(reinterpret_cast<const void*>(recCallOuts.mvuJumpEntry[unit]));
			xForm_JMP.EmitReg(eax);
		});
		MicroVuProgram* const running = mvu.curProgram;
		u8* const emitted = mvu.emitPos;
		mvu.programCount = MicroVuProgramLimit;
		RunAt(unit, 0x10);
		EXPECT_EQ(0x70u, Regs(unit).VI[VU_REG_TPC].UL[0]) << "0x58 runs on to the E-bit pair 0x60";
		EXPECT_EQ(MicroVuProgramLimit, mvu.programCount);
		EXPECT_EQ(running, mvu.curProgram);
		EXPECT_EQ(running, mvu.quickRefs[0x58 / 8].program);
		ASSERT_NE(nullptr, running->blockLists[0x58 / 8]);
		EXPECT_EQ(1, running->blockLists[0x58 / 8]->count);
		EXPECT_TRUE(ListAt(unit, 0x58).empty());
		EXPECT_LT(emitted, mvu.emitPos) << "the cache was not rewound under the caller";
		// The next run entry that needs a program starts over.
		RunAt(unit, 0x80);
		EXPECT_EQ(1, mvu.programCount);
		EXPECT_EQ(nullptr, mvu.quickRefs[0x10 / 8].program);
	}
}

namespace
{
	int programAllocFailures = 0;
	MicroVuProgram* (*realProgramAlloc)() = nullptr;
	MicroVuProgram* FailingProgramAlloc()
	{
		if (programAllocFailures != 0)
		{
			if (programAllocFailures > 0)
				programAllocFailures--;
			return nullptr;
		}
		return realProgramAlloc();
	}
	struct ProgramAllocSwap
	{
		explicit ProgramAllocSwap(int failures)
		{
			programAllocFailures = failures;
			realProgramAlloc = mVUprogramAlloc;
			mVUprogramAlloc = FailingProgramAlloc;
		}
		~ProgramAllocSwap() { mVUprogramAlloc = realProgramAlloc; }
	};
}

TEST_F(MicroVuProgramTest, RefusedProgramResetsTheInstanceAndTheRunGoesOn)
{
	for (int unit = 0; unit < 2; unit++)
	{
		SCOPED_TRACE(unit);
		MicroVuInstance& mvu = Mvu(unit);
		RunAt(unit, 0x08);
		LoadPair(unit, 0x08, 0x1234);
		{
			ProgramAllocSwap failOnce(1);
			RunAt(unit, 0x08);
		}
		EXPECT_EQ(1, mvu.programCount) << "the old program went with the reset";
		EXPECT_EQ(0u, VpuStat() & RunningBit(unit));
		// The reset rewound the cache before the block was compiled.
		EXPECT_EQ(mvu.cacheStart, mvu.curProgram->blockLists[1]->first->hostCode);
	}
}

TEST_F(MicroVuProgramTest, NoHeapForAProgramEndsTheRunWithOutOfMemory)
{
	for (int unit = 0; unit < 2; unit++)
	{
		SCOPED_TRACE(unit);
		MicroVuInstance& mvu = Mvu(unit);
		const u32 savedEe = fpuActiveMxcsr;
		fpuActiveMxcsr = 0x3F80;
		{
			ProgramAllocSwap failAlways(-1);
			EXPECT_THROW(RunAt(unit, 0x08), Exception::OutOfMemory);
		}
		EXPECT_EQ(0x3F80u, _mm_getcsr());
		_mm_setcsr(0x1F80);
		fpuActiveMxcsr = savedEe;
		EXPECT_EQ(0u, recCallOutFault);
		EXPECT_EQ(0, mvu.programCount);
		// Still running, as the program never started.
		EXPECT_NE(0u, VpuStat() & RunningBit(unit));
		RunAt(unit, 0x08);
		EXPECT_EQ(1, mvu.programCount);
		EXPECT_EQ(0u, VpuStat() & RunningBit(unit));
	}
}

namespace
{
	// The permissions column of the mapping that holds the address ("r-xp" ...).
	std::string PermissionsOf(const void* address)
	{
		FILE* maps = std::fopen("/proc/self/maps", "r");
		if (!maps)
			return "";
		char line[512];
		std::string found;
		while (std::fgets(line, sizeof(line), maps))
		{
			unsigned long start = 0, end = 0;
			char perms[8] = {};
			if (std::sscanf(line, "%lx-%lx %7s", &start, &end, perms) == 3 && start <= reinterpret_cast<uptr>(address)
				&& reinterpret_cast<uptr>(address) < end)
				found = perms;
		}
		std::fclose(maps);
		return found;
	}
}

TEST_F(MicroVuProgramTest, DispatcherPageStaysAsBuiltAcrossResetsAndGrowths)
{
	for (int unit = 0; unit < 2; unit++)
	{
		SCOPED_TRACE(unit);
		MicroVuInstance& mvu = Mvu(unit);
		const u8* const page = mvu.dispatcherPage;
		const std::vector<u8> built(page, page + REC_CODE_PAGE_SIZE);
		EXPECT_EQ("r-xp", PermissionsOf(page));
		EXPECT_EQ("r-xp", PermissionsOf(reinterpret_cast<const void*>(mVUstateCompare)));

		ConsoleCapture console;
		RunAt(unit, 0);
		Provider(unit).Reset();
		mVUcacheReset(mvu, mvu.cacheSize + 1024 * 1024);
		// A growth and a limit reset from inside the exit dispatcher.
		mvu.cacheLimit = mvu.cacheStart;
		RunAt(unit, 0);
		mVUcacheReset(mvu, 200 * 1024 * 1024);
		mvu.cacheLimit = mvu.cacheStart;
		RunAt(unit, 0);
		EXPECT_EQ(1, console.Count("Cannot grow cache, size limit reached!"));
		RunAt(unit, 0);

		EXPECT_EQ(page, mvu.dispatcherPage);
		EXPECT_EQ(0, std::memcmp(built.data(), page, built.size()));
		EXPECT_EQ("r-xp", PermissionsOf(page));
		EXPECT_EQ(0u, VpuStat() & RunningBit(unit));
	}
}

TEST_F(MicroVuProgramTest, DeveloperLinesNameNewProgramsWrapsAndAFullCache)
{
	const bool savedDevel = DevelLogEnabled;
	DevelLogEnabled = true;
	ConsoleCapture console;
	MicroVuInstance& mvu = Mvu(1);
	RunAt(1, 0x48);
	const std::string created = "microVU1: Cached MicroPrograms = [000] [PC=0009] [List=01] (Cache = 0.000%)";
	EXPECT_TRUE(console.Contains(created));
	EXPECT_EQ(4, console.ColorOf(created));

	mVUrangeUpdate(mvu, 0x3FF8, true);
	mVUrangeUpdate(mvu, 0x0008, false);
	const std::string wrap = "microVU1: Prog Range Wrap [3ff8] [-1]";
	EXPECT_TRUE(console.Contains(wrap));
	EXPECT_EQ(1, console.ColorOf(wrap));

	mvu.cacheLimit = mvu.cacheStart;
	RunAt(1, 0x48);
	EXPECT_EQ(1, console.Count("microVU1: Program cache limit reached. Size = 0x"));
	DevelLogEnabled = savedDevel;
}

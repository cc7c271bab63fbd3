// The IOP recompiler's engine and block compiler: how blocks are cut, linked and ended, the idle
// loop, the import-stub hook, the cache reset, the constant cases, the two exits of an undecided
// branch, words without a translator and a pc outside every code region. Results are the
// instruction set's, and each run is also compared with the interpreter where both agree by design.
#include "IopRecHarness.h"
#include "MipsEncode.h"

#include "ConsoleCapture.h"
#include "IopGuestMachine.h"
#include "RecHarnessCommon.h"
#include "Watchdog.h"

#include "x86/iop/IopRecCore.h"

#include "ee/EventTest.h"
#include "iop/IopMemory.h"
#include "System/EmuConfig.h"
#include "System/Plugins.h"
#include "System/Profiler.h"
#include "Utilities/Exceptions.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

namespace
{
	using namespace MipsEncode;

	u32 addiu(u32 rt, u32 rs, u32 imm) { return iType(9, rs, rt, imm); }
	u32 lui(u32 rt, u32 imm) { return iType(15, 0, rt, imm); }
	u32 sw(u32 rt, u32 base, u32 offset) { return iType(43, base, rt, offset); }
	u32 special(u32 rs, u32 rt, u32 rd, u32 funct) { return rType(rs, rt, rd, funct); }
	u32 jr(u32 rs) { return special(rs, 0, 0, 8); }
	const u32 Nop = 0;
	u32 PS2E_CALLBACK failingDev9Read(u32) { throw Exception::RuntimeError().SetMessages("DEV9 read failed"); }
	u32 PS2E_CALLBACK zeroDev9Read(u32) { return 0; }
	const u32 Code = 0x80000000u | IopRecHarnessCode;
	const u32 Stop = 0x80000000u | IopRecHarnessStop;
	const u32 JumpStop = 0x08000000u | ((Stop >> 2) & 0x03ffffff);

	class IopRecEngineTest : public testing::Test
	{
	protected:
		IopRecMachine machine;

		void SetUp() override
		{
			iopRecPlaceWords(IopRecHarnessStop, {0x1000ffffu, Nop});
			iopRecLoadSnapshot(plain());
		}

		static IopRecSnapshot plain()
		{
			IopRecSnapshot s{};
			s.gpr[IopRecHarnessBase] = 0x80000000u | IopRecHarnessData;
			s.gpr[IopRecHarnessHwBase] = IopRecHarnessHwData;
			return s;
		}

		static u32 dataWord(u32 index)
		{
			u32 word;
			std::memcpy(&word, iopRam + IopRecHarnessData + 4 * index, 4);
			return word;
		}

		static const RecBlockEntry* blockAt(u32 pc)
		{
			const u32 key = iopRecBlockKey(pc);
			for (const RecBlockEntry& block : iopRecBlockIndex.blockList)
				if (block.startPc == key)
					return &block;
			return nullptr;
		}
	};
}

// Zeroed RAM is one run of non-branch words: blocks end at every page and at the host-code bound
// (words that emit much), never past them.
TEST_F(IopRecEngineTest, RunsOfPlainWordsCompileIntoBoundedBlocks)
{
	Watchdog watchdog(60, "IOP bounded blocks");
	std::memset(iopRam, 0, IOP_RAM_SIZE);
	iopRecReset();
	iopRegs.pc = 0x80000000u;
	const u32 start = iopRegs.cycle;
	for (int slice = 0; slice < 200 && iopRegs.cycle - start < IOP_RAM_SIZE / 4 + 0x1000; slice++)
		iopRecompilerCpu.runBlock(8 * 4096);
	EXPECT_GE(iopRegs.cycle - start, IOP_RAM_SIZE / 4);
	EXPECT_GE(iopRecBlockIndex.blockList.size(), IOP_RAM_SIZE / 0x1000);
	for (const RecBlockEntry& block : iopRecBlockIndex.blockList)
	{
		ASSERT_LE(block.guestCount, 0x400u) << std::hex << block.startPc;
		ASSERT_EQ(block.startPc & ~0xfffu, (block.startPc + 4 * block.guestCount - 4) & ~0xfffu) << std::hex << block.startPc;
	}

	// A page of stores emits far more than the bound: it is cut into several blocks.
	iopRecReset();
	iopRecPlaceWords(IopRecHarnessStop, {0x1000ffffu, Nop});
	const u32 page = 0x00100000;
	std::vector<u32> stores(0x402, sw(0, IopRecHarnessBase, 0));
	stores[0x400] = JumpStop;
	stores[0x401] = Nop;
	iopRecPlaceWords(page, stores);
	iopRegs.pc = 0x80000000u | page;
	ASSERT_TRUE(IopRecMachine::RunRecompiled(Stop));
	int inPage = 0;
	for (const RecBlockEntry& block : iopRecBlockIndex.blockList)
	{
		EXPECT_LE(block.hostSize, IopRecBlockHostBound + 0x100u);
		inPage += (block.startPc & ~0xfffu) == page;
	}
	EXPECT_GE(inPage, 2);
	EXPECT_LE(static_cast<u32>(iopRecNextBlockPos - iopRecCodeCache), 0x20000u);
}

// A backward branch into its own block: the body after the target becomes a block of its own.
TEST_F(IopRecEngineTest, LoopRunsAsTwoLinkedBlocks)
{
	Watchdog watchdog(30, "IOP loop split");
	const std::vector<u32> words = {addiu(1, 0, 0), addiu(1, 1, 1), iType(5, 1, 2, 0xfffe), Nop};
	iopRecPlaceBlock(words);
	IopRecSnapshot start = plain();
	start.gpr[2] = 5;
	EXPECT_EQ("", iopRecCompareRun(Code, Stop, start, 0, iopRecDisassemble(words, Code)));
	EXPECT_EQ(5u, iopRegs.gpr[1]);
	const RecBlockEntry* head = blockAt(Code);
	const RecBlockEntry* body = blockAt(Code + 4);
	ASSERT_TRUE(head && body);
	EXPECT_EQ(1u, head->guestCount);
	EXPECT_EQ(3u, body->guestCount);
}

// A loop of a branch onto itself and a zero delay slot: with WaitLoop the cycle jumps to the end
// of the slice in one pass (the budget is used up to the cycle); without, it runs two cycles a pass.
TEST_F(IopRecEngineTest, IdleLoopSkipsToTheSliceEndOnlyWithWaitLoop)
{
	Watchdog watchdog(30, "IOP idle loop");
	const bool saved = emuConfig.speedhacks.Get(Speedhack_WaitLoop);
	struct Case
	{
		bool waitLoop;
		u32 cycles;
	};
	for (const Case c : {Case{true, 100001}, Case{false, 100002}})
	{
		emuConfig.speedhacks.Set(c.waitLoop, Speedhack_WaitLoop);
		iopRecReset();
		iopRecPlaceWords(IopRecHarnessCode, {0x1000ffffu, Nop});
		iopRegs.pc = Code;
		iopNextEventCycle = iopRegs.cycle + 0x10000000;
		const u32 before = iopRegs.cycle;
		iopRecompilerCpu.runBlock(8 * 100001);
		EXPECT_EQ(c.cycles, iopRegs.cycle - before) << "WaitLoop " << c.waitLoop;
		EXPECT_EQ(Code, iopRegs.pc);
	}
	emuConfig.speedhacks.Set(saved, Speedhack_WaitLoop);
}

// The words before a compiled block end where it starts and jump into it at once: neither the
// budget nor the event test is looked at between them.
TEST_F(IopRecEngineTest, BlockEndingWhereAnotherStartsIsLinkedWithoutATest)
{
	Watchdog watchdog(30, "IOP fall-through link");
	iopRecPlaceBlock({addiu(1, 0, 1), addiu(2, 0, 2), addiu(3, 0, 3)});
	iopRegs.pc = Code + 8;
	ASSERT_TRUE(IopRecMachine::RunRecompiled(Stop));
	iopRegs.gpr[3] = 0;
	iopRegs.pc = Code;
	// Eight EE cycles are spent by the first word; only a linked jump reaches the stop.
	iopRecompilerCpu.runBlock(8);
	EXPECT_EQ(Stop, iopRegs.pc);
	EXPECT_EQ(3u, iopRegs.gpr[3]);
	EXPECT_EQ(2u, blockAt(Code)->guestCount);
}

// An import stub's delay-slot word 0x2400nnnn asks for a high-level replacement when the block is
// compiled; a replacement that performs the call continues at the pc it set, else the stub runs.
TEST_F(IopRecEngineTest, ImportStubRunsItsReplacementOrItsOwnCode)
{
	Watchdog watchdog(30, "IOP import stub");
	// The stub at `stub` jumps to its own code (v0 = 7); ioman's write to the console's
	// descriptor is performed (v0 = its size, 42), its read of that descriptor is declined
	// and an index with no replacement runs the stub's code too.
	struct Case
	{
		const char* what;
		bool table;
		u32 index;
		u32 result;
	};
	const Case cases[] = {
		{"no import table", false, 8, 7},
		{"no replacement", true, 3, 7},
		{"a replacement that performs the call", true, 8, 42},
		{"a replacement that declines", true, 7, 7},
	};
	const u32 table = IopRecHarnessCode + 0xe0, stub = IopRecHarnessCode + 0x100, own = IopRecHarnessCode + 0x200;
	for (const Case& c : cases)
	{
		iopRecReset();
		iopRecPlaceWords(IopRecHarnessStop, {0x1000ffffu, Nop});
		// The import table's head: its word, two words, then the module's 8-byte name.
		iopRecPlaceWords(table, {c.table ? 0x41e00000u : 0u, 0, 0, 0x616d6f69u, 0x0000006eu});
		iopRecPlaceWords(stub, {jType(2, 0x80000000u | own), 0x24000000u | c.index});
		iopRecPlaceWords(own, {addiu(2, 0, 7), jr(31), Nop});
		iopRecPlaceBlock({jType(3, 0x80000000u | stub), Nop, sw(2, IopRecHarnessBase, 0)});
		iopRegs.gpr[4] = 1;
		iopRegs.gpr[5] = 0;
		iopRegs.gpr[6] = 42;
		iopRegs.pc = Code;
		ASSERT_TRUE(IopRecMachine::RunRecompiled(Stop)) << c.what;
		EXPECT_EQ(c.result, dataWord(0)) << c.what;
	}
	iopRecPlaceWords(table, {0});
}

// Past the reset mark of the cache, the next compilation forgets every block and starts over at
// the cache's start.
TEST_F(IopRecEngineTest, NearlyFullCacheResetsBeforeTheNextBlock)
{
	Watchdog watchdog(30, "IOP cache reset");
	iopRecPlaceBlock({addiu(1, 0, 1)});
	iopRegs.pc = Code;
	ASSERT_TRUE(IopRecMachine::RunRecompiled(Stop));
	iopRecPlaceWords(IopRecHarnessCode + 0x100, {addiu(1, 0, 2), JumpStop, Nop});
	iopRecNextBlockPos = iopRecCodeCache + IopRecCacheResetMark + 1;
	iopRegs.pc = Code + 0x100;
	ASSERT_TRUE(IopRecMachine::RunRecompiled(Stop));
	EXPECT_EQ(2u, iopRegs.gpr[1]);
	EXPECT_EQ(nullptr, blockAt(Code));
	ASSERT_NE(nullptr, blockAt(Code + 0x100));
	EXPECT_EQ(reinterpret_cast<uptr>(iopRecCodeCache), blockAt(Code + 0x100)->hostCode);
}

// Constants folded at translation time reach memory with the right value, and branches decided
// at translation time take the instruction set's way.
TEST_F(IopRecEngineTest, ConstantCasesGiveTheInstructionSetsResults)
{
	Watchdog watchdog(30, "IOP constant cases");
	struct Expect
	{
		int reg; // 0-31 GPR, 32 HI, 33 LO, -1 data word 0
		u32 value;
	};
	struct Case
	{
		const char* what;
		std::vector<u32> words;
		std::vector<Expect> expect;
		bool sameAsInterpreter;
	};
	const Case cases[] = {
		{"ADDIU of a known register, then a store", {lui(1, 0x1234), addiu(1, 1, 0x5678), sw(1, IopRecHarnessBase, 0)},
			{{1, 0x12345678}, {-1, 0x12345678}}, true},
		{"LW into $0 through the fast path", {iType(35, IopRecHarnessBase, 0, 0)}, {{0, 0}}, true},
		{"DIV by a known zero keeps HI and LO", {special(5, 0, 0, 0x1a)}, {{32, 0x1111}, {33, 0x2222}}, true},
		{"DIV of a known zero by a register", {special(0, 5, 0, 0x1a)}, {{32, 0}, {33, 0}}, true},
		{"MTLO of a known register writes LO", {addiu(1, 0, 0x77), special(1, 0, 0, 0x13)}, {{32, 0x1111}, {33, 0x77}}, true},
		{"BLTZAL on a known negative register links and keeps other constants",
			{lui(1, 0x8000), lui(2, 7), iType(1, 1, 16, 2), Nop, addiu(3, 0, 1), sw(2, IopRecHarnessBase, 0)},
			{{31, Code + 16}, {2, 0x70000}, {3, 0}, {-1, 0x70000}}, true},
		{"BEQ with rs = rt is taken", {iType(4, 5, 5, 2), Nop, addiu(3, 0, 1)}, {{3, 0}}, true},
		{"BNE with rs = rt falls through", {iType(5, 5, 5, 2), Nop, addiu(3, 0, 1)}, {{3, 1}}, true},
		{"BLEZ $0 (both register fields 0) is taken", {iType(6, 0, 0, 2), Nop, addiu(3, 0, 1)}, {{3, 0}}, true},
	};
	for (const Case& c : cases)
	{
		IopRecSnapshot start = plain();
		start.gpr[5] = 9;
		start.hi = 0x1111;
		start.lo = 0x2222;
		iopRecPlaceBlock(c.words);
		EXPECT_EQ("", iopRecCompareRun(Code, Stop, start, 0, iopRecDisassemble(c.words, Code))) << c.what;
		for (const Expect& e : c.expect)
		{
			const u32 actual = e.reg < 0 ? dataWord(0) : e.reg == 32 ? iopRegs.hi : e.reg == 33 ? iopRegs.lo : iopRegs.gpr[e.reg];
			EXPECT_EQ(e.value, actual) << c.what << ", register " << e.reg;
		}
	}
}

// An undecided branch compiles its delay slot on both paths, and each path is linked on its own.
TEST_F(IopRecEngineTest, UndecidedBranchHasTwoLinkedExits)
{
	Watchdog watchdog(30, "IOP two exits");
	const std::vector<u32> words = {iType(5, 5, 6, 2), addiu(7, 7, 1), addiu(8, 0, 1)};
	iopRecPlaceBlock(words);
	for (u32 r6 : {9u, 10u})
	{
		IopRecSnapshot start = plain();
		start.gpr[5] = 9;
		start.gpr[6] = r6;
		EXPECT_EQ("", iopRecCompareRun(Code, Stop, start, 0, iopRecDisassemble(words, Code))) << r6;
		EXPECT_EQ(1u, iopRegs.gpr[7]);
		EXPECT_EQ(r6 == 9 ? 1u : 0u, iopRegs.gpr[8]);
	}
	EXPECT_EQ(1u, iopRecBlockIndex.links.count(iopRecBlockKey(Code + 8)));
	EXPECT_EQ(1u, iopRecBlockIndex.links.count(iopRecBlockKey(Code + 12)));
}

// A word without a translator warns once when it is translated, not each time it runs.
TEST_F(IopRecEngineTest, UntranslatedWordWarnsOncePerTranslation)
{
	Watchdog watchdog(30, "IOP psxUNK");
	ConsoleCapture console;
	iopRecPlaceBlock({0x4a000000u, addiu(1, 0, 1)});
	for (int run = 0; run < 2; run++)
	{
		iopRegs.pc = Code;
		ASSERT_TRUE(IopRecMachine::RunRecompiled(Stop));
	}
	EXPECT_EQ(1, console.Count("psxUNK: 4a000000"));
	EXPECT_EQ(1u, iopRegs.gpr[1]);
	iopRecReset();
	iopRegs.pc = Code;
	ASSERT_TRUE(IopRecMachine::RunRecompiled(Stop));
	EXPECT_EQ(2, console.Count("psxUNK: 4a000000"));
}

// Code outside RAM, ROM and ROM1 (here the 64 KB at 0x1f000000) runs through the bad-pc routine,
// one interpreted instruction at a time, and comes back into compiled code.
TEST_F(IopRecEngineTest, PcOutsideEveryCodeRegionRunsThroughTheBadPcRoutine)
{
	Watchdog watchdog(30, "IOP bad pc");
	const u32 words[] = {addiu(2, 0, 5), jr(9), Nop};
	for (u32 n = 0; n < 3; n++)
		psxMemStore32(0x1f000000u + 4 * n, words[n]);
	const std::vector<u32> block = {lui(8, 0x1f00), jr(8), Nop};
	iopRecPlaceWords(IopRecHarnessCode, block);
	IopRecSnapshot start = plain();
	start.gpr[9] = Stop;
	EXPECT_EQ("", iopRecCompareRun(Code, Stop, start, 0, iopRecDisassemble(block, Code)));
	EXPECT_EQ(5u, iopRegs.gpr[2]);
}

// An error thrown by a routine that generated code calls leaves the run at once and reaches
// runBlock's caller as itself; the next run starts clean.
TEST_F(IopRecEngineTest, ErrorInACalledRoutineIsRethrownByRunBlock)
{
	Watchdog watchdog(30, "IOP call-out error");
	// LWL runs in the interpreter, whose read of a plug-in's register fails here.
	PluginRead32Fn* const dev9Read = DEV9read32;
	DEV9read32 = failingDev9Read;
	iopRecPlaceBlock({lui(8, 0x1000), 0x89020000u, jType(2, Stop), Nop});
	iopRegs.pc = Code;
	EXPECT_THROW(iopRecompilerCpu.runBlock(8 * 1000), Exception::RuntimeError);

	DEV9read32 = zeroDev9Read;
	iopRecReset();
	iopRegs.pc = Code;
	EXPECT_TRUE(IopRecMachine::RunRecompiled(Stop));
	DEV9read32 = dev9Read;
}

// Reserving twice keeps one cache and one profiler source below the bound of generated code;
// release gives everything back, and a new reservation runs code again.
TEST_F(IopRecEngineTest, ReserveTwiceAllocatesOnceAndReleaseUnregisters)
{
	Watchdog watchdog(30, "IOP reserve and release");
	auto sources = [] {
		const std::vector<ProfilerSource>& all = ProfilerSources();
		return std::count_if(all.begin(), all.end(), [](const ProfilerSource& s) { return s.name == "IOP Rec"; });
	};
	u8* const cache = iopRecCodeCache;
	iopRecReserve();
	EXPECT_EQ(cache, iopRecCodeCache);
	EXPECT_EQ(1, sources());
	EXPECT_LT(reinterpret_cast<uptr>(iopRecCodeCache) + IopRecCodeCacheSize, 0x80000000u);

	iopRecRelease();
	EXPECT_EQ(0, sources());
	EXPECT_EQ(nullptr, iopRecCodeCache);
	EXPECT_EQ(nullptr, iopRecBlocks);
	iopRecReserve();
	iopRecReset();
	EXPECT_EQ(1, sources());
	iopRecPlaceBlock({addiu(1, 0, 9)});
	iopRegs.pc = Code;
	ASSERT_TRUE(IopRecMachine::RunRecompiled(Stop));
	EXPECT_EQ(9u, iopRegs.gpr[1]);
}

// Blocks nest: one compiled at a pc inside another runs past it, and one compiled before that
// pc ends where it starts. A word stored inside the nested block drops the block around it
// too, past the one in between that ends earlier.
TEST_F(IopRecEngineTest, StoreDropsEveryBlockAroundTheWordPastOnesEndingEarlier)
{
	Watchdog watchdog(30, "IOP nested invalidation");
	const u32 at = IopRecHarnessCode + 0x4000;
	std::vector<u32> words(16, Nop);
	words[0] = addiu(2, 0, 1);
	words[8] = addiu(3, 0, 2);
	words.insert(words.end(), {JumpStop, Nop});
	const u32 pc = iopRecPlaceWords(at, words);
	// [pc, end), then [pc + 0x20, end) inside it, then [pc + 8, pc + 0x20), which stops at the second.
	for (u32 entry : {pc, pc + 0x20, pc + 8})
	{
		iopRegs.pc = entry;
		ASSERT_TRUE(IopRecMachine::RunRecompiled(Stop));
	}
	ASSERT_TRUE(blockAt(pc) && blockAt(pc + 8) && blockAt(pc + 0x20));
	ASSERT_EQ(6u, blockAt(pc + 8)->guestCount);

	iopRecPlaceWords(at + 0x20, {addiu(3, 0, 5)});
	EXPECT_EQ(nullptr, blockAt(pc + 0x20));
	EXPECT_EQ(nullptr, blockAt(pc));
	iopRegs.pc = pc;
	ASSERT_TRUE(IopRecMachine::RunRecompiled(Stop));
	EXPECT_EQ(1u, iopRegs.gpr[2]);
	EXPECT_EQ(5u, iopRegs.gpr[3]);
}

// A slice ends at the first block end where the budget is used up: at exactly 0 no further
// block runs, at one EE cycle left the next one does.
TEST_F(IopRecEngineTest, SliceEndsWhenItsBudgetReachesExactlyZero)
{
	Watchdog watchdog(30, "IOP slice end");
	// Two blocks of three words, three IOP cycles (24 EE cycles) each.
	const u32 second = Code + 0x100;
	iopRecPlaceWords(IopRecHarnessCode, {addiu(1, 1, 1), jType(2, second), Nop});
	iopRecPlaceWords(IopRecHarnessCode + 0x100, {addiu(1, 1, 1), JumpStop, Nop});
	iopNextEventCycle = iopRegs.cycle + 0x10000000;
	struct Case
	{
		s32 budget;
		u32 pc, r1;
		s32 left;
	};
	for (const Case c : {Case{24, second, 1, 0}, Case{25, Stop, 2, -23}, Case{24, second, 1, 0}})
	{
		iopRegs.gpr[1] = 0;
		iopRegs.pc = Code;
		const u32 before = iopRegs.cycle;
		EXPECT_EQ(c.left, iopRecompilerCpu.runBlock(c.budget)) << c.budget;
		EXPECT_EQ(c.pc, iopRegs.pc) << c.budget;
		EXPECT_EQ(c.r1, iopRegs.gpr[1]) << c.budget;
		EXPECT_EQ(3 * c.r1, iopRegs.cycle - before) << c.budget;
	}
}

// Guest code that changes under compiled blocks, run under the interpreter and under the
// recompiler: RAM whose kuseg page the TLB maps elsewhere, a delay slot on the next page, a
// long run on a manual page, and the bound of compiled RAM.
#include "EeRecHarness.h"
#include "MipsEncode.h"
#include "GuestMachine.h"
#include "RecHarnessCommon.h"

#include "x86/ee/EeRecCore.h"

#include "ee/Memory.h"
#include "ee/R5900Exceptions.h"
#include "ee/Vtlb.h"

#include <gtest/gtest.h>

#include <cstring>
#include <iterator>

namespace
{
	const u32 Stop = 0x80000000u | EeRecHarnessStop;
	const u32 Nop = 0;
	const u32 Tlbwi = 0x42000002u;

	u32 ori(u32 rt, u32 rs, u32 imm) { return MipsEncode::iType(13, rs, rt, imm); }
	u32 addiu(u32 rt, u32 rs, u32 imm) { return MipsEncode::iType(9, rs, rt, imm); }
	u32 lui(u32 rt, u32 imm) { return MipsEncode::iType(15, 0, rt, imm); }
	u32 sw(u32 rt, u32 base, u32 offset) { return MipsEncode::iType(43, base, rt, offset); }
	u32 jr(u32 rs) { return MipsEncode::rType(rs, 0, 0, 0, 8); }
	u32 jump(u32 target) { return MipsEncode::jType(2, target); }
	u32 jal(u32 target) { return MipsEncode::jType(3, target); }

	// Words at a physical RAM address, as the host writes them.
	void place(u32 paddr, const std::vector<u32>& words)
	{
		for (u32 word : words)
		{
			GuestWrite32(paddr, word);
			paddr += 4;
		}
	}

	// Guest code that stores word at the kseg0 address: t0 = word, t1 = address, SW.
	std::vector<u32> storeWord(u32 address, u32 word)
	{
		return {lui(8, word >> 16), ori(8, 8, word & 0xFFFF), lui(9, address >> 16), ori(9, 9, address & 0xFFFF),
			sw(8, 9, 0)};
	}

	std::vector<u32> then(std::vector<u32> words, std::initializer_list<u32> more)
	{
		words.insert(words.end(), more);
		return words;
	}

	bool runFrom(u32 pc, bool recompiled)
	{
		eeRegs.pc = pc;
		return recompiled ? EeRecMachine::RunRecompiled(Stop) : EeRecMachine::RunInterpreted(Stop);
	}

	// The kuseg map and TLB entry 3 as after a reset, nothing compiled or protected.
	void freshMachine()
	{
		std::memset(&eeTlb[3], 0, sizeof(eeTlb[3]));
		vtlbMapVirtual(0, 0, 0x20000000);
		eeRecResetNow();
		// Both exception vectors lead to the stop.
		eeRecPlaceBlock({});
	}

	bool blockAt(u32 hardware)
	{
		const int i = eeRecBlockIndex.FindLast(hardware);
		return i >= 0 && eeRecBlockIndex.blockList[i].startPc == hardware;
	}

	class EeRecCodeChangeTest : public ::testing::Test
	{
	protected:
		EeRecMachine machine;
	};
}

// The TLB takes part of a kuseg 64 KB page elsewhere, so that kuseg page no longer shows RAM;
// code of that page run through kseg0 and then rewritten still runs its new words.
TEST_F(EeRecCodeChangeTest, KusegPageMovedByTheTlbStillDropsRewrittenKseg0Code)
{
	const u32 DriverAt = 0x80000000u | EeRecHarnessCode, SecondDriverAt = DriverAt + 0x100;
	struct Case
	{
		const char* name;
		u32 function;    // physical address of ORI v0, zero, 1; JR ra; NOP
		bool tlbWrite;   // a guest TLBWI maps 0x00010000-0x00011FFF to 0x00200000; else kuseg's first 512 KB go
		bool guestStore; // compiled code rewrites the function; else the host does
	};
	const Case cases[] = {
		{"TLBWI maps part of the page, the host rewrites the code", 0x18000, true, false},
		{"kuseg's first 512 KB unmapped, a guest SW rewrites the code", 0x10000, false, true},
	};
	auto entryLo = [](u32 paddr) { return ((paddr >> 12) << 6) | 7; }; // dirty, valid, global
	for (const Case& c : cases)
	{
		const u32 function = 0x80000000u | c.function;
		u32 results[2][2];
		for (bool recompiled : {false, true})
		{
			freshMachine();
			place(c.function, {ori(2, 0, 1), jr(31), Nop});
			if (c.tlbWrite)
			{
				u32* cop0 = eeRegs.cop0;
				cop0[Cop0Index] = 3;
				cop0[Cop0PageMask] = 0;
				cop0[Cop0EntryHi] = 0x00010000u;
				cop0[Cop0EntryLo0] = entryLo(0x200000);
				cop0[Cop0EntryLo1] = entryLo(0x201000);
			}
			else
				vtlbUnmapVirtual(0, 0x80000);
			const std::vector<u32> call = {jal(function), Nop, jump(Stop), Nop};
			place(DriverAt & 0x1FFFFFFF, c.tlbWrite ? then({Tlbwi, Nop}, {jal(function), Nop, jump(Stop), Nop}) : call);
			const u32 newWord = ori(2, 0, 2);
			place(SecondDriverAt & 0x1FFFFFFF, c.guestStore ? then(storeWord(function, newWord), {jal(function), Nop, jump(Stop), Nop}) : call);

			eeRegs.gpr[2].UD[0] = 0;
			ASSERT_TRUE(runFrom(DriverAt, recompiled)) << c.name;
			results[recompiled][0] = eeRegs.gpr[2].UL[0];
			if (!c.guestStore)
				GuestWrite32(c.function, newWord);
			ASSERT_TRUE(runFrom(SecondDriverAt, recompiled)) << c.name;
			results[recompiled][1] = eeRegs.gpr[2].UL[0];
		}
		for (bool recompiled : {false, true})
		{
			EXPECT_EQ(1u, results[recompiled][0]) << c.name << (recompiled ? ", recompiler" : ", interpreter");
			EXPECT_EQ(2u, results[recompiled][1]) << c.name << (recompiled ? ", recompiler" : ", interpreter");
		}
	}
}

// A block at 0xFFF8 whose delay slot lies on the next 64 KB page, kuseg's first page unmapped:
// invalidating it through the slot's page drops it from RAM's table and leaves the bad-pc table
// as it was, so an unmapped pc with the same low bits still takes the TLB miss there.
TEST_F(EeRecCodeChangeTest, InvalidatingABlockOfAnUnmappedKusegPageLeavesTheBadPcTableAlone)
{
	vtlbUnmapVirtual(0, 0x10000);
	place(0xFFF8, {ori(2, 0, 1), jr(5), Nop});
	auto jumpTo = [](u32 target) { return std::vector<u32>{lui(4, target >> 16), ori(4, 4, target & 0xFFFF), jr(4), Nop}; };
	const std::vector<EeRecRegValue> inputs = {{5, static_cast<u64>(static_cast<s32>(Stop))}};
	ASSERT_EQ(1u, eeRecRunToVector({}, jumpTo(0x8000FFF8u), inputs, true).gpr[2].UD[0]);
	ASSERT_TRUE(blockAt(0xFFF8));
	ASSERT_FALSE(eeRecLookupTable.IsMapped(0xFFF8));

	const std::vector<BASEBLOCK> badPcBefore(std::begin(eeRecLookupTable.badPc), std::end(eeRecLookupTable.badPc));
	// A hardware address, as the RAM protection passes it.
	eeRecInvalidate(0x10000, 1);
	EXPECT_FALSE(blockAt(0xFFF8));
	EXPECT_EQ(static_cast<BASEBLOCK>(reinterpret_cast<uptr>(eeRecJitCompile)), *eeRecLookupTable.Slot(0x8000FFF8u));
	const std::vector<BASEBLOCK> badPcAfter(std::begin(eeRecLookupTable.badPc), std::end(eeRecLookupTable.badPc));
	EXPECT_TRUE(badPcBefore == badPcAfter);

	const u32 unmapped = 0x2000FFF8u, TlbMissOnFetch = 2 << 2;
	for (bool recompiled : {false, true})
	{
		const EeRecExceptionState state = eeRecRunToVector({}, jumpTo(unmapped), inputs, recompiled);
		EXPECT_EQ(TlbMissOnFetch, state.cause & 0x7C) << recompiled;
		EXPECT_EQ(unmapped, state.epc) << recompiled;
		EXPECT_EQ(unmapped, state.badVAddr) << recompiled;
	}
}

// J at 0x10FFC with its slot (ORI v1, zero, n) at 0x11000, where nothing else is compiled:
// the slot rewritten by the host and then by compiled code is run anew, whether its page is
// protected or manual.
TEST_F(EeRecCodeChangeTest, DelaySlotOnTheNextPageIsRunAnewWhenRewritten)
{
	const u32 Branch = 0x10FFC, Slot = 0x11000;
	const u32 DriverAt = 0x80000000u | EeRecHarnessCode;
	for (bool slotPageManual : {false, true})
	{
		u32 results[2][3];
		for (bool recompiled : {false, true})
		{
			freshMachine();
			if (slotPageManual)
			{
				// Code on the slot's page protects it; a data store there makes it manual.
				place(0x11800, {ori(4, 0, 1), jump(Stop), Nop});
				ASSERT_TRUE(runFrom(0x80011800u, recompiled));
				GuestWrite32(0x11F00, 0x1234);
				if (recompiled)
				{
					ASSERT_EQ(1, memRamPageIsManual(Slot));
				}
			}
			place(Branch, {jump(Stop), ori(3, 0, 1)});
			place(DriverAt & 0x1FFFFFFF, then(storeWord(0x80000000u | Slot, ori(3, 0, 3)), {jump(0x80000000u | Branch), Nop}));
			ASSERT_TRUE(runFrom(0x80000000u | Branch, recompiled));
			results[recompiled][0] = eeRegs.gpr[3].UL[0];
			GuestWrite32(Slot, ori(3, 0, 2));
			ASSERT_TRUE(runFrom(0x80000000u | Branch, recompiled));
			results[recompiled][1] = eeRegs.gpr[3].UL[0];
			ASSERT_TRUE(runFrom(DriverAt, recompiled));
			results[recompiled][2] = eeRegs.gpr[3].UL[0];
		}
		for (bool recompiled : {false, true})
			for (u32 n = 0; n < 3; n++)
				EXPECT_EQ(n + 1, results[recompiled][n]) << (slotPageManual ? "manual" : "protected") << " slot page, "
														 << (recompiled ? "recompiler" : "interpreter") << ", run " << n;
	}
}

// A run of 1000 ADDIUs on a page whose data is written between passes (so it is manual): the
// word checks cost no translation budget, so the run compiles into a few long blocks.
TEST_F(EeRecCodeChangeTest, LongRunOnAManualPageCompilesIntoFewBlocks)
{
	const u32 Run = 0x20000, Length = 1000, Data = 0x20FF0, Passes = 4;
	std::vector<u32> words(Length, addiu(2, 2, 1));
	words.insert(words.end(), {jump(Stop), Nop});
	u32 results[2];
	uptr codeBytes = 0;
	for (bool recompiled : {false, true})
	{
		freshMachine();
		place(Run, words);
		eeRegs.gpr[2].UD[0] = 0;
		for (u32 pass = 0; pass < Passes; pass++)
		{
			GuestWrite32(Data, pass);
			ASSERT_TRUE(runFrom(0x80000000u | Run, recompiled)) << pass;
		}
		results[recompiled] = eeRegs.gpr[2].UL[0];
		codeBytes = eeRecNextBlockPos - eeRecCodeCache;
	}
	EXPECT_EQ(Length * Passes, results[0]);
	EXPECT_EQ(results[0], results[1]);
	// The passes' few thousand words keep the page's weight far from a re-protection.
	EXPECT_EQ(1, memRamPageIsManual(Run));
	int blocks = 0;
	for (const RecBlockEntry& block : eeRecBlockIndex.blockList)
		blocks += (block.startPc & ~0xFFFu) == Run;
	EXPECT_LE(blocks, 8);
	// Two compilations of the run, each a few host bytes per word and its checks.
	EXPECT_LT(codeBytes, 0x20000u);
}

// A 13-word block on a manual page (eleven ORIs setting bits 0-10 of v1, J, an ORI of bit 11
// in the slot): a word rewritten by the host is found by the entry's checks wherever it lies,
// in the first, a middle or the last group of four words, or past them.
TEST_F(EeRecCodeChangeTest, RewrittenWordOfAManualPageBlockIsRunAnewWhereverItLies)
{
	const u32 Run = 0x30000, Data = 0x30FF0;
	std::vector<u32> words;
	for (u32 bit = 0; bit <= 10; bit++)
		words.push_back(ori(3, 3, 1u << bit));
	words.insert(words.end(), {jump(Stop), ori(3, 3, 1u << 11)});
	struct Case
	{
		u32 word, bit;
	};
	for (const Case c : {Case{0, 0}, Case{6, 6}, Case{10, 10}, Case{12, 11}})
		for (bool recompiled : {false, true})
		{
			freshMachine();
			place(Run, words);
			for (u32 pass = 0; pass < 2; pass++)
			{
				GuestWrite32(Data, pass);
				eeRegs.gpr[3].UD[0] = 0;
				ASSERT_TRUE(runFrom(0x80000000u | Run, recompiled)) << pass;
				ASSERT_EQ(0xFFFu, eeRegs.gpr[3].UL[0]) << pass;
			}
			if (recompiled)
			{
				ASSERT_EQ(1, memRamPageIsManual(Run));
			}
			GuestWrite32(Run + 4 * c.word, ori(3, 3, 0x1000));
			eeRegs.gpr[3].UD[0] = 0;
			ASSERT_TRUE(runFrom(0x80000000u | Run, recompiled));
			EXPECT_EQ((0xFFFu & ~(1u << c.bit)) | 0x1000u, eeRegs.gpr[3].UL[0])
				<< "word " << c.word << (recompiled ? ", recompiler" : ", interpreter");
		}
}

// The highest compiled RAM block ends at the bound of invalidation: a store into its last
// word still drops it.
TEST_F(EeRecCodeChangeTest, StoreIntoTheLastWordBelowTheHighestCompiledPcDropsItsBlock)
{
	const u32 Function = 0x01F00000;
	place(Function, {ori(2, 0, 1), jump(Stop), Nop});
	ASSERT_TRUE(runFrom(0x80000000u | Function, true));
	ASSERT_EQ(Function + 12, eeRecMaxCompiledPc);
	ASSERT_TRUE(blockAt(Function));

	eeRecInvalidate(0x80000000u | (Function + 8), 1);
	EXPECT_FALSE(blockAt(Function));
	EXPECT_EQ(static_cast<BASEBLOCK>(reinterpret_cast<uptr>(eeRecJitCompile)), *eeRecLookupTable.Slot(0x80000000u | Function));
}

// The EE recompiler as an engine: reserve and release, the reset line, the stack-frame
// checks, self-modifying guest code (protected pages, manual pages, re-protection) and the
// links that invalidation re-points.
#include "EeRecHarness.h"
#include "ConsoleCapture.h"
#include "GuestMachine.h"
#include "MipsEncode.h"

#include "x86/ee/EeRecCompiler.h"
#include "x86/ee/EeRecCore.h"

#include "emitter/HostCpu.h"
#include "ee/Memory.h"
#include "ee/Vtlb.h"
#include "System/EmuConfig.h"
#include "System/Profiler.h"
#include "Utilities/CoreExceptions.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
	using namespace MipsEncode;

	const u32 Stop = 0x80000000u | EeRecHarnessStop;

	u32 ori(u32 rt, u32 rs, u32 imm) { return iType(13, rs, rt, imm); }
	u32 addiu(u32 rt, u32 rs, u32 imm) { return iType(9, rs, rt, imm); }
	u32 bne(u32 rs, u32 rt, s32 offset) { return iType(5, rs, rt, offset); }
	u32 jump(u32 target) { return jType(2, target); }

	int profilerSourcesNamed(const char* name)
	{
		int count = 0;
		for (const ProfilerSource& source : ProfilerSources())
			count += source.name == wxString::FromUTF8(name);
		return count;
	}

	// Words at a physical RAM address, then J stop; NOP.
	void place(u32 paddr, std::initializer_list<u32> words)
	{
		for (u32 word : words)
		{
			GuestWrite32(paddr, word);
			paddr += 4;
		}
		GuestWrite32(paddr, jump(Stop));
		GuestWrite32(paddr + 4, 0);
	}

	bool runFrom(u32 paddr)
	{
		eeRegs.pc = 0x80000000u | paddr;
		return EeRecMachine::RunRecompiled(Stop);
	}

	class EeRecEngineTest : public ::testing::Test
	{
	protected:
		EeRecMachine machine;
	};
}

TEST_F(EeRecEngineTest, ReserveTwiceAllocatesOnceAndReleaseUnregisters)
{
	u8* const cache = eeRecCodeCache;
	BASEBLOCK* const tables = eeRecRamBlocks;
	eeRecReserve();
	EXPECT_EQ(cache, eeRecCodeCache);
	EXPECT_EQ(tables, eeRecRamBlocks);
	EXPECT_EQ(1, profilerSourcesNamed("EE Rec"));
	EXPECT_GE(reinterpret_cast<uptr>(eeRecCodeCache) + EeRecCodeCacheSize, reinterpret_cast<uptr>(eeRecCodeCache));
	EXPECT_LT(reinterpret_cast<uptr>(eeRecCodeCache) + EeRecCodeCacheSize, 0x80000000u);

	eeRecRelease();
	EXPECT_EQ(0, profilerSourcesNamed("EE Rec"));
	EXPECT_EQ(nullptr, eeRecCodeCache);
	EXPECT_EQ(nullptr, eeRecRamBlocks);
	eeRecReserve();
	EXPECT_EQ(1, profilerSourcesNamed("EE Rec"));
}

TEST_F(EeRecEngineTest, MissingHostFeaturesFailReserveWithTheirNames)
{
	const struct
	{
		u32 bit;
		const char* name;
	} cases[] = {{HostCpu_MMX, "MMX"}, {HostCpu_SSE, "SSE"}, {HostCpu_SSE2, "SSE2"}};
	const u32 saved = hostCpu.FeatureBits;
	for (const auto& c : cases)
	{
		hostCpu.FeatureBits = saved & ~c.bit;
		try
		{
			eeRecReserve();
			ADD_FAILURE() << c.name;
		}
		catch (const Exception::HardwareDeficiency& ex)
		{
			EXPECT_EQ(wxString::Format(L"R5900-32 recompiler init failed: %s is not available.", c.name), ex.diagnosticMsg);
			EXPECT_EQ(wxString::Format(L"%s Extensions not found.  The R5900-32 recompiler requires a host CPU with MMX, "
									   L"SSE, and SSE2 extensions.",
						  c.name),
				ex.userMsg);
		}
	}
	hostCpu.FeatureBits = saved;
}

TEST_F(EeRecEngineTest, SecondResetWithoutARunPrintsNothing)
{
	ConsoleCapture console;
	eeRecReset();
	EXPECT_EQ(0, console.Count("EE/iR5900-32 Recompiler Reset"));
	place(0x10000, {ori(2, 0, 7)});
	ASSERT_TRUE(runFrom(0x10000));
	eeRecReset();
	eeRecReset();
	EXPECT_EQ(1, console.Count("EE/iR5900-32 Recompiler Reset"));
}

TEST_F(EeRecEngineTest, StackFrameChecksAreEmittedOnlyWhenOn)
{
	// CMP EBP, [m32] is 3B 2D: the first instruction of the check.
	auto blockHasCheck = [](u32 paddr) {
		const int i = eeRecBlockIndex.FindLast(paddr);
		const RecBlockEntry& block = eeRecBlockIndex.blockList[i];
		const u8* code = reinterpret_cast<const u8*>(static_cast<uptr>(block.hostCode));
		for (u32 n = 0; n + 1 < block.hostSize; n++)
			if (code[n] == 0x3B && code[n + 1] == 0x2D)
				return true;
		return false;
	};
	place(0x10000, {ori(2, 0, 1), ori(3, 0, 2)});
	ASSERT_TRUE(runFrom(0x10000));
	EXPECT_FALSE(blockHasCheck(0x10000));

	emuConfig.cpu.recompiler.Set(true, Rec_StackFrameChecks);
	place(0x20000, {ori(2, 0, 1), ori(3, 0, 2)});
	const bool reached = runFrom(0x20000);
	emuConfig.cpu.recompiler.Set(false, Rec_StackFrameChecks);
	ASSERT_TRUE(reached);
	EXPECT_TRUE(blockHasCheck(0x20000));
	EXPECT_EQ(2u, eeRegs.gpr[3].UL[0]);
}

TEST_F(EeRecEngineTest, RewrittenFunctionRunsItsNewCode)
{
	place(0x10000, {ori(2, 0, 1)});
	ASSERT_TRUE(runFrom(0x10000));
	EXPECT_EQ(1u, eeRegs.gpr[2].UL[0]);
	EXPECT_EQ(u32(RamPageWriteProtected), ramPageProtectTable[0x10].mode);

	// The store faults on the protected page, which drops the block.
	GuestWrite32(0x10000, ori(2, 0, 2));
	EXPECT_EQ(u32(RamPageManual), ramPageProtectTable[0x10].mode);
	ASSERT_TRUE(runFrom(0x10000));
	EXPECT_EQ(2u, eeRegs.gpr[2].UL[0]);
}

TEST_F(EeRecEngineTest, ManualPageDiscardsAChangedBlockAndReprotectsAfterCountedRuns)
{
	// Code and data share the page: the data store turns it manual.
	place(0x10000, {ori(2, 0, 1)});
	ASSERT_TRUE(runFrom(0x10000));
	GuestWrite32(0x10800, 0x1234);
	ASSERT_EQ(u32(RamPageManual), ramPageProtectTable[0x10].mode);

	// Compiled on the manual page: word checks instead of protection.
	ASSERT_TRUE(runFrom(0x10000));
	EXPECT_EQ(1u, eeRegs.gpr[2].UL[0]);
	GuestWrite32(0x10000, ori(2, 0, 3));  // no fault: the page is writable
	ASSERT_TRUE(runFrom(0x10000));
	EXPECT_EQ(3u, eeRegs.gpr[2].UL[0]);

	// A loop on the manual page: three words per pass, 65536 counted words re-protect it.
	place(0x10100, {addiu(8, 8, -1), bne(8, 0, -2), 0});
	eeRegs.gpr[8].UD[0] = 30000;
	ASSERT_TRUE(runFrom(0x10100));
	EXPECT_EQ(0u, eeRegs.gpr[8].UL[0]);
	EXPECT_EQ(u32(RamPageWriteProtected), ramPageProtectTable[0x10].mode);
	EXPECT_EQ(1, eeRecManualClearCount[0x10]);
}

TEST_F(EeRecEngineTest, InvalidatedWordRepointsIncomingLinks)
{
	// The first block ends at the page's end and falls through into the second, linked.
	GuestWrite32(0x10FF8, ori(2, 0, 1));
	GuestWrite32(0x10FFC, ori(3, 0, 1));
	place(0x11000, {ori(4, 0, 5), ori(5, 0, 6)});
	ASSERT_TRUE(runFrom(0x10FF8));
	EXPECT_EQ(5u, eeRegs.gpr[4].UL[0]);

	const int second = eeRecBlockIndex.FindLast(0x11000);
	ASSERT_EQ(0x11000u, eeRecBlockIndex.blockList[second].startPc);
	const u32 secondCode = eeRecBlockIndex.blockList[second].hostCode;
	auto linkTargets = [] {
		std::vector<uptr> targets;
		const auto range = eeRecBlockIndex.links.equal_range(0x11000);
		for (auto link = range.first; link != range.second; ++link)
		{
			s32 displacement;
			std::memcpy(&displacement, link->second, 4);
			targets.push_back(reinterpret_cast<uptr>(link->second) + 4 + displacement);
		}
		return targets;
	};
	ASSERT_FALSE(linkTargets().empty());
	for (uptr target : linkTargets())
		EXPECT_EQ(secondCode, target);

	eeRecInvalidate(0x80011004u, 1);
	EXPECT_NE(0x11000u, eeRecBlockIndex.blockList[eeRecBlockIndex.FindLast(0x11000)].startPc);
	for (uptr target : linkTargets())
		EXPECT_EQ(reinterpret_cast<uptr>(eeRecJitCompile), target);
	EXPECT_EQ(static_cast<BASEBLOCK>(reinterpret_cast<uptr>(eeRecJitCompile)), *eeRecLookupTable.Slot(0x11004));

	ASSERT_TRUE(runFrom(0x10FF8));
	EXPECT_EQ(5u, eeRegs.gpr[4].UL[0]);
}

TEST_F(EeRecEngineTest, InvalidationReachesBlocksNestedInOthersAndRamMirrors)
{
	// Compiled through the uncached-accelerated mirror, whose end pcs have bit 28 set; the
	// kernel's TLB entries map it, here the test does.
	vtlbMapVirtual(0, 0x30000000, EEMEM_RAM_SIZE);
	place(0x10000, {ori(2, 0, 1), 0, 0, 0, 0, 0, 0, 0, ori(3, 0, 2), 0, 0, 0, 0, 0, 0, 0});
	// J keeps the top four bits of the pc: the stop is reached in the same mirror.
	auto runAt = [](u32 pc) {
		eeRegs.pc = pc;
		return EeRecMachine::RunRecompiled(0x30000000u | EeRecHarnessStop);
	};
	// Outer [0x10000, end), then one inside it [0x10020, end), then [0x10008, 0x10020),
	// which stops at the second: the block found last for 0x10020 ends before it.
	ASSERT_TRUE(runAt(0x30010000u));
	ASSERT_TRUE(runAt(0x30010020u));
	ASSERT_TRUE(runAt(0x30010008u));
	auto blockAt = [](u32 start) {
		const int i = eeRecBlockIndex.FindLast(start);
		return i >= 0 && eeRecBlockIndex.blockList[i].startPc == start;
	};
	ASSERT_TRUE(blockAt(0x10000) && blockAt(0x10008) && blockAt(0x10020));
	EXPECT_EQ(6u, eeRecBlockIndex.blockList[eeRecBlockIndex.FindLast(0x10008)].guestCount);

	eeRecInvalidate(0x30010020u, 1);
	EXPECT_FALSE(blockAt(0x10020));
	EXPECT_FALSE(blockAt(0x10000));
	EXPECT_TRUE(blockAt(0x10008));
	EXPECT_TRUE(runAt(0x30010000u));
	EXPECT_EQ(2u, eeRegs.gpr[3].UL[0]);
}

// Code in kseg2 and kuseg runs through the guest's TLB mapping of its page, wherever that
// leads, as under the interpreter: a page mapped elsewhere than the kernel's mirror of RAM
// runs the other page, an unmapped one takes the instruction TLB miss, and a changed
// mapping drops what was compiled through the old one. The cases run in order.
namespace
{
	// Two physical pages: the one the RAM mirrors of kuseg and kseg2 name for their first
	// page, and another. At MarkerOffset each holds ORI v0, zero, marker; JR a1; NOP.
	const u32 MirrorPage = 0x0, OtherPage = 0x200000, MarkerOffset = 0x800;
	const u32 MirrorMarker = 0x22, OtherMarker = 0x11;

	void placeMarkerPages()
	{
		for (u32 page : {MirrorPage, OtherPage})
		{
			GuestWrite32(page + MarkerOffset, ori(2, 0, page == MirrorPage ? MirrorMarker : OtherMarker));
			GuestWrite32(page + MarkerOffset + 4, (5u << 21) | 8);
			GuestWrite32(page + MarkerOffset + 8, 0);
		}
	}

	// LUI a0, ORI a0: a0 = target; JR a0; NOP.
	std::vector<u32> jumpTo(u32 target)
	{
		return {(15u << 26) | (4u << 16) | (target >> 16), ori(4, 4, target & 0xFFFF), (4u << 21) | 8, 0};
	}

	const u32 StopInA1 = static_cast<u32>(0x80000000u | EeRecHarnessStop);
}

// The fixed segments need no TLB: RAM and ROM seen through kseg0 and kseg1 stay compiled
// after a reset, whatever the TLB holds.
TEST_F(EeRecEngineTest, FixedSegmentsStayCompiledAfterAReset)
{
	eeRecResetNow();
	for (const u32 pc : {0x80000000u, 0x81FF0000u, 0xA0000000u, 0x9FC00000u, 0xBFC00000u, 0xBFFF0000u})
		EXPECT_TRUE(eeRecLookupTable.IsMapped(pc)) << std::hex << pc;
}

TEST_F(EeRecEngineTest, CodeInTlbMappedPagesRunsThroughTheCurrentMapping)
{
	const u32 Unmapped = 0xFFFFFFFFu, Offset = MarkerOffset, TlbMissOnFetch = 2 << 2;
	const u32 mirrorPage = MirrorPage, otherPage = OtherPage;
	placeMarkerPages();
	struct Case
	{
		const char* name;
		u32 vpage, ppage; // ppage Unmapped: no translation
		u32 marker;       // 0: the fetch misses
	};
	const Case cases[] = {
		{"kseg2 mapped to another page", 0xC0000000u, otherPage, OtherMarker},
		{"kseg2 mapped where the RAM mirror points", 0xC0000000u, mirrorPage, MirrorMarker},
		{"kseg2 mapped back to the other page", 0xC0000000u, otherPage, OtherMarker},
		{"kseg2 unmapped", 0xC0000000u, Unmapped, 0},
		{"kuseg unmapped", 0x20000000u, Unmapped, 0},
		{"kuseg mapped where the RAM mirror points", 0x20000000u, mirrorPage, MirrorMarker},
		{"kuseg mapped to another page", 0x20000000u, otherPage, OtherMarker},
	};
	for (const Case& c : cases)
	{
		// The lookup table's pages are 64 KB: the whole of one is mapped alike.
		if (c.ppage == Unmapped)
			vtlbUnmapVirtual(c.vpage, 0x10000);
		else
			vtlbMapVirtual(c.ppage, c.vpage, 0x10000);
		const u32 target = c.vpage + Offset;
		const std::vector<u32> jumpThere = jumpTo(target);
		const std::vector<EeRecRegValue> inputs = {{5, static_cast<u64>(static_cast<s32>(StopInA1))}};
		const EeRecExceptionState interp = eeRecRunToVector({}, jumpThere, inputs, false);
		const EeRecExceptionState rec = eeRecRunToVector({}, jumpThere, inputs, true);
		if (c.marker)
		{
			EXPECT_EQ(0u, rec.cause) << c.name;
			EXPECT_EQ(c.marker, rec.gpr[2].UD[0]) << c.name;
		}
		else
		{
			EXPECT_EQ(TlbMissOnFetch, rec.cause & 0x7C) << c.name;
			EXPECT_EQ(target, rec.epc) << c.name;
			EXPECT_EQ(target, rec.badVAddr) << c.name;
			EXPECT_EQ(0u, rec.gpr[2].UD[0]) << c.name;
		}
		// Only a page that shows the mirror runs compiled code.
		EXPECT_EQ(c.ppage == mirrorPage, eeRecLookupTable.IsMapped(target)) << c.name;
		EXPECT_EQ(interp.cause, rec.cause) << c.name;
		EXPECT_EQ(interp.epc, rec.epc) << c.name;
		EXPECT_EQ(interp.badVAddr, rec.badVAddr) << c.name;
		EXPECT_EQ(interp.gpr[2].UD[0], rec.gpr[2].UD[0]) << c.name;
	}
}

// A TLBWI run by the interpreter (its code lies in a page the TLB maps elsewhere) that remaps
// a page the recompiler had compiled through the RAM mirror: the jump into that page right
// after it reaches the new physical page.
TEST_F(EeRecEngineTest, InterpretedTlbWriteRemapsCompiledPagesAtOnce)
{
	placeMarkerPages();
	// At 0xC0000400, shown by OtherPage + 0x400: TLBWI; JR a2; NOP.
	const u32 writer = 0xC0000400u;
	GuestWrite32(OtherPage + 0x400, 0x42000002u);
	GuestWrite32(OtherPage + 0x404, (6u << 21) | 8);
	GuestWrite32(OtherPage + 0x408, 0);
	const u32 target = 0x20000000u + MarkerOffset;
	const std::vector<EeRecRegValue> inputs = {
		{5, static_cast<u64>(static_cast<s32>(StopInA1))}, {6, target}};
	auto entryLo = [](u32 paddr) { return ((paddr >> 12) << 6) | 7; }; // dirty, valid, global

	EeRecExceptionState results[2];
	for (bool recompiled : {false, true})
	{
		vtlbMapVirtual(OtherPage, 0xC0000000u, 0x10000);
		vtlbMapVirtual(MirrorPage, 0x20000000u, 0x10000);
		std::memset(&eeTlb[3], 0, sizeof(eeTlb[3]));
		u32* cop0 = eeRegs.cop0;
		cop0[Cop0Index] = 3;
		cop0[Cop0PageMask] = 0;
		cop0[Cop0EntryHi] = 0x20000000u;
		cop0[Cop0EntryLo0] = entryLo(OtherPage);
		cop0[Cop0EntryLo1] = entryLo(OtherPage + 0x1000);
		if (recompiled)
		{
			// The kuseg page runs compiled code through the mirror before the write.
			ASSERT_EQ(MirrorMarker, eeRecRunToVector({}, jumpTo(target), inputs, true).gpr[2].UD[0]);
			ASSERT_TRUE(eeRecLookupTable.IsMapped(target));
		}
		results[recompiled] = eeRecRunToVector({}, jumpTo(writer), inputs, recompiled);
	}
	EXPECT_EQ(0u, results[1].cause);
	EXPECT_EQ(OtherMarker, results[1].gpr[2].UD[0]);
	EXPECT_EQ(results[0].gpr[2].UD[0], results[1].gpr[2].UD[0]);
	EXPECT_EQ(results[0].cause, results[1].cause);
	EXPECT_FALSE(eeRecLookupTable.IsMapped(target));
}

// The compiled-block index and the lookup tables: FindLast's search, jump sites patched and
// re-pointed as blocks come and go (executed), the EE and IOP region mirrors, and pcs that
// no region holds or that are misaligned reaching the bad-pc routine through the dispatch.
#include "EmitterHarness.h"
#include "GeneratedCode.h"

#include "x86/RecBlockIndex.h"

#include <cstdio>
#include <memory>
#include <vector>

namespace
{
	u32 reachedTarget = 0;

	// A routine that records which target it is and leaves the frame it was jumped into.
	u8* EmitTarget(u32 id)
	{
		u8* entry = xAlignEmitCursor16Get();
		xMOV_m32_imm32(reinterpret_cast<uptr>(&reachedTarget), id);
		recEmitFrameLeave();
		return entry;
	}
}

TEST(RecBlockIndexTest, FindLastReturnsTheLastBlockStartingAtOrBelowPc)
{
	RecBlockIndex index;
	EXPECT_EQ(-1, index.FindLast(0x100));

	for (u32 start : {0x300u, 0x100u, 0x200u})
		index.Insert(start, 0x1000 + start);
	ASSERT_EQ(3u, index.blockList.size());
	EXPECT_EQ(0x100u, index.blockList[0].startPc);
	EXPECT_EQ(0x300u, index.blockList[2].startPc);
	EXPECT_EQ(0x1200u, index.blockList[1].hostCode);
	EXPECT_EQ(0u, index.blockList[1].guestCount);

	const struct
	{
		u32 pc;
		int expected;
	} cases[] = {
		{0x00000050, 0}, // below every block: 0, and the caller sees start > pc
		{0x00000100, 0},
		{0x000001FC, 0},
		{0x00000200, 1},
		{0x000002FF, 1},
		{0x00000300, 2},
		{0xFFFFFFFC, 2},
	};
	for (const auto& c : cases)
		EXPECT_EQ(c.expected, index.FindLast(c.pc)) << std::hex << c.pc;

	index.Clear();
	EXPECT_EQ(-1, index.FindLast(0x100));
	EXPECT_TRUE(index.links.empty());
}

TEST(RecBlockIndexTest, JumpSitesFollowTheirTargetBlockInAndOut)
{
	GeneratedCode code;
	RecBlockIndex index;
	u8* jitEntry = EmitTarget(1);
	u8* block = EmitTarget(2);
	u8* other = EmitTarget(3);
	index.jitEntry = reinterpret_cast<uptr>(jitEntry);
	index.Insert(0x00400000, reinterpret_cast<uptr>(other)); // a neighbour the sites must not reach

	// Three exits that jump to guest pc 0x00400100 before it is compiled.
	const u8* exits[3];
	for (const u8*& exit : exits)
		exit = code.Routine([&] { index.LinkJump(0x00400100, xJMP_rel32(0)); });
	auto expectAllReach = [&](u32 id, const char* when) {
		for (const u8* exit : exits)
		{
			reachedTarget = 0;
			GeneratedCode::Run(exit);
			EXPECT_EQ(id, reachedTarget) << when;
		}
	};

	expectAllReach(1, "before the block exists");
	index.Insert(0x00400100, reinterpret_cast<uptr>(block));
	expectAllReach(2, "after Insert");
	index.Remove(index.FindLast(0x00400100));
	expectAllReach(1, "after Remove");
	EXPECT_EQ(3u, index.links.count(0x00400100));
	index.Insert(0x00400100, reinterpret_cast<uptr>(block));
	expectAllReach(2, "after the second Insert");

	// A site linked while the block exists points at it at once.
	const u8* late = code.Routine([&] { index.LinkJump(0x00400100, xJMP_rel32(0)); });
	reachedTarget = 0;
	GeneratedCode::Run(late);
	EXPECT_EQ(2u, reachedTarget);
}

namespace
{
	// Stand-ins for the BASEBLOCK tables' addresses where no slot is followed.
	constexpr uptr FakeRamTable = 0x40000000, FakeRomTable = 0x48000000, FakeRom1Table = 0x4C000000;

	std::unique_ptr<RecLookupTable> MapFakeTables(const RecCodeRegion (&regions)[RecRegionCount])
	{
		auto table = std::make_unique<RecLookupTable>();
		recMapCodeRegions(*table, regions, {FakeRamTable, FakeRomTable, FakeRom1Table}, 0xBAD0);
		return table;
	}

	uptr SlotAddress(const RecLookupTable& table, u32 pc)
	{
		return reinterpret_cast<uptr>(table.Slot(pc));
	}
}

TEST(RecBlockIndexTest, EeMirrorsShareSlotsAndHardwareAddresses)
{
	const auto table = MapFakeTables(eeRecCodeRegions);
	const struct
	{
		u32 pc;
		uptr slot;     // expected slot address
		u32 hardware; // expected hardware address
	} cases[] = {
		{0x00012340, FakeRamTable + 0x12340, 0x00012340},
		{0x20012340, FakeRamTable + 0x12340, 0x00012340},
		{0x30012340, FakeRamTable + 0x12340, 0x00012340},
		{0x80012340, FakeRamTable + 0x12340, 0x00012340},
		{0xA0012340, FakeRamTable + 0x12340, 0x00012340},
		{0xB0012340, FakeRamTable + 0x12340, 0x00012340},
		{0xC0012340, FakeRamTable + 0x12340, 0x00012340},
		{0xD1FFFFFC, FakeRamTable + 0x1FFFFFC, 0x01FFFFFC},
		{0x1FC00000, FakeRomTable, 0x1FC00000},
		{0x9FC12344, FakeRomTable + 0x12344, 0x1FC12344},
		{0xBFFFFFFC, FakeRomTable + 0x3FFFFC, 0x1FFFFFFC},
		{0x1E000000, FakeRom1Table, 0x1E000000},
		{0x9E03FFFC, FakeRom1Table + 0x3FFFC, 0x1E03FFFC},
		{0xBE020000, FakeRom1Table + 0x20000, 0x1E020000},
	};
	for (const auto& c : cases)
	{
		EXPECT_TRUE(table->IsMapped(c.pc)) << std::hex << c.pc;
		EXPECT_EQ(c.slot, SlotAddress(*table, c.pc)) << std::hex << c.pc;
		EXPECT_EQ(c.hardware, table->HardwareAddress(c.pc)) << std::hex << c.pc;
	}

	// The hardware entries of the mirrors, in the table's own terms.
	const u32 ramEntries[] = {0, 0xE0000000, 0xD0000000, 0x80000000, 0x60000000, 0x50000000, 0x40000000, 0x30000000};
	for (u32 m = 0; m < 8; m++)
		EXPECT_EQ(ramEntries[m], table->hardware[eeRecCodeRegions[RecRegion_Ram].mirrors[m] >> 16]);
	const u32 romEntries[] = {0, 0x80000000, 0x60000000};
	for (u32 m = 0; m < 3; m++)
	{
		EXPECT_EQ(romEntries[m], table->hardware[eeRecCodeRegions[RecRegion_Rom].mirrors[m] >> 16]);
		EXPECT_EQ(romEntries[m], table->hardware[eeRecCodeRegions[RecRegion_Rom1].mirrors[m] >> 16]);
	}

	// ROM1 is four pages per mirror; RAM ends at 32 MB in each mirror.
	for (u32 pc : {0x1E040000u, 0x9E040000u, 0xBE040000u, 0x02000000u, 0xA2000000u, 0x10000000u, 0x1F800000u, 0xFFFF0000u})
	{
		EXPECT_FALSE(table->IsMapped(pc)) << std::hex << pc;
		EXPECT_EQ(0u, table->hardware[pc >> 16]) << std::hex << pc;
		EXPECT_EQ(reinterpret_cast<uptr>(&table->badPc[0]) + (pc & 0xFFFF), SlotAddress(*table, pc)) << std::hex << pc;
	}
}

TEST(RecBlockIndexTest, IopRamRepeatsFourTimesInEachMirror)
{
	const auto table = MapFakeTables(iopRecCodeRegions);
	const struct
	{
		u32 pc;
		uptr slot;
		u32 hardware; // within the 8 MB, not folded to 2 MB
	} cases[] = {
		{0x00001230, FakeRamTable + 0x1230, 0x00001230},
		{0x00201230, FakeRamTable + 0x1230, 0x00201230},
		{0x807FFFFC, FakeRamTable + 0x1FFFFC, 0x007FFFFC},
		{0xA0601230, FakeRamTable + 0x1230, 0x00601230},
		{0xBFC00010, FakeRomTable + 0x10, 0x1FC00010},
		{0xBE03FFF0, FakeRom1Table + 0x3FFF0, 0x1E03FFF0},
	};
	for (const auto& c : cases)
	{
		EXPECT_EQ(c.slot, SlotAddress(*table, c.pc)) << std::hex << c.pc;
		EXPECT_EQ(c.hardware, table->HardwareAddress(c.pc)) << std::hex << c.pc;
	}
	for (u32 pc : {0x00800000u, 0x20000000u, 0x1E040000u, 0xC0000000u})
		EXPECT_FALSE(table->IsMapped(pc)) << std::hex << pc;
}

TEST(RecBlockIndexTest, DispatchReachesBadPcForUnmappedAndMisalignedPcs)
{
	GeneratedCode code;
	u8* jitEntry = EmitTarget(1);
	u8* block = EmitTarget(2);
	u8* badPc = EmitTarget(0xBAD);

	std::vector<BASEBLOCK> rom1(eeRecCodeRegions[RecRegion_Rom1].slotCount, static_cast<BASEBLOCK>(reinterpret_cast<uptr>(jitEntry)));
	rom1[0x100 / 4] = static_cast<BASEBLOCK>(reinterpret_cast<uptr>(block));
	auto table = std::make_unique<RecLookupTable>();
	recMapCodeRegions(*table, eeRecCodeRegions, {FakeRamTable, FakeRomTable, reinterpret_cast<uptr>(rom1.data())},
		reinterpret_cast<uptr>(badPc));

	static u32 guestPc;
	const u8* dispatch = code.Routine([&] { recEmitDispatch(&guestPc, *table, badPc); });
	const struct
	{
		u32 pc;
		u32 expected;
	} cases[] = {
		{0x1E000100, 2},
		{0xBE000100, 2},
		{0x1E000104, 1},
		{0x9E03FFFC, 1},
		{0x1E040000, 0xBAD}, // past ROM1
		{0x12345678, 0xBAD}, // in no region
		{0xFFFFFFFC, 0xBAD},
		{0x1E000101, 0xBAD}, // misaligned: would read a slot straddling two words
		{0x1E000102, 0xBAD},
		{0x1E000103, 0xBAD},
		{0x12345679, 0xBAD},
	};
	for (const auto& c : cases)
	{
		guestPc = c.pc;
		reachedTarget = 0;
		GeneratedCode::Run(dispatch);
		EXPECT_EQ(c.expected, reachedTarget) << std::hex << c.pc;
	}
}

TEST(RecBlockIndexTest, DispatchIsThePrescribedSequence)
{
	EmitterHarness::AsmOracle oracle;
	static u32 guestPc;
	auto table = std::make_unique<RecLookupTable>();
	const uptr lookup = reinterpret_cast<uptr>(table->lookup);
	const uptr pcAddress = reinterpret_cast<uptr>(&guestPc);
	char text[256];
	std::snprintf(text, sizeof(text),
		"mov eax, DWORD PTR ds:0x%x; test eax, 3; jne 1f; mov ebx, eax; shr eax, 16; "
		"mov ecx, DWORD PTR [eax*4+0x%x]; jmp DWORD PTR [ecx+ebx]; 1:",
		static_cast<u32>(pcAddress), static_cast<u32>(lookup));
	// The bad-pc routine right after the sequence, so that the jump stays inside the case.
	u8* const start = EmitterHarness::ScratchBase();
	const size_t length = EmitterHarness::EmitCase([&] { recEmitDispatch(&guestPc, *table, start); }).size();
	oracle.ExpectAsmText("dispatch", [&] { recEmitDispatch(&guestPc, *table, start + length); }, text);
	oracle.Run();
}

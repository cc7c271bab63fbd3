// The EE memory map after a memory reset: segments, mirrors, null memory, missing handlers
// and TLB misses, and accesses of every width to RAM, scratchpad, ROM and handler pages.
#include "ConsoleCapture.h"
#include "HandlerPage.h"
#include "MachineMemory.h"

#include "ee/Memory.h"
#include "iop/IopMemory.h"
#include "vu/VuRegisters.h"
#include "System/EmuConfig.h"

#include <cstring>
#include <gtest/gtest.h>

namespace
{
	// SetUp resets the machine's memory before each test. Tests that map or unmap pages have no
	// teardown and rely on the next reset, while the speed hack test puts emuConfig back itself.
	class VtlbTest : public ::testing::Test
	{
	protected:
		void SetUp() override { MachineMemory::Reset(); }

		static u8* Ram(u32 offset) { return eeMemory + EEMEM_RAM + offset; }
	};

	// Copies the bytes instead of casting the pointer, so any alignment works. The result is in
	// host byte order and equals the guest's word only on a little-endian host.
	u32 hostWord(const u8* p)
	{
		u32 value;
		std::memcpy(&value, p, 4);
		return value;
	}
}

TEST_F(VtlbTest, BiosIsVisibleInAllThreeSegments)
{
	const u32 first = hostWord(MachineMemory::BiosImage().data());
	// kseg1, kseg0 and the physical address: without their top three bits, all three are
	// 0x1fc00000.
	for (u32 addr : {0xbfc00000u, 0x9fc00000u, 0x1fc00000u})
		EXPECT_EQ(first, vtlbRead32(addr)) << std::hex << addr;
	EXPECT_EQ(0x44u, vtlbRead8(0xbfc00003));
}

TEST_F(VtlbTest, UnmappedVirtualPagesLogOneTlbMissAndReadZero)
{
	ConsoleCapture console;
	EXPECT_EQ(0u, vtlbRead32(0x20000000));
	EXPECT_EQ(1, console.Count("TLB Miss"));
	EXPECT_TRUE(console.Contains("addr=0x20000000 [load]"));

	vtlbWrite32(0x20000000, 0x12345678);
	// The count runs on from the load above: one load and one store make 2.
	EXPECT_EQ(2, console.Count("TLB Miss"));
	EXPECT_TRUE(console.Contains("[store]"));

	// Each miss is one line, whatever the width.
	u64 dest64 = 0x1122334455667788ull;
	// A 64-bit read returns through a pointer, and a miss leaves the destination as it was; only
	// the 32-bit read above yields 0.
	vtlbRead64(0xc0000000, &dest64);
	EXPECT_EQ(0x1122334455667788ull, dest64);
	R5900Quad q = {};
	vtlbWrite128(0xfffff000, &q);
	// The two misses above, this load and this store make 4. A 128-bit store logged as two halves
	// would make 5.
	EXPECT_EQ(4, console.Count("TLB Miss"));
}

TEST_F(VtlbTest, PhysicalPagesWithoutRegionUseTheDefaultHandlers)
{
	ConsoleCapture console;
	u64 dest = 0xaaaaaaaabbbbbbbbull;
	vtlbRead64(0x10010000, &dest);
	EXPECT_EQ(0xaaaaaaaabbbbbbbbull, dest);
	EXPECT_TRUE(console.Contains("vtlbDefaultPhyRead64: 0x10010000"));

	// The handler is given the physical address: 0xb1010004 less the kseg1 base 0xa0000000 is
	// 0x11010004.
	EXPECT_EQ(0u, vtlbRead32(0xb1010004));
	EXPECT_TRUE(console.Contains("vtlbDefaultPhyRead32: 0x11010004"));
	vtlbWrite8(0x1e200000, 1);
	EXPECT_TRUE(console.Contains("vtlbDefaultPhyWrite8: 0x1E200000"));
}

TEST_F(VtlbTest, NullMemoryReadsZerosSilently)
{
	ConsoleCapture console;
	EXPECT_EQ(0u, vtlbRead32(0x02000000));
	EXPECT_EQ(0u, vtlbRead8(0x0ffffff0));
	R5900Quad q;
	// Filled with a non-zero pattern because null memory must write zeros to the destination,
	// unlike the default 64-bit handler, which leaves it alone.
	std::memset(&q, 0xcc, sizeof(q));
	vtlbRead128(0x02000000, &q);
	for (u8 byte : q.UC)
		EXPECT_EQ(0, byte);
	vtlbWrite32(0x02000000, 0xffffffff);
	EXPECT_EQ(0u, vtlbRead32(0x02000000));
	EXPECT_TRUE(console.Lines().empty());
}

TEST_F(VtlbTest, Vu0DataMemoryIsMirroredOverItsWindow)
{
	vtlbWrite32(0x11004000, 0xcafef00d);
	// The 4 KB memory repeats every 0x1000 bytes up to 0x11007fff.
	for (u32 addr : {0x11005000u, 0x11006000u, 0x11007000u})
		EXPECT_EQ(0xcafef00du, vtlbRead32(addr)) << std::hex << addr;
	EXPECT_EQ(0xcafef00du, hostWord(vu0Regs.dataMem));
	// VU1 data memory is 16 KB without mirrors.
	vtlbWrite32(0x1100fffc, 0x01020304);
	EXPECT_EQ(0x01020304u, hostWord(vu1Regs.dataMem + 0x3ffc));
}

TEST_F(VtlbTest, IopRamWindowMirrorsTheRamInsideItsBlock)
{
	vtlbWrite32(0x1c000010, 0x5a5a1234);
	// The RAM repeats every 0x200000 bytes; the last address is the fourth mirror seen through
	// kseg1.
	for (u32 addr : {0x1c200010u, 0x1c400010u, 0x1c600010u, 0xbc600010u})
		EXPECT_EQ(0x5a5a1234u, vtlbRead32(addr)) << std::hex << addr;
	EXPECT_EQ(0x5a5a1234u, hostWord(iopRam + 0x10));
	// The last word of the window is the last word of IOP RAM, not memory past the block.
	vtlbWrite32(0x1c7ffffc, 0x77777777);
	// Window offset 0x7ffffc modulo 0x200000 is 0x1ffffc, the RAM's last word.
	EXPECT_EQ(0x77777777u, hostWord(iopRam + IOP_RAM_SIZE - 4));
}

TEST_F(VtlbTest, ResetRegistersTheThirtyThreeHandlerSets)
{
	// Holds only straight after the reset: a test that registers a set of its own has a different
	// count.
	EXPECT_EQ(33u, vtlbHandlerCount);
	EXPECT_EQ(29, hwPageHandlerIds[15]);
	EXPECT_EQ(-1, hwPageHandlerIds[8]);
}

namespace
{
	// Never called here; only its address is compared with the table's slot.
	u32 VTLB_CALL fakeRead32(u32 addr) { return addr ^ 0xffffffff; }
}

TEST_F(VtlbTest, MissingHandlerSlotsFallBackToTheDefaults)
{
	const u32 id = vtlbRegisterHandlerSet(nullptr, nullptr, fakeRead32, nullptr, nullptr, nullptr, nullptr, nullptr,
		nullptr, nullptr);
	// The table is indexed by width, then 0 for read or 1 for write, then set id. The casts give
	// handlers of different signatures one comparable type.
	EXPECT_EQ(reinterpret_cast<vtlbHandlerSlot>(vtlbDefaultPhyRead64), vtlbHandlerTable[VtlbSize64][0][id]);
	EXPECT_EQ(reinterpret_cast<vtlbHandlerSlot>(vtlbDefaultPhyWrite128), vtlbHandlerTable[VtlbSize128][1][id]);
	EXPECT_EQ(reinterpret_cast<vtlbHandlerSlot>(fakeRead32), vtlbHandlerTable[VtlbSize32][0][id]);
}

TEST_F(VtlbTest, IntcStatSpeedHackChangesOnlyThe32And64BitReadsOfPage15)
{
	const u32 id = static_cast<u32>(hwPageHandlerIds[15]);
	const SpeedhackConfig saved = emuConfig.speedhacks;
	// Switched off first, whatever the saved setting, so that the snapshot below is known to be
	// the table without the hack.
	emuConfig.speedhacks.Set(false, Speedhack_IntcStat);
	memSetHwHandlersByConfig();
	vtlbHandlerSlot before[VtlbSizeCount][2];
	for (int size = 0; size < VtlbSizeCount; size++)
		for (int rw = 0; rw < 2; rw++)
			before[size][rw] = vtlbHandlerTable[size][rw][id];

	emuConfig.speedhacks.Set(true, Speedhack_IntcStat);
	memSetHwHandlersByConfig();
	for (int size = 0; size < VtlbSizeCount; size++)
		for (int rw = 0; rw < 2; rw++)
		{
			const bool changes = rw == 0 && (size == VtlbSize32 || size == VtlbSize64);
			EXPECT_EQ(changes, before[size][rw] != vtlbHandlerTable[size][rw][id]) << size << "/" << rw;
		}
	// Both steps are needed: restoring the setting alone would leave the handlers of the hack in
	// the table for later code.
	emuConfig.speedhacks = saved;
	memSetHwHandlersByConfig();
}

// ---------------------------------------------------------------------------------------
// Every width through every kind of page

namespace
{
	struct AccessCase
	{
		const char* what;
		u32 vaddr;                // guest address accessed (16-byte aligned)
		// Called at each check, so eeMemory is read then and not when the table is built.
		u8* (*host)(u32 offset);  // where the bytes must land
	};
}

TEST_F(VtlbTest, EveryWidthReachesRamScratchpadRomAndHandlers)
{
	const u32 id = HandlerPage::Register();
	// The physical page is given its handlers, then made visible at 0xb0020000; vtlbMapVirtual
	// takes the physical address first.
	vtlbMapHandlerPages(id, 0x10020000, 0x1000);
	vtlbMapVirtual(0x10020000, 0xb0020000, 0x1000);
	vtlbMapScratchpad(0x70000000);

	// The kseg1, scratchpad and handler rows use the last 16 bytes of their region or page, where
	// an access running too far would leave it. The ROM rows are written through the guest map
	// too, so their host bytes change.
	const AccessCase cases[] = {
		{"RAM kuseg", 0x00123450, [](u32 o) { return eeMemory + EEMEM_RAM + 0x123450 + o; }},
		{"RAM kseg0", 0x80123460, [](u32 o) { return eeMemory + EEMEM_RAM + 0x123460 + o; }},
		{"RAM kseg1", 0xa1fffff0, [](u32 o) { return eeMemory + EEMEM_RAM + 0x1fffff0 + o; }},
		{"scratchpad", 0x70003ff0, [](u32 o) { return eeMemory + EEMEM_SCRATCHPAD + 0x3ff0 + o; }},
		{"ROM", 0xbfc00100, [](u32 o) { return eeMemory + EEMEM_ROM + 0x100 + o; }},
		{"ROM1", 0x9e000020, [](u32 o) { return eeMemory + EEMEM_ROM1 + 0x20 + o; }},
		{"EROM", 0x1e040030, [](u32 o) { return eeMemory + EEMEM_EROM + 0x30 + o; }},
		{"handler", 0xb0020ff0, [](u32 o) { return HandlerPage::bytes + 0xff0 + o; }},
	};

	for (const AccessCase& c : cases)
	{
		SCOPED_TRACE(c.what);
		// Each width up to 64 bits has its own bytes: 0, 2-3, 4-7 and 8-15. The 128-bit access
		// then covers all 16.
		vtlbWrite8(c.vaddr, 0xa5);
		EXPECT_EQ(0xa5, *c.host(0));
		EXPECT_EQ(0xa5, vtlbRead8(c.vaddr));

		vtlbWrite16(c.vaddr + 2, 0xbeef);
		// Little-endian: the low byte of 0xbeef comes first.
		EXPECT_EQ(0xef, *c.host(2));
		EXPECT_EQ(0xbe, *c.host(3));
		EXPECT_EQ(0xbeef, vtlbRead16(c.vaddr + 2));

		vtlbWrite32(c.vaddr + 4, 0x89abcdef);
		EXPECT_EQ(0x89abcdefu, hostWord(c.host(4)));
		EXPECT_EQ(0x89abcdefu, vtlbRead32(c.vaddr + 4));

		const u64 v64 = 0x0123456789abcdefull;
		vtlbWrite64(c.vaddr + 8, &v64);
		EXPECT_EQ(0, std::memcmp(c.host(8), &v64, 8));
		u64 r64 = 0;
		vtlbRead64(c.vaddr + 8, &r64);
		EXPECT_EQ(v64, r64);

		alignas(16) R5900Quad q;
		// Sixteen different bytes, 0x10 to 0x3d in steps of 3, so swapped halves or reversed bytes
		// show up.
		for (int n = 0; n < 16; n++)
			q.UC[n] = static_cast<u8>(0x10 + n * 3);
		vtlbWrite128(c.vaddr, &q);
		EXPECT_EQ(0, std::memcmp(c.host(0), q.UC, 16));
		alignas(16) R5900Quad r;
		std::memset(&r, 0, sizeof(r));
		vtlbRead128(c.vaddr, &r);
		EXPECT_EQ(0, std::memcmp(r.UC, q.UC, 16));
	}
	// The handler row ends with a 128-bit read at offset 0, so the last address is 0x10020ff0, the
	// physical form of 0xb0020ff0; the 64-bit accesses before it were at 0x10020ff8.
	EXPECT_EQ(0x10020ff0u, HandlerPage::lastAddress);
}

TEST_F(VtlbTest, UnmappingAPageTurnsItIntoAVirtualMiss)
{
	// Written before the unmapping, so the final read through kuseg shows that only the mapping
	// went and the RAM kept its bytes.
	vtlbWrite32(0x80001000, 0x13572468);
	vtlbUnmapVirtual(0x80001000, 0x1000);
	ConsoleCapture console;
	EXPECT_EQ(0u, vtlbRead32(0x80001000));
	EXPECT_EQ(1, console.Count("TLB Miss"));
	// Other views of the same RAM stay.
	EXPECT_EQ(0x13572468u, vtlbRead32(0x00001000));
}

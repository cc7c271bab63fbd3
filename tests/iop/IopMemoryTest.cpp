// The IOP memory map over the machine's real memory set-up: RAM mirrors and segments (also as
// the EE sees them), the isolated cache, unmapped and ROM pages, the hardware page, the SIF
// registers shared with the EE, the DEV9 and SPU2 plug-in pages and accesses at area ends.
#include "iop/IopHw.h"
#include "iop/IopMemory.h"
#include "iop/R3000.h"

#include "ConsoleCapture.h"
#include "MachineMemory.h"
#include "PluginTestSupport.h"
#include "ee/Hw.h"
#include "ee/Memory.h"
#include "ee/Vtlb.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace
{
	// Address and word count of each invalidation, in call order, as the fake engine's callback
	// receives them.
	std::vector<std::pair<u32, u32>> invalidated;

	void recordInvalidate(u32 address, u32 words)
	{
		invalidated.emplace_back(address, words);
	}

	void nothing() {}
	// Gives the whole budget back, as a slice that ran no instruction would.
	s32 noSlice(s32 eeCycles) { return eeCycles; }

	// The entries are positional: the fifth is the one the memory code calls after a store, and
	// the rest only fill their places.
	const R3000CpuProvider fakeCpu = {nothing, nothing, nothing, noSlice, recordInvalidate, nothing};

	// The SIF area lies in the same block as the RAM, so tests can look at its bytes without going
	// through the register decoding.
	u8* sifArea() { return iopRam + IOP_SIF_AREA_OFFSET; }

	// Runs each test on freshly reset memory, with the recording engine in place of the
	// interpreter. The active engine is a global pointer, so TearDown must put the interpreter
	// back for the tests that follow.
	class IopMemoryTest : public testing::Test
	{
	protected:
		void SetUp() override
		{
			MachineMemory::Reset();
			psxMemMapReset();
			psxCpuReset();
			iopActiveCpu = &fakeCpu;
			// The list outlives a test, so it is emptied here; otherwise the exact comparisons
			// would see the stores of the test before.
			invalidated.clear();
		}

		void TearDown() override { iopActiveCpu = &iopInterpreterCpu; }

		static u32& Status() { return iopRegs.cop0[IopCop0Status]; }
		// A reference to the EE's stored word itself, so tests can seed and check a register
		// without the rules of a bus access.
		static u32& EeWord(u32 addr) { return eeHwRegs.Word(addr); }
	};
}

TEST_F(IopMemoryTest, MirrorsAndSegmentsShowTheSameRam)
{
	// The store goes through the second 2 MB mirror: 0x00200004 and 0x00000004 are the same byte
	// of RAM, and 0xa0600004 is too once its segment bits are dropped.
	psxMemStore32(0x00200004, 0xdeadbeef);
	for (u32 addr : {0x00000004u, 0x00400004u, 0x00600004u, 0x80000004u, 0xa0600004u})
		EXPECT_EQ(0xdeadbeefu, psxMemLoad32(addr)) << std::hex << addr;
	EXPECT_EQ(0xbeefu, psxMemLoad16(0x80400004));
	// The word lies in memory as ef be ad de from address 4, so the byte at 7 is its top one.
	EXPECT_EQ(0xdeu, psxMemLoad8(0xa0000007));
	// The EE reads IOP RAM through its own window.
	EXPECT_EQ(0xdeadbeefu, vtlbRead32(0x1c000004));
	EXPECT_EQ(0xdeadbeefu, vtlbRead32(0xbc600004));

	psxMemStore8(0x80000011, 0x12);
	psxMemStore16(0xa0600012, 0x5634);
	// Byte 0x11 holds 0x12, and bytes 0x12 and 0x13 hold 0x34 and 0x56; byte 0x10 is still zero
	// from the reset, which gives 0x56341200.
	EXPECT_EQ(0x56341200u, psxMemLoad32(0x00000010));
	// The 64 KB at 0x1f000000 is memory of its own.
	psxMemStore32(0x9f000020, 0x0badf00d);
	EXPECT_EQ(0x0badf00du, psxMemLoad32(0x1f000020));
	// The same offset in main RAM stays zero, so the store did not land in both.
	EXPECT_EQ(0u, psxMemLoad32(0x00000020));
}

// The reported address is aligned down to its word and loses its segment bits, but keeps its
// mirror: 0x80200006 is reported as 0x00200004, not as 0x00000004. The count is one word whatever
// the store's width.
TEST_F(IopMemoryTest, EveryRamStoreReportsItsWordToTheEngine)
{
	psxMemStore8(0x00000003, 1);
	psxMemStore16(0x80200006, 2);
	psxMemStore32(0xa07ffffc, 3);
	psxMemStore32(0x1f00fff8, 4);
	const std::vector<std::pair<u32, u32>> expected = {
		{0x00000000, 1}, {0x00200004, 1}, {0x007ffffc, 1}, {0x1f00fff8, 1}};
	EXPECT_EQ(expected, invalidated);
}

TEST_F(IopMemoryTest, IsolatedCacheDropsRamStoresWithoutTellingTheEngine)
{
	psxMemStore32(0x00000100, 0x11111111);
	// The seeding store was reported too; it must not count against the check that isolated stores
	// report nothing.
	invalidated.clear();
	Status() |= IOP_STATUS_ISC;
	psxMemStore32(0x00000100, 0x22222222);
	psxMemStore16(0x00000104, 0x3333);
	psxMemStore8(0x1f000000, 0x44);
	EXPECT_EQ(0x11111111u, psxMemLoad32(0x00000100));
	EXPECT_EQ(0u, psxMemLoad32(0x00000104));
	EXPECT_EQ(0u, psxMemLoad8(0x1f000000));
	EXPECT_TRUE(invalidated.empty());
	// The hardware page is not memory: it still takes the store.
	psxMemStore32(0x1f801450, 0x55);
	EXPECT_EQ(0x55u, psxMemLoad32(0x1f801450));
}

TEST_F(IopMemoryTest, UnmappedPagesReadZeroAndDropStores)
{
	// One address from each of several unmapped ranges, the last through the uncached segment; all
	// three widths must read zero after all three stores.
	for (u32 addr : {0x00800000u, 0x08000000u, 0x1e800000u, 0x1f410000u, 0x1fa00000u, 0xbe040000u})
	{
		SCOPED_TRACE(std::to_string(addr));
		psxMemStore8(addr, 0x12);
		psxMemStore16(addr, 0x1234);
		psxMemStore32(addr, 0x12345678);
		EXPECT_EQ(0u, psxMemLoad8(addr));
		EXPECT_EQ(0u, psxMemLoad16(addr));
		EXPECT_EQ(0u, psxMemLoad32(addr));
	}
	EXPECT_TRUE(invalidated.empty());
	// The drive's page answers 8-bit accesses only.
	EXPECT_EQ(4u, psxMemLoad8(0x1f402013));
	// The same page gives zero for the wider loads, as an unmapped page would, although its byte
	// at 0x1f402013 has just read as 4.
	EXPECT_EQ(0u, psxMemLoad16(0x1f402012));
	EXPECT_EQ(0u, psxMemLoad32(0x1f402010));
}

TEST_F(IopMemoryTest, RomPagesReadTheEeRomAndIgnoreStores)
{
	const std::vector<uint8_t>& bios = MachineMemory::BiosImage();
	EXPECT_EQ(0x44332211u, psxMemLoad32(0xbfc00000));
	EXPECT_EQ(0x44332211u, psxMemLoad32(0x1fc00000));
	// The two stores come through different segments, so neither path may reach the ROM.
	psxMemStore32(0xbfc00000, 0);
	psxMemStore8(0x9fc00001, 0);
	EXPECT_EQ(0x44332211u, psxMemLoad32(0xbfc00000));
	// Offset of the last word of the 4 MB ROM: 0x1fc00000 + 0x3ffffc is 0x1ffffffc, read here
	// through 0xbffffffc.
	const u32 last = 0x3ffffc;
	// The top byte is cast before its shift because a u8 promotes to int, and a value of 0x80 or
	// more shifted by 24 would reach the sign bit.
	const u32 lastWord = bios[last] | bios[last + 1] << 8 | bios[last + 2] << 16 | static_cast<u32>(bios[last + 3]) << 24;
	EXPECT_EQ(lastWord, psxMemLoad32(0xbffffffc));

	// Seeded straight in the EE's memory, since an IOP store to a ROM page has no effect.
	eeMemory[EEMEM_ROM1 + 0x3fff0] = 0x9a;
	EXPECT_EQ(0x9au, psxMemLoad8(0x1e03fff0));
	psxMemStore8(0x1e03fff0, 0);
	EXPECT_EQ(0x9au, psxMemLoad8(0x1e03fff0));
	EXPECT_TRUE(invalidated.empty());
}

TEST_F(IopMemoryTest, HardwarePageQuirks)
{
	// The backing bytes are set directly. An 8-bit load of 0x1f803100 must answer 0x10 whatever is
	// stored there, while the 16-bit load still sees the stored 0x77 in its low byte.
	iopHwStore<u8>(0x1f803100, 0x77);
	iopHwStore<u8>(0x1f803101, 0x66);
	EXPECT_EQ(0x10u, psxMemLoad8(0x1f803100));
	EXPECT_EQ(0x10u, psxMemLoad8(0xbf803100));
	EXPECT_EQ(0x66u, psxMemLoad8(0x1f803101));
	EXPECT_EQ(0x6677u, psxMemLoad16(0x1f803100));

	iopHwStore<u32>(0x1f803204, 0xffffffff);
	// A 32-bit store here changes the low half only, so 0xffffffff becomes 0xffff5678; the high
	// half is reached by the 16-bit store at 0x1f803206.
	psxMemStore32(0x1f803204, 0x12345678);
	EXPECT_EQ(0xffff5678u, psxMemLoad32(0x1f803204));
	psxMemStore16(0x1f803206, 0xabcd);
	EXPECT_EQ(0xabcd5678u, psxMemLoad32(0x1f803204));
	// Other pages store the whole word.
	psxMemStore32(0x1f802070, 0x12345678);
	EXPECT_EQ(0x12345678u, iopHwLoad<u32>(0x1f802070));
}

TEST_F(IopMemoryTest, SifRegistersReadTheEeSideWithTheForcedBits)
{
	EeWord(0x1000f200) = 0x11111111;
	EeWord(0x1000f210) = 0x22222222;
	EeWord(0x1000f220) = 0x33333333;
	EeWord(0x1000f230) = 0x44444444;
	EeWord(0x1000f240) = 0x00000100;
	EeWord(0x1000f260) = 0x66666666;
	// The low half of each seed repeats its own offset, so a result shows which hardware page word
	// was read.
	iopHwStore<u32>(0x1f800020, 0xa5a50020);
	iopHwStore<u32>(0x1f800840, 0xa5a50840);
	iopHwStore<u32>(0x1f800050, 0xa5a50050);

	struct Case
	{
		u32 addr;
		// The widths have separate expectations because they decode the offset differently: 0x840
		// & 0x8f0 stays 0x840 and misses the control register for 32 bits, while 16 bits drop bit
		// 11 and reach it at 0x40. A control read also sets 0xf0000002, so 0x100 reads as
		// 0xf0000102.
		u32 value32, value16;
	};
	const Case cases[] = {
		{0x1d000000, 0x11111111, 0x1111},
		{0xbd000010, 0x22222222, 0x2222},
		{0x1d000020, 0x33333333, 0x0020},  // 16 bits read the hardware page
		{0x1d000030, 0x44444444, 0x0000},
		{0x1d000040, 0xf0000102, 0x0102},
		{0x1d000140, 0xf0000102, 0x0102},  // 0x140 & 0x8f0 is the control register
		{0x1d000840, 0xa5a50840, 0x0102},  // only 16 bits ignore bit 11
		{0x1d000050, 0xa5a50050, 0x0050},
		{0x1d000060, 0x00000000, 0x0000},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(std::to_string(c.addr));
		EXPECT_EQ(c.value32, psxMemLoad32(c.addr));
		EXPECT_EQ(c.value16, psxMemLoad16(c.addr));
	}
}

TEST_F(IopMemoryTest, SifRegisterStoresFollowTheEeSideRules)
{
	EeWord(0x1000f200) = 0x11111111;
	EeWord(0x1000f210) = 0x11223344;
	EeWord(0x1000f220) = 0x000000ff;
	EeWord(0x1000f230) = 0x00000001;
	EeWord(0x1000f260) = 0x66666666;

	// Each register has its own rule: 0xf200 ignores the store, 0xf210 takes it (16 bits replace
	// the low half only), 0xf220 clears the given bits (0xff with 0x0f leaves 0xf0), 0xf230 sets
	// them (0x01 with 0x100 gives 0x101), and 0xf260 becomes zero whatever the value.
	psxMemStore32(0x1d000000, 0x99999999);
	EXPECT_EQ(0x11111111u, EeWord(0x1000f200));
	psxMemStore16(0x1d000010, 0xbeef);
	EXPECT_EQ(0x1122beefu, EeWord(0x1000f210));
	psxMemStore32(0x1d000010, 0xcafe0001);
	EXPECT_EQ(0xcafe0001u, EeWord(0x1000f210));
	psxMemStore32(0x1d000020, 0x0000000f);
	EXPECT_EQ(0x000000f0u, EeWord(0x1000f220));
	psxMemStore32(0x1d000030, 0x00000100);
	EXPECT_EQ(0x00000101u, EeWord(0x1000f230));
	psxMemStore16(0x1d000060, 0x1234);
	EXPECT_EQ(0u, EeWord(0x1000f260));
	EXPECT_TRUE(invalidated.empty());

	// 16-bit stores where only words reach a register, and other offsets, go to the SIF area.
	psxMemStore16(0x1d000020, 0x5678);
	psxMemStore32(0x1d000084, 0xa1b2c3d4);
	EXPECT_EQ(0x000000f0u, EeWord(0x1000f220));
	EXPECT_EQ(0x78u, sifArea()[0x20]);
	EXPECT_EQ(0x56u, sifArea()[0x21]);
	EXPECT_EQ(0xd4u, sifArea()[0x84]);
	EXPECT_EQ(0xa1u, sifArea()[0x87]);
}

// The given bits among 4-7 switch as one group: if one of them is already set, they are all
// cleared, otherwise all are set. With 0x80 stored and 0xa0 given, both bits end clear, where a
// plain exclusive or would leave 0x20.
TEST_F(IopMemoryTest, SifControlStoresToggleTheGivenBits)
{
	struct Case
	{
		const char* name;
		bool word;
		u32 before, value, after;
	};
	const Case cases[] = {
		{"a clear bit turns on", true, 0x00000000, 0x00000010, 0x00000010},
		{"a set bit turns off", true, 0x00000010, 0x00000010, 0x00000000},
		{"bit 5 first puts 0b0010 into bits 12-15", true, 0x0000f040, 0x00000020, 0x00002060},
		{"bits 5 and 7 with bit 7 set", true, 0x12340080, 0x000000a0, 0x12342000},
		{"bits outside 4-7 of the value do nothing", true, 0x00000000, 0xffffff0f, 0x00000000},
		{"16 bits keep the high half", false, 0x1234f050, 0x00000080, 0x123420d0},
		{"16 bits toggle off", false, 0xffff0010, 0x00000f10, 0xffff0000},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.name);
		// Each row starts from its own register value, so the rows do not depend on their order.
		EeWord(0x1000f240) = c.before;
		if (c.word)
			psxMemStore32(0x1d000040, c.value);
		else
			psxMemStore16(0x1d000040, static_cast<u16>(c.value));
		EXPECT_EQ(c.after, EeWord(0x1000f240));
	}
}

TEST_F(IopMemoryTest, SifByteStoresAreLoggedAndTheAreaRepeatsThroughThePage)
{
	ConsoleCapture console;
	psxMemStore8(0x1d000105, 0x5a);
	EXPECT_TRUE(console.Contains("sw8 [0x1D000105]=0x0000005A"));
	// The area is 256 bytes long, so offset 0x105 lands on byte 5, and so does 0xff05 in the load
	// below.
	EXPECT_EQ(0x5au, sifArea()[5]);
	EXPECT_EQ(0x5au, psxMemLoad8(0x1d000005));
	EXPECT_EQ(0x5au, psxMemLoad8(0xbd00ff05));

	// A store at the end of the area wraps inside it; the block ends right after it.
	const u8 pastBlock = iopRam[IOP_MEMORY_BLOCK_SIZE];
	// The first store puts dd and cc at 0xfe and 0xff, then bb and aa at 0x00 and 0x01. The second
	// overwrites cc and bb with 22 and 11, so each store leaves a wrapped byte to check.
	psxMemStore32(0x1d0000fe, 0xaabbccdd);
	psxMemStore16(0x1d0000ff, 0x1122);
	EXPECT_EQ(0xddu, sifArea()[0xfe]);
	EXPECT_EQ(0x22u, sifArea()[0xff]);
	EXPECT_EQ(0x11u, sifArea()[0x00]);
	EXPECT_EQ(0xaau, sifArea()[0x01]);
	EXPECT_EQ(pastBlock, iopRam[IOP_MEMORY_BLOCK_SIZE]);
}

TEST_F(IopMemoryTest, AccessesAtAreaEndsWrapInsideTheirPage)
{
	// Hardware page: the bytes past its end are those of its start.
	psxMemStore32(0x1f80fffe, 0x11223344);
	EXPECT_EQ(0x44u, iopHw[0xfffe]);
	EXPECT_EQ(0x33u, iopHw[0xffff]);
	EXPECT_EQ(0x22u, iopHw[0x0000]);
	EXPECT_EQ(0x11u, iopHw[0x0001]);
	EXPECT_EQ(0x11223344u, psxMemLoad32(0x1f80fffe));
	// The low byte comes from 0xffff (0x33) and the high byte from 0x0000 (0x22).
	EXPECT_EQ(0x2233u, psxMemLoad16(0x1f80ffff));

	// The last RAM page and the 0x1f000000 page, which the SIF area follows in the block.
	psxMemStore32(0x001ffffd, 0x55667788);
	EXPECT_EQ(0x55667788u, psxMemLoad32(0x001ffffd));
	// Three bytes fit before the end of the 64 KB page; the fourth, 0x55, goes to the start of
	// that page at 0x1f0000, not to the start of RAM.
	EXPECT_EQ(0x55u, iopRam[0x1f0000]);
	psxMemStore16(0x1f00ffff, 0x99aa);
	EXPECT_EQ(0x99aau, psxMemLoad16(0x1f00ffff));
	EXPECT_EQ(0u, sifArea()[0]);

	// ROM end.
	const std::vector<uint8_t>& bios = MachineMemory::BiosImage();
	// One byte from the ROM's last address and three from the start of its last 64 KB page, at
	// 0x3f0000.
	const u32 expected = bios[0x3fffff] | bios[0x3f0000] << 8 | bios[0x3f0001] << 16 | static_cast<u32>(bios[0x3f0002]) << 24;
	EXPECT_EQ(expected, psxMemLoad32(0xbfffffff));
	EXPECT_EQ(static_cast<u32>(eeMemory[EEMEM_ROM1 + 0x3ffff] | eeMemory[EEMEM_ROM1 + 0x30000] << 8),
		psxMemLoad16(0x1e03ffff));
}

TEST_F(IopMemoryTest, Dev9AndSpu2PagesReachThePlugins)
{
	PluginCallLog log;
	PluginStatus dev9(PluginId_DEV9, Text(TestPluginPath("DEV9", "recording")));
	PluginStatus spu2(PluginId_SPU2, Text(TestPluginPath("SPU2", "recording")));
	log.Clear();

	EXPECT_EQ(0u, psxMemLoad8(0xb0000004));
	psxMemLoad16(0x10000006);
	psxMemLoad32(0x10000008);
	psxMemStore8(0x10000010, 0x7f);
	psxMemStore16(0x10000012, 0xabcd);
	psxMemStore32(0x10000014, 0xdeadbeef);
	psxMemLoad16(0xbf900010);
	psxMemStore16(0x1f900012, 0x77);
	// SPU2 takes 16-bit accesses only.
	psxMemLoad8(0x1f900020);
	// Neither this load nor the byte and word accesses around it may add a line to the log.
	psxMemLoad32(0x1f900020);
	psxMemStore8(0x1f900020, 1);
	psxMemStore32(0x1f900020, 1);
	// The isolated cache does not hold back plug-in stores.
	Status() |= IOP_STATUS_ISC;
	psxMemStore16(0x1f900014, 0x88);
	psxMemStore32(0x10000018, 0x99);

	// The whole log is compared, so order counts and an extra call fails the test. Addresses
	// arrive without segment bits: 0xb0000004 is logged as 0x10000004.
	const std::vector<std::string> expected = {
		"DEV9read8 0x10000004",
		"DEV9read16 0x10000006",
		"DEV9read32 0x10000008",
		"DEV9write8 0x10000010 0x7f",
		"DEV9write16 0x10000012 0xabcd",
		"DEV9write32 0x10000014 0xdeadbeef",
		"SPU2read 0x1f900010",
		"SPU2write 0x1f900012 0x0077",
		"SPU2write 0x1f900014 0x0088",
		"DEV9write32 0x10000018 0x99",
	};
	EXPECT_EQ(expected, log.Lines());
}

// The UNPACK data phase and the block cache of both VIFs: which UNPACKs share a block, when the
// block runs and when the wrapping loop does, split UNPACKs, the cache's overflow, its
// allocation failures and its life cycle.
#include "ConsoleCapture.h"
#include "MachineMemory.h"
#include "VifUnpackMachine.h"

#include "x86/vif/VifUnpackSSE.h"

#include "vu/VuRegisters.h"

#include "Utilities/Console.h"
#include "Utilities/Exceptions.h"
#include "Utilities/SafeArray.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace
{
VifUnpackCase MakeCase(int vif, int format, bool masked, u32 mode, u32 cl, u32 wl, u32 num, u32 addr, u32 mask = 0)
{
	VifUnpackCase c = {};
	c.vif = vif;
	c.format = format;
	c.masked = masked;
	c.mode = mode;
	c.cl = cl;
	c.wl = wl;
	c.num = num;
	c.addr = addr;
	c.mask = mask;
	for (int l = 0; l < 4; ++l)
	{
		c.row[l] = 0x1000u * (l + 1);
		c.col[l] = 0xc0100000u + l;
	}
	return c;
}

class VifUnpackCacheTest : public ::testing::Test
{
protected:
	void SetUp() override
	{
		MachineMemory::Reset();
		nVifGenerateUnpackRoutines();
		vif0ResetState();
		vif1ResetState();
		std::mt19937 random(3939);
		data.resize(4096 / 4 + 16);
		for (u32& w : data)
			w = random();
		for (int vif = 0; vif < 2; ++vif)
			for (u32 i = 0; i < 16 * VifUnpackVectors(vif); ++i)
				VifUnpackDataMem(vif)[i] = static_cast<u8>(random());
		DevelWasOn = DevelLogEnabled;
	}
	void TearDown() override
	{
		DevelLogEnabled = DevelWasOn;
		nVifBucketRealloc = AlignedRealloc;
	}

	static u32 Transfer(int vif, const u32* words, u32 count)
	{
		vifState(vif).packetWords = count;
		return vif ? nVifRunUnpack<1>(words) : nVifRunUnpack<0>(words);
	}

	// Runs the whole UNPACK in one transfer and checks memory and row against the model;
	// returns whether the block ran (a block leaves cmdAddr where it was).
	bool RunAndCheck(const VifUnpackCase& c, const u32* src)
	{
		std::vector<u8> expected(VifUnpackDataMem(c.vif), VifUnpackDataMem(c.vif) + 16 * VifUnpackVectors(c.vif));
		u32 row[4];
		std::memcpy(row, c.row, sizeof(row));
		VifUnpackSetUpCommand(c);
		EXPECT_EQ(VifUnpackCmdSize(c), Transfer(c.vif, src, VifUnpackCmdSize(c)));
		const bool block = vifState(c.vif).cmdAddr == c.addr * 16;
		VifUnpackModel(c, reinterpret_cast<const u8*>(src), expected.data(), VifUnpackVectors(c.vif), row, !block);
		EXPECT_EQ(0, std::memcmp(expected.data(), VifUnpackDataMem(c.vif), expected.size())) << "VU memory";
		EXPECT_EQ(0, std::memcmp(row, vifState(c.vif).row, sizeof(row))) << "row";
		EXPECT_EQ(0u, vifState(c.vif).cmdSize);
		EXPECT_EQ(0, vifState(c.vif).cmd);
		EXPECT_EQ(0u, vifRegs(c.vif).NUM);
		EXPECT_EQ(0u, vifUnpackState[c.vif].carrySize);
		return block;
	}

	static HashBucket::Bucket& BucketOf(const VifUnpackCase& c)
	{
		const u32 index = (c.num & 0xff) | ((c.usn ? 0x20 : 0) | (c.CommandByte() & 0x1f)) << 8;
		return vifUnpackState[c.vif].blockBuckets->At(index);
	}

	std::vector<u32> data;
	bool DevelWasOn = false;
};
}

TEST_F(VifUnpackCacheTest, OneBlockServesAKeyAndEveryOtherParameterCompilesAnother)
{
	VifUnpackCase c = MakeCase(1, 13, true, 1, 2, 2, 7, 10, 0x1b6c39e4);
	EXPECT_TRUE(RunAndCheck(c, data.data()));
	EXPECT_EQ(1, BucketOf(c).count);
	// Another address and other data: the same block.
	c.addr = 300;
	EXPECT_TRUE(RunAndCheck(c, data.data() + 100));
	EXPECT_EQ(1, BucketOf(c).count);

	struct Variant
	{
		const char* what;
		void (*change)(VifUnpackCase&);
		int blocks;
	};
	const Variant variants[] = {
		{"another MASK with m set", [](VifUnpackCase& v) { v.mask ^= 0x100; }, 2},
		{"another MODE", [](VifUnpackCase& v) { v.mode = 2; }, 3},
		{"another CL", [](VifUnpackCase& v) { v.cl = 3; }, 4},
		{"another WL", [](VifUnpackCase& v) { v.wl = 3; }, 5},
		{"the first again", [](VifUnpackCase& v) { v.mask ^= 0x100; v.mode = 1; v.cl = 2; v.wl = 2; }, 5},
	};
	for (const Variant& variant : variants)
	{
		variant.change(c);
		EXPECT_TRUE(RunAndCheck(c, data.data())) << variant.what;
		EXPECT_EQ(variant.blocks, BucketOf(c).count) << variant.what;
	}

	// Without the m bit MASK is not part of the key.
	VifUnpackCase plain = MakeCase(1, 13, false, 0, 1, 1, 7, 10, 1);
	EXPECT_TRUE(RunAndCheck(plain, data.data()));
	plain.mask = 2;
	EXPECT_TRUE(RunAndCheck(plain, data.data()));
	EXPECT_EQ(1, BucketOf(plain).count);
}

TEST_F(VifUnpackCacheTest, AMissInABucketOfFourWarnsWithDevelAndAHitNever)
{
	ConsoleCapture console;
	const char* warning = "recVifUnpk: Bucket 0x1c07 has 4 micro-programs";
	DevelLogEnabled = true;
	VifUnpackCase c = MakeCase(0, 12, true, 0, 1, 1, 7, 0, 0);
	for (u32 mask = 0; mask < 4; ++mask)
	{
		c.mask = mask;
		RunAndCheck(c, data.data());
	}
	EXPECT_FALSE(console.Contains("micro-programs"));
	RunAndCheck(c, data.data());  // a hit
	EXPECT_FALSE(console.Contains("micro-programs"));
	c.mask = 4;
	RunAndCheck(c, data.data());
	EXPECT_EQ(1, console.Count(warning));

	DevelLogEnabled = false;
	c.mask = 5;
	RunAndCheck(c, data.data());
	EXPECT_FALSE(console.Contains("has 5 micro-programs"));
}

TEST_F(VifUnpackCacheTest, TheBlockRunsWhenTheWritesStayInsideMemoryElseTheLoop)
{
	struct Row
	{
		const char* what;
		VifUnpackCase c;
		bool block;
	};
	const Row rows[] = {
		{"VIF0 V4-32 NUM 256 at 0", MakeCase(0, 12, false, 0, 1, 1, 256, 0), true},
		{"VIF0 V4-32 NUM 256 at 16", MakeCase(0, 12, false, 0, 1, 1, 256, 1), false},
		{"VIF1 NUM 4 ending at the end", MakeCase(1, 12, false, 1, 4, 4, 4, 1020), true},
		{"VIF1 NUM 4 one past the end", MakeCase(1, 12, false, 1, 4, 4, 4, 1021), false},
		// Skipping CL 4, WL 2: NUM 5 writes vectors 0, 1, 4, 5, 8 (9 qwords), NUM 4 six.
		{"CL 4 WL 2 NUM 5 in 9 qwords", MakeCase(0, 12, false, 0, 4, 2, 5, 256 - 9), true},
		{"CL 4 WL 2 NUM 5 in 8 qwords", MakeCase(0, 12, false, 0, 4, 2, 5, 256 - 8), false},
		{"CL 4 WL 2 NUM 4 in 6 qwords", MakeCase(0, 12, false, 0, 4, 2, 4, 256 - 6), true},
		{"CL 4 WL 2 NUM 4 in 5 qwords", MakeCase(0, 12, false, 0, 4, 2, 4, 256 - 5), false},
		{"filling CL 1 WL 3 NUM 256 at 768", MakeCase(1, 5, true, 2, 1, 3, 256, 768, 0xe4e4e4e4), true},
		{"filling CL 1 WL 3 NUM 256 at 769", MakeCase(1, 5, true, 2, 1, 3, 256, 769, 0xe4e4e4e4), false},
	};
	for (const Row& row : rows)
		EXPECT_EQ(row.block, RunAndCheck(row.c, data.data())) << row.what;
}

// Each piece goes to the carry and only advances NUM; the last one writes everything.
TEST_F(VifUnpackCacheTest, AnUnpackInThreePiecesWritesWithTheLast)
{
	const VifUnpackCase c = MakeCase(1, 12, true, 2, 1, 1, 12, 40, 0x00e40000);
	std::vector<u8> before(VifUnpackDataMem(1), VifUnpackDataMem(1) + 0x4000);
	std::vector<u8> expected = before;
	u32 row[4];
	std::memcpy(row, c.row, sizeof(row));
	VifUnpackModel(c, reinterpret_cast<const u8*>(data.data()), expected.data(), 1024, row, false);

	VifUnpackSetUpCommand(c);
	EXPECT_EQ(20u, Transfer(1, data.data(), 20));
	EXPECT_EQ(80u, vifUnpackState[1].carrySize);
	EXPECT_EQ(7u, vifRegs(1).NUM);
	EXPECT_EQ(28u, vifState(1).cmdSize);
	EXPECT_EQ(20u, Transfer(1, data.data() + 20, 20));
	EXPECT_EQ(160u, vifUnpackState[1].carrySize);
	EXPECT_EQ(2u, vifRegs(1).NUM);
	EXPECT_EQ(0, std::memcmp(before.data(), VifUnpackDataMem(1), before.size())) << "nothing written before the last piece";
	EXPECT_EQ(8u, Transfer(1, data.data() + 40, 50));
	EXPECT_EQ(0, std::memcmp(expected.data(), VifUnpackDataMem(1), expected.size()));
	EXPECT_EQ(0, std::memcmp(row, vifState(1).row, sizeof(row)));
	EXPECT_EQ(0u, vifRegs(1).NUM);
	EXPECT_EQ(0u, vifUnpackState[1].carrySize);
	EXPECT_EQ(0u, vifState(1).cmdSize);

	// Filling CL 1, WL 2 in two pieces (ending on a data write: a last fill would read past the
	// command's data).
	const VifUnpackCase fill = MakeCase(0, 12, false, 0, 1, 2, 7, 0);
	expected.assign(VifUnpackDataMem(0), VifUnpackDataMem(0) + 0x1000);
	std::memcpy(row, fill.row, sizeof(row));
	VifUnpackModel(fill, reinterpret_cast<const u8*>(data.data()), expected.data(), 256, row, false);
	VifUnpackSetUpCommand(fill);
	EXPECT_EQ(16u, vifState(0).cmdSize);
	EXPECT_EQ(8u, Transfer(0, data.data(), 8));
	// Progress counts a write while a whole vector of the piece is left: data, fill, data.
	EXPECT_EQ(4u, vifRegs(0).NUM);
	EXPECT_EQ(1, vifState(0).writeCycle);
	EXPECT_EQ(8u, Transfer(0, data.data() + 8, 8));
	EXPECT_EQ(0, std::memcmp(expected.data(), VifUnpackDataMem(0), expected.size()));
}

TEST_F(VifUnpackCacheTest, ModeThreeAddsTheRowWithoutWriteBackAndColoursIgnoreMode)
{
	const VifUnpackCase rows[] = {
		MakeCase(0, 12, false, 3, 1, 1, 9, 3),
		MakeCase(0, 12, true, 3, 1, 1, 9, 3, 0x00030201),
		MakeCase(1, 15, false, 2, 1, 1, 9, 3),
		MakeCase(1, 15, true, 1, 1, 1, 9, 3, 0x00e4e4e4),
	};
	for (const VifUnpackCase& c : rows)
	{
		EXPECT_TRUE(RunAndCheck(c, data.data()));
		EXPECT_EQ(0, std::memcmp(c.row, vifState(c.vif).row, sizeof(c.row))) << "format " << c.format;
	}
	// The model's MODE 3 is MODE 1: the sums are really there (lane y of the masked one).
	u32 lane;
	std::memcpy(&lane, VifUnpackDataMem(0) + 16 * 3 + 4, 4);
	EXPECT_EQ(data[1] + rows[1].row[1], lane);
}

// Each cycle of CL 1, WL 3 writes one data vector and two fills that go through mask rows 1
// and 2, without MODE.
TEST_F(VifUnpackCacheTest, FillWritesTakeTheMaskOfTheirCycleRow)
{
	const VifUnpackCase c = MakeCase(1, 12, true, 1, 1, 3, 6, 0, 0x00aa5500);
	RunAndCheck(c, data.data());
	for (int v = 0; v < 6; ++v)
		for (int l = 0; l < 4; ++l)
		{
			u32 got;
			std::memcpy(&got, VifUnpackDataMem(1) + 16 * v + 4 * l, 4);
			const u32 want = v % 3 == 0 ? data[4 * (v / 3) + l] + c.row[l] : v % 3 == 1 ? c.row[l] : c.col[2];
			EXPECT_EQ(want, got) << "vector " << v << " lane " << l;
		}
}

// Filling the 4 MB buffer: the UNPACK whose block crosses the limit is still written in full
// from the reserve, the cache is emptied and the next UNPACK of that key compiles again.
TEST_F(VifUnpackCacheTest, TheUnpackThatOverflowsTheCacheIsWrittenAndItsKeyCompilesAgain)
{
	VifUnpackState& state = vifUnpackState[1];
	u8* const base = state.blockBuffer->base;
	VifUnpackCase c = MakeCase(1, 15, true, 2, 1, 4, 256, 0, 0);
	bool overflowed = false;
	for (u32 mask = 0xe4e4e4e4; !overflowed && mask < 0xe4e4e4e4 + 1000; ++mask)
	{
		c.mask = mask;
		u8* const before = state.codeWritePos;
		EXPECT_TRUE(RunAndCheck(c, data.data()));
		overflowed = state.codeWritePos < before;
	}
	ASSERT_TRUE(overflowed);
	EXPECT_EQ(base, state.codeWritePos);
	EXPECT_EQ(base + nVif_BlockBuffer::Size - nVifBlockReserve, state.codeLimit);
	EXPECT_EQ(0, BucketOf(c).count);
	EXPECT_TRUE(RunAndCheck(c, data.data()));
	EXPECT_EQ(1, BucketOf(c).count);
	EXPECT_GT(state.codeWritePos, base);
}

TEST_F(VifUnpackCacheTest, AFailedBucketGrowthThrowsAndLeavesTheCache)
{
	VifUnpackCase c = MakeCase(0, 12, true, 1, 1, 1, 5, 0, 0x12345678);
	RunAndCheck(c, data.data());
	VifUnpackState& state = vifUnpackState[0];
	u8* const writePos = state.codeWritePos;
	const nVifUnpackKey first = BucketOf(c).entries[0];

	nVifBucketRealloc = [](void*, std::size_t, std::size_t) -> void* { return nullptr; };
	c.mode = 2;
	std::vector<u8> before(VifUnpackDataMem(0), VifUnpackDataMem(0) + 0x1000);
	VifUnpackSetUpCommand(c);
	try
	{
		Transfer(0, data.data(), VifUnpackCmdSize(c));
		ADD_FAILURE() << "no error";
	}
	catch (const Exception::OutOfMemory& error)
	{
		EXPECT_EQ("HashBucket Chain (bucket size=2)", error.allocDescription.ToStdString());
	}
	EXPECT_EQ(1, BucketOf(c).count);
	EXPECT_EQ(0, std::memcmp(&first, &BucketOf(c).entries[0], sizeof(first)));
	EXPECT_EQ(writePos, state.codeWritePos);
	EXPECT_EQ(0, std::memcmp(before.data(), VifUnpackDataMem(0), before.size()));

	nVifBucketRealloc = AlignedRealloc;
	c.mode = 1;
	RunAndCheck(c, data.data());
	EXPECT_EQ(1, BucketOf(c).count) << "the first block still serves";
}

// Only a corrupt state holds a carry that the next piece would take past 4096 bytes: the
// command is dropped with a log line and nothing beyond the buffer is written.
TEST_F(VifUnpackCacheTest, ACarryThatWouldOverflowEndsTheUnpack)
{
	const VifUnpackCase c = MakeCase(0, 12, false, 0, 1, 1, 100, 0);
	VifUnpackSetUpCommand(c);
	VifUnpackState& state = vifUnpackState[0];
	state.carrySize = 4090;
	const u32 directOffset = state.directOffset = 0x5a5a5a5a;
	std::vector<u8> before(VifUnpackDataMem(0), VifUnpackDataMem(0) + 0x1000);
	ConsoleCapture console;
	EXPECT_EQ(8u, Transfer(0, data.data(), 8));
	EXPECT_TRUE(console.Contains("overflows the carry buffer"));
	EXPECT_EQ(directOffset, state.directOffset);
	EXPECT_EQ(0u, state.carrySize);
	EXPECT_EQ(0u, vifState(0).cmdSize);
	EXPECT_EQ(0, vifState(0).cmd);
	EXPECT_EQ(0, std::memcmp(before.data(), VifUnpackDataMem(0), before.size()));
}

TEST_F(VifUnpackCacheTest, CloseThenResetAllocatesAnew)
{
	for (int vif = 0; vif < 2; ++vif)
	{
		nVifClose(vif);
		EXPECT_EQ(nullptr, vifUnpackState[vif].blockBuffer);
		EXPECT_EQ(nullptr, vifUnpackState[vif].blockBuckets);
		nVifReset(vif);
		ASSERT_NE(nullptr, vifUnpackState[vif].blockBuffer);
		ASSERT_NE(nullptr, vifUnpackState[vif].blockBuckets);
		EXPECT_EQ(vifUnpackState[vif].blockBuffer->base, vifUnpackState[vif].codeWritePos);
		EXPECT_TRUE(RunAndCheck(MakeCase(vif, 14, false, 0, 1, 1, 3, 0), data.data()));
	}
}

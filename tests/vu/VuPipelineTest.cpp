// The FMAC, FDIV and EFU pipelines driven the way the pair step drives them: usage records as the
// analysis fills them, the stalls before an instruction, the entries after the pair, the retire
// test at its end and one cycle per pair. Every timeline below is worked out by hand.
#include "vu/VuPipeline.h"
#include "vu/VuRegisters.h"
#include "vu/VuUsage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

namespace
{
	const u32 X = 8, Y = 4, XY = 12, XYZW = 15;
	const u32 CLIP_BIT = 1u << 18, ACC_BIT = 1u << 19, Q_BIT = 1u << 22, P_BIT = 1u << 23;

	VuRegUsage fmacWriting(int vf, u32 lanes, u32 viWrite = 0)
	{
		VuRegUsage r = {};
		r.pipe = VuPipe::FMAC;
		r.vfWrite = static_cast<u8>(vf);
		r.vfWriteLanes = static_cast<u8>(lanes);
		r.viWrite = viWrite;
		return r;
	}

	VuRegUsage lowerOf(VuPipe pipe, u32 viWrite, int cycles)
	{
		VuRegUsage r = {};
		r.pipe = pipe;
		r.viWrite = viWrite;
		r.cycles = cycles;
		return r;
	}

	struct Flags
	{
		u32 mac, status, clip;
		bool operator==(const Flags& o) const { return mac == o.mac && status == o.status && clip == o.clip; }
	};

	std::ostream& operator<<(std::ostream& out, const Flags& f)
	{
		return out << std::hex << "{mac " << f.mac << ", status " << f.status << ", clip " << f.clip << "}";
	}

	class VuPipelineTest : public ::testing::Test
	{
	protected:
		std::unique_ptr<VuRegisters> owned{new VuRegisters()};
		VuRegisters& unit = *owned;

		u32& vi(int n) { return unit.VI[n].UL[0]; }
		Flags flags() { return {vi(17), vi(16), vi(18)}; }

		// An FMAC-kind word that has just executed, leaving these flags.
		void addFmac(const VuRegUsage& usage, Flags f)
		{
			unit.pendingMac = f.mac;
			unit.pendingStatus = f.status;
			unit.pendingClip = f.clip;
			vuAddFmacEntry(unit, usage);
		}

		void armFdiv(u32 start, int latency, u32 q, u32 status)
		{
			unit.cycle = start;
			vuTestFdivStall(unit);
			unit.pendingQ.UL[0] = q;
			unit.pendingStatus = status;
			vuArmFdiv(unit, lowerOf(VuPipe::FDIV, Q_BIT, latency));
		}

		void armEfu(u32 start, int latency, u32 p)
		{
			unit.cycle = start;
			vuTestEfuStall(unit);
			unit.pendingP.UL[0] = p;
			vuArmEfu(unit, lowerOf(VuPipe::EFU, P_BIT, latency));
		}

		void endPair()
		{
			vuTestPipes(unit);
			unit.cycle += 1;
		}

		int busyFmacSlots()
		{
			int n = 0;
			for (const VuFmacSlot& slot : unit.fmacSlots)
				n += slot.enabled == 1;
			return n;
		}
	};

	const Flags mulFlags = {0x11, 0x22, 0x33};
}

// MUL VF3.x at cycle 10; the next pair (cycle 11) reads one register.
TEST_F(VuPipelineTest, ReadAfterWriteStallsOnlyOnLanesInFlight)
{
	const struct
	{
		int reg;
		u32 lanes;
		u32 cycle;
		bool retired;
	} cases[] = {
		{3, Y, 11, false},
		{3, X, 14, true},
		{3, XYZW, 14, true},
		{4, X, 11, false},
	};
	for (const auto& c : cases)
	{
		unit = VuRegisters();
		unit.cycle = 10;
		addFmac(fmacWriting(3, X), mulFlags);
		endPair();
		vuTestFmacStall(unit, c.reg, c.lanes);
		EXPECT_EQ(c.cycle, unit.cycle) << "VF" << c.reg << " lanes " << c.lanes;
		EXPECT_EQ((c.retired ? mulFlags : Flags{0, 0, 0}), flags()) << "VF" << c.reg << " lanes " << c.lanes;
		EXPECT_EQ(c.retired ? 0 : 1, busyFmacSlots());
	}
}

// An entry added in the pair at cycles[0]; each later pair runs at the cycle given (one more per
// pair, or more after a stall). The flags appear at the end of the first pair at c + 3 or later.
TEST_F(VuPipelineTest, FlagsAppearAtTheEndOfTheFirstPairThreeCyclesLater)
{
	const struct
	{
		std::vector<u32> cycles;
		int visibleAfterPair;
	} cases[] = {
		{{10, 11, 12, 13, 14}, 3},
		{{10, 11, 20}, 2},
		{{10, 12, 13}, 2},
		{{10, 11, 12}, -1},
		{{0xfffffffe, 0xffffffff, 0, 1, 2}, 3},
		{{0xffffffff, 0, 1, 2}, 3},
	};
	for (const auto& c : cases)
	{
		unit = VuRegisters();
		int visible = -1;
		for (size_t pair = 0; pair < c.cycles.size(); ++pair)
		{
			unit.cycle = c.cycles[pair];
			if (pair == 0)
				addFmac(fmacWriting(2, XYZW), mulFlags);
			vuTestPipes(unit);
			if (visible < 0 && flags() == mulFlags)
				visible = static_cast<int>(pair);
		}
		EXPECT_EQ(c.visibleAfterPair, visible) << "entry at " << c.cycles[0];
	}
}

TEST_F(VuPipelineTest, TheHigherSlotWinsWhenEntriesRetireInOneTest)
{
	// The upper and the lower word of one pair.
	unit.cycle = 10;
	addFmac(fmacWriting(1, X), {0xa1, 0xa2, 0xa3});
	addFmac(fmacWriting(2, X), {0xb1, 0xb2, 0xb3});
	unit.cycle = 13;
	vuTestPipes(unit);
	EXPECT_EQ((Flags{0xb1, 0xb2, 0xb3}), flags());
	EXPECT_EQ(0, busyFmacSlots());

	// Slot order, not age: slot 0 is reused by a newer entry while slot 1 holds an older one, and
	// a stall then carries the cycle past both.
	unit = VuRegisters();
	unit.cycle = 9;
	addFmac(fmacWriting(1, X), {0xc1, 0xc2, 0xc3});
	unit.cycle = 10;
	addFmac(fmacWriting(2, X), {0xd1, 0xd2, 0xd3});
	unit.cycle = 12;
	vuTestPipes(unit);
	ASSERT_EQ(0u, unit.fmacSlots[0].enabled);
	addFmac(fmacWriting(3, X), {0xe1, 0xe2, 0xe3});
	ASSERT_EQ(1u, unit.fmacSlots[0].enabled);
	unit.cycle = 15;
	vuTestPipes(unit);
	EXPECT_EQ((Flags{0xd1, 0xd2, 0xd3}), flags());
}

TEST_F(VuPipelineTest, DividerStatusWinsOverFmacStatusInOneTest)
{
	armFdiv(7, 6, 0x40400000, 0x80);
	unit.cycle = 10;
	addFmac(fmacWriting(1, X), {0x41, 0x40, 0x42});
	unit.cycle = 13;
	vuTestPipes(unit);
	EXPECT_EQ((Flags{0x41, 0x80, 0x42}), flags());
	EXPECT_EQ(0x40400000u, vi(22));
	EXPECT_EQ(0u, unit.fdivSlot.enabled);
	EXPECT_EQ(0, busyFmacSlots());
}

// DIV at cycle 20, RSQRT at 22: the RSQRT waits until 26 with the quotient in Q, and its own
// result (latency 12) shows at the end of the pair at 38.
TEST_F(VuPipelineTest, SecondDividerInstructionWaitsForTheFirst)
{
	const u32 quotient = 0x40400000, root = 0x3f000000;
	armFdiv(20, 6, quotient, 0x10);
	endPair();
	endPair();
	ASSERT_EQ(22u, unit.cycle);
	EXPECT_EQ(0u, vi(22));

	vuTestFdivStall(unit);
	EXPECT_EQ(26u, unit.cycle);
	EXPECT_EQ(quotient, vi(22));
	EXPECT_EQ(0x10u, vi(16));
	unit.pendingQ.UL[0] = root;
	unit.pendingStatus = 0x20;
	vuArmFdiv(unit, lowerOf(VuPipe::FDIV, Q_BIT, 12));
	u32 visibleAt = 0;
	while (vi(22) != root && unit.cycle < 100)
	{
		visibleAt = unit.cycle;
		endPair();
	}
	EXPECT_EQ(38u, visibleAt);
	EXPECT_EQ(0x20u, vi(16));
}

TEST_F(VuPipelineTest, WaitqOnlyWaitsForTheDivider)
{
	const VuRegUsage waitq = lowerOf(VuPipe::FDIV, 0, 0x5a5a);

	unit.cycle = 21;
	addFmac(fmacWriting(1, X), mulFlags);
	const VuRegisters before = unit;
	vuTestFdivStall(unit);
	vuArmFdiv(unit, waitq);
	EXPECT_EQ(0, std::memcmp(&before, &unit, sizeof(unit))) << "WAITQ with the divider idle";

	unit = VuRegisters();
	armFdiv(20, 6, 0x3f800000, 0x44);
	addFmac(fmacWriting(1, X), mulFlags);
	unit.cycle = 21;
	vuTestFdivStall(unit);
	vuArmFdiv(unit, waitq);
	EXPECT_EQ(26u, unit.cycle);
	EXPECT_EQ(0x3f800000u, vi(22));
	EXPECT_EQ(0x44u, vi(16));
	EXPECT_EQ(0u, unit.fdivSlot.enabled);
	EXPECT_EQ(1, busyFmacSlots()) << "the stall retires nothing else";
	EXPECT_EQ(0u, vi(17));
}

// EATAN at 30 (53 cycles), then ESIN at 31 waits until 83; WAITP with the unit idle does nothing.
TEST_F(VuPipelineTest, ElementaryFunctionStall)
{
	armFdiv(30, 6, 0x3f800000, 0x44);
	armEfu(30, 53, 0x3fc90fdb);
	unit.cycle = 31;
	vuTestEfuStall(unit);
	EXPECT_EQ(83u, unit.cycle);
	EXPECT_EQ(0x3fc90fdbu, vi(23));
	EXPECT_EQ(0u, unit.efuSlot.enabled);
	EXPECT_EQ(1u, unit.fdivSlot.enabled) << "the EFU stall leaves the divider alone";
	EXPECT_EQ(0u, vi(22));

	unit.pendingP.UL[0] = 0x3f000000;
	vuArmEfu(unit, lowerOf(VuPipe::EFU, P_BIT, 28));
	EXPECT_EQ(1u, unit.efuSlot.enabled);
	EXPECT_EQ(83u, unit.efuSlot.startCycle);
	EXPECT_EQ(28u, unit.efuSlot.latency);
	EXPECT_EQ(0x3f000000u, unit.efuSlot.value);

	unit = VuRegisters();
	unit.cycle = 50;
	const VuRegisters before = unit;
	vuTestEfuStall(unit);
	vuArmEfu(unit, lowerOf(VuPipe::EFU, 0, 0x5a5a));
	EXPECT_EQ(0, std::memcmp(&before, &unit, sizeof(unit))) << "WAITP with the EFU idle";
}

TEST_F(VuPipelineTest, FlushOfIdlePipelinesAddsOneCycle)
{
	for (u32 start : {0u, 77u, 0xffffffffu})
	{
		unit = VuRegisters();
		for (int n = 0; n < 32; ++n)
			vi(n) = 0x100 + n;
		unit.cycle = start;
		VuRegisters expected = unit;
		expected.cycle = start + 1;
		vuFlushAll(unit);
		EXPECT_EQ(0, std::memcmp(&expected, &unit, sizeof(unit))) << "from " << start;
	}
}

// Entries retire in due order; the flush goes on one cycle past the last and one more for the
// pass that finds everything idle.
TEST_F(VuPipelineTest, FlushDrainsEveryPipelineInOrder)
{
	struct Entry
	{
		u32 start;
		u32 mac, status;
	};
	const struct
	{
		u32 start;
		std::vector<Entry> fmac;
		bool fdiv;
		u32 fdivStart, fdivLatency, fdivStatus;
		bool efu;
		u32 efuStart, efuLatency;
		u32 cycle, status, mac;
	} cases[] = {
		{12, {{10, 0xa1, 0xa2}, {12, 0xb1, 0xb2}}, true, 11, 12, 0xf2, true, 10, 43, 55, 0xf2, 0xb1},
		{15, {{15, 0xc1, 0xc2}}, true, 10, 6, 0xf2, false, 0, 0, 20, 0xc2, 0xc1},
		{100, {{10, 0xd1, 0xd2}}, false, 0, 0, 0, false, 0, 0, 102, 0xd2, 0xd1},
		{0xffffffff, {{0xfffffffe, 0xe1, 0xe2}}, false, 0, 0, 0, true, 0xfffffffd, 10, 9, 0xe2, 0xe1},
	};
	for (const auto& c : cases)
	{
		unit = VuRegisters();
		if (c.fdiv)
			armFdiv(c.fdivStart, c.fdivLatency, 0x12345678, c.fdivStatus);
		if (c.efu)
			armEfu(c.efuStart, c.efuLatency, 0x9abcdef0);
		for (const Entry& e : c.fmac)
		{
			unit.cycle = e.start;
			addFmac(fmacWriting(1, X), {e.mac, e.status, 0});
		}
		unit.cycle = c.start;
		vuFlushAll(unit);
		EXPECT_EQ(c.cycle, unit.cycle) << "from " << c.start;
		EXPECT_EQ(c.status, vi(16)) << "from " << c.start;
		EXPECT_EQ(c.mac, vi(17)) << "from " << c.start;
		EXPECT_EQ(c.fdiv ? 0x12345678u : 0u, vi(22));
		EXPECT_EQ(c.efu ? 0x9abcdef0u : 0u, vi(23));
		EXPECT_EQ(0, busyFmacSlots());
		EXPECT_EQ(0u, unit.fdivSlot.enabled);
		EXPECT_EQ(0u, unit.efuSlot.enabled);
	}
}

// Two entries write VF3: slot 0 lane x, slot 1 lanes x and y, one cycle later. A read stalls on
// the lowest slot that matches, then the retire test takes whatever else is due.
TEST_F(VuPipelineTest, FmacStallWaitsForTheLowestMatchingSlot)
{
	const Flags first = {0xa1, 0xa2, 0xa3}, second = {0xb1, 0xb2, 0xb3};
	const struct
	{
		u32 firstStart;
		u32 readLanes;
		u32 cycle;
		Flags flags;
	} cases[] = {
		{10, X, 14, second},
		{10, Y, 15, first},
		{0xfffffffd, X, 1, second},
		{0xfffffffd, Y, 2, first},
	};
	for (const auto& c : cases)
	{
		unit = VuRegisters();
		unit.cycle = c.firstStart;
		addFmac(fmacWriting(3, X), first);
		unit.cycle = c.firstStart + 1;
		addFmac(fmacWriting(3, XY), second);
		unit.cycle = c.firstStart + 2;
		vuTestFmacStall(unit, 3, c.readLanes);
		EXPECT_EQ(c.cycle, unit.cycle) << "lanes " << c.readLanes << " from " << c.firstStart;
		EXPECT_EQ(c.flags, flags()) << "lanes " << c.readLanes << " from " << c.firstStart;
		EXPECT_EQ(0, busyFmacSlots());
	}
}

TEST_F(VuPipelineTest, EntryTakesTheLowestFreeSlotAndTheRegisterItWaitsOn)
{
	const struct
	{
		VuRegUsage usage;
		s32 reg;
		u32 lanes;
	} cases[] = {
		{fmacWriting(7, 6), 7, 6},
		{fmacWriting(0, 0xa5, CLIP_BIT), -18, 0},  // CLIP: only the clip flag
		{fmacWriting(0, 15, ACC_BIT), 0, 0},       // an ACC write is not waited on
		{fmacWriting(0, 0xa5), 0, 0},
	};
	for (const auto& c : cases)
	{
		unit = VuRegisters();
		unit.fmacSlots[0].enabled = 1;  // busy, not due for a long time
		unit.fmacSlots[0].startCycle = 40;
		unit.fmacSlots[0].latency = 3;
		unit.fmacSlots[1].enabled = 2;  // anything but 1 is free
		unit.cycle = 40;
		addFmac(c.usage, {0x61, 0x62, 0x63});
		const VuFmacSlot& slot = unit.fmacSlots[1];
		EXPECT_EQ(1u, slot.enabled);
		EXPECT_EQ(c.reg, slot.reg);
		EXPECT_EQ(c.lanes, slot.xyzw);
		EXPECT_EQ(40u, slot.startCycle);
		EXPECT_EQ(3u, slot.latency);
		EXPECT_EQ(0x61u, slot.mac);
		EXPECT_EQ(0x62u, slot.status);
		EXPECT_EQ(0x63u, slot.clip);
		EXPECT_EQ(0u, unit.fmacSlots[2].enabled);
	}

	// A free slot whose fields look due is not retired.
	unit = VuRegisters();
	unit.fmacSlots[4].enabled = 2;
	unit.fmacSlots[4].mac = 0x99;
	unit.cycle = 50;
	vuTestPipes(unit);
	EXPECT_EQ(0u, vi(17));
	EXPECT_EQ(2u, unit.fmacSlots[4].enabled);
}

// Random pairs of up to two FMAC entries with random stalls: every add finds a free slot, and
// after each pair's retire test at most six entries are left. The worst case fills all eight
// between the adds and the retire test, so the bound is tight.
TEST_F(VuPipelineTest, EightSlotsAlwaysSuffice)
{
	std::mt19937 random(0x24);
	unit.cycle = 0xffff0000;  // wraps on the way
	int mostAfterAdds = 0;
	for (int pair = 0; pair < 200000; ++pair)
	{
		const int reads = random() % 3;
		for (int i = 0; i < reads; ++i)
			vuTestFmacStall(unit, 1 + random() % 4, 1 + random() % 15);
		if (random() % 16 == 0)
			unit.cycle += random() % 8;  // a divider or EFU stall
		const int adds = random() % 4 == 0 ? 1 : 2;
		for (int i = 0; i < adds; ++i)
		{
			ASSERT_LT(busyFmacSlots(), 8) << "pair " << pair;
			addFmac(fmacWriting(1 + random() % 4, 1 + random() % 15), {0, 0, 0});
		}
		mostAfterAdds = std::max(mostAfterAdds, busyFmacSlots());
		endPair();
		ASSERT_LE(busyFmacSlots(), 6) << "pair " << pair;
	}
	EXPECT_EQ(8, mostAfterAdds);
}

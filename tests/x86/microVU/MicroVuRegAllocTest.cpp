// The XMM allocator: sequences of requests emitted and run over VF, ACC and I homes that
// hold identifying values, the loads it chooses against the assembler's text, its slot
// choice as a hand table, and its two inconsistency lines.
#include "ConsoleCapture.h"
#include "EmitterHarness.h"
#include "HostFeatures.h"
#include "MicroVuTestCode.h"

#include "x86/microVU/MicroVuRegAlloc.h"
#include "vu/VuRegisters.h"

#include "Utilities/Console.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace
{
const int Acc = MicroVuXmmAllocator::RegAcc;
const int IReg = MicroVuXmmAllocator::RegI;

// What an instruction writes: every lane new, so that a store of a lane that was not written
// shows in memory.
const Lanes written = {{0xE0000000, 0xE0000001, 0xE0000002, 0xE0000003}};

u32 Identity(int reg, int lane)
{
	return 0xA0000000u | static_cast<u32>(reg) << 8 | static_cast<u32>(lane);
}

class MicroVuRegAllocTest : public ::testing::Test
{
protected:
	MicroVuXmmAllocator regs{0};
	GeneratedCode code;
	VuRegisters saved;

	void SetUp() override
	{
		saved = vu0Regs;
		FillHomes();
	}
	void TearDown() override { vu0Regs = saved; }

	void FillHomes()
	{
		for (int n = 0; n < 32; ++n)
			for (int l = 0; l < 4; ++l)
				vu0Regs.VF[n].UL[l] = Identity(n, l);
		// VF0 as the unit holds it: 0, 0, 0, 1.0.
		vu0Regs.VF[0].UL[0] = vu0Regs.VF[0].UL[1] = vu0Regs.VF[0].UL[2] = 0;
		vu0Regs.VF[0].UL[3] = 0x3F800000;
		for (int l = 0; l < 4; ++l)
			vu0Regs.ACC.UL[l] = Identity(Acc, l);
		vu0Regs.VI[21].UL[0] = 0x3FC00000;
		vu0Regs.VI[21].UL[1] = 0xA5A5A5A5;
	}

	// Emits the requests and FlushAll inside one routine and runs it.
	template <typename Body>
	void Run(Body&& body)
	{
		const u8* entry = code.Routine([&] {
			body();
			regs.FlushAll();
		});
		GeneratedCode::Run(entry);
	}
	int SlotsHolding(int reg) const
	{
		int count = 0;
		for (const auto& slot : regs.slots)
			count += slot.reg == reg;
		return count;
	}
	int NeededSlots() const
	{
		int count = 0;
		for (const auto& slot : regs.slots)
			count += slot.isNeeded;
		return count;
	}
	static std::string Address(const void* home, int offset)
	{
		char text[40];
		std::snprintf(text, sizeof(text), "ds:0x%x", static_cast<u32>(reinterpret_cast<uptr>(home)) + offset);
		return text;
	}
};
}

// The loads a write request chooses: VF0 without w is PXOR, with w a load; a single y lane
// comes from home + 4 into lane x; I is a scalar load, broadcast unless one lane is written.
TEST_F(MicroVuRegAllocTest, WriteRequestsLoadOnlyWhatTheLanesNeed)
{
	EmitterHarness::AsmOracle oracle;
	auto request = [&](const std::string& name, int loadReg, int writeReg, int mask, const std::string& text) {
		oracle.ExpectAsm(name, [&] {
			regs.Reset();
			regs.Acquire(loadReg, writeReg, mask, false);
		}, text);
	};
	const std::string vf0 = Address(&vu0Regs.VF[0], 0);
	request("VF0 xyz", 0, 5, 14, "pxor xmm0, xmm0");
	request("VF0 x", 0, 5, 8, "pxor xmm0, xmm0");
	request("VF0 w", 0, 5, 1, "movss xmm0, DWORD PTR " + Address(&vu0Regs.VF[0], 12));
	request("VF0 xyzw", 0, 5, 15, "movaps xmm0, XMMWORD PTR " + vf0);
	request("VF3 y", 3, 3, 4, "movss xmm0, DWORD PTR " + Address(&vu0Regs.VF[3], 4));
	request("ACC y", Acc, Acc, 4, "movss xmm0, DWORD PTR " + Address(&vu0Regs.ACC, 4));
	request("ACC xz", Acc, Acc, 10, "movaps xmm0, XMMWORD PTR " + Address(&vu0Regs.ACC, 0));
	request("I x", IReg, IReg, 8, "movss xmm0, DWORD PTR " + Address(&vu0Regs.VI[21], 0));
	request("I xy", IReg, 7, 12, "movss xmm0, DWORD PTR " + Address(&vu0Regs.VI[21], 0) + "; shufps xmm0, xmm0, 0x0");
	oracle.Run();
	EXPECT_TRUE(EmitterHarness::EmitCase([&] {
		regs.Reset();
		regs.Acquire(-1, 9, 15, false);
	}).empty()) << "a temporary loads nothing";
}

TEST_F(MicroVuRegAllocTest, WritesReachOnlyTheirLanes)
{
	static Lanes readI, vf0Copy;
	Run([&] {
		// VF0 as a source of x, y, z: the written lanes of VF5 become 0.
		const xRegXmm a = regs.Acquire(0, 5, 14, false);
		EmitStore(&vf0Copy, a);
		regs.clearNeeded(a);
		// A y write travels in lane x.
		const xRegXmm b = regs.Acquire(3, 3, 4, false);
		EmitLoad(b, &written);
		regs.clearNeeded(b);
		const xRegXmm c = regs.Acquire(Acc, Acc, 6, false);
		EmitLoad(c, &written);
		regs.clearNeeded(c);
		const xRegXmm i = regs.Acquire(IReg, -1, 0, false);
		EmitStore(&readI, i);
		regs.clearNeeded(i);
	});
	EXPECT_EQ(0u, vf0Copy.v[0]);
	EXPECT_EQ(0u, vf0Copy.v[1]);
	EXPECT_EQ(0u, vf0Copy.v[2]);
	const Lanes vf5 = {{0, 0, 0, Identity(5, 3)}};
	EXPECT_EQ(vf5, *reinterpret_cast<Lanes*>(&vu0Regs.VF[5]));
	const Lanes vf3 = {{Identity(3, 0), written.v[0], Identity(3, 2), Identity(3, 3)}};
	EXPECT_EQ(vf3, *reinterpret_cast<Lanes*>(&vu0Regs.VF[3]));
	const Lanes acc = {{Identity(Acc, 0), written.v[1], written.v[2], Identity(Acc, 3)}};
	EXPECT_EQ(acc, *reinterpret_cast<Lanes*>(&vu0Regs.ACC));
	const Lanes broadcastI = {{0x3FC00000, 0x3FC00000, 0x3FC00000, 0x3FC00000}};
	EXPECT_EQ(broadcastI, readI);
	// VF0 is never stored.
	EXPECT_EQ(0x3F800000u, vu0Regs.VF[0].UL[3]);
	EXPECT_EQ(0u, vu0Regs.VF[0].UL[0]);
}

// A partial write is never handed out for a read: while it is pending the read loads memory,
// after clearNeeded the read gets the copy the write was merged into.
TEST_F(MicroVuRegAllocTest, PartiallyDirtySlotIsNeverReturnedForARead)
{
	static Lanes whilePending, afterwards;
	Run([&] {
		const xRegXmm w = regs.Acquire(2, 2, 12, false);
		EmitLoad(w, &written);
		const xRegXmm r = regs.Acquire(2, -1, 0, false);
		EXPECT_NE(w.Id, r.Id);
		EmitStore(&whilePending, r);
		regs.clearNeeded(r);
		regs.clearNeeded(w);
		EXPECT_EQ(1, SlotsHolding(2));
		const xRegXmm again = regs.Acquire(2, -1, 0, false);
		EmitStore(&afterwards, again);
		regs.clearNeeded(again);
	});
	const Lanes before = {{Identity(2, 0), Identity(2, 1), Identity(2, 2), Identity(2, 3)}};
	EXPECT_EQ(before, whilePending);
	const Lanes merged = {{written.v[0], written.v[1], Identity(2, 2), Identity(2, 3)}};
	EXPECT_EQ(merged, afterwards);
	EXPECT_EQ(merged, *reinterpret_cast<Lanes*>(&vu0Regs.VF[2]));
}

// Write-back keeps a fully dirty register as a clean copy and frees a partially stored one,
// whose lanes a store without SSE4.1 may have moved; a read after it loads memory again.
TEST_F(MicroVuRegAllocTest, WriteBackKeepsAFullCopyAndFreesAPartialOne)
{
	static Lanes readBack;
	for (int sse41 = 0; sse41 < 2; ++sse41)
	{
		if (sse41 && !RealHostHas(HostCpu_SSE41))
			continue;
		HostFeaturesAs host(HostFeaturesAs::Sse41(sse41 != 0), HostFeaturesAs::Sse41(sse41 == 0));
		for (int mask = 1; mask < 16; ++mask)
		{
			FillHomes();
			regs.Reset();
			const bool single = mask == 1 || mask == 2 || mask == 4 || mask == 8;
			Run([&] {
				const xRegXmm w = regs.Acquire(8, 8, mask, false);
				EmitLoad(w, &written);
				regs.writeBackReg(w);
				const auto& slot = regs.slots[w.Id];
				if (mask == 15)
				{
					EXPECT_EQ(8, slot.reg);
					EXPECT_EQ(0, slot.dirtyMask);
					EXPECT_EQ(0, slot.isNeeded);
				}
				else
					EXPECT_EQ(-1, slot.reg) << "mask " << mask;
				const xRegXmm r = regs.Acquire(8, -1, 0, false);
				if (mask == 15)
				{
					EXPECT_EQ(w.Id, r.Id);
				}
				EmitStore(&readBack, r);
				regs.clearNeeded(r);
			});
			Lanes want;
			for (int l = 0; l < 4; ++l)
				want.v[l] = (mask & (8 >> l)) ? (single ? written.v[0] : written.v[l]) : Identity(8, l);
			EXPECT_EQ(want, *reinterpret_cast<Lanes*>(&vu0Regs.VF[8])) << "mask " << mask << " SSE4.1 " << sse41;
			EXPECT_EQ(want, readBack) << "mask " << mask << " SSE4.1 " << sse41;
		}
	}
}

// clearNeeded folds a partial write into the register's clean or fully dirty copy, so one
// slot holds the register afterwards, and the flush stores the merged whole.
TEST_F(MicroVuRegAllocTest, ClearNeededMergesAPartialWriteIntoTheOtherCopy)
{
	static const Lanes full = {{0xF0000000, 0xF0000001, 0xF0000002, 0xF0000003}};
	for (int sse41 = 0; sse41 < 2; ++sse41)
	{
		if (sse41 && !RealHostHas(HostCpu_SSE41))
			continue;
		HostFeaturesAs host(HostFeaturesAs::Sse41(sse41 != 0), HostFeaturesAs::Sse41(sse41 == 0));
		for (int dirtyCopy = 0; dirtyCopy < 2; ++dirtyCopy)
			for (int mask = 1; mask < 15; ++mask)
			{
				FillHomes();
				regs.Reset();
				Run([&] {
					xRegXmm copy = regs.Acquire(4, dirtyCopy ? 4 : -1, dirtyCopy ? 15 : 0, false);
					if (dirtyCopy)
						EmitLoad(copy, &full);
					regs.clearNeeded(copy);
					const xRegXmm w = regs.Acquire(4, 4, mask, true);
					EXPECT_NE(copy.Id, w.Id);
					EmitLoad(w, &written);
					regs.clearNeeded(w);
					EXPECT_EQ(1, SlotsHolding(4)) << "mask " << mask;
					EXPECT_EQ(15, regs.slots[copy.Id].dirtyMask) << "mask " << mask;
					EXPECT_EQ(0, NeededSlots());
				});
				const bool single = mask == 1 || mask == 2 || mask == 4 || mask == 8;
				Lanes want;
				for (int l = 0; l < 4; ++l)
					want.v[l] = (mask & (8 >> l)) ? (single ? written.v[0] : written.v[l]) : dirtyCopy ? full.v[l] : Identity(4, l);
				EXPECT_EQ(want, *reinterpret_cast<Lanes*>(&vu0Regs.VF[4]))
					<< "mask " << mask << " dirty copy " << dirtyCopy << " SSE4.1 " << sse41;
			}
	}
}

// A cloned single-lane write starts from the copy's lane; the copy stays for later reads.
TEST_F(MicroVuRegAllocTest, CloneWriteBringsTheLaneToXAndKeepsTheCopy)
{
	static Lanes cloned[3], copyAfter;
	Run([&] {
		const xRegXmm copy = regs.Acquire(9, -1, 0, false);
		regs.clearNeeded(copy);
		for (int n = 0; n < 3; ++n)
		{
			const xRegXmm w = regs.Acquire(9, 10 + n, 4 >> n, true);
			EXPECT_NE(copy.Id, w.Id);
			EmitStore(&cloned[n], w);
			regs.clearNeeded(w);
		}
		const xRegXmm r = regs.Acquire(9, -1, 0, false);
		EXPECT_EQ(copy.Id, r.Id);
		EmitStore(&copyAfter, r);
		regs.clearNeeded(r);
	});
	for (int n = 0; n < 3; ++n)
	{
		EXPECT_EQ(Identity(9, n + 1), cloned[n].v[0]) << "lane " << n + 1;
		EXPECT_EQ(Identity(9, n + 1), vu0Regs.VF[10 + n].UL[n + 1]) << "lane " << n + 1;
	}
	const Lanes vf9 = {{Identity(9, 0), Identity(9, 1), Identity(9, 2), Identity(9, 3)}};
	EXPECT_EQ(vf9, copyAfter);
}

// The flush stores dirty lanes only: a clean copy whose register was changed behind the
// allocator's back is not written, and a dropped I register is not stored.
TEST_F(MicroVuRegAllocTest, FlushStoresOnlyDirtyLanesAndDropIStoresNothing)
{
	Run([&] {
		const xRegXmm clean = regs.Acquire(7, -1, 0, false);
		EmitLoad(clean, &written);
		regs.clearNeeded(clean);
		const xRegXmm w = regs.Acquire(6, 6, 10, false);
		EmitLoad(w, &written);
		regs.clearNeeded(w);
		// A whole write stays cached after clearNeeded (a partial one would be stored there).
		const xRegXmm i = regs.Acquire(IReg, IReg, 15, false);
		EmitLoad(i, &written);
		regs.clearNeeded(i);
		EXPECT_EQ(1, SlotsHolding(IReg));
		regs.DropIReg();
		EXPECT_EQ(0, SlotsHolding(IReg));
	});
	const Lanes vf7 = {{Identity(7, 0), Identity(7, 1), Identity(7, 2), Identity(7, 3)}};
	EXPECT_EQ(vf7, *reinterpret_cast<Lanes*>(&vu0Regs.VF[7]));
	const Lanes vf6 = {{written.v[0], Identity(6, 1), written.v[2], Identity(6, 3)}};
	EXPECT_EQ(vf6, *reinterpret_cast<Lanes*>(&vu0Regs.VF[6]));
	EXPECT_EQ(0x3FC00000u, vu0Regs.VI[21].UL[0]);
	for (const auto& slot : regs.slots)
	{
		EXPECT_EQ(-1, slot.reg);
		EXPECT_EQ(0, slot.isNeeded);
	}
}

TEST_F(MicroVuRegAllocTest, WrittenIStoresLaneX)
{
	Run([&] {
		const xRegXmm i = regs.Acquire(IReg, IReg, 15, false);
		EmitLoad(i, &written);
		regs.clearNeeded(i);
	});
	EXPECT_EQ(written.v[0], vu0Regs.VI[21].UL[0]);
	EXPECT_EQ(0xA5A5A5A5u, vu0Regs.VI[21].UL[1]) << "only the I word is stored";
}

// The slot choice worked by hand: the first free slot; else the oldest slot that is not
// needed, the later one on equal stamps; -1 when every slot from the start on is needed.
TEST_F(MicroVuRegAllocTest, FindOldestAndFindFreeSlotFollowTheHandTable)
{
	struct Case
	{
		const char* name;
		s32 reg[7];
		s32 stamp[7];
		u8 needed[7];
		int start;
		int oldest;
		int freeSlot;
	};
	const Case cases[] = {
		{"all free, equal stamps: the last is oldest, the first is free", {-1, -1, -1, -1, -1, -1, -1}, {0, 0, 0, 0, 0, 0, 0},
			{0, 0, 0, 0, 0, 0, 0}, 0, 6, 0},
		{"smallest stamp wins", {1, 2, 3, 4, 5, 6, 7}, {9, 4, 8, 7, 6, 5, 3}, {0, 0, 0, 0, 0, 0, 0}, 0, 6, 6},
		{"smallest stamp in the middle", {1, 2, 3, 4, 5, 6, 7}, {9, 2, 8, 7, 6, 5, 3}, {0, 0, 0, 0, 0, 0, 0}, 0, 1, 1},
		{"tie goes to the later slot", {1, 2, 3, 4, 5, 6, 7}, {5, 2, 8, 2, 6, 5, 3}, {0, 0, 0, 0, 0, 0, 0}, 0, 3, 3},
		{"needed slots are skipped", {1, 2, 3, 4, 5, 6, 7}, {5, 2, 8, 2, 6, 5, 3}, {0, 1, 0, 1, 0, 0, 0}, 0, 6, 6},
		{"start skips earlier slots", {1, 2, 3, 4, 5, 6, 7}, {1, 9, 8, 7, 6, 5, 4}, {0, 0, 0, 0, 0, 0, 0}, 2, 6, 0},
		{"a free register beats an older copy", {1, 2, 3, -1, 5, -1, 7}, {1, 2, 3, 9, 5, 9, 7}, {0, 0, 0, 0, 0, 0, 0}, 0, 0, 3},
		{"a needed temporary is not free", {-1, 2, 3, 4, 5, 6, 7}, {0, 4, 3, 4, 5, 6, 7}, {1, 0, 0, 0, 0, 0, 0}, 0, 2, 2},
		{"only the last slot left", {1, 2, 3, 4, 5, 6, 7}, {1, 1, 1, 1, 1, 1, 9}, {1, 1, 1, 1, 1, 1, 0}, 0, 6, 6},
		{"all needed", {1, 2, 3, 4, 5, 6, 7}, {1, 1, 1, 1, 1, 1, 1}, {1, 1, 1, 1, 1, 1, 1}, 0, -1, -1},
		{"needed from the start on", {1, 2, 3, 4, 5, 6, 7}, {1, 1, 1, 1, 1, 1, 1}, {0, 0, 0, 1, 1, 1, 1}, 3, -1, 2},
	};
	for (const Case& c : cases)
	{
		for (int n = 0; n < 7; ++n)
			regs.slots[n] = {c.reg[n], 0, c.stamp[n], c.needed[n]};
		EXPECT_EQ(c.oldest, regs.FindOldest(c.start)) << c.name;
		EXPECT_EQ(c.freeSlot, regs.FindFreeSlot()) << c.name;
	}
}

// A second copy with a partial dirty mask is an inconsistency: one Devel line names the
// register, the copy is dropped and translation goes on.
TEST_F(MicroVuRegAllocTest, PartialDuplicatesAreReportedAndDropped)
{
	const bool devel = DevelLogEnabled;
	for (int on = 0; on < 2; ++on)
	{
		DevelLogEnabled = on != 0;
		ConsoleCapture console;
		EmitterHarness::EmitCase([&] {
			regs.Reset();
			regs.slots[1] = {5, 15, 1, 1};
			regs.slots[4] = {5, 6, 1, 0};
			regs.writeBackReg(xmm1);
		});
		EXPECT_EQ(-1, regs.slots[4].reg);
		EXPECT_EQ(5, regs.slots[1].reg);
		EmitterHarness::EmitCase([&] {
			regs.Reset();
			regs.slots[2] = {11, 8, 1, 1};
			regs.slots[3] = {11, 3, 1, 1};
			regs.slots[5] = {11, 0, 1, 0};
			regs.clearNeeded(xmm2);
		});
		EXPECT_EQ(1, SlotsHolding(11));
		EXPECT_EQ(on, console.Count("microVU Error: writeBackReg() [5]"));
		EXPECT_EQ(on, console.Count("microVU Error: clearNeeded() [11]"));
		EXPECT_EQ(on ? 2 : 0, static_cast<int>(console.Lines().size()));
	}
	DevelLogEnabled = devel;
}

// Seven needed registers are a translator fault: the eighth request still gets a real
// register (the stalest), with one error line, and its dirty lanes are stored first.
TEST_F(MicroVuRegAllocTest, EighthNeededRegisterEvictsTheStalestWithAnError)
{
	ConsoleCapture console;
	xRegXmm eighth(-1);
	Run([&] {
		const xRegXmm first = regs.Acquire(12, 12, 15, false);
		EmitLoad(first, &written);
		for (int n = 1; n < 7; ++n)
			regs.Acquire(-1, -1, 0, false);
		EXPECT_EQ(-1, regs.FindFreeSlot());
		eighth = regs.Acquire(13, -1, 0, false);
		EXPECT_EQ(first.Id, eighth.Id);
	});
	EXPECT_EQ(1, console.Count("microVU Error: all XMM registers needed"));
	EXPECT_EQ(written, *reinterpret_cast<Lanes*>(&vu0Regs.VF[12]));
}

// Writing another register through a fully dirty copy stores the copy first; rewriting the
// whole register in place does not need to.
TEST_F(MicroVuRegAllocTest, WriteThroughADirtyCopyStoresItFirst)
{
	static const Lanes full = {{0xF0000000, 0xF0000001, 0xF0000002, 0xF0000003}};
	Run([&] {
		const xRegXmm copy = regs.Acquire(14, 14, 15, false);
		EmitLoad(copy, &full);
		regs.clearNeeded(copy);
		const xRegXmm w = regs.Acquire(14, 15, 2, false);
		EXPECT_EQ(copy.Id, w.Id);
		EXPECT_EQ(0, SlotsHolding(14));
		regs.clearNeeded(w);
	});
	EXPECT_EQ(full, *reinterpret_cast<Lanes*>(&vu0Regs.VF[14]));
	const Lanes vf15 = {{Identity(15, 0), Identity(15, 1), full.v[2], Identity(15, 3)}};
	EXPECT_EQ(vf15, *reinterpret_cast<Lanes*>(&vu0Regs.VF[15]));
	EXPECT_TRUE(EmitterHarness::EmitCase([&] {
		regs.Reset();
		const xRegXmm copy = regs.Acquire(14, 14, 15, false);
		regs.clearNeeded(copy);
		regs.Acquire(14, 14, 15, false);
	}).size() == EmitterHarness::EmitCase([&] {
		regs.Reset();
		regs.Acquire(14, 14, 15, false);
	}).size()) << "an in-place whole rewrite emits no store";
}

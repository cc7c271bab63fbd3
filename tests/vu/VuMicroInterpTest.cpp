// The micro-mode interpreters of both units on the real providers: programs from the kit's
// encoder, loaded through the EE map and started by vu0ExecMicro / vu1StartMicro or stepped pair
// by pair. Expected registers, memory, cycles and flags are worked out by hand.
#include "ConsoleCapture.h"
#include "MachineMemory.h"
#include "VuEncoder.h"
#include "VuProgram.h"
#include "Watchdog.h"
#include "debug/VuTraceDisasm.h"
#include "ee/Hw.h"
#include "ee/Intc.h"
#include "ee/R5900.h"
#include "vu/VuMicroControl.h"
#include "vu/VuMicroInterp.h"
#include "vu/VuRegisters.h"

#include <gtest/gtest.h>
#include <xmmintrin.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace
{
	const u32 lowerNop = 0x8000033c;  // MOVE VF0, VF0 with no lanes
	const char* const warningSameReg = "*ORVEX*: Warning, VI write to the same reg in both lower/upper cycle";

	u32& vpuStat()
	{
		return vu0Regs.VI[VU_REG_VPU_STAT].UL[0];
	}

	u32& fbrst()
	{
		return vu0Regs.VI[VU_REG_FBRST].UL[0];
	}

	u32& vifStat(int unit)
	{
		return eeHwRegs.Word(unit ? 0x10003c00 : 0x10003800);
	}

	u32 f(float v)
	{
		u32 bits;
		std::memcpy(&bits, &v, 4);
		return bits;
	}

	u32 up(const char* mnemonic, const VuOperands& operands = VuOperands())
	{
		return vuEncode(mnemonic, operands);
	}

	u32 lo(const char* mnemonic, const VuOperands& operands = VuOperands())
	{
		return vuEncode(mnemonic, operands);
	}

	u32 nop()
	{
		return up("NOP");
	}

	VuRegisters& regsOf(int unit)
	{
		return unit ? vu1Regs : vu0Regs;
	}

	u32 runningBit(int unit)
	{
		return unit ? 0x100u : 1u;
	}

	bool pipelinesIdle(const VuRegisters& regs)
	{
		for (const VuFmacSlot& slot : regs.fmacSlots)
			if (slot.enabled == 1)
				return false;
		return regs.fdivSlot.enabled != 1 && regs.efuSlot.enabled != 1;
	}

	void setVf(VuRegisters& regs, int reg, float x, float y, float z, float w)
	{
		regs.VF[reg].UL[0] = f(x);
		regs.VF[reg].UL[1] = f(y);
		regs.VF[reg].UL[2] = f(z);
		regs.VF[reg].UL[3] = f(w);
	}

	class VuMicroInterpTest : public ::testing::TestWithParam<int>
	{
	protected:
		Vu0InterpreterProvider vu0;
		Vu1InterpreterProvider vu1;
		VuCpuProvider* savedVu0 = nullptr;
		VuCpuProvider* savedVu1 = nullptr;

		int unit() const { return GetParam(); }
		VuRegisters& regs() { return regsOf(unit()); }
		VuCpuProvider& cpu() { return unit() ? static_cast<VuCpuProvider&>(vu1) : vu0; }
		u32& tpc() { return regs().VI[VU_REG_TPC].UL[0]; }

		void SetUp() override
		{
			savedVu0 = vu0ActiveCpu;
			savedVu1 = vu1ActiveCpu;
			Clean();
		}

		// A reset machine with both interpreters active; cases of a table call it again.
		void Clean()
		{
			MachineMemory::Reset();
			vuMemoryReset();
			vu0ActiveCpu = &vu0;
			vu1ActiveCpu = &vu1;
			vifStat(0) = vifStat(1) = 0;
			vpuStat() = 0;
			fbrst() = 0;
			eeHwRegs.Word(HW_INTC_STAT) = 0;
			for (VuRegisters* r : {&vu0Regs, &vu1Regs})
			{
				r->cycle = 0;
				r->flags = 0;
				r->branchCountdown = r->ebitCountdown = 0;
			}
			eeRegs.cycle = 1000;
			vu0TraceActive = vu1TraceActive = false;
		}

		void TearDown() override
		{
			vu0ActiveCpu = savedVu0;
			vu1ActiveCpu = savedVu1;
			vpuStat() = 0;
			vu0TraceActive = vu1TraceActive = false;
		}

		void load(u32 address, const VuProgram& program) { vuLoadProgram(unit(), address, program); }

		// Marks the unit running at the address without running anything.
		void arm(u32 address)
		{
			vpuStat() |= runningBit(unit());
			tpc() = address;
		}

		void steps(int n)
		{
			for (int i = 0; i < n; i++)
				cpu().StepOne();
		}

		// Starts the program the way the machine does; VU0 runs its first slice, VU1 to its end.
		void start(u32 address)
		{
			if (unit())
				vu1StartMicro(static_cast<s32>(address));
			else
				vu0ExecMicro(static_cast<s32>(address));
		}

		bool running() { return (vpuStat() & runningBit(unit())) != 0; }
	};
}

TEST_P(VuMicroInterpTest, LowerReadsTheVfValueFromBeforeTheUpperOfItsPair)
{
	setVf(regs(), 1, 1, 2, 3, 4);
	setVf(regs(), 2, 10, 20, 30, 40);
	setVf(regs(), 5, 7, 7, 7, 7);
	load(0, VuProgram()
		.Pair(up("ADD", VuOperands().Dest(VU_XYZW).Fd(5).Fs(1).Ft(2)),
			lo("SQ", VuOperands().Dest(VU_XYZW).Fs(5).Ft(0).Imm(3)), VU_E_BIT)
		.Pair(nop(), lowerNop));
	start(0);
	const u32* stored = reinterpret_cast<const u32*>(regs().dataMem + 0x30);
	for (int lane = 0; lane < 4; lane++)
		EXPECT_EQ(stored[lane], f(7)) << lane;
	EXPECT_EQ(regs().VF[5].UL[0], f(11));
	EXPECT_EQ(regs().VF[5].UL[3], f(44));
	EXPECT_FALSE(running());
}

TEST_P(VuMicroInterpTest, BothHalvesWritingOneVfKeepTheUpperAndDropTheLower)
{
	setVf(regs(), 1, 2, 2, 2, 2);
	setVf(regs(), 2, 3, 3, 3, 3);
	regs().VI[4].UL[0] = 2;
	u32* mem = reinterpret_cast<u32*>(regs().dataMem + 0x20);
	for (int lane = 0; lane < 4; lane++)
		mem[lane] = f(99);
	load(0, VuProgram()
		.Pair(up("MUL", VuOperands().Dest(VU_XYZW).Fd(7).Fs(1).Ft(2)),
			lo("LQI", VuOperands().Dest(VU_XYZW).Ft(7).Fs(4)), VU_E_BIT)
		.Pair(nop(), lowerNop));
	start(0);
	EXPECT_EQ(regs().VF[7].UL[0], f(6));
	EXPECT_EQ(regs().VF[7].UL[3], f(6));
	EXPECT_EQ(regs().VI[4].UL[0], 2u);  // no increment either
}

TEST_P(VuMicroInterpTest, ClipWithAClipWritingLowerWarnsOnceAndDropsIt)
{
	setVf(regs(), 1, 5, 0, 0, 1);  // x > |w|: +x judgement, bit 0
	regs().VI[VU_REG_CLIP].UL[0] = regs().pendingClip = 0x40;
	load(0, VuProgram()
		.Pair(up("CLIP", VuOperands().Fs(1).Ft(1)), lo("FCSET", VuOperands().Imm(0x123456)), VU_E_BIT)
		.Pair(nop(), lowerNop));
	ConsoleCapture console;
	start(0);
	EXPECT_EQ(console.Count(warningSameReg), 1);
	EXPECT_EQ(regs().VI[VU_REG_CLIP].UL[0], (0x40u << 6) | 1u);
}

TEST_P(VuMicroInterpTest, ClipWithFcandTestsTheOldClipWord)
{
	setVf(regs(), 1, 5, 0, 0, 1);  // CLIP makes the word 0x1001 from the old 0x40
	regs().VI[VU_REG_CLIP].UL[0] = regs().pendingClip = 0x40;
	regs().VI[1].UL[0] = 0x1234;
	load(0, VuProgram()
		.Pair(up("CLIP", VuOperands().Fs(1).Ft(1)), lo("FCAND", VuOperands().Imm(0x40)), VU_E_BIT)
		.Pair(nop(), lowerNop));
	ConsoleCapture console;
	start(0);
	EXPECT_EQ(regs().VI[1].UL[0], 1u);  // the old 0x40 shares the bit
	EXPECT_EQ(regs().VI[VU_REG_CLIP].UL[0], 0x1001u);
	EXPECT_EQ(console.Count(warningSameReg), 0);
}

TEST_P(VuMicroInterpTest, IBitPairLoadsTheRawLowerWordIntoIAfterTheUpperUsedTheOldI)
{
	setVf(regs(), 1, 1, 2, 3, 4);
	regs().VI[21].UL[0] = f(10);
	const u32 raw = lo("IADDIU", VuOperands().Ft(1).Fs(0).Imm(5));  // looks like an instruction
	arm(0);
	load(0, VuProgram().Pair(up("ADDi", VuOperands().Dest(VU_XYZW).Fd(3).Fs(1)), raw, VU_I_BIT));
	steps(1);
	EXPECT_EQ(regs().VF[3].UL[0], f(11));
	EXPECT_EQ(regs().VF[3].UL[3], f(14));
	EXPECT_EQ(regs().VI[21].UL[0], raw);
	EXPECT_EQ(regs().VI[1].UL[0], 0u);
	int entries = 0;
	for (const VuFmacSlot& slot : regs().fmacSlots)
		entries += slot.enabled == 1;
	EXPECT_EQ(entries, 1);  // the upper's only
	EXPECT_NE(regs().fdivSlot.enabled, 1u);
}

TEST_P(VuMicroInterpTest, UnassignedWordsAddNoStallAndNoPipelineEntry)
{
	const auto entries = [this] {
		int n = 0;
		for (const VuFmacSlot& slot : regs().fmacSlots)
			n += slot.enabled == 1;
		return n;
	};
	setVf(regs(), 1, 1, 2, 3, 4);
	arm(0);
	// Upper slot 48 and lower slot 2 are unassigned; they follow a pair that fills both records.
	load(0, VuProgram()
		.Pair(up("ADD", VuOperands().Dest(VU_XYZW).Fd(3).Fs(1).Ft(1)), lo("DIV", VuOperands().Fs(1).Ft(1)))
		.Pair(0x30 | (3u << 11), 2u << 25));
	steps(1);
	const int afterFirst = entries();
	steps(1);
	EXPECT_EQ(entries(), afterFirst);
	EXPECT_EQ(regs().cycle, 2u);  // no stall on VF3 or on the divider
	EXPECT_EQ(regs().fdivSlot.enabled, 1u);
	EXPECT_EQ(regs().fdivSlot.startCycle, 0u);
}

TEST_P(VuMicroInterpTest, DAndTBitsSetVpuStatAndRaiseTheUnitsLineOnlyWhenEnabled)
{
	const u32 line = unit() ? 7 : 6;
	const u32 dEnable = unit() ? 1u << 10 : 1u << 2;
	const u32 tEnable = unit() ? 1u << 11 : 1u << 3;
	const u32 dStat = unit() ? 1u << 9 : 1u << 1;
	const u32 tStat = unit() ? 1u << 10 : 1u << 2;
	const struct
	{
		u32 control;
		u32 fbrst;
		u32 stat;
		bool raised;
	} cases[] = {
		{VU_D_BIT, 0, 0, false},
		{VU_T_BIT, dEnable, 0, false},
		{VU_D_BIT, dEnable, dStat, true},
		{VU_T_BIT, tEnable, tStat, true},
		{VU_D_BIT | VU_T_BIT, dEnable | tEnable, dStat | tStat, true},
	};
	for (const auto& c : cases)
	{
		Clean();
		fbrst() = c.fbrst;
		arm(0);
		load(0, VuProgram().Pair(nop(), lowerNop, c.control));
		steps(1);
		EXPECT_EQ(vpuStat(), runningBit(unit()) | c.stat) << std::hex << c.control << " " << c.fbrst;
		EXPECT_EQ(eeHwRegs.Word(HW_INTC_STAT), c.raised ? 1u << line : 0u) << std::hex << c.control;
		EXPECT_TRUE(running());  // the program goes on
	}
}

TEST_P(VuMicroInterpTest, MBitSetsTheFlagOnVu0Only)
{
	arm(0);
	load(0, VuProgram().Pair(nop(), lowerNop, VU_M_BIT));
	steps(1);
	EXPECT_EQ(regs().flags, unit() ? 0u : 2u);
}

TEST_P(VuMicroInterpTest, EBitRunsItsPairAndOneMoreThenStopsWithIdlePipelines)
{
	setVf(regs(), 1, 1, 1, 1, 1);
	setVf(regs(), 2, 8, 8, 8, 8);
	VuProgram program;
	program.Pair(up("ADD", VuOperands().Dest(VU_XYZW).Fd(3).Fs(1).Ft(2)),
		lo("IADDIU", VuOperands().Ft(1).Fs(1).Imm(1)), VU_E_BIT);
	program.Pair(nop(), lo("DIV", VuOperands().Fs(1).Ft(2)));
	program.Pair(nop(), lo("IADDIU", VuOperands().Ft(3).Fs(3).Imm(1)));
	load(0x200, program);
	vifStat(unit()) = 1u << 2;
	arm(0x200);
	cpu().Run(100);
	EXPECT_EQ(regs().VI[1].UL[0], 1u);
	EXPECT_EQ(regs().VI[3].UL[0], 0u);  // 0x210 never ran
	EXPECT_EQ(tpc(), 0x210u);
	EXPECT_FALSE(running());
	EXPECT_EQ(vifStat(unit()) & 4u, 0u);
	EXPECT_TRUE(pipelinesIdle(regs()));
	EXPECT_EQ(regs().VI[22].UL[0], f(0.125f));  // Q drained
	// DIV at cycle 1 with latency 6 is the last to retire, at 7; the flush's idle pass and the
	// pair's own cycle add 2.
	EXPECT_EQ(regs().cycle, 10u);
}

TEST_P(VuMicroInterpTest, BranchInTheEBitDelaySlotLeavesTpcAtItsTarget)
{
	load(0x200, VuProgram()
		.Pair(nop(), lowerNop, VU_E_BIT)
		.Pair(nop(), lo("B", VuOperands().Imm(0x20)))  // 0x210 + 0x100
		.Pair(nop(), lo("IADDIU", VuOperands().Ft(2).Fs(2).Imm(1))));
	arm(0x200);
	cpu().Run(100);
	EXPECT_FALSE(running());
	EXPECT_EQ(tpc(), 0x310u);
	EXPECT_EQ(regs().branchCountdown, 0u);
	EXPECT_EQ(regs().VI[2].UL[0], 1u);  // the branch's own delay slot ran
}

TEST_P(VuMicroInterpTest, BranchInADelaySlotRunsOnePairThenTakesTheSecondTarget)
{
	VuProgram program;
	program.Pair(nop(), lo("B", VuOperands().Imm(0x10)));   // 0x100 -> 0x188
	program.Pair(nop(), lo("B", VuOperands().Imm(0x20)));   // 0x108 -> 0x210
	program.Pair(nop(), lo("IADDIU", VuOperands().Ft(1).Fs(1).Imm(1)));  // 0x110
	load(0x100, program);
	load(0x188, VuProgram().Pair(nop(), lo("IADDIU", VuOperands().Ft(2).Fs(2).Imm(1))));
	load(0x210, VuProgram().Pair(nop(), lo("IADDIU", VuOperands().Ft(3).Fs(3).Imm(1)), VU_E_BIT).Pair(nop(), lowerNop));
	arm(0x100);
	steps(3);
	EXPECT_EQ(tpc(), 0x210u);
	cpu().Run(10);
	EXPECT_EQ(regs().VI[1].UL[0], 1u);
	EXPECT_EQ(regs().VI[2].UL[0], 0u);
	EXPECT_EQ(regs().VI[3].UL[0], 1u);
	EXPECT_FALSE(running());
}

TEST_P(VuMicroInterpTest, SequentialExecutionWrapsAtTheEndOfMicroMemory)
{
	const u32 last = unit() ? 0x3ff8 : 0xff8;
	load(last, VuProgram().Pair(nop(), lo("IADDIU", VuOperands().Ft(1).Fs(1).Imm(1))));
	load(0, VuProgram().Pair(nop(), lo("IADDIU", VuOperands().Ft(2).Fs(2).Imm(1)), VU_E_BIT).Pair(nop(), lowerNop));
	arm(last);
	cpu().Run(10);
	EXPECT_EQ(regs().VI[1].UL[0], 1u);
	EXPECT_EQ(regs().VI[2].UL[0], 1u);
	EXPECT_EQ(tpc(), 0x10u);
}

TEST_P(VuMicroInterpTest, UnalignedTpcFetchesTheAlignedPairInsideMicroMemory)
{
	const u32 last = unit() ? 0x3ff8 : 0xff8;
	// Data memory follows micro memory; a straddling fetch would read its first word as upper.
	std::memset(regs().dataMem, 0xff, 16);
	load(last, VuProgram().Pair(nop(), lo("IADDIU", VuOperands().Ft(1).Fs(1).Imm(1))));
	arm(last + 4);
	steps(1);
	EXPECT_EQ(regs().VI[1].UL[0], 1u);
	EXPECT_EQ(tpc(), last + 12);
	EXPECT_EQ(regs().ebitCountdown, 0u);
}

TEST_P(VuMicroInterpTest, FlagsChangeThreeCyclesLaterOrAtAStall)
{
	setVf(regs(), 1, 3, 3, 3, 3);
	const u32 sub = up("SUB", VuOperands().Dest(VU_XYZW).Fd(4).Fs(1).Ft(1));  // zero in all lanes
	const u32 macZero = 0xf;

	// No reader: the entry made at cycle 0 retires at the end of the pair of cycle 3.
	arm(0);
	load(0, VuProgram().Pair(sub, lowerNop).Pair(nop(), lowerNop).Pair(nop(), lowerNop).Pair(nop(), lowerNop));
	steps(3);
	EXPECT_EQ(regs().VI[VU_REG_MAC].UL[0], 0u);
	steps(1);
	EXPECT_EQ(regs().VI[VU_REG_MAC].UL[0], macZero);
	EXPECT_EQ(regs().VI[VU_REG_STATUS].UL[0] & 1u, 1u);
	EXPECT_EQ(regs().cycle, 4u);

	// A reader of VF4 in the next pair stalls to cycle 0 + 3 + 1 and sees the flags at once.
	Clean();
	setVf(regs(), 1, 3, 3, 3, 3);
	arm(0);
	load(0, VuProgram().Pair(sub, lowerNop).Pair(up("ADD", VuOperands().Dest(VU_X).Fd(5).Fs(4).Ft(1)), lowerNop));
	steps(2);
	EXPECT_EQ(regs().cycle, 5u);
	EXPECT_EQ(regs().VI[VU_REG_MAC].UL[0], macZero);
	EXPECT_EQ(regs().VF[5].UL[0], f(3));
}

// Through a run the step keeps the VF registers entries may still write, so that a read of any
// other scans no slot. An entry of the same run, one still in flight after a read of its other
// lanes, and a slot written before the run must still stall; slots cleared between runs not.
TEST_P(VuMicroInterpTest, ARunStallsOnEntriesOfTheRunAndOnSlotsWrittenBeforeIt)
{
	const auto addFromVf4 = [](u32 dest, int fd) { return up("ADD", VuOperands().Dest(dest).Fd(fd).Fs(4).Ft(1)); };
	const u32 sub = up("SUB", VuOperands().Dest(VU_XYZW).Fd(4).Fs(1).Ft(1));
	const u32 subX = up("SUB", VuOperands().Dest(VU_X).Fd(4).Fs(1).Ft(1));
	const u32 slotMac = 0x80;
	const struct
	{
		const char* what;
		std::vector<u32> uppers;
		u32 slotLanes;  // of an entry for VF4 made at cycle 0 before the run, 0 for none
		u32 cycle;
		u32 mac;
	} cases[] = {
		{"VF4 written earlier in the run: stalls to 0 + 3 + 1", {sub, addFromVf4(VU_X, 5)}, 0, 5, 0xf},
		{"VF4.y read first, then VF4.x: the x entry is still waited on", {subX, addFromVf4(VU_Y, 5), addFromVf4(VU_X, 6)},
			0, 5, 0},
		{"a slot for VF4.x written before the run", {addFromVf4(VU_X, 5)}, VU_X, 5, slotMac},
		{"a slot for VF4.y only: no stall", {addFromVf4(VU_X, 5)}, VU_Y, 1, 0},
	};
	for (const auto& c : cases)
	{
		SCOPED_TRACE(c.what);
		Clean();
		setVf(regs(), 1, 3, 3, 3, 3);
		VuProgram program;
		for (u32 upper : c.uppers)
			program.Pair(upper, lowerNop);
		load(0, program);
		if (c.slotLanes)
			regs().fmacSlots[5] = VuFmacSlot{1, 4, c.slotLanes, 0, 3, slotMac, 0, 0};
		arm(0);
		cpu().Run(static_cast<u32>(c.uppers.size()));
		EXPECT_EQ(regs().cycle, c.cycle);
		EXPECT_EQ(regs().VI[VU_REG_MAC].UL[0], c.mac);
	}

	// The slots cleared between two runs, as the harnesses load a case: the second does not wait.
	Clean();
	setVf(regs(), 1, 3, 3, 3, 3);
	load(0, VuProgram().Pair(sub, lowerNop).Pair(addFromVf4(VU_X, 5), lowerNop));
	arm(0);
	cpu().Run(1);
	std::memset(regs().fmacSlots, 0, sizeof(regs().fmacSlots));
	cpu().Run(1);
	EXPECT_EQ(regs().cycle, 2u);
}

// The same addresses run one program, then another written over it: the second pair's stall and
// pipeline entries come from the new words.
TEST_P(VuMicroInterpTest, APairWrittenOverRunsWithTheUsageOfItsNewWords)
{
	const u32 sub = up("SUB", VuOperands().Dest(VU_XYZW).Fd(4).Fs(1).Ft(1));
	const u32 div = lo("DIV", VuOperands().Fs(1).Fsf(0).Ft(1).Ftf(0));
	const struct
	{
		const char* what;
		u32 upper1, lower1, bits1;
		u32 cycle;
		bool fdivBusy;
	} programs[] = {
		{"VF6 read: no stall", up("ADD", VuOperands().Dest(VU_X).Fd(5).Fs(6).Ft(1)), lowerNop, 0, 2, false},
		{"VF4 read: stalls to 0 + 3 + 1", up("ADD", VuOperands().Dest(VU_X).Fd(5).Fs(4).Ft(1)), lowerNop, 0, 5, false},
		{"a DIV lower arms FDIV", nop(), div, 0, 2, true},
		{"with the I bit the DIV word is I's value", nop(), div, VU_I_BIT, 2, false},
		{"VF6 read again", up("ADD", VuOperands().Dest(VU_X).Fd(5).Fs(6).Ft(1)), lowerNop, 0, 2, false},
	};
	for (const auto& p : programs)
	{
		SCOPED_TRACE(p.what);
		Clean();
		setVf(regs(), 1, 3, 3, 3, 3);
		arm(0);
		load(0, VuProgram().Pair(sub, lowerNop).Pair(p.upper1, p.lower1, p.bits1));
		steps(2);
		EXPECT_EQ(regs().cycle, p.cycle);
		EXPECT_EQ(regs().fdivSlot.enabled == 1, p.fdivBusy);
	}
}

TEST_P(VuMicroInterpTest, DivWhileADivIsPendingMakesTheFirstQuotientVisibleAtItsEnd)
{
	setVf(regs(), 1, 1, 2, 3, 4);
	setVf(regs(), 3, 4, 8, 16, 32);
	arm(0);
	load(0, VuProgram()
		.Pair(nop(), lo("DIV", VuOperands().Fs(1).Fsf(0).Ft(3).Ftf(0)))    // 1 / 4
		.Pair(nop(), lo("DIV", VuOperands().Fs(1).Fsf(2).Ft(3).Ftf(0)))    // 3 / 4
		.Pair(nop(), lo("WAITQ")));
	steps(1);
	EXPECT_EQ(regs().VI[22].UL[0], 0u);
	steps(1);
	EXPECT_EQ(regs().VI[22].UL[0], f(0.25f));
	EXPECT_EQ(regs().cycle, 7u);  // stalled to 0 + 6, then the pair's own cycle
	steps(1);
	EXPECT_EQ(regs().VI[22].UL[0], f(0.75f));
	EXPECT_EQ(regs().cycle, 13u);  // WAITQ stalls to 6 + 6
}

// A run holds one nearest window around all of its pairs: under the core thread's control word
// (chop, flush-to-zero) 1 + 0.75 ulp still rounds up, and the control word comes back unchanged,
// whether the unit runs a slice or a single step.
// The EFU as the divider: a second EFU word waits for the first (ESQRT takes 11 cycles), WAITP
// for the second, and P changes only when its entry retires.
TEST_P(VuMicroInterpTest, EsqrtWhileAnEsqrtIsPendingMakesTheFirstRootVisibleAtItsEnd)
{
	setVf(regs(), 1, 4, 16, 64, 1);
	arm(0);
	load(0, VuProgram()
		.Pair(nop(), lo("ESQRT", VuOperands().Fs(1).Fsf(0)))
		.Pair(nop(), lo("ESQRT", VuOperands().Fs(1).Fsf(1)))
		.Pair(nop(), lo("WAITP")));
	steps(1);
	EXPECT_EQ(regs().VI[VU_REG_P].UL[0], 0u);
	steps(1);
	EXPECT_EQ(regs().VI[VU_REG_P].UL[0], f(2));
	EXPECT_EQ(regs().cycle, 12u);  // stalled to 0 + 11, then the pair's own cycle
	steps(1);
	EXPECT_EQ(regs().VI[VU_REG_P].UL[0], f(4));
	EXPECT_EQ(regs().cycle, 23u);  // WAITP stalls to 11 + 11
}

TEST_P(VuMicroInterpTest, RunsRoundToNearestUnderTheCoreControlWordAndGiveItBack)
{
	const u32 coreControlWord = 0xffc0;
	const u32 saved = _mm_getcsr();
	for (const bool stepped : {false, true})
	{
		Clean();
		regs().VF[1].UL[0] = 0x3f800000;  // 1
		regs().VF[2].UL[0] = 0x33c00000;  // 0.75 * 2^-23
		load(0, VuProgram()
			.Pair(up("ADD", VuOperands().Dest(VU_X).Fd(3).Fs(1).Ft(2)), lowerNop, VU_E_BIT)
			.Pair(nop(), lowerNop));
		_mm_setcsr(coreControlWord);
		if (stepped)
		{
			arm(0);
			steps(2);
		}
		else
			start(0);
		const u32 after = _mm_getcsr();
		_mm_setcsr(saved);
		EXPECT_EQ(after & ~0x3fu, coreControlWord) << stepped;
		EXPECT_EQ(regs().VF[3].UL[0], 0x3f800001u) << stepped;
		EXPECT_FALSE(running()) << stepped;
	}
}

TEST_P(VuMicroInterpTest, RunBudgetsCountPairsAndAStoppedUnitDrainsOnlyAPendingCountdown)
{
	load(0, VuProgram().Pair(nop(), lo("IADDIU", VuOperands().Ft(1).Fs(1).Imm(1))));
	arm(0);
	cpu().Run(0);
	EXPECT_EQ(regs().cycle, 0u);
	EXPECT_EQ(tpc(), 0u);

	vpuStat() = 0;
	cpu().Run(5);
	EXPECT_EQ(regs().cycle, 0u);
	EXPECT_EQ(regs().VI[1].UL[0], 0u);

	regs().branchCountdown = 1;
	regs().branchTarget = 0x80;
	cpu().Run(5);
	EXPECT_EQ(regs().cycle, 1u);
	EXPECT_EQ(regs().VI[1].UL[0], 1u);
	EXPECT_EQ(tpc(), 0x80u);
	cpu().Run(5);
	EXPECT_EQ(regs().cycle, 1u);
}

// An FBRST reset right after the E-bit pair leaves only the end countdown: the next Run still
// runs the pair after the E bit, and only that one.
TEST_P(VuMicroInterpTest, AStoppedUnitWithOnlyTheEndCountdownRunsThePairAfterTheEBit)
{
	load(0, VuProgram()
		.Pair(nop(), lowerNop, VU_E_BIT)
		.Pair(nop(), lo("IADDIU", VuOperands().Ft(1).Fs(1).Imm(1)))
		.Pair(nop(), lo("IADDIU", VuOperands().Ft(2).Fs(2).Imm(1))));
	arm(0);
	steps(1);
	if (unit())
		vu1FbrstReset();
	else
		vu0FbrstReset();
	EXPECT_FALSE(running());
	EXPECT_EQ(regs().ebitCountdown, 1u);
	cpu().Run(5);
	EXPECT_EQ(regs().VI[1].UL[0], 1u);
	EXPECT_EQ(regs().VI[2].UL[0], 0u);
	EXPECT_EQ(regs().ebitCountdown, 0u);
	EXPECT_EQ(tpc(), 0x10u);
	cpu().Run(5);
	EXPECT_EQ(regs().VI[2].UL[0], 0u);
	EXPECT_FALSE(running());
}

INSTANTIATE_TEST_SUITE_P(BothUnits, VuMicroInterpTest, ::testing::Values(0, 1),
	[](const ::testing::TestParamInfo<int>& info) { return info.param ? "Vu1" : "Vu0"; });

namespace
{
	class VuMicroInterpUnitsTest : public VuMicroInterpTest
	{
	};
}

// The differences the units table: the memory size, the M bit and the end-of-program bits. A
// program that stays inside VU0's memory and avoids XGKICK, XTOP and XITOP ends alike.
TEST_F(VuMicroInterpUnitsTest, TheSameProgramEndsInTheSameStateOnBothUnits)
{
	VuProgram program;
	program.Pair(up("ADD", VuOperands().Dest(VU_XYZW).Fd(3).Fs(1).Ft(2)), lo("LQI", VuOperands().Dest(VU_XYZW).Ft(4).Fs(1)));
	program.Pair(up("MUL", VuOperands().Dest(VU_XYZW).Fd(5).Fs(3).Ft(4)), lo("DIV", VuOperands().Fs(1).Fsf(1).Ft(2).Ftf(3)), VU_M_BIT);
	program.Pair(up("MULA", VuOperands().Dest(VU_XYZW).Fs(5).Ft(1)), lo("ISUBIU", VuOperands().Ft(2).Fs(2).Imm(1)));
	program.Pair(up("MADD", VuOperands().Dest(VU_X | VU_Z).Fd(6).Fs(5).Ft(2)), lo("WAITQ"));
	program.Pair(up("CLIP", VuOperands().Fs(6).Ft(3)), lo("IBNE", VuOperands().Ft(2).Fs(0).Imm(-5)));
	program.Pair(up("MULq", VuOperands().Dest(VU_XYZW).Fd(7).Fs(6)), lo("SQI", VuOperands().Dest(VU_XYZW).Fs(7).Ft(3)));
	program.Pair(up("SUB", VuOperands().Dest(VU_XYZW).Fd(8).Fs(7).Ft(7)), lo("FMAND", VuOperands().Ft(9).Fs(10)), VU_E_BIT);
	program.Pair(nop(), lo("FCAND", VuOperands().Imm(0xfff)));

	VuRegisters final[2];
	u8 data[2][0x100];
	for (int u = 0; u < 2; u++)
	{
		VuRegisters& r = regsOf(u);
		setVf(r, 1, 1.5f, -2, 3, 0.25f);
		setVf(r, 2, 4, 0.5f, -8, 2);
		r.VI[1].UL[0] = 2;
		r.VI[2].UL[0] = 3;  // three turns of the loop back to 0x40
		r.VI[3].UL[0] = 8;
		r.VI[10].UL[0] = 0xffff;
		for (int i = 0; i < 0x40; i++)
			reinterpret_cast<u32*>(r.dataMem)[i] = f(static_cast<float>(i) - 20);
		vuLoadProgram(u, 0x40, program);
		if (u)
			vu1StartMicro(0x40);
		else
			vu0ExecMicro(0x40);
		final[u] = r;
		std::memcpy(data[u], r.dataMem, sizeof data[u]);
	}
	EXPECT_EQ(std::memcmp(final[0].VF, final[1].VF, sizeof final[0].VF), 0);
	for (int i = 0; i < 24; i++)
		EXPECT_EQ(final[0].VI[i].UL[0], final[1].VI[i].UL[0]) << "VI" << i;
	EXPECT_EQ(final[0].VI[VU_REG_TPC].UL[0], final[1].VI[VU_REG_TPC].UL[0]);
	EXPECT_EQ(std::memcmp(&final[0].ACC, &final[1].ACC, sizeof final[0].ACC), 0);
	EXPECT_EQ(final[0].cycle, final[1].cycle);
	EXPECT_EQ(std::memcmp(data[0], data[1], sizeof data[0]), 0);
	EXPECT_EQ(final[0].flags, 2u);  // the M bit
	EXPECT_EQ(final[1].flags, 0u);
	EXPECT_EQ(vpuStat() & 0x101u, 0u);
	EXPECT_EQ(final[0].VI[2].UL[0], 0u);
	EXPECT_EQ(final[0].VI[3].UL[0], 11u);  // the IBNE delay slot stored three times
}

TEST_F(VuMicroInterpUnitsTest, ALongVu0ProgramKeepsRunningAndCatchesUpByHalfTheEeCycles)
{
	// B to itself with a NOP delay slot: never ends.
	vuLoadProgram(0, 0, VuProgram().Pair(nop(), lo("B", VuOperands().Imm(-1))).Pair(nop(), lowerNop));
	eeRegs.cycle = 1000;
	vu0ExecMicro(0);
	EXPECT_EQ(vu0Regs.cycle, 6144u);
	EXPECT_TRUE(vpuStat() & 1u);
	EXPECT_EQ(vu0.lastRunCycle, 1000u + 0x3000u);

	const struct
	{
		u32 elapsed;  // EE cycles since the last run
		u32 vuCycles;
	} steps[] = {{1000, 500}, {1001, 500}, {2, 1}, {1, 0}, {static_cast<u32>(-100), 0}};
	for (const auto& step : steps)
	{
		const u32 before = vu0Regs.cycle;
		eeRegs.cycle = vu0.lastRunCycle + step.elapsed;
		vu0.SyncRun(false);
		EXPECT_EQ(vu0Regs.cycle - before, step.vuCycles) << step.elapsed;
		EXPECT_TRUE(vpuStat() & 1u);
	}
}

TEST_F(VuMicroInterpUnitsTest, AVu1ProgramThatNeverEndsMeetsTheWaitBoundWithOneWarning)
{
	Watchdog watchdog(240, "vu1WaitForEnd on a program that never ends");
	vuLoadProgram(1, 0, VuProgram().Pair(nop(), lo("B", VuOperands().Imm(-1))).Pair(nop(), lowerNop));
	ConsoleCapture console;
	vu1StartMicro(0);
	EXPECT_EQ(vu1Regs.cycle, static_cast<u32>(VU_END_WAIT_SLICE));
	vu1WaitForEnd();
	EXPECT_EQ(vu1Regs.cycle, static_cast<u32>(VU_END_WAIT_SLICE) * (VU_END_WAIT_SLICE_LIMIT + 1));
	EXPECT_EQ(console.Count("vu1WaitForEnd > VU1 microprogram still running"), 1);
	EXPECT_TRUE(vpuStat() & 0x100u);
}

TEST_F(VuMicroInterpUnitsTest, TraceGivesTheUpperAndLowerLinesWithTheAddressPastThePair)
{
	const u32 add = up("ADD", VuOperands().Dest(VU_XYZW).Fd(3).Fs(1).Ft(2));
	const u32 iadd = lo("IADDIU", VuOperands().Ft(1).Fs(1).Imm(1));
	vuLoadProgram(1, 0x100, VuProgram().Pair(add, iadd).Pair(add, iadd, VU_I_BIT).Pair(add, iadd));
	vu1Regs.VI[VU_REG_TPC].UL[0] = 0x100;
	vpuStat() |= 0x100;

	char header[32];
	// Off: nothing is formatted.
	vu1TraceText = "untouched";
	vu1.StepOne();
	EXPECT_EQ(vu1TraceText, "untouched");

	// The lower line comes last in an ordinary pair; in an I-bit pair the upper line stays.
	vu1TraceActive = true;
	vu1.StepOne();
	std::snprintf(header, sizeof header, "%8.8x %8.8x:", 0x110u, add | VU_I_BIT);
	EXPECT_EQ(vu1TraceText.compare(0, std::strlen(header), header), 0) << vu1TraceText;
	EXPECT_NE(vu1TraceText.find("ADD"), std::string::npos) << vu1TraceText;
	vu1.StepOne();
	std::snprintf(header, sizeof header, "%8.8x %8.8x:", 0x118u, iadd);
	EXPECT_EQ(vu1TraceText.compare(0, std::strlen(header), header), 0) << vu1TraceText;
	EXPECT_NE(vu1TraceText.find("IADDIU"), std::string::npos) << vu1TraceText;

	// A dropped lower is not traced: the upper line stays.
	const u32 mul = up("MUL", VuOperands().Dest(VU_XYZW).Fd(7).Fs(1).Ft(2));
	vuLoadProgram(1, 0x118, VuProgram().Pair(mul, lo("LQI", VuOperands().Dest(VU_XYZW).Ft(7).Fs(4))));
	vu1.StepOne();
	std::snprintf(header, sizeof header, "%8.8x %8.8x:", 0x120u, mul);
	EXPECT_EQ(vu1TraceText.compare(0, std::strlen(header), header), 0) << vu1TraceText;

	// VU0 traces through its own text with the same address rule.
	vu0TraceActive = true;
	vuLoadProgram(0, 0x20, VuProgram().Pair(add, iadd, VU_I_BIT));
	vu0Regs.VI[VU_REG_TPC].UL[0] = 0x20;
	vu0.StepOne();
	EXPECT_NE(vu0TraceText.find("00000028"), std::string::npos) << vu0TraceText;
	EXPECT_NE(vu0TraceText.find("ADD"), std::string::npos) << vu0TraceText;
}

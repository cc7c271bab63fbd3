// The block compiler on hand-written programs: the flag instances and their rotation, the
// integer and flag instructions, branches and block ends, the budget prologue, and the faults
// mended here (the flag look-ahead's bound, VU1's budget, the room checked before each block).
#include "MicroVuUnits.h"

#include "ConsoleCapture.h"
#include "EmitterHarness.h"
#include "VuEncoder.h"
#include "Watchdog.h"

#include "x86/microVU/MicroVuCompile.h"
#include "x86/microVU/MicroVuRegAlloc.h"

#include "System/EmuConfig.h"
#include "Utilities/HostPageProtect.h"
#include "vu/VuMicroControl.h"

#include <cstring>

namespace
{
	u32 op(const char* mnemonic, const VuOperands& operands = VuOperands())
	{
		return vuEncode(mnemonic, operands);
	}

	const u32 Nop = MicroVuLowerNop;

	class MicroVuCompileTest : public MicroVuUnits
	{
	protected:
		// Pairs (lower, upper control bits) from address 0; the upper words are NOPs.
		struct Line
		{
			u32 lower;
			u32 control = 0;
		};
		static void Load(int unit, std::initializer_list<Line> lines, u32 at = 0)
		{
			VuProgram program;
			for (const Line& line : lines)
				program.Pair(MicroVuUpperNop, line.lower, line.control);
			vuLoadProgram(unit, at, program);
		}
		static u16 Vi(int unit, int reg) { return Regs(unit).VI[reg].US[0]; }
		static u32 Tpc(int unit) { return Regs(unit).VI[VU_REG_TPC].UL[0]; }
	};
}

// ---------------------------------------------------------------------------------------
// Flag instances

TEST(MicroVuFlagInstanceTest, LatestInstanceIsTheNewestWrittenByTheCycle)
{
	const struct
	{
		s32 cycle;
		s32 written[4];
		int latest;
		int runs[4];
		int m;
	} cases[] = {
		{3, {0, 1, 2, 3}, 3, {3, 3, 3, 3}, 1},
		{0, {-1, -1, -1, -1}, 0, {0, 0, 0, 0}, 1},      // none written: instance 0
		{4, {0, 6, -1, -1}, 0, {0, 0, 1, 1}, 2},
		{9, {10, 4, -1, 12}, 1, {1, 0, 0, 3}, 3},
		{3, {6, 3, 5, 4}, 1, {1, 3, 2, 0}, 4},
		{5, {5, 5, -1, 2}, 0, {0, 0, 0, 0}, 1},          // ties: the lower instance
	};
	for (const auto& c : cases)
	{
		EXPECT_EQ(c.latest, mVUlatestInstance(c.cycle, c.written)) << c.cycle;
		int out[4];
		EXPECT_EQ(c.m, mVUinstancesForCycles(c.cycle, c.written, out)) << c.cycle;
		for (int k = 0; k < 4; k++)
			EXPECT_EQ(c.runs[k], out[k]) << c.cycle << " k " << k;
	}
}

// The rotation at a block end puts the value each instance must hold at cycle i of the
// successor into instance i: status in ebx, ebp, esi, edi, MAC and clip in the instance.
TEST_F(MicroVuCompileTest, RotationGivesEachInstanceItsValueForM1To4)
{
	const struct
	{
		s32 cur;
		s32 written[4];
		u32 expected[4]; // which of the four old instances each register holds
	} cases[] = {
		{3, {0, 1, 2, 3}, {3, 3, 3, 3}},   // m = 1
		{4, {0, 6, -1, -1}, {0, 0, 1, 1}}, // m = 2
		{9, {10, 4, -1, 12}, {1, 0, 0, 3}}, // m = 3
		{3, {6, 3, 5, 4}, {1, 3, 2, 0}},   // m = 4
	};
	MicroVuInstance& mvu = Mvu(1);
	static u32 out[4];
	EmitterHarness::ExecutablePage page;
	for (const auto& c : cases)
	{
		SCOPED_TRACE(c.cur);
		MicroVuFlagTable table = {};
		for (int f = 0; f < 3; f++)
			std::memcpy(table.written[f], c.written, sizeof(c.written));
		table.cur = c.cur;
		MicroVuCompileRecord& rec = mVUrec(mvu);
		rec.curState.needExactMatch = 7;
		rec.qInstance = rec.pInstance = 0;
		mvu.allocator->Reset();
		for (u32 i = 0; i < 4; i++)
		{
			mvu.macFlagInstances[i] = 0x100 + i;
			mvu.clipFlagInstances[i] = 0x200 + i;
		}
		page.Begin();
		int i = 0;
		for (const xReg32& r : {ebx, ebp, esi, edi})
			xForm_MOV.EmitRegImm(r, 0xA0 + i++, true);
		mVUnormalizeFlags(mvu, table);
		i = 0;
		for (const xReg32& r : {ebx, ebp, esi, edi})
			xForm_MOV.EmitMemReg(xMem32::FromAddress(reinterpret_cast<uptr>(&out[i++])), r);
		page.End();
		page.Call();
		for (int k = 0; k < 4; k++)
		{
			EXPECT_EQ(0xA0 + c.expected[k], out[k]) << "status instance " << k;
			EXPECT_EQ(0x100 + c.expected[k], mvu.macFlagInstances[k]) << "MAC instance " << k;
			EXPECT_EQ(0x200 + c.expected[k], mvu.clipFlagInstances[k]) << "clip instance " << k;
		}
	}
}

// ---------------------------------------------------------------------------------------
// Integer and flag instructions

TEST_F(MicroVuCompileTest, IntegerAndFlagInstructionsGiveTheHandValues)
{
	for (int unit = 0; unit < 2; unit++)
	{
		SCOPED_TRACE(unit);
		VuRegisters& regs = Regs(unit);
		regs.VI[5].UL[0] = 0x1234;
		regs.VI[1].UL[0] = 0x0777;
		regs.VI[2].UL[0] = 0x0888;
		// ZS sticky and Z: FSAND 0x0C0 finds ZS; FSEQ matches Z, which the wider word keeps
		// as all four lanes' zero bits, and not Z with S.
		regs.VI[VU_REG_STATUS].UL[0] = 0x041;
		regs.VI[VU_REG_CLIP].UL[0] = 0;
		Load(unit, {
			{op("IADDI", VuOperands().Ft(3).Fs(0).Imm(-1))},
			{op("IADDIU", VuOperands().Ft(6).Fs(0).Imm(0x7FFF))},
			{op("ISUB", VuOperands().Fd(4).Fs(5).Ft(5))},
			{op("IADD", VuOperands().Fd(0).Fs(1).Ft(2))},
			{op("FSAND", VuOperands().Ft(7).Imm(0x0C0))},
			{op("FSEQ", VuOperands().Ft(8).Imm(0x041))},
			{op("FSEQ", VuOperands().Ft(9).Imm(0x043))},
			{op("IADD", VuOperands().Fd(10).Fs(1).Ft(0))},
			{op("ISUBIU", VuOperands().Ft(11).Fs(5).Imm(0x1235))},
			{op("IAND", VuOperands().Fd(12).Fs(5).Ft(1))},
			{op("IOR", VuOperands().Fd(15).Fs(5).Ft(1))},
			{op("FCAND", VuOperands().Imm(0xFFFFFF)), VU_E_BIT},
			{Nop},
		});
		RunAt(unit, 0);
		EXPECT_EQ(0xFFFF, Vi(unit, 3));
		EXPECT_EQ(0x7FFF, Vi(unit, 6));
		EXPECT_EQ(0, Vi(unit, 4));
		EXPECT_EQ(0, Vi(unit, 0));
		EXPECT_EQ(0x040, Vi(unit, 7));
		EXPECT_EQ(1, Vi(unit, 8));
		EXPECT_EQ(0, Vi(unit, 9));
		EXPECT_EQ(0x0777, Vi(unit, 10));
		EXPECT_EQ(0xFFFF, Vi(unit, 11));
		EXPECT_EQ(0x1234 & 0x0777, Vi(unit, 12));
		EXPECT_EQ(0x1234 | 0x0777, Vi(unit, 15));
		EXPECT_EQ(0, Vi(unit, 1)) << "FCAND 0xFFFFFF with a clip flag of 0 gives 0, in VI1";
		const MicroVuCompileRecord& rec = mVUrec(Mvu(unit));
		EXPECT_EQ(1, rec.viConst[3].valid);
		EXPECT_EQ(-1, rec.viConst[3].value);
		EXPECT_EQ(1, rec.viConst[6].valid);
		EXPECT_EQ(0x7FFF, rec.viConst[6].value);
		EXPECT_EQ(0x68u, Tpc(unit)) << "TPC after the E-bit pair's delay slot";
	}
}

TEST_F(MicroVuCompileTest, FlagSettersReachTheRegistersAndTheReadersFourPairsOn)
{
	for (int unit = 0; unit < 2; unit++)
	{
		SCOPED_TRACE(unit);
		VuRegisters& regs = Regs(unit);
		regs.VI[VU_REG_STATUS].UL[0] = 0x03F;
		regs.VI[VU_REG_CLIP].UL[0] = 0;
		Load(unit, {
			{op("FSSET", VuOperands().Imm(0xFC0))},
			{op("FCSET", VuOperands().Imm(0xFFFFFF))},
			{Nop}, {Nop}, {Nop}, {Nop},
			{op("FSOR", VuOperands().Ft(2).Imm(0))},
			{op("FCOR", VuOperands().Imm(0)), VU_E_BIT},
			{Nop},
		});
		RunAt(unit, 0);
		EXPECT_EQ(0xFFFu, regs.VI[VU_REG_STATUS].UL[0]) << "FSSET 0xFC0 sets the sticky bits, keeps Z, S, U, O, I, D";
		EXPECT_EQ(0xFFFu, Vi(unit, 2));
		EXPECT_EQ(0xFFFFFFu, regs.VI[VU_REG_CLIP].UL[0]);
		EXPECT_EQ(1, Vi(unit, 1)) << "FCOR 0 with a clip flag of 0xFFFFFF gives 1";
	}
}

TEST_F(MicroVuCompileTest, UndefinedFirstOpcodeLogsAndEndsTheProgramAtItsPair)
{
	ConsoleCapture console;
	Load(1, {{Nop}, {Nop}, {0x02u << 25}, {Nop, VU_E_BIT}, {Nop}});
	RunAt(1, 0x10);
	EXPECT_TRUE(console.Contains("microVU1: Unknown Micro VU opcode called (4000000) [0010]"));
	EXPECT_TRUE(console.Contains("microVU1 Warning: Exiting... Block started with illegal opcode. [0010] [0]"));
	EXPECT_EQ(0x18u, Tpc(1));
	EXPECT_EQ(0u, VpuStat() & RunningBit(1));
}

// ---------------------------------------------------------------------------------------
// Branches and block ends

TEST_F(MicroVuCompileTest, BranchesEndBlocksWhereTheirPairsSay)
{
	struct Case
	{
		const char* what;
		std::vector<Line> program;
		u16 vi1;
		u32 tpc;
		u16 vi2, vi3;
	};
	const Case cases[] = {
		{"IBEQ VI0, VI0 always, IBNE VI1, VI1 never",
			{{op("IBEQ", VuOperands().Ft(0).Fs(0).Imm(2))}, {Nop}, {op("IADDIU", VuOperands().Ft(2).Fs(0).Imm(1))},
				{op("IBNE", VuOperands().Ft(1).Fs(1).Imm(2))}, {Nop}, {op("IADDIU", VuOperands().Ft(3).Fs(0).Imm(7)), VU_E_BIT},
				{Nop}},
			5, 0x38, 0, 7},
		{"B on an E-bit pair ends at its target",
			{{op("B", VuOperands().Imm(3)), VU_E_BIT}, {op("IADDIU", VuOperands().Ft(2).Fs(0).Imm(9))}},
			0, 0x20, 9, 0},
		{"taken IBNE on an E-bit pair ends at its target",
			{{op("IBNE", VuOperands().Ft(0).Fs(1).Imm(5)), VU_E_BIT}, {Nop}}, 1, 0x30, 0, 0},
		{"untaken IBNE on an E-bit pair ends after the delay slot",
			{{op("IBNE", VuOperands().Ft(0).Fs(1).Imm(5)), VU_E_BIT}, {Nop}}, 0, 0x10, 0, 0},
		{"JR on an E-bit pair ends at VIs x 8",
			{{op("JR", VuOperands().Fs(1)), VU_E_BIT}, {Nop}}, 0x21, 0x108, 0, 0},
		{"E bit in a branch delay slot: the target pair runs alone",
			{{op("B", VuOperands().Imm(3))}, {Nop, VU_E_BIT}, {Nop}, {Nop}, {op("IADDIU", VuOperands().Ft(3).Fs(0).Imm(4))},
				{op("IADDIU", VuOperands().Ft(2).Fs(0).Imm(6))}},
			0, 0x28, 0, 4},
		{"BAL links the pair after its delay slot",
			{{Nop}, {op("BAL", VuOperands().Ft(2).Imm(1))}, {Nop}, {op("IADDIU", VuOperands().Ft(3).Fs(0).Imm(1))},
				{Nop, VU_E_BIT}, {Nop}},
			0, 0x30, 3, 1},
	};
	for (int unit = 0; unit < 2; unit++)
		for (const Case& c : cases)
		{
			SCOPED_TRACE(testing::Message() << "unit " << unit << ": " << c.what);
			vu0.Reset();
			vu1.Reset();
			VuProgram program;
			for (const Line& line : c.program)
				program.Pair(MicroVuUpperNop, line.lower, line.control);
			vuLoadProgram(unit, 0, program);
			for (int r = 1; r < 16; r++)
				Regs(unit).VI[r].UL[0] = 0;
			Regs(unit).VI[1].UL[0] = c.vi1;
			RunAt(unit, 0);
			EXPECT_EQ(c.tpc, Tpc(unit));
			EXPECT_EQ(0u, VpuStat() & RunningBit(unit));
			EXPECT_EQ(c.vi2, Vi(unit, 2));
			EXPECT_EQ(c.vi3, Vi(unit, 3));
		}
}

// The successor of an E-bit delay slot is compiled as an E-bit block, one pair long.
TEST_F(MicroVuCompileTest, SuccessorOfAnEBitDelaySlotIsOnePairLong)
{
	Load(1, {{op("B", VuOperands().Imm(3))}, {Nop, VU_E_BIT}, {Nop}, {Nop}, {Nop}, {Nop}});
	RunAt(1, 0);
	const MicroVuBlockList* list = Mvu(1).curProgram->blockLists[0x20 / 8];
	ASSERT_NE(nullptr, list);
	EXPECT_EQ(1, list->first->entryState.blockType);
	EXPECT_EQ(0x28u, Tpc(1));
}

TEST_F(MicroVuCompileTest, AJumpLeavesThroughTheDynamicExitAskingForAnExactMatch)
{
	const bool savedHack = emuConfig.speedhacks.Get(Speedhack_vuBlockHack);
	emuConfig.speedhacks.Set(false, Speedhack_vuBlockHack);
	Regs(1).VI[1].UL[0] = 4;
	// JR to pair 4, which the block's own IADDIU could have told: still no direct link.
	Load(1, {{op("JR", VuOperands().Fs(1))}, {Nop}, {Nop}, {Nop}, {op("IADDIU", VuOperands().Ft(2).Fs(0).Imm(3)), VU_E_BIT},
		{Nop}});
	RunAt(1, 0);
	EXPECT_EQ(3, Vi(1, 2));
	EXPECT_EQ(7, QuickBlock(1, 0)->endState.needExactMatch);
	EXPECT_NE(nullptr, Mvu(1).curProgram->blockLists[4]);
	emuConfig.speedhacks.Set(savedHack, Speedhack_vuBlockHack);
}

TEST_F(MicroVuCompileTest, VuZeroWithNoBudgetRunsNothingAndResumesWhereItStood)
{
	Load(0, {{op("IADDIU", VuOperands().Ft(1).Fs(0).Imm(5)), VU_E_BIT}, {Nop}});
	Regs(0).VI[1].UL[0] = 0;
	RunAt(0, 0, 0);
	EXPECT_EQ(0, Vi(0, 1));
	EXPECT_EQ(0u, Tpc(0));
	EXPECT_EQ(RunningBit(0), VpuStat() & RunningBit(0));
	EXPECT_EQ(0, std::memcmp(&QuickBlock(0, 0)->entryState, &Mvu(0).lastState, sizeof(MicroVuPipelineState)));
	Provider(0).Run(1000);
	EXPECT_EQ(5, Vi(0, 1));
	EXPECT_EQ(0x10u, Tpc(0));
}

TEST_F(MicroVuCompileTest, HugeIUnderVuOverflowIsClampedKeepingItsSign)
{
	const u32 saved = emuConfig.cpu.recompiler.bits;
	emuConfig.cpu.recompiler.Set(true, Rec_vuOverflow);
	VuProgram program;
	program.Pair(MicroVuUpperNop, 0xFF800000, VU_I_BIT);
	program.Pair(MicroVuUpperNop, 0x7FC00000, VU_I_BIT | VU_E_BIT);
	program.Pair(MicroVuUpperNop, Nop);
	vuLoadProgram(1, 0, program);
	RunAt(1, 0);
	EXPECT_EQ(0x7F7FFFFFu, Regs(1).VI[21].UL[0]);
	vuLoadProgram(1, 0, VuProgram().Pair(MicroVuUpperNop, 0xFF800000, VU_I_BIT | VU_E_BIT).Pair(MicroVuUpperNop, Nop));
	RunAt(1, 0);
	EXPECT_EQ(0xFF7FFFFFu, Regs(1).VI[21].UL[0]);
	emuConfig.cpu.recompiler.bits = saved;
}

// ---------------------------------------------------------------------------------------
// Mends

// A loop closed by IBNE in a micro memory with no E bit and no flag write: the look-ahead
// used to follow the fall-through around micro memory for ever. Now the block compiles, the
// program runs (it never ends, wrapping through micro memory) and the run returns on its budget.
TEST_F(MicroVuCompileTest, FlagLookAheadOverCodeThatNeverEndsStopsAfterOneMicroMemory)
{
	Watchdog watchdog(30, "microVU look-ahead over an endless fall-through");
	for (int unit = 0; unit < 2; unit++)
	{
		SCOPED_TRACE(unit);
		Regs(unit).VI[1].UL[0] = 0;
		// Zero words are ADDx, which writes flags: the rest of micro memory holds NOP pairs.
		VuProgram nops;
		for (u32 at = 0; at < Mvu(unit).microMemSize; at += 8)
			nops.Pair(MicroVuUpperNop, Nop);
		vuLoadProgram(unit, 0, nops);
		Load(unit, {{Nop}, {op("IBNE", VuOperands().Ft(0).Fs(1).Imm(-2))}, {Nop}});
		RunAt(unit, 0);
		EXPECT_EQ(RunningBit(unit), VpuStat() & RunningBit(unit));
		EXPECT_EQ(7, QuickBlock(unit, 0)->endState.needExactMatch) << "answered as for JR";
		VpuStat() = 0;
	}
}

TEST_F(MicroVuCompileTest, EndlessVu1ProgramReturnsWithTheUnitRunningAndOneWarning)
{
	Watchdog watchdog(60, "endless VU1 program");
	ConsoleCapture console;
	Load(1, {{op("B", VuOperands().Imm(-1))}, {Nop}});
	vu1StartMicro(0);
	vu1WaitForEnd();
	EXPECT_EQ(RunningBit(1), VpuStat() & RunningBit(1));
	EXPECT_EQ(1, console.Count("VU1 microprogram still running after"));
	// The budget exit left the state the next run resumes from.
	EXPECT_EQ(0u, Tpc(1));
	VpuStat() = 0;
}

// The cache's end is put a page past the room the first blocks take, with a guard page there:
// a run that compiles a long chain of fall-throughs leaves through the dynamic exit, grows the
// cache from the dispatcher page's stub and ends with the same results.
TEST_F(MicroVuCompileTest, ARunThatPassesTheRoomGrowsTheCacheWithoutWritingPastIt)
{
	Watchdog watchdog(60, "microVU cache room");
	MicroVuInstance& mvu = Mvu(1);
	std::vector<Line> lines;
	for (int i = 0; i < 120; i++)
	{
		lines.push_back({op("IADDIU", VuOperands().Ft(2).Fs(2).Imm(1))});
		lines.push_back({op("IBNE", VuOperands().Ft(0).Fs(1).Imm(1 + i % 3))});
		lines.push_back({Nop});
	}
	lines.push_back({Nop, VU_E_BIT});
	lines.push_back({Nop});
	VuProgram program;
	for (const Line& line : lines)
		program.Pair(MicroVuUpperNop, line.lower, line.control);
	vuLoadProgram(1, 0, program);
	Regs(1).VI[1].UL[0] = 0;
	Regs(1).VI[2].UL[0] = 0;

	const u32 size = mvu.cacheSize;
	u8* const guard = reinterpret_cast<u8*>((reinterpret_cast<uptr>(mvu.emitPos) + MicroVuBlockRoom + 0x2000) & ~uptr(0xFFF));
	mvu.cacheLimit = guard - MicroVuCacheMargin;
	HostPageProtect(guard, 4096, PageAccess_None());
	RunAt(1, 0);
	EXPECT_EQ(120, Vi(1, 2));
	EXPECT_EQ(0u, VpuStat() & RunningBit(1));
	EXPECT_EQ(size + 15 * MicroVuMB, mvu.cacheSize);
	// Grown inside the run: the reset there dropped the program at pc 0 and the run went on in
	// a new one (a growth at the exit would leave none).
	EXPECT_LE(1, mvu.programCount);
	EXPECT_TRUE(mvu.programLists[0]->empty());
}

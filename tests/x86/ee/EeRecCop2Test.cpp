// The COP2 macro-mode recompiler against the COP2 interpreter: random COP2 blocks mixed with the
// other families, and the cases worked by hand.
//
// Differences by design, which the COP2 blocks leave out (EeRecCop2Blocks.h names the draw's
// rules): O and U and status bits 6-11 (a case that raises O or U is not compared); CFC2 of
// VI1-15 holding bit 31 (zero-extended, the interpreter sign-extends); CTC2 to R (ORed with 1.0);
// CTC2 to CMSAR1 while VU1 runs (waits and starts, the interpreter ignores it); the interlock
// bit and CTC2's short VU0 run while VU0 runs (timing); the "Cop2 bad opcode" line (undefined
// words are not drawn).
#include "../GeneratedCode.h"
#include "ConsoleCapture.h"
#include "EeRecCop2Blocks.h"
#include "EeRecHarness.h"
#include "MipsEncode.h"
#include "Watchdog.h"

#include "x86/RecAllocator.h"
#include "x86/ee/EeRecCompiler.h"
#include "x86/microVU/MicroVuMacro.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

namespace
{
	using namespace MipsEncode;

	class EeRecCop2Test : public ::testing::Test
	{
	protected:
		EeRecMachine machine;
	};

	const u32 Cop2 = 18u << 26;
	const u32 Special = Cop2 | (1u << 25);
	enum : u32
	{
		QMFC2 = 1, CFC2 = 2, QMTC2 = 5, CTC2 = 6,
		ORI = 13,
		Status = 16, Mac = 17, Clip = 18, Tpc = 26, Fbrst = 28, VpuStat = 29,
	};
	const int v0 = 2, v1 = 3, a1 = 5, a2 = 6, a3 = 7, t0 = 8;

	u32 move(u32 rs, u32 rt, u32 id, bool interlock = false) { return Cop2 | (rs << 21) | (rt << 16) | (id << 11) | (interlock ? 1 : 0); }
	u32 special1(u32 dest, u32 ft, u32 fs, u32 fd, u32 funct)
	{
		return Special | (dest << 21) | (ft << 16) | (fs << 11) | (fd << 6) | funct;
	}
	u32 special2(u32 dest, u32 ft, u32 fs, u32 index)
	{
		return Special | (dest << 21) | (ft << 16) | (fs << 11) | ((index >> 2) << 6) | 0x3C | (index & 3);
	}
	u32 vadd(u32 fd, u32 fs, u32 ft) { return special1(15, ft, fs, fd, 40); }
	// DIV Q, fs.x, ft.x.
	u32 vdiv(u32 fs, u32 ft) { return special2(0, ft, fs, 56); }
	u32 bc2(u32 kind, u32 offset) { return Cop2 | (8u << 21) | (kind << 16) | offset; }
	const u32 One = 0x3F800000;

	// A block run from one random snapshot, changed by setup, under both engines.
	struct Cop2Run
	{
		EeRecSnapshot interp, rec;
		std::string differences;
	};
	Cop2Run runBoth(const std::vector<u32>& words, const std::function<void(EeRecSnapshot&)>& setup, u32 seed = 67)
	{
		std::mt19937 rng(seed);
		EeRecSnapshot start;
		eeRecRandomCop2Snapshot(rng, start);
		setup(start);
		eeRecPlaceBlock(words);
		Cop2Run run;
		eeRecLoadSnapshot(start);
		eeRegs.pc = EeRecEngines::Code;
		const bool interpDone = EeRecMachine::RunInterpreted(EeRecEngines::Stop);
		eeRecTakeSnapshot(run.interp);
		eeRecLoadSnapshot(start);
		eeRegs.pc = EeRecEngines::Code;
		const bool recDone = EeRecMachine::RunRecompiled(EeRecEngines::Stop);
		eeRecTakeSnapshot(run.rec);
		run.differences = recHarnessReport(seed, eeRecDisassemble(words), eeRecCompareSnapshots(run.interp, run.rec),
			interpDone, recDone);
		return run;
	}

	// The host code one COP2 word translates to, outside a block, with the EE caches empty.
	std::vector<u8> translation(u32 word)
	{
		static u8 buffer[4096];
		recSlotsResetAll();
		eeRecPcStored = eeRecCodeStored = false;
		eeRecInDelaySlot = false;
		u8* const saved = xGetEmitCursor();
		xSetEmitCursor(buffer);
		eeRegs.code = word;
		cop2RecompileEntry();
		const std::vector<u8> code(buffer, xGetEmitCursor());
		xSetEmitCursor(saved);
		return code;
	}

	std::vector<u32> cop2Case(std::mt19937& rng, EeRecSnapshot& start)
	{
		eeRecRandomCop2Snapshot(rng, start);
		return eeRecRandomCop2Block(rng, 4 + static_cast<int>(rng() % 40));
	}
}

TEST_F(EeRecCop2Test, SeededRandomBlocksMatchTheInterpreter)
{
	Watchdog watchdog(120, "COP2 random blocks");
	recCompareSeeds<EeRecEngines>(1, 3000, 3, cop2Case, [](const std::string& report) { ADD_FAILURE() << report; });
}

// The control registers: VI16 keeps the 12-bit status, so CTC2 and CFC2 move it unchanged;
// FBRST keeps bits 0xC0C and its reset bits reset the units; MAC, TPC and VPU-STAT are not
// written; CFC2 sign-extends the control registers.
TEST_F(EeRecCop2Test, ControlRegisterTransfersMatchTheHandTable)
{
	const struct
	{
		const char* name;
		std::vector<u32> words;
		u64 a1In;
		std::function<void(EeRecSnapshot&)> setup;
		std::function<void(const EeRecSnapshot&)> check;
	} cases[] = {
		{"CTC2 of 0xFFF into the status and CFC2 back", {move(CTC2, a1, Status), move(CFC2, a2, Status)}, 0xFFF,
			[](EeRecSnapshot&) {},
			[](const EeRecSnapshot& s) {
				EXPECT_EQ(0xFFFu, s.vi[Status]);
				EXPECT_EQ(0xFFFull, s.gpr[a2].UD[0]);
			}},
		{"FBRST 0x202 resets both units and stores 0", {move(CTC2, a1, Fbrst)}, 0x202,
			[](EeRecSnapshot& s) {
				s.vi[Fbrst] = 0xC0C;
				s.vi[VpuStat] = 0x101;
			},
			[](const EeRecSnapshot& s) {
				EXPECT_EQ(0u, s.vi[Fbrst]);
				EXPECT_EQ(0u, s.vi[VpuStat] & 0x101);
			}},
		{"FBRST 0xC0C is kept without resets", {move(CTC2, a1, Fbrst)}, 0xC0C,
			[](EeRecSnapshot& s) { s.vi[VpuStat] = 0x100; },
			[](const EeRecSnapshot& s) {
				EXPECT_EQ(0xC0Cu, s.vi[Fbrst]);
				EXPECT_EQ(0x100u, s.vi[VpuStat]);
			}},
		{"MAC, TPC and VPU-STAT are not written",
			{move(CTC2, a1, Mac), move(CTC2, a1, Tpc), move(CTC2, a1, VpuStat)}, 0xFFFFFFFF,
			[](EeRecSnapshot& s) {
				s.vi[Mac] = 0x12;
				s.vi[Tpc] = 0x30;
				s.vi[VpuStat] = 0x100;
			},
			[](const EeRecSnapshot& s) {
				EXPECT_EQ(0x12u, s.vi[Mac]);
				EXPECT_EQ(0x30u, s.vi[Tpc]);
				EXPECT_EQ(0x100u, s.vi[VpuStat]);
			}},
		{"CFC2 of the clip register with bit 31 fills the upper word with ones",
			{move(CTC2, a1, Clip), move(CFC2, a2, Clip)}, 0x80000123,
			[](EeRecSnapshot&) {},
			[](const EeRecSnapshot& s) { EXPECT_EQ(0xFFFFFFFF80000123ull, s.gpr[a2].UD[0]); }},
		{"CFC2 of the status register keeps bits 64-127", {move(CFC2, a2, Status)}, 0,
			[](EeRecSnapshot& s) {
				s.vi[Status] = 0x8F3;
				s.gpr[a2].UD[1] = 0x0123456789ABCDEFull;
			},
			[](const EeRecSnapshot& s) {
				EXPECT_EQ(0x8F3ull, s.gpr[a2].UD[0]);
				EXPECT_EQ(0x0123456789ABCDEFull, s.gpr[a2].UD[1]);
			}},
	};
	for (const auto& c : cases)
	{
		SCOPED_TRACE(c.name);
		const Cop2Run run = runBoth(c.words, [&c](EeRecSnapshot& s) {
			s.gpr[a1].UD[0] = c.a1In;
			c.setup(s);
		});
		EXPECT_EQ("", run.differences);
		c.check(run.rec);
	}
}

// CFC2 of VI1-15 zero-extends where the interpreter sign-extends (left out of the random
// blocks): the recompiler alone.
TEST_F(EeRecCop2Test, CfcOfAnIntegerRegisterZeroExtends)
{
	const Cop2Run run = runBoth({move(CFC2, a2, 5)}, [](EeRecSnapshot& s) { s.vi[5] = 0xFFFF8000; });
	EXPECT_EQ(0x00000000FFFF8000ull, run.rec.gpr[a2].UD[0]);
}

// Transfers that move nothing emit only their interlock, an integer operation into VI0 only
// the frame's flush (nothing, with the caches empty).
TEST_F(EeRecCop2Test, TransfersToTheZeroRegistersEmitOnlyTheInterlock)
{
	EXPECT_TRUE(translation(move(QMTC2, a1, 0)).empty());
	EXPECT_TRUE(translation(move(QMFC2, 0, 3)).empty());
	EXPECT_TRUE(translation(move(CFC2, 0, Status)).empty());
	EXPECT_TRUE(translation(move(CTC2, a1, 0)).empty());
	EXPECT_FALSE(translation(move(QMTC2, a1, 1)).empty());
	EXPECT_FALSE(translation(move(QMFC2, a2, 3)).empty());
	// With the interlock bit: the wait of the write side, or of the read side, and nothing else.
	const std::vector<u8> writeWait = translation(move(CTC2, a1, 0, true));
	const std::vector<u8> readWait = translation(move(CFC2, 0, Status, true));
	EXPECT_FALSE(writeWait.empty());
	EXPECT_EQ(writeWait, translation(move(QMTC2, a1, 0, true)));
	EXPECT_EQ(readWait, translation(move(QMFC2, 0, 3, true)));
	EXPECT_NE(writeWait, readWait);
	EXPECT_GT(translation(move(QMTC2, a1, 1, true)).size(), writeWait.size());
}

TEST_F(EeRecCop2Test, IntegerOperationsIntoVi0EmitNothingAfterTheFlush)
{
	// IADD, ISUB, IADDI, IAND, IOR: id (or it for IADDI) 0, then 1.
	for (u32 funct : {48u, 49u, 52u, 53u})
	{
		EXPECT_TRUE(translation(special1(0, 2, 3, 0, funct)).empty()) << funct;
		EXPECT_FALSE(translation(special1(0, 2, 3, 1, funct)).empty()) << funct;
	}
	EXPECT_TRUE(translation(special1(0, 0, 3, 5, 50)).empty());
	EXPECT_FALSE(translation(special1(0, 1, 3, 5, 50)).empty());
}

// SPECIAL2 rows 17 and up, and the other unassigned slots, are no instructions: each
// translation logs one line and emits nothing.
TEST_F(EeRecCop2Test, BadOpcodesLogOncePerTranslation)
{
	for (const u32 word : {special2(0, 0, 0, 17 * 4), special2(0, 0, 0, 31 * 4 + 3), special2(0, 0, 0, 43),
			 special1(0, 0, 0, 0, 51), Cop2 | (3u << 21), bc2(4, 0)})
	{
		ConsoleCapture capture;
		char line[32];
		std::snprintf(line, sizeof(line), "Cop2 bad opcode: %x", word);
		EXPECT_TRUE(translation(word).empty()) << line;
		EXPECT_TRUE(translation(word).empty()) << line;
		EXPECT_EQ(2, capture.Count(line)) << line;
	}
}

// BC2F, BC2T, BC2FL and BC2TL decide on VPU-STAT bit 8 (VU1 running) alone. Each skips to the
// last word when taken; a slot (ORI v0) runs unless a likely branch is not taken.
TEST_F(EeRecCop2Test, BranchesDecideOnVu1sRunningBitAlone)
{
	for (const u32 stat : {0x000u, 0x001u, 0x100u, 0x101u, 0xFEFFu, 0xFFFFu})
		for (u32 kind = 0; kind < 4; kind++)
		{
			const bool onRunning = kind & 1, likely = kind & 2;
			const bool taken = ((stat & 0x100) != 0) == onRunning;
			SCOPED_TRACE(std::to_string(kind) + " at VPU-STAT " + std::to_string(stat));
			const Cop2Run run = runBoth({bc2(kind, 2), iType(ORI, 0, v0, 1), iType(ORI, 0, v1, 1), iType(ORI, 0, a3, 1)},
				[stat](EeRecSnapshot& s) {
					s.vi[VpuStat] = stat;
					s.gpr[v0].UD[0] = s.gpr[v1].UD[0] = s.gpr[a3].UD[0] = 0;
				});
			EXPECT_EQ(taken || !likely ? 1u : 0u, run.rec.gpr[v0].UD[0]);
			EXPECT_EQ(taken ? 0u : 1u, run.rec.gpr[v1].UD[0]);
			EXPECT_EQ(1u, run.rec.gpr[a3].UD[0]);
			for (int r : {v0, v1, a3})
				EXPECT_EQ(run.interp.gpr[r].UD[0], run.rec.gpr[r].UD[0]) << r;
		}
}

// A COP2 word in the delay slot of JR keeps the jump target, which the EE recompiler holds in
// ESI across the slot: the status transfers (once converted through EBX, ESI and EDI), the
// frame of an arithmetic instruction (EBX), the calls out.
TEST_F(EeRecCop2Test, JrDelaySlotKeepsItsTarget)
{
	const u32 jr = rType(t0, 0, 0, 0, 8);
	for (const u32 slot : {move(CTC2, a1, Status), move(CFC2, a2, Status), move(CTC2, a1, Fbrst), move(CTC2, a1, 3),
			 vadd(1, 2, 3), vdiv(2, 3), Special | (5u << 6) | 0x38, move(QMTC2, a1, 25, true)})
	{
		SCOPED_TRACE(slot);
		const Cop2Run run = runBoth({jr, slot, iType(ORI, 0, v0, 1), iType(ORI, 0, v1, 1)}, [](EeRecSnapshot& s) {
			s.gpr[t0].SD[0] = static_cast<s32>(EeRecEngines::Code + 12);
			s.gpr[a1].UD[0] = 0xC0C;
			s.gpr[v0].UD[0] = s.gpr[v1].UD[0] = 0;
		});
		EXPECT_EQ("", run.differences);
		EXPECT_EQ(0u, run.rec.gpr[v0].UD[0]);
		EXPECT_EQ(1u, run.rec.gpr[v1].UD[0]);
	}
}

// A guest GPR the EE allocator keeps in EBX is written home before the arithmetic frame takes
// EBX for the status flag.
TEST_F(EeRecCop2Test, GprHeldInEbxKeepsItsValueAcrossVadd)
{
	GeneratedCode code;
	recSlotsResetAll();
	eeRecPcStored = eeRecCodeStored = eeRecInDelaySlot = false;
	const u8* entry = code.Routine([] {
		x86SlotAlloc(ebx.Id, X86Type_Gpr, a1, SlotMode_Write);
		xMOV_r32_imm32(ebx.Id, 0x12345678);
		eeRegs.code = vadd(1, 2, 3);
		cop2RecompileEntry();
		for (int reg = 0; reg < 8; reg++)
			x86SlotFree(reg);
	});
	eeRegs.gpr[a1].UD[0] = 0;
	vu0Regs.VI[Status].UL[0] = 0;
	vu0Regs.VF[2].UL[0] = vu0Regs.VF[3].UL[0] = One;
	GeneratedCode::Run(entry);
	EXPECT_EQ(0x12345678u, eeRegs.gpr[a1].UL[0]);
	EXPECT_EQ(0x40000000u, vu0Regs.VF[1].UL[0]);
}

// DIV and SQRT commit their I and D bits to the status at once, as the interpreter does. The
// sticky copies follow the interpreter's rule (the previous I and D become IS and DS at the
// next FDIV instruction), compared with it.
TEST_F(EeRecCop2Test, DivisionFlagsReachTheStatusAtOnce)
{
	const u32 sqrt = special2(0, 2, 0, 57);
	const struct
	{
		const char* name;
		u32 word;
		u32 dividend, divisor;
		u32 statusBefore;
		u32 flags; // I 0x10, D 0x20
	} cases[] = {
		{"1 / 0", vdiv(1, 2), One, 0, 0, 0x20},
		{"0 / 0", vdiv(1, 2), 0, 0, 0, 0x10},
		{"1 / 1 clears D", vdiv(1, 2), One, One, 0x20, 0},
		{"SQRT of -1", sqrt, 0, 0xBF800000, 0, 0x10},
		{"SQRT of 1 clears I", sqrt, 0, One, 0x10, 0},
	};
	for (const auto& c : cases)
	{
		SCOPED_TRACE(c.name);
		const Cop2Run run = runBoth({c.word, move(CFC2, a2, Status)}, [&c](EeRecSnapshot& s) {
			s.vf[1].UL[0] = c.dividend;
			s.vf[2].UL[0] = c.divisor;
			s.vi[Status] = c.statusBefore;
		});
		EXPECT_EQ(c.flags, run.rec.gpr[a2].UL[0] & 0x30);
		EXPECT_EQ("", run.differences);
	}
}

// QMTC2 and CTC2 read their GPR from memory: a value the EE allocator holds in an x86 register
// (ESI here), newer than its home, is stored first.
TEST_F(EeRecCop2Test, TransfersReadAGprHeldInAnX86Register)
{
	const struct
	{
		u32 word;
		const u32* result;
	} cases[] = {
		{move(QMTC2, a1, 1), &vu0Regs.VF[1].UL[0]},
		{move(CTC2, a1, 3), &vu0Regs.VI[3].UL[0]},
		{move(CTC2, a1, Status), &vu0Regs.VI[Status].UL[0]},
	};
	for (const auto& c : cases)
	{
		GeneratedCode code;
		recSlotsResetAll();
		eeRecPcStored = eeRecCodeStored = eeRecInDelaySlot = false;
		const u8* entry = code.Routine([&c] {
			x86SlotAlloc(esi.Id, X86Type_Gpr, a1, SlotMode_Write);
			xMOV_r32_imm32(esi.Id, 0x00000ABC);
			eeRegs.code = c.word;
			cop2RecompileEntry();
			for (int reg = 0; reg < 8; reg++)
				x86SlotFree(reg);
		});
		eeRegs.gpr[a1].UD[0] = 0x777;
		GeneratedCode::Run(entry);
		EXPECT_EQ(0xABCu, *c.result) << std::hex << c.word;
	}
}

// With the interlock bit a transfer first lets a running VU0 program finish (the reads) or
// reach its M bit (the writes): here a two-pair program that adds 5 to VI1 and ends.
TEST_F(EeRecCop2Test, InterlockBitWaitsForTheRunningProgram)
{
	for (const u32 word : {move(QMFC2, a2, 1, true), move(CFC2, a2, 2, true), move(QMTC2, a1, 25, true),
			 move(CTC2, a1, 3, true)})
	{
		const Cop2Run run = runBoth({word}, [](EeRecSnapshot& s) {
			const u32 program[4] = {(0x08u << 25) | (1u << 16) | (1u << 11) | 5, 0x400002FF, 0x8000033C, 0x000002FF};
			std::memcpy(s.vuMicro, program, sizeof(program));
			s.vi[1] = 0x10;
			s.vi[Tpc] = 0;
			s.vi[VpuStat] = 1;
		});
		EXPECT_EQ(0u, run.rec.vi[VpuStat] & 1) << std::hex << word;
		EXPECT_EQ(0x15u, run.rec.vi[1]) << std::hex << word;
	}
}

// The block compiler's own decisions: where blocks end (page splits, loop heads), idle
// loops, cycle scaling, the sceMpegIsEnd case, uncounted manual blocks, a branch in a delay
// slot, an exception in a translated delay slot, and the constant buffer's limit.
#include "EeRecHarness.h"
#include "ConsoleCapture.h"
#include "GuestMachine.h"
#include "MipsEncode.h"

#include "x86/ee/EeRecCompiler.h"
#include "x86/ee/EeRecCore.h"

#include "emitter/Emitter.h"
#include "ee/InterpCore.h"
#include "ee/Memory.h"
#include "ee/R5900Exceptions.h"
#include "System/EmuConfig.h"
#include "System/SysLogSources.h"

#include <gtest/gtest.h>

namespace
{
	using namespace MipsEncode;

	const u32 Stop = 0x80000000u | EeRecHarnessStop;
	const u32 Nop = 0;

	u32 ori(u32 rt, u32 rs, u32 imm) { return iType(13, rs, rt, imm); }
	u32 lw(u32 rt, u32 base, u32 offset) { return iType(35, base, rt, offset); }
	u32 addiu(u32 rt, u32 rs, u32 imm) { return iType(9, rs, rt, imm); }
	u32 beq(u32 rs, u32 rt, s32 offset) { return iType(4, rs, rt, offset); }
	u32 bne(u32 rs, u32 rt, s32 offset) { return iType(5, rs, rt, offset); }
	u32 jump(u32 target) { return jType(2, target); }
	u32 jal(u32 target) { return jType(3, target); }

	void place(u32 paddr, std::initializer_list<u32> words)
	{
		for (u32 word : words)
		{
			GuestWrite32(paddr, word);
			paddr += 4;
		}
	}

	const RecBlockEntry* blockAt(u32 hardware)
	{
		const int i = eeRecBlockIndex.FindLast(hardware);
		if (i < 0 || eeRecBlockIndex.blockList[i].startPc != hardware)
			return nullptr;
		return &eeRecBlockIndex.blockList[i];
	}

	class EeRecCompilerTest : public ::testing::Test
	{
	protected:
		EeRecMachine machine;
	};
}

TEST_F(EeRecCompilerTest, BlocksEndAtPageBoundariesAndAtLoopHeads)
{
	place(0x10FF8, {ori(2, 0, 1), ori(3, 0, 2), ori(4, 0, 3), jump(Stop), Nop});
	for (int perf = 0; perf < 2; perf++)
	{
		sysConsoleLog.eeRecPerf.enabled = perf;
		ConsoleCapture console;
		eeRecJustReset = 0;
		eeRecReset();
		eeRegs.pc = 0x80010FF8u;
		ASSERT_TRUE(EeRecMachine::RunRecompiled(Stop));
		EXPECT_EQ(2, blockAt(0x10FF8)->guestCount);
		EXPECT_EQ(perf, console.Count("Pagesplit @ 80010FF8 : size=2 insts"));
		EXPECT_EQ(3u, eeRegs.gpr[4].UL[0]);
	}
	sysConsoleLog.eeRecPerf.enabled = 0;

	// A backward branch to a word inside the block (not its start) ends the block there.
	place(0x20000, {ori(2, 0, 1), ori(3, 0, 2), ori(4, 0, 3), bne(0, 0, -3), Nop, jump(Stop), Nop});
	eeRegs.pc = 0x80020000u;
	ASSERT_TRUE(EeRecMachine::RunRecompiled(Stop));
	EXPECT_EQ(1, blockAt(0x20000)->guestCount);
	EXPECT_EQ(4, blockAt(0x20004)->guestCount);
}

TEST_F(EeRecCompilerTest, LoadPollingLoopIsIdleAndOneThatAdvancesIsNot)
{
	const u32 a0 = 4, t0 = 8;
	place(0x10000, {lw(t0, a0, 0), beq(t0, 0, -2), Nop});
	eeRecCompileBlock(0x80010000u);
	EXPECT_TRUE(eeRecIdleLoop);
	place(0x20000, {lw(t0, a0, 0), beq(t0, 0, -2), addiu(a0, a0, 4)});
	eeRecCompileBlock(0x80020000u);
	EXPECT_FALSE(eeRecIdleLoop);
}

TEST_F(EeRecCompilerTest, BlockCyclesScaleByTheCycleRate)
{
	const struct
	{
		u8 rate;
		u32 eighths, cycles;
	} cases[] = {{0, 100, 12}, {1, 100, 21}, {2, 100, 28}, {1, 40, 5}, {1, 168, 36}, {1, 169, 26}, {0, 0, 0}};
	const u8 saved = emuConfig.speedhacks.EECycleRate;
	for (const auto& c : cases)
	{
		emuConfig.speedhacks.EECycleRate = c.rate;
		eeRecBlockCycles = c.eighths;
		EXPECT_EQ(c.cycles, eeRecScaleBlockCycles()) << "rate " << int(c.rate) << " eighths " << c.eighths;
		EXPECT_EQ(c.cycles ? c.cycles : 1u, eeRecBlockCyclesAtLeast1());
	}
	emuConfig.speedhacks.EECycleRate = saved;
}

TEST_F(EeRecCompilerTest, SceMpegIsEndPatternIsSkippedOnlyWithTheGameFix)
{
	// LW v1, 0x40(a0); JR ra; LW v0, 0(v1)
	place(0x10000, {0x8C830040u, 0x03E00008u, 0x8C620000u});
	for (int fix = 0; fix < 2; fix++)
	{
		emuConfig.gamefixes.Set(fix != 0, Gamefix_SkipMpeg);
		ConsoleCapture console;
		eeRecJustReset = 0;
		eeRecReset();
		eeRegs.gpr[4].UD[0] = 0x80011000u;
		GuestWrite32(0x11040, 0x80011100u);
		GuestWrite32(0x11100, 0);
		eeRegs.gpr[31].UD[0] = Stop;
		eeRegs.pc = 0x80010000u;
		ASSERT_TRUE(EeRecMachine::RunRecompiled(Stop));
		EXPECT_EQ(fix, console.Count("sceMpegIsEnd pattern found! Recompiling skip video fix..."));
		// The fix answers "the stream has ended"; the real code loads the word, 0.
		EXPECT_EQ(fix ? 1u : 0u, eeRegs.gpr[2].UL[0]);
	}
	emuConfig.gamefixes.Set(false, Gamefix_SkipMpeg);
}

TEST_F(EeRecCompilerTest, ManualBlockAtTheBootShellEntryIsNeverCounted)
{
	memProtectRamPage(0x81000);
	GuestWrite32(0x81800, 1);  // the fault turns the page manual
	ASSERT_EQ(1, memRamPageIsManual(0x81000));
	place(0x81F00, {ori(2, 0, 1), jump(Stop), Nop});
	place(0x81FC0, {ori(2, 0, 1), jump(Stop), Nop});
	sysConsoleLog.eeRecPerf.enabled = 1;
	ConsoleCapture console;
	eeRecCompileBlock(0x81F00);
	eeRecCompileBlock(0x81FC0);
	sysConsoleLog.eeRecPerf.enabled = 0;
	EXPECT_TRUE(console.Contains("Manual block @ 00081F00 : size =  3  page/offs = 0x00081/0xF00  inpgsz = 12  clearcnt = 0"));
	EXPECT_TRUE(console.Contains("Uncounted Manual block @ 0x00081FC0 : size =  3 page/offs = 0x00081/0xFC0  inpgsz = 12"));
}

TEST_F(EeRecCompilerTest, BranchInADelaySlotIsWarnedAboutAndLeftOut)
{
	place(0x10000, {beq(0, 0, 4), jal(0x80020000u)});
	EeInstInfo records[4];
	for (EeInstInfo& record : records)
		eeInstInfoInit(&record);
	eeCurInstInfo = records;
	eeRecCompilePc = 0x80010004u;
	eeRecBlockEnd = 0x80010008u;
	eeRecNextBlockPos = xGetEmitCursor();
	ConsoleCapture console;
	u8* const before = xGetEmitCursor();
	const u32 cycles = eeRecBlockCycles;
	recTranslateNextOp(true);
	EXPECT_EQ(1, console.Count("branch c008000 in delay slot!"));
	EXPECT_EQ(before, xGetEmitCursor());
	EXPECT_EQ(cycles, eeRecBlockCycles);
}

// An exception raised by an instruction translated in a delay slot names the branch in EPC
// and sets Cause.BD, as the interpreter's delay slots do.
TEST_F(EeRecCompilerTest, ExceptionInATranslatedDelaySlotSetsBdAndEpcAtTheBranch)
{
	// SYSCALL in the slot of a branch at 0x80010000; the general vector leads to the stop.
	place(0x10004, {0x0000000Cu});
	place(0x180, {jump(Stop), Nop});
	eeRegs.cop0[Cop0Status] = 0;
	eeRegs.gpr[3].UD[0] = 0;

	// A hand-built block: the slot translated as the branch translators do, then a dispatch.
	EeInstInfo records[4];
	for (EeInstInfo& record : records)
		eeInstInfoInit(&record);
	eeCurInstInfo = records;
	recSlotsResetAll();
	xSetEmitCursor(eeRecNextBlockPos);
	u8* const entry = xAlignEmitCursor16Get();
	eeRecNextBlockPos = entry;
	eeRecCompilePc = 0x80010004u;
	eeRecBlockEnd = 0x80010008u;
	recTranslateNextOp(true);
	xMOV_m32_imm32(reinterpret_cast<uptr>(&eeRegs.pc), 0x80010040u);
	xForm_JMP.EmitTarget(eeRecDispatcher);
	eeRecNextBlockPos = xGetEmitCursor();
	*eeRecLookupTable.Slot(0x80010000u) = static_cast<BASEBLOCK>(reinterpret_cast<uptr>(entry));

	eeRegs.pc = 0x80010000u;
	ASSERT_TRUE(EeRecMachine::RunRecompiled(Stop));
	EXPECT_EQ(0x80010000u, eeRegs.cop0[Cop0Epc]);
	EXPECT_EQ(CAUSE_BD | CAUSE_SYSCALL, eeRegs.cop0[Cop0Cause] & (CAUSE_BD | 0x7C));
	EXPECT_EQ(0u, eeRegs.inDelaySlot);
}

TEST_F(EeRecCompilerTest, ConstantBufferHoldsSixteenThousandPairsThenEndsTheRun)
{
	const u32* first = eeRecConstBufferGet(7, 8);
	EXPECT_EQ(first, eeRecConstBufferGet(7, 8));
	EXPECT_EQ(7u, first[0]);
	EXPECT_EQ(8u, first[1]);
	for (u32 n = 1; n < 16384; n++)
		eeRecConstBufferGet(0x1000 + n, n);
	ConsoleCapture console;
	EXPECT_THROW(eeRecConstBufferGet(0xABCD, 1), Exception::ExitCpuExecute);
	EXPECT_EQ(1, console.Count("EErec const buffer filled; Resetting..."));
	eeRecJustReset = 0;
	eeRecReset();
	EXPECT_EQ(0u, eeRecConstBufferUsed());
}

TEST_F(EeRecCompilerTest, IdleDirtyCopiesAreWrittenBackOneAtATimeInTurns)
{
	place(0x10000, {Nop, Nop, Nop});
	EeInstInfo records[5];
	for (EeInstInfo& record : records)
		eeInstInfoInit(&record);
	eeCurInstInfo = records;
	recSlotsResetAll();
	// Four dirty MMX copies of GPRs that no later instruction writes.
	for (int s = 0; s < 4; s++)
	{
		mmxSlots[s].inUse = 1;
		mmxSlots[s].guestReg = static_cast<u8>(s + 1);
		mmxSlots[s].mode = SlotMode_Read | SlotMode_Write;
	}
	eeRecNextBlockPos = xGetEmitCursor();
	eeRecCompilePc = 0x80010000u;
	eeRecBlockEnd = 0x8001000Cu;
	eeRecFlushToggle = true;
	auto dirty = [] {
		int count = 0;
		for (const MmxSlotRecord& slot : mmxSlots)
			count += slot.inUse && (slot.mode & SlotMode_Write);
		return count;
	};
	recTranslateNextOp(false);
	EXPECT_EQ(3, dirty());
	EXPECT_FALSE(eeRecFlushToggle);
	// The next instruction only turns the toggle back.
	recTranslateNextOp(false);
	EXPECT_EQ(3, dirty());
	EXPECT_TRUE(eeRecFlushToggle);
	// Three dirty copies are not more than three: nothing more is written back.
	recTranslateNextOp(false);
	EXPECT_EQ(3, dirty());
	recSlotsResetAll();
}

// The boot hook runs once: its block keeps the call, which is skipped once the hook has
// disarmed itself.
TEST_F(EeRecCompilerTest, BootHookIsCalledOnlyWhileArmed)
{
	place(EE_BOOT_SHELL_PC, {ori(2, 0, 9), jump(Stop), Nop});
	eeBootHookArmed = 1;
	ConsoleCapture console;
	eeRegs.pc = 0x80000000u | EE_BOOT_SHELL_PC;
	ASSERT_TRUE(EeRecMachine::RunRecompiled(Stop));
	EXPECT_EQ(0, eeBootHookArmed);
	EXPECT_EQ(9u, eeRegs.gpr[2].UL[0]);
	eeRegs.pc = 0x80000000u | EE_BOOT_SHELL_PC;
	ASSERT_TRUE(EeRecMachine::RunRecompiled(Stop));
	EXPECT_EQ(0, console.Count("Re-executed ELF Entry point"));
}

TEST_F(EeRecCompilerTest, NearlyFullCacheOrConstantBufferResetsBeforeTheNextBlock)
{
	place(0x10000, {ori(2, 0, 1), jump(Stop), Nop});
	{
		ConsoleCapture console;
		eeRecNextBlockPos = eeRecCodeCache + 0xFC0000;
		eeRecJustReset = 0;
		eeRecCompileBlock(0x80010000u);
		EXPECT_EQ(1, console.Count("EE/iR5900-32 Recompiler Reset"));
		EXPECT_EQ(eeRecCodeCache, reinterpret_cast<u8*>(static_cast<uptr>(blockAt(0x10000)->hostCode)));
	}
	{
		for (u32 n = 0; n < 0x1FF00 / 8; n++)
			eeRecConstBufferGet(n, 0);
		ConsoleCapture console;
		eeRecJustReset = 0;
		eeRecCompileBlock(0x80010000u);
		EXPECT_EQ(1, console.Count("EE recompiler stack reset"));
		EXPECT_EQ(0u, eeRecConstBufferUsed());
	}
}

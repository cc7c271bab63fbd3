// The COP0 and miscellaneous translators: Count and the COP0 moves, DI by mode, the SA
// moves, BC0x against the DMAC's PCR and STAT words, traps, SYSCALL and BREAK entering
// their exceptions (also from delay slots), the undefined-opcode lines, and a TLB write
// that remaps a page reaching code compiled with a constant address.
#include "EeRecHarness.h"
#include "ConsoleCapture.h"
#include "GuestMachine.h"
#include "MipsEncode.h"

#include "x86/ee/EeRecCore.h"

#include "ee/Hw.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
	using namespace MipsEncode;

	// All four words share primary opcode 16 and an rs field of 16, and differ in the function
	// bits at the bottom.
	const u32 DI = (16u << 26) | (16u << 21) | 0x39;
	const u32 TLBWI = (16u << 26) | (16u << 21) | 0x02;
	const u32 ERET = (16u << 26) | (16u << 21) | 0x18;
	const u32 EI = (16u << 26) | (16u << 21) | 0x38;
	// Address of word n of a hand case, widened through s32 and s64 so that bit 31 fills the upper
	// word, the form a 32-bit address takes in a 64-bit GPR.
	u64 caseAddress(u32 n) { return static_cast<u64>(static_cast<s64>(static_cast<s32>(EeRecHandCaseStart + 4 * n))); }
	const u32 MTSAB = 0x18, MTSAH = 0x19; // REGIMM rt
	const u32 MFSA = 0x28, MTSA = 0x29, TEQ = 0x34, TNE = 0x36, SYSCALL = 0x0C, BREAK = 0x0D;
	const u32 ORI = 13, BEQ = 4, LW = 35, LUI = 15;
	// Pattern for bits 64-127 of a GPR, which the cases address as register number + 64; MFSA has
	// to leave it as it was.
	const u64 Upper = 0x1122334455667788ull;

	class EeRecCop0Test : public ::testing::Test
	{
	protected:
		EeRecMachine machine;
	};

	// SA results by hand: MTSAB keeps (0x12 ^ 3) & 15 = 1; MTSAH keeps ((0x12 ^ 5) & 7) * 2 = 14;
	// MTSA keeps the low four bits, 0xF = 15. In the Count case that reads into GPR 0, the first
	// read takes Count past 0x7FFFFFFF, so the second gives 0x80000001, sign-extended. The ERET
	// case resumes at word 4, so v0 is 2 and not 3. Cases that write Status end by writing 0 to
	// it, so that the mode does not leak into the next case.
	const std::vector<EeRecHandCase>& moveCases()
	{
		static const std::vector<EeRecHandCase> cases = {
			// The reads' absolute values follow the cycle count; only their difference is kept.
			{"two Count reads in one cycle differ by 1", {mfc0(2, 9), mfc0(3, 9), rType(3, 2, 3, 0x2F), rType(0, 0, 2, 0x2D)},
				{}, {{3, 1}}},
			{"MTC0 then MFC0 Count reads the written value + 1", {mtc0(4, 9), mfc0(2, 9)}, {{4, 0x1000}}, {{2, 0x1001}}},
			{"MFC0 Count to GPR 0 still advances Count", {mtc0(4, 9), mfc0(0, 9), mfc0(2, 9)}, {{4, 0x7FFFFFFF}},
				{{2, 0xFFFFFFFF80000001ull}}},
			{"MTC0 and MFC0 of EPC sign-extend", {mtc0(4, 14), mfc0(2, 14)}, {{4, 0x80001234}}, {{2, 0xFFFFFFFF80001234ull}}},
			{"MFC0 of Status shows the readable bits", {mtc0(5, 12), mfc0(3, 12), mtc0(0, 12)}, {{5, ~0ull}},
				{{3, 0xFFFFFFFFF0C79C1Full}}},
			{"ERET returns to EPC and clears EXL",
				{mtc0(4, 14), mtc0(5, 12), ERET, iType(ORI, 0, 2, 1), iType(ORI, 2, 2, 2), mfc0(3, 12), mtc0(0, 12)},
				{{4, caseAddress(4)}, {5, 0x10012}, {2, 0}}, {{2, 2}, {3, 0x10010}}},
			{"EI in kernel mode sets EIE", {mtc0(0, 12), EI, mfc0(3, 12), mtc0(0, 12)}, {}, {{3, 0x10000}}},
			{"EI in user mode does nothing", {mtc0(5, 12), EI, mfc0(3, 12), mtc0(0, 12)}, {{5, 0x10}}, {{3, 0x10}}},
			{"MFSA after MTSAB 0x12, 3", {iType(1, 4, MTSAB, 3), rType(0, 0, 2, MFSA)}, {{4, 0x12}, {64 + 2, Upper}},
				{{2, 1}, {64 + 2, Upper}}},
			{"MFSA after MTSAH 0x12, 5", {iType(1, 4, MTSAH, 5), rType(0, 0, 2, MFSA)}, {{4, 0x12}}, {{2, 14}}},
			{"MFSA after MTSA of 0x1234567F", {rType(4, 0, 0, MTSA), rType(0, 0, 2, MFSA)}, {{4, 0x1234567F}}, {{2, 15}}},
		};
		return cases;
	}
}

TEST_F(EeRecCop0Test, MovesGiveTheInstructionSetsResults)
{
	std::mt19937 rng(108);
	// An empty string means the case passed; each case runs with the harness's constant argument
	// off and then on.
	for (const EeRecHandCase& c : moveCases())
		for (bool constant : {false, true})
			EXPECT_EQ("", eeRecCheckHandCase(c, rng, constant));
}

TEST_F(EeRecCop0Test, DiClearsEieOnlyWhereItIsAllowed)
{
	// Of the Status bits used below, 1 is the exception level, 2 the error level, 3-4 the mode and
	// 17 EDI. Either level bit gives kernel rights whatever the mode field says, so 0x10012 must
	// become 0x12 although it names user mode.
	const u32 EIE = 1u << 16;
	const struct
	{
		const char* mode;
		u32 status;
		bool clears;
	} modes[] = {
		{"kernel", EIE | 1, true},
		{"user", EIE | (2u << 3) | 1, false},
		{"supervisor", EIE | (1u << 3), false},
		{"user at exception level", EIE | (2u << 3) | 2, true},
		{"user at error level", EIE | (2u << 3) | 4, true},
		{"user with EDI", EIE | (2u << 3) | (1u << 17), true},
	};
	for (const auto& m : modes)
		for (bool recompiled : {false, true})
		{
			eeRecPlaceBlock({DI, 0});
			// Status is set directly, not by an MTC0 in the block, so DI is the first instruction
			// to run in the mode under test.
			eeRegs.cop0[Cop0Status] = m.status;
			eeRegs.pc = 0x80000000u | EeRecHarnessCode;
			const u32 stop = 0x80000000u | EeRecHarnessStop;
			ASSERT_TRUE(recompiled ? EeRecMachine::RunRecompiled(stop) : EeRecMachine::RunInterpreted(stop)) << m.mode;
			// The whole register is compared: DI may change no bit other than EIE.
			EXPECT_EQ(m.clears ? m.status & ~EIE : m.status, eeRegs.cop0[Cop0Status]) << m.mode << " recompiled " << recompiled;
		}
	eeRegs.cop0[Cop0Status] = 0;
}

// The branch is taken as the condition input defines it: every channel selected in PCR
// bits 0-9 has its STAT bit set.
TEST_F(EeRecCop0Test, Bc0BranchesFollowTheDmacCondition)
{
	std::mt19937 rng(0xBC0);
	for (int n = 0; n < 40; n++)
	{
		// Round 0 selects no channel, which makes the condition true whatever STAT holds. Round 1
		// sets all ten STAT bits, and rounds 2-19 OR PCR into STAT, so the first 20 rounds are
		// true by construction; the rest are left to chance.
		const u32 p = n == 0 ? 0 : rng(), s = n == 1 ? 0x3FF : n < 20 ? (rng() | p) : rng();
		// An unselected channel counts as set. With PCR 3 and STAT 1 the OR gives 0x3FD, so the
		// condition is false; with STAT 3 it gives 0x3FF.
		const bool condition = ((~p & 0x3FF) | (s & 0x3FF)) == 0x3FF;
		for (u32 kind = 0; kind < 4; kind++)
		{
			const bool onTrue = kind & 1, likely = kind & 2;
			const bool taken = condition == onTrue;
			EeRecSnapshot start;
			eeRecRandomSnapshot(rng, start);
			start.dmacPcr = p;
			start.dmacStat = s;
			// v0 must start at 0, because a likely branch that is not taken skips the slot that
			// would otherwise initialise it.
			start.gpr[2].UD[0] = 0;
			// Each ORI leaves its own bit, so v0 records the path: slot and target give 1 + 4 = 5,
			// fall-through without the slot 2 + 4 = 6, and all three 7.
			const std::vector<u32> words = {bc0(kind, 2), iType(ORI, 0, 2, 1), iType(ORI, 2, 2, 2), iType(ORI, 2, 2, 4)};
			EXPECT_EQ("", eeRecCompareBlock(words, start, static_cast<u32>(n)));
			// The recompiler ran last.
			EXPECT_EQ(taken ? 5u : likely ? 6u : 7u, eeRegs.gpr[2].UD[0]) << "PCR " << std::hex << p << " STAT " << s << " kind " << kind;
		}
	}
}

namespace
{
	// An expected exception; cause leaves out the delay-slot bit, which the test adds from
	// inDelaySlot.
	struct ExceptionCase
	{
		const char* name;
		std::vector<u32> words;
		std::vector<EeRecRegValue> inputs;
		u32 cause;     // 0: no exception, GPR 6 set by the word after
		u32 raiser;    // word index
		bool inDelaySlot;
	};
}

TEST_F(EeRecCop0Test, TrapsSyscallAndBreakEnterTheirExceptions)
{
	// Runs only if no exception is taken. In the delay-slot cases it sits at word 3, the branch's
	// target, so GPR 6 stays 0 there only if the exception wins over the jump.
	const u32 marker = iType(ORI, 0, 6, 1);
	// The cause values are exception codes shifted left by two: 13 for a trap, 8 for SYSCALL, 9
	// for BREAK. The case with different high words shows that TEQ compares all 64 bits.
	const std::vector<ExceptionCase> cases = {
		{"TEQ of equal operands", {rType(4, 5, 0, TEQ), marker}, {{4, 7}, {5, 7}}, 0x34, 0, false},
		{"TEQ of different high words", {rType(4, 5, 0, TEQ), marker}, {{4, 7}, {5, 0x100000007ull}}, 0, 0, false},
		{"TNE of different operands", {rType(4, 5, 0, TNE), marker}, {{4, 7}, {5, 8}}, 0x34, 0, false},
		{"TEQI of -1", {iType(1, 4, 0x0C, 0xFFFF), marker}, {{4, ~0ull}}, 0x34, 0, false},
		{"TEQ in a delay slot", {iType(BEQ, 0, 0, 2), rType(4, 5, 0, TEQ), 0, marker}, {{4, 3}, {5, 3}}, 0x34, 1, true},
		{"SYSCALL", {iType(ORI, 0, 7, 1), SYSCALL, marker}, {}, 0x20, 1, false},
		{"SYSCALL in a delay slot", {iType(BEQ, 0, 0, 2), SYSCALL, 0, marker}, {}, 0x20, 1, true},
		{"BREAK", {BREAK, marker}, {}, 0x24, 0, false},
		{"BREAK in a delay slot", {iType(BEQ, 0, 0, 2), BREAK, 0, marker}, {}, 0x24, 1, true},
	};
	for (const ExceptionCase& c : cases)
	{
		const EeRecExceptionState interp = eeRecRunToVector({}, c.words, c.inputs, false);
		const EeRecExceptionState rec = eeRecRunToVector({}, c.words, c.inputs, true);
		const u32 raiserPc = EeRecHandCaseStart + 4 * c.raiser;
		if (c.cause)
		{
			EXPECT_EQ(c.cause | (c.inDelaySlot ? 0x80000000u : 0), rec.cause) << c.name;
			// In a delay slot EPC names the branch, so that returning runs the branch again: a
			// raiser at word 1 gives the address of word 0.
			EXPECT_EQ(c.inDelaySlot ? raiserPc - 4 : raiserPc, rec.epc) << c.name;
			EXPECT_EQ(2u, rec.status & 2) << c.name;
			EXPECT_EQ(0u, rec.gpr[6].UD[0]) << c.name;
		}
		else
			EXPECT_EQ(1u, rec.gpr[6].UD[0]) << c.name;
		EXPECT_EQ(interp.cause, rec.cause) << c.name;
		EXPECT_EQ(interp.epc, rec.epc) << c.name;
		EXPECT_EQ(interp.status, rec.status) << c.name;
		// Covers work done before the exception too, such as the ORI into GPR 7 ahead of SYSCALL.
		EXPECT_EQ(0, std::memcmp(interp.gpr, rec.gpr, sizeof(rec.gpr))) << c.name;
	}
	eeRegs.cop0[Cop0Status] = 0;
}

// The lines name the word; translation goes on with the next instruction.
TEST_F(EeRecCop0Test, UndefinedOpcodesPrintTheirLineAndEmitNothing)
{
	const struct
	{
		u32 word;
		const char* line;
	} cases[] = {
		{0x7000003Du, "EE: Unrecognized MMI op 7000003d"},
		{0xEC000000u, "EE: Unrecognized op ec000000"},
		{0x42000010u, "EE: Unrecognized COP0 op 42000010"},
	};
	for (const auto& c : cases)
	{
		// The capture must be in place before the run, since the line is printed while the block
		// is translated.
		ConsoleCapture console;
		eeRecJustReset = 0;
		eeRecReset();
		eeRegs.gpr[2].UD[0] = 0;
		eeRecPlaceBlock({c.word, iType(ORI, 0, 2, 9)});
		eeRegs.pc = 0x80000000u | EeRecHarnessCode;
		ASSERT_TRUE(EeRecMachine::RunRecompiled(0x80000000u | EeRecHarnessStop)) << c.line;
		EXPECT_EQ(1, console.Count(c.line)) << c.line;
		// 9 shows that the ORI after the undefined word was still translated and run.
		EXPECT_EQ(9u, eeRegs.gpr[2].UD[0]) << c.line;
	}
}

// A block compiled with the constant address 0xC0000000 while TLB entry 2 maps it to one
// page, run again after TLBWI has mapped it to another, reads the new page.
TEST_F(EeRecCop0Test, TlbWriteThatRemapsAPageReachesConstantAddressCode)
{
	const u32 first = 0x200000, second = 0x210000;
	GuestWrite32(first, 0xAAAA);
	GuestWrite32(second, 0xBBBB);
	// The page frame number goes above six low bits: 0x200000 gives 0x8007 and 0x210000 gives
	// 0x8407.
	auto entryLo = [](u32 paddr) { return ((paddr >> 12) << 6) | 7; }; // dirty, valid, global
	u32* cop0 = eeRegs.cop0;
	cop0[Cop0Index] = 2;
	cop0[Cop0PageMask] = 0;
	cop0[Cop0EntryHi] = 0xC0000000u;
	// The odd page of the pair is never read, but its global bit matters: a TLB entry is global
	// only if both halves say so.
	cop0[Cop0EntryLo1] = entryLo(0x220000);
	// Placed once, outside the loop, so later passes meet the block already translated. LUI makes
	// the load address a known constant, and TLBWI installs the new mapping before the load in the
	// same block.
	eeRecPlaceBlock({TLBWI, iType(LUI, 0, 4, 0xC000), iType(LW, 4, 2, 0)});
	// Going back to the first page checks that a second remap is followed as well.
	for (u32 page : {first, second, first})
	{
		cop0[Cop0EntryLo0] = entryLo(page);
		eeRegs.pc = 0x80000000u | EeRecHarnessCode;
		ASSERT_TRUE(EeRecMachine::RunRecompiled(0x80000000u | EeRecHarnessStop));
		EXPECT_EQ(page == first ? 0xAAAAu : 0xBBBBu, eeRegs.gpr[2].UL[0]) << std::hex << page;
	}
}

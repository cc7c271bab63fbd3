// The IOP recompiler against the interpreter: seeded random blocks over every translated family
// from random snapshots, directed programs for the cases the random blocks cannot reach (delay
// slots of every jump, the divide overflow, code stored through a RAM mirror), and the IOP
// guest kit's programs.
//
// Differences by design, which the harness leaves out:
// - timing: the cycle counter, the extra MULT/DIV cycles, where a slice ends (the recompiler
//   runs at least one block per slice);
// - JALR rd = rs: the interpreter reads rs after the link, the recompiler before;
// - DIV of a dividend known to be zero by a zero divisor: the recompiler stores zeros, the
//   interpreter keeps HI and LO (the random blocks give such a divide a divisor that is not zero);
// - LW's fast path at addresses with bit 28 clear outside RAM (the random blocks never use one);
// - the import-stub hook, whose trigger differs (J's delay slot against any ADDIU $0 word
//   0x2400xxxx).
#include "IopRecHarness.h"
#include "MipsEncode.h"

#include "IopGuestMachine.h"
#include "RecHarnessCommon.h"
#include "Watchdog.h"

#include "x86/iop/IopRecCore.h"

#include "iop/R3000.h"
#include "iop/R3000Ops.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>

namespace
{
	using namespace MipsEncode;

	u32 addiu(u32 rt, u32 rs, u32 imm) { return iType(9, rs, rt, imm); }
	u32 lui(u32 rt, u32 imm) { return iType(15, 0, rt, imm); }
	u32 special(u32 rs, u32 rt, u32 rd, u32 funct) { return rType(rs, rt, rd, funct); }
	const u32 Syscall = 0x0000000c;
	const u32 Nop = 0;

	class IopRecHarnessTest : public testing::Test
	{
	protected:
		IopRecMachine machine;

		// A snapshot with everything zero but the data areas' bases and the given GPRs.
		static IopRecSnapshot plainSnapshot()
		{
			IopRecSnapshot s{};
			s.gpr[IopRecHarnessBase] = 0x80000000u | IopRecHarnessData;
			s.gpr[IopRecHarnessHwBase] = IopRecHarnessHwData;
			return s;
		}
	};
}

TEST_F(IopRecHarnessTest, RandomBlocksGiveTheInterpretersResults)
{
	Watchdog watchdog(120, "IOP random blocks");
	recCompareSeeds<IopRecEngines>(1, 3000, 3, recRandomCase<IopRecEngines>,
		[](const std::string& report) { ADD_FAILURE() << report; });
}

TEST_F(IopRecHarnessTest, TheRandomDrawNamesOnlyRowsOfTheList)
{
	static const char* const rows[] = {
#define IOP_LIST_NAME(table, slot, name, ...) #name,
		R3000_OPS(IOP_LIST_NAME)
#undef IOP_LIST_NAME
	};
	for (const char* name : iopRecDrawNamedRecords())
	{
		bool found = false;
		for (const char* row : rows)
			found = found || std::strcmp(row, name) == 0;
		EXPECT_TRUE(found) << name;
	}
}

// EPC names the branch and Cause.BD is set, whichever jump the slot belongs to; after a branch
// not taken the word runs as an ordinary instruction, as under the interpreter.
TEST_F(IopRecHarnessTest, SyscallInEveryDelaySlotRecordsItsBranch)
{
	Watchdog watchdog(30, "IOP delay-slot SYSCALL");
	const u32 code = 0x80000000u | IopRecHarnessCode;
	const u32 vector = 0x80000080u;
	struct Case
	{
		const char* what;
		u32 branch;
		bool taken;
	};
	const Case cases[] = {
		{"J", jType(2, code + 0x100), true},
		{"JAL", jType(3, code + 0x100), true},
		{"JALR", special(5, 0, 31, 9), true},
		{"JR", special(5, 0, 0, 8), true},
		{"BEQ taken", iType(4, 0, 0, 0x40), true},
		{"BEQ on registers, taken", iType(4, 5, 6, 0x40), true},
		{"BNE on registers, not taken", iType(5, 5, 6, 0x40), false},
		{"BNE $0, $0, never taken", iType(5, 0, 0, 0x40), false},
	};
	iopRecPlaceWords(0x80, {0x1000ffffu, Nop});
	for (const Case& c : cases)
	{
		IopRecSnapshot start = plainSnapshot();
		start.gpr[5] = code + 0x100;
		start.gpr[6] = code + 0x100;
		// The branch sits after two plain words, so its address is not the block's start.
		const std::vector<u32> words = {addiu(1, 0, 1), addiu(2, 0, 2), c.branch, Syscall};
		iopRecPlaceWords(IopRecHarnessCode, words);
		const std::string report = iopRecCompareRun(code, vector, start, 0, iopRecDisassemble(words, code));
		EXPECT_EQ("", report) << c.what;

		IopRecSnapshot after;
		iopRecTakeSnapshot(after);
		EXPECT_EQ(c.taken ? code + 8 : code + 12, after.epc) << c.what;
		EXPECT_EQ((c.taken ? IOP_CAUSE_BD : 0) | IOP_EXC_SYSCALL, after.cause) << c.what;
	}
}

// The quotient of 0x80000000 by -1 does not fit: the result is the dividend and no remainder,
// with the divisor and dividend known or not.
TEST_F(IopRecHarnessTest, DivideOverflowGivesTheDividendInEveryForm)
{
	Watchdog watchdog(30, "IOP divide overflow");
	const u32 code = 0x80000000u | IopRecHarnessCode;
	const u32 stop = 0x80000000u | IopRecHarnessStop;
	struct Case
	{
		const char* what;
		bool rsKnown, rtKnown;
	};
	const Case cases[] = {
		{"both known", true, true},
		{"dividend known", true, false},
		{"divisor known", false, true},
		{"neither known", false, false},
	};
	for (const Case& c : cases)
	{
		IopRecSnapshot start = plainSnapshot();
		start.gpr[5] = 0x80000000u;
		start.gpr[6] = 0xffffffffu;
		start.hi = 0x1234;
		start.lo = 0x5678;
		std::vector<u32> words;
		if (c.rsKnown)
			words.push_back(lui(5, 0x8000));
		if (c.rtKnown)
			words.push_back(addiu(6, 0, 0xffff));
		words.push_back(special(5, 6, 0, 0x1a));
		iopRecPlaceBlock(words);
		EXPECT_EQ("", iopRecCompareRun(code, stop, start, 0, iopRecDisassemble(words, code))) << c.what;
		EXPECT_EQ(0x80000000u, iopRegs.lo) << c.what;
		EXPECT_EQ(0u, iopRegs.hi) << c.what;
	}
}

// Accesses that compiled code's memory entries hand to the full routine: a word or halfword
// running past the end of its page wraps inside it, and with the cache isolated RAM stores are
// dropped while the hardware page still takes them.
TEST_F(IopRecHarnessTest, AccessesOffTheCommonPathGiveTheInterpretersResults)
{
	Watchdog watchdog(30, "IOP page-end and isolated accesses");
	const u32 code = 0x80000000u | IopRecHarnessCode;
	const u32 stop = 0x80000000u | IopRecHarnessStop;
	// r8 = the last halfword of the data area's 64 KB page, whose first bytes the area holds.
	const u32 pageEnd = 0x80000000u | (IopRecHarnessData + 0xfffe);
	const u32 value = 0x11223344u;
	enum Op : u32
	{
		LH = 33,
		LW = 35,
		LBU = 36,
		LHU = 37,
		SB = 40,
		SH = 41,
		SW = 43,
	};
	const u32 base = IopRecHarnessBase, hw = IopRecHarnessHwBase;
	struct Case
	{
		const char* what;
		u32 status;
		std::vector<u32> words;
		u32 firstDataWord, firstHwWord, r9, r10;
	};
	const Case cases[] = {
		{"word and halfwords across a page end", 0,
			{iType(SW, 8, 5, 0), iType(LHU, 8, 9, 1), iType(SH, 8, 5, 1),
				iType(LH, 8, 10, 1)},
			0x00001133u, 0, 0x2233u, 0x3344u},
		{"stores with the cache isolated", IOP_STATUS_ISC,
			{iType(SW, base, 5, 0), iType(SH, base, 5, 4), iType(SB, base, 5, 8),
				iType(SW, hw, 5, 0), iType(LW, base, 9, 0), iType(LBU, hw, 10, 0)},
			0, value, 0, 0x44u},
	};
	for (const Case& c : cases)
	{
		IopRecSnapshot start = plainSnapshot();
		start.status = c.status;
		start.gpr[5] = value;
		std::vector<u32> words = {lui(8, pageEnd >> 16), iType(13, 8, 8, pageEnd & 0xffff)};
		words.insert(words.end(), c.words.begin(), c.words.end());
		iopRecPlaceBlock(words);
		EXPECT_EQ("", iopRecCompareRun(code, stop, start, 0, iopRecDisassemble(words, code))) << c.what;
		IopRecSnapshot after;
		iopRecTakeSnapshot(after);
		u32 dataWord, hwWord;
		std::memcpy(&dataWord, after.data, 4);
		std::memcpy(&hwWord, after.hwData, 4);
		EXPECT_EQ(c.firstDataWord, dataWord) << c.what;
		EXPECT_EQ(c.firstHwWord, hwWord) << c.what;
		EXPECT_EQ(c.r9, iopRegs.gpr[9]) << c.what;
		EXPECT_EQ(c.r10, iopRegs.gpr[10]) << c.what;
	}
}

// A function compiled through one RAM mirror is rewritten through another: each call runs the
// words last stored.
TEST_F(IopRecHarnessTest, StoreThroughAnyMirrorReplacesCompiledCode)
{
	Watchdog watchdog(30, "IOP mirror store");
	const u32 func = 0x00081000, main = 0x00082000;
	struct Case
	{
		const char* what;
		u32 callAt, storeAt;
	};
	const Case cases[] = {
		{"compiled at 0x00000000, stored through 0x00200000 and back", 0x80000000u | func, 0xa0200000u | func},
		{"compiled through 0x00200000, stored at 0x00000000", 0x80200000u | func, 0x80000000u | func},
		{"compiled and stored at one address", 0x80000000u | func, 0x80000000u | func},
	};
	for (const Case& c : cases)
	{
		iopRecPlaceWords(func, {addiu(2, 0, 1), special(31, 0, 0, 8), Nop});
		std::vector<u32> words = {jType(3, c.callAt), Nop, iType(43, IopRecHarnessBase, 2, 0)};
		const u32 patches[][2] = {{2, c.storeAt}, {3, 0x80000000u | func}};
		u32 slot = 4;
		for (const auto& patch : patches)
		{
			words.insert(words.end(), {lui(9, 0x2402), iType(13, 9, 9, patch[0]), lui(10, patch[1] >> 16),
				iType(13, 10, 10, patch[1] & 0xffff), iType(43, 10, 9, 0), jType(3, c.callAt), Nop,
				iType(43, IopRecHarnessBase, 2, slot)});
			slot += 4;
		}
		words.insert(words.end(), {jType(2, 0x80000000u | IopRecHarnessStop), Nop});
		iopRecPlaceWords(main, words);
		iopRecPlaceWords(IopRecHarnessStop, {0x1000ffffu, Nop});

		iopRecLoadSnapshot(plainSnapshot());
		iopRegs.pc = 0x80000000u | main;
		ASSERT_TRUE(IopRecMachine::RunRecompiled(0x80000000u | IopRecHarnessStop)) << c.what;
		IopRecSnapshot after;
		iopRecTakeSnapshot(after);
		const u32 expected[] = {1, 2, 3};
		for (u32 n = 0; n < 3; n++)
		{
			u32 word;
			std::memcpy(&word, after.data + 4 * n, 4);
			EXPECT_EQ(expected[n], word) << c.what << ", call " << n;
		}
	}
}

// ---------------------------------------------------------------------------------------
// The IOP guest kit's programs

namespace
{
	struct GuestRun
	{
		IopGuestMachine::Outcome outcome;
		u32 exitCode;
		std::vector<u32> results;
		IopGuestExceptionRecord exception;
	};

	// What a program runs differently under the two engines by design, replaced by a NOP in both.
	const std::map<std::string, std::vector<const char*>> guestExclusions = {
		// JALR $a1, $a1: the interpreter reads rs after the link, the recompiler before.
		{"iop_asm", {"jalr_site"}},
	};

	GuestRun runGuest(const std::string& name, bool recompiled)
	{
		IopGuestMachine machine(name);
		const auto excluded = guestExclusions.find(name);
		if (excluded != guestExclusions.end())
			for (const char* symbol : excluded->second)
				IopGuestWrite32(machine.Symbol(symbol) & 0x1fffffff, 0);
		if (recompiled)
		{
			iopRecReserve();
			iopRecReset();
			iopActiveCpu = &iopRecompilerCpu;
		}
		GuestRun run;
		run.outcome = machine.Run();
		iopActiveCpu = &iopInterpreterCpu;
		run.exitCode = machine.ExitCode();
		for (u32 n = 0; n < IOP_GUEST_RESULTS_SIZE / 4; n++)
			run.results.push_back(machine.ResultWord(n));
		run.exception = machine.Exception();
		return run;
	}
}

TEST(IopRecGuestKitTest, ProgramsGiveTheInterpretersResults)
{
	Watchdog watchdog(120, "IOP guest kit under the recompiler");
	for (const char* name : {"iop_cases", "iop_asm"})
	{
		const GuestRun interp = runGuest(name, false);
		const GuestRun rec = runGuest(name, true);
		iopRecRelease();
		ASSERT_EQ(IopGuestMachine::Outcome::Done, interp.outcome) << name;
		EXPECT_EQ(IopGuestMachine::Outcome::Done, rec.outcome) << name;
		EXPECT_EQ(interp.exitCode, rec.exitCode) << name;
		u32 mismatches = 0;
		for (size_t n = 0; n < interp.results.size() && mismatches < 10; n++)
		{
			if (interp.results[n] != rec.results[n])
			{
				ADD_FAILURE() << name << " result word " << n << ": interpreter 0x" << std::hex << interp.results[n]
							  << ", recompiler 0x" << rec.results[n];
				mismatches++;
			}
		}
		EXPECT_EQ(interp.exception.count, rec.exception.count) << name;
		EXPECT_EQ(interp.exception.epc, rec.exception.epc) << name;
		EXPECT_EQ(interp.exception.cause, rec.exception.cause) << name;
	}
}

// LW's fast path folds RAM's mirrors above 2 MB (0x00200000-0x007FFFFF, and through kseg0 and
// kseg1) onto the 2 MB, for an address in a register and for one known at translation time.
TEST_F(IopRecHarnessTest, WordLoadThroughAnyRamMirrorReadsTheFirstTwoMegabytes)
{
	Watchdog watchdog(30, "IOP LW mirrors");
	const u32 code = 0x80000000u | IopRecHarnessCode;
	const u32 stop = 0x80000000u | IopRecHarnessStop;
	const u32 value = 0x11223344u;
	for (u32 mirror : {0x00200000u, 0x00600000u, 0x80200000u, 0x80400000u, 0xa0600000u})
		for (bool known : {false, true})
		{
			const u32 address = mirror | IopRecHarnessData;
			IopRecSnapshot start = plainSnapshot();
			std::memcpy(start.data, &value, 4);
			start.gpr[8] = address;
			std::vector<u32> words;
			if (known)
				words = {lui(8, address >> 16), MipsEncode::iType(13, 8, 8, address & 0xffff)};
			words.push_back(MipsEncode::iType(35, 8, 9, 0));
			iopRecPlaceBlock(words);
			EXPECT_EQ("", iopRecCompareRun(code, stop, start, 0, iopRecDisassemble(words, code)))
				<< std::hex << address << (known ? " known" : " in a register");
			EXPECT_EQ(value, iopRegs.gpr[9]) << std::hex << address << (known ? " known" : " in a register");
		}
}

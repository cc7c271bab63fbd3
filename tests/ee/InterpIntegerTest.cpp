// The integer instructions as guest programs see them: the shared C cases against the host's
// own results, the hand-written table of what only the instruction set defines, misaligned
// accesses, DECI2 calls and the unknown-opcode fillers.
#include "ConsoleCapture.h"
#include "GuestMachine.h"
#include "IntegerAsmSlots.h"
#include "IntegerCases.h"
#include "LogSourceSwitch.h"
#include "TestFiles.h"

#include "ee/InterpCore.h"
#include "ee/Deci2.h"
#include "ee/InterpInteger.h"
#include "System/SysLogSources.h"

#include <cstring>
#include <gtest/gtest.h>
#include <vector>

namespace
{
	// Reads the disassembly kept beside the guest ELF, which shows the instructions the program
	// really contains.
	std::string readListing(const std::string& program)
	{
		return ReadTextFile(std::string(ORVEX_GUEST_EE_DIR) + "/" + program + ".elf.dis");
	}

	// The tabs around each mnemonic make the search match a whole one: "\tdiv\t" does not find
	// divu, nor "\tld\t" an ldl.
	struct SharedProgram
	{
		const char* name;
		std::vector<const char*> mnemonics;  // what the guest compiler must have emitted
	};

	const SharedProgram sharedPrograms[] = {
		{"integer_cases", {"\tmovz\t", "\tmovn\t", "\tlwl\t", "\tlwr\t", "\tswl\t", "\tswr\t", "\tmult\t",
			"\tmultu\t", "\tdiv\t", "\tdivu\t", "\tsltu\t", "\tslt\t", "\tsllv\t", "\tsrav\t", "\tsrlv\t",
			"\tsltiu\t"}},
		{"integer_cases64", {"\tldl\t", "\tldr\t", "\tsdl\t", "\tsdr\t", "\tdsllv\t", "\tdsrav\t", "\tdsrlv\t",
			"\tdaddu\t", "\tdsubu\t", "\tdsll32\t", "\tdsra32\t", "\tld\t", "\tsd\t"}},
	};
}

TEST(InterpIntegerTest, SharedCCasesGiveTheHostsResults)
{
	// The host runs the same C code first, so its results, not hand-written numbers, are the
	// reference for both guest programs.
	std::vector<uint32_t> expected(INTEGER_CASES_MAX_WORDS);
	const uint32_t count = integerCases(expected.data());
	ASSERT_LE(count, INTEGER_CASES_MAX_WORDS);

	for (const SharedProgram& program : sharedPrograms)
	{
		SCOPED_TRACE(program.name);
		const std::string listing = readListing(program.name);
		// Without this check the guest compiler could choose other instructions, and the results
		// would agree without the intended ones ever running.
		for (const char* mnemonic : program.mnemonics)
			EXPECT_NE(std::string::npos, listing.find(mnemonic)) << "the guest code has no" << mnemonic;

		GuestMachine machine(program.name);
		ASSERT_EQ(GuestMachine::Outcome::Done, machine.Run());
		EXPECT_EQ(0u, machine.Exception().count);
		// Word 0 holds the guest's own count and result n is in word n + 1. Equal counts are
		// asserted first, so the loop compares like with like.
		ASSERT_EQ(count, machine.ResultWord(0));
		int mismatches = 0;
		// Stops after ten mismatches, since one broken instruction can spoil a large part of the
		// table.
		for (uint32_t n = 0; n < count && mismatches < 10; n++)
		{
			if (expected[n] != machine.ResultWord(n + 1))
			{
				mismatches++;
				ADD_FAILURE() << "result word " << n << ": guest " << std::hex << machine.ResultWord(n + 1)
							  << ", host " << expected[n];
			}
		}
	}
}

namespace
{
	// The program records each case in consecutive slots: exception count, Cause and EPC, with
	// BadVAddr in a fourth slot for the two address faults checked separately.
	struct ExceptionExpectation
	{
		const char* what;
		u32 slot;
		u32 count;
		u32 cause;
		const char* epcSymbol;  // null: EPC is epcAddress
		u32 epcAddress;
	};

	struct ValueExpectation
	{
		const char* what;
		u32 slot;
		u64 value;
	};

	// Runs integer_asm once for the whole suite; the tests only read the slots it left behind, so
	// they don't depend on each other's order. A failure of ProgramRunsToTheEnd puts all the other
	// results in doubt.
	class InterpIntegerAsm : public ::testing::Test
	{
	protected:
		static void SetUpTestSuite()
		{
			machine.reset(new GuestMachine("integer_asm"));
			// Opened after the machine is built, so that only output of the run is captured. It
			// ends with this function, which is why the line counts are saved in static members.
			ConsoleCapture capture;
			outcome = machine->Run();
			tlbMissLines = capture.Count("cpuTlbMiss");
			trapLines = capture.Count("Trap exception at 0x");
		}
		static void TearDownTestSuite() { machine.reset(); }

		static std::unique_ptr<GuestMachine> machine;
		static GuestMachine::Outcome outcome;
		static int tlbMissLines;
		static int trapLines;
	};

	std::unique_ptr<GuestMachine> InterpIntegerAsm::machine;
	GuestMachine::Outcome InterpIntegerAsm::outcome;
	int InterpIntegerAsm::tlbMissLines;
	int InterpIntegerAsm::trapLines;
}

TEST_F(InterpIntegerAsm, ProgramRunsToTheEnd)
{
	EXPECT_EQ(GuestMachine::Outcome::Done, outcome);
	EXPECT_EQ(0u, machine->ExitCode());
}

TEST_F(InterpIntegerAsm, ExceptionsHaveTheirCauseAndEpc)
{
	// Cause holds the exception code shifted left by two: overflow 12 gives 0x30, BREAK 9 gives
	// 0x24, a trap 13 gives 0x34. In a delay slot bit 31 is set as well and EPC names the branch,
	// so SYSCALL 8 gives 0x80000020. Of the subtractions, -1 - (-2^31) is 2^31 - 1 and fits, while
	// 0 - (-2^31) is 2^31 and overflows.
	const ExceptionExpectation cases[] = {
		{"ADDI overflow", SLOT_ADDI_OVERFLOW, 1, 0x30, "addi_overflow", 0},
		{"ADD overflow with rd = 0", SLOT_ADD_OVERFLOW_RD0, 1, 0x30, "add_overflow_rd0", 0},
		{"SUB 0 - 0x80000000", SLOT_SUB_MIN_FROM_ZERO, 1, 0x30, "sub_min_from_zero", 0},
		{"SUB -1 - 0x80000000 fits", SLOT_SUB_MIN_FROM_MINUS_ONE, 0, 0, nullptr, 0},
		{"DSUB -1 - min fits", SLOT_DSUB_MIN_FROM_MINUS_ONE, 0, 0, nullptr, 0},
		{"DSUB 0 - min", SLOT_DSUB_MIN_FROM_ZERO, 1, 0x30, "dsub_min_from_zero", 0},
		{"DADD overflow", SLOT_DADD_OVERFLOW, 1, 0x30, "dadd_overflow", 0},
		{"DADDI overflow", SLOT_DADDI_OVERFLOW, 1, 0x30, "daddi_overflow", 0},
		{"BREAK", SLOT_BREAK, 1, 0x24, "break_site", 0},
		{"TEQ", SLOT_TEQ_EXCEPTION, 1, 0x34, "teq_site", 0},
		{"SYSCALL in a delay slot", SLOT_SYSCALL_IN_DELAY_SLOT, 1, 0x80000020, "syscall_branch", 0},
		{"TLB miss of a load in a delay slot", SLOT_TLB_MISS_IN_DELAY_SLOT, 1, 0x80000008, "tlb_miss_branch", 0},
		{"fetch from unmapped space", SLOT_FETCH_UNMAPPED, 1, 0x08, nullptr, 0x20000000},
	};
	for (const ExceptionExpectation& c : cases)
	{
		SCOPED_TRACE(c.what);
		EXPECT_EQ(c.count, machine->ResultSlot(c.slot));
		// With no exception expected, there is no Cause or EPC to compare.
		if (!c.count)
			continue;
		EXPECT_EQ(c.cause, machine->ResultSlot(c.slot + 1));
		EXPECT_EQ(c.epcSymbol ? machine->Symbol(c.epcSymbol) : c.epcAddress, machine->ResultSlot(c.slot + 2));
	}
	EXPECT_EQ(0x18000000u, machine->ResultSlot(SLOT_TLB_MISS_IN_DELAY_SLOT + 3)) << "BadVAddr of the miss";
	EXPECT_EQ(0x20000000u, machine->ResultSlot(SLOT_FETCH_UNMAPPED + 3)) << "BadVAddr of the fetch";
	// One line for the load's miss and one for the fetch, not one per word of the empty page.
	EXPECT_EQ(2, tlbMissLines);
}

TEST_F(InterpIntegerAsm, TrapsCompareSixtyFourBitValues)
{
	struct TrapCase
	{
		const char* instruction;
		bool traps;
	};
	// rs = -1 or 1 as written in the program, 0x100000000 for the last one.
	const TrapCase cases[TRAP_CASE_COUNT] = {
		{"tge -1, 1", false},
		{"tgeu -1, 1", true},
		{"tlt -1, 1", true},
		{"tltu -1, 1", false},
		{"teq -1, -1", true},
		{"tne -1, -1", false},
		{"tgei -1, -1", true},
		{"tgeiu 1, -1 (all ones)", false},
		{"tltiu 1, -1 (all ones)", true},
		{"tlti 1, 0", false},
		{"teqi -1, -1", true},
		{"tnei 1, 1", false},
		{"teq 0x100000000, 0", false},
	};
	int taken = 0;
	for (u32 n = 0; n < TRAP_CASE_COUNT; n++)
	{
		EXPECT_EQ(cases[n].traps ? 1u : 0u, machine->ResultSlot(SLOT_TRAPS + n)) << cases[n].instruction;
		taken += cases[n].traps;
	}
	// Six entries above trap, so together with the separate TEQ case seven warnings are expected.
	EXPECT_EQ(taken + 1, trapLines) << "each trap, and the TEQ case, logs its warning";
}

TEST_F(InterpIntegerAsm, ResultsFollowTheInstructionSet)
{
	// Small sums such as 1 | 8 are marks, one bit for each piece of code that ran. 32-bit results
	// appear sign-extended: 0x80000000 / -1 overflows back to 0xffffffff80000000. Division by zero
	// raises nothing: HI gets the dividend and LO all ones, except that signed DIV of a negative
	// dividend gives 1. The partial LWR replaces only the low three bytes, so 0x12345678 and the
	// 0x12 below it survive.
	const ValueExpectation cases[] = {
		{"ADDI overflow leaves rt", SLOT_ADDI_OVERFLOW_RT, 0x1234},
		{"ADDIU wraps and sign-extends", SLOT_ADDIU_WRAP, 0xffffffff80000000ull},
		{"SUB -1 - 0x80000000", SLOT_SUB_MIN_FROM_MINUS_ONE_RD, 0x7fffffff},
		{"DSUB -1 - min", SLOT_DSUB_MIN_FROM_MINUS_ONE_RD, 0x7fffffffffffffffull},
		{"SYSCALL in a delay slot drops the branch", SLOT_SYSCALL_BRANCH_TARGET_REACHED, 0},
		{"branch in a delay slot: inner slot and inner target", SLOT_BRANCH_IN_DELAY_SLOT, 1 | 8},
		{"likely branch not taken skips its slot", SLOT_LIKELY_NOT_TAKEN, 2},
		{"likely branch taken runs its slot", SLOT_LIKELY_TAKEN, 1 | 4},
		{"BGEZAL not taken falls through", SLOT_BGEZAL_NOT_TAKEN_TARGET_REACHED, 0},
		{"BLTZALL not taken skips its slot", SLOT_BLTZALL_NOT_TAKEN_SLOT_RAN, 0},
		{"JALR rd = rs does not fall through", SLOT_JALR_RD_EQUALS_RS_FELL_THROUGH, 0},
		{"MOVZ sees the upper bits of rt", SLOT_MOVZ_UPPER_BITS, 0x2222},
		{"MOVN sees the upper bits of rt", SLOT_MOVN_UPPER_BITS, 0x1111},
		{"DIV 0x80000000 / -1: LO", SLOT_DIV_MIN_BY_MINUS_ONE, 0xffffffff80000000ull},
		{"DIV 0x80000000 / -1: HI", SLOT_DIV_MIN_BY_MINUS_ONE + 1, 0},
		{"DIV 5 / 0: LO", SLOT_DIV_FIVE_BY_ZERO, ~0ull},
		{"DIV 5 / 0: HI", SLOT_DIV_FIVE_BY_ZERO + 1, 5},
		{"DIV -5 / 0: LO", SLOT_DIV_MINUS_FIVE_BY_ZERO, 1},
		{"DIV -5 / 0: HI", SLOT_DIV_MINUS_FIVE_BY_ZERO + 1, static_cast<u64>(-5ll)},
		{"DIVU 7 / 0: LO", SLOT_DIVU_SEVEN_BY_ZERO, ~0ull},
		{"DIVU 7 / 0: HI", SLOT_DIVU_SEVEN_BY_ZERO + 1, 7},
		{"DIVU 0x80000000 / 0: LO", SLOT_DIVU_NEGATIVE_BY_ZERO, ~0ull},
		{"DIVU 0x80000000 / 0: HI", SLOT_DIVU_NEGATIVE_BY_ZERO + 1, 0xffffffff80000000ull},
		{"MULT writes LO to rd", SLOT_MULT_RD, 1},
		{"MULT HI", SLOT_MULT_RD + 1, 0x3fffffff},
		{"MULTU HI is sign-extended", SLOT_MULTU_HI_LO, 0xfffffffffffffffeull},
		{"MULTU LO", SLOT_MULTU_HI_LO + 1, 1},
		{"SLTIU all ones - 1 < all ones", SLOT_SLTIU_ALL_ONES, 1},
		{"SLTIU all ones < all ones", SLOT_SLTIU_ALL_ONES + 1, 0},
		{"LWR of a whole word sign-extends", SLOT_LWR_FULL_WORD, 0xffffffff89abcdefull},
		{"LWR of three bytes keeps bits 32-63", SLOT_LWR_PARTIAL, 0x123456781289abcdull},
		{"LQ at +8 reads the aligned quadword: low", SLOT_LQ_LOW_BITS_IGNORED, 0x0123456789abcdefull},
		{"LQ at +8 reads the aligned quadword: high", SLOT_LQ_LOW_BITS_IGNORED + 1, 0xfedcba9876543210ull},
		{"a TLB miss leaves the load's rt", SLOT_TLB_MISS_IN_DELAY_SLOT_RT, 0x5555},
		{"a TLB miss in a delay slot drops the branch", SLOT_TLB_MISS_IN_DELAY_SLOT_TARGET_REACHED, 0},
	};
	for (const ValueExpectation& c : cases)
		EXPECT_EQ(c.value, machine->ResultSlot(c.slot)) << c.what;
}

TEST_F(InterpIntegerAsm, LinksAreSignExtendedReturnAddresses)
{
	// The link skips the branch and its delay slot, hence + 8. The two untaken branches must write
	// it as well, since linking does not depend on the condition.
	EXPECT_EQ(machine->Symbol("bgezal_not_taken") + 8, machine->ResultSlot(SLOT_BGEZAL_NOT_TAKEN_RA));
	EXPECT_EQ(machine->Symbol("bltzall_not_taken") + 8, machine->ResultSlot(SLOT_BLTZALL_NOT_TAKEN_RA));
	EXPECT_EQ(machine->Symbol("jalr_site") + 8, machine->ResultSlot(SLOT_JALR_RD_EQUALS_RS));
	// A return address in kseg0 has bit 31 set, so the 64-bit link register must have ones in its
	// whole upper half.
	EXPECT_EQ(0xffffffff80000000ull | machine->Symbol("jal_kseg0_return"), machine->ResultSlot(SLOT_JAL_FROM_KSEG0_RA));
}

TEST_F(InterpIntegerAsm, LoadIntoRegisterZeroStillReachesItsHandler)
{
	const u64 before = machine->ResultSlot(SLOT_LB_RT0_SIDE_EFFECT);
	const u64 after = machine->ResultSlot(SLOT_LB_RT0_SIDE_EFFECT + 1);
	ASSERT_LT(before, 3u);
	// The counter cycles through 0, 1 and 2 and moves at every read. The load into $zero and the
	// second sample make two steps: from 2 it must reach 1, and a skipped load would give 0.
	EXPECT_EQ((before + 2) % 3, after) << "the poll counter moved once for the load into $zero";
}

namespace
{
	// The architectural byte rules of the little-endian unaligned forms, written byte by
	// byte: a left form moves the bytes from the aligned unit's start up to the address into
	// the register's top bytes, a right form the bytes from the address up to the unit's end
	// into its bottom bytes.
	struct UnalignedReference
	{
		// The pattern is what memory holds and the preset what the register holds before each
		// access, so each byte of a result shows which side it came from.
		u8 pattern[16];
		u64 preset = static_cast<u64>(UNALIGNED_PRESET_HI) << 32 | UNALIGNED_PRESET_LO;

		UnalignedReference()
		{
			for (int n = 0; n < 16; n++)
				pattern[n] = UNALIGNED_PATTERN_BYTE(n);
		}

		// Byte 0 is the least significant one, matching the byte at the lowest address in
		// little-endian memory.
		static u8 byteOf(u64 value, int n) { return static_cast<u8>(value >> (8 * n)); }
		// The old byte is cleared before the new one is merged in; a plain OR would mix the bits
		// of both.
		static u64 withByte(u64 value, int n, u8 byte)
		{
			return (value & ~(0xffull << (8 * n))) | static_cast<u64>(byte) << (8 * n);
		}

		// k is the address's offset within the aligned unit. For size 4 and k = 1, memory bytes 0
		// and 1 go to register bytes 2 and 3, while bytes 0 and 1 keep the preset.
		u64 loadLeft(int size, int k) const
		{
			u64 reg = preset;
			for (int i = 0; i <= k; i++)
				reg = withByte(reg, size - 1 - k + i, pattern[i]);
			// A left word form reaches byte 3 for every k, so bit 31 is always freshly loaded and
			// always extended.
			return size == 4 ? static_cast<u64>(static_cast<s64>(static_cast<s32>(reg))) : reg;
		}

		// For size 4 and k = 1, memory bytes 1 to 3 go to register bytes 0 to 2; byte 3 and the
		// upper half keep the preset.
		u64 loadRight(int size, int k) const
		{
			u64 reg = preset;
			for (int i = 0; i < size - k; i++)
				reg = withByte(reg, i, pattern[k + i]);
			// A word form sign-extends only when it loaded the whole word.
			if (size == 4 && k == 0)
				return static_cast<u64>(static_cast<s64>(static_cast<s32>(reg)));
			// Reached by all doubleword forms and by partial word loads, whose upper 32 bits stay
			// as they were.
			return reg;
		}

		// For size 4 and k = 1, register bytes 2 and 3 go to memory bytes 0 and 1. Starting from
		// the full 16-byte pattern also exposes a store that writes outside its unit.
		void storeLeft(int size, int k, u8* memory) const
		{
			std::memcpy(memory, pattern, 16);
			for (int i = 0; i <= k; i++)
				memory[i] = byteOf(preset, size - 1 - k + i);
		}

		// For size 4 and k = 1, register bytes 0 to 2 go to memory bytes 1 to 3, leaving byte 0
		// alone.
		void storeRight(int size, int k, u8* memory) const
		{
			std::memcpy(memory, pattern, 16);
			for (int i = 0; i < size - k; i++)
				memory[k + i] = byteOf(preset, i);
		}
	};
}

TEST_F(InterpIntegerAsm, UnalignedAccessesMergeTheBytesTheyReach)
{
	const UnalignedReference ref;
	struct LoadForm
	{
		const char* name;
		int size;
		bool left;
		u32 slot;
	};
	const LoadForm loads[] = {
		{"LWL", 4, true, SLOT_LWL}, {"LWR", 4, false, SLOT_LWR}, {"LDL", 8, true, SLOT_LDL}, {"LDR", 8, false, SLOT_LDR},
	};
	for (const LoadForm& form : loads)
	{
		for (int k = 0; k < form.size; k++)
		{
			const u64 expected = form.left ? ref.loadLeft(form.size, k) : ref.loadRight(form.size, k);
			// A load leaves one register, so each k takes one slot; the stores below take two, for
			// the 16 bytes of memory.
			EXPECT_EQ(expected, machine->ResultSlot(form.slot + k)) << form.name << " k=" << k;
		}
	}

	const LoadForm stores[] = {
		{"SWL", 4, true, SLOT_SWL}, {"SWR", 4, false, SLOT_SWR}, {"SDL", 8, true, SLOT_SDL}, {"SDR", 8, false, SLOT_SDR},
	};
	for (const LoadForm& form : stores)
	{
		for (int k = 0; k < form.size; k++)
		{
			u8 expected[16];
			if (form.left)
				ref.storeLeft(form.size, k, expected);
			else
				ref.storeRight(form.size, k, expected);
			u64 low, high;
			// The copies assume a little-endian host, so that the bytes form the same 64-bit
			// values the guest stored in its slots.
			std::memcpy(&low, expected, 8);
			std::memcpy(&high, expected + 8, 8);
			EXPECT_EQ(low, machine->ResultSlot(form.slot + 2 * k)) << form.name << " k=" << k;
			EXPECT_EQ(high, machine->ResultSlot(form.slot + 2 * k + 1)) << form.name << " k=" << k;
		}
	}
}

TEST(InterpIntegerTest, MisalignedAccessRaisesAddressErrorBeforeTouchingAnything)
{
	struct MisalignedCase
	{
		const char* symbol;
		// The displacement built into the guest snippet, needed to predict the faulting address.
		// For misaligned_sd, 12 is a multiple of 4 but not of 8.
		u32 offset;
		bool onWrite;
	};
	const MisalignedCase cases[] = {
		{"misaligned_lh", 1, false}, {"misaligned_lhu", 3, false}, {"misaligned_lw", 2, false},
		{"misaligned_lwu", 1, false}, {"misaligned_ld", 4, false}, {"misaligned_sh", 1, true},
		{"misaligned_sw", 2, true}, {"misaligned_sd", 12, true},
	};
	const u32 base = 0x00200000;
	GuestMachine machine("integer_asm");
	for (const MisalignedCase& c : cases)
	{
		SCOPED_TRACE(c.symbol);
		eeRegs.gpr[4].SD[0] = base;
		// Register 17 is the target of the loads and the source of the stores, so its value must
		// survive both kinds.
		eeRegs.gpr[17].SD[0] = 0x0123456789abcdefll;
		for (u32 n = 0; n < 16; n += 4)
			GuestWrite32(base + n, 0xa5a5a5a5);
		// The address error surfaces as a host exception that ends the run, not as a guest
		// exception vector.
		ASSERT_EQ(GuestMachine::Outcome::HostError, machine.RunFrom(c.symbol));
		// The cast gives null for an error of another type, which the assertion catches before the
		// fields are read.
		const auto* error = dynamic_cast<const R5900Exception::AddressError*>(machine.HostError());
		ASSERT_NE(nullptr, error);
		EXPECT_EQ(base + c.offset, error->address);
		EXPECT_EQ(c.onWrite, error->onWrite);
		EXPECT_EQ(0x0123456789abcdefll, eeRegs.gpr[17].SD[0]);
		for (u32 n = 0; n < 16; n += 4)
			EXPECT_EQ(0xa5a5a5a5u, GuestRead32(base + n));
	}

	// The aligned counterpart shows that the snippets work at all. It uses the base register and
	// the 0xa5 fill left by the last loop pass.
	eeRegs.pc = machine.Symbol("aligned_lw");
	intStepOne();
	EXPECT_EQ(0xffffffffa5a5a5a5ull, eeRegs.gpr[17].UD[0]);
}

namespace
{
	// Runs the SYSCALL snippet with the DECI2 call number in v1, a0 and a1.
	void deci2Syscall(GuestMachine& machine, u32 v1, u32 a0, u32 a1)
	{
		// The casts sign-extend the arguments, as a guest's 32-bit values are kept in 64-bit
		// registers.
		eeRegs.gpr[3].SD[0] = static_cast<s32>(v1);
		eeRegs.gpr[4].SD[0] = static_cast<s32>(a0);
		eeRegs.gpr[5].SD[0] = static_cast<s32>(a1);
		// With EXL clear the SYSCALL writes EPC, and with BEV clear it enters at 0x80000180; a
		// status left by an earlier call would change both.
		eeRegs.cop0[Cop0Status] = 0;
		eeRegs.pc = machine.Symbol("syscall_snippet");
		// This one step does both jobs: the DECI2 call is carried out on the host and the guest
		// still enters its exception handler.
		intStepOne();
	}
}

TEST(InterpIntegerTest, SyscallOpensDeci2ForEitherSignOfTheCallNumber)
{
	GuestMachine machine("integer_asm");
	for (const u32 v1 : {0x7cu, static_cast<u32>(-0x7c)})
	{
		// Clears what the previous pass opened, so the second call number cannot pass on the first
		// one's values.
		deci2Reset();
		// Word 1 of the open block is the request address and word 2 the handler. The call passes
		// 0x80200000, the kseg0 view of the same RAM.
		GuestWrite32(0x00200004, 0x00201000);
		GuestWrite32(0x00200008, 0x12345678);
		deci2Syscall(machine, v1, 1, 0x80200000);
		EXPECT_EQ(0x00201000u, deci2Addr);
		EXPECT_EQ(0x12345678u, deci2Handler);
		EXPECT_EQ(0x20u, eeRegs.cop0[Cop0Cause]);
		EXPECT_EQ(machine.Symbol("syscall_snippet"), eeRegs.cop0[Cop0Epc]);
		EXPECT_EQ(0x80000180u, eeRegs.pc);
	}
	// Function 2 closes the connection and must clear both values that the last open left set.
	deci2Syscall(machine, 0x7c, 2, 0);
	EXPECT_EQ(0u, deci2Addr);
	EXPECT_EQ(0u, deci2Handler);
}

TEST(InterpIntegerTest, SyscallReadsAnUnalignedOrPageCrossingDeci2Block)
{
	GuestMachine machine("integer_asm");
	// Guests may pass any address; the block's words are read wherever they lie.
	for (const u32 block : {0x00200002u, 0x00200ffcu})
	{
		SCOPED_TRACE(block);
		deci2Reset();
		const u32 words[3] = {0, 0x00201000, 0x12345678};
		// Copied through the host pointer, since an aligned guest write could not place words at
		// these addresses.
		std::memcpy(GuestRam(block), words, sizeof(words));
		deci2Syscall(machine, 0x7c, 1, 0x80000000 | block);
		EXPECT_EQ(0x00201000u, deci2Addr);
		EXPECT_EQ(0x12345678u, deci2Handler);
	}
}

TEST(InterpIntegerTest, Deci2PrintStopsWhereMemoryEnds)
{
	GuestMachine machine("integer_asm");
	LogSourceSwitch eeOut(sysConsoleLog.eeConsole, true);
	// The text fills the last bytes of main RAM without a terminator; the BIOS image follows
	// it in the host block, so an unbounded read would print the ROM's first bytes too.
	const u32 textAddr = 0x01fffff8;
	std::memcpy(GuestRam(textAddr), "ABCDEFGH", 8);
	// The print call takes a block whose first word points at the text, not the text itself.
	GuestWrite32(0x00200000, textAddr);
	ConsoleCapture capture;
	deci2Syscall(machine, 0x7c, 0x10, 0x00200000);
	// Comparing the complete line list catches both a lost character and anything read past
	// 0x01ffffff.
	EXPECT_EQ(std::vector<std::string>{"ABCDEFGH"}, capture.Lines());
}

TEST(InterpIntegerTest, Deci2SendCopiesAtMost255BytesAndNeverPastItsRegion)
{
	struct SendCase
	{
		const char* what;
		u32 dataAddr;  // where the text starts (request word 4 + 12)
		size_t expectedLength;
	};
	const SendCase cases[] = {
		{"long request", 0x00300000, 255},
		{"text at the end of main RAM", 0x01ffff80, 0x80},
	};
	GuestMachine machine("integer_asm");
	LogSourceSwitch eeOut(sysConsoleLog.eeConsole, false);
	for (const SendCase& c : cases)
	{
		SCOPED_TRACE(c.what);
		// Fills up to 4 KB but stops at the end of RAM: from 0x01ffff80 only 0x80 bytes are left,
		// which is also the length expected there.
		std::memset(GuestRam(c.dataAddr), 'x', 0x2000000 - c.dataAddr < 0x1000 ? 0x2000000 - c.dataAddr : 0x1000);
		const u32 request = 0x00200100;
		// The length includes a 12-byte header, so 988 bytes of text are asked for, well above the
		// limit of 255.
		GuestWrite32(request + 4, 1000);
		// Any nonzero value would do: the call must replace it with 0 to mark the request done.
		GuestWrite32(request + 12, 0xdead);
		// Word 4 points at the header, and the text begins 12 bytes further on.
		GuestWrite32(request + 16, c.dataAddr - 12);
		deci2Addr = request;
		Deci2Call(3, nullptr);
		// strlen also depends on the terminator, so text that was copied but not closed would give
		// another length.
		EXPECT_EQ(c.expectedLength, std::strlen(deci2Buffer));
		EXPECT_EQ(0u, GuestRead32(request + 12)) << "the request is marked done";
	}
}

TEST(InterpIntegerTest, Deci2SendReadsEachRequestWordWhereItLies)
{
	struct RequestCase
	{
		const char* what;
		u32 request;
		const char* expectedText;  // null: the copy is skipped
	};
	const RequestCase cases[] = {
		// Words 0-2 on one page and words 3-4 on the next one: main RAM goes on there.
		{"request across a page boundary", 0x00200ff4, "hello"},
		// Word 4 would lie past the end of main RAM, where no memory is.
		{"request at the end of main RAM", 0x01fffff0, nullptr},
	};
	GuestMachine machine("integer_asm");
	LogSourceSwitch eeOut(sysConsoleLog.eeConsole, false);
	const u32 textAddr = 0x00300000;
	std::memcpy(GuestRam(textAddr), "hello", 6);
	for (const RequestCase& c : cases)
	{
		SCOPED_TRACE(c.what);
		// A known old text tells a skipped copy from one that wrote an empty string.
		std::strcpy(deci2Buffer, "before");
		GuestWrite32(c.request + 4, 12 + 6);
		GuestWrite32(c.request + 12, 0xdead);
		// For the second request word 4 would be at 0x02000000, just past RAM, so the test must
		// not write it either.
		if (c.request + 16 < 0x2000000)
			GuestWrite32(c.request + 16, textAddr - 12);
		deci2Addr = c.request;
		Deci2Call(3, nullptr);
		EXPECT_STREQ(c.expectedText ? c.expectedText : "before", deci2Buffer);
		// Word 3 of the second request is at 0x01fffffc, still inside RAM, so it is cleared even
		// though nothing was copied.
		EXPECT_EQ(0u, GuestRead32(c.request + 12)) << "the request is marked done";
	}
}

TEST(InterpIntegerTest, UnknownOpcodesWarnAndContinue)
{
	struct UnknownCase
	{
		u32 word;
		const char* warning;
	};
	const UnknownCase cases[] = {
		{0x70000002, "Unknown MMI opcode called"},       // MMI function 2
		{0x40200000, "Unknown COP0 opcode called"},      // COP0 rs = 1
		{0x44200000, "Unknown FPU/COP1 opcode called"},  // COP1 rs = 1
		{0x00000001, nullptr},                           // SPECIAL function 1: the silent filler
	};
	GuestMachine machine("integer_asm");
	for (const UnknownCase& c : cases)
	{
		GuestWrite32(0x00200000, c.word);
		eeRegs.pc = 0x00200000;
		ConsoleCapture capture;
		intStepOne();
		// Execution moves on to the next word; an exception would have sent pc to a vector
		// instead.
		EXPECT_EQ(0x00200004u, eeRegs.pc);
		if (c.warning)
			EXPECT_EQ(1, capture.Count(c.warning)) << c.warning;
		else
			EXPECT_TRUE(capture.Lines().empty());
	}
}

TEST(InterpIntegerTest, SqIgnoresTheLowFourAddressBits)
{
	GuestMachine machine("integer_asm");
	// Covers two quadwords, so a store that kept the address 0x0030000c would show in words 3 to 6
	// instead of 0 to 3.
	for (u32 offset = 0; offset < 32; offset += 4)
		GuestWrite32(0x00300000 + offset, 0x5a5a5a5a);
	eeRegs.gpr[9].UD[0] = 0x00300000;
	eeRegs.gpr[8].UD[0] = 0x1111111122222222ull;
	eeRegs.gpr[8].UD[1] = 0x3333333344444444ull;
	GuestWrite32(0x00200000, (31u << 26) | (9u << 21) | (8u << 16) | 0x000c);  // SQ $8, 12($9)
	eeRegs.pc = 0x00200000;
	intStepOne();
	// The low doubleword comes first and, within it, the low word; the second quadword must keep
	// its fill.
	const u32 expected[8] = {0x22222222, 0x11111111, 0x44444444, 0x33333333, 0x5a5a5a5a, 0x5a5a5a5a, 0x5a5a5a5a, 0x5a5a5a5a};
	for (u32 n = 0; n < 8; n++)
		EXPECT_EQ(expected[n], GuestRead32(0x00300000 + 4 * n)) << "word " << n;
}

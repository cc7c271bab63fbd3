// Decoding of R5900 instruction words through the opcode tables, checked against words that the
// GNU assembler produced for every mnemonic it accepts with -march=r5900.
#include "R5900OpTables.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace
{
struct AssembledWord
{
	// The instruction word to decode. The record is the table name expected for it, and the source
	// text appears only in failure messages.
	u32 word;
	const char* record;
	const char* source;
};

const AssembledWord assembledWords[] = {
#include "R5900DecodeTable.inc"
};

// r5900DecodeOp takes no argument and reads the word from eeRegs.code, so each call overwrites
// that register field. Returning std::string makes the tests compare characters instead of
// pointers.
std::string decodeName(u32 word)
{
	eeRegs.code = word;
	return r5900DecodeOp().name;
}

TEST(R5900DecodeTest, EveryAssembledMnemonicDecodesToItsRecord)
{
	for (const AssembledWord& w : assembledWords)
		EXPECT_EQ(w.record, decodeName(w.word)) << w.source << " = 0x" << std::hex << w.word;
}

TEST(R5900DecodeTest, EdgeWordsDecodeAsTheTablesSay)
{
	// Words are built from their fields: primary opcode in bits 26-31, function in bits 0-5 and,
	// for the MMI subtables, the entry in bits 6-10. QFSRV is thus 28 << 26 | 27 << 6 | 40 =
	// 0x700006e8. For BC0 only bits 16-17 select the entry: 0x41030000 | 7 << 18 is 0x411f0000,
	// whose rt of 31 still picks entry 3. COP1_BC1 is stricter, and an rt of 4 there is unknown.
	const struct
	{
		u32 word;
		const char* record;
		const char* what;
	} cases[] = {
		{0x00000000, "SLL", "all-zero word is SLL $0,$0,0"},
		{0x41030000, "BC0TL", "BC0TL"},
		{0x41030000 | (7u << 18), "BC0TL", "BC0TL ignores bits 20-18"},
		{0x41030000 | (5u << 18), "BC0TL", "BC0TL ignores bits 20-18"},
		{0x41000000 | (4u << 18), "BC0F", "BC0F ignores bits 20-18"},
		{(28u << 26) | 8, "PADDW", "MMI -> MMI0 entry 0"},
		{(28u << 26) | 9, "PMADDW", "MMI -> MMI2 entry 0"},
		{(28u << 26) | (27u << 6) | 40, "QFSRV", "MMI -> MMI1 entry 27"},
		{(28u << 26) | (30u << 6) | 41, "PEXCW", "MMI -> MMI3 entry 30"},
		{(17u << 26) | (20u << 21) | 32, "CVT_S", "W format, function 32"},
		// The assembler puts sqrt.s's operand in fs; the R5900 reads ft.
		{0x46000004 | (5u << 16) | (3u << 6), "SQRT_S", "sqrt.s $f3,$f5 with the operand in ft"},
		// The assembler calls function 36 trunc.w.s.
		{0x46000024 | (4u << 11) | (3u << 6), "CVT_W", "cvt.w.s $f3,$f4"},
		{19u << 26, "Unknown", "unassigned primary opcode"},
		{0x00000001, "Unknown", "unassigned SPECIAL function"},
		{(1u << 26) | (4u << 16), "Unknown", "unassigned REGIMM rt"},
		{(28u << 26) | 2, "MMI_Unknown", "unassigned MMI function"},
		{(28u << 26) | (11u << 6) | 8, "MMI_Unknown", "unassigned MMI0 entry"},
		{(28u << 26) | (0u << 6) | 40, "MMI_Unknown", "unassigned MMI1 entry"},
		{(28u << 26) | (1u << 6) | 9, "MMI_Unknown", "unassigned MMI2 entry"},
		{(28u << 26) | (1u << 6) | 41, "MMI_Unknown", "unassigned MMI3 entry"},
		{(16u << 26) | (1u << 21), "COP0_Unknown", "unassigned COP0 format"},
		{(16u << 26) | (16u << 21) | 0, "COP0_Unknown", "unassigned COP0_C0 function"},
		{(17u << 26) | (1u << 21), "COP1_Unknown", "unassigned COP1 format"},
		{(17u << 26) | (8u << 21) | (4u << 16), "COP1_Unknown", "unassigned COP1_BC1 entry"},
		{(17u << 26) | (16u << 21) | 8, "COP1_Unknown", "unassigned COP1_S function"},
	};
	for (const auto& c : cases)
		EXPECT_EQ(c.record, decodeName(c.word)) << c.what << " = 0x" << std::hex << c.word;

	// Function 32, CVT_S, is the only assigned W-format entry and is covered above. The other 63
	// must all fall to the unknown record.
	for (u32 funct = 0; funct < 64; ++funct)
	{
		if (funct == 32)
			continue;
		EXPECT_EQ("COP1_Unknown", decodeName((17u << 26) | (20u << 21) | funct)) << "W format function " << funct;
	}
}

// Every slot either leads to another table or holds something the interpreter can run.
TEST(R5900DecodeTest, EverySlotIsAClassOrRunnable)
{
	// A generic lambda accepts each table whatever its type, as long as it has size() and
	// indexing.
	auto check = [](const auto& table, const char* tableName) {
		for (std::size_t i = 0; i < table.size(); ++i)
		{
			const R5900OpcodeInfo& op = table[i];
			// A slot that leads to another table is not an instruction: it has no cost and no
			// routine, so decoding must go on through selectSubclass before anything is run.
			if (op.selectSubclass)
			{
				EXPECT_EQ(0, op.cycles) << tableName << "[" << i << "] " << op.name;
				EXPECT_EQ(nullptr, op.interpreterOp) << tableName << "[" << i << "] " << op.name;
			}
			else
			{
				// Unknown records count as runnable too, so an unassigned word still has a routine
				// to call and a cost to charge.
				EXPECT_NE(nullptr, op.interpreterOp) << tableName << "[" << i << "] " << op.name;
				EXPECT_GT(op.cycles, 0) << tableName << "[" << i << "] " << op.name;
				// Costs are in eighths of a cycle, so the accepted range of 1 to 255 ends just
				// short of 32 cycles.
				EXPECT_LT(op.cycles, 256) << tableName << "[" << i << "] " << op.name;
			}
			// The name is a fixed-size array. One that filled it completely would have no
			// terminator, and decodeName would read past its end.
			EXPECT_EQ('\0', op.name[sizeof(op.name) - 1]) << tableName << "[" << i << "]";
		}
	};
	// The tables are listed by hand, so a table added to the set is checked only once it gets its
	// own line here.
	const R5900OpTableSet& t = r5900OpTables;
	check(t.standard, "standard");
	check(t.special, "SPECIAL");
	check(t.regimm, "REGIMM");
	check(t.mmi, "MMI");
	check(t.mmi0, "MMI0");
	check(t.mmi1, "MMI1");
	check(t.mmi2, "MMI2");
	check(t.mmi3, "MMI3");
	check(t.cop0, "COP0");
	check(t.cop0Bc0, "COP0_BC0");
	check(t.cop0C0, "COP0_C0");
	check(t.cop1, "COP1");
	check(t.cop1Bc1, "COP1_BC1");
	check(t.cop1S, "COP1_S");
	check(t.cop1W, "COP1_W");
}

// One or two instructions from each cost class, in eighths of a cycle.
TEST(R5900DecodeTest, CycleCostsFollowTheInstructionClass)
{
	const struct
	{
		const char* source;
		u32 word;
		// Divide by 8 for cycles: mtc0's 7 is just under one cycle, addu's 9 is one and an eighth,
		// and pdivbw's 176 is 22. An unassigned word costs 9, the same as addu.
		s32 cycles;
	} cases[] = {
		{"mtc0", 0x40836000, 7},
		{"c.eq.s", 0x46052032, 7},
		{"addu", 0x00851821, 9},
		{"jr", 0x03e00008, 9},
		{"mfhi1", 0x70001810, 9},
		{"unknown", 19u << 26, 9},
		{"beq", 0x10850000, 11},
		{"bc1tl", 0x45030000, 11},
		{"teqi", 0x048c0005, 11},
		{"lq", 0x78830010, 14},
		{"paddw", 0x70851808, 14},
		{"plzcw", 0x70801804, 14},
		{"maddu1", 0x70851821, 16},
		{"pmfhi", 0x70001a09, 24},
		{"madda.s", 0x4605201e, 32},
		{"sqrt.s", 0x46050004, 48},
		{"rsqrt.s", 0x460520d6, 64},
		{"divu1", 0x7085001b, 112},
		{"pdivbw", 0x70850749, 176},
	};
	for (const auto& c : cases)
	{
		// The decoder takes its input from here, so the word has to be stored before the call.
		eeRegs.code = c.word;
		EXPECT_EQ(c.cycles, r5900DecodeOp().cycles) << c.source;
	}
}

// Aligned 16-byte SSE moves fault on an address that is not a multiple of 16, so code using them
// on these records depends on this.
TEST(R5900DecodeTest, RegisterRecordsAreAlignedForQuadwordAccess)
{
	EXPECT_EQ(0u, reinterpret_cast<std::uintptr_t>(&eeRegs) % 16);
	EXPECT_EQ(0u, reinterpret_cast<std::uintptr_t>(&eeFpuRegs) % 16);
}
} // namespace

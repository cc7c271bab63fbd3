// The IOP trace disassembler: exact lines for the documented examples and edge words, every
// register operand showing its own register's value, every class of word without an instruction
// giving "*** Bad OP ***", and nothing formatted while the trace flag is clear.
#include <cstring>
#include <regex>
#include <set>

#include <gtest/gtest.h>

#include "IopTraceDisasm.h"
#include "R3000.h"

namespace
{
class IopTraceDisasmTest : public ::testing::Test
{
protected:
	void SetUp() override { std::memset(&iopRegs, 0, sizeof(iopRegs)); }
	void TearDown() override
	{
		std::memset(&iopRegs, 0, sizeof(iopRegs));
		iopTraceActive = false;
	}

	static std::string Line(u32 code, u32 address) { return iopTraceMainTable[code >> 26](code, address); }
};

struct LineCase
{
	u32 code;
	u32 address;
	const char* expected;
};

TEST_F(IopTraceDisasmTest, LinesMatchTheDocumentedLayout)
{
	iopRegs.gpr[2] = 0x80001000;
	iopRegs.gpr[3] = 0x12;
	iopRegs.gpr[31] = 0x1f1f1f1f;
	iopRegs.hi = 0x4848;
	iopRegs.lo = 0x4c4c;
	iopRegs.cop0[7] = 0x77;
	iopRegs.cop0[12] = 0x10000001;
	iopRegs.cop0[25] = 0x25;
	const LineCase cases[] = {
		{0x3c010000, 0xbfc00000, "bfc00000 3c010000: LUI    , 00000000 (at), 0000 (0),"},
		{0x8c430004, 0xbfc00010, "bfc00010 8c430004: LW     , 00000012 (v1), 0004 (80001000 (v0)),"},
		{0x00000000, 0x80001230, "80001230 00000000: NOP    ,"},
		// Any other SLL word is an SLL, also one that writes r0.
		{0x00030080, 0x80001230, "80001230 00030080: SLL    , 00000000 (r0), 00000012 (v1), 02 (2),"},
		// Immediates are zero-extended, also for ADDIU.
		{0x2441ffff, 0, "00000000 2441ffff: ADDIU  , 00000000 (at), 80001000 (v0), ffff (65535),"},
		// Branch targets: -1 word is the branch itself, 0x8000 words back is 0x20000 bytes back.
		{0x1440ffff, 0x80001230, "80001230 1440ffff: BNE    , 80001000 (v0), 00000000 (r0), 80001230,"},
		{0x10408000, 0x80001230, "80001230 10408000: BEQ    , 80001000 (v0), 00000000 (r0), 7ffe1234,"},
		{0x1c600003, 0x80001230, "80001230 1c600003: BGTZ   , 00000012 (v1), 80001240,"},
		{0x04710001, 0x10, "00000010 04710001: BGEZAL , 00000012 (v1), 00000018,"},
		// The top bits of a jump target come from the jump's own address.
		{0x08000000, 0x8ffffffc, "8ffffffc 08000000: J      , 80000000,"},
		{0x0c000004, 0x80001000, "80001000 0c000004: JAL    , 80000010, 1f1f1f1f (ra),"},
		{0x0040f809, 0, "00000000 0040f809: JALR   , 80001000 (v0), 1f1f1f1f (ra),"},
		{0x00400008, 0, "00000000 00400008: JR     , 80001000 (v0),"},
		{0x00431806, 0, "00000000 00431806: SRLV   , 00000012 (v1), 00000012 (v1), 80001000 (v0),"},
		{0x00431821, 0, "00000000 00431821: ADDU   , 00000012 (v1), 80001000 (v0), 00000012 (v1),"},
		{0x00430018, 0, "00000000 00430018: MULT   , 80001000 (v0), 00000012 (v1),"},
		{0x00001010, 0, "00000000 00001010: MFHI   , 80001000 (v0), 00004848 (hi),"},
		{0x00600013, 0, "00000000 00600013: MTLO   , 00004c4c (lo), 00000012 (v1),"},
		// COP0: the moves to it name the COP0 register first; CFC0/CTC0 use the same registers.
		{0x40036000, 0, "00000000 40036000: MFC0   , 00000012 (v1), 10000001 (Status),"},
		{0x40833800, 0, "00000000 40833800: MTC0   , 00000077 (*Check me*), 00000012 (v1),"},
		{0x4043c800, 0, "00000000 4043c800: CFC0   , 00000012 (v1), 00000025 (*RES* ),"},
		{0x40c3c800, 0, "00000000 40c3c800: CTC0   , 00000025 (*RES* ), 00000012 (v1),"},
		{0x42000010, 0, "00000000 42000010: RFE    ,"},
		{0x42000011, 0, "00000000 42000011: RFE    ,"},
		{0x4200003f, 0, "00000000 4200003f: RFE    ,"},
		// GTE: moves show only the GPR, commands only their name. funct routes first, whatever bit
		// 25 holds: funct 0 leads to the moves by rs (bit 25 set makes rs 16 or more), any other
		// funct is a command.
		{0x48431000, 0, "00000000 48431000: CFC2   , 00000012 (v1),"},
		{0x48831000, 0, "00000000 48831000: MTC2   ,"},
		{0x4a831000, 0, "00000000 4a831000: *** Bad OP ***,"},
		{0x48831001, 0, "00000000 48831001: RTPS   ,"},
		{0x4a180001, 0, "00000000 4a180001: RTPS   ,"},
		{0x4b70000c, 0, "00000000 4b70000c: OP     ,"},
		{0x4a80003f, 0, "00000000 4a80003f: NCCT   ,"},
		{0xc8430004, 0, "00000000 c8430004: LWC2   , 00000012 (v1), 0004 (80001000 (v0)),"},
		{0x0000000c, 0, "00000000 0000000c: SYSCALL,"},
		{0x0001000d, 0, "00000000 0001000d: BREAK  ,"},
		{0x44826000, 0, "00000000 44826000: *** Bad OP ***,"},
	};
	for (const LineCase& c : cases)
		EXPECT_EQ(c.expected, Line(c.code, c.address)) << std::hex << c.code;
}

// Every class of word that encodes no IOP instruction.
TEST_F(IopTraceDisasmTest, EverySlotWithoutAnInstructionIsABadOp)
{
	std::vector<u32> words;
	for (u32 op : {17u, 19u, 20u, 21u, 22u, 23u, 24u, 25u, 26u, 27u, 28u, 29u, 30u, 31u, 39u, 44u, 45u, 47u, 48u, 49u,
			 51u, 52u, 53u, 54u, 55u, 56u, 57u, 59u, 60u, 61u, 62u, 63u})
		words.push_back((op << 26) | 0x01234567);
	for (u32 funct : {1u, 5u, 10u, 11u, 14u, 15u, 20u, 21u, 22u, 23u, 28u, 29u, 30u, 31u, 40u, 41u})
		words.push_back(0x00430000 | funct);
	for (u32 funct = 44; funct < 64; ++funct)
		words.push_back(0x00430000 | funct);
	for (u32 rt = 0; rt < 32; ++rt)
	{
		if (rt != 0 && rt != 1 && rt != 16 && rt != 17)
			words.push_back(0x04400000 | (rt << 16));
	}
	const std::set<u32> cop0 = {0, 2, 4, 6, 16}, basic = {0, 2, 4, 6};
	const std::set<u32> gte = {0, 1, 6, 12, 16, 17, 18, 19, 20, 22, 27, 28, 30, 32, 40, 41, 42, 45, 46, 48, 61, 62, 63};
	for (u32 rs = 0; rs < 32; ++rs)
	{
		if (!cop0.count(rs))
			words.push_back(0x40000000 | (rs << 21));
		if (!basic.count(rs))
			words.push_back(0x48000000 | (rs << 21));
	}
	for (u32 funct = 0; funct < 64; ++funct)
	{
		if (!gte.count(funct))
			words.push_back(0x4a000000 | funct);
	}
	for (u32 word : words)
	{
		char expected[40];
		std::snprintf(expected, sizeof(expected), "00001000 %8.8x: *** Bad OP ***,", word);
		EXPECT_EQ(expected, Line(word, 0x1000));
	}
}

// With each register holding a value that names it, every register operand of every instruction
// shows its own register's value.
TEST_F(IopTraceDisasmTest, EveryRegisterOperandShowsItsOwnValue)
{
	for (u32 n = 0; n < 32; ++n)
	{
		iopRegs.gpr[n] = 0x47000000 | n;
		iopRegs.cop0[n] = 0xc0000000 | n;
	}
	iopRegs.hi = 0x48494849;
	iopRegs.lo = 0x4c4f4c4f;
	const std::regex named("([0-9a-f]{8}) \\(([^()]+)\\)");
	const std::regex memory("[0-9a-f]{4} \\(([0-9a-f]{8}) \\(([^()]+)\\)\\)");
	std::set<std::string> kinds;
	for (u32 op = 0; op < 64; ++op)
	{
		for (u32 sub = 0; sub < 64; ++sub)
		{
			// rs 2, rt 3, rd 12 (a COP0 register with a name of its own) under every sub-slot.
			const u32 word = (op << 26) | (op == 1 || op == 16 || op == 18 ? (sub & 31) << (op == 1 ? 16 : 21) : 0x00400000)
				| (op == 1 ? 0x00400000 : 0x00030000) | 0x6000 | (op == 0 || op == 18 ? sub : 0x80);
			const std::string line = Line(word, 0x100);
			for (std::sregex_iterator it(line.begin(), line.end(), named), end; it != end; ++it)
			{
				const std::smatch& m = *it;
				const u32 value = u32(std::stoul(m[1], nullptr, 16));
				const std::string name = m[2];
				SCOPED_TRACE(line);
				if (name == "hi" || name == "lo")
					EXPECT_EQ(name == "hi" ? iopRegs.hi : iopRegs.lo, value);
				else if ((value >> 24) == 0x47)
					EXPECT_EQ(iopTraceGprNames[value & 31], name);
				else if ((value >> 24) == 0xc0)
					EXPECT_EQ(iopTraceCop0Names[value & 31], name);
				else
					ADD_FAILURE() << "value of no register";
				kinds.insert(name == "hi" || name == "lo" ? name : (value >> 24) == 0x47 ? "gpr" : "cop0");
			}
			for (std::sregex_iterator it(line.begin(), line.end(), memory), end; it != end; ++it)
				EXPECT_EQ(iopTraceGprNames[std::stoul((*it)[1], nullptr, 16) & 31], (*it)[2].str());
		}
	}
	EXPECT_EQ((std::set<std::string>{"gpr", "cop0", "hi", "lo"}), kinds);
}

TEST_F(IopTraceDisasmTest, NothingIsFormattedWhileTheFlagIsClear)
{
	iopTraceActive = true;
	EXPECT_EQ("80001230 00000000: NOP    ,", std::string(IopTraceLine(0, 0x80001230)));
	iopTraceActive = false;
	EXPECT_EQ("", std::string(IopTraceLine(0, 0x80001230)));
	EXPECT_EQ("", iopTraceBuffer);
}
}

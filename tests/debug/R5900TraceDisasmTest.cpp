// The trace disassembler's exact line layout, its bad-op lines, the symbol lookup, and that every
// operand shows the value of the register it names.
#include <cstdio>
#include <cstring>
#include <regex>
#include <set>

#include "DisasmSymbols.h"
#include "DisasmTestSupport.h"
#include "R5900TraceDisasm.h"
#include "R5900WordSampler.h"

namespace
{
// Checks the trace lines, which show an instruction together with the register values current at
// formatting time. A word's top six bits pick a formatter from r5900TraceMainTable, which reads
// the global register files and eeRegs.pc, so each test loads that state before it calls Trace.
// One group of tests compares whole lines against fixed text; the derived fixture gives the
// registers recognisable values and parses operands back to find the register they came from. The
// trace flag and the symbol table are global too, and tests that set them switch them off again.
class R5900TraceDisasmTest : public RegisterFileFixture
{
protected:
	static std::string Trace(u32 word)
	{
		// Filled beforehand to show that a trace formatter replaces the string, unlike
		// R5900DisasmWord, which appends to it.
		std::string out = "previous text";
		r5900TraceMainTable[word >> 26](out, word);
		return out;
	}

	// The register values that the examples of the layout cases assume.
	static void LoadExampleState()
	{
		eeRegs.gpr[29].UL[0] = 0x70003ff0;   // sp
		eeRegs.gpr[2].UL[0] = 0x80000000;    // v0
		eeRegs.gpr[2].UL[1] = 0x00000001;
		eeRegs.gpr[2].UL[2] = 0x22222222;
		eeRegs.gpr[2].UL[3] = 0x33333333;
		eeRegs.gpr[3].UL[3] = 0x00000003;    // v1
		eeRegs.cop0[12] = 0x70400004;
		eeRegs.hi.UL[0] = 0x0000ffff;
		eeRegs.hi.UL[1] = 0x12345678;
		eeRegs.sa = 0x0000000c;
		SetFloat(eeFpuRegs.fpr[0], 3.5f);
		SetFloat(eeFpuRegs.fpr[1], 1.5f);
		SetFloat(eeFpuRegs.fpr[2], 2.0f);
		SetFloat(eeFpuRegs.acc, -0.25f);
		eeFpuRegs.fcr[31] = 0x01000001;
		// Index 0 is x and index 3 is w, while the lines print w first: this acc appears as
		// w=4.000000 down to x=1.000000.
		const float acc[4] = {1, 2, 3, 4}, vf1[4] = {0.5f, 0, 0, 1}, vf2[4] = {2, 0, 0, 0};
		std::memcpy(vu0Regs.ACC.F, acc, sizeof(acc));
		std::memcpy(vu0Regs.VF[1].F, vf1, sizeof(vf1));
		std::memcpy(vu0Regs.VF[2].F, vf2, sizeof(vf2));
		vu0Regs.VF[3].F[2] = 1.25f;      // z
		vu0Regs.VI[22].F[0] = 1.5f;      // Q
		vu0Regs.VI[21].F[0] = -2.0f;     // I
		vu0Regs.VI[29].UL[0] = 0x00000101; // VPU-STAT
	}
};

struct TraceCase
{
	u32 word;
	u32 pc;
	const char* line;
};

// Nothing is executed, so a destination shows its old value: ADDIU sp, sp prints 70003ff0 twice.
// Immediates appear as raw hex and unsigned decimal, fff0 (65520), and the 32-variants of the
// shifts add 32 to the field, so DSRA32 with 31 prints 3f (63). SYSCALL prints the word's code
// field: 0x0048d14c shifted right by 6 is 0x12345. Words without a trace formatter give the bad-op
// line, even valid instructions such as MADD.
const TraceCase traceCases[] = {
	{0x27bdfff0, 0, "(27bdfff0) ADDIU  \t00000000_70003ff0 (sp),70003ff0 (sp),fff0 (65520),"},
	{0x2442ffff, 0, "(2442ffff) ADDIU  \t00000001_80000000 (v0),80000000 (v0),ffff (65535),"},
	{0x00000000, 0, "(00000000) NOP    \t"},
	{0x00000040, 0, "(00000040) SLL    \t00000000_00000000 (r0),00000000 (r0),01 (1),"},
	{0x4c000000, 0, "(4c000000) *** Bad OP ***\t"},
	{0x70000000, 0, "(70000000) *** Bad OP ***\t"},   // MADD: no trace formatter
	{0x70000004, 0, "(70000004) *** Bad OP ***\t"},   // PLZCW
	{0x700002c8, 0, "(700002c8) *** Bad OP ***\t"},   // MMI0 sa 11
	{0x49040000, 0, "(49040000) *** Bad OP ***\t"},   // BC2 with rt 4
	{0x4a0002ff, 0, "(4a0002ff) *** Bad OP ***\t"},   // VNOP has no trace formatter
	{0xbc5c0000, 0, "(bc5c0000) CACHE  , 1c,0000 (80000000 (v0)),"},
	{0x8c438000, 0, "(8c438000) LW     \t00000000_00000000 (v1),8000 (80000000 (v0)),"},
	{0x1040ffff, 0x00100000, "(1040ffff) BEQ    \t00000001_80000000 (v0),00000000_00000000 (r0),00100000,"},
	{0x10407fff, 0x00100000, "(10407fff) BEQ    \t00000001_80000000 (v0),00000000_00000000 (r0),00120000,"},
	{0x0000003c, 0, "(0000003c) DSLL32 \t00000000_00000000 (r0),00000000_00000000 (r0),20 (32),"},
	{0x000007ff, 0, "(000007ff) DSRA32 \t00000000_00000000 (r0),00000000_00000000 (r0),3f (63),"},
	{0x0000102f, 0, "(0000102f) DSDBU  \t00000001_80000000 (v0),00000000_00000000 (r0),00000000_00000000 (r0),"},
	{0x00430018, 0, "(00430018) MULT   \t80000000 (v0),00000000 (v1),00000000 (r0),"},
	{0x00001010, 0, "(00001010) MFHI   \t00000001_80000000 (v0),12345678_0000ffff (hi),"},
	{0x00400011, 0, "(00400011) MTHI   \t12345678_0000ffff (hi),00000001_80000000 (v0),"},
	{0x00001028, 0, "(00001028) MFSA   \t00000001_80000000 (v0),0000000c,"},
	{0x0048d14c, 0, "(0048d14c) SYSCALL\t00012345,"},
	{0x08000010, 0x80001000, "(08000010) J      \t80000040,"},
	{0x0c000010, 0x80001000, "(0c000010) JAL    \t80000040,00000000 (ra),"},
	{0x03a0f809, 0, "(03a0f809) JALR   \t70003ff0 (sp),00000000 (ra),"},
	{0x40026000, 0, "(40026000) MFC0   \t80000000 (v0),70400004 (Status),"},
	{0x40823800, 0, "(40823800) MTC0   \t00000000 (*RES*),80000000 (v0),"},
	{0x4100ffff, 0x00100000, "(4100ffff) BC0F   \t00100000,"},
	{0x42000018, 0, "(42000018) ERET   \t"},
	{0x4442f800, 0, "(4442f800) CFC1   \t00000001_80000000 (v0),01000001 (FStatus),"},
	{0x46020800, 0, "(46020800) ADDs   \t3.500000 (FPR0),1.500000 (FPR1),2.000000 (FPR2),"},
	{0x46020828, 0, "(46020828) MAXs   \t3.500000 (FPR0),1.500000 (FPR1),2.000000 (FPR2),"},
	{0x46020829, 0, "(46020829) MINs   \t3.500000 (FPR0),1.500000 (FPR1),2.000000 (FPR2),"},
	{0x4602005c, 0, "(4602005c) MADDs  \t1.500000 (FPR1),-0.250000 (ACC),3.500000 (FPR0),2.000000 (FPR2),"},
	{0x46800820, 0, "(46800820) CVTSw  \t3.500000 (FPR0),1.500000 (FPR1),"},
	{0xc4410008, 0, "(c4410008) LWC1   \t1.500000 (FPR1),0008 (80000000 (v0)),"},
	{0x70221ca8, 0, "(70221ca8) PEXTUW \t00000003_00000000_00000000_00000000 (v1),00000000_00000000 (at),33333333_22222222 (v0),"},
	{0x70221c88, 0, "(70221c88) PEXTLW \t00000003_00000000_00000000_00000000 (v1),00000000_00000000 (at),00000001_80000000 (v0),"},
	{0x70411ba9, 0, "(70411ba9) PCPYUD \t00000003_00000000_00000000_00000000 (v1),00000000_00000000_00000000_00000000 (at),33333333_22222222_00000001_80000000 (v0),"},
	{0x70411b89, 0, "(70411b89) PCPYLD \t00000003_00000000_00000000_00000000 (v1),33333333_22222222_00000001_80000000 (v0),00000000_00000000_00000000_00000000 (at),"},
	{0x70000018, 0, "(70000018) MULT1  \t"},
	{0x70000788, 0, "(70000788) PEXTS  \t"},
	{0x4be208bc, 0, "(4be208bc) VMADDAx\tw=4.000000 z=3.000000 y=2.000000 x=1.000000 (ACC),"
		"w=1.000000 z=0.000000 y=0.000000 x=0.500000 (VF01),x=2.000000 (VF02),"},
	{0x4be209bc, 0, "(4be209bc) VMULAx \tw=4.000000 z=3.000000 y=2.000000 x=1.000000 (ACC),"
		"w=1.000000 z=0.000000 y=0.000000 x=0.500000 (VF01),x=2.000000 (VF02),"},
	{0x4be209bd, 0, "(4be209bd) VMULAy \t"},
	{0x4b0303bd, 0, "(4b0303bd) VSQRT  \tQ z=1.250000 (VF03),"},
	{0x4be11060, 0, "(4be11060) VADDq  \tw=1.000000 z=0.000000 y=0.000000 x=0.500000 (VF01),"
		"w=0.000000 z=0.000000 y=0.000000 x=2.000000 (VF02),1.500000 (Q),"},
	{0x4be11062, 0, "(4be11062) VADDi  \tw=1.000000 z=0.000000 y=0.000000 x=0.500000 (VF01),"
		"w=0.000000 z=0.000000 y=0.000000 x=2.000000 (VF02),-2.000000 (I),"},
	{0x4be11064, 0, "(4be11064) VSUBq  \t"},
	{0x4842e800, 0, "(4842e800) CFC2   \t80000000 (v0),00000101 (VPU-STAT),"},
	{0x48c29800, 0, "(48c29800) CTC2   \t00000000 (*RES*),80000000 (v0),"},
	{0xd8418000, 0, "(d8418000) LQC2   \tw=1.000000 z=0.000000 y=0.000000 x=0.500000 (VF01),8000 (80000000 (v0)),"},
	{0x4be1133c, 0, "(4be1133c) VMOVE  \tw=1.000000 z=0.000000 y=0.000000 x=0.500000 (VF01),"
		"w=0.000000 z=0.000000 y=0.000000 x=2.000000 (VF02),"},
};

TEST_F(R5900TraceDisasmTest, LinesHaveTheExactLayout)
{
	LoadExampleState();
	for (const TraceCase& c : traceCases)
	{
		// Trace takes no address; branch and jump formatters read it from here, so it must be set
		// before each call.
		eeRegs.pc = c.pc;
		EXPECT_EQ(c.line, Trace(c.word)) << std::hex << c.word;
	}
}

TEST_F(R5900TraceDisasmTest, Cop0MovesNameEveryRegister)
{
	// Written out separately from the assembler-syntax names, which differ in places: register 30
	// is ErrorEPC here but ErrorPC there. Four registers share *RES*.
	const char* const names[32] = {
		"Index", "Random", "EntryLo0", "EntryLo1", "Context", "PageMask", "Wired", "*RES*",
		"BadVAddr", "Count", "EntryHi", "Compare", "Status", "Cause", "ExceptPC", "PRevID",
		"Config", "LLAddr", "WatchLo", "WatchHi", "*RES*", "*RES*", "*RES*", "Debug",
		"DEPC", "PerfCnt", "ErrCtl", "CacheErr", "TagLo", "TagHi", "ErrorEPC", "DESAVE"};
	for (u32 rd = 0; rd < 32; ++rd)
	{
		// The register number in the low bits tells apart even registers with the same name: rd 20
		// must show 63000014 and rd 21 63000015.
		eeRegs.cop0[rd] = 0x63000000 | rd;
		const u32 word = 0x40020000 | (rd << 11);  // MFC0 v0, rd
		char line[96];
		std::snprintf(line, sizeof(line), "(%08x) MFC0   \t00000000 (v0),%08x (%s),", word, 0x63000000 | rd, names[rd]);
		EXPECT_EQ(line, Trace(word)) << rd;
	}
}

TEST_F(R5900TraceDisasmTest, CurrentOpReplacesTheTextOfThePreviousCall)
{
	LoadExampleState();
	r5900TraceActive = true;
	eeRegs.code = 0x4c000000;
	R5900DisasmCurrentOp();
	eeRegs.code = 0x00000000;
	const char* text = R5900DisasmCurrentOp();
	r5900TraceActive = false;
	EXPECT_STREQ("(00000000) NOP    \t", text);
	// Compares addresses, not text: the returned pointer is the buffer of r5900TraceText itself,
	// so a later call can change what it points to.
	EXPECT_EQ(text, r5900TraceText.c_str());
}

TEST_F(R5900TraceDisasmTest, CurrentOpFormatsNothingWhileNoReaderIsOn)
{
	r5900TraceActive = true;
	eeRegs.code = 0x27bdfff0;
	R5900DisasmCurrentOp();
	r5900TraceActive = false;
	// The call above left a line in the buffer. With the flag off, the call must empty it instead
	// of handing back that stale line.
	EXPECT_STREQ("", R5900DisasmCurrentOp());
	EXPECT_TRUE(r5900TraceText.empty());
}

TEST_F(R5900TraceDisasmTest, SymbolLookupFindsOnlyExactAddresses)
{
	// The address 0x100 appears twice to fix the rule that the earlier entry wins.
	DisasmSymbol symbols[3] = {{0x100, "first"}, {0x200, "second"}, {0x100, "duplicate"}};
	disasmSymbolTable = symbols;
	disasmSymbolCount = 3;
	EXPECT_STREQ("first", DisasmSymbolLookup(0x100));
	EXPECT_STREQ("second", DisasmSymbolLookup(0x200));
	// Lies between two entries, so a lookup that returned the nearest symbol below would fail
	// here.
	EXPECT_EQ(nullptr, DisasmSymbolLookup(0x104));
	disasmSymbolCount = 0;
	EXPECT_EQ(nullptr, DisasmSymbolLookup(0x100));
	// The count is signed, and a negative one must mean an empty table; read as unsigned it would
	// run far past the array.
	disasmSymbolCount = -1;
	EXPECT_EQ(nullptr, DisasmSymbolLookup(0x100));
	disasmSymbolTable = nullptr;
	disasmSymbolCount = 3;
	EXPECT_EQ(nullptr, DisasmSymbolLookup(0x100));
	disasmSymbolCount = 0;
}

TEST_F(R5900TraceDisasmTest, JumpsEndWithTheTargetsSymbolName)
{
	DisasmSymbol symbols[2] = {{0x00000040, "entry"}, {0x70003ff0, "stackTop"}};
	disasmSymbolTable = symbols;
	disasmSymbolCount = 2;
	LoadExampleState();
	EXPECT_EQ("(08000010) J      \t00000040,entry", Trace(0x08000010));
	EXPECT_EQ("(0c000010) JAL    \t00000040,00000000 (ra),entry", Trace(0x0c000010));
	// A register jump looks up the value in the register: sp holds 0x70003ff0, the address of
	// stackTop.
	EXPECT_EQ("(03a00008) JR     \t70003ff0 (sp),stackTop", Trace(0x03a00008));
	EXPECT_EQ("(0c000011) JAL    \t00000044,00000000 (ra),", Trace(0x0c000011));
	disasmSymbolTable = nullptr;
	disasmSymbolCount = 0;
}

// Every register gets a value of its own; each operand must then show the value of the
// register whose name it prints.
class TraceRegisterValues : public R5900TraceDisasmTest
{
protected:
	void SetUp() override
	{
		// Runs first, so that register values it may write are overwritten by the ones below and
		// not the reverse.
		R5900TraceDisasmTest::SetUp();
		for (u32 r = 0; r < 32; ++r)
		{
			// The top byte marks the register file, the next the word and the low bits the
			// register: word 3 of register 2 is 0x60030002. Register 0 gets a nonzero value too,
			// so a formatter must print what is stored there and not a constant zero.
			for (u32 w = 0; w < 4; ++w)
				eeRegs.gpr[r].UL[w] = 0x60000000 | (w << 16) | r;
			eeRegs.cop0[r] = 0x63000000 | r;
			eeFpuRegs.fcr[r] = 0x64000000 | r;
			SetFloat(eeFpuRegs.fpr[r], 1000.5f + r);
			// VF03 z becomes 320.5. Components add at most 30, so no two VF registers overlap, and
			// a float holds these values exactly, which keeps the printed text exact.
			for (u32 c = 0; c < 4; ++c)
				vu0Regs.VF[r].F[c] = 100.0f * r + 10.0f * c + 0.5f;
			vu0Regs.VI[r].UL[0] = 0x65000000 | r;
		}
		for (u32 w = 0; w < 4; ++w)
		{
			eeRegs.hi.UL[w] = 0x61000000 | (w << 16);
			eeRegs.lo.UL[w] = 0x62000000 | (w << 16);
			vu0Regs.ACC.F[w] = -1.5f - w;
		}
		SetFloat(eeFpuRegs.acc, 77.25f);
		// Must follow the loop, which has just filled every VI register with an integer pattern.
		vu0Regs.VI[22].F[0] = 0.125f; // Q
		vu0Regs.VI[21].F[0] = 0.375f; // I
	}

	static std::string Hex(u32 value)
	{
		char text[16];
		std::snprintf(text, sizeof(text), "%08x", value);
		return text;
	}

	static std::string Fixed(float value)
	{
		char text[64];
		std::snprintf(text, sizeof(text), "%f", static_cast<double>(value));
		return text;
	}

	static std::string Vector(const VuVector& v)
	{
		return "w=" + Fixed(v.F[3]) + " z=" + Fixed(v.F[2]) + " y=" + Fixed(v.F[1]) + " x=" + Fixed(v.F[0]);
	}

	// Returns every index with this name, because names such as *RES* are shared; callers accept a
	// value that fits one of them. An unknown name gives an empty set.
	static std::set<u32> Indices(const char* const* names, u32 count, const std::string& name)
	{
		std::set<u32> found;
		for (u32 i = 0; i < count; ++i)
		{
			if (name == names[i])
				found.insert(i);
		}
		return found;
	}

	// A 32, 64 or 128-bit GPR text: its groups must be consecutive words of the register,
	// most significant first, ending at word 0 or (the upper-half forms) at word 2.
	static bool GprGroupsMatch(const std::string& groups, const R5900Quad& reg)
	{
		// Groups are 8 digits joined by underscores, so n groups take 9n - 1 characters: 17 give 2
		// and 35 give 4.
		const size_t count = (groups.size() + 1) / 9;
		for (u32 last : {0u, 2u})
		{
			// Keeps the index below within word 3, and lets only a two-group text be the upper
			// half, words 3 and 2.
			if (last + count > 4 || (last == 2 && count != 2))
				continue;
			std::string expected;
			for (size_t i = 0; i < count; ++i)
				expected += (i ? "_" : "") + Hex(reg.UL[last + count - 1 - i]);
			if (expected == groups)
				return true;
		}
		return false;
	}

	// Empty when the operand shows the right value for the register it names.
	static std::string CheckOperand(const std::string& operand)
	{
		// regex_match must cover the whole operand, which keeps these shapes apart. hexValue and
		// memRef both capture value and name in groups 1 and 2, so they share a branch; for a
		// memory operand that is the base register, and its offset goes unchecked.
		static const std::regex hexValue("([0-9a-f]{8}(?:_[0-9a-f]{8}){0,3}) \\(([^()]+)\\)");
		static const std::regex floatValue("(-?[0-9]+\\.[0-9]{6}) \\(([^()]+)\\)");
		static const std::regex vector("(w=\\S+ z=\\S+ y=\\S+ x=\\S+) \\(([^()]+)\\)");
		static const std::regex component("([xyzw])=(\\S+) \\((VF[0-9]{2})\\)");
		static const std::regex sqrt("Q ([xyzw])=(\\S+) \\((VF[0-9]{2})\\)");
		static const std::regex memRef("[0-9a-f]{4} \\(([0-9a-f]{8}) \\(([^()]+)\\)\\)");
		static const std::regex immediate("([0-9a-f]{2,4}) \\(([0-9]+)\\)");
		static const std::regex plain("[0-9a-f]{8}");
		std::smatch m;
		if (std::regex_match(operand, m, hexValue) || std::regex_match(operand, m, memRef))
		{
			const std::string value = m[1], name = m[2];
			if (name == "hi" || name == "lo")
				return GprGroupsMatch(value, name == "hi" ? eeRegs.hi : eeRegs.lo) ? "" : "hi/lo value";
			// The name does not say which register file it belongs to, so the tables are tried in
			// turn and the first with a matching value settles it.
			for (u32 r : Indices(r5900TraceGprNames, 32, name))
			{
				if (GprGroupsMatch(value, eeRegs.gpr[r]))
					return "";
			}
			for (u32 r : Indices(r5900TraceCop0Names, 32, name))
			{
				if (value == Hex(eeRegs.cop0[r]))
					return "";
			}
			for (u32 r : Indices(r5900TraceFcrNames, 32, name))
			{
				if (value == Hex(eeFpuRegs.fcr[r]))
					return "";
			}
			for (u32 r : Indices(traceViNames, 32, name))
			{
				if (value == Hex(vu0Regs.VI[r].UL[0]))
					return "";
			}
			return "value does not belong to " + name;
		}
		if (std::regex_match(operand, m, floatValue))
		{
			const std::string value = m[1], name = m[2];
			float acc;
			std::memcpy(&acc, &eeFpuRegs.acc, sizeof(acc));
			if (name == "ACC")
				return value == Fixed(acc) ? "" : "FPU ACC value";
			if (name == "Q" || name == "I")
				return value == Fixed(vu0Regs.VI[name == "Q" ? 22 : 21].F[0]) ? "" : "Q/I value";
			for (u32 r : Indices(r5900TraceFprNames, 32, name))
			{
				float f;
				std::memcpy(&f, &eeFpuRegs.fpr[r], sizeof(f));
				if (value == Fixed(f))
					return "";
			}
			return "value does not belong to " + name;
		}
		if (std::regex_match(operand, m, vector))
		{
			const std::string name = m[2];
			if (name == "ACC")
				return m[1] == Vector(vu0Regs.ACC) ? "" : "VU ACC value";
			for (u32 r : Indices(traceVfNames, 32, name))
			{
				if (m[1] == Vector(vu0Regs.VF[r]))
					return "";
			}
			return "vector does not belong to " + name;
		}
		if (std::regex_match(operand, m, component) || std::regex_match(operand, m, sqrt))
		{
			// Turns the letter into its index in F, z into 2. The patterns admit only these four
			// letters, so the search cannot fail.
			const u32 c = std::string("xyzw").find(m.str(1));
			for (u32 r : Indices(traceVfNames, 32, m[3]))
			{
				if (m[2] == Fixed(vu0Regs.VF[r].F[c]))
					return "";
			}
			return "component does not belong to " + m.str(3);
		}
		if (std::regex_match(operand, m, immediate))
			return std::stoul(m.str(1), nullptr, 16) == std::stoul(m.str(2)) ? "" : "hex and decimal differ";
		// Branch targets and other bare numbers name no register, so only their form is checked.
		if (std::regex_match(operand, plain))
			return "";
		// A formatter that prints a new operand shape fails here until a pattern for it is added.
		return "unrecognised operand";
	}
};

TEST_F(TraceRegisterValues, EveryOperandShowsTheValueOfTheRegisterItNames)
{
	std::set<std::string> mnemonicsSeen;
	for (u32 word : R5900SampleWords(1))
	{
		const std::string line = Trace(word);
		// The shortest line is 10 characters of word, a space, a 7-character mnemonic and a tab.
		// Stopping here also protects the compare at position 11, which throws on a string shorter
		// than that.
		ASSERT_GE(line.size(), 19u) << line;
		const size_t tab = line.find('\t');
		std::string operands;
		// CACHE lines have no tab; the operands begin after the first comma and the space behind
		// it.
		if (line.compare(11, 5, "CACHE") == 0)
			operands = line.substr(line.find(',', 11) + 2);
		else if (tab != std::string::npos)
			operands = line.substr(tab + 1);
		mnemonicsSeen.insert(line.substr(11, line.find_first_of(" \t,", 11) - 11));
		if (operands.empty())
			continue;
		// The loop below relies on this: without a final comma, find would return npos, comma + 1
		// would wrap to 0 and the loop would never end. It also needs an empty symbol table, since
		// a jump's symbol name would follow the last comma.
		ASSERT_EQ(',', operands.back()) << line;
		size_t start = 0;
		while (start < operands.size())
		{
			const size_t comma = operands.find(',', start);
			const std::string operand = operands.substr(start, comma - start);
			// The first CACHE operand is a bare two-digit number, which none of the patterns
			// accepts.
			if (!(line.compare(11, 5, "CACHE") == 0 && start == 0))
			{
				EXPECT_EQ("", CheckOperand(operand)) << "operand \"" << operand << "\" of " << line;
			}
			start = comma + 1;
		}
	}
	// The sample reaches the formatters of every group.
	for (const char* mnemonic : {"ADDIU", "LQ", "DSLL32", "BGEZALL", "MTC0", "CTC1", "MSUBAs", "PEXTUH", "PCPYH",
			 "CTC2", "VMADDw", "VMADDAz", "VSQRT", "SQC2", "MTSA", "MTLO"})
		EXPECT_EQ(1u, mnemonicsSeen.count(mnemonic)) << mnemonic;
}
} // namespace

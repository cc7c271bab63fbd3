// The assembler-syntax disassembler's exact texts: operand layout, the system's own spellings,
// the unknown-instruction texts, the destination-mask suffix, and that text is appended.
#include "DisasmSymbols.h"
#include "DisasmTestSupport.h"
#include "R5900OpTables.h"

namespace
{
// Pins down, character for character, what R5900DisasmWord writes for chosen instruction words.
// Word and address go in as arguments and the text is added to the caller's string, while the
// suffix helper is called directly and takes its word from the global eeRegs.code. Symbol names
// come from the globals disasmSymbolTable and disasmSymbolCount, set before disassembling and
// reset afterwards. The last test walks the opcode tables instead of sample words.
class R5900OpcodeDisasmTest : public RegisterFileFixture
{
protected:
	// Starts from an empty string, so the result holds this word's text alone. The address matters
	// only for branch and jump targets.
	static std::string Disasm(u32 word, u32 address = 0)
	{
		std::string out;
		R5900DisasmWord(out, word, address);
		return out;
	}
};

struct DisasmCase
{
	u32 word;
	u32 address;
	const char* text;
};

// Branch targets are address + 4 + 4 * signed offset: 0x0441fffe at 0x00100000 has offset -2,
// giving 0x000FFFFC. Jumps join the 26-bit index times 4 to the top four bits of the jump's own
// address, so 0x0bffffff at 0x8ffffffc gives 0x8FFFFFFC, where address + 4 would give 0x9FFFFFFC.
// Spacing and unusual spellings are part of the expected text.
const DisasmCase disasmCases[] = {
	{0x00000000, 0, "nop"},
	{0x00000040, 0, "sll\tzero, zero, 0x01"},
	{0x8fbf0010, 0, "lw\tra, 0x0010(sp)"},
	{0x27bdfff0, 0, "addiu\tsp, sp, 0xFFF0"},
	{0x3c1f8000, 0, "lui\tra, 0x8000"},
	{0x1000ffff, 0x00100000, "beq\tzero, zero, 0x00100000"},
	{0x0441fffe, 0x00100000, "bgez\tv0, 0x000FFFFC"},
	{0x45017fff, 0x00100000, "bc1t\t0x00120000"},
	{0x0c040000, 0x9fc00000, "jal\t0x90100000"},
	{0x0bffffff, 0x8ffffffc, "j\t0x8FFFFFFC"},
	{0x0320f809, 0, "jalr\tt9"},
	{0x03202009, 0, "jalr\ta0, t9"},
	{0x00a41806, 0, "srlv\tv1, a0, a1"},
	{0x0000000f, 0, "SYNC"},
	{0x0000040f, 0, "SYNC"},
	{0x0048d14c, 0, "syscall ---"},
	{0x0000000d, 0, "break   ---"},
	{0xbc5c0000, 0, "cache   ---"},
	{0xcc5c0000, 0, "pref ---"},
	{0x0529ffff, 0, "tgeiu\tt1,0xFFFF"},
	{0x0528ffff, 0, "tgei\tt1, 0xFFFF"},
	{0x70430800, 0, "madd\tat, v0 v1"},
	{0x700010b0, 0, "pmfhl.slw \tv0"},
	{0x70001030, 0, "pmfhl.lw \tv0"},
	{0x70400071, 0, "pmthl.uw \tv0"},
	{0x70001170, 0, "MMI ??"},                    // PMFHL with sa 5: no format of that number
	{0x704007f1, 0, "MMI ??"},                    // PMTHL with sa 31
	{0x7003107c, 0, "psllw   \tv0, v1, 0x01"},
	{0x70031068, 0, "pabswv0, v1"},
	{0x70431109, 0, "msubw\tv0, v0, v1"},
	{0x700317a9, 0, "pexcw\tv0, v1"},
	{0x70431029, 0, "pmadduw\tv0, v0, v1"},      // rs before rt, as the hardware's syntax has it
	{0x70641089, 0, "psllvw\tv0, a0, v1"},       // rt before rs
	{0x706410e9, 0, "psravw\tv0, a0, v1"},
	{0x40026000, 0, "mfc0\tv0, Status"},
	{0x4082f000, 0, "mtc0\tv0, ErrorPC"},
	{0x4442f800, 0, "cfc1\tv0, fcr31"},
	{0x44820800, 0, "mtc1\tv0, f01"},
	{0x46031056, 0, "rsqrt.s\tf01, f02, f03"},
	{0x46031044, 0, "sqrt.s\tf01, f03"},
	{0x46031032, 0, "c.eq.s\tf02, f03"},
	{0x46001064, 0, "cvt.w.s\tf01, f02"},
	{0x46801060, 0, "cvt.s.w\tf01, f02"},
	{0xd8560010, 0, "lqc2\tvf22, 0x0010(v0)"},
	{0x42000018, 0, "eret"},
	{0x4c000000, 0, "?????"},
	{0x00000001, 0, "?????"},
	{0x04040000, 0, "?????"},
	{0x70000002, 0, "MMI ??"},
	{0x700002c8, 0, "MMI ??"},
	{0x40200000, 0, "COP0 ??"},
	{0x42000020, 0, "COP0 ??"},
	{0x46000008, 0, "FPU ??"},
	{0x46800000, 0, "FPU ??"},
	{0x48000000, 0, "COP2 ??"},
	{0x4a000033, 0, "COP2 ??"},
	{0x4a00033f, 0, "COP2 ??"},                   // special2 slot 51
	{0x4a031068, 0, "vadd. vf01, vf02, vf03"},
	{0x4b431058, 0, "vmulx.xz vf01,vf02,vf03x"},
	{0x4be31044, 0, "vsubx.xyzw vf01, vf02, vf03x"},
	{0x4a2310a0, 0, "vaddq.w vf02,vf02,Q"},
	{0x4be3106e, 0, "vopmsub.xyz vf01, vf02, vf03"},
	{0x4a0117f2, 0, "viaddi vi01, vi02, 0x1f"},
	{0x4a011032, 0, "viaddi vi01, vi02, 0x0"},
	{0x4a0000b8, 0, "vcallms"},
	{0x4a000039, 0, "callmsr"},
	{0x4b820bbc, 0, "vdiv Q, vf01x, vf02w"},
	{0x4b0303bd, 0, "vsqrt Q, vf03z"},
	{0x4be42b7c, 0, "vlqi vf04xyzw, (vi05++)"},
	{0x4be5237f, 0, "vsqd vf04xyzw, (--vi05)"},
	{0x4be1133c, 0, "vmove.xyzw, vf01, vf02"},
	{0x4a0002ff, 0, "vnop"},
	{0x4be112fe, 0, "vopmula.xyz vf02xyz, vf01xyz"},
	{0x4b2110bc, 0, "vmaddax.xw ACC,vf02,vf01x"},
	{0x4be111ff, 0, "vclip vf02xyz, vf01w"},
	{0x4a2303fd, 0, "vmfir vf03w, vi00"},
	{0x4a0213fc, 0, "vmtir vi02, vf02x"},
	{0x4a33043c, 0, "vrnext c2c19w, R"},
	{0x4a007c3e, 0, "vrinit R, vi15"},
	{0x4842e800, 0, "cfc2\tv0, VPU-STAT"},
	{0x48c2b000, 0, "ctc2\tv0, Q"},
	{0x48221800, 0, "qmfc2\tv0, vf03"},
	{0x4901ffff, 0x00002000, "bc2t\t0x00002000"},
	{0x491e0001, 0x00002000, "bc2fl\t0x00002008"},  // rt 30: only bits 16-17 choose the branch
};

TEST_F(R5900OpcodeDisasmTest, WordsGiveTheExactText)
{
	for (const DisasmCase& c : disasmCases)
		EXPECT_EQ(c.text, Disasm(c.word, c.address)) << std::hex << c.word;
}

TEST_F(R5900OpcodeDisasmTest, TextIsAppendedAndTheCallersWordIsKept)
{
	// Marker values for the two globals; they must survive the calls below, which get a different
	// word and address as arguments.
	eeRegs.code = 0x12345678;
	disasmOpcodeAddress = 0x1000;
	std::string out = "abc";
	R5900DisasmWord(out, 0x00000000, 0);
	EXPECT_EQ("abcnop", out);
	R5900DisasmWord(out, 0x4b431058, 0);
	// This word has an empty destination mask, so its bare "vadd." also shows that the xz suffix
	// of the call before is not carried over.
	R5900DisasmWord(out, 0x4a031068, 0);
	EXPECT_EQ("abcnopvmulx.xz vf01,vf02,vf03xvadd. vf01, vf02, vf03", out);
	EXPECT_EQ(0x12345678u, eeRegs.code);
	EXPECT_EQ(0x1000u, disasmOpcodeAddress);
}

TEST_F(R5900OpcodeDisasmTest, DestinationSuffixSpellsTheMaskInXyzwOrder)
{
	const struct
	{
		u32 mask;
		const char* suffix;
	} cases[] = {{0x0, ""}, {0xf, "xyzw"}, {0x9, "xw"}, {0xa, "xz"}, {0x8, "x"}, {0x1, "w"}, {0x6, "yz"}};
	for (const auto& c : cases)
	{
		// The mask sits in bits 21 to 24 with x as its highest bit: mask 0x9 makes the word
		// 0x4b200000 and spells "xw".
		eeRegs.code = 0x4a000000 | (c.mask << 21);
		EXPECT_STREQ(c.suffix, DisasmVuDestSuffix()) << c.mask;
	}
}

TEST_F(R5900OpcodeDisasmTest, BranchTargetsNameTheSymbolThere)
{
	DisasmSymbol symbols[1] = {{0x00100000, "main"}};
	disasmSymbolTable = symbols;
	disasmSymbolCount = 1;
	EXPECT_EQ("beq\tzero, zero, main 0x00100000", Disasm(0x1000ffff, 0x00100000));
	EXPECT_EQ("j\tmain 0x00100000", Disasm(0x08040000, 0x00000000));
	// Offset 0 leads to 0x00100004, four bytes past main, so no name is printed.
	EXPECT_EQ("beq\tzero, zero, 0x00100004", Disasm(0x10000000, 0x00100000));
	// The global pointer refers to a local array, so it has to be cleared before this function
	// returns. EXPECT failures do not return early, so this line is still reached.
	disasmSymbolTable = nullptr;
	disasmSymbolCount = 0;
}

// Every instruction record has a formatter, and only the decode classes have none.
TEST_F(R5900OpcodeDisasmTest, EveryInstructionRecordCarriesAFormatter)
{
	auto check = [](const auto& table) {
		// Comparing the two booleans demands that exactly one pointer is set: a record with both
		// or with neither fails. Only tables passed to check below are covered.
		for (const R5900OpcodeInfo& record : table)
			EXPECT_EQ(record.selectSubclass == nullptr, record.disassemblerOp != nullptr) << record.name;
	};
	check(r5900OpTables.standard);
	check(r5900OpTables.special);
	check(r5900OpTables.regimm);
	check(r5900OpTables.mmi);
	check(r5900OpTables.mmi0);
	check(r5900OpTables.mmi1);
	check(r5900OpTables.mmi2);
	check(r5900OpTables.mmi3);
	check(r5900OpTables.cop0);
	check(r5900OpTables.cop0Bc0);
	check(r5900OpTables.cop0C0);
	check(r5900OpTables.cop1);
	check(r5900OpTables.cop1Bc1);
	check(r5900OpTables.cop1S);
	check(r5900OpTables.cop1W);
}
} // namespace

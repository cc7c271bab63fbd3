// The VU test kit's encoder against two references: the GNU assembler's COP2 macro forms
// (assembled into VuMacroWords.inc by make_vu_macro_words.py) for every instruction that has
// one, and words encoded by hand from the published field layout for the micro-only ones.
#include "VuEncoder.h"

#include <gtest/gtest.h>

#include <set>
#include <stdexcept>

namespace
{
	// Checks vuEncode by comparing whole 32-bit instruction words, so one misplaced bit in an
	// opcode, register or immediate fails a row. Two tables supply mnemonic, operands and expected
	// word; one test walks each of them. A third test gathers the mnemonics of both tables and
	// holds them against vuInstructionTable, so an instruction added there without a reference row
	// fails. The last test takes the opposite side and requires an exception for operands that do
	// not fit.
	struct MacroWord
	{
		const char* mnemonic;
		VuHalf half;
		// Rows are filled by position, so the order of these members must stay in step with the
		// rows of VuMacroWords.inc. The immediate is signed because some forms take negative
		// values.
		struct
		{
			u32 dest, ft, fs, fd, ftf, fsf;
			s32 imm;
		} o;
		// The whole macro word, with the COP2 opcode still in its top seven bits; the test masks
		// those off before comparing.
		u32 word;
	};

	const MacroWord macroWords[] = {
#include "VuMacroWords.inc"
	};

	// Sets all seven operands whether or not the instruction takes them. A row must therefore hold
	// zero in the fields its form lacks, and vuEncode has to accept such zeros while refusing
	// other values there.
	VuOperands operandsOf(const MacroWord& m)
	{
		return VuOperands().Dest(m.o.dest).Ft(m.o.ft).Fs(m.o.fs).Fd(m.o.fd).Ftf(m.o.ftf).Fsf(m.o.fsf).Imm(m.o.imm);
	}

	struct HandWord
	{
		const char* mnemonic;
		VuOperands operands;
		u32 word;
		// Only printed when the row fails; nothing checks it against the operands or the word.
		const char* text;
	};

	// Long immediates are split around the register fields. ISUBIU with 0x7fff puts the low 11
	// bits in place as 0x7ff and the upper four at bit 21, giving 0x01e00000. FSEQ with 0x800 has
	// only bit 11 set, which moves to bit 21 as 0x00200000. Negative offsets keep their low 11
	// bits, so B -2 ends in 0x7fe. For SQ the base register is ft and the data register fs, the
	// reverse of LQ.
	const HandWord handWords[] = {
		{"LQ", VuOperands().Dest(VU_XYZW).Ft(1).Fs(3).Imm(2), 0x01e11802, "LQ.xyzw VF1, 2(VI3)"},
		{"LQ", VuOperands().Dest(VU_X).Ft(5).Fs(2).Imm(-1), 0x010517ff, "LQ.x VF5, -1(VI2)"},
		{"SQ", VuOperands().Dest(VU_Y | VU_Z).Ft(7).Fs(4).Imm(0x3ff), 0x02c723ff, "SQ.yz VF4, 0x3ff(VI7)"},
		{"ILW", VuOperands().Dest(VU_W).Ft(1).Fs(2).Imm(4), 0x08211004, "ILW.w VI1, 4(VI2)"},
		{"ISW", VuOperands().Dest(VU_X).Ft(3).Fs(4).Imm(-4), 0x0b0327fc, "ISW.x VI3, -4(VI4)"},
		{"IADDIU", VuOperands().Ft(2).Fs(1).Imm(5), 0x10020805, "IADDIU VI2, VI1, 5"},
		{"ISUBIU", VuOperands().Ft(3).Fs(4).Imm(0x7fff), 0x13e327ff, "ISUBIU VI3, VI4, 0x7fff"},
		{"FCEQ", VuOperands().Imm(0x123456), 0x20123456, "FCEQ VI1, 0x123456"},
		{"FCSET", VuOperands().Imm(0xffffff), 0x22ffffff, "FCSET 0xffffff"},
		{"FCAND", VuOperands().Imm(0x000fc0), 0x24000fc0, "FCAND VI1, 0xfc0"},
		{"FCOR", VuOperands().Imm(0xfff000), 0x26fff000, "FCOR VI1, 0xfff000"},
		{"FSEQ", VuOperands().Ft(2).Imm(0x800), 0x28220000, "FSEQ VI2, 0x800"},
		{"FSSET", VuOperands().Imm(0xfc0), 0x2a2007c0, "FSSET 0xfc0"},
		{"FSAND", VuOperands().Ft(3).Imm(0x0ff), 0x2c0300ff, "FSAND VI3, 0xff"},
		{"FSOR", VuOperands().Ft(4).Imm(0xfff), 0x2e2407ff, "FSOR VI4, 0xfff"},
		{"FMEQ", VuOperands().Ft(1).Fs(2), 0x30011000, "FMEQ VI1, VI2"},
		{"FMAND", VuOperands().Ft(5).Fs(6), 0x34053000, "FMAND VI5, VI6"},
		{"FMOR", VuOperands().Ft(7).Fs(8), 0x36074000, "FMOR VI7, VI8"},
		{"FCGET", VuOperands().Ft(9), 0x38090000, "FCGET VI9"},
		{"B", VuOperands().Imm(-2), 0x400007fe, "B -2"},
		{"BAL", VuOperands().Ft(15).Imm(0x10), 0x420f0010, "BAL VI15, 0x10"},
		{"JR", VuOperands().Fs(3), 0x48001800, "JR VI3"},
		{"JALR", VuOperands().Ft(1).Fs(2), 0x4a011000, "JALR VI1, VI2"},
		{"IBEQ", VuOperands().Ft(1).Fs(2).Imm(3), 0x50011003, "IBEQ VI1, VI2, 3"},
		{"IBNE", VuOperands().Ft(4).Fs(5).Imm(-1), 0x52042fff, "IBNE VI4, VI5, -1"},
		{"IBLTZ", VuOperands().Fs(6).Imm(0x3ff), 0x580033ff, "IBLTZ VI6, 0x3ff"},
		{"IBGTZ", VuOperands().Fs(7).Imm(-0x400), 0x5a003c00, "IBGTZ VI7, -0x400"},
		{"IBLEZ", VuOperands().Fs(8).Imm(1), 0x5c004001, "IBLEZ VI8, 1"},
		{"IBEZ", VuOperands().Fs(9).Imm(2), 0x5e004802, "IBEZ VI9, 2"},
		{"MFP", VuOperands().Dest(VU_XYZW).Ft(3), 0x81e3067c, "MFP.xyzw VF3, P"},
		{"XTOP", VuOperands().Ft(2), 0x800206bc, "XTOP VI2"},
		{"XITOP", VuOperands().Ft(3), 0x800306bd, "XITOP VI3"},
		{"XGKICK", VuOperands().Fs(4), 0x800026fc, "XGKICK VI4"},
		{"ESADD", VuOperands().Fs(1), 0x81c00f3c, "ESADD P, VF1"},
		{"ERSADD", VuOperands().Fs(2), 0x81c0173d, "ERSADD P, VF2"},
		{"ELENG", VuOperands().Fs(3), 0x81c01f3e, "ELENG P, VF3"},
		{"ERLENG", VuOperands().Fs(4), 0x81c0273f, "ERLENG P, VF4"},
		{"EATANxy", VuOperands().Fs(5), 0x81802f7c, "EATANxy P, VF5"},
		{"EATANxz", VuOperands().Fs(6), 0x8140377d, "EATANxz P, VF6"},
		{"ESUM", VuOperands().Fs(7), 0x81e03f7e, "ESUM P, VF7"},
		{"ESQRT", VuOperands().Fs(8).Fsf(VU_FZ), 0x804047bc, "ESQRT P, VF8z"},
		{"ERSQRT", VuOperands().Fs(9).Fsf(VU_FW), 0x80604fbd, "ERSQRT P, VF9w"},
		{"ERCPR", VuOperands().Fs(10).Fsf(VU_FX), 0x800057be, "ERCPR P, VF10x"},
		{"WAITP", VuOperands(), 0x800007bf, "WAITP"},
		{"ESIN", VuOperands().Fs(11).Fsf(VU_FY), 0x80205ffc, "ESIN P, VF11y"},
		{"EATAN", VuOperands().Fs(12).Fsf(VU_FZ), 0x804067fd, "EATAN P, VF12z"},
		{"EEXP", VuOperands().Fs(13).Fsf(VU_FW), 0x80606ffe, "EEXP P, VF13w"},
		// Words that programs of the machine's own examples use.
		{"ADD", VuOperands().Dest(VU_XYZW).Fd(1).Fs(2).Ft(3), 0x01e31068, "ADD.xyzw VF1, VF2, VF3"},
		{"DIV", VuOperands().Fs(4).Fsf(VU_FY).Ft(3).Ftf(VU_FZ), 0x812323bc, "DIV Q, VF4y, VF3z"},
		{"MOVE", VuOperands(), 0x8000033c, "MOVE VF0, VF0 (no fields: the lower NOP)"},
		{"MOVE", VuOperands().Dest(VU_XYZW), 0x81e0033c, "MOVE.xyzw VF0, VF0"},
	};
}

TEST(VuEncoderTest, MacroFormsMatchTheAssembler)
{
	for (const MacroWord& m : macroWords)
	{
		// Both modes share the low 25 bits, and only the bits above differ. An upper word has
		// zeros there, a lower one has bit 31 set: the macro DIV word 0x4b2323bc becomes
		// 0x812323bc, the same word as the DIV row in the hand table.
		const u32 expected = m.half == VuHalf::Upper ? m.word & 0x01ffffff : 0x80000000 | (m.word & 0x01ffffff);
		EXPECT_EQ(expected, vuEncode(m.mnemonic, operandsOf(m))) << m.mnemonic << " " << std::hex << m.word;
	}
}

TEST(VuEncoderTest, MicroOnlyFormsMatchHandEncodedWords)
{
	// These words are already in micro form, so they are compared unmasked. A mismatch lets the
	// loop go on, but an exception from vuEncode ends the test at that row.
	for (const HandWord& h : handWords)
		EXPECT_EQ(h.word, vuEncode(h.mnemonic, h.operands)) << h.text;
}

TEST(VuEncoderTest, EveryMnemonicIsCheckedAgainstAReference)
{
	// A mnemonic may stand in both tables or in several rows; the set keeps it once.
	std::set<std::string> checked;
	for (const MacroWord& m : macroWords)
		checked.insert(m.mnemonic);
	for (const HandWord& h : handWords)
		checked.insert(h.mnemonic);
	std::set<std::string> names;
	for (const VuInstructionInfo& info : vuInstructionTable())
	{
		// The second member of insert's result is false when the name was already present, which
		// exposes a duplicate table entry.
		EXPECT_TRUE(names.insert(info.mnemonic).second) << info.mnemonic << " twice in the table";
		EXPECT_TRUE(checked.count(info.mnemonic)) << info.mnemonic << " has no reference word";
	}
	// The macro table's halves agree with the encoder's.
	for (const MacroWord& m : macroWords)
	{
		// A macro mnemonic missing from the table matches nothing here; it fails in the first
		// test, where vuEncode throws on an unknown name.
		for (const VuInstructionInfo& info : vuInstructionTable())
		{
			if (info.mnemonic == m.mnemonic)
			{
				EXPECT_EQ(m.half, info.half) << m.mnemonic;
			}
		}
	}
}

// Most numeric rows sit one step past a limit: IADDI accepts -16 to 15, so 16 and -17 are tried.
// Unchecked, an excess would spill into the neighbouring field: fd starts at bit 6, so register 32
// would become 0x800, which reads as fs 1.
TEST(VuEncoderTest, BadOperandsAreRefused)
{
	const struct
	{
		const char* mnemonic;
		VuOperands operands;
		const char* why;
	} cases[] = {
		{"ADDW", VuOperands(), "unknown mnemonic (the broadcast letter is lower case)"},
		{"ADDq", VuOperands().Ft(1), "q form takes no ft"},
		{"NOP", VuOperands().Dest(VU_X), "NOP takes nothing"},
		{"ADD", VuOperands().Fd(32), "register above 31"},
		{"ADD", VuOperands().Dest(16), "dest above 4 bits"},
		{"IADDI", VuOperands().Imm(16), "imm5 above 15"},
		{"IADDI", VuOperands().Imm(-17), "imm5 below -16"},
		{"B", VuOperands().Imm(1024), "imm11 above 1023"},
		{"IADDIU", VuOperands().Imm(0x8000), "imm15 above 0x7fff"},
		{"IADDIU", VuOperands().Imm(-1), "imm15 negative"},
		{"FSSET", VuOperands().Imm(0x1000), "imm12 above 0xfff"},
		{"FCSET", VuOperands().Imm(0x1000000), "imm24 above 24 bits"},
		{"DIV", VuOperands().Ftf(4), "field above 3"},
		{"SQRT", VuOperands().Fsf(VU_FY), "SQRT takes no fs field"},
	};
	// Passes only for std::invalid_argument; another exception type fails just as no exception
	// does.
	for (const auto& c : cases)
		EXPECT_THROW(vuEncode(c.mnemonic, c.operands), std::invalid_argument) << c.why;
}

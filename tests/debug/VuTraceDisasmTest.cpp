// The VU0 and VU1 trace disassemblers: exact lines for the documented examples and edge words in
// both VU1 modes, every operand showing its own register's value, the mode following the active
// VU1 provider, whole lines at the longest and for infinities and NaNs, and nothing formatted
// while a unit's trace flag is clear.
#include <cstdio>
#include <cstring>
#include <map>
#include <regex>
#include <set>

#include "R5900TraceDisasm.h"
#include "Utilities/StdStringFormat.h"
#include "VuTraceTestSupport.h"

namespace
{
// VU0 has one line format. VU1 has two, and Line() picks one with NameOnly before each call:
// values with the address and word in front, or register names alone with no header, as in " DIV
// VF04y, VF03z,".
enum Unit
{
	Vu0,
	Vu1Values,
	Vu1Names,
};

// Selects the table and how it is indexed: upper words by their low six bits (0x01e31068 & 0x3f =
// 0x28, ADD), lower words by their top seven (0x812323bc >> 25 = 0x40).
enum Half
{
	UpperHalf,
	LowerHalf,
};

struct LineCase
{
	Unit unit;
	Half half;
	u32 code;
	// Shown only in the header, so it has no effect on a Vu1Names line.
	u32 pc;
	// The whole line, padding and last comma included; nothing is trimmed before the comparison.
	std::string expected;
};

using namespace VuWord;

// VU1 value-mode text of an all-zero vector, w first, each element with its bit pattern. VU0
// prints the same vector without patterns.
const char* const zeroVector1 = "w=0.000000 (00000000) z=0.000000 (00000000) y=0.000000 (00000000) x=0.000000 (00000000)";

// The operand pieces: each begins with a blank and ends with a comma.
std::vector<std::string> Pieces(const std::string& operands)
{
	std::vector<std::string> pieces;
	size_t at = 0;
	// Takes one blank and the text up to the comma, so " VF04y, VF03z," gives "VF04y" and "VF03z".
	// An empty string, from an instruction without operands, gives no pieces.
	while (at < operands.size())
	{
		EXPECT_EQ(' ', operands[at]) << operands;
		const size_t end = operands.find(',', at);
		if (end == std::string::npos)
		{
			ADD_FAILURE() << "piece without a comma: " << operands.substr(at);
			// The break is needed: npos + 1 wraps to 0, so going on would start again at the first
			// piece and never end.
			break;
		}
		pieces.push_back(operands.substr(at + 1, end - at - 1));
		at = end + 1;
	}
	return pieces;
}

// Calls the table entries directly, without the Vu0TraceUpper family of wrappers, which the last
// test covers together with the trace flags.
class VuTraceDisasmTest : public VuTraceFixture
{
protected:
	// The result points into the unit's own trace text, so a later line for the same unit can
	// overwrite it. Compare it at once or copy it into a std::string.
	const char* Line(Unit unit, Half half, u32 code, u32 pc)
	{
		if (unit == Vu0)
			return (half == UpperHalf ? vu0TraceUpperTable[code & 0x3f] : vu0TraceLowerTable[code >> 25])(code, pc);
		NameOnly(unit == Vu1Names);
		return (half == UpperHalf ? vu1TraceUpperTable[code & 0x3f] : vu1TraceLowerTable[code >> 25])(code, pc);
	}

	// Every register holds a value that names it: VFn element e = n * 10 + e + 1, VIn = 0x100 + n,
	// ACC element e = -(e + 1), and the control registers their own patterns.
	static void FillIdentifying(VuRegisters& regs)
	{
		for (u32 n = 0; n < 32; ++n)
		{
			// VF03 holds 31, 32, 33, 34 in x to w and VF05 holds 51 to 54, so a wrong register or
			// a wrong element shows up as a different number.
			for (u32 e = 0; e < 4; ++e)
				regs.VF[n].F[e] = static_cast<float>(n * 10 + e + 1);
		}
		for (u32 n = 0; n < 16; ++n)
			regs.VI[n].UL[0] = 0x100 + n;
		// Negative, so that ACC cannot be mistaken for a VF register, whose values here are all
		// positive.
		for (u32 e = 0; e < 4; ++e)
			regs.ACC.F[e] = -static_cast<float>(e + 1);
		regs.VI[16].UL[0] = 0x5151; // status
		regs.VI[17].UL[0] = 0x4d4d; // MAC
		regs.VI[18].UL[0] = 0xc1c1; // clip
		regs.VI[20].UL[0] = 0x5252; // R
		regs.VI[21].F[0] = 1.5f;    // I
		regs.VI[22].F[0] = 2.5f;    // Q
		regs.VI[23].UL[0] = 0x5050; // P
	}
};

TEST_F(VuTraceDisasmTest, LinesMatchTheDocumentedLayout)
{
	// Elements are stored x first but printed w first, so this reads "w=4.000000 z=3.000000
	// y=2.000000 x=1.000000".
	vu0Regs.VF[2].F[0] = 1, vu0Regs.VF[2].F[1] = 2, vu0Regs.VF[2].F[2] = 3, vu0Regs.VF[2].F[3] = 4;
	for (u32 e = 0; e < 4; ++e)
		vu0Regs.VF[3].F[e] = 0.5f;
	vu0Regs.VI[1].UL[0] = 0x10;
	// VU1's VF04.y and VF03.z differ from VU0's 0.0 and 0.5, so the one DIV word 0x812323bc must
	// give different values for each unit. Its bits 21-22 (1) choose y of VF04 and bits 23-24 (2)
	// choose z of VF03.
	vu1Regs.VF[4].F[1] = 4.25f;
	vu1Regs.VF[3].F[2] = 3.375f;

	// The z of VF03 here has to match the 3.375 set above.
	const std::string zeroAdd1 = std::string(" ") + zeroVector1 + " (VF01), " + zeroVector1 + " (VF02), "
		"w=0.000000 (00000000) z=3.375000 (40580000) y=0.000000 (00000000) x=0.000000 (00000000) (VF03),";
	// Registers not set above are expected to read zero. Some immediates are split across fields:
	// IADDIU takes bits 11-14 from the dest field, so dest 0xf with 0x7ff gives 0x7fff = 32767,
	// and FSAND takes bit 11 from bit 21, so dest 1 gives 800. The signed ones wrap at half their
	// range: 15 stays 15 but 16 becomes -16 in five bits, and 0x400 becomes -1024 in eleven.
	const LineCase cases[] = {
		{Vu0, UpperHalf, 0x01e31068, 0x10, "00000010 01e31068: ADD.xyzw, w=0.000000 z=0.000000 y=0.000000 x=0.000000 (VF01), "
			"w=4.000000 z=3.000000 y=2.000000 x=1.000000 (VF02), w=0.500000 z=0.500000 y=0.500000 x=0.500000 (VF03),"},
		{Vu0, LowerHalf, 0x10020805, 0x18, "00000018 10020805: IADDIU , 00000000 (VI02), 00000010 (VI01), 5,"},
		{Vu1Values, LowerHalf, 0x812323bc, 0x1230, "00001230 812323bc: DIV          y=4.250000 (VF04), z=3.375000 (VF03),"},
		{Vu1Names, LowerHalf, 0x812323bc, 0x1230, " DIV          VF04y, VF03z,"},
		{Vu0, LowerHalf, 0x812323bc, 0x1230, "00001230 812323bc: DIV    , Q y=0.000000 (VF04), Q z=0.500000 (VF03),"},
		// The no-operation forms.
		{Vu1Values, LowerHalf, 0x81e0033c, 0x1230, "00001230 81e0033c: NOP.xyzw    "},
		{Vu1Names, LowerHalf, 0x81e0033c, 0x1230, " NOP.xyzw    "},
		{Vu1Values, LowerHalf, 0x8000033c, 0x1230, "00001230 8000033c: NOP.        "},
		{Vu0, LowerHalf, 0x8000033c, 0x1230, "00001230 8000033c: NOP.   ,"},
		{Vu0, UpperHalf, 0x000002ff, 0x1230, "00001230 000002ff: NOP    ,"},
		{Vu1Values, UpperHalf, 0x000002ff, 0x1230, "00001230 000002ff: NOP         "},
		// A MOVE with one register not VF00 is a MOVE.
		{Vu1Names, LowerHalf, LowerSpecial(0, 12, 0xf, 0, 5), 0, " MOVE.xyzw    VF00, VF05,"},
		{Vu1Names, LowerHalf, LowerSpecial(0, 12, 0x8, 6, 0), 0, " MOVE.x       VF06, VF00,"},
		// Slots without an instruction.
		{Vu1Values, UpperHalf, 0x12345678, 0x1230, "00001230 12345678: *** Bad OP ***"},
		{Vu1Names, UpperHalf, 0x12345678, 0x1230, " *** Bad OP ***"},
		{Vu1Values, LowerHalf, 0x83000000, 0x1230, "00001230 83000000: *** Bad OP ***"},
		{Vu0, UpperHalf, 0x12345678, 0x1230, "00001230 12345678: *** Bad OP ***,"},
		{Vu0, LowerHalf, 0x83000000, 0x1230, "00001230 83000000: *** Bad OP ***,"},
		{Vu0, UpperHalf, UpperSpecial(3, 10, 0xf, 1, 2), 0, "00000000 01e112bf: *** Bad OP ***,"},
		{Vu0, LowerHalf, LowerOp(0x33, 0, 1, 2, 3), 0, "00000000 800110f3: *** Bad OP ***,"},
		{Vu0, LowerHalf, LowerSpecial(2, 12, 0, 1, 2), 0, "00000000 8001133e: *** Bad OP ***,"},
		// dest 0: the mnemonic and a point alone.
		{Vu1Values, UpperHalf, 0x00031068, 0x1230, "00001230 00031068: ADD.        " + zeroAdd1},
		{Vu1Names, UpperHalf, 0x00031068, 0x1230, " ADD.         VF01, VF02, VF03,"},
		// A mnemonic longer than the field stands in full.
		{Vu0, UpperHalf, UpperSpecial(3, 2, 0xf, 3, 2), 0, "00000000 01e310bf: MADDAw.xyzw, w=0.000000 z=0.000000 y=0.000000 "
			"x=0.000000 (ACC), w=4.000000 z=3.000000 y=2.000000 x=1.000000 (VF02), w=0.500000 (VF03),"},
		// Immediate edges: imm5, imm11 (branch and load), imm12 with bit 21, imm15, imm24.
		{Vu1Names, LowerHalf, LowerOp(0x32, 0, 2, 1, 15), 0, " IADDI        VI02, VI01, 15,"},
		{Vu1Names, LowerHalf, LowerOp(0x32, 0, 2, 1, 16), 0, " IADDI        VI02, VI01, -16,"},
		{Vu1Names, LowerHalf, LowerOp(0x32, 0, 2, 1, 31), 0, " IADDI        VI02, VI01, -1,"},
		{Vu1Names, LowerHalf, Lower(0x20, 0x3ff), 0, " B            1023,"},
		{Vu1Names, LowerHalf, Lower(0x20, 0x400), 0, " B            -1024,"},
		{Vu1Names, LowerHalf, Lower(0x20, 0x7ff), 0, " B            -1,"},
		{Vu1Names, LowerHalf, Lower(0x04, Fields(0xf, 2, 1, 0) | 0x400), 0, " ILW.xyzw     VI02, -1024, VI01,"},
		{Vu1Names, LowerHalf, Lower(0x16, Fields(1, 3, 0, 0)), 0, " FSAND        VI03, Status, 800,"},
		{Vu1Names, LowerHalf, Lower(0x16, Fields(0, 3, 0, 0) | 0x123), 0, " FSAND        VI03, Status, 123,"},
		{Vu1Names, LowerHalf, Lower(0x08, Fields(0xf, 2, 1, 0) | 0x7ff), 0, " IADDIU       VI02, VI01, 32767,"},
		{Vu1Names, LowerHalf, Lower(0x11, 0xabcdef), 0, " FCSET        Clip, abcdef,"},
		{Vu1Names, LowerHalf, Lower(0x12, 0x000123), 0, " FCAND        VI01, 00000123,"},
		// Only the low four bits of a VI field count.
		{Vu1Names, LowerHalf, LowerOp(0x30, 0, 17, 18, 19), 0, " IADD         VI03, VI02, VI01,"},
		// The name-only lines.
		{Vu1Names, UpperHalf, Upper(0x29, 0x8, 3, 2, 1), 0, " MADD.x       VF01, ACC, VF02, VF03,"},
		{Vu1Names, UpperHalf, Upper(0x00, 0x8, 3, 2, 1), 0, " ADDx.x       VF01, VF02, VF03,"},
		{Vu1Names, UpperHalf, UpperSpecial(0, 10, 0xf, 3, 2), 0, " ADDA.xyzw    ACC, VF02, VF03,"},
		{Vu1Names, LowerHalf, LowerSpecial(0, 25, 0x8, 3, 0), 0, " MFP.x        VF03, *RES*,"},
		{Vu1Names, LowerHalf, LowerSpecial(0, 27, 0, 0, 0), 0, " XGKICK       VI00,"},
		{Vu1Names, UpperHalf, Upper(0x1e, 0xf, 0, 2, 1), 0, " MULi.xyzw    VF01, VF02, I,"},
		{Vu1Names, UpperHalf, Upper(0x20, 0xf, 0, 2, 1), 0, " ADDq.xyzw    VF01, VF02, Q,"},
		{Vu1Names, LowerHalf, LowerSpecial(2, 16, 0x4, 0, 5), 0, " RINIT.y      R, VF05x,"},
		{Vu1Names, LowerHalf, LowerSpecial(3, 30, 0, 0, 0), 0, " WAITP       "},
		{Vu1Names, LowerHalf, Lower(0x18, Fields(0, 2, 1, 0)), 0, " FMEQ         VI02, MAC, VI01,"},
		{Vu1Names, UpperHalf, UpperSpecial(3, 7, 0xe, 3, 2), 0, " CLIP.xyz     VF02, VF03,"},
	};
	for (const LineCase& c : cases)
		EXPECT_EQ(c.expected, Line(c.unit, c.half, c.code, c.pc)) << std::hex << "word " << c.code << " unit " << c.unit;
}

TEST_F(VuTraceDisasmTest, RawVectorShowsEveryElementsBitPattern)
{
	vu1Regs.VF[1].F[1] = 1.0f;
	vu1Regs.VF[1].F[3] = -2.5f;
	// UL and F are views of the same bits, so this changes x alone and leaves y and w as set
	// above. As %f it prints 0.000000, just like zero.
	vu1Regs.VF[1].UL[0] = 0x00000001; // a denormal: the pattern tells it from zero
	NameOnly(false);
	// The dest mask is x alone, yet all four elements of the source are shown.
	EXPECT_EQ("00000000 810113fd: MFIR.x       w=-2.500000 (c0200000) z=0.000000 (00000000) y=1.000000 (3f800000) "
		"x=0.000000 (00000001) (VF01), 00000000 (VI02),",
		std::string(vu1TraceLowerTable[0x40](LowerSpecial(1, 15, 0x8, 1, 2), 0)));
}

// Every operand piece shows the value of the register it names, in VU0, VU1 value mode and the
// R5900-style float text; in name-only mode no piece shows a value.
TEST_F(VuTraceDisasmTest, EveryOperandShowsItsOwnRegistersValue)
{
	FillIdentifying(vu0Regs);
	FillIdentifying(vu1Regs);
	// Groups 1, 3, 5 and 7 are the values of w, z, y and x, each followed by its optional bit
	// pattern in groups 2, 4, 6 and 8; group 9 is the register name.
	const std::regex vector("w=(\\S+)(?: \\(([0-9a-f]{8})\\))? z=(\\S+)(?: \\(([0-9a-f]{8})\\))? y=(\\S+)(?: \\(([0-9a-f]{8})\\))? "
		"x=(\\S+)(?: \\(([0-9a-f]{8})\\))? \\((VF[0-9]{2}|ACC)\\)");
	// The optional "Q " is how VU0 marks the operands of DIV. Single elements carry no bit pattern
	// in either unit.
	const std::regex element("(?:Q )?([xyzw])=(\\S+) \\((VF[0-9]{2})\\)");
	const std::regex word("([0-9a-f]{8}) \\((VI[0-9]{2}|Status|MAC|Clip|R|\\*RES\\*)\\)");
	const std::regex scalar("(\\S+) \\(([IQ])\\)");
	const std::regex name("(VF[0-9]{2}[xyzw]?|VI[0-9]{2}|ACC|I|Q|Status|MAC|Clip|R|\\*RES\\*)");
	// Decimal immediates, or hex masks of three to eight digits such as "123" or "fedcba". A
	// register value does not match, because its name in parentheses follows it.
	const std::regex number("-?[0-9]+|[0-9a-f]{3,8}");

	auto floatText = [](float value) {
		std::string text;
		StdStringAppendFormat(text, "%f", static_cast<double>(value));
		return text;
	};
	// "VF05" gives 5. "ACC" would make stoul throw, so callers must test for ACC first.
	auto vfIndex = [](const std::string& reg) { return u32(std::stoul(reg.substr(2, 2))); };

	// Collects the kinds of piece met, so that the test cannot pass merely because some kind never
	// appeared.
	std::set<std::string> seen;
	for (const Unit unit : {Vu0, Vu1Values, Vu1Names})
	{
		const VuRegisters& regs = unit == Vu0 ? vu0Regs : vu1Regs;
		// The 512 slots run through the upper table (0-63), the lower table (64-191), the lower OP
		// table (192-255), the upper special tables (256-383) and the lower special tables
		// (384-511). Slot 492, for example, is 108 into the last range: table 108 & 3 = 0, entry
		// 108 >> 2 = 27, which is XGKICK.
		for (u32 slot = 0; slot < 64 + 128 + 64 + 256; ++slot)
		{
			// Every slot of every table, with distinct field values.
			u32 code;
			// The branches that build an upper word override this after the comma; a new upper
			// range must do so too, or its word is looked up in the lower table.
			Half half = LowerHalf;
			if (slot < 64)
				code = Upper(slot, 0xf, 3, 5, 7), half = UpperHalf;
			else if (slot < 64 + 128)
				code = Lower(slot - 64, Fields(0xf, 3, 5, 7) | 0x0123);
			else if (slot < 64 + 128 + 64)
				code = LowerOp(slot - 192, 0x6, 3, 5, 7);
			else if (slot < 64 + 128 + 64 + 128)
				code = UpperSpecial((slot - 256) & 3, (slot - 256) >> 2, 0xe, 3, 5), half = UpperHalf;
			else
				code = LowerSpecial((slot - 384) & 3, (slot - 384) >> 2, 0x6, 3, 5);
			const std::string line = Line(unit, half, code, 0x40);
			if (line.find("*** Bad OP ***") != std::string::npos)
				continue;
			// After the header and the mnemonic field: VU0 ends it with a comma, VU1 pads it to 12.
			const size_t header = unit == Vu1Names ? 0 : 18;
			// VU1 operands start after the header, one blank and 12 columns: offset 31 with
			// values, 13 with names. That holds only while no VU1 mnemonic is longer than 12. VU0
			// mnemonics may overrun their field ("MADDAw.xyzw,"), so there the first comma marks
			// the end. A line that stops at the offset gives an empty string.
			const std::string operands = line.substr(unit == Vu0 ? line.find(',', header) + 1 : header + 13);
			for (const std::string& piece : Pieces(operands))
			{
				std::smatch m;
				SCOPED_TRACE(line + " | piece: " + piece);
				if (unit == Vu1Names)
				{
					EXPECT_TRUE(std::regex_match(piece, name) || std::regex_match(piece, number)) << "a value in name-only mode";
					continue;
				}
				if (std::regex_match(piece, m, vector))
				{
					// ACC is tested first because vfIndex cannot parse it.
					const VuVector& v = m[9] == "ACC" ? regs.ACC : regs.VF[vfIndex(m[9])];
					for (u32 e = 0; e < 4; ++e)
					{
						// The text runs from w to x and the array from x to w: e = 0 compares
						// group 1 with F[3], e = 3 compares group 7 with F[0].
						EXPECT_EQ(floatText(v.F[3 - e]), m[1 + 2 * e].str());
						// VU1 shows each element's pattern, except for ACC; VU0 never.
						if (unit == Vu1Values && m[9] != "ACC")
							EXPECT_EQ(v.UL[3 - e], u32(std::stoul(m[2 + 2 * e], nullptr, 16)));
						else
							EXPECT_FALSE(m[2 + 2 * e].matched);
					}
					seen.insert(m[9] == "ACC" ? "ACC" : "vector");
				}
				else if (std::regex_match(piece, m, element))
				{
					const u32 e = u32(std::string("xyzw").find(m[1].str()));
					EXPECT_EQ(floatText(regs.VF[vfIndex(m[3])].F[e]), m[2].str());
					seen.insert(piece.compare(0, 2, "Q ") == 0 ? "field" : "element");
				}
				else if (std::regex_match(piece, m, word))
				{
					// These indices must match the ones FillIdentifying writes; *RES* is the P
					// register at 23.
					static const std::map<std::string, u32> control = {{"Status", 16}, {"MAC", 17}, {"Clip", 18}, {"R", 20}, {"*RES*", 23}};
					const std::string reg = m[2];
					const u32 vi = control.count(reg) ? control.at(reg) : u32(std::stoul(reg.substr(2)));
					EXPECT_EQ(regs.VI[vi].UL[0], u32(std::stoul(m[1], nullptr, 16)));
					seen.insert(control.count(reg) ? reg : "VI");
				}
				else if (std::regex_match(piece, m, scalar))
				{
					EXPECT_EQ(floatText(regs.VI[m[2] == "I" ? 21 : 22].F[0]), m[1].str());
					seen.insert(m[2]);
				}
				else
					EXPECT_TRUE(std::regex_match(piece, number)) << "unknown piece";
			}
		}
	}
	// Every kind of piece took part.
	for (const char* kind : {"vector", "ACC", "element", "field", "VI", "Status", "MAC", "Clip", "R", "*RES*", "I", "Q"})
		EXPECT_TRUE(seen.count(kind)) << kind;
}

TEST_F(VuTraceDisasmTest, ModeFollowsTheActiveProviderAtTheNextCall)
{
	// One word and one address serve every call below, so only the provider and its flag can
	// change the line.
	const u32 xgkick = LowerSpecial(0, 27, 0, 0, 4);
	vu1Regs.VI[4].UL[0] = 0x44;
	vu1ActiveCpu = &interpreter;
	EXPECT_EQ("00000008 800026fc: XGKICK       00000044 (VI04),", std::string(vu1TraceLowerTable[0x40](xgkick, 8)));
	vu1ActiveCpu = &recompiler;
	EXPECT_EQ(" XGKICK       VI04,", std::string(vu1TraceLowerTable[0x40](xgkick, 8)));
	// The mode depends on the provider's flag and not on which object is active: the same
	// interpreter object now gives names.
	interpreter.isInterpreter = false;
	vu1ActiveCpu = &interpreter;
	EXPECT_EQ(" XGKICK       VI04,", std::string(vu1TraceLowerTable[0x40](xgkick, 8)));
	// Changed while the provider is active and without selecting it again, so a mode remembered
	// from an earlier call would fail here.
	interpreter.isInterpreter = true;
	EXPECT_EQ("00000008 800026fc: XGKICK       00000044 (VI04),", std::string(vu1TraceLowerTable[0x40](xgkick, 8)));
	// Before the providers are chosen there is no provider to ask: names only, no crash.
	vu1ActiveCpu = nullptr;
	EXPECT_EQ(" XGKICK       VI04,", std::string(vu1TraceLowerTable[0x40](xgkick, 8)));
}

TEST_F(VuTraceDisasmTest, TheUnitsKeepTheirOwnTextsAndRegisters)
{
	// The same register holds a different value in each unit, so the line reveals whose registers
	// were read.
	vu0Regs.VI[4].UL[0] = 0x40;
	vu1Regs.VI[4].UL[0] = 0x41;
	const u32 jr = Lower(0x24, Fields(0, 0, 4, 0));
	// Both pointers are kept until both calls are done. With a text shared by the units, vu0 would
	// show the VU1 line by the time it is compared.
	const char* vu0 = vu0TraceLowerTable[0x24](jr, 0);
	const char* vu1 = vu1TraceLowerTable[0x24](jr, 0);
	EXPECT_EQ("00000000 48002000: JR     , 00000040 (VI04),", std::string(vu0));
	EXPECT_EQ("00000000 48002000: JR           00000041 (VI04),", std::string(vu1));
	// Both sides are const char*, so this compares addresses: the tables must return the unit's
	// own text and not a copy.
	EXPECT_EQ(vu0TraceText.c_str(), vu0);
	EXPECT_EQ(vu1TraceText.c_str(), vu1);
}

// MADD.xyzw shows three vectors and ACC: at -FLT_MAX in every element the VU1 line is 994
// characters; infinities and NaNs give short texts but whole lines.
TEST_F(VuTraceDisasmTest, LongestAndNonFiniteLinesAreWhole)
{
	const u32 madd = Upper(0x29, 0xf, 3, 2, 1);
	struct Fill
	{
		u32 bits;
		// Searched for with "=" in front, so "inf " does not match inside "-inf ". The blank at
		// the end is there in both units, before the next element or the register name.
		const char* text;
	};
	// -FLT_MAX by its leading digits: 39 digits before the point, six after.
	const Fill fills[] = {{0xff7fffff, "-340282346638528"}, {0x7f800000, "inf "}, {0xff800000, "-inf "},
		{0x7fc00000, "nan "}, {0xffffffff, "-nan "}, {0x7f800001, "nan "}};
	for (const Fill& fill : fills)
	{
		for (VuRegisters* regs : {&vu0Regs, &vu1Regs})
		{
			for (u32 e = 0; e < 4; ++e)
			{
				// ACC and VF01 to VF03 are the four operands of the MADD word, so every element on
				// the line has the same value.
				regs->ACC.UL[e] = fill.bits;
				for (u32 n = 1; n < 4; ++n)
					regs->VF[n].UL[e] = fill.bits;
			}
		}
		const std::string vu1 = vu1TraceUpperTable[0x29](madd, 0x1230);
		const std::string vu0 = vu0TraceUpperTable[0x29](madd, 0x1230);
		SCOPED_TRACE(fill.text);
		if (fill.bits == 0xff7fffff)
		{
			// Each value is 47 characters. A VF element with its name and pattern takes 60, so a
			// VF piece is 4 * 60 + 3 blanks + 7 for the name + 2 = 252. ACC has no patterns and
			// takes 207. With 31 before the operands: 31 + 3 * 252 + 207 = 994.
			EXPECT_EQ(994u, vu1.size());
			EXPECT_TRUE(std::regex_search(vu1, std::regex("^00001230 01e31069: MADD\\.xyzw    w=-340282346638528[0-9]{24}\\.[0-9]{6} \\(ff7fffff\\) z=")));
		}
		const std::string value = std::string("=") + fill.text;
		for (const std::string* line : {&vu0, &vu1})
		{
			size_t count = 0;
			for (size_t at = line->find(value); at != std::string::npos; at = line->find(value, at + 1))
				++count;
			// Four operands of four elements each. A line cut short would lose some of them or its
			// last comma.
			EXPECT_EQ(16u, count) << *line;
			EXPECT_EQ(",", line->substr(line->size() - 1));
			EXPECT_NE(std::string::npos, line->find("(VF03),"));
		}
		char pattern[16];
		std::snprintf(pattern, sizeof(pattern), "(%08x)", fill.bits);
		// Looked for in the VU1 line only, since VU0 prints no patterns.
		EXPECT_NE(std::string::npos, vu1.find(pattern));
	}
}

// Values of 2^53 and above show every digit C prints for them, not a rounded head and zeros.
TEST_F(VuTraceDisasmTest, LargeValuesShowTheDigitsThatCPrints)
{
	// x 2^54, y 2^60, z 1.0e17f, w -FLT_MAX.
	const u32 patterns[4] = {0x5a800000, 0x5d800000, 0x5bb1a2bc, 0xff7fffff};
	// Copied as bits into VF02, the first source of the ADD word below; the array is in storage
	// order, x first.
	for (VuRegisters* regs : {&vu0Regs, &vu1Regs})
		std::memcpy(regs->VF[2].UL, patterns, sizeof(patterns));
	const u32 add = Upper(0x28, 0xf, 3, 2, 1);
	NameOnly(false);
	const std::string vu1 = vu1TraceUpperTable[0x28](add, 0);
	const std::string vu0 = vu0TraceUpperTable[0x28](add, 0);
	const char lanes[] = "xyzw";
	for (int e = 0; e < 4; ++e)
	{
		float value;
		std::memcpy(&value, &patterns[e], 4);
		// The longest text here, for -FLT_MAX, is 47 characters, and with its lane and pattern it
		// takes 60 of raw's 96.
		char text[64];
		std::snprintf(text, sizeof(text), "%f", static_cast<double>(value));
		char raw[96];
		std::snprintf(raw, sizeof(raw), "%c=%s (%08x)", lanes[e], text, patterns[e]);
		EXPECT_NE(std::string::npos, vu1.find(raw)) << raw << " in " << vu1;
		// The blank after the text makes the match end with the number, so extra digits would not
		// pass.
		EXPECT_NE(std::string::npos, vu0.find(std::string(1, lanes[e]) + "=" + text + " ")) << text << " in " << vu0;
	}
	// 2^54 written out, so this check does not depend on what snprintf printed above.
	EXPECT_NE(std::string::npos, vu1.find("x=18014398509481984.000000 (5a800000)")) << vu1;
}

TEST_F(VuTraceDisasmTest, NothingIsFormattedWhileTheFlagIsClear)
{
	// NameOnly is not called here, so the headers expected on the VU1 lines depend on the fixture
	// starting in value mode.
	vu0TraceActive = vu1TraceActive = true;
	EXPECT_EQ("00000010 000002ff: NOP    ,", std::string(Vu0TraceUpper(0x000002ff, 0x10)));
	EXPECT_EQ("00000010 8000033c: NOP.   ,", std::string(Vu0TraceLower(0x8000033c, 0x10)));
	EXPECT_EQ("00000010 000002ff: NOP         ", std::string(Vu1TraceUpper(0x000002ff, 0x10)));
	EXPECT_EQ("00000010 8000033c: NOP.        ", std::string(Vu1TraceLower(0x8000033c, 0x10)));
	// Cleared only after both units have formatted lines, so text left from those calls would show
	// up below.
	vu0TraceActive = vu1TraceActive = false;
	EXPECT_EQ("", std::string(Vu0TraceUpper(0x000002ff, 0x10)));
	// The stored text must be emptied as well as the returned one, or a reader of vu0TraceText
	// would see the previous instruction.
	EXPECT_EQ("", vu0TraceText);
	EXPECT_EQ("", std::string(Vu0TraceLower(0x8000033c, 0x10)));
	EXPECT_EQ("", std::string(Vu1TraceUpper(0x000002ff, 0x10)));
	EXPECT_EQ("", std::string(Vu1TraceLower(0x8000033c, 0x10)));
	EXPECT_EQ("", vu1TraceText);
}
}

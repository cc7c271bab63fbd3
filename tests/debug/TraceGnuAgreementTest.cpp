// The IOP and VU trace disassemblers against the GNU disassembler as an independent decoder.
// IOP: the committed words of every instruction that GNU as accepts for -march=r3000
// (tools/gen-iop-trace-words.py), decoded by objdump -m mips:3000, agree with our lines on the
// mnemonic, register numbers, immediates (ours zero-extended) and targets; GTE commands, which
// objdump shows as "c2", against a hand table. VU: upper words and lower words of the OP table,
// carried into the COP2 macro form, decoded by objdump -m mips:5900, agree on the operation, the
// dest letters and the register numbers in all three renderings (VU0, VU1 values, VU1 names);
// the micro-only lower instructions against a hand table of encoded words.
#include <map>
#include <random>
#include <regex>
#include <set>

#include "GnuObjdump.h"
#include "IopTraceDisasm.h"
#include "R3000.h"
#include "VuTraceTestSupport.h"

namespace
{
const u32 iopGnuWords[] = {
#include "IopGnuWords.inc"
};

struct Atom
{
	char kind; // g GPR, c COP0, n number, f VF, i VI
	std::vector<u32> values;

	bool operator==(const Atom& other) const { return kind == other.kind && values == other.values; }
};

std::string Describe(const std::vector<Atom>& atoms)
{
	std::string text;
	for (const Atom& atom : atoms)
	{
		text += atom.kind;
		for (u32 v : atom.values)
			text += std::to_string(v) + "/";
		text += " ";
	}
	return text;
}

// Our atom may stand for several registers (a shared name such as "*RES*").
bool Agree(const Atom& gnu, const Atom& ours, u32 modulus)
{
	if (gnu.kind != ours.kind)
		return false;
	for (u32 value : ours.values)
	{
		if (modulus ? (value - gnu.values[0]) % modulus == 0 : value == gnu.values[0])
			return true;
	}
	return false;
}

// The operand pieces after the mnemonic field: each ends with a comma.
std::vector<std::string> Pieces(const std::string& operands)
{
	std::vector<std::string> pieces;
	for (const std::string& piece : Tokens(operands, ","))
	{
		// Blanks alone are the padding of a VU1 mnemonic field with no operand after it.
		if (piece.find_first_not_of(' ') != std::string::npos)
			pieces.push_back(piece.substr(piece.find_first_not_of(' ')));
	}
	return pieces;
}

std::string Upper(std::string text)
{
	for (char& c : text)
		c = char(std::toupper(static_cast<unsigned char>(c)));
	return text;
}

// The GTE commands by funct, from the GTE's instruction list.
const std::map<u32, std::string> gteCommands = {{1, "RTPS"}, {6, "NCLIP"}, {12, "OP"}, {16, "DPCS"}, {17, "INTPL"},
	{18, "MVMVA"}, {19, "NCDS"}, {20, "CDP"}, {22, "NCDT"}, {27, "NCCS"}, {28, "CC"}, {30, "NCS"}, {32, "NCT"},
	{40, "SQR"}, {41, "DCPL"}, {42, "DPCT"}, {45, "AVSZ3"}, {46, "AVSZ4"}, {48, "RTPT"}, {61, "GPF"}, {62, "GPL"},
	{63, "NCCT"}};

class IopGnuAgreementTest : public ::testing::Test
{
protected:
	void SetUp() override { std::memset(&iopRegs, 0, sizeof(iopRegs)); }

	TempDir dir;
	std::map<std::string, u32> gnuCop0Names;

	void LearnCop0Names()
	{
		std::vector<u32> words;
		for (u32 n = 0; n < 32; ++n)
			words.push_back(0x40800000 | (n << 11)); // mtc0 zero, n
		for (const GnuLine& line : GnuObjdump(dir, words, "names", "mips:3000"))
			gnuCop0Names[line.operands.substr(line.operands.find(',') + 1)] = (line.word >> 11) & 31;
	}

	bool ParseGnu(const GnuLine& line, std::vector<Atom>& atoms)
	{
		static const char* const gprNames[32] = {"zero", "at", "v0", "v1", "a0", "a1", "a2", "a3", "t0", "t1", "t2",
			"t3", "t4", "t5", "t6", "t7", "s0", "s1", "s2", "s3", "s4", "s5", "s6", "s7", "t8", "t9", "k0", "k1", "gp",
			"sp", "s8", "ra"};
		const std::string& m = line.mnemonic;
		const bool cop0Move = m == "mfc0" || m == "mtc0" || m == "cfc0" || m == "ctc0";
		for (const std::string& token : Tokens(line.operands, ",()"))
		{
			char* end;
			if (!Lookup(gprNames, 32, token).empty())
				atoms.push_back({'g', Lookup(gprNames, 32, token)});
			else if (cop0Move && gnuCop0Names.count(token))
				atoms.push_back({'c', {gnuCop0Names[token]}});
			else if (token[0] == '$')
			{
				// A coprocessor register by number: COP0 for the control moves, the GTE
				// register (ours shows that field as a GPR) for LWC2 and SWC2, else not shown.
				const u32 n = u32(std::stoul(token.substr(1)));
				if (cop0Move)
					atoms.push_back({'c', {n}});
				else if (m == "lwc2" || m == "swc2")
					atoms.push_back({'g', {n}});
			}
			else if (std::strtoll(token.c_str(), &end, 0), *end == 0)
				atoms.push_back({'n', {u32(std::strtoll(token.c_str(), nullptr, 0))}});
			else
				return false;
		}
		return true;
	}

	static bool ParseOurs(const std::string& operands, std::vector<Atom>& atoms)
	{
		static const std::regex named("([0-9a-f]{8}) \\(([^()]+)\\)");
		static const std::regex immediate("([0-9a-f]{2,4}) \\(([0-9]+)\\)");
		static const std::regex memory("([0-9a-f]{4}) \\([0-9a-f]{8} \\(([^()]+)\\)\\)");
		static const std::regex target("[0-9a-f]{8}");
		for (const std::string& piece : Pieces(operands))
		{
			std::smatch m;
			if (std::regex_match(piece, m, immediate))
			{
				const u32 value = u32(std::stoul(m[1], nullptr, 16));
				EXPECT_EQ(value, u32(std::stoul(m[2]))) << "hex and decimal differ";
				atoms.push_back({'n', {value}});
			}
			else if (std::regex_match(piece, m, memory))
			{
				atoms.push_back({'n', {u32(std::stoul(m[1], nullptr, 16))}});
				atoms.push_back({'g', Lookup(iopTraceGprNames, 32, m[2])});
			}
			else if (std::regex_match(piece, m, named))
			{
				if (m[2] == "hi" || m[2] == "lo")
					continue; // objdump names no HI or LO
				const std::vector<u32> gpr = Lookup(iopTraceGprNames, 32, m[2]);
				if (gpr.empty())
					atoms.push_back({'c', Lookup(iopTraceCop0Names, 32, m[2])});
				else
					atoms.push_back({'g', gpr});
			}
			else if (std::regex_match(piece, target))
				atoms.push_back({'n', {u32(std::stoul(piece, nullptr, 16))}});
			else
				return false;
		}
		return true;
	}

	// objdump's operands in our order, with what either side leaves out taken away.
	static void Align(const std::string& m, std::vector<Atom>& gnu, std::vector<Atom>& ours)
	{
		if (m == "jal" && !ours.empty())
			ours.pop_back(); // ours shows ra as well
		else if (m == "jalr" && gnu.size() == 1)
			gnu.push_back({'g', {31}}); // objdump leaves out rd = ra
		else if (m == "jalr" && gnu.size() == 2)
			std::swap(gnu[0], gnu[1]); // objdump: rd, rs
		else if ((m == "mtc0" || m == "ctc0") && gnu.size() == 2)
			std::swap(gnu[0], gnu[1]); // ours: the COP0 register first
		else if (m == "syscall" || m == "break")
			gnu.clear(); // the code fields, which ours does not show
		else if ((m == "neg" || m == "negu") && gnu.size() == 2)
			gnu.insert(gnu.begin() + 1, Atom{'g', {0}}); // the alias for sub rd, r0, rt
		else if ((m == "div" || m == "divu") && gnu.size() == 3)
			gnu.erase(gnu.begin()); // objdump's zero destination, which the instruction does not have
		else if (m == "mtc2" || m == "ctc2")
			gnu.clear(); // ours shows no operand
	}
};

// R3000A instructions that GNU knows and the IOP has not: COP1 and COP3, the coprocessor branches
// and the COP0/1/3 loads and stores. The TLB operations sit in the COP0 rs 16 slot, which is RFE
// whatever its funct.
// The COP2 branches reach the GTE command table by funct like any COP2 word.
const std::set<std::string> gnuOnlyInstructions = {"bc0f", "bc0t", "bc1f", "bc1t", "bc3f", "bc3t",
	"lwc0", "lwc1", "lwc3", "swc0", "swc1", "swc3", "mfc1", "mtc1", "cfc1", "ctc1", "mfc3", "mtc3", "cfc3", "ctc3"};
const std::set<std::string> rfeSlot = {"tlbp", "tlbr", "tlbwi", "tlbwr", "rfe"};

TEST_F(IopGnuAgreementTest, LinesAgreeWithGnuObjdump)
{
	LearnCop0Names();
	ASSERT_EQ(32u, gnuCop0Names.size()) << "objdump did not run";
	const std::vector<u32> words(std::begin(iopGnuWords), std::end(iopGnuWords));
	const std::vector<GnuLine> lines = GnuObjdump(dir, words, "iop", "mips:3000");
	ASSERT_EQ(words.size(), lines.size());
	std::set<std::string> agreed;
	for (const GnuLine& line : lines)
	{
		// Laid from address 0, so objdump's targets take their top bits from address 0 as ours do.
		const std::string ours = iopTraceMainTable[line.word >> 26](line.word, line.address);
		SCOPED_TRACE(line.mnemonic + " " + line.operands + "  |  " + ours);
		char header[24];
		std::snprintf(header, sizeof(header), "%8.8x %8.8x: ", line.address, line.word);
		ASSERT_EQ(header, ours.substr(0, 19));
		const size_t comma = ours.find(',', 19);
		std::string mnemonic = ours.substr(19, comma - 19);
		mnemonic.erase(mnemonic.find_last_not_of(' ') + 1);
		const std::string& m = line.mnemonic;
		if (gnuOnlyInstructions.count(m))
		{
			EXPECT_EQ("*** Bad OP ***", mnemonic);
			continue;
		}
		if (m == "bc2f" || m == "bc2t")
		{
			EXPECT_EQ(gteCommands.count(line.word & 63) ? gteCommands.at(line.word & 63) : "*** Bad OP ***", mnemonic);
			continue;
		}
		if (rfeSlot.count(m))
		{
			EXPECT_EQ("RFE", mnemonic);
			continue;
		}
		const std::string expected = line.word == 0 ? "NOP" : m == "neg" ? "SUB" : m == "negu" ? "SUBU" : Upper(m);
		EXPECT_EQ(expected, mnemonic);
		std::vector<Atom> gnu, mine;
		ASSERT_TRUE(ParseGnu(line, gnu));
		ASSERT_TRUE(ParseOurs(ours.substr(comma + 1), mine));
		if (line.word == 0)
			gnu.clear();
		Align(m, gnu, mine);
		ASSERT_EQ(gnu.size(), mine.size()) << "GNU " << Describe(gnu) << "| ours " << Describe(mine);
		const bool branch = (m[0] == 'b' && m != "break") || m == "j" || m == "jal";
		for (size_t i = 0; i < gnu.size(); ++i)
		{
			// Immediates agree modulo 2^16 (objdump shows the signed ones signed); targets exactly.
			const u32 modulus = gnu[i].kind == 'n' && !(branch && i + 1 == gnu.size()) ? 0x10000 : 0;
			EXPECT_TRUE(Agree(gnu[i], mine[i], modulus)) << "GNU " << Describe(gnu) << "| ours " << Describe(mine);
		}
		agreed.insert(expected);
	}
	// Every IOP instruction took part (NOP beside SLL) but RFE and the GTE commands.
	EXPECT_EQ(69u, agreed.size());
}

TEST_F(IopGnuAgreementTest, GteCommandsMatchTheHandTable)
{
	std::mt19937 random(3000);
	std::vector<u32> words;
	for (const auto& command : gteCommands)
	{
		for (int draw = 0; draw < 4; ++draw)
			words.push_back(0x4a000000 | (random() & 0x01ffffc0) | command.first);
	}
	const std::vector<GnuLine> lines = GnuObjdump(dir, words, "gte", "mips:3000");
	ASSERT_EQ(words.size(), lines.size());
	for (const GnuLine& line : lines)
	{
		EXPECT_EQ("c2", line.mnemonic);
		char expected[48];
		std::snprintf(expected, sizeof(expected), "%8.8x %8.8x: %-7s,", line.address, line.word, gteCommands.at(line.word & 63).c_str());
		EXPECT_EQ(expected, std::string(iopTraceMainTable[line.word >> 26](line.word, line.address)));
	}
}

using namespace VuWord;

enum Rendering
{
	Vu0Line,
	Vu1Values,
	Vu1Names,
};

class VuGnuAgreementTest : public VuTraceFixture
{
protected:
	TempDir dir;

	std::string Line(Rendering rendering, bool upper, u32 code)
	{
		if (rendering == Vu0Line)
			return (upper ? vu0TraceUpperTable[code & 0x3f] : vu0TraceLowerTable[code >> 25])(code, 0x100);
		NameOnly(rendering == Vu1Names);
		return (upper ? vu1TraceUpperTable[code & 0x3f] : vu1TraceLowerTable[code >> 25])(code, 0x100);
	}

	// Mnemonic and operands of one of our lines, whatever the rendering.
	static void Split(Rendering rendering, const std::string& line, std::string& mnemonic, std::string& operands)
	{
		const size_t start = rendering == Vu1Names ? 1 : 19;
		const size_t end = rendering == Vu0Line ? line.find(',', start) : line.find(' ', start);
		mnemonic = line.substr(start, end - start);
		mnemonic.erase(mnemonic.find_last_not_of(' ') + 1);
		operands = end == std::string::npos ? "" : line.substr(end + 1);
	}

	// VF and VI register numbers in order, and the decimal immediates.
	static std::vector<Atom> OurAtoms(const std::string& operands)
	{
		static const std::regex reg("(VF|VI)([0-9]{2})");
		static const std::regex decimal("-?[0-9]+");
		std::vector<Atom> atoms;
		for (const std::string& piece : Pieces(operands))
		{
			if (std::regex_match(piece, decimal))
				atoms.push_back({'n', {u32(std::stol(piece))}});
			for (std::sregex_iterator it(piece.begin(), piece.end(), reg), end; it != end; ++it)
				atoms.push_back({(*it)[1] == "VF" ? 'f' : 'i', {u32(std::stoul((*it)[2]))}});
		}
		return atoms;
	}

	static std::vector<Atom> GnuAtoms(const GnuLine& line)
	{
		static const std::regex reg("\\$(vf|vi)([0-9]+)[xyzw]*");
		std::vector<Atom> atoms;
		for (const std::string& token : Tokens(line.operands, ",()+-"))
		{
			std::smatch m;
			char* end;
			if (std::regex_match(token, m, reg))
				atoms.push_back({m[1] == "vf" ? 'f' : 'i', {u32(std::stoul(m[2])) & (m[1] == "vi" ? 15 : 31)}});
			else if (std::strtol(token.c_str(), &end, 0), *end == 0)
			{
				// The split took the sign away.
				const u32 value = u32(std::strtol(token.c_str(), nullptr, 0));
				atoms.push_back({'n', {line.operands.find("-" + token) != std::string::npos ? 0u - value : value}});
			}
		}
		// GNU prints ft before fs for these two alone of the ACC family.
		const std::string base = line.mnemonic.substr(0, line.mnemonic.find('.'));
		if ((base == "vadda" || base == "vmsuba") && atoms.size() == 2)
			std::swap(atoms[0], atoms[1]);
		return atoms;
	}

	// GNU's name of our operation.
	static std::string GnuName(const std::string& ours)
	{
		const std::string base = ours.substr(0, ours.find('.'));
		if (base == "CLIP")
			return "vclipw";
		if (base == "NOP" && ours.find('.') != std::string::npos)
			return "vmove"; // the lower MOVE of VF00 into VF00
		std::string name = "v" + Upper(base);
		for (char& c : name)
			c = char(std::tolower(static_cast<unsigned char>(c)));
		return name;
	}
};

// Lower OP-table instructions that have no COP2 macro form: objdump cannot decode them.
const std::set<std::string> microOnly = {"MFP", "XTOP", "XITOP", "XGKICK", "ESADD", "ERSADD", "ELENG", "ERLENG",
	"EATANxy", "EATANxz", "ESUM", "ESQRT", "ERSQRT", "ERCPR", "WAITP", "ESIN", "EATAN", "EEXP"};

TEST_F(VuGnuAgreementTest, MacroFormsAgreeWithGnuObjdump)
{
	// Every slot of the upper table, the upper special tables, the lower OP table and the lower
	// special tables, with random fields and each subset of them forced to zero (GNU insists on
	// zero in fields some instructions leave unused), and the dest masks xyzw and xyz.
	struct Sample
	{
		bool upper;
		u32 code;
	};
	std::vector<Sample> samples;
	std::mt19937 random(1300);
	auto addSlot = [&](bool upper, u32 fixed) {
		for (u32 zeroed = 0; zeroed < 16; ++zeroed)
		{
			for (int draw = 0; draw < 2; ++draw)
			{
				u32 fields = random() & 0x01ffffc0;
				static const u32 masks[4] = {0x01e00000, 0x001f0000, 0x0000f800, 0x000007c0};
				for (u32 f = 0; f < 4; ++f)
				{
					if (zeroed & (1 << f))
						fields &= ~masks[f];
				}
				if (draw == 1 && !(zeroed & 1))
					fields = (fields & ~0x01e00000u) | ((zeroed & 2) ? 0x01c00000 : 0x01e00000);
				// The upper word's flag bits 27-31 do not take part in decoding.
				samples.push_back({upper, fixed | (fixed & 0x3c ? fields & ~(fixed & 0x7c0 ? 0u : 0x7c0u) : fields)
					| (upper ? random() & 0xf8000000 : 0x80000000)});
			}
		}
	};
	for (u32 slot = 0; slot < 0x30; ++slot)
		addSlot(true, slot);
	for (u32 slot = 0; slot < 128; ++slot)
	{
		addSlot(true, ((slot >> 2) << 6) | 0x3c | (slot & 3));
		addSlot(false, ((slot >> 2) << 6) | 0x3c | (slot & 3));
	}
	for (u32 slot : {0x30u, 0x31u, 0x32u, 0x34u, 0x35u})
		addSlot(false, slot);

	std::vector<u32> macro;
	for (const Sample& s : samples)
		macro.push_back(0x4a000000 | (s.code & 0x01ffffff));
	const std::vector<GnuLine> lines = GnuObjdump(dir, macro, "vu", "mips:5900");
	ASSERT_EQ(macro.size(), lines.size()) << "objdump did not run";

	std::set<std::string> agreed, ours;
	for (size_t i = 0; i < samples.size(); ++i)
	{
		const GnuLine& gnu = lines[i];
		std::string vu0Mnemonic, unused;
		Split(Vu0Line, Line(Vu0Line, samples[i].upper, samples[i].code), vu0Mnemonic, unused);
		if (vu0Mnemonic == "*** Bad OP ***")
			continue;
		const std::string operation = vu0Mnemonic.substr(0, vu0Mnemonic.find('.'));
		ours.insert(operation);
		if (gnu.mnemonic == "c2")
		{
			// objdump rejects some field values; an operation without any macro form never decodes.
			continue;
		}
		EXPECT_FALSE(microOnly.count(operation)) << operation;
		const std::string gnuBase = gnu.mnemonic.substr(0, gnu.mnemonic.find('.'));
		const bool gnuHasDest = gnu.mnemonic.find('.') != std::string::npos;
		for (Rendering rendering : {Vu0Line, Vu1Values, Vu1Names})
		{
			const std::string line = Line(rendering, samples[i].upper, samples[i].code);
			SCOPED_TRACE(gnu.mnemonic + " " + gnu.operands + "  |  " + line);
			std::string mnemonic, operands;
			Split(rendering, line, mnemonic, operands);
			EXPECT_EQ(gnuBase, GnuName(mnemonic));
			// MTIR, RINIT and RXOR show dest letters where GNU has none: bits 21-22 hold fsf there.
			if (gnuHasDest)
			{
				const size_t point = mnemonic.find('.');
				EXPECT_EQ(gnu.mnemonic.substr(gnu.mnemonic.find('.')), point == std::string::npos ? "" : mnemonic.substr(point));
			}
			if (gnuBase == "vmove" && mnemonic.compare(0, 3, "NOP") == 0)
				continue; // the NOP form names no register
			EXPECT_EQ(Describe(GnuAtoms(gnu)), Describe(OurAtoms(operands)));
		}
		agreed.insert(operation);
	}
	// Every operation with a macro form agreed at least once; the others are the micro-only ones.
	for (const std::string& operation : ours)
		EXPECT_NE(agreed.count(operation), microOnly.count(operation)) << operation;
}

struct HandCase
{
	u32 code;
	const char* names; // the VU1 name-only line
};

// The lower instructions outside the OP table and the micro-only OP-table ones, with words encoded
// by hand from the instruction format.
TEST_F(VuGnuAgreementTest, MicroOnlyLowerInstructionsMatchTheHandTable)
{
	const HandCase cases[] = {
		{0x01e20805, " LQ.xyzw      VF02, VI01, 5,"},
		{0x03e417ff, " SQ.xyzw      VF02, VI04, -1,"},
		{0x09031003, " ILW.x        VI03, 3, VI02,"},
		{0x0a231003, " ISW.w        VI03, 3, VI02,"},
		{0x11832001, " IADDIU       VI03, VI04, 24577,"},
		{0x1203207f, " ISUBIU       VI03, VI04, 127,"},
		{0x20000000, " FCEQ         VI01, Clip,"},
		{0x22fedcba, " FCSET        Clip, fedcba,"},
		{0x24000fff, " FCAND        VI01, 00000fff,"},
		{0x26000000, " FCOR         VI01, Clip,"},
		{0x28050123, " FSEQ         VI05, Status, 123,"},
		{0x2a000000, " FSSET        Status,"},
		{0x2c2507ff, " FSAND        VI05, Status, fff,"},
		{0x2e050001, " FSOR         VI05, Status, 001,"},
		{0x30053000, " FMEQ         VI05, MAC, VI06,"},
		{0x34053000, " FMAND        VI05, MAC, VI06,"},
		{0x36053000, " FMOR         VI05, MAC, VI06,"},
		{0x38070000, " FCGET        VI07, Clip,"},
		{0x400007fe, " B            -2,"},
		{0x421f0010, " BAL          16, VI15,"},
		{0x48003800, " JR           VI07,"},
		{0x4a0f3800, " JALR         VI15, VI07,"},
		{0x50434001, " IBEQ         1, VI03, VI08,"},
		{0x52434400, " IBNE         -1024, VI03, VI08,"},
		{0x58034000, " IBLTZ        0, VI03, VI08,"},
		{0x5a034002, " IBGTZ        2, VI03, VI08,"},
		{0x5c034003, " IBLEZ        3, VI03, VI08,"},
		{0x5e034004, " IBEZ         4, VI03, VI08,"},
		{0x8103067c, " MFP.x        VF03, *RES*,"},
		{0x800306bc, " XTOP         VI03,"},
		{0x800306bd, " XITOP        VI03,"},
		{0x800046fc, " XGKICK       VI08,"},
		{0x8000473c, " ESADD        VF08,"},
		{0x8000473d, " ERSADD       VF08,"},
		{0x8000473e, " ELENG        VF08,"},
		{0x8000473f, " ERLENG       VF08,"},
		{0x8000477c, " EATANxy      VF08,"},
		{0x8000477d, " EATANxz      VF08,"},
		{0x8000477e, " ESUM         VF08,"},
		{0x802047bc, " ESQRT        VF08y,"},
		{0x804047bd, " ERSQRT       VF08z,"},
		{0x806047be, " ERCPR        VF08w,"},
		{0x800007bf, " WAITP       "},
		{0x800047fc, " ESIN         VF08x,"},
		{0x802047fd, " EATAN        VF08y,"},
		{0x804047fe, " EEXP         VF08z,"},
	};
	NameOnly(true);
	for (const HandCase& c : cases)
		EXPECT_EQ(c.names, std::string(vu1TraceLowerTable[c.code >> 25](c.code, 0))) << std::hex << c.code;
}
}

// Both R5900 disassemblers against the GNU disassembler as an independent decoder: over every
// instruction that mipsel-linux-gnu-as accepts for -march=r5900 (found by sampling the whole
// decode space, decoding with objdump and keeping what the assembler reproduces), mnemonics
// agree through a small map of this system's own spellings, and so do register numbers,
// immediates (modulo 2^16) and branch and jump targets.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>

#include "DisasmTestSupport.h"
#include "GnuObjdump.h"
#include "R5900OpTables.h"
#include "R5900TraceDisasm.h"
#include "R5900WordSampler.h"
#include "TempDir.h"
#include "TestFiles.h"

namespace
{
// A register or number of an instruction text. Trace names such as "*RES*" stand for several
// registers, so an atom holds every number its text can mean.
struct Atom
{
	char kind; // g GPR, f FPR, c COP0, k FPU control, v VF, i VI, n number
	std::vector<u32> values;
};

class GnuTools
{
public:
	std::vector<GnuLine> Objdump(const std::vector<u32>& words, const std::string& name)
	{
		return GnuObjdump(dir, words, name, "mips:5900");
	}

	// Assembles one instruction per entry at its own address; returns the entries the assembler
	// rejects (by index) and leaves the binary of the rest.
	std::set<size_t> Assemble(const std::vector<std::string>& lines, const std::set<size_t>& skip, const std::string& bin)
	{
		const std::string source = dir.File("corpus.s"), object = dir.File("corpus.o"), errors = dir.File("as.txt");
		std::ofstream out(source);
		out << ".set noreorder\n.set noat\n.set nomacro\nbase:\n";
		for (size_t i = 0; i < lines.size(); ++i)
			out << ".org " << 4 * i << "\n" << (skip.count(i) ? "" : lines[i]) << "\n";
		out.close();
		const int status = RunGnuTool(std::string(ORVEX_MIPS_AS) + " -march=r5900 -mabi=n32 -EL -o '" + object + "' '" + source + "' 2> '" + errors + "'");
		std::set<size_t> rejected;
		// A warning counts as a refusal too: a macro expanded into several instructions, or an
		// operand the assembler had to bend.
		static const std::regex error("^[^:]*corpus\\.s:([0-9]+): (Error|Warning):.*$");
		std::istringstream in(ReadTextFile(errors));
		std::string s;
		std::smatch m;
		while (std::getline(in, s))
		{
			if (std::regex_match(s, m, error))
			{
				const size_t sourceLine = std::stoul(m[1]);
				if (sourceLine >= 6 && sourceLine % 2 == 0)
					rejected.insert((sourceLine - 6) / 2);
			}
		}
		if (status == 0)
			RunGnuTool(std::string(ORVEX_MIPS_OBJCOPY) + " -O binary -j .text '" + object + "' '" + bin + "'");
		return rejected;
	}

	TempDir dir;
};

bool IsBranch(const std::string& mnemonic)
{
	return (mnemonic[0] == 'b' && mnemonic != "break") || mnemonic == "j" || mnemonic == "jal" || mnemonic == "jalx";
}

// A VF or VI name followed by component letters ("vf04xyzw", "c2c19w").
bool LookupWithComponents(const char* const* names, const std::string& token, std::vector<u32>& found)
{
	for (u32 i = 0; i < 32; ++i)
	{
		const size_t length = std::strlen(names[i]);
		if (token.compare(0, length, names[i]) == 0 && token.find_first_not_of("xyzw", length) == std::string::npos)
			found.push_back(i);
	}
	return !found.empty();
}

class R5900GnuAgreementTest : public RegisterFileFixture
{
protected:
	// GNU names of COP0, FPU-control and VI registers, learnt from objdump itself.
	std::map<std::string, Atom> gnuControlNames;

	void LearnControlNames(GnuTools& tools)
	{
		std::vector<u32> words;
		for (u32 n = 0; n < 32; ++n)
		{
			words.push_back(0x40800000 | (n << 11)); // mtc0 zero, n
			words.push_back(0x44c00000 | (n << 11)); // ctc1 zero, n
			words.push_back(0x48c00000 | (n << 11)); // ctc2 zero, n
		}
		for (const GnuLine& line : tools.Objdump(words, "names"))
		{
			const std::string name = line.operands.substr(line.operands.find(',') + 1);
			const char kind = line.mnemonic == "mtc0" ? 'c' : line.mnemonic == "ctc1" ? 'k' : 'i';
			gnuControlNames[line.mnemonic + " " + name] = {kind, {(line.word >> 11) & 31}};
		}
	}

	// objdump's operands in the assembler's spelling: "$" before GPR names, control registers by
	// number.
	std::string AssemblerOperands(const std::string& mnemonic, const std::string& operands)
	{
		static const std::regex gpr("(^|[,( ])(zero|at|v[01]|a[0-3]|t[0-9]|s[0-8]|k[01]|gp|sp|fp|ra)(?=[,) ]|$)");
		std::string text = std::regex_replace(operands, gpr, "$1$$$2");
		const std::string controlMove = mnemonic == "mfc0" ? "mtc0" : mnemonic == "cfc1" ? "ctc1" : mnemonic;
		const size_t comma = text.find(',');
		if (comma != std::string::npos && gnuControlNames.count(controlMove + " " + text.substr(comma + 1)))
		{
			const Atom& reg = gnuControlNames[controlMove + " " + text.substr(comma + 1)];
			if (reg.kind != 'i')
				text = text.substr(0, comma + 1) + "$" + std::to_string(reg.values[0]);
		}
		return text;
	}

	bool ParseGnu(const GnuLine& line, std::vector<Atom>& atoms)
	{
		static const char* const gprNames[32] = {"zero", "at", "v0", "v1", "a0", "a1", "a2", "a3", "t0", "t1", "t2",
			"t3", "t4", "t5", "t6", "t7", "s0", "s1", "s2", "s3", "s4", "s5", "s6", "s7", "t8", "t9", "k0", "k1", "gp",
			"sp", "s8", "ra"};
		const std::string& m = line.mnemonic;
		const std::string controlMove = m == "mfc0" ? "mtc0" : m == "cfc1" ? "ctc1" : m == "cfc2" ? "ctc2" : m;
		for (const std::string& token : Tokens(line.operands, ",()+- "))
		{
			static const std::regex vuReg("\\$(vf|vi|f)([0-9]+)[xyzw]*");
			std::smatch r;
			char* end;
			if (gnuControlNames.count(controlMove + " " + token) && token != "zero" && token.find(',') == std::string::npos
				&& Lookup(gprNames, 32, token).empty())
				atoms.push_back(gnuControlNames[controlMove + " " + token]);
			else if (!Lookup(gprNames, 32, token).empty())
				atoms.push_back({'g', Lookup(gprNames, 32, token)});
			else if (std::regex_match(token, r, vuReg))
				atoms.push_back({r[1] == "vf" ? 'v' : r[1] == "vi" ? 'i' : 'f', {u32(std::stoul(r[2]))}});
			else if (token == "$Q" || token == "$I" || token == "$R" || token.compare(0, 4, "$ACC") == 0)
				continue;
			else if (std::strtoll(token.c_str(), &end, 0), *end == 0)
				atoms.push_back({'n', {u32(std::strtoll(token.c_str(), nullptr, 0))}});
			else
				return false;
		}
		// objdump writes negative offsets with their sign, which the split above removed.
		if (line.operands.find('-') != std::string::npos)
		{
			for (Atom& atom : atoms)
			{
				if (atom.kind == 'n' && line.operands.find("-" + std::to_string(atom.values[0])) != std::string::npos)
					atom.values[0] = 0u - atom.values[0];
			}
		}
		return true;
	}

	// The assembler-syntax text after its mnemonic.
	static bool ParseOurs(const std::string& mnemonic, const std::string& operands, std::vector<Atom>& atoms)
	{
		// In these, "Q", "I" and "R" are the names of VI registers 22, 21 and 20.
		static const std::set<std::string> viOperands = {"cfc2", "ctc2", "viadd", "visub", "viand", "vior", "viaddi",
			"vilwr", "viswr", "vlqi", "vlqd", "vsqi", "vsqd", "vmtir", "vmfir", "vrnext", "vrget", "vrinit", "vrxor"};
		const bool cop0Move = mnemonic == "mfc0" || mnemonic == "mtc0";
		const bool vuMove = viOperands.count(mnemonic) != 0;
		std::vector<std::string> tokens = Tokens(operands, ",() \t");
		for (std::string& token : tokens)
		{
			// "(--vi05)" and "(vi05++)"; a dash inside a name ("VPU-STAT") stays.
			token.erase(0, token.find_first_not_of("+-"));
			token.erase(token.find_last_not_of("+-") + 1);
		}
		// The R register of the R-register instructions is their fixed operand.
		if ((mnemonic == "vrnext" || mnemonic == "vrget") && !tokens.empty() && tokens.back() == "R")
			tokens.pop_back();
		if ((mnemonic == "vrinit" || mnemonic == "vrxor") && !tokens.empty() && tokens.front() == "R")
			tokens.erase(tokens.begin());
		for (const std::string& token : tokens)
		{
			std::vector<u32> found;
			char* end;
			if (token.empty() || token == "---" || token.find_first_not_of("xyzw") == std::string::npos)
				continue; // the mask after "(vi02)" of vilwr and viswr
			if (vuMove && LookupWithComponents(disasmViNames, token, found))
				atoms.push_back({'i', found});
			else if (cop0Move && !Lookup(disasmCop0Names, 32, token).empty())
				atoms.push_back({'c', Lookup(disasmCop0Names, 32, token)});
			else if (!Lookup(disasmGprNames, 32, token).empty())
				atoms.push_back({'g', Lookup(disasmGprNames, 32, token)});
			else if (!Lookup(disasmFprNames, 32, token).empty())
				atoms.push_back({'f', Lookup(disasmFprNames, 32, token)});
			else if (!Lookup(disasmFcrNames, 32, token).empty())
				atoms.push_back({'k', Lookup(disasmFcrNames, 32, token)});
			else if (token == "ACC" || token == "Q" || token == "I" || token == "R")
				continue;
			else if (LookupWithComponents(disasmVfNames, token, found))
				atoms.push_back({'v', found});
			else if (LookupWithComponents(disasmViNames, token, found))
				atoms.push_back({'i', found});
			else if (token.compare(0, 2, "0x") == 0 && (std::strtoul(token.c_str(), &end, 16), *end == 0))
				atoms.push_back({'n', {u32(std::strtoul(token.c_str(), nullptr, 16))}});
			else
				return false;
		}
		return true;
	}

	// The trace operands: "value (name)", "hex (decimal)", "hex (value (name))" or a plain hex.
	static bool ParseTrace(const std::string& mnemonic, const std::string& operands, std::vector<Atom>& atoms)
	{
		static const std::regex named("(?:.* )?\\(([^()]+)\\)");
		static const std::regex immediate("([0-9a-f]{2,4}) \\([0-9]+\\)");
		static const std::regex memRef("([0-9a-f]{4}) \\([0-9a-f]{8} \\(([^()]+)\\)\\)");
		static const std::regex plain("[0-9a-f]{1,8}");
		const bool cop0Move = mnemonic == "MFC0" || mnemonic == "MTC0";
		const bool fpuControl = mnemonic == "CFC1" || mnemonic == "CTC1";
		const bool vuMove = mnemonic == "CFC2" || mnemonic == "CTC2";
		for (const std::string& operand : Tokens(operands, ","))
		{
			std::smatch m;
			std::string name;
			if (std::regex_match(operand, m, immediate))
			{
				atoms.push_back({'n', {u32(std::stoul(m[1], nullptr, 16))}});
				continue;
			}
			if (std::regex_match(operand, m, memRef))
			{
				atoms.push_back({'n', {u32(std::stoul(m[1], nullptr, 16))}});
				name = m[2];
			}
			else if (std::regex_match(operand, m, named))
				name = m[1];
			else if (std::regex_match(operand, plain))
			{
				// MFSA and MTSA show the SA register's value, which names nothing.
				if (mnemonic != "MFSA" && mnemonic != "MTSA")
					atoms.push_back({'n', {u32(std::stoul(operand, nullptr, 16))}});
				continue;
			}
			else
				return false;
			if (name == "hi" || name == "lo" || name == "ACC" || name == "Q" || name == "I")
				continue;
			if (cop0Move && !Lookup(r5900TraceCop0Names, 32, name).empty())
				atoms.push_back({'c', Lookup(r5900TraceCop0Names, 32, name)});
			else if (fpuControl && !Lookup(r5900TraceFcrNames, 32, name).empty())
				atoms.push_back({'k', Lookup(r5900TraceFcrNames, 32, name)});
			else if (vuMove && !Lookup(traceViNames, 32, name).empty())
				atoms.push_back({'i', Lookup(traceViNames, 32, name)});
			else if (!Lookup(r5900TraceGprNames, 32, name).empty())
				atoms.push_back({'g', Lookup(r5900TraceGprNames, 32, name)});
			else if (!Lookup(r5900TraceFprNames, 32, name).empty())
				atoms.push_back({'f', Lookup(r5900TraceFprNames, 32, name)});
			else if (!Lookup(traceVfNames, 32, name).empty())
				atoms.push_back({'v', Lookup(traceVfNames, 32, name)});
			else
				return false;
		}
		return true;
	}

	static bool NumbersAgree(u32 gnu, const std::vector<u32>& ours, u32 modulus)
	{
		for (u32 value : ours)
		{
			if (modulus == 0 ? value == gnu : (value - gnu) % modulus == 0)
				return true;
		}
		return false;
	}

	// GNU omits a zero destination (mult, madd) or prints one that the system leaves out (div);
	// its aliases for ori, sub, subu, dsub and dsubu omit a zero source.
	static void MatchZeroRegisters(const std::string& gnuMnemonic, std::vector<Atom>& gnu, std::vector<Atom>& ours, bool inOrder)
	{
		auto isZero = [](const std::vector<Atom>& atoms, size_t i) {
			return i < atoms.size() && atoms[i].kind == 'g' && atoms[i].values == std::vector<u32>{0};
		};
		static const std::set<std::string> zeroSourceAliases = {"dli", "neg", "negu", "dneg", "dnegu"};
		if (ours.size() == gnu.size() + 1 && zeroSourceAliases.count(gnuMnemonic) && isZero(ours, 1))
			ours.erase(ours.begin() + 1);
		else if (ours.size() == gnu.size() + 1)
		{
			// The trace shows the zero destination of a multiply last, in its own order.
			for (size_t i = 0; i < (inOrder ? 1 : ours.size()); ++i)
			{
				if (isZero(ours, i))
				{
					ours.erase(ours.begin() + i);
					break;
				}
			}
		}
		else if (gnu.size() == ours.size() + 1 && isZero(gnu, 0))
			gnu.erase(gnu.begin());
	}

	static std::string Describe(const std::vector<Atom>& atoms)
	{
		std::string text;
		for (const Atom& atom : atoms)
			text += std::string(1, atom.kind) + std::to_string(atom.values[0]) + " ";
		return text;
	}

	static bool IsCop2Arithmetic(u32 word) { return (word >> 26) == 18 && (word & (1u << 25)); }

	// The mnemonic the assembler-syntax disassembler prints for a GNU mnemonic.
	static std::string OurMnemonic(const GnuLine& line)
	{
		static const std::map<std::string, std::string> spellings = {{"sync", "SYNC"}, {"sync.p", "SYNC"},
			{"pmsubw", "msubw"}, {"trunc.w.s", "cvt.w.s"}, {"dli", "ori"}, {"neg", "sub"}, {"negu", "subu"},
			{"dneg", "dsub"}, {"dnegu", "dsubu"}, {"vcallmsr", "callmsr"}, {"vclipw", "vclip"},
			// The interlock bit of the COP2 moves is not shown.
			{"qmfc2.i", "qmfc2"}, {"qmtc2.i", "qmtc2"}, {"cfc2.i", "cfc2"}, {"ctc2.i", "ctc2"},
			{"qmfc2.ni", "qmfc2"}, {"qmtc2.ni", "qmtc2"}, {"cfc2.ni", "cfc2"}, {"ctc2.ni", "ctc2"}};
		static const std::set<std::string> vuWithoutSuffix = {"vlqi", "vlqd", "vsqi", "vsqd", "vmfir", "vmtir",
			"vilwr", "viswr", "vrnext", "vrget", "vrinit", "vrxor", "vdiv", "vsqrt", "vrsqrt", "vwaitq", "vnop",
			"viadd", "visub", "viand", "vior", "viaddi", "vcallms", "vcallmsr", "vclipw"};
		const std::string& m = line.mnemonic;
		const std::string base = m.substr(0, m.find('.'));
		std::string mnemonic = IsCop2Arithmetic(line.word) && vuWithoutSuffix.count(base) ? base : m;
		if (spellings.count(mnemonic))
			mnemonic = spellings.at(mnemonic);
		if (base == "vmove" || base == "vmr32")
			mnemonic += ",";
		return mnemonic;
	}

	// The mnemonic the trace disassembler prints for a GNU mnemonic.
	static std::string TraceMnemonic(const GnuLine& line)
	{
		static const std::map<std::string, std::string> spellings = {{"dsubu", "DSDBU"}, {"pext5", "PEXTS"},
			{"ppac5", "PPACS"}, {"trunc.w.s", "CVTWs"}, {"sync.p", "SYNC"}, {"dli", "ORI"}, {"neg", "SUB"},
			{"negu", "SUBU"}, {"dneg", "DSUB"}, {"dnegu", "DSDBU"}, {"vmini", "VMINI"}, {"viaddi", "VIADDI"},
			{"vwaitq", "VWAITQ"}, {"vmax", "VMAX"}};
		if (line.word == 0)
			return "NOP";
		std::string m = line.mnemonic;
		if (IsCop2Arithmetic(line.word) || (line.word >> 26) == 18)
			m = m.substr(0, m.find('.'));
		if (spellings.count(m))
			return spellings.at(m);
		std::string upper;
		for (char c : m)
			upper += char(std::toupper(static_cast<unsigned char>(c)));
		if ((line.word >> 26) == 17 && m.find('.') != std::string::npos)
		{
			// FPU: "c.eq.s" is "CEQs", the format letter in lower case.
			std::string fpu;
			for (char c : upper.substr(0, upper.rfind('.')))
			{
				if (c != '.')
					fpu += c;
			}
			return fpu + m.substr(m.rfind('.') + 1);
		}
		if (IsCop2Arithmetic(line.word) && std::string("xyzwqi").find(m.back()) != std::string::npos)
			upper.back() = m.back();
		return upper;
	}

	// Empty when the two operand lists agree; in order for the assembler syntax, as multisets for
	// the trace, whose operand order is its own.
	static std::string CompareAtoms(const GnuLine& line, std::vector<Atom> gnu, std::vector<Atom> ours, bool inOrder)
	{
		const std::string& m = line.mnemonic;
		const std::string base = m.substr(0, m.find('.'));
		static const std::set<std::string> traps = {"tge", "tgeu", "tlt", "tltu", "teq", "tne"};
		if (traps.count(m) && !gnu.empty() && gnu.back().kind == 'n')
			gnu.pop_back(); // the trap code, which this system does not show
		MatchZeroRegisters(m, gnu, ours, inOrder);
		if (base == "vadda" || base == "vmsuba")
		{
			// GNU prints ft before fs for these two alone of the ACC family.
			for (size_t i = 0; i + 1 < gnu.size(); ++i)
			{
				if (gnu[i].kind == 'v' && gnu[i + 1].kind == 'v')
				{
					std::swap(gnu[i], gnu[i + 1]);
					break;
				}
			}
		}
		if (!inOrder && (m == "dsll32" || m == "dsrl32" || m == "dsra32") && !ours.empty() && ours.back().kind == 'n')
			ours.back().values[0] -= 32; // the trace shows the shift amount, GNU the field
		if (!inOrder && m == "jal" && !ours.empty() && ours.back().kind == 'g')
			ours.pop_back(); // the trace shows ra
		const bool vrInstruction = base == "vrnext" || base == "vrget" || base == "vrinit" || base == "vrxor";
		if (gnu.size() != ours.size())
			return "operand count: GNU " + Describe(gnu) + "| ours " + Describe(ours);
		std::vector<bool> used(ours.size());
		for (size_t i = 0; i < gnu.size(); ++i)
		{
			const bool target = IsBranch(m) && i + 1 == gnu.size();
			const u32 modulus = target ? 0 : base == "viaddi" ? 32 : 0x10000;
			bool matched = false;
			for (size_t j = inOrder ? i : 0; j < (inOrder ? i + 1 : ours.size()) && !matched; ++j)
			{
				// The R-register instructions name their VF register from the VI table.
				const bool kindsAgree = gnu[i].kind == ours[j].kind || (vrInstruction && gnu[i].kind == 'v' && ours[j].kind == 'i');
				if (used[j] || !kindsAgree)
					continue;
				if (gnu[i].kind == 'n' ? NumbersAgree(gnu[i].values[0], ours[j].values, modulus) : NumbersAgree(gnu[i].values[0], ours[j].values, 0))
					matched = used[j] = true;
			}
			if (!matched)
				return "operands: GNU " + Describe(gnu) + "| ours " + Describe(ours);
		}
		return "";
	}
};

// Instructions that the GNU tools know for the R5900 and this system's decode tables do not:
// their slots hold the unknown texts.
const std::set<std::string> gnuOnlyInstructions = {"wait", "cfc0", "ctc0", "cvt.l.s", "trunc.l.s", "round.l.s",
	"ceil.l.s", "floor.l.s", "round.w.s", "floor.w.s"};

// The R5900 FPU has single precision only: every ".d" form is one of them too.
bool IsGnuOnly(const std::string& mnemonic)
{
	return gnuOnlyInstructions.count(mnemonic) || (mnemonic.size() > 2 && mnemonic.compare(mnemonic.size() - 2, 2, ".d") == 0);
}

// GNU's generic coprocessor form, which it prints when a field that the instruction leaves unused
// is not zero; this system decodes by the table fields alone, so there is nothing to compare.
const std::set<std::string> gnuGenericForms = {"c0", "c1", "c2"};

TEST_F(R5900GnuAgreementTest, DisassemblersAgreeWithGnuObjdump)
{
	GnuTools tools;
	LearnControlNames(tools);
	ASSERT_GE(gnuControlNames.size(), 90u) << "objdump did not run";

	// Decode the sample with objdump and keep what the assembler reproduces.
	std::vector<GnuLine> sampled = tools.Objdump(R5900SampleWords(2), "sample");
	std::vector<std::string> source;
	std::set<size_t> skip;
	for (const GnuLine& line : sampled)
	{
		std::string operands = line.operands;
		if (IsBranch(line.mnemonic) && line.mnemonic[0] == 'b')
		{
			// Branch targets relative to a label, so that the assembler resolves them itself.
			const size_t last = operands.rfind(',') == std::string::npos ? 0 : operands.rfind(',') + 1;
			operands = operands.substr(0, last) + "base+" + operands.substr(last);
		}
		source.push_back(line.mnemonic + " " + AssemblerOperands(line.mnemonic, operands));
		if (line.mnemonic == ".word" || line.mnemonic == "...")
			skip.insert(source.size() - 1);
	}
	const std::string bin = tools.dir.File("accepted.bin");
	for (int pass = 0; pass < 6; ++pass)
	{
		const std::set<size_t> rejected = tools.Assemble(source, skip, bin);
		if (rejected.empty())
			break;
		skip.insert(rejected.begin(), rejected.end());
	}
	std::vector<GnuLine> accepted;
	for (const GnuLine& line : GnuObjdumpFile(bin, "mips:5900"))
	{
		const size_t index = line.address / 4;
		if (index < source.size() && !skip.count(index) && line.mnemonic != ".word")
			accepted.push_back(line);
	}
	ASSERT_GT(accepted.size(), 5000u);

	std::set<std::string> recordsSeen, traceBadSeen;
	std::vector<std::string> faults;
	for (const GnuLine& line : accepted)
	{
		eeRegs.code = line.word;
		const R5900OpcodeInfo& record = r5900DecodeOp();
		recordsSeen.insert(record.name);
		std::string ours;
		R5900DisasmWord(ours, line.word, line.address);
		std::ostringstream where;
		where << std::hex << line.word << " GNU \"" << line.mnemonic << " " << line.operands << "\"";

		const std::string base = line.mnemonic.substr(0, line.mnemonic.find('.'));
		if (gnuGenericForms.count(base))
			continue;
		if (IsGnuOnly(line.mnemonic))
		{
			if (ours != "?????" && ours != "MMI ??" && ours != "COP0 ??" && ours != "FPU ??" && ours != "COP2 ??")
				faults.push_back(where.str() + ": ours \"" + ours + "\", expected an unknown text");
			continue;
		}

		// Assembler syntax.
		const std::string mnemonic = OurMnemonic(line);
		static const std::set<std::string> fixedTexts = {"SYNC", "cache", "pref", "syscall", "break", "vcallms", "callmsr"};
		std::vector<Atom> gnuAtoms, ourAtoms;
		const bool gnuParsed = ParseGnu(line, gnuAtoms);
		if (line.mnemonic == "sqrt.s")
		{
			// GNU reads sqrt.s's source from fs as on other MIPS; the R5900 takes it from ft.
			gnuAtoms = {{'f', {(line.word >> 6) & 31}}, {'f', {(line.word >> 16) & 31}}};
		}
		// pabsw and pabsh have no blank between mnemonic and operands.
		const bool glued = mnemonic == "pabsw" || mnemonic == "pabsh";
		if (ours.compare(0, mnemonic.size(), mnemonic) != 0
			|| (ours.size() > mnemonic.size() && !std::isspace(static_cast<unsigned char>(ours[mnemonic.size()])) && !glued))
			faults.push_back(where.str() + ": ours \"" + ours + "\", expected mnemonic " + mnemonic);
		else if (!gnuParsed)
			faults.push_back(where.str() + ": GNU operands not understood");
		else if (!fixedTexts.count(mnemonic) && !ParseOurs(mnemonic, ours.substr(mnemonic.size()), ourAtoms))
			faults.push_back(where.str() + ": ours \"" + ours + "\" not understood");
		else if (!fixedTexts.count(mnemonic))
		{
			const std::string fault = CompareAtoms(line, gnuAtoms, ourAtoms, true);
			if (!fault.empty())
				faults.push_back(where.str() + ": ours \"" + ours + "\": " + fault);
		}

		// Trace: lines with operands must name the same registers and numbers.
		eeRegs.pc = line.address;
		std::string trace;
		r5900TraceMainTable[line.word >> 26](trace, line.word);
		if (trace.compare(11, 14, "*** Bad OP ***") == 0)
		{
			traceBadSeen.insert(IsCop2Arithmetic(line.word) || base == "pmfhl" || base == "pmthl" ? base : line.mnemonic);
			continue;
		}
		const size_t end = trace.find_first_of(" \t,", 11);
		const std::string traceMnemonic = trace.substr(11, end - 11);
		if (traceMnemonic != TraceMnemonic(line))
		{
			faults.push_back(where.str() + ": trace \"" + trace + "\", expected mnemonic " + TraceMnemonic(line));
			continue;
		}
		const std::string traceOperands = traceMnemonic == "CACHE" ? trace.substr(trace.find(", ") + 2)
			: trace.find('\t') == std::string::npos ? "" : trace.substr(trace.find('\t') + 1);
		if (traceOperands.empty() || traceMnemonic == "SYSCALL")
			continue;
		std::vector<Atom> traceAtoms;
		if (!ParseTrace(traceMnemonic, traceOperands, traceAtoms))
			faults.push_back(where.str() + ": trace \"" + trace + "\" not understood");
		else
		{
			const std::string fault = CompareAtoms(line, gnuAtoms, traceAtoms, false);
			if (!fault.empty())
				faults.push_back(where.str() + ": trace \"" + trace + "\": " + fault);
		}
	}
	for (size_t i = 0; i < faults.size() && i < 60; ++i)
		ADD_FAILURE() << faults[i];
	EXPECT_EQ(0u, faults.size());

	// The sample reached every instruction record.
	std::set<std::string> missing;
	auto collect = [&](const auto& table) {
		for (const R5900OpcodeInfo& r : table)
		{
			if (r.selectSubclass == nullptr && std::strstr(r.name, "Unknown") == nullptr && !recordsSeen.count(r.name))
				missing.insert(r.name);
		}
	};
	collect(r5900OpTables.standard);
	collect(r5900OpTables.special);
	collect(r5900OpTables.regimm);
	collect(r5900OpTables.mmi);
	collect(r5900OpTables.mmi0);
	collect(r5900OpTables.mmi1);
	collect(r5900OpTables.mmi2);
	collect(r5900OpTables.mmi3);
	collect(r5900OpTables.cop0);
	collect(r5900OpTables.cop0Bc0);
	collect(r5900OpTables.cop0C0);
	collect(r5900OpTables.cop1);
	collect(r5900OpTables.cop1Bc1);
	collect(r5900OpTables.cop1S);
	collect(r5900OpTables.cop1W);
	for (const std::string& name : missing)
		ADD_FAILURE() << "no accepted instruction decodes to " << name;

	// The trace disassembler knows every instruction but those it leaves out on purpose: the
	// multiply-adds, the HI1/LO1 moves and pipeline-1 divides, PLZCW, PMFHL, PMTHL, the
	// constant shifts of MMI, and a group of VU0 macro instructions.
	const std::set<std::string> traceLeavesOut = {"div1", "divu1", "madd", "madd1", "maddu", "maddu1", "mfhi1",
		"mflo1", "mthi1", "mtlo1", "plzcw", "pmfhl", "pmthl", "psllh", "psllw", "psrah", "psraw", "psrlh", "psrlw",
		"vabs", "vclipw", "vilwr", "viswr", "vlqd", "vlqi", "vmfir", "vmsuba", "vmsubai", "vmsubaq", "vmtir",
		"vmulai", "vmulaq", "vnop", "vopmula", "vsqd", "vsqi", "vsuba", "vsubai", "vsubaq"};
	EXPECT_EQ(traceLeavesOut, traceBadSeen);
}
} // namespace

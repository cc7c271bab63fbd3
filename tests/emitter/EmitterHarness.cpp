// The emitter's test oracle (GNU as and objdump, batched) and the executable page.
#include "EmitterHarness.h"
#include "TestFiles.h"

#include <gtest/gtest.h>

#include "Utilities/HostPageProtect.h"

#include <elf.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>

#ifndef ORVEX_GNU_AS
#error "ORVEX_GNU_AS must name the GNU assembler"
#endif
#ifndef ORVEX_GNU_OBJDUMP
#error "ORVEX_GNU_OBJDUMP must name GNU objdump"
#endif

namespace EmitterHarness
{
	namespace
	{
		// This bounds one case, not a whole table: EmitCase copies the bytes out, and the next
		// case overwrites them from the first byte.
		constexpr size_t ScratchSize = 64 * 1024;
		alignas(4096) u8 scratch[ScratchSize];

		// Failures past this many are only counted, so that one broken rule does not drown
		// the log.
		constexpr int MaxReported = 25;

		// The tools run under a time limit, so a hung assembler fails the test.
		const std::string ToolLimit = "timeout 120 ";

		// Inside single quotes a shell expands nothing, so only the quote itself needs care: it
		// closes the string, adds an escaped quote and opens a new string. The text a'b becomes
		// 'a'\''b'.
		std::string ShellQuote(const std::string& text)
		{
			std::string quoted = "'";
			for (char c : text)
			{
				if (c == '\'')
					quoted += "'\\''";
				else
					quoted += c;
			}
			return quoted + "'";
		}

		// Binary mode keeps machine code and newlines unchanged. The stream closes on return, so
		// the file is flushed before a tool is started on it.
		void WriteFile(const std::string& path, const void* data, size_t size)
		{
			std::ofstream out(path, std::ios::binary);
			out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
		}

		// A blank is only remembered when seen and written once another character follows, so runs
		// shrink to one space and trailing blanks vanish.
		std::string FoldBlanks(const std::string& text)
		{
			std::string folded;
			bool blank = false;
			for (char c : text)
			{
				if (c == ' ' || c == '\t')
				{
					// Nothing has been written yet at the start of the text, so leading blanks are
					// dropped as well.
					blank = !folded.empty();
					continue;
				}
				if (blank)
					folded += ' ';
				blank = false;
				folded += c;
			}
			return folded;
		}

		std::string Listing(const std::vector<Disassembled>& lines)
		{
			std::string text;
			for (const Disassembled& line : lines)
			{
				char offset[16];
				std::snprintf(offset, sizeof(offset), "%4x: ", line.Offset);
				text += std::string("      ") + offset + line.BytesHex + "  " + line.Text + "\n";
			}
			return text.empty() ? "      (nothing)\n" : text;
		}

		// The bytes of .text and the offsets of the case labels in the assembled object.
		struct AssembledObject
		{
			Bytes Text;
			// In a relocatable object a symbol's value is its offset within its section, so these
			// values index Text directly.
			std::map<std::string, u32> Labels;
			std::vector<u32> Relocations; // offsets in .text
			// Empty on success. Assemble checks it before it uses the other fields.
			std::string Error;
		};

		// Headers, symbols and relocations are copied out with memcpy because their place in the
		// file image need not suit their alignment. Problems found by the explicit checks come
		// back in Error; a bad section index or offset throws std::out_of_range instead.
		AssembledObject ReadObject(const std::string& path)
		{
			AssembledObject object;
			const std::string image = ReadTextFile(path);
			const auto bytes = reinterpret_cast<const u8*>(image.data());
			// The size test comes first, so the magic and class bytes are read only when a whole
			// header is present.
			if (image.size() < sizeof(Elf32_Ehdr) || std::memcmp(bytes, ELFMAG, SELFMAG) != 0 || bytes[EI_CLASS] != ELFCLASS32)
			{
				object.Error = "the assembler did not write a 32-bit ELF object";
				return object;
			}
			Elf32_Ehdr header;
			std::memcpy(&header, bytes, sizeof(header));
			if (header.e_shoff + static_cast<size_t>(header.e_shnum) * sizeof(Elf32_Shdr) > image.size())
			{
				object.Error = "the object's section table lies outside the file";
				return object;
			}
			std::vector<Elf32_Shdr> sections(header.e_shnum);
			std::memcpy(sections.data(), bytes + header.e_shoff, sections.size() * sizeof(Elf32_Shdr));
			// This substring constructor throws when the offset lies past the end of the image and
			// cuts the length short when the section runs over it.
			auto sectionData = [&](const Elf32_Shdr& s) { return std::string(image, s.sh_offset, s.sh_size); };
			const std::string names = sectionData(sections.at(header.e_shstrndx));
			int textIndex = -1;
			for (size_t i = 0; i < sections.size(); i++)
			{
				// The whole name must match, so .rel.text or .text.hot is not taken for .text.
				if (std::strcmp(names.c_str() + sections[i].sh_name, ".text") == 0)
					textIndex = static_cast<int>(i);
			}
			if (textIndex < 0)
			{
				object.Error = "the object has no .text section";
				return object;
			}
			const std::string text = sectionData(sections[textIndex]);
			object.Text.assign(text.begin(), text.end());
			for (const Elf32_Shdr& s : sections)
			{
				if (s.sh_type == SHT_SYMTAB)
				{
					const std::string symbols = sectionData(s);
					const std::string strings = sectionData(sections.at(s.sh_link));
					// The bound asks for a complete entry, so leftover bytes at the end of the
					// table are ignored.
					for (size_t at = 0; at + sizeof(Elf32_Sym) <= symbols.size(); at += sizeof(Elf32_Sym))
					{
						Elf32_Sym symbol;
						std::memcpy(&symbol, symbols.data() + at, sizeof(symbol));
						// Symbols that are undefined or belong to other sections are skipped, as
						// their values are not offsets into Text.
						if (symbol.st_shndx == textIndex && symbol.st_name < strings.size())
							object.Labels[strings.c_str() + symbol.st_name] = symbol.st_value;
					}
				}
				else if (s.sh_type == SHT_REL && static_cast<int>(s.sh_info) == textIndex)
				{
					// For a relocation section, sh_info names the section being patched, so only
					// entries that patch .text get here. The offset alone is kept, since Assemble
					// needs only to find the case it falls in.
					const std::string relocations = sectionData(s);
					for (size_t at = 0; at + sizeof(Elf32_Rel) <= relocations.size(); at += sizeof(Elf32_Rel))
					{
						Elf32_Rel relocation;
						std::memcpy(&relocation, relocations.data() + at, sizeof(relocation));
						object.Relocations.push_back(relocation.r_offset);
					}
				}
			}
			return object;
		}

		// Assemble uses this both to write the labels and to look them up again. The name must not
		// start with .L, because GNU as leaves such local labels out of the symbol table.
		std::string CaseLabel(size_t index)
		{
			return "orvex_case_" + std::to_string(index);
		}
	} // namespace

	u8* ScratchBase()
	{
		return scratch;
	}

	// Runs the emitter with its cursor at the scratch area and returns a copy of what it wrote.
	// The length comes purely from where the cursor ends, so code that moves the cursor back
	// shortens the result.
	Bytes EmitCase(const std::function<void()>& emit)
	{
		// Emitters under test may throw; the caller's cursor comes back either way.
		struct RestoreCursor
		{
			u8* const saved = xGetEmitCursor();
			~RestoreCursor() { xSetEmitCursor(saved); }
		} restore;
		xSetEmitCursor(scratch);
		emit();
		const u8* const end = xGetEmitCursor();
		EXPECT_TRUE(end >= scratch && end <= scratch + ScratchSize) << "a case left the emit cursor outside the scratch area";
		// EXPECT_TRUE records the failure but does not return, so this test keeps an invalid range
		// from reaching the copy below.
		if (end < scratch || end > scratch + ScratchSize)
			return Bytes();
		// The cast gives both ends the same pointer type, which the iterator constructor of vector
		// requires.
		return Bytes(static_cast<const u8*>(scratch), end);
	}

	std::string Hex(const Bytes& bytes)
	{
		std::string text;
		// Room for two digits, the space and the terminator. The space after the last byte is
		// removed below, so 0x01 0xc8 gives "01 c8".
		char digits[4];
		for (u8 b : bytes)
		{
			std::snprintf(digits, sizeof(digits), "%02x ", b);
			text += digits;
		}
		if (!text.empty())
			text.pop_back();
		return text.empty() ? "(nothing)" : text;
	}

	// ----------------------------------------------------------------------------------
	// AsmOracle

	AsmOracle::AsmOracle() = default;
	AsmOracle::~AsmOracle() = default;

	std::string AsmOracle::Path(const std::string& file) const
	{
		return dir.File(file);
	}

	// This only queues the case. Expected stays empty until Assemble fills it, and nothing is
	// compared before Run, so cases added after the last Run go unchecked.
	void AsmOracle::ExpectAsm(const std::string& name, const Bytes& emitted, const std::string& text)
	{
		cases.push_back(Case{name, Kind::SameBytes, emitted, text, Bytes()});
	}

	// The code is emitted right here, not in Run, so the callback may refer to locals of the
	// caller, and an exception from it reaches the caller with no case queued.
	void AsmOracle::ExpectAsm(const std::string& name, const std::function<void()>& emit, const std::string& text)
	{
		ExpectAsm(name, EmitCase(emit), text);
	}

	void AsmOracle::ExpectAsmText(const std::string& name, const Bytes& emitted, const std::string& text)
	{
		cases.push_back(Case{name, Kind::SameText, emitted, text, Bytes()});
	}

	void AsmOracle::ExpectAsmText(const std::string& name, const std::function<void()>& emit, const std::string& text)
	{
		ExpectAsmText(name, EmitCase(emit), text);
	}

	// Expected is complete from the start, and Assemble leaves it alone for this kind.
	void AsmOracle::ExpectBytes(const std::string& name, const Bytes& emitted, const Bytes& literal)
	{
		cases.push_back(Case{name, Kind::Literal, emitted, std::string(), literal});
	}

	void AsmOracle::ExpectBytes(const std::string& name, const std::function<void()>& emit, const Bytes& literal)
	{
		ExpectBytes(name, EmitCase(emit), literal);
	}

	// One assembler run for all cases: each case's text on one line after its label, so
	// an error line number names the case.
	bool AsmOracle::Assemble()
	{
		constexpr int FirstCaseLine = 3;
		std::string source = ".intel_syntax noprefix\n.text\n";
		for (size_t i = 0; i < cases.size(); i++)
			source += CaseLabel(i) + ": " + (cases[i].Mode == Kind::Literal ? std::string() : cases[i].Text) + "\n";
		// A literal case contributes a bare label, which keeps label numbers equal to case
		// indices. This closing label marks where the last case ends.
		source += "orvex_case_end:\n";
		WriteFile(Path("expected.s"), source.data(), source.size());

		// Changing into the folder first keeps the file name in the log a plain expected.s, which
		// the pattern below relies on.
		const std::string command = "cd " + ShellQuote(dir.Path()) + " && " + ToolLimit + ShellQuote(ORVEX_GNU_AS) +
			" --32 -o expected.o expected.s 2> as.log";
		if (std::system(command.c_str()) != 0)
		{
			std::string message = "the assembler refused the expected text:\n";
			std::istringstream log(ReadTextFile(Path("as.log")));
			static const std::regex lineRef(R"(^expected\.s:(\d+): (.*)$)");
			for (std::string line; std::getline(log, line);)
			{
				std::smatch match;
				// A line that does not match gets an index past the end. A line number below 3
				// wraps around to a huge unsigned value, so both end up printed as they stand.
				const size_t caseIndex = std::regex_match(line, match, lineRef) ? std::stoul(match[1]) - FirstCaseLine : cases.size();
				if (caseIndex < cases.size())
					message += "  " + cases[caseIndex].Name + ": \"" + cases[caseIndex].Text + "\": " + match[2].str() + "\n";
				else
					message += "  " + line + "\n";
			}
			ADD_FAILURE() << message;
			return false;
		}

		const AssembledObject object = ReadObject(Path("expected.o"));
		if (!object.Error.empty())
		{
			ADD_FAILURE() << object.Error;
			return false;
		}
		std::vector<u32> starts;
		// The loop runs one step past the last case to fetch the end label, so starts has one more
		// entry than there are cases.
		for (size_t i = 0; i <= cases.size(); i++)
		{
			const auto label = object.Labels.find(i == cases.size() ? "orvex_case_end" : CaseLabel(i));
			if (label == object.Labels.end())
			{
				ADD_FAILURE() << "the assembled object lacks the label of case " << i;
				return false;
			}
			starts.push_back(label->second);
		}
		bool ok = true;
		for (size_t i = 0; i < cases.size(); i++)
		{
			// A case owns the bytes from its label up to the next one: with starts 0, 2 and 5,
			// case 1 gets bytes 2 to 4.
			if (cases[i].Mode != Kind::Literal)
				cases[i].Expected.assign(object.Text.begin() + starts[i], object.Text.begin() + starts[i + 1]);
			for (u32 at : object.Relocations)
			{
				// Jumps to numeric local labels are resolved by the assembler and leave no entry
				// here. The loop carries on after a hit so that one run names all the offending
				// cases.
				if (at >= starts[i] && at < starts[i + 1])
				{
					ADD_FAILURE() << cases[i].Name << ": \"" << cases[i].Text
								  << "\" needs a relocation; jump to a local label inside the case instead";
					ok = false;
				}
			}
		}
		return ok;
	}

	// One objdump run over one file per case and side, all at the scratch address.
	std::vector<std::vector<Disassembled>> AsmOracle::Disassemble(bool emittedSide, bool& ok)
	{
		// There is one slot per case from the beginning. Skipped cases keep an empty listing, so
		// indices still match, and pointers into the vector stay valid because it is not resized.
		std::vector<std::vector<Disassembled>> result(cases.size());
		std::string arguments;
		// The letter keeps the files of the two sides apart, and the parser below looks for it at
		// the start of a header line.
		const char prefix = emittedSide ? 'e' : 'x';
		for (size_t i = 0; i < cases.size(); i++)
		{
			const Bytes& bytes = emittedSide ? cases[i].Emitted : cases[i].Expected;
			if (bytes.empty())
				continue; // objdump refuses empty files; nothing to show anyway
			const std::string file = prefix + std::to_string(i) + ".bin";
			WriteFile(Path(file), bytes.data(), bytes.size());
			arguments += file + "\n";
		}
		if (arguments.empty())
			return result;
		const std::string argumentFile = std::string(1, prefix) + "-files.txt";
		WriteFile(Path(argumentFile), arguments.data(), arguments.size());

		char vma[32];
		// Jump targets print as absolute addresses, so the disassembler must be told where the
		// code was emitted.
		std::snprintf(vma, sizeof(vma), "0x%lx", static_cast<unsigned long>(reinterpret_cast<uptr>(scratch)));
		const std::string output = std::string(1, prefix) + "-disassembly.txt";
		// The file list goes through a response file: a table of thousands of cases would
		// not fit one shell command line.
		const std::string command = "cd " + ShellQuote(dir.Path()) + " && " + ToolLimit + ShellQuote(ORVEX_GNU_OBJDUMP) +
			" -D -z -b binary -mi386 -M intel --insn-width=16 --adjust-vma=" + vma + " @" + argumentFile + " > " + output +
			" 2> objdump.log";
		// The option -z prints runs of zero bytes that objdump would otherwise skip. An x86
		// instruction has at most 15 bytes, so a width of 16 keeps each on one line; a
		// continuation line has no text column and would be read as "(bad)".
		if (std::system(command.c_str()) != 0)
		{
			ADD_FAILURE() << "objdump failed:\n" << ReadTextFile(Path("objdump.log"));
			// The flag is only ever cleared here, so Run can pass the same one to both calls and
			// test it once.
			ok = false;
			return result;
		}

		// Lines are "e12.bin:     file format binary" and " 8100000:\t01 c8   \tadd    eax,ecx";
		// a byte that fits no instruction has no text column.
		std::istringstream text(ReadTextFile(Path(output)));
		std::vector<Disassembled>* current = nullptr;
		const uptr base = reinterpret_cast<uptr>(scratch);
		for (std::string line; std::getline(text, line);)
		{
			const size_t header = line.find(".bin:");
			if (header != std::string::npos && line.find("file format") != std::string::npos && (line[0] == 'e' || line[0] == 'x'))
			{
				// In "e12.bin:" the match is at position 3, so the two characters after the letter
				// give case 12.
				current = &result.at(std::stoul(line.substr(1, header - 1)));
				continue;
			}
			const size_t colon = line.find(":\t");
			// Instruction lines have nothing but blanks and hex digits before the colon and tab.
			// This drops section titles, and lines before the first file header have no case to go
			// to.
			if (!current || colon == std::string::npos || line.find_first_not_of(" 0123456789abcdef") != colon)
				continue;
			const size_t bytesEnd = line.find('\t', colon + 2);
			std::string bytesHex = line.substr(colon + 2, bytesEnd == std::string::npos ? std::string::npos : bytesEnd - colon - 2);
			// Removes the padding of the byte column. If the column is all blanks, the search
			// returns npos, adding 1 wraps it to 0, and the whole string is erased.
			bytesHex.erase(bytesHex.find_last_not_of(' ') + 1);
			const std::string insn = bytesEnd == std::string::npos ? "(bad)" : FoldBlanks(line.substr(bytesEnd + 1));
			// Subtracting the base turns the printed address into an offset within the case: with
			// the scratch area at 0x8100000, 8100002 becomes 2.
			current->push_back(Disassembled{static_cast<u32>(std::stoul(line.substr(0, colon), nullptr, 16) - base), bytesHex, insn});
		}
		return result;
	}

	void AsmOracle::Report(const Case& c, const std::vector<Disassembled>& emitted, const std::vector<Disassembled>& expected,
		const char* why, int& reported) const
	{
		// The count goes up even when nothing is printed, so Run can tell how many were held back:
		// 30 mismatches print 25 and leave 5 for the closing line.
		if (++reported > MaxReported)
			return;
		const char* expectedSide = c.Mode == Kind::Literal ? "literal" : "assembler";
		ADD_FAILURE() << c.Name << ": " << why << "\n"
					  << (c.Mode == Kind::Literal ? std::string() : "    text:      " + c.Text + "\n")
					  << "    emitted:   " << Hex(c.Emitted) << "\n"
					  << Listing(emitted)
					  << "    " << expectedSide << ": " << Hex(c.Expected) << "\n"
					  << Listing(expected);
	}

	// The order matters: Assemble fills in Expected, which the second Disassemble call reads. Each
	// return leaves the list empty, so a failed batch is not checked again by the next Run.
	void AsmOracle::Run()
	{
		if (cases.empty())
			return;
		if (!Assemble())
		{
			cases.clear();
			return;
		}
		bool ok = true;
		const auto emittedText = Disassemble(true, ok);
		const auto expectedText = Disassemble(false, ok);
		// Without complete listings the comparisons below would blame the cases for a failure of
		// the tool.
		if (!ok)
		{
			cases.clear();
			return;
		}

		int reported = 0;
		for (size_t i = 0; i < cases.size(); i++)
		{
			const Case& c = cases[i];
			const auto& emitted = emittedText[i];
			const auto& expected = expectedText[i];
			// This applies to all kinds, so a literal case fails on undecodable bytes even when
			// they equal the expected ones. The continue below keeps a case from being reported
			// twice.
			bool decodes = true;
			for (const Disassembled& line : emitted)
			{
				if (line.Text.find("(bad)") != std::string::npos)
					decodes = false;
			}
			if (!decodes)
			{
				Report(c, emitted, expected, "the emitted bytes do not disassemble", reported);
				continue;
			}
			if (c.Mode == Kind::SameText)
			{
				// Only the instruction texts count, not offsets or bytes. Jump targets are part of
				// the text, so a jump across an instruction of another length still shows up as a
				// difference.
				bool same = emitted.size() == expected.size();
				for (size_t n = 0; same && n < emitted.size(); n++)
					same = emitted[n].Text == expected[n].Text;
				if (!same)
					Report(c, emitted, expected, "the emitted code disassembles to other instructions", reported);
			}
			else if (c.Emitted != c.Expected)
			{
				// Cases of the kinds SameBytes and Literal end here; both need identical bytes.
				Report(c, emitted, expected, "the emitted bytes differ", reported);
			}
		}
		if (reported > MaxReported)
			ADD_FAILURE() << (reported - MaxReported) << " more cases failed";
		cases.clear();
	}

	// ----------------------------------------------------------------------------------
	// ExecutablePage

	ExecutablePage::ExecutablePage(size_t size_)
		: start(nullptr), size(size_)
	{
		const size_t pageSize = HostPageSize();
		// Rounds up to whole pages: with 4096-byte pages, 5000 becomes 8192. aligned_alloc wants a
		// multiple of the alignment, and whole pages keep other heap data from sharing the changed
		// protection.
		size = (size + pageSize - 1) / pageSize * pageSize;
		start = static_cast<u8*>(std::aligned_alloc(pageSize, size));
		if (!start)
			ADD_FAILURE() << "cannot allocate " << size << " bytes for code";
	}

	ExecutablePage::~ExecutablePage()
	{
		if (!start)
			return;
		// End leaves the pages read-only, but the allocator may write into a freed block and hand
		// it out again, so write access has to return first.
		HostPageProtect(start, size, PageAccess_ReadWrite());
		std::free(start);
	}

	void ExecutablePage::Begin()
	{
		// A page that has been through End is not writable. Restoring access here lets one object
		// be used again, with the new code replacing the old.
		HostPageProtect(start, size, PageAccess_ReadWrite());
		xSetEmitCursor(start);
		// cdecl: ebx, esi, edi and ebp belong to the caller.
		xPUSH_reg(ebp);
		xPUSH_reg(ebx);
		xPUSH_reg(esi);
		xPUSH_reg(edi);
	}

	// The pops mirror the pushes in Begin in reverse order, so the code between the two must leave
	// the stack pointer where it found it. Unlike EmitCase, this does not put back the caller's
	// emit cursor.
	void ExecutablePage::End()
	{
		xPOP_reg(edi);
		xPOP_reg(esi);
		xPOP_reg(ebx);
		xPOP_reg(ebp);
		xRET();
		EXPECT_LE(xGetEmitCursor(), start + size) << "the emitted code overran its pages";
		// This comes after the last emitted byte, because any later write into the pages would
		// fault.
		HostPageProtect(start, size, PageAccess_ExecReadOnly());
	}

	// Valid only after End, which makes the pages executable. The code takes no arguments and
	// returns nothing, so values travel through memory such as a MachineState.
	void ExecutablePage::Call() const
	{
		reinterpret_cast<void (*)()>(start)();
	}

	u32 MachineState::Flags() const
	{
		// LAHF put the flags in AH, so shifting by 8 brings them to their EFLAGS positions, and
		// the mask drops the reserved bits. SETO left 0 or 1 in the low byte. For example, 0x4701
		// gives 0x45 for ZF, PF and CF, plus 0x800 for OF.
		const u32 lahf = (RawFlags >> 8) & (Flag_CF | Flag_PF | Flag_AF | Flag_ZF | Flag_SF);
		return lahf | ((RawFlags & 0xFF) ? Flag_OF : 0u);
	}

	void EmitLoadRegisters(MachineState& state)
	{
		for (int id = 0; id < 8; id++)
		{
			// The address of the state is built into the instruction, so the object must stay in
			// place for as long as the code may run. Loading esp would lose the stack that the
			// epilogue needs.
			if (id != esp.Id)
				xForm_MOV.EmitRegMem(xReg32(id), xPtr32[&state.In[id]]);
		}
	}

	// The registers go first because collecting the flags destroys eax. MOV changes no flags, so
	// those of the tested code survive until LAHF.
	void EmitStoreRegistersAndFlags(MachineState& state)
	{
		for (int id = 0; id < 8; id++)
		{
			if (id != esp.Id)
				xForm_MOV.EmitMemReg(xPtr32[&state.Out[id]], xReg32(id));
		}
		xLAHF();
		// SETO writes only al and leaves the flag byte in ah intact. The upper half of eax still
		// holds old data, which Flags masks away.
		xForm_SETO.EmitReg8(al);
		xForm_MOV.EmitMemReg(xPtr32[&state.RawFlags], eax);
	}

	const std::vector<AddressCase>& AddressCases()
	{
		// Built on the first call and shared afterwards. The displacements sit on both sides of
		// the signed byte range: 0x7f and -0x80 fit one byte, while 0x80 needs four. Factors 3, 5
		// and 9 become base plus index times 2, 4 or 8, the scales the hardware has.
		static const std::vector<AddressCase> cases = {
			{"absolute", xAddrExpr::FromDisp(0x12345678), "ds:0x12345678"},
			{"eax", eax + 0, "[eax]"},
			{"ebp needs a zero byte", ebp + 0, "[ebp]"},
			{"esp needs a SIB byte", esp + 0, "[esp]"},
			{"esp+8", esp + 8, "[esp+0x8]"},
			{"byte displacement 127", ebx + 0x7f, "[ebx+0x7f]"},
			{"dword displacement 128", ecx + 0x80, "[ecx+0x80]"},
			{"byte displacement -128", edx - 0x80, "[edx-0x80]"},
			{"large displacement", edi + 0x12345678, "[edi+0x12345678]"},
			{"esi+ebp", esi + ebp, "[esi+ebp*1]"},
			{"ebp+esi needs a zero byte", ebp + esi, "[ebp+esi*1]"},
			{"base+index*4+disp", ebx + ecx * 4 + 0x100, "[ebx+ecx*4+0x100]"},
			{"index*2 keeps its dword displacement", eax * 2, "[eax*2]"},
			{"index*8+disp", edi * 8 + 0x40, "[edi*8+0x40]"},
			{"ebp as scaled index", ebp * 4 - 8, "[ebp*4-0x8]"},
			{"factor 3", eax * 3, "[eax+eax*2]"},
			{"factor 5", ecx * 5 + 0x10, "[ecx+ecx*4+0x10]"},
			{"factor 9 of ebp", ebp * 9, "[ebp+ebp*8]"},
			{"factor 1 is a lone register", ebp * 1 - 4, "[ebp-0x4]"},
			{"esp*1 is esp", esp * 1, "[esp]"},
			{"esp as index swaps with the base", ebx + esp, "[esp+ebx*1]"},
			{"esp as index of ebp with a displacement", xAddrExpr(ebp, esp, 1, 0x10), "[esp+ebp*1+0x10]"},
			{"ebp base with scaled ebp", xAddrExpr(ebp, ebp, 2, 0), "[ebp+ebp*2]"},
		};
		return cases;
	}

	xMemSized MemOfSize(int size, const xAddrExpr& address)
	{
		switch (size)
		{
			case 1:
				return xMemSized(xMem8(address));
			case 2:
				return xMemSized(xMem16(address));
			case 4:
				return xMemSized(xMem32(address));
			case 8:
				return xMemSized(xMem64(address));
			case 16:
				return xMemSized(xMem128(address));
			default:
				// Any size not listed, not just 0, gives an untyped operand. PtrName falls back in
				// the same way, so operand and text agree.
				return xMemSized(xMemAny(address));
		}
	}

	std::string MemText(int size, const AddressCase& address)
	{
		const std::string ptr = PtrName(size);
		return ptr.empty() ? address.Text : ptr + " " + address.Text;
	}

	// The id is the hardware register number and must be 0 to 7, as it is not checked. For size 1,
	// ids 4 to 7 mean ah, ch, dh and bh, not parts of esp to edi. The reference points into a
	// static table, so it stays valid.
	const xRegInt& RegOfSize(int size, int id)
	{
		static const xReg8 regs8[8] = {al, cl, dl, bl, ah, ch, dh, bh};
		static const xReg16 regs16[8] = {ax, cx, dx, bx, sp, bp, si, di};
		static const xReg32 regs32[8] = {eax, ecx, edx, ebx, esp, ebp, esi, edi};
		if (size == 1)
			return regs8[id];
		if (size == 2)
			return regs16[id];
		return regs32[id];
	}

	const char* RegName(int size, int id)
	{
		// The order must match the tables in RegOfSize, so that the expected text names the
		// register that was emitted.
		static const char* const names[3][8] = {
			{"al", "cl", "dl", "bl", "ah", "ch", "dh", "bh"},
			{"ax", "cx", "dx", "bx", "sp", "bp", "si", "di"},
			{"eax", "ecx", "edx", "ebx", "esp", "ebp", "esi", "edi"},
		};
		return names[size == 1 ? 0 : size == 2 ? 1 : 2][id];
	}

	const char* PtrName(int size)
	{
		switch (size)
		{
			case 1:
				return "BYTE PTR";
			case 2:
				return "WORD PTR";
			case 4:
				return "DWORD PTR";
			case 8:
				return "QWORD PTR";
			case 16:
				return "XMMWORD PTR";
			default:
				// MemText takes the empty string as the sign to leave out both the size and the
				// space after it.
				return "";
		}
	}
} // namespace EmitterHarness

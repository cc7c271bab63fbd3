// Test harness of the emitter: an oracle that checks emitted code against GNU as and
// objdump in one batched run per table, and an executable page that runs emitted code.
#pragma once

#include "emitter/Emitter.h"

#include "TempDir.h"

#include <functional>
#include <string>
#include <vector>

#include "Utilities/Exceptions.h"

// The emitter refuses an operand it cannot encode instead of emitting other code.
#define EXPECT_REFUSED(statement) EXPECT_THROW(statement, Exception::RuntimeError)

namespace EmitterHarness
{
	using Bytes = std::vector<u8>;

	// A scratch code area at a fixed address. Every case is emitted at its start, so both
	// sides are disassembled at the same address and jump targets print alike.
	u8* ScratchBase();
	Bytes EmitCase(const std::function<void()>& emit);

	std::string Hex(const Bytes& bytes);

	// One instruction as objdump prints it: offset from the case start, its bytes, its
	// text with runs of blanks folded.
	struct Disassembled
	{
		u32 Offset;
		std::string BytesHex;
		std::string Text;
	};

	// Collects cases, then runs the assembler and the disassembler once for all of them and
	// reports each mismatch as a test failure. Its files live in a private temporary
	// folder, so oracles of tests that run in parallel never meet.
	//
	// Expected text is Intel syntax without register prefixes, several instructions joined
	// by ';'. Numeric local labels (1:, 1b, 1f) may be used for jumps inside a case; a jump
	// to any other address would need a relocation and is reported as a mistake.
	class AsmOracle
	{
	public:
		AsmOracle();
		~AsmOracle();
		AsmOracle(const AsmOracle&) = delete;
		AsmOracle& operator=(const AsmOracle&) = delete;

		// The emitted bytes equal what the assembler makes of the text (the assembler picks
		// the same encoding as the emitter).
		void ExpectAsm(const std::string& name, const Bytes& emitted, const std::string& text);
		void ExpectAsm(const std::string& name, const std::function<void()>& emit, const std::string& text);
		// The emitted code disassembles to the same text as the assembled text, though the
		// emitter picks other bytes than the assembler.
		void ExpectAsmText(const std::string& name, const Bytes& emitted, const std::string& text);
		void ExpectAsmText(const std::string& name, const std::function<void()>& emit, const std::string& text);
		// Exact bytes; they are still disassembled so that a failure shows what they mean.
		void ExpectBytes(const std::string& name, const Bytes& emitted, const Bytes& literal);
		void ExpectBytes(const std::string& name, const std::function<void()>& emit, const Bytes& literal);

		// Checks every case added since the last run.
		void Run();

		size_t CaseCount() const { return cases.size(); }

	private:
		enum class Kind
		{
			SameBytes,
			SameText,
			Literal,
		};
		struct Case
		{
			std::string Name;
			Kind Mode;
			Bytes Emitted;
			std::string Text; // SameBytes and SameText
			Bytes Expected;   // Literal, or the assembled text after Run
		};

		TempDir dir;
		std::vector<Case> cases;

		std::string Path(const std::string& file) const;
		bool Assemble();
		std::vector<std::vector<Disassembled>> Disassemble(bool emittedSide, bool& ok);
		void Report(const Case& c, const std::vector<Disassembled>& emitted, const std::vector<Disassembled>& expected,
			const char* why, int& reported) const;
	};

	// Runs emitted code in place: pages writable while code is emitted into them and
	// executable while it runs. Begin sets the emit cursor at its start and emits a prologue
	// that saves the registers cdecl code must keep; End emits the matching epilogue.
	class ExecutablePage
	{
	public:
		explicit ExecutablePage(size_t size = 64 * 1024);
		~ExecutablePage();
		ExecutablePage(const ExecutablePage&) = delete;
		ExecutablePage& operator=(const ExecutablePage&) = delete;

		void Begin();
		void End();
		void Call() const;
		u8* Start() const { return start; }

	private:
		u8* start;
		size_t size;
	};

	// Registers and flags in and out of executed code.
	struct MachineState
	{
		u32 In[8] = {};
		u32 Out[8] = {};
		u32 RawFlags = 0; // eax after LAHF and SETO al
		u32 Scratch[8] = {};

		// The arithmetic flags at their EFLAGS positions (the Flag_ values below).
		u32 Flags() const;
	};

	constexpr u32 Flag_CF = 0x01;
	constexpr u32 Flag_PF = 0x04;
	constexpr u32 Flag_AF = 0x10;
	constexpr u32 Flag_ZF = 0x40;
	constexpr u32 Flag_SF = 0x80;
	constexpr u32 Flag_OF = 0x800;

	// Loads every register but esp from state.In.
	void EmitLoadRegisters(MachineState& state);
	// Stores every register but esp into state.Out, then the flags into state.RawFlags
	// (this overwrites eax).
	void EmitStoreRegistersAndFlags(MachineState& state);

	// Addresses that cover every reduction and ModRM rule, each with the spelling that
	// makes the assembler pick the emitter's encoding.
	struct AddressCase
	{
		const char* Name;
		xAddrExpr Address;
		const char* Text; // Intel syntax without the size, e.g. "[ebx+ecx*4+0x100]"
	};
	const std::vector<AddressCase>& AddressCases();

	// A memory operand of the given size (0 untyped, 1, 2, 4, 8, 16) at the address.
	xMemSized MemOfSize(int size, const xAddrExpr& address);
	// "DWORD PTR [eax]" for that operand.
	std::string MemText(int size, const AddressCase& address);

	// The general register of a size (1, 2 or 4) and Id.
	const xRegInt& RegOfSize(int size, int id);
	// Register names by size (1, 2 or 4) and Id, as the assembler spells them.
	const char* RegName(int size, int id);
	// "BYTE PTR", "WORD PTR", "DWORD PTR" or "" for untyped.
	const char* PtrName(int size);
} // namespace EmitterHarness

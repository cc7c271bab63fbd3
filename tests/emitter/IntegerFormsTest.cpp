// The integer instruction forms against the GNU assembler: the encodings the emitter
// prescribes, then a table over every register, size and operand shape of every form.
#include "EmitterHarness.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>

using namespace EmitterHarness;

namespace
{
	// Operand widths in bytes, as RegOfSize, MemOfSize, RegName and MemText take them.
	const int Sizes[] = {1, 2, 4};

	// The immediate as the assembler must see it: truncated to the operand width.
	std::string ImmText(int size, s32 imm)
	{
		// The longest text, 0x and eight digits with the terminator, takes 11 characters.
		char text[16];
		const u32 mask = size == 1 ? 0xFF : size == 2 ? 0xFFFF : 0xFFFFFFFF;
		// Masking first turns -1 into 0xff for a byte and 0xffff for a word, so the assembler gets
		// the bit pattern the operand width can hold.
		std::snprintf(text, sizeof(text), "0x%x", static_cast<u32>(imm) & mask);
		return text;
	}

	// Values on both sides of every width decision, for 8-, 16- and 32-bit operands.
	const s32 Immediates[] = {0, 1, -1, 0x7F, 0x80, -0x80, -0x81, 0xFF, 0x7FFF, 0x8000, 0xFFFF, 0xFF80, 0xFF7F, 0x12345678, -0x12345678};

	// The address forms of the table: the absolute one (MOV's accumulator forms), ebp and
	// esp, which take extra bytes, and SIB forms with and without base.
	const std::vector<const AddressCase*>& TableAddresses()
	{
		// Built once on first use. The entries point into the list from AddressCases(), so that
		// list must live as long as this one.
		static const std::vector<const AddressCase*> picked = [] {
			std::vector<const AddressCase*> list;
			for (const AddressCase& a : AddressCases())
			{
				const std::string name = a.Name;
				// The names must match those in AddressCases() exactly; a name that matches no
				// entry just leaves its address out of every table.
				if (name == "absolute" || name == "ebp needs a zero byte" || name == "esp+8" || name == "base+index*4+disp" ||
					name == "index*2 keeps its dword displacement" || name == "esp as index swaps with the base")
					list.push_back(&a);
			}
			return list;
		}();
		return picked;
	}

	// Pairs one condition suffix with both forms that use it. The suffix is appended to "cmov" and
	// "set" to make the assembler text.
	struct NamedCond
	{
		const char* Suffix;
		const xCmovForm& Cmov;
		const xSetccForm& Set;
	};
	// Twenty names for sixteen conditions: z and e, nz and ne, c and b, nc and ae mean the same
	// condition. Each synonym has its own form objects here, so both spellings are checked.
	const NamedCond Conditions[] = {
		{"a", xForm_CMOVA, xForm_SETA},
		{"ae", xForm_CMOVAE, xForm_SETAE},
		{"b", xForm_CMOVB, xForm_SETB},
		{"be", xForm_CMOVBE, xForm_SETBE},
		{"g", xForm_CMOVG, xForm_SETG},
		{"ge", xForm_CMOVGE, xForm_SETGE},
		{"l", xForm_CMOVL, xForm_SETL},
		{"le", xForm_CMOVLE, xForm_SETLE},
		{"z", xForm_CMOVZ, xForm_SETZ},
		{"e", xForm_CMOVE, xForm_SETE},
		{"nz", xForm_CMOVNZ, xForm_SETNZ},
		{"ne", xForm_CMOVNE, xForm_SETNE},
		{"o", xForm_CMOVO, xForm_SETO},
		{"no", xForm_CMOVNO, xForm_SETNO},
		{"c", xForm_CMOVC, xForm_SETC},
		{"nc", xForm_CMOVNC, xForm_SETNC},
		{"s", xForm_CMOVS, xForm_SETS},
		{"ns", xForm_CMOVNS, xForm_SETNS},
		{"pe", xForm_CMOVPE, xForm_SETPE},
		{"po", xForm_CMOVPO, xForm_SETPO},
	};

	// Table builders: one case per register (or table address) and operand, with the
	// assembler text "op destination, source".
	using RegRegEmit = std::function<void(const xRegInt&, const xRegInt&)>;
	using RegMemEmit = std::function<void(const xRegInt&, const xMem&)>;
	using MemRegEmit = std::function<void(const xMem&, const xRegInt&)>;
	using RegImmEmit = std::function<void(const xRegInt&, s32)>;
	using MemImmEmit = std::function<void(const xMem&, s32)>;

	// Adds all 64 register pairs. sameEmitsNothing is for moves, where a register copied to itself
	// must give no bytes.
	void AddRegReg(AsmOracle& o, const std::string& op, int dstSize, int srcSize, const RegRegEmit& emit, bool sameEmitsNothing = false)
	{
		for (int d = 0; d < 8; d++)
		{
			for (int s = 0; s < 8; s++)
			{
				const std::string text = op + " " + RegName(dstSize, d) + ", " + RegName(srcSize, s);
				// The lambda captures d and s by reference, so ExpectAsm has to call it before
				// returning; kept until Run, it would refer to variables that are gone. The other
				// builders rely on this too.
				o.ExpectAsm(text, [&] { emit(RegOfSize(dstSize, d), RegOfSize(srcSize, s)); }, sameEmitsNothing && d == s ? "" : text);
			}
		}
	}

	// Register and memory sizes are separate because the extending moves mix them: movzx with
	// sizes 4 and 1 loads a dword register from a byte.
	void AddRegMem(AsmOracle& o, const std::string& op, int regSize, int memSize, const RegMemEmit& emit)
	{
		for (int d = 0; d < 8; d++)
		{
			for (const AddressCase* a : TableAddresses())
			{
				// The label carries the address case's name, while the expected text has the real
				// operand from MemText, so a failure tells which address form it came from.
				o.ExpectAsm(op + " " + RegName(regSize, d) + ", " + a->Name, [&] { emit(RegOfSize(regSize, d), MemOfSize(memSize, a->Address)); },
					op + " " + RegName(regSize, d) + ", " + MemText(memSize, *a));
			}
		}
	}

	// Memory is the destination here, so it comes first in the text, and one size serves both
	// operands.
	void AddMemReg(AsmOracle& o, const std::string& op, int size, const MemRegEmit& emit)
	{
		for (int s = 0; s < 8; s++)
		{
			for (const AddressCase* a : TableAddresses())
			{
				o.ExpectAsm(op + " " + a->Name + ", " + RegName(size, s), [&] { emit(MemOfSize(size, a->Address), RegOfSize(size, s)); },
					op + " " + MemText(size, *a) + ", " + RegName(size, s));
			}
		}
	}

	void AddRegImm(AsmOracle& o, const std::string& op, int size, const RegImmEmit& emit)
	{
		for (int d = 0; d < 8; d++)
		{
			for (s32 imm : Immediates)
			{
				// The emitter gets the untruncated value and the assembler the truncated one. At
				// size 1 both -1 and 0xFF are expected to encode as 0xff.
				o.ExpectAsm(op + " " + RegName(size, d) + ", imm " + std::to_string(imm), [&] { emit(RegOfSize(size, d), imm); },
					op + " " + RegName(size, d) + ", " + ImmText(size, imm));
			}
		}
	}

	void AddMemImm(AsmOracle& o, const std::string& op, int size, const MemImmEmit& emit)
	{
		for (const AddressCase* a : TableAddresses())
		{
			for (s32 imm : Immediates)
			{
				o.ExpectAsm(op + " " + a->Name + ", imm " + std::to_string(imm), [&] { emit(MemOfSize(size, a->Address), imm); },
					op + " " + MemText(size, *a) + ", " + ImmText(size, imm));
			}
		}
	}

	// Shift counts: 0 emits nothing, 1 takes the short form.
	const u8 ShiftCounts[] = {0, 1, 2, 4, 31};

	// An empty text for count 0 stands for no instruction at all, which is what the shift forms
	// must emit then.
	std::string CountText(const std::string& op, const std::string& destination, u8 count)
	{
		return count ? op + " " + destination + ", " + std::to_string(count) : "";
	}
} // namespace

TEST(EmitterIntegerFormsTest, PrescribedEncodingsMatchTheAssembler)
{
	// Four different bytes, so a wrong byte order or a cut-off address changes the encoding.
	const uptr abs = 0x12345678;
	AsmOracle o;
	// Group-1 immediates: the byte form beats the accumulator form.
	o.ExpectAsm("ADD eax, 5", [] { xForm_ADD.EmitRegImm(eax, 5); }, "add eax, 5");
	// 0x1000 does not fit a signed byte, so ecx takes the general form with a 4-byte immediate.
	// With eax, the next case, the accumulator form is one byte shorter.
	o.ExpectAsm("ADD ecx, 0x1000", [] { xForm_ADD.EmitRegImm(ecx, 0x1000); }, "add ecx, 0x1000");
	o.ExpectAsm("ADD eax, 0x1000", [] { xForm_ADD.EmitRegImm(eax, 0x1000); }, "add eax, 0x1000");
	// A byte operation has no wider immediate to shorten, so for al the accumulator form wins: 2
	// bytes against 3.
	o.ExpectAsm("ADD al, 5", [] { xForm_ADD.EmitRegImm(al, 5); }, "add al, 5");
	o.ExpectAsm("ADD cl, 5", [] { xForm_ADD.EmitRegImm(cl, 5); }, "add cl, 5");
	o.ExpectAsm("ADD ax, 5", [] { xForm_ADD.EmitRegImm(ax, 5); }, "add ax, 5");
	// 200 is above 127: as a sign-extended byte it would mean -56, so it needs all 4 bytes. The -1
	// in the next case fits in one.
	o.ExpectAsm("CMP [abs], 200", [&] { xForm_CMP.EmitMemImm(xMem32::FromAddress(abs), 200); }, "cmp DWORD PTR ds:0x12345678, 200");
	o.ExpectAsm("CMP [abs], -1", [&] { xForm_CMP.EmitMemImm(xMem32::FromAddress(abs), -1); }, "cmp DWORD PTR ds:0x12345678, -1");
	// A 16-bit operation sees 0xFFFF as -1 and 0xFF80 as -128: both take the byte form.
	o.ExpectAsm("ADD cx, 0xFFFF", [] { xForm_ADD.EmitRegImm(cx, 0xFFFF); }, "add cx, -1");
	o.ExpectAsm("SUB word [eax], 0xFF80", [] { xForm_SUB.EmitMemImm(xPtr16[eax], 0xFF80); }, "sub WORD PTR [eax], -128");
	o.ExpectAsm("AND ax, 0x8000", [] { xForm_AND.EmitRegImm(ax, 0x8000); }, "and ax, 0x8000");
	// As a 16-bit value 0xFF7F is -129, one below the range of a signed byte, so it keeps the word
	// immediate.
	o.ExpectAsm("OR dx, 0xFF7F", [] { xForm_OR.EmitRegImm(dx, 0xFF7F); }, "or dx, 0xff7f");
	// MOV: zero through XOR only when the flags may change.
	o.ExpectAsm("MOV eax, 0 with flags free", [] { xForm_MOV.EmitRegImm(eax, 0, false); }, "xor eax, eax");
	// XOR would overwrite the flags, so the longer MOV with a 4-byte zero is required here.
	o.ExpectAsm("MOV eax, 0 keeping flags", [] { xForm_MOV.EmitRegImm(eax, 0, true); }, "mov eax, 0");
	o.ExpectAsm("MOV cl, 0 with flags free", [] { xForm_MOV.EmitRegImm(cl, 0, false); }, "xor cl, cl");
	// eax and ax have a MOV form with a bare address and no ModRM byte. ecx, in the next case, has
	// to use the general form.
	o.ExpectAsm("MOV eax, [abs]", [&] { xForm_MOV.EmitRegMem(eax, xMem32::FromAddress(abs)); }, "mov eax, DWORD PTR ds:0x12345678");
	o.ExpectAsm("MOV ecx, [abs]", [&] { xForm_MOV.EmitRegMem(ecx, xMem32::FromAddress(abs)); }, "mov ecx, DWORD PTR ds:0x12345678");
	o.ExpectAsm("MOV [abs], ax", [&] { xForm_MOV.EmitMemReg(xMem16::FromAddress(abs), ax); }, "mov WORD PTR ds:0x12345678, ax");
	// In 32-bit code a move to the same register changes neither the register nor the flags, so
	// dropping it is invisible to the program.
	o.ExpectAsm("MOV ecx, ecx emits nothing", [] { xForm_MOV.EmitRegReg(ecx, ecx); }, "");
	o.ExpectAsm("MOV dl, dl emits nothing", [] { xEmitMovRegRegSized(dl, dl); }, "");
	o.ExpectAsm("MOV dx, dx emits nothing", [] { xEmitMovRegRegSized(dx, dx); }, "");
	o.ExpectAsm("MOV [ecx+4], eax", [] { xForm_MOV.EmitMemReg(xPtr32[ecx + 4], eax); }, "mov DWORD PTR [ecx+4], eax");
	// Shifts: nothing for 0, the short form for 1.
	o.ExpectAsm("SHL eax, 0 emits nothing", [] { xForm_SHL.EmitRegImm(eax, 0); }, "");
	o.ExpectAsm("SHL [eax], 0 emits nothing", [] { xForm_SHL.EmitMemImm(xPtr32[eax], 0); }, "");
	o.ExpectAsm("SHL ebx, 1", [] { xForm_SHL.EmitRegImm(ebx, 1); }, "shl ebx, 1");
	o.ExpectAsm("SHL ebx, 4", [] { xForm_SHL.EmitRegImm(ebx, 4); }, "shl ebx, 4");
	// With count 0 the processor changes neither operand nor flags, so emitting nothing has the
	// same effect.
	o.ExpectAsm("SHLD count 0 emits nothing", [] { xForm_SHLD.EmitMemRegImm(xPtr32[eax], ecx, 0); }, "");
	o.ExpectAsm("SHRD [abs], cx, 5", [&] { xForm_SHRD.EmitMemRegImm(xMem16::FromAddress(abs), cx, 5); }, "shrd WORD PTR ds:0x12345678, cx, 5");
	o.ExpectAsm("MOVSX ax, cl", [] { xForm_MOVSX.EmitRegReg8(ax, cl); }, "movsx ax, cl");
	o.ExpectAsm("MOVZX ecx, dl", [] { xForm_MOVZX.EmitRegReg8(ecx, dl); }, "movzx ecx, dl");
	// eax has the one-byte INC, ax needs the operand-size prefix before it, and al has only the
	// two-byte form with ModRM.
	o.ExpectAsm("INC eax", [] { xForm_INC.EmitReg(eax); }, "inc eax");
	o.ExpectAsm("INC ax", [] { xForm_INC.EmitReg(ax); }, "inc ax");
	o.ExpectAsm("INC al", [] { xForm_INC.EmitReg(al); }, "inc al");
	o.ExpectAsm("DEC al", [] { xForm_DEC.EmitReg(al); }, "dec al");
	o.ExpectAsm("TEST eax, 1", [] { xForm_TEST.EmitRegImm(eax, 1); }, "test eax, 1");
	o.ExpectAsm("TEST ecx, 1", [] { xForm_TEST.EmitRegImm(ecx, 1); }, "test ecx, 1");
	// One-byte and stack instructions.
	o.ExpectAsm("LEAVE RET CDQ CWDE LAHF",
		[] {
			xLEAVE();
			xRET();
			xCDQ();
			xCWDE();
			xLAHF();
			// The _call variants must give the same bytes as the plain ones, so the expected text
			// repeats the last three instructions.
			xCDQ_call();
			xCWDE_call();
			xLAHF_call();
		},
		"leave; ret; cdq; cwde; lahf; cdq; cwde; lahf");
	o.ExpectAsm("PUSH and POP",
		[] {
			// Ids follow the processor's register numbering, eax, ecx, edx, ebx, esp, ebp, esi,
			// edi, and the expected text lists them in that order.
			for (int id = 0; id < 8; id++)
				xPUSH_reg(xReg32(id));
			for (int id = 0; id < 8; id++)
				xPOP_reg(xReg32(id));
		},
		"push eax; push ecx; push edx; push ebx; push esp; push ebp; push esi; push edi;"
		"pop eax; pop ecx; pop edx; pop ebx; pop esp; pop ebp; pop esi; pop edi");
	o.ExpectAsm("PUSH imm32 large", [] { xPUSH_imm32(0x12345678); }, "push 0x12345678");
	// The assembler would pick 6A for a small value; the patchable form always has 4 bytes.
	o.ExpectBytes("PUSH imm32 small keeps 4 bytes", [] { xPUSH_imm32_call(5); }, {0x68, 0x05, 0x00, 0x00, 0x00});
	// The assembler's own bytes for this text would be the 2-byte form, so this case goes through
	// ExpectAsmText instead of ExpectAsm.
	o.ExpectAsmText("PUSH imm32 small is still PUSH 5", [] { xPUSH_imm32(5); }, "push 5");
	o.Run();

	// This check needs the returned pointer, so it emits at the scratch area directly. The opcode
	// takes one byte, which puts the immediate at offset 1.
	xSetEmitCursor(ScratchBase());
	EXPECT_EQ(reinterpret_cast<u8*>(xPUSH_imm32(0)), ScratchBase() + 1) << "PUSH returns the address of its immediate";
}

TEST(EmitterIntegerFormsTest, LeaSubstitutionsMatchTheAssembler)
{
	AsmOracle o;
	// With flags free, the address is built from a MOV and an ADD. ADD writes the flags, which is
	// why the keeping case below stays a real LEA.
	o.ExpectAsm("LEA eax, [ecx+8] flags free", [] { xLEA_reg_mem(eax, xPtr[ecx + 8], false); }, "mov eax, ecx; add eax, 8");
	// The destination already holds the base, so the MOV drops out and the ADD alone remains.
	o.ExpectAsm("LEA eax, [eax+8] flags free", [] { xLEA_reg_mem(eax, xPtr[eax + 8], false); }, "add eax, 8");
	o.ExpectAsm("LEA eax, [ecx+8] keeping flags", [] { xLEA_reg_mem(eax, xPtr[ecx + 8], true); }, "lea eax, [ecx+8]");
	o.ExpectAsm("LEA eax, [eax+8] keeping flags", [] { xLEA_reg_mem(eax, xPtr[eax + 8], true); }, "lea eax, [eax+8]");
	// A scaled index without a base always carries a 4-byte displacement, making the LEA 7 bytes.
	// MOV and SHL take 5, and a shift by 2 multiplies by 4.
	o.ExpectAsm("LEA eax, [ecx*4] flags free", [] { xLEA_reg_mem(eax, xPtr[ecx * 4], false); }, "mov eax, ecx; shl eax, 2");
	o.ExpectAsm("LEA eax, [ecx*4] keeping flags", [] { xLEA_reg_mem(eax, xPtr[ecx * 4], true); }, "lea eax, [ecx*4]");
	// The destination is also the second register: a MOV from eax would destroy ecx before it
	// could be added. The LEA therefore stays even with flags free.
	o.ExpectAsm("LEA ecx, [eax+ecx] flags free", [] { xLEA_reg_mem(ecx, xPtr[eax + ecx], false); }, "lea ecx, [eax+ecx*1]");
	// edx is neither operand, so copying one and adding the other loses nothing.
	o.ExpectAsm("LEA edx, [eax+ecx] flags free", [] { xLEA_reg_mem(edx, xPtr[eax + ecx], false); }, "mov edx, eax; add edx, ecx");
	// An address of 0 is a plain zero load and follows the rule of MOV: XOR when the flags are
	// free, MOV when they must stay.
	o.ExpectAsm("LEA ecx, [0] flags free", [] { xLEA_reg_mem(ecx, xPtr.FromAddress(0), false); }, "xor ecx, ecx");
	o.ExpectAsm("LEA ecx, [0] keeping flags", [] { xLEA_reg_mem(ecx, xPtr.FromAddress(0), true); }, "mov ecx, 0");
	o.ExpectAsm("LEA ecx, [0x1234]", [] { xLEA_reg_mem(ecx, xPtr.FromAddress(0x1234), false); }, "mov ecx, 0x1234");
	// The address is the destination's own value, so there is nothing to emit.
	o.ExpectAsm("LEA ecx, [ecx]", [] { xLEA_reg_mem(ecx, xPtr[ecx], true); }, "");
	o.ExpectAsm("LEA ecx, [ebx]", [] { xLEA_reg_mem(ecx, xPtr[ebx], true); }, "mov ecx, ebx");
	o.ExpectAsm("LEA ecx, [esp+8] flags free", [] { xLEA_reg_mem(ecx, xPtr[esp + 8], false); }, "mov ecx, esp; add ecx, 8");
	o.ExpectAsm("LEA ecx, [esp] flags free", [] { xLEA_reg_mem(ecx, xPtr[esp], false); }, "mov ecx, esp");
	// MOV leaves the flags alone, so it can replace the LEA in both modes; a displacement, as in
	// the next case, rules it out when flags must stay.
	o.ExpectAsm("LEA ecx, [esp] keeping flags", [] { xLEA_reg_mem(ecx, xPtr[esp], true); }, "mov ecx, esp");
	o.ExpectAsm("LEA ecx, [esp+8] keeping flags", [] { xLEA_reg_mem(ecx, xPtr[esp + 8], true); }, "lea ecx, [esp+8]");
	// A scale together with a displacement would take a move, a shift and an add, so the LEA is
	// kept.
	o.ExpectAsm("LEA ecx, [eax*2+4] flags free", [] { xLEA_reg_mem(ecx, xPtr[eax * 2 + 4], false); }, "lea ecx, [eax*2+4]");
	// There is no scale of 3, so eax serves as both base and index: eax + eax * 2.
	o.ExpectAsm("LEA ecx, [eax*3] flags free", [] { xLEA_reg_mem(ecx, xPtr[eax * 3], false); }, "lea ecx, [eax+eax*2]");
	o.ExpectAsm("LEA ecx, [ebp+esi] flags free", [] { xLEA_reg_mem(ecx, xPtr[ebp + esi], false); }, "mov ecx, ebp; add ecx, esi");
	o.ExpectAsm("LEA ecx, [ebp+esi] keeping flags", [] { xLEA_reg_mem(ecx, xPtr[ebp + esi], true); }, "lea ecx, [ebp+esi*1]");
	// Three terms are more than a MOV and one ADD can cover, so this remains a LEA even with flags
	// free.
	o.ExpectAsm("LEA ecx, [ebx+esi+4] flags free", [] { xLEA_reg_mem(ecx, xPtr[ebx + esi + 4], false); }, "lea ecx, [ebx+esi*1+4]");
	o.Run();
}

// The tables below cover every register, size and operand shape of every form.

TEST(EmitterIntegerFormsTest, AluTableMatchesTheAssembler)
{
	const char* const names[] = {"add", "or", "adc", "sbb", "and", "sub", "xor"};
	// Parallel to names: index g must select the same operation in both arrays.
	const xAluForm* const forms[] = {&xForm_ADD, &xForm_OR, &xForm_ADC, &xForm_SBB, &xForm_AND, &xForm_SUB, &xForm_XOR};
	AsmOracle o;
	for (int size : Sizes)
	{
		for (int g = 0; g < 7; g++)
		{
			const xAluForm& f = *forms[g];
			AddRegReg(o, names[g], size, size, [&](const xRegInt& d, const xRegInt& s) { f.EmitRegReg(d, s); });
			AddRegMem(o, names[g], size, size, [&](const xRegInt& r, const xMem& m) { f.EmitRegMem(r, m); });
			AddMemReg(o, names[g], size, [&](const xMem& m, const xRegInt& r) { f.EmitMemReg(m, r); });
			AddRegImm(o, names[g], size, [&](const xRegInt& r, s32 imm) { f.EmitRegImm(r, imm); });
			AddMemImm(o, names[g], size, [&](const xMem& m, s32 imm) { f.EmitMemImm(m, imm); });
		}
		// CMP stands outside the loop because it has no memory-destination member, so it gets four
		// tables instead of five.
		AddRegReg(o, "cmp", size, size, [](const xRegInt& d, const xRegInt& s) { xForm_CMP.EmitRegReg(d, s); });
		AddRegMem(o, "cmp", size, size, [](const xRegInt& r, const xMem& m) { xForm_CMP.EmitRegMem(r, m); });
		AddRegImm(o, "cmp", size, [](const xRegInt& r, s32 imm) { xForm_CMP.EmitRegImm(r, imm); });
		AddMemImm(o, "cmp", size, [](const xMem& m, s32 imm) { xForm_CMP.EmitMemImm(m, imm); });
	}
	o.Run();
}

TEST(EmitterIntegerFormsTest, ShiftAndUnaryTableMatchesTheAssembler)
{
	const char* const shiftNames[] = {"rol", "ror", "rcl", "rcr", "shl", "shr", "sar"};
	// In the same order as shiftNames; n selects the label, the expected text and the form
	// together.
	const xShiftForm* const shifts[] = {&xForm_ROL, &xForm_ROR, &xForm_RCL, &xForm_RCR, &xForm_SHL, &xForm_SHR, &xForm_SAR};
	const char* const unaryNames[] = {"not", "neg", "mul", "div"};
	const xUnaryForm* const unaries[] = {&xForm_NOT, &xForm_NEG, &xForm_MUL, &xForm_DIV};
	AsmOracle o;
	for (int size : Sizes)
	{
		for (int id = 0; id < 8; id++)
		{
			const xRegInt& r = RegOfSize(size, id);
			const std::string rn = RegName(size, id);
			for (int n = 0; n < 7; n++)
			{
				const std::string op = shiftNames[n];
				// The count comes from cl at run time, so this form is emitted in full even though
				// the count may turn out to be 0.
				o.ExpectAsm(op + " " + rn + ", cl", [&] { shifts[n]->EmitRegCL(r); }, op + " " + rn + ", cl");
				for (u8 count : ShiftCounts)
					o.ExpectAsm(op + " " + rn + " by " + std::to_string(count), [&] { shifts[n]->EmitRegImm(r, count); }, CountText(op, rn, count));
			}
			for (int n = 0; n < 4; n++)
				o.ExpectAsm(std::string(unaryNames[n]) + " " + rn, [&] { unaries[n]->EmitReg(r); }, std::string(unaryNames[n]) + " " + rn);
			o.ExpectAsm("idiv " + rn, [&] { xForm_IDIV.EmitReg(r); }, "idiv " + rn);
			o.ExpectAsm("inc " + rn, [&] { xForm_INC.EmitReg(r); }, "inc " + rn);
			o.ExpectAsm("dec " + rn, [&] { xForm_DEC.EmitReg(r); }, "dec " + rn);
		}
		for (const AddressCase* a : TableAddresses())
		{
			// Built once per address and captured by reference by the lambdas below.
			const xMemSized m = MemOfSize(size, a->Address);
			const std::string mt = MemText(size, *a);
			for (int n = 0; n < 7; n++)
			{
				for (u8 count : ShiftCounts)
				{
					o.ExpectAsm(std::string(shiftNames[n]) + " " + a->Name + " by " + std::to_string(count),
						[&] { shifts[n]->EmitMemImm(m, count); }, CountText(shiftNames[n], mt, count));
				}
			}
			for (int n = 0; n < 4; n++)
				o.ExpectAsm(std::string(unaryNames[n]) + " " + a->Name, [&] { unaries[n]->EmitMem(m); }, std::string(unaryNames[n]) + " " + mt);
			// Only the memory operand of IMUL is covered here, while IDIV, INC and DEC above are
			// covered only with registers.
			o.ExpectAsm(std::string("imul ") + a->Name, [&] { xForm_IMUL.EmitMem(m); }, "imul " + mt);
		}
	}
	// SHLD and SHRD exist for 16- and 32-bit registers, with a memory destination.
	for (int size : {2, 4})
	{
		for (const char* op : {"shld", "shrd"})
		{
			// The third letter tells the two apart: l in shld, r in shrd.
			const xShiftDoubleForm& form = op[2] == 'l' ? xForm_SHLD : xForm_SHRD;
			for (int id = 0; id < 8; id++)
			{
				for (const AddressCase* a : TableAddresses())
				{
					// 31 exceeds the width of a 16-bit operand, but the count is an immediate byte
					// in the encoding and must be passed through unchanged.
					for (u8 count : {0, 1, 5, 31})
					{
						o.ExpectAsm(std::string(op) + " " + a->Name + ", " + RegName(size, id) + " by " + std::to_string(count),
							[&] { form.EmitMemRegImm(MemOfSize(size, a->Address), RegOfSize(size, id), count); },
							CountText(op, MemText(size, *a) + ", " + RegName(size, id), count));
					}
				}
			}
		}
	}
	o.Run();
}

TEST(EmitterIntegerFormsTest, MoveTableMatchesTheAssembler)
{
	AsmOracle o;
	for (int size : Sizes)
	{
		// The last argument expects nothing when source and destination are the same register, at
		// every size.
		AddRegReg(o, "mov", size, size, [](const xRegInt& d, const xRegInt& s) { xEmitMovRegRegSized(d, s); }, true);
		AddRegMem(o, "mov", size, size, [](const xRegInt& r, const xMem& m) { xForm_MOV.EmitRegMem(r, m); });
		AddMemReg(o, "mov", size, [](const xMem& m, const xRegInt& r) { xForm_MOV.EmitMemReg(m, r); });
		// Flags are kept, so even the immediate 0 must come out as a MOV; the loop below covers
		// the other mode.
		AddRegImm(o, "mov", size, [](const xRegInt& r, s32 imm) { xForm_MOV.EmitRegImm(r, imm, true); });
		AddMemImm(o, "mov", size, [](const xMem& m, s32 imm) { xForm_MOV.EmitMemImm(m, imm); });
		// With the flags free only a zero changes: it becomes XOR.
		for (int id = 0; id < 8; id++)
		{
			const std::string rn = RegName(size, id);
			for (s32 imm : Immediates)
			{
				o.ExpectAsm("mov " + rn + ", imm " + std::to_string(imm) + " with flags free",
					[&] { xForm_MOV.EmitRegImm(RegOfSize(size, id), imm, false); },
					imm == 0 ? "xor " + rn + ", " + rn : "mov " + rn + ", " + ImmText(size, imm));
			}
		}
	}
	// The typed 32-bit entry point is checked apart from xEmitMovRegRegSized, and against the same
	// expectations.
	AddRegReg(o, "mov", 4, 4, [](const xRegInt& d, const xRegInt& s) { xForm_MOV.EmitRegReg(xReg32(d.Id), xReg32(s.Id)); }, true);
	for (int size : {2, 4})
	{
		// The builder hands over xRegInt, so the typed source is rebuilt from its Id. Ids 4 to 7
		// stay ah, ch, dh and bh.
		AddRegReg(o, "movsx", size, 1, [](const xRegInt& d, const xRegInt& s) { xForm_MOVSX.EmitRegReg8(d, xReg8(s.Id)); });
		AddRegReg(o, "movzx", size, 1, [](const xRegInt& d, const xRegInt& s) { xForm_MOVZX.EmitRegReg8(d, xReg8(s.Id)); });
		AddRegMem(o, "movsx", size, 1, [](const xRegInt& r, const xMem& m) { xForm_MOVSX.EmitRegMem8(r, m); });
		AddRegMem(o, "movzx", size, 1, [](const xRegInt& r, const xMem& m) { xForm_MOVZX.EmitRegMem8(r, m); });
	}
	// A word source is extended only to 32 bits, so these four tables are outside the size loop.
	AddRegReg(o, "movsx", 4, 2, [](const xRegInt& d, const xRegInt& s) { xForm_MOVSX.EmitRegReg16(xReg32(d.Id), xReg16(s.Id)); });
	AddRegReg(o, "movzx", 4, 2, [](const xRegInt& d, const xRegInt& s) { xForm_MOVZX.EmitRegReg16(xReg32(d.Id), xReg16(s.Id)); });
	AddRegMem(o, "movsx", 4, 2, [](const xRegInt& r, const xMem& m) { xForm_MOVSX.EmitRegMem16(xReg32(r.Id), m); });
	AddRegMem(o, "movzx", 4, 2, [](const xRegInt& r, const xMem& m) { xForm_MOVZX.EmitRegMem16(xReg32(r.Id), m); });
	for (const NamedCond& c : Conditions)
	{
		const std::string suffix = c.Suffix;
		AddRegReg(o, "cmov" + suffix, 4, 4, [&](const xRegInt& d, const xRegInt& s) { c.Cmov.EmitRegReg(xReg32(d.Id), xReg32(s.Id)); });
		AddRegMem(o, "cmov" + suffix, 4, 4, [&](const xRegInt& r, const xMem& m) { c.Cmov.EmitRegMem(xReg32(r.Id), m); });
		// SETcc writes a single byte, so it runs over the eight byte registers instead of the
		// dword ones CMOV uses.
		for (int id = 0; id < 8; id++)
			o.ExpectAsm("set" + suffix + " " + RegName(1, id), [&] { c.Set.EmitReg8(xReg8(id)); }, "set" + suffix + " " + RegName(1, id));
	}
	o.Run();
}

TEST(EmitterIntegerFormsTest, TestBitScanAndLeaTableMatchesTheAssembler)
{
	AsmOracle o;
	for (int size : {2, 4})
		AddRegReg(o, "test", size, size, [](const xRegInt& d, const xRegInt& s) { xForm_TEST.EmitRegReg(d, s); });
	// The 32-bit entry point must encode exactly as the sized one does, so it runs against the
	// same table.
	AddRegReg(o, "test", 4, 4, [](const xRegInt& d, const xRegInt& s) { xForm_TEST.EmitR32R32(xReg32(d.Id), xReg32(s.Id)); });
	// TEST immediates take the full width: TEST has no byte form.
	for (int size : Sizes)
	{
		// With no sign-extended byte form, an immediate such as 1 still takes 4 bytes on a 32-bit
		// operand.
		AddRegImm(o, "test", size, [](const xRegInt& r, s32 imm) { xForm_TEST.EmitRegImm(r, imm); });
		AddMemImm(o, "test", size, [](const xMem& m, s32 imm) { xForm_TEST.EmitMemImm(m, imm); });
	}
	AddRegReg(o, "bsf", 4, 4, [](const xRegInt& d, const xRegInt& s) { xForm_BSF.EmitRegReg(xReg32(d.Id), xReg32(s.Id)); });
	AddRegReg(o, "bsr", 4, 4, [](const xRegInt& d, const xRegInt& s) { xForm_BSR.EmitRegReg(xReg32(d.Id), xReg32(s.Id)); });

	// LEA keeping the flags is the LEA instruction, except where a move does the same
	// without touching them. (With the flags free, the execution tests check the value.)
	for (int d = 0; d < 8; d++)
	{
		const xReg32 dst(d);
		const std::string dn = RegName(4, d);
		for (const AddressCase& a : AddressCases())
		{
			// The expectation is chosen from this reduced operand, while the text of the LEA comes
			// from the case itself, so a wrong reduction shows as a mismatch.
			const xMemAny m(a.Address);
			std::string expected = "lea " + dn + ", " + a.Text;
			// A constant address needs no registers, so it becomes a MOV of the displacement.
			// Since the flags must stay, 0 is no exception and does not become XOR.
			if (m.IsAbsolute())
				expected = "mov " + dn + ", " + ImmText(4, m.Displacement);
			else if (m.Displacement == 0 && (m.IsLoneRegister() || (m.Base == esp && m.Index == esp)))
				expected = m.Index == dst ? "" : "mov " + dn + ", " + RegName(4, m.Index.Id);
			o.ExpectAsm("lea " + dn + ", " + a.Name, [&] { xLEA_reg_mem(dst, m, true); }, expected);
		}
	}
	o.Run();
}

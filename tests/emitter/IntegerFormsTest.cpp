// The integer instruction forms against the GNU assembler: the encodings the emitter
// prescribes, then a table over every register, size and operand shape of every form.
#include "EmitterHarness.h"

#include <gtest/gtest.h>

#include <cstdio>

using namespace EmitterHarness;

namespace
{
	const int Sizes[] = {1, 2, 4};

	// The immediate as the assembler must see it: truncated to the operand width.
	std::string ImmText(int size, s32 imm)
	{
		char text[16];
		const u32 mask = size == 1 ? 0xFF : size == 2 ? 0xFFFF : 0xFFFFFFFF;
		std::snprintf(text, sizeof(text), "0x%x", static_cast<u32>(imm) & mask);
		return text;
	}

	// Values on both sides of every width decision, for 8-, 16- and 32-bit operands.
	const s32 Immediates[] = {0, 1, -1, 0x7F, 0x80, -0x80, -0x81, 0xFF, 0x7FFF, 0x8000, 0xFFFF, 0xFF80, 0xFF7F, 0x12345678, -0x12345678};

	// The address forms of the table: the absolute one (MOV's accumulator forms), ebp and
	// esp, which take extra bytes, and SIB forms with and without base.
	std::vector<const AddressCase*> TableAddresses()
	{
		std::vector<const AddressCase*> picked;
		for (const AddressCase& a : AddressCases())
		{
			const std::string name = a.Name;
			if (name == "absolute" || name == "ebp needs a zero byte" || name == "esp+8" || name == "base+index*4+disp" ||
				name == "index*2 keeps its dword displacement" || name == "esp as index swaps with the base")
				picked.push_back(&a);
		}
		return picked;
	}

	struct NamedCond
	{
		const char* Suffix;
		const xCmovForm& Cmov;
		const xSetccForm& Set;
	};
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
} // namespace

TEST(EmitterIntegerFormsTest, PrescribedEncodingsMatchTheAssembler)
{
	const uptr abs = 0x12345678;
	AsmOracle o;
	// Group-1 immediates: the byte form beats the accumulator form.
	o.ExpectAsm("ADD eax, 5", [] { xForm_ADD.EmitRegImm(eax, 5); }, "add eax, 5");
	o.ExpectAsm("ADD ecx, 0x1000", [] { xForm_ADD.EmitRegImm(ecx, 0x1000); }, "add ecx, 0x1000");
	o.ExpectAsm("ADD eax, 0x1000", [] { xForm_ADD.EmitRegImm(eax, 0x1000); }, "add eax, 0x1000");
	o.ExpectAsm("ADD al, 5", [] { xForm_ADD.EmitRegImm(al, 5); }, "add al, 5");
	o.ExpectAsm("ADD cl, 5", [] { xForm_ADD.EmitRegImm(cl, 5); }, "add cl, 5");
	o.ExpectAsm("ADD ax, 5", [] { xForm_ADD.EmitRegImm(ax, 5); }, "add ax, 5");
	o.ExpectAsm("CMP [abs], 200", [&] { xForm_CMP.EmitMemImm(xMem32::FromAddress(abs), 200); }, "cmp DWORD PTR ds:0x12345678, 200");
	o.ExpectAsm("CMP [abs], -1", [&] { xForm_CMP.EmitMemImm(xMem32::FromAddress(abs), -1); }, "cmp DWORD PTR ds:0x12345678, -1");
	// A 16-bit operation sees 0xFFFF as -1 and 0xFF80 as -128: both take the byte form.
	o.ExpectAsm("ADD cx, 0xFFFF", [] { xForm_ADD.EmitRegImm(cx, 0xFFFF); }, "add cx, -1");
	o.ExpectAsm("SUB word [eax], 0xFF80", [] { xForm_SUB.EmitMemImm(xPtr16[eax], 0xFF80); }, "sub WORD PTR [eax], -128");
	o.ExpectAsm("AND ax, 0x8000", [] { xForm_AND.EmitRegImm(ax, 0x8000); }, "and ax, 0x8000");
	o.ExpectAsm("OR dx, 0xFF7F", [] { xForm_OR.EmitRegImm(dx, 0xFF7F); }, "or dx, 0xff7f");
	// MOV: zero through XOR only when the flags may change.
	o.ExpectAsm("MOV eax, 0 with flags free", [] { xForm_MOV.EmitRegImm(eax, 0, false); }, "xor eax, eax");
	o.ExpectAsm("MOV eax, 0 keeping flags", [] { xForm_MOV.EmitRegImm(eax, 0, true); }, "mov eax, 0");
	o.ExpectAsm("MOV cl, 0 with flags free", [] { xForm_MOV.EmitRegImm(cl, 0, false); }, "xor cl, cl");
	o.ExpectAsm("MOV eax, [abs]", [&] { xForm_MOV.EmitRegMem(eax, xMem32::FromAddress(abs)); }, "mov eax, DWORD PTR ds:0x12345678");
	o.ExpectAsm("MOV ecx, [abs]", [&] { xForm_MOV.EmitRegMem(ecx, xMem32::FromAddress(abs)); }, "mov ecx, DWORD PTR ds:0x12345678");
	o.ExpectAsm("MOV [abs], ax", [&] { xForm_MOV.EmitMemReg(xMem16::FromAddress(abs), ax); }, "mov WORD PTR ds:0x12345678, ax");
	o.ExpectAsm("MOV ecx, ecx emits nothing", [] { xForm_MOV.EmitRegReg(ecx, ecx); }, "");
	o.ExpectAsm("MOV dl, dl emits nothing", [] { xEmitMovRegRegSized(dl, dl); }, "");
	o.ExpectAsm("MOV dl, dx differ in size", [] { xEmitMovRegRegSized(dx, dx); }, "");
	o.ExpectAsm("MOV [ecx+4], eax", [] { xForm_MOV.EmitMemReg(xPtr32[ecx + 4], eax); }, "mov DWORD PTR [ecx+4], eax");
	// Shifts: nothing for 0, the short form for 1.
	o.ExpectAsm("SHL eax, 0 emits nothing", [] { xForm_SHL.EmitRegImm(eax, 0); }, "");
	o.ExpectAsm("SHL [eax], 0 emits nothing", [] { xForm_SHL.EmitMemImm(xPtr32[eax], 0); }, "");
	o.ExpectAsm("SHL ebx, 1", [] { xForm_SHL.EmitRegImm(ebx, 1); }, "shl ebx, 1");
	o.ExpectAsm("SHL ebx, 4", [] { xForm_SHL.EmitRegImm(ebx, 4); }, "shl ebx, 4");
	o.ExpectAsm("SHLD count 0 emits nothing", [] { xForm_SHLD.EmitMemRegImm(xPtr32[eax], ecx, 0); }, "");
	o.ExpectAsm("SHRD [abs], cx, 5", [&] { xForm_SHRD.EmitMemRegImm(xMem16::FromAddress(abs), cx, 5); }, "shrd WORD PTR ds:0x12345678, cx, 5");
	o.ExpectAsm("MOVSX ax, cl", [] { xForm_MOVSX.EmitRegReg8(ax, cl); }, "movsx ax, cl");
	o.ExpectAsm("MOVZX ecx, dl", [] { xForm_MOVZX.EmitRegReg8(ecx, dl); }, "movzx ecx, dl");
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
			xCDQ_call();
			xCWDE_call();
			xLAHF_call();
		},
		"leave; ret; cdq; cwde; lahf; cdq; cwde; lahf");
	o.ExpectAsm("PUSH and POP",
		[] {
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
	o.Run();

	xSetEmitCursor(ScratchBase());
	EXPECT_EQ(reinterpret_cast<u8*>(xPUSH_imm32(0)), ScratchBase() + 1) << "PUSH returns the address of its immediate";
}

TEST(EmitterIntegerFormsTest, LeaSubstitutionsMatchTheAssembler)
{
	AsmOracle o;
	o.ExpectAsm("LEA eax, [ecx+8] flags free", [] { xLEA_reg_mem(eax, xPtr[ecx + 8], false); }, "mov eax, ecx; add eax, 8");
	o.ExpectAsm("LEA eax, [eax+8] flags free", [] { xLEA_reg_mem(eax, xPtr[eax + 8], false); }, "add eax, 8");
	o.ExpectAsm("LEA eax, [ecx+8] keeping flags", [] { xLEA_reg_mem(eax, xPtr[ecx + 8], true); }, "lea eax, [ecx+8]");
	o.ExpectAsm("LEA eax, [eax+8] keeping flags", [] { xLEA_reg_mem(eax, xPtr[eax + 8], true); }, "lea eax, [eax+8]");
	o.ExpectAsm("LEA eax, [ecx*4] flags free", [] { xLEA_reg_mem(eax, xPtr[ecx * 4], false); }, "mov eax, ecx; shl eax, 2");
	o.ExpectAsm("LEA eax, [ecx*4] keeping flags", [] { xLEA_reg_mem(eax, xPtr[ecx * 4], true); }, "lea eax, [ecx*4]");
	o.ExpectAsm("LEA ecx, [eax+ecx] flags free", [] { xLEA_reg_mem(ecx, xPtr[eax + ecx], false); }, "lea ecx, [eax+ecx*1]");
	o.ExpectAsm("LEA edx, [eax+ecx] flags free", [] { xLEA_reg_mem(edx, xPtr[eax + ecx], false); }, "mov edx, eax; add edx, ecx");
	o.ExpectAsm("LEA ecx, [0] flags free", [] { xLEA_reg_mem(ecx, xPtr.FromAddress(0), false); }, "xor ecx, ecx");
	o.ExpectAsm("LEA ecx, [0] keeping flags", [] { xLEA_reg_mem(ecx, xPtr.FromAddress(0), true); }, "mov ecx, 0");
	o.ExpectAsm("LEA ecx, [0x1234]", [] { xLEA_reg_mem(ecx, xPtr.FromAddress(0x1234), false); }, "mov ecx, 0x1234");
	o.ExpectAsm("LEA ecx, [ecx]", [] { xLEA_reg_mem(ecx, xPtr[ecx], true); }, "");
	o.ExpectAsm("LEA ecx, [ebx]", [] { xLEA_reg_mem(ecx, xPtr[ebx], true); }, "mov ecx, ebx");
	o.ExpectAsm("LEA ecx, [esp+8] flags free", [] { xLEA_reg_mem(ecx, xPtr[esp + 8], false); }, "mov ecx, esp; add ecx, 8");
	o.ExpectAsm("LEA ecx, [esp] flags free", [] { xLEA_reg_mem(ecx, xPtr[esp], false); }, "mov ecx, esp");
	o.ExpectAsm("LEA ecx, [esp] keeping flags", [] { xLEA_reg_mem(ecx, xPtr[esp], true); }, "mov ecx, esp");
	o.ExpectAsm("LEA ecx, [esp+8] keeping flags", [] { xLEA_reg_mem(ecx, xPtr[esp + 8], true); }, "lea ecx, [esp+8]");
	o.ExpectAsm("LEA ecx, [eax*2+4] flags free", [] { xLEA_reg_mem(ecx, xPtr[eax * 2 + 4], false); }, "lea ecx, [eax*2+4]");
	o.ExpectAsm("LEA ecx, [eax*3] flags free", [] { xLEA_reg_mem(ecx, xPtr[eax * 3], false); }, "lea ecx, [eax+eax*2]");
	o.ExpectAsm("LEA ecx, [ebp+esi] flags free", [] { xLEA_reg_mem(ecx, xPtr[ebp + esi], false); }, "mov ecx, ebp; add ecx, esi");
	o.ExpectAsm("LEA ecx, [ebp+esi] keeping flags", [] { xLEA_reg_mem(ecx, xPtr[ebp + esi], true); }, "lea ecx, [ebp+esi*1]");
	o.ExpectAsm("LEA ecx, [ebx+esi+4] flags free", [] { xLEA_reg_mem(ecx, xPtr[ebx + esi + 4], false); }, "lea ecx, [ebx+esi*1+4]");
	o.Run();
}

// Every register, size and operand shape of every form, against the assembler.
TEST(EmitterIntegerFormsTest, GeneratedTableMatchesTheAssembler)
{
	struct NamedAlu
	{
		const char* Name;
		int Group;
	};
	const NamedAlu alus[] = {{"add", 0}, {"or", 1}, {"adc", 2}, {"sbb", 3}, {"and", 4}, {"sub", 5}, {"xor", 6}, {"cmp", 7}};
	const xAluForm* const aluForms[] = {&xForm_ADD, &xForm_OR, &xForm_ADC, &xForm_SBB, &xForm_AND, &xForm_SUB, &xForm_XOR};
	const auto addresses = TableAddresses();
	AsmOracle o;

	for (const NamedAlu& alu : alus)
	{
		const std::string op = alu.Name;
		const xAluForm* form = alu.Group < 7 ? aluForms[alu.Group] : nullptr;
		for (int size : Sizes)
		{
			for (int d = 0; d < 8; d++)
			{
				const xRegInt& dst = RegOfSize(size, d);
				const std::string dn = RegName(size, d);
				for (int s = 0; s < 8; s++)
				{
					const xRegInt& src = RegOfSize(size, s);
					o.ExpectAsm(op + " " + dn + ", " + RegName(size, s),
						[&] { form ? form->EmitRegReg(dst, src) : xForm_CMP.EmitRegReg(dst, src); },
						op + " " + dn + ", " + RegName(size, s));
				}
				for (s32 imm : Immediates)
				{
					o.ExpectAsm(op + " " + dn + ", imm " + std::to_string(imm),
						[&] { form ? form->EmitRegImm(dst, imm) : xForm_CMP.EmitRegImm(dst, imm); },
						op + " " + dn + ", " + ImmText(size, imm));
				}
				for (const AddressCase* a : addresses)
				{
					const xMemSized m = MemOfSize(size, a->Address);
					o.ExpectAsm(op + " " + dn + ", " + a->Name,
						[&] { form ? form->EmitRegMem(dst, m) : xForm_CMP.EmitRegMem(dst, m); },
						op + " " + dn + ", " + MemText(size, *a));
					if (form)
						o.ExpectAsm(op + " " + a->Name + ", " + dn, [&] { form->EmitMemReg(m, dst); }, op + " " + MemText(size, *a) + ", " + dn);
				}
			}
			for (const AddressCase* a : addresses)
			{
				const xMemSized m = MemOfSize(size, a->Address);
				for (s32 imm : Immediates)
				{
					o.ExpectAsm(op + " " + a->Name + ", imm " + std::to_string(imm),
						[&] { form ? form->EmitMemImm(m, imm) : xForm_CMP.EmitMemImm(m, imm); },
						op + " " + MemText(size, *a) + ", " + ImmText(size, imm));
				}
			}
		}
	}

	struct NamedShift
	{
		const char* Name;
		const xShiftForm& Form;
	};
	const NamedShift shifts[] = {{"rol", xForm_ROL}, {"ror", xForm_ROR}, {"rcl", xForm_RCL}, {"rcr", xForm_RCR}, {"shl", xForm_SHL},
		{"shr", xForm_SHR}, {"sar", xForm_SAR}};
	const u8 counts[] = {0, 1, 2, 4, 31};
	for (const NamedShift& shift : shifts)
	{
		const std::string op = shift.Name;
		for (int size : Sizes)
		{
			for (int d = 0; d < 8; d++)
			{
				const xRegInt& dst = RegOfSize(size, d);
				const std::string dn = RegName(size, d);
				o.ExpectAsm(op + " " + dn + ", cl", [&] { shift.Form.EmitRegCL(dst); }, op + " " + dn + ", cl");
				for (u8 count : counts)
				{
					o.ExpectAsm(op + " " + dn + ", " + std::to_string(count), [&] { shift.Form.EmitRegImm(dst, count); },
						count ? op + " " + dn + ", " + std::to_string(count) : "");
				}
			}
			for (const AddressCase* a : addresses)
			{
				const xMemSized m = MemOfSize(size, a->Address);
				for (u8 count : counts)
				{
					o.ExpectAsm(op + " " + a->Name + ", " + std::to_string(count), [&] { shift.Form.EmitMemImm(m, count); },
						count ? op + " " + MemText(size, *a) + ", " + std::to_string(count) : "");
				}
			}
		}
	}

	struct NamedUnary
	{
		const char* Name;
		const xUnaryForm& Form;
	};
	const NamedUnary unaries[] = {{"not", xForm_NOT}, {"neg", xForm_NEG}, {"mul", xForm_MUL}, {"div", xForm_DIV}};
	for (int size : Sizes)
	{
		for (int d = 0; d < 8; d++)
		{
			const xRegInt& reg = RegOfSize(size, d);
			const std::string rn = RegName(size, d);
			for (const NamedUnary& u : unaries)
				o.ExpectAsm(std::string(u.Name) + " " + rn, [&] { u.Form.EmitReg(reg); }, std::string(u.Name) + " " + rn);
			o.ExpectAsm("idiv " + rn, [&] { xForm_IDIV.EmitReg(reg); }, "idiv " + rn);
			o.ExpectAsm("inc " + rn, [&] { xForm_INC.EmitReg(reg); }, "inc " + rn);
			o.ExpectAsm("dec " + rn, [&] { xForm_DEC.EmitReg(reg); }, "dec " + rn);
		}
		for (const AddressCase* a : addresses)
		{
			const xMemSized m = MemOfSize(size, a->Address);
			for (const NamedUnary& u : unaries)
				o.ExpectAsm(std::string(u.Name) + " " + a->Name, [&] { u.Form.EmitMem(m); }, std::string(u.Name) + " " + MemText(size, *a));
			o.ExpectAsm(std::string("imul ") + a->Name, [&] { xForm_IMUL.EmitMem(m); }, "imul " + MemText(size, *a));
		}
	}

	// Moves.
	for (int size : Sizes)
	{
		for (int d = 0; d < 8; d++)
		{
			const xRegInt& dst = RegOfSize(size, d);
			const std::string dn = RegName(size, d);
			for (int s = 0; s < 8; s++)
			{
				const xRegInt& src = RegOfSize(size, s);
				o.ExpectAsm("mov sized " + dn + ", " + RegName(size, s), [&] { xEmitMovRegRegSized(dst, src); },
					d == s ? "" : "mov " + dn + ", " + RegName(size, s));
			}
			for (s32 imm : Immediates)
			{
				for (bool preserveFlags : {false, true})
				{
					o.ExpectAsm("mov " + dn + ", imm " + std::to_string(imm) + (preserveFlags ? " keeping flags" : ""),
						[&] { xForm_MOV.EmitRegImm(dst, imm, preserveFlags); },
						imm == 0 && !preserveFlags ? "xor " + dn + ", " + dn : "mov " + dn + ", " + ImmText(size, imm));
				}
			}
			for (const AddressCase* a : addresses)
			{
				const xMemSized m = MemOfSize(size, a->Address);
				o.ExpectAsm("mov " + dn + ", " + a->Name, [&] { xForm_MOV.EmitRegMem(dst, m); }, "mov " + dn + ", " + MemText(size, *a));
				o.ExpectAsm("mov " + std::string(a->Name) + ", " + dn, [&] { xForm_MOV.EmitMemReg(m, dst); },
					"mov " + MemText(size, *a) + ", " + dn);
			}
		}
		for (const AddressCase* a : addresses)
		{
			const xMemSized m = MemOfSize(size, a->Address);
			for (s32 imm : Immediates)
			{
				o.ExpectAsm("mov " + std::string(a->Name) + ", imm " + std::to_string(imm), [&] { xForm_MOV.EmitMemImm(m, imm); },
					"mov " + MemText(size, *a) + ", " + ImmText(size, imm));
			}
		}
	}
	for (int d = 0; d < 8; d++)
	{
		const xReg32 dst(d);
		const std::string dn = RegName(4, d);
		for (int s = 0; s < 8; s++)
		{
			const std::string sn32 = RegName(4, s);
			o.ExpectAsm("mov " + dn + ", " + sn32, [&] { xForm_MOV.EmitRegReg(dst, xReg32(s)); }, d == s ? "" : "mov " + dn + ", " + sn32);
			o.ExpectAsm("test " + dn + ", " + sn32, [&] { xForm_TEST.EmitR32R32(dst, xReg32(s)); }, "test " + dn + ", " + sn32);
			o.ExpectAsm("bsf " + dn + ", " + sn32, [&] { xForm_BSF.EmitRegReg(dst, xReg32(s)); }, "bsf " + dn + ", " + sn32);
			o.ExpectAsm("bsr " + dn + ", " + sn32, [&] { xForm_BSR.EmitRegReg(dst, xReg32(s)); }, "bsr " + dn + ", " + sn32);
			o.ExpectAsm("movzx " + dn + ", " + RegName(2, s), [&] { xForm_MOVZX.EmitRegReg16(dst, xReg16(s)); },
				"movzx " + dn + ", " + RegName(2, s));
			o.ExpectAsm("movsx " + dn + ", " + RegName(2, s), [&] { xForm_MOVSX.EmitRegReg16(dst, xReg16(s)); },
				"movsx " + dn + ", " + RegName(2, s));
			for (const NamedCond& c : Conditions)
			{
				o.ExpectAsm("cmov" + std::string(c.Suffix) + " " + dn + ", " + sn32, [&] { c.Cmov.EmitRegReg(dst, xReg32(s)); },
					"cmov" + std::string(c.Suffix) + " " + dn + ", " + sn32);
			}
		}
		for (const AddressCase* a : addresses)
		{
			o.ExpectAsm("movzx " + dn + ", word " + a->Name, [&] { xForm_MOVZX.EmitRegMem16(dst, xMem16(a->Address)); },
				"movzx " + dn + ", " + MemText(2, *a));
			o.ExpectAsm("movsx " + dn + ", word " + a->Name, [&] { xForm_MOVSX.EmitRegMem16(dst, xMem16(a->Address)); },
				"movsx " + dn + ", " + MemText(2, *a));
			for (const NamedCond& c : Conditions)
			{
				o.ExpectAsm("cmov" + std::string(c.Suffix) + " " + dn + ", " + a->Name, [&] { c.Cmov.EmitRegMem(dst, xMem32(a->Address)); },
					"cmov" + std::string(c.Suffix) + " " + dn + ", " + MemText(4, *a));
			}
		}
		for (const NamedCond& c : Conditions)
		{
			const std::string r8 = RegName(1, d);
			o.ExpectAsm("set" + std::string(c.Suffix) + " " + r8, [&] { c.Set.EmitReg8(xReg8(d)); }, "set" + std::string(c.Suffix) + " " + r8);
		}
	}

	// Extends into 16- and 32-bit destinations.
	for (int size : {2, 4})
	{
		for (int d = 0; d < 8; d++)
		{
			const xRegInt& dst = RegOfSize(size, d);
			const std::string dn = RegName(size, d);
			for (int s = 0; s < 8; s++)
			{
				o.ExpectAsm("movsx " + dn + ", " + RegName(1, s), [&] { xForm_MOVSX.EmitRegReg8(dst, xReg8(s)); },
					"movsx " + dn + ", " + RegName(1, s));
				o.ExpectAsm("movzx " + dn + ", " + RegName(1, s), [&] { xForm_MOVZX.EmitRegReg8(dst, xReg8(s)); },
					"movzx " + dn + ", " + RegName(1, s));
				const xRegInt& src = RegOfSize(size, s);
				o.ExpectAsm("test " + dn + ", " + RegName(size, s), [&] { xForm_TEST.EmitRegReg(dst, src); },
					"test " + dn + ", " + RegName(size, s));
			}
			for (const AddressCase* a : addresses)
			{
				o.ExpectAsm("movsx " + dn + ", byte " + a->Name, [&] { xForm_MOVSX.EmitRegMem8(dst, xMem8(a->Address)); },
					"movsx " + dn + ", " + MemText(1, *a));
				o.ExpectAsm("movzx " + dn + ", byte " + a->Name, [&] { xForm_MOVZX.EmitRegMem8(dst, xMem8(a->Address)); },
					"movzx " + dn + ", " + MemText(1, *a));
				for (u8 count : {0, 1, 5, 31})
				{
					const xMemSized m = MemOfSize(size, a->Address);
					for (const char* op : {"shld", "shrd"})
					{
						const xShiftDoubleForm& form = op[2] == 'l' ? xForm_SHLD : xForm_SHRD;
						o.ExpectAsm(std::string(op) + " " + a->Name + ", " + dn + ", " + std::to_string(count),
							[&] { form.EmitMemRegImm(m, dst, count); },
							count ? std::string(op) + " " + MemText(size, *a) + ", " + dn + ", " + std::to_string(count) : "");
					}
				}
			}
		}
	}

	// TEST immediates take the full width; there is no byte form.
	for (int size : Sizes)
	{
		for (int d = 0; d < 8; d++)
		{
			const xRegInt& reg = RegOfSize(size, d);
			for (s32 imm : Immediates)
			{
				o.ExpectAsm("test " + std::string(RegName(size, d)) + ", imm " + std::to_string(imm), [&] { xForm_TEST.EmitRegImm(reg, imm); },
					"test " + std::string(RegName(size, d)) + ", " + ImmText(size, imm));
			}
		}
		for (const AddressCase* a : addresses)
		{
			const xMemSized m = MemOfSize(size, a->Address);
			for (s32 imm : Immediates)
			{
				o.ExpectAsm("test " + std::string(a->Name) + ", imm " + std::to_string(imm), [&] { xForm_TEST.EmitMemImm(m, imm); },
					"test " + MemText(size, *a) + ", " + ImmText(size, imm));
			}
		}
	}

	// LEA keeping the flags is the LEA instruction, except where a move does the same
	// without touching them.
	for (int d = 0; d < 8; d++)
	{
		const xReg32 dst(d);
		const std::string dn = RegName(4, d);
		for (const AddressCase& a : AddressCases())
		{
			const xMemAny m(a.Address);
			std::string expected = "lea " + dn + ", " + a.Text;
			if (m.IsAbsolute())
				expected = "mov " + dn + ", " + ImmText(4, m.Displacement);
			else if (m.Displacement == 0 && (m.IsLoneRegister() || (m.Base == esp && m.Index == esp)))
				expected = m.Index == dst ? "" : "mov " + dn + ", " + RegName(4, m.Index.Id);
			o.ExpectAsm("lea " + dn + ", " + a.Name, [&] { xLEA_reg_mem(dst, m, true); }, expected);
		}
	}
	o.Run();
}

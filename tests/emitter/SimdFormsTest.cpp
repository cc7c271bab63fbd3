// The SIMD instruction forms against the GNU assembler: the encodings the emitter
// prescribes, then every form over every register pair and every address shape.
#include "EmitterHarness.h"
#include "SimdAsmText.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <set>

using namespace EmitterHarness;

namespace
{
	std::string R32(int id)
	{
		return RegName(4, id);
	}

	// Spells an absolute address as a memory operand. The ds: prefix keeps the assembler from
	// reading the number as an immediate: 0x1234 becomes "ds:0x1234".
	std::string Abs(uptr address)
	{
		char text[32];
		std::snprintf(text, sizeof(text), "ds:0x%x", static_cast<unsigned>(address));
		return text;
	}

	// A memory operand of the given size at an address of the harness's table.
	xMemSized Mem(int size, const AddressCase& a)
	{
		return MemOfSize(size, a.Address);
	}

	// Pairs a mnemonic with the emitter's form. The form is held by reference, so it has to
	// outlive the list built from it.
	struct NamedOpForm
	{
		std::string Name;
		const xSimdOpForm& Form;
	};

	std::vector<NamedOpForm> AllOpForms()
	{
		std::vector<NamedOpForm> forms;
// Runs over the emitter's own list, so a form added there is tested without a change here. An
// entry PADDD gives "paddd" and xForm_PADDD; prefix and opcode are ignored, since the assembler is
// the judge of them. The lower-cased name must therefore be a valid mnemonic, and a form that
// takes an immediate must also be named in ImmediateForms.
#define ORVEX_TEST_FORM(name, prefix, opcode) forms.push_back(NamedOpForm{Lower(#name), xForm_##name});
		ORVEX_SIMD_OP_FORMS(ORVEX_TEST_FORM)
#undef ORVEX_TEST_FORM
		return forms;
	}

	// Forms whose instruction ends in an immediate byte.
	const std::set<std::string> ImmediateForms = {"dpps", "dppd", "blendps", "blendpd", "roundps", "roundpd", "roundss", "roundsd",
		"pshufd", "pshuflw", "pshufhw", "pshufw", "cmpps", "cmppd", "cmpss", "cmpsd"};
	// Packed-integer operations that also exist on MMX registers.
	const std::set<std::string> MmxForms = {"pand", "pandn", "por", "pxor", "paddb", "paddw", "paddd", "paddq", "paddsb", "paddsw",
		"paddusb", "paddusw", "psubb", "psubw", "psubd", "psubq", "psubsb", "psubsw", "psubusb", "psubusw", "pmullw", "pmulhw",
		"pmulhuw", "pmuludq", "pmulhrsw", "pabsb", "pabsw", "pabsd", "psignb", "psignw", "psignd", "pmaddwd", "pcmpeqb", "pcmpeqw",
		"pcmpeqd", "pcmpgtb", "pcmpgtw", "pcmpgtd", "pminub", "pminsw", "pmaxub", "pmaxsw", "pshufb", "punpcklbw", "punpcklwd",
		"punpckldq", "punpckhbw", "punpckhwd", "punpckhdq", "packsswb", "packssdw", "packuswb", "pshufw"};

	// Has a different value in each two-bit field (3, 2, 1, 0 from the low end), so a shuffle with
	// mixed-up lanes cannot pass for the right one. std::to_string promotes it to int and prints
	// 27, not a character.
	constexpr u8 TestImm = 0x1B;

	// A shift mnemonic and its form, which covers a count in a register and an immediate count,
	// for both XMM and MMX.
	struct NamedShift
	{
		const char* Name;
		const xSimdShiftForm& Form;
	};
	const NamedShift Shifts[] = {{"psrlw", xForm_PSRLW}, {"psrld", xForm_PSRLD}, {"psrlq", xForm_PSRLQ}, {"psllw", xForm_PSLLW},
		{"pslld", xForm_PSLLD}, {"psllq", xForm_PSLLQ}, {"psraw", xForm_PSRAW}, {"psrad", xForm_PSRAD}};

	// Name is the middle part of the assembler's mnemonic: "neq" becomes "cmpneqps" or "cmpneqss".
	struct NamedPredicate
	{
		const char* Name;
		const xCmpPredicateForm& Form;
	};
	const NamedPredicate Predicates[] = {{"eq", xForm_CMPEQ}, {"lt", xForm_CMPLT}, {"le", xForm_CMPLE}, {"neq", xForm_CMPNE},
		{"nlt", xForm_CMPNLT}, {"nle", xForm_CMPNLE}, {"ord", xForm_CMPORD}};
} // namespace

TEST(EmitterSimdFormsTest, PrescribedEncodings)
{
	AsmOracle o;
	// The aligned opcode for MOVUPS at an absolute multiple of 16, and for register moves.
	o.ExpectBytes("MOVUPS xmm1, [0x1000]", [] { xForm_MOVUPS.EmitXmmMem(xmm1, xMem128::FromAddress(0x1000)); },
		{0x0F, 0x28, 0x0D, 0x00, 0x10, 0x00, 0x00});
	o.ExpectBytes("MOVUPS [0x1000], xmm1", [] { xForm_MOVUPS.EmitMemXmm(xMem128::FromAddress(0x1000), xmm1); },
		{0x0F, 0x29, 0x0D, 0x00, 0x10, 0x00, 0x00});
	// 0x1008 is 8 past a multiple of 16, where the aligned move would fault, so opcode 0x10 has to
	// stay.
	o.ExpectBytes("MOVUPS xmm1, [0x1008]", [] { xForm_MOVUPS.EmitXmmMem(xmm1, xMem128::FromAddress(0x1008)); },
		{0x0F, 0x10, 0x0D, 0x08, 0x10, 0x00, 0x00});
	// The value of esi is unknown while emitting, so an address with a register never gets the
	// aligned opcode.
	o.ExpectBytes("MOVUPS xmm1, [esi]", [] { xForm_MOVUPS.EmitXmmMem(xmm1, xMem128::FromReg(esi)); }, {0x0F, 0x10, 0x0E});
	o.ExpectBytes("MOVAPS xmm1, [esi+0x10]", [] { xForm_MOVAPS.EmitXmmMem(xmm1, xMem128(esi + 0x10)); }, {0x0F, 0x28, 0x4E, 0x10});
	// Registers have no alignment, so 0x28 does the same work. ModRM 0xCA is mod 11, reg 1
	// (destination), rm 2 (source).
	o.ExpectBytes("MOVUPS xmm1, xmm2", [] { xForm_MOVUPS.EmitXmmXmm(xmm1, xmm2); }, {0x0F, 0x28, 0xCA});
	o.ExpectBytes("MOVUPS_alt xmm1, xmm2", [] { xForm_MOVUPS_alt.EmitXmmXmm(xmm1, xmm2); }, {0x0F, 0x28, 0xCA});
	o.ExpectBytes("MOVUPS xmm1, xmm1 emits nothing", [] { xForm_MOVUPS.EmitXmmXmm(xmm1, xmm1); }, {});
	o.ExpectBytes("MOVAPS xmm5, xmm5 emits nothing", [] { xForm_MOVAPS.EmitXmmXmm(xmm5, xmm5); }, {});
	o.ExpectBytes("PMINSD xmm1, [esi]", [] { xForm_PMINSD.EmitXmmMem(xmm1, xMem128::FromReg(esi)); }, {0x66, 0x0F, 0x38, 0x39, 0x0E});
	o.ExpectBytes("INSERTPS xmm1, xmm2, 7", [] { xINSERTPS_xmm_xmm_imm(xmm1, xmm2, 7); }, {0x66, 0x0F, 0x3A, 0x21, 0xCA, 0x07});
	// The MMX and XMM forms share opcode 0xFE; the 0x66 prefix alone selects XMM.
	o.ExpectBytes("PADDD mm1, mm2", [] { xForm_PADDD.EmitMmxMmx(mm1, mm2); }, {0x0F, 0xFE, 0xCA});
	o.ExpectBytes("PADDD xmm1, xmm2", [] { xForm_PADDD.EmitXmmXmm(xmm1, xmm2); }, {0x66, 0x0F, 0xFE, 0xCA});
	// With an immediate count the reg field extends the opcode and rm holds the register: 0xD1 is
	// mod 11, field 2 (logical right), register 1. The arithmetic shift below uses field 4, giving
	// 0xE1.
	o.ExpectBytes("PSRLW xmm1, 3", [] { xForm_PSRLW.EmitXmmImm(xmm1, 3); }, {0x66, 0x0F, 0x71, 0xD1, 0x03});
	o.ExpectBytes("PSRAD mm1, 3", [] { xForm_PSRAD.EmitMmxImm(mm1, 3); }, {0x0F, 0x72, 0xE1, 0x03});
	// Byte shifts share opcode 0x73 with the quadword shifts and differ in the reg field: 3 for
	// right (0xD9) and 7 for left (0xF9).
	o.ExpectBytes("PSRLDQ xmm1, 3", [] { xForm_PSRL.EmitXmmByteShift(xmm1, 3); }, {0x66, 0x0F, 0x73, 0xD9, 0x03});
	o.ExpectBytes("PSLLDQ xmm1, 3", [] { xForm_PSLL.EmitXmmByteShift(xmm1, 3); }, {0x66, 0x0F, 0x73, 0xF9, 0x03});
	// All predicates share opcode 0xC2, and the trailing byte chooses among them: 1 is less-than,
	// 6 is not-less-or-equal.
	o.ExpectBytes("CMPLTPS xmm1, xmm2", [] { xForm_CMPLT.EmitPsXmmXmm(xmm1, xmm2); }, {0x0F, 0xC2, 0xCA, 0x01});
	o.ExpectBytes("CMPNLESS xmm1, xmm2", [] { xForm_CMPNLE.EmitSsXmmXmm(xmm1, xmm2); }, {0xF3, 0x0F, 0xC2, 0xCA, 0x06});
	// Four bytes widen to four dwords, so the source is a 4-byte operand. The word form below
	// reads 8 bytes.
	o.ExpectBytes("PMOVSXBD xmm1, [esi]", [] { xForm_PMOVSX.EmitBDXmmMem(xmm1, xMem32::FromReg(esi)); }, {0x66, 0x0F, 0x38, 0x21, 0x0E});
	o.ExpectBytes("PMOVZXWD xmm1, [esi]", [] { xForm_PMOVZX.EmitWDXmmMem(xmm1, xMem64::FromExpr(esi + 0)); },
		{0x66, 0x0F, 0x38, 0x33, 0x0E});
	// MOVQ to itself clears the upper half, so it is kept; the other self-moves are dropped.
	o.ExpectAsm("MOVQ xmm2, xmm2 is kept", [] { xMOVQ_xmm_xmm_form(xmm2, xmm2); }, "movq xmm2, xmm2");
	o.ExpectBytes("MOVQ mm2, mm2 emits nothing", [] { xMOVQ_mm_mm_form(mm2, mm2); }, {});
	// The register form of MOVSS replaces the low lane only, so moving a register onto itself
	// changes nothing and can be dropped.
	o.ExpectBytes("MOVSS xmm2, xmm2 emits nothing", [] { xMOVSS_xmm_xmm_form(xmm2, xmm2); }, {});
	o.ExpectBytes("MOVSD xmm2, xmm2 emits nothing", [] { xMOVSD_xmm_xmm_form(xmm2, xmm2); }, {});
	for (int id = 0; id < 8; id++)
	{
		// The slot's address is only known once the test program is loaded, so the expected text
		// is built from it here instead of being a fixed string.
		const uptr slot = reinterpret_cast<uptr>(xXmmSaveSlots[id]);
		o.ExpectAsm("save " + Xmm(id), [=] { xSaveXmmToSlot(xRegXmm(id)); }, "movaps XMMWORD PTR " + Abs(slot) + ", " + Xmm(id));
		o.ExpectAsm("load " + Xmm(id), [=] { xLoadXmmFromSlot(xRegXmm(id)); }, "movaps " + Xmm(id) + ", XMMWORD PTR " + Abs(slot));
	}
	// One case may emit several instructions; the expected text separates them with semicolons.
	o.ExpectAsm("EMMS LDMXCSR FXSAVE",
		[] {
			xEMMS_form();
			xLDMXCSR_mem(xMem32::FromAddress(0x1234));
			xFXSAVE_mem(xMemAny(ebx + 0x40));
		},
		"emms; ldmxcsr DWORD PTR ds:0x1234; fxsave [ebx+0x40]");
	o.Run();

	// Slots are 16-byte aligned, so the aligned move can never fault on them.
	EXPECT_EQ(reinterpret_cast<uptr>(xXmmSaveSlots) % 16, 0u);
}

// Every plain operation over every XMM pair, every address shape and, where the
// instruction has one, its MMX form.
TEST(EmitterSimdFormsTest, PlainOperationsMatchTheAssembler)
{
	AsmOracle o;
	for (const NamedOpForm& f : AllOpForms())
	{
		// Picks the emitter call and the expected text together. If the two disagreed, the emitted
		// bytes and the assembled line would differ by the immediate.
		const bool imm = ImmediateForms.count(f.Name) != 0;
		const std::string immText = imm ? ", " + std::to_string(TestImm) : "";
		// PSHUFW exists on MMX registers only, so it skips both XMM loops and is covered by the
		// MMX block below.
		if (f.Name != "pshufw")
		{
			for (int d = 0; d < 8; d++)
			{
				for (int s = 0; s < 8; s++)
				{
					// The lambda refers to d, s and imm by reference, so it must run before this
					// iteration ends.
					o.ExpectAsm(f.Name + " " + Xmm(d) + ", " + Xmm(s),
						[&] { imm ? f.Form.EmitXmmXmmImm(xRegXmm(d), xRegXmm(s), TestImm) : f.Form.EmitXmmXmm(xRegXmm(d), xRegXmm(s)); },
						f.Name + " " + Xmm(d) + ", " + Xmm(s) + immText);
				}
			}
			int d = 0;
			for (const AddressCase& a : AddressCases())
			{
				// Walks through the registers along with the addresses and wraps after xmm7, so
				// the ninth address uses xmm0 again. This varies the reg field without testing
				// every register at every address.
				const xRegXmm reg(d++ % 8);
				// The expected text gives no operand size, because the mnemonic already implies
				// it.
				const xMemSized m = Mem(16, a);
				o.ExpectAsm(f.Name + " " + Xmm(reg.Id) + ", " + a.Name,
					[&] { imm ? f.Form.EmitXmmMemImm(reg, m, TestImm) : f.Form.EmitXmmMem(reg, m); },
					f.Name + " " + Xmm(reg.Id) + ", " + a.Text + immText);
			}
		}
		if (MmxForms.count(f.Name))
		{
			for (int d = 0; d < 8; d++)
			{
				for (int s = 0; s < 8; s++)
				{
					o.ExpectAsm(f.Name + " " + Mm(d) + ", " + Mm(s),
						[&] { imm ? f.Form.EmitMmxMmxImm(xRegMmx(d), xRegMmx(s), TestImm) : f.Form.EmitMmxMmx(xRegMmx(d), xRegMmx(s)); },
						f.Name + " " + Mm(d) + ", " + Mm(s) + immText);
				}
			}
		}
	}
	o.Run();
}

TEST(EmitterSimdFormsTest, ShiftsComparesAndShufflesMatchTheAssembler)
{
	AsmOracle o;
	// Zero must still produce an instruction. 31 is past the width of a word lane, and 0x80 has
	// its top bit set; both have to reach the immediate byte unchanged, neither masked nor
	// clamped.
	const u8 counts[] = {0, 1, 7, 31, 0x80};
	for (const NamedShift& shift : Shifts)
	{
		const std::string op = shift.Name;
		for (int d = 0; d < 8; d++)
		{
			for (int s = 0; s < 8; s++)
			{
				// A count taken from a register uses a different opcode from the immediate form,
				// with the shifted register in the reg field instead of rm.
				o.ExpectAsm(op + " " + Xmm(d) + ", " + Xmm(s), [&] { shift.Form.EmitXmmXmm(xRegXmm(d), xRegXmm(s)); },
					op + " " + Xmm(d) + ", " + Xmm(s));
				o.ExpectAsm(op + " " + Mm(d) + ", " + Mm(s), [&] { shift.Form.EmitMmxMmx(xRegMmx(d), xRegMmx(s)); },
					op + " " + Mm(d) + ", " + Mm(s));
			}
			for (u8 count : counts)
			{
				const std::string c = std::to_string(count);
				o.ExpectAsm(op + " " + Xmm(d) + ", " + c, [&] { shift.Form.EmitXmmImm(xRegXmm(d), count); }, op + " " + Xmm(d) + ", " + c);
				o.ExpectAsm(op + " " + Mm(d) + ", " + c, [&] { shift.Form.EmitMmxImm(xRegMmx(d), count); }, op + " " + Mm(d) + ", " + c);
			}
		}
	}
	// Byte shifts exist on XMM registers only, hence no MMX counterpart. Counts above 15 are still
	// encoded as given.
	for (int d = 0; d < 8; d++)
	{
		for (u8 count : counts)
		{
			const std::string c = std::to_string(count);
			o.ExpectAsm("psrldq " + Xmm(d), [&] { xForm_PSRL.EmitXmmByteShift(xRegXmm(d), count); }, "psrldq " + Xmm(d) + ", " + c);
			o.ExpectAsm("pslldq " + Xmm(d), [&] { xForm_PSLL.EmitXmmByteShift(xRegXmm(d), count); }, "pslldq " + Xmm(d) + ", " + c);
		}
	}

	for (int d = 0; d < 8; d++)
	{
		for (int s = 0; s < 8; s++)
		{
			const std::string pair = Xmm(d) + ", " + Xmm(s);
			for (const NamedPredicate& p : Predicates)
			{
				// The same string is label and expected text, for example "cmpltps xmm0, xmm1".
				// The assembler turns such a name into opcode 0xC2 plus the predicate byte, which
				// is what the form has to emit.
				const std::string ps = std::string("cmp") + p.Name + "ps " + pair;
				const std::string ss = std::string("cmp") + p.Name + "ss " + pair;
				o.ExpectAsm(ps, [&] { p.Form.EmitPsXmmXmm(xRegXmm(d), xRegXmm(s)); }, ps);
				o.ExpectAsm(ss, [&] { p.Form.EmitSsXmmXmm(xRegXmm(d), xRegXmm(s)); }, ss);
			}
			// 0x1B takes lanes 3 and 2 of the destination, then lanes 1 and 0 of the source.
			o.ExpectAsm("shufps " + pair, [&] { xForm_SHUFPS.EmitXmmXmmImm(xRegXmm(d), xRegXmm(s), TestImm); },
				"shufps " + pair + ", " + std::to_string(TestImm));
			// Here 0x1B splits differently: source lane 0, destination lane 1, and a zero mask of
			// 1011 for lanes 0, 1 and 3.
			o.ExpectAsm("insertps " + pair, [&] { xINSERTPS_xmm_xmm_imm(xRegXmm(d), xRegXmm(s), TestImm); },
				"insertps " + pair + ", " + std::to_string(TestImm));
		}
	}
	int d = 0;
	for (const AddressCase& a : AddressCases())
	{
		const xRegXmm reg(d++ % 8);
		const xMemSized m128 = Mem(16, a);
		o.ExpectAsm("shufps " + Xmm(reg.Id) + ", " + a.Name, [&] { xForm_SHUFPS.EmitXmmMemImm(reg, m128, 5); },
			"shufps " + Xmm(reg.Id) + ", " + a.Text + ", 5");
		const xMemSized m32 = Mem(4, a);
		// The memory operand is the destination, yet it still sits in rm and the XMM source in the
		// reg field. The lane number 3 comes after any displacement bytes.
		o.ExpectAsm("extractps " + std::string(a.Name) + ", " + Xmm(reg.Id), [&] { xEXTRACTPS_mem_xmm_imm(m32, reg, 3); },
			"extractps " + std::string(a.Text) + ", " + Xmm(reg.Id) + ", 3");
	}
	o.Run();
}

TEST(EmitterSimdFormsTest, InsertsExtractsAndMovesMatchTheAssembler)
{
	AsmOracle o;
	// x numbers the XMM or MMX register, and r the general register or the second SIMD register.
	// Running all 64 pairs exposes swapped reg and rm fields, which a pair of equal numbers would
	// hide.
	for (int x = 0; x < 8; x++)
	{
		const xRegXmm xr(x);
		const xRegMmx mr(x);
		for (int r = 0; r < 8; r++)
		{
			const xReg32 gr(r);
			const xRegMmx mr2(r);
			const xRegXmm xr2(r);
			const std::string xs = Xmm(x), rs = R32(r), ms = Mm(x), ms2 = Mm(r), xs2 = Xmm(r);
			// Each immediate is a valid lane for its element size: 9 of 16 bytes, 3 of 4 dwords, 5
			// of 8 words.
			o.ExpectAsm("pinsrb " + xs + ", " + rs, [&] { xForm_PINSRB.EmitXmmRegImm(xr, gr, 9); }, "pinsrb " + xs + ", " + rs + ", 9");
			o.ExpectAsm("pinsrd " + xs + ", " + rs, [&] { xForm_PINSRD.EmitXmmRegImm(xr, gr, 3); }, "pinsrd " + xs + ", " + rs + ", 3");
			// The word insert is reached through the byte form, and the word extract below through
			// the dword form. Both must still come out as the word instructions.
			o.ExpectAsm("pinsrw " + xs + ", " + rs, [&] { xForm_PINSRB.EmitWordXmmRegImm(xr, gr, 5); }, "pinsrw " + xs + ", " + rs + ", 5");
			o.ExpectAsm("pextrb " + rs + ", " + xs, [&] { xForm_PEXTRB.EmitRegXmmImm(gr, xr, 9); }, "pextrb " + rs + ", " + xs + ", 9");
			o.ExpectAsm("pextrd " + rs + ", " + xs, [&] { xForm_PEXTRD.EmitRegXmmImm(gr, xr, 3); }, "pextrd " + rs + ", " + xs + ", 3");
			o.ExpectAsm("pextrw " + rs + ", " + xs, [&] { xForm_PEXTRD.EmitWordRegXmmImm(gr, xr, 5); }, "pextrw " + rs + ", " + xs + ", 5");
			// Both directions of MOVD keep the SIMD register in the reg field and the general
			// register in rm; the opcode tells them apart.
			o.ExpectAsm("movd " + xs + ", " + rs, [&] { xMOVD_xmm_r32_form(xr, gr); }, "movd " + xs + ", " + rs);
			o.ExpectAsm("movd " + rs + ", " + xs, [&] { xMOVD_r32_xmm_form(gr, xr); }, "movd " + rs + ", " + xs);
			o.ExpectAsm("movd " + ms + ", " + rs, [&] { xMOVD_mm_r32_form(mr, gr); }, "movd " + ms + ", " + rs);
			o.ExpectAsm("movd " + rs + ", " + ms, [&] { xMOVD_r32_mm_form(gr, mr); }, "movd " + rs + ", " + ms);
			o.ExpectAsm("movmskps " + rs + ", " + xs, [&] { xMOVMSKPS_r32_xmm_form(gr, xr); }, "movmskps " + rs + ", " + xs);
			o.ExpectAsm("cvttss2si " + rs + ", " + xs, [&] { xCVTTSS2SI_r32_xmm_form(gr, xr); }, "cvttss2si " + rs + ", " + xs);
			// The two registers come from different banks. x is the destination here and in the
			// MOVDQ2Q below.
			o.ExpectAsm("movq2dq " + xs + ", " + ms2, [&] { xMOVQ2DQ_xmm_mm_form(xr, mr2); }, "movq2dq " + xs + ", " + ms2);
			o.ExpectAsm("movdq2q " + ms + ", " + xs2, [&] { xMOVDQ2Q_mm_xmm_form(mr, xr2); }, "movdq2q " + ms + ", " + xs2);
			const std::string pair = xs + ", " + xs2;
			o.ExpectAsm("movq " + pair, [&] { xMOVQ_xmm_xmm_form(xr, xr2); }, "movq " + pair);
			// Equal registers are included: MOVLHPS of a register with itself copies its low half
			// over its high half, so it must not be dropped like a plain self-move.
			o.ExpectAsm("movlhps " + pair, [&] { xForm_MOVLHPS.EmitXmmXmm(xr, xr2); }, "movlhps " + pair);
			o.ExpectAsm("movhlps " + pair, [&] { xForm_MOVHLPS.EmitXmmXmm(xr, xr2); }, "movhlps " + pair);
			o.ExpectAsm("pmovsxdq " + pair, [&] { xForm_PMOVSX.EmitDQXmmXmm(xr, xr2); }, "pmovsxdq " + pair);
			o.ExpectAsm("pmovzxdq " + pair, [&] { xForm_PMOVZX.EmitDQXmmXmm(xr, xr2); }, "pmovzxdq " + pair);
			o.ExpectAsm("cvtdq2ps " + pair, [&] { xCVTDQ2PS_xmm_xmm_form(xr, xr2); }, "cvtdq2ps " + pair);
			o.ExpectAsm("cvttps2dq " + pair, [&] { xCVTTPS2DQ_xmm_xmm_form(xr, xr2); }, "cvttps2dq " + pair);
			o.ExpectAsm("cvtsd2ss " + pair, [&] { xCVTSD2SS_xmm_xmm_form(xr, xr2); }, "cvtsd2ss " + pair);
			o.ExpectAsm("cvtss2sd " + pair, [&] { xCVTSS2SD_xmm_xmm_form(xr, xr2); }, "cvtss2sd " + pair);
			// For equal registers these moves emit no bytes and could not match an assembled
			// instruction. PrescribedEncodings covers several of those empty cases.
			if (x != r)
			{
				o.ExpectAsm("movaps " + pair, [&] { xForm_MOVAPS.EmitXmmXmm(xr, xr2); }, "movaps " + pair);
				o.ExpectAsm("movups " + pair + " takes the aligned opcode", [&] { xForm_MOVUPS.EmitXmmXmm(xr, xr2); }, "movaps " + pair);
				o.ExpectAsm("movss " + pair, [&] { xMOVSS_xmm_xmm_form(xr, xr2); }, "movss " + pair);
				o.ExpectAsm("movsd " + pair, [&] { xMOVSD_xmm_xmm_form(xr, xr2); }, "movsd " + pair);
				o.ExpectAsm("movq " + ms + ", " + ms2, [&] { xMOVQ_mm_mm_form(mr, mr2); }, "movq " + ms + ", " + ms2);
			}
		}
	}

	// Memory operands: every address shape, with the register Id running along.
	int id = 0;
	for (const AddressCase& a : AddressCases())
	{
		// One number serves all three register banks, so each address is tried with matching XMM,
		// MMX and general registers.
		const xRegXmm xr(id % 8);
		const xRegMmx mr(id % 8);
		const xReg32 gr(id % 8);
		id++;
		const std::string xs = Xmm(xr.Id), ms = Mm(mr.Id), rs = R32(gr.Id), at = a.Text;
		// The same address at three widths. Each call below is given the one its instruction
		// accesses, apart from FXSAVE.
		const xMemSized m32 = Mem(4, a), m64 = Mem(8, a), m128 = Mem(16, a);
		o.ExpectAsm("movd " + xs + ", " + at, [&] { xMOVD_xmm_mem(xr, m32); }, "movd " + xs + ", " + at);
		o.ExpectAsm("movd " + at + ", " + xs, [&] { xMOVD_mem_xmm(m32, xr); }, "movd " + at + ", " + xs);
		o.ExpectAsm("movd " + ms + ", " + at, [&] { xMOVD_mm_mem(mr, m32); }, "movd " + ms + ", " + at);
		o.ExpectAsm("movd " + at + ", " + ms, [&] { xMOVD_mem_mm(m32, mr); }, "movd " + at + ", " + ms);
		o.ExpectAsm("movq " + xs + ", " + at, [&] { xMOVQ_xmm_mem(xr, m64); }, "movq " + xs + ", " + at);
		o.ExpectAsm("movq " + at + ", " + xs, [&] { xMOVQ_mem_xmm(m64, xr); }, "movq " + at + ", " + xs);
		o.ExpectAsm("movq " + ms + ", " + at, [&] { xMOVQ_mm_mem(mr, m64); }, "movq " + ms + ", " + at);
		o.ExpectAsm("movq " + at + ", " + ms, [&] { xMOVQ_mem_mm(m64, mr); }, "movq " + at + ", " + ms);
		o.ExpectAsm("movss " + xs + ", " + at, [&] { xMOVSS_xmm_mem(xr, m32); }, "movss " + xs + ", " + at);
		o.ExpectAsm("movss " + at + ", " + xs, [&] { xMOVSS_mem_xmm(m32, xr); }, "movss " + at + ", " + xs);
		// The mnemonic names the float result but not the width of the integer source, so the text
		// has to say DWORD PTR.
		o.ExpectAsm("cvtsi2ss " + xs + ", " + at, [&] { xCVTSI2SS_xmm_mem(xr, m32); }, "cvtsi2ss " + xs + ", DWORD PTR " + at);
		o.ExpectAsm("cvttss2si " + rs + ", " + at, [&] { xCVTTSS2SI_r32_mem(gr, m32); }, "cvttss2si " + rs + ", " + at);
		o.ExpectAsm("ldmxcsr " + at, [&] { xLDMXCSR_mem(m32); }, "ldmxcsr " + at);
		// FXSAVE stores a 512-byte area. The 16-byte operand only supplies the address, as its
		// size is not part of the encoding.
		o.ExpectAsm("fxsave " + at, [&] { xFXSAVE_mem(m128); }, "fxsave " + at);
		// With a register operand these opcodes mean MOVLHPS and MOVHLPS, so the memory form
		// depends on ModRM never having mod 11.
		o.ExpectAsm("movhps " + xs + ", " + at, [&] { xForm_MOVHPS.EmitXmmMem(xr, m64); }, "movhps " + xs + ", " + at);
		o.ExpectAsm("movhps " + at + ", " + xs, [&] { xForm_MOVHPS.EmitMemXmm(m64, xr); }, "movhps " + at + ", " + xs);
		o.ExpectAsm("movlps " + xs + ", " + at, [&] { xForm_MOVLPS.EmitXmmMem(xr, m64); }, "movlps " + xs + ", " + at);
		o.ExpectAsm("movlps " + at + ", " + xs, [&] { xForm_MOVLPS.EmitMemXmm(m64, xr); }, "movlps " + at + ", " + xs);
		// The operand is as wide as the packed source: four bytes for BD and four words, 8 bytes,
		// for WD.
		o.ExpectAsm("pmovsxbd " + xs + ", " + at, [&] { xForm_PMOVSX.EmitBDXmmMem(xr, m32); }, "pmovsxbd " + xs + ", " + at);
		o.ExpectAsm("pmovzxbd " + xs + ", " + at, [&] { xForm_PMOVZX.EmitBDXmmMem(xr, m32); }, "pmovzxbd " + xs + ", " + at);
		o.ExpectAsm("pmovsxwd " + xs + ", " + at, [&] { xForm_PMOVSX.EmitWDXmmMem(xr, m64); }, "pmovsxwd " + xs + ", " + at);
		o.ExpectAsm("pmovzxwd " + xs + ", " + at, [&] { xForm_PMOVZX.EmitWDXmmMem(xr, m64); }, "pmovzxwd " + xs + ", " + at);
		// The table's absolute address is not a multiple of 16, so MOVUPS stays unaligned.
		const xMovAlignForm* const aligned[] = {&xForm_MOVAPS, &xForm_MOVAPS_alt};
		const xMovAlignForm* const unaligned[] = {&xForm_MOVUPS, &xForm_MOVUPS_alt};
		// Both aligned forms must give the same instruction in each direction, with the XMM
		// register in the reg field for loads and stores alike.
		for (const xMovAlignForm* f : aligned)
		{
			o.ExpectAsm("movaps " + xs + ", " + at, [&] { f->EmitXmmMem(xr, m128); }, "movaps " + xs + ", " + at);
			o.ExpectAsm("movaps " + at + ", " + xs, [&] { f->EmitMemXmm(m128, xr); }, "movaps " + at + ", " + xs);
		}
		// An address case added to the table with an absolute multiple of 16 would take the
		// aligned opcode and no longer match the "movups" text.
		for (const xMovAlignForm* f : unaligned)
		{
			o.ExpectAsm("movups " + xs + ", " + at, [&] { f->EmitXmmMem(xr, m128); }, "movups " + xs + ", " + at);
			o.ExpectAsm("movups " + at + ", " + xs, [&] { f->EmitMemXmm(m128, xr); }, "movups " + at + ", " + xs);
		}
	}
	o.Run();
}

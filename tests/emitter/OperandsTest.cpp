// Address expressions, memory operand reduction, the ModRM/SIB writer, immediates and the
// 16-byte alignment of the emit position.
#include "EmitterHarness.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace EmitterHarness;

namespace
{
	// One row of the ModRM table. Expected leaves out the opcode, which the test puts in front.
	struct ModRMCase
	{
		const char* Name;
		xAddrExpr Address;
		Bytes Expected; // ModRM, SIB and displacement with reg field 0 (eax)
	};

	// Compares the four fields an address is reduced to. The scale is the two-bit shift count of
	// the SIB byte, so a factor of 4 is passed as 2.
	void ExpectSameAddress(const xMem& m, const xReg32& base, const xReg32& index, s32 scale, s32 displacement)
	{
		EXPECT_EQ(m.Base.Id, base.Id);
		EXPECT_EQ(m.Index.Id, index.Id);
		EXPECT_EQ(m.Scale, scale);
		EXPECT_EQ(m.Displacement, displacement);
	}
} // namespace

TEST(EmitterOperandsTest, ModRMBytesFollowTheEncodingRules)
{
	// In ModRM with mod 00, rm 101 means a bare dword address, so [ebp] becomes 0x45 (mod 01) with
	// a zero byte. In SIB, index 100 means no index, which is why esp can only be a base. Factors
	// 3, 5 and 9 use the register twice: [eax*5+0x10] has SIB 0x80, that is scale 2, index eax,
	// base eax. A scaled index without a base always carries four displacement bytes, as in
	// [eax*2].
	const ModRMCase cases[] = {
		{"[ebp] takes a zero byte displacement", ebp + 0, {0x45, 0x00}},
		{"[ebp+esi] keeps ebp as base", ebp + esi, {0x44, 0x35, 0x00}},
		{"[esi+ebp] needs no displacement", esi + ebp, {0x04, 0x2E}},
		{"[esp]", esp + 0, {0x04, 0x24}},
		{"[esp+8]", esp + 8, {0x44, 0x24, 0x08}},
		{"esp as the index of a lone address", xAddrExpr(xNoReg, esp, 0, 8), {0x44, 0x24, 0x08}},
		{"absolute", xAddrExpr::FromDisp(0x12345678), {0x05, 0x78, 0x56, 0x34, 0x12}},
		{"[eax*2] keeps a dword zero", eax * 2, {0x04, 0x45, 0, 0, 0, 0}},
		{"[eax*3]", eax * 3, {0x04, 0x40}},
		{"[eax*5+0x10]", eax * 5 + 0x10, {0x44, 0x80, 0x10}},
		{"[eax*9]", eax * 9, {0x04, 0xC0}},
		{"[eax*8+0x40]", eax * 8 + 0x40, {0x04, 0xC5, 0x40, 0, 0, 0}},
		{"[eax*1-4]", eax * 1 - 4, {0x40, 0xFC}},
		{"displacement 128 takes 4 bytes", eax + 128, {0x80, 0x80, 0, 0, 0}},
		{"displacement -128 takes 1 byte", eax - 128, {0x40, 0x80}},
		{"[ebx+ecx*4+0x100]", ebx + ecx * 4 + 0x100, {0x84, 0x8B, 0x00, 0x01, 0, 0}},
		{"[esp*1] is [esp]", esp * 1, {0x04, 0x24}},
		{"[ebx+esp] puts esp in the base", ebx + esp, {0x04, 0x1C}},
	};
	// Behind a MOV eax, r/m32 opcode so that the disassembler shows each as an address.
	AsmOracle oracle;
	for (const ModRMCase& c : cases)
	{
		// Fills one byte more than the row needs with 0x8B and copies the row in from index 1, so
		// the opcode stays in front: [esp] becomes 8B 04 24.
		Bytes expected(c.Expected.size() + 1, 0x8B);
		std::copy(c.Expected.begin(), c.Expected.end(), expected.begin() + 1);
		oracle.ExpectBytes(c.Name,
			[&] {
				xEmit8(0x8B);
				xEmitModRMMem(0, xMemAny(c.Address));
			},
			expected);
	}
	oracle.Run();
}

TEST(EmitterOperandsTest, EveryAddressFormMatchesTheAssembler)
{
	AsmOracle oracle;
	for (const AddressCase& a : AddressCases())
	{
		for (int id = 0; id < 8; id++)
		{
			const std::string reg = RegName(4, id);
			oracle.ExpectAsm(std::string(a.Name) + " as load into " + reg,
				[&] { xForm_MOV.EmitRegMem(xReg32(id), xMem32(a.Address)); }, "mov " + reg + ", " + MemText(4, a));
			// 0x12345 does not fit a sign-extended byte, so a full dword immediate has to follow
			// the SIB and displacement bytes.
			oracle.ExpectAsm(std::string(a.Name) + " with field " + std::to_string(id),
				[&] { xForm_ADD.EmitMemImm(xMem32(a.Address), 0x12345); }, "add " + MemText(4, a) + ", 0x12345");
		}
	}
	oracle.Run();
}

TEST(EmitterOperandsTest, AddingARegisterBuildsTheRightExpression)
{
	// Adding the base register to itself moves it into the index with factor 2 and frees the base.
	// Reduction then turns that factor into shift 1.
	xAddrExpr twice(eax, xNoReg, 0, 0);
	twice.AddReg(eax);
	EXPECT_EQ(twice.Base.Id, -1);
	EXPECT_EQ(twice.Index.Id, eax.Id);
	EXPECT_EQ(twice.Factor, 2);
	ExpectSameAddress(xMemAny(twice), xNoReg, eax, 1, 0);
	twice.AddReg(eax);
	EXPECT_EQ(twice.Factor, 3);
	// Factor 3 has no shift of its own, so reduction spends the free base on it: eax + eax*2.
	ExpectSameAddress(xMemAny(twice), eax, eax, 1, 0);

	// A lone register with a displacement counts once: [eax + 8] + eax is [eax*2 + 8].
	xAddrExpr lone = eax + 8;
	lone.AddReg(eax);
	EXPECT_EQ(lone.Factor, 2);
	ExpectSameAddress(xMemAny(lone), xNoReg, eax, 1, 8);

	xAddrExpr scaled = ecx * 4;
	scaled.AddReg(ebx);
	ExpectSameAddress(xMemAny(scaled), ebx, ecx, 2, 0);

	xAddrExpr fromDisp = xAddrExpr::FromDisp(0x40);
	fromDisp.AddReg(edx);
	// A lone register ends up in the index with scale 0, not in the base, and the displacement is
	// kept.
	ExpectSameAddress(xMemAny(fromDisp), xNoReg, edx, 0, 0x40);

	EXPECT_REFUSED((ebx + ecx).AddReg(edx)) << "a third register";
	// Would need ebx*2 + ecx*2, but only one of the two registers can be scaled.
	EXPECT_REFUSED((ecx * 2 + ebx).AddReg(ebx)) << "doubling the base beside an index";
}

TEST(EmitterOperandsTest, UnencodableAddressesAreRefused)
{
	// Three reasons for refusal: esp scaled or doubled, a factor outside 1, 2, 3, 4, 5, 8 and 9,
	// and a factor of 3 or 9 beside ebx, because those need the base for themselves. Building the
	// expressions succeeds; the refusal comes when they are reduced to an operand.
	const xAddrExpr refused[] = {
		esp * 2,
		esp * 4,
		esp * 3,
		xAddrExpr(ebx, esp, 2, 0),
		esp + esp,
		eax * 6,
		eax * 7,
		eax * 10,
		eax * -1,
		xAddrExpr(ebx, eax, 3, 0),
		xAddrExpr(ebx, eax, 9, 4),
	};
	for (const xAddrExpr& address : refused)
	{
		// The braces matter: as a statement, xMemAny(address); would declare a new variable called
		// address and reduce nothing.
		EXPECT_REFUSED(xMemAny{address}) << "base " << address.Base.Id << " index " << address.Index.Id << " factor " << address.Factor;
	}

	// The log learns what was refused.
	try
	{
		xMemAny scaledEsp(esp * 2);
		ADD_FAILURE() << "[esp*2] was accepted";
	}
	catch (const Exception::RuntimeError& refusal)
	{
		EXPECT_TRUE(refusal.FormatDiagnostic().Contains("esp cannot be a scaled index")) << refusal.FormatDiagnostic();
	}
}

TEST(EmitterOperandsTest, ImmediatesAreAsWideAsTheOperand)
{
	EXPECT_EQ(EmitCase([] { xEmitImm(al, 0x12345678); }), Bytes{0x78});
	// The extra parentheses keep the preprocessor from splitting the macro argument at the comma
	// inside the braces.
	EXPECT_EQ(EmitCase([] { xEmitImm(xMem16::FromReg(eax), 0x12345678); }), (Bytes{0x78, 0x56}));
	EXPECT_EQ(EmitCase([] { xEmitImm(eax, -2); }), (Bytes{0xFE, 0xFF, 0xFF, 0xFF}));

	// x86 has no 8-byte immediate; untyped and 16-byte operands have none either.
	EXPECT_REFUSED(EmitCase([] { xEmitImm(xMem64::FromReg(eax), 1); }));
	EXPECT_REFUSED(EmitCase([] { xEmitImm(mm0, 1); }));
	EXPECT_REFUSED(EmitCase([] { xEmitImm(xMemAny::FromReg(eax), 1); }));
	EXPECT_REFUSED(EmitCase([] { xEmitImm(xmm0, 1); }));
}

TEST(EmitterOperandsTest, RefusedImmediatesWriteNothing)
{
	u8* const start = ScratchBase();
	xSetEmitCursor(start);
	EXPECT_REFUSED(xForm_MOV.EmitMemImm(xMem64::FromReg(eax), 1));
	EXPECT_REFUSED(xForm_ADD.EmitMemImm(xMemAny::FromReg(eax), 1));
	EXPECT_REFUSED(xForm_TEST.EmitMemImm(xMem128::FromReg(eax), 1));
	// The width has to be checked before the first byte goes out. A prefix or opcode written ahead
	// of the refusal would leave the cursor past start.
	EXPECT_EQ(xGetEmitCursor(), start);
}

TEST(EmitterOperandsTest, MemorySizesComeFromTheOperand)
{
	const xAddrExpr address = ebx + 4;
	EXPECT_EQ(xMemAny(address).OperandSize(), 0);
	EXPECT_EQ(xMem8(address).OperandSize(), 1);
	EXPECT_EQ(xMem16(address).OperandSize(), 2);
	EXPECT_EQ(xMem32(address).OperandSize(), 4);
	EXPECT_EQ(xMem64(address).OperandSize(), 8);
	EXPECT_EQ(xMem128(address).OperandSize(), 16);
	for (int size : {1, 2, 4})
	{
		const xMemSized sized = MemOfSize(size, address);
		EXPECT_EQ(sized.OperandSize(), size);
		ExpectSameAddress(sized, xNoReg, ebx, 0, 4);
	}
	EXPECT_EQ(xPtr8[eax].OperandSize(), 1);
	EXPECT_EQ(xPtr16[eax + 2].OperandSize(), 2);
	EXPECT_EQ(xPtr32.FromAddress(0x1000).OperandSize(), 4);
	EXPECT_EQ(xPtr[ebx * 4].OperandSize(), 0);
	EXPECT_EQ(xMemAny::FromAddress(0x1000).Displacement, 0x1000);
	EXPECT_TRUE(xMem32::FromAddress(0x1000).IsAbsolute());

	xMem32 moved = xMem32::FromReg(ecx);
	// The calls chain on the same operand and add up: 0x10 - 4 = 0x0C.
	moved.AddDisplacement(0x10).AddDisplacement(-4);
	ExpectSameAddress(moved, xNoReg, ecx, 0, 0x0C);

	// A sized copy decides the same prefix and width as the operand it was made from.
	AsmOracle oracle;
	oracle.ExpectAsm("word through xMemSized", [] { xForm_ADD.EmitMemImm(xMemSized(xPtr16[eax]), 5); }, "add WORD PTR [eax], 5");
	oracle.ExpectAsm("byte through xMemSized", [] { xForm_ADD.EmitMemImm(xMemSized(xPtr8[eax]), 5); }, "add BYTE PTR [eax], 5");
	oracle.Run();
}

TEST(EmitterOperandsTest, RawWritersAreLittleEndianAndReturnTheirAddress)
{
	u8* const start = ScratchBase();
	xSetEmitCursor(start);
	EXPECT_EQ(xEmit8(0x12), start);
	xEmit16(0x3456);
	// One byte and one word come first, so the dword lands at offset 3 and ends at 7. Advancing by
	// 2 then gives 9.
	EXPECT_EQ(reinterpret_cast<u8*>(xEmit32(0x789ABCDE)), start + 3);
	xAdvanceEmitCursor(2);
	EXPECT_EQ(xGetEmitCursor(), start + 9);
	// Stops at 7 because the two bytes passed over by the advance were never written here.
	EXPECT_EQ(Bytes(start, start + 7), (Bytes{0x12, 0x56, 0x34, 0xDE, 0xBC, 0x9A, 0x78}));
}

TEST(EmitterOperandsTest, Align16SkipsWithoutWritingUnlessTheHostHasSsse3)
{
	// hostCpu is shared by the whole process, so the bits are put back below. The checks in
	// between are EXPECTs, which do not return early and skip that.
	const u32 savedFeatures = hostCpu.FeatureBits;
	u8* const start = ScratchBase();
	std::fill(start, start + 32, 0xCC);

	hostCpu.FeatureBits = savedFeatures & ~HostCpu_SSSE3;
	xSetEmitCursor(start + 3);
	// Rounds start + 3 up to the next multiple of 16, which is start + 16 only because the scratch
	// buffer itself begins on such a boundary.
	EXPECT_EQ(xAlignEmitCursor16Get(), start + 16);
	xSetEmitCursor(start + 16);
	xAlignEmitCursor16();
	EXPECT_EQ(xGetEmitCursor(), start + 16) << "an aligned cursor stays";

	hostCpu.FeatureBits = savedFeatures | HostCpu_SSSE3;
	xSetEmitCursor(start + 3);
	xAlignEmitCursor16();
	EXPECT_EQ(xGetEmitCursor(), start + 3);
	hostCpu.FeatureBits = savedFeatures;

	EXPECT_EQ(Bytes(start, start + 32), Bytes(32, 0xCC)) << "alignment wrote into the skipped bytes";
}

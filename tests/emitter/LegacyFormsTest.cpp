// The fixed-form integer, x87, MMX and SSE functions against the GNU assembler, list by
// list over every register and operand shape, and the typed wrappers.
#include "EmitterHarness.h"
#include "SimdAsmText.h"

#include <gtest/gtest.h>

#include <cstdio>

using namespace EmitterHarness;

namespace
{
	// Sixteen characters are enough: "0x", at most eight digits and the terminator take 11.
	std::string Hex32(u32 value)
	{
		char text[16];
		std::snprintf(text, sizeof(text), "0x%x", value);
		return text;
	}

	// Pairs a mnemonic, as the assembler spells it, with the function that emits it. Fn is a plain
	// function pointer type, so one table holds functions of a single signature.
	template <class Fn>
	struct Named
	{
		std::string Name;
		Fn Emit;
	};

	// Addresses of the absolute forms: an unaligned one (MOVUPS stays unaligned there) and
	// one above 2 GB.
	const uptr Addresses[] = {0x12345678, 0x8000fff4};

	// The "ds:" prefix makes the assembler read the number as a memory address rather than an
	// immediate. An empty ptr leaves out the operand size, for instructions whose register or
	// mnemonic already settles it.
	std::string AbsText(const char* ptr, uptr address)
	{
		const std::string at = "ds:" + Hex32(static_cast<u32>(address));
		return *ptr ? std::string(ptr) + " " + at : at;
	}

	// [base + offset] as the assembler spells it, over every base and each displacement width.
	const s32 Offsets[] = {0, 0x40, -8, 0x1000};

	// An offset of 0 is left out of the text, although the encoding may still need a displacement
	// byte, as with ebp. Negative offsets are printed as a subtraction, so -8 becomes "-0x8".
	std::string BaseText(int base, s32 offset)
	{
		std::string text = std::string("[") + RegName(4, base);
		if (offset > 0)
			text += "+" + Hex32(static_cast<u32>(offset));
		else if (offset < 0)
			text += "-" + Hex32(static_cast<u32>(-offset));
		return text + "]";
	}

	// 0x7F and 0x80 lie on either side of the signed-byte limit, where the short immediate
	// encoding ends. 0xFFFFFF80 is -128 and fits that encoding again for 32-bit operands, 0xFFFF
	// is -1 once cut to 16 bits, and 0 reaches the special cases for shifts and MOV.
	const u32 Immediates[] = {0, 1, 0x7F, 0x80, 0xFFFFFF80, 0xFFFF, 0x12345678};

	// The emit functions take a u32 whatever the operand size, while the assembler text needs the
	// value that fits: 0x12345678 becomes 0x78 for one byte and 0x5678 for two.
	u32 Truncated(int size, u32 imm)
	{
		return size == 1 ? imm & 0xFF : size == 2 ? imm & 0xFFFF : imm;
	}
} // namespace

TEST(EmitterLegacyFormsTest, IntegerListsMatchTheAssembler)
{
	using RegReg = void (*)(int, int);
	using RegImm = void (*)(int, u32);
	using RegMem = void (*)(int, uptr);
	using MemReg = void (*)(uptr, int);
	using MemImm = void (*)(uptr, u32);
	using Reg = void (*)(int);
	using MemOnly = void (*)(uptr);
	// The two sizes are kept apart because the lists with a 32-bit destination and a 16-bit or
	// 8-bit source name their registers differently on each side.
	struct RegRegTable
	{
		int ToSize, FromSize;
		std::vector<Named<RegReg>> Fns;
	};
// Expanded once per list entry by the ORVEX_LEGACY_ macros. An entry named ADD becomes
// {Lower("ADD"), &xADD_r32_r32}, followed by a comma, so a whole list can stand inside braces. The
// second parameter is not used here. A function added to a list is therefore tested without
// touching this test.
#define ORVEX_T_R32_R32(n, e) {Lower(#n), &x##n##_r32_r32},
#define ORVEX_T_R16_R16(n, e) {Lower(#n), &x##n##_r16_r16},
#define ORVEX_T_R8_R8(n, e) {Lower(#n), &x##n##_r8_r8},
#define ORVEX_T_R32_R16(n, e) {Lower(#n), &x##n##_r32_r16},
#define ORVEX_T_R32_R8(n, e) {Lower(#n), &x##n##_r32_r8},
	const RegRegTable regRegs[] = {
		{4, 4, {ORVEX_LEGACY_R32_R32(ORVEX_T_R32_R32)}},
		{2, 2, {ORVEX_LEGACY_R16_R16(ORVEX_T_R16_R16)}},
		{1, 1, {ORVEX_LEGACY_R8_R8(ORVEX_T_R8_R8)}},
		{4, 2, {ORVEX_LEGACY_R32_R16(ORVEX_T_R32_R16)}},
		{4, 1, {ORVEX_LEGACY_R32_R8(ORVEX_T_R32_R8)}},
	};
	struct RegImmTable
	{
		int Size;
		// Set for the lists whose immediate is a shift count: the count is cut to a byte whatever
		// Size is, and a count of 0 is expected to emit nothing.
		bool Shift;
		std::vector<Named<RegImm>> Fns;
	};
#define ORVEX_T_R32_IMM32(n, e) {Lower(#n), &x##n##_r32_imm32},
#define ORVEX_T_R16_IMM16(n, e) {Lower(#n), &x##n##_r16_imm16},
#define ORVEX_T_R8_IMM8(n, e) {Lower(#n), &x##n##_r8_imm8},
#define ORVEX_T_R32_IMM8(n, e) {Lower(#n), &x##n##_r32_imm8},
#define ORVEX_T_R16_IMM8(n, e) {Lower(#n), &x##n##_r16_imm8},
	const RegImmTable regImms[] = {
		{4, false, {ORVEX_LEGACY_R32_IMM32(ORVEX_T_R32_IMM32)}},
		{2, false, {ORVEX_LEGACY_R16_IMM16(ORVEX_T_R16_IMM16)}},
		{1, false, {ORVEX_LEGACY_R8_IMM8(ORVEX_T_R8_IMM8)}},
		{4, true, {ORVEX_LEGACY_R32_IMM8(ORVEX_T_R32_IMM8)}},
		{2, true, {ORVEX_LEGACY_R16_IMM8(ORVEX_T_R16_IMM8)}},
	};
	struct RegMemTable
	{
		// RegSize and MemSize differ for the MOVZX row, which loads a 16-bit word into a 32-bit
		// register and is written by hand instead of coming from a list.
		int RegSize, MemSize;
		std::vector<Named<RegMem>> Fns;
	};
#define ORVEX_T_R32_M32(n, e) {Lower(#n), &x##n##_r32_m32},
#define ORVEX_T_R16_M16(n, e) {Lower(#n), &x##n##_r16_m16},
	const RegMemTable regMems[] = {
		{4, 4, {ORVEX_LEGACY_R32_M32(ORVEX_T_R32_M32)}},
		{2, 2, {ORVEX_LEGACY_R16_M16(ORVEX_T_R16_M16)}},
		{4, 2, {{"movzx", &xMOVZX_r32_m16}}},
	};
	struct MemRegTable
	{
		int Size;
		std::vector<Named<MemReg>> Fns;
	};
#define ORVEX_T_M32_R32(n, e) {Lower(#n), &x##n##_m32_r32},
#define ORVEX_T_M16_R16(n, e) {Lower(#n), &x##n##_m16_r16},
	const MemRegTable memRegs[] = {
		{4, {ORVEX_LEGACY_M32_R32(ORVEX_T_M32_R32)}},
		{2, {ORVEX_LEGACY_M16_R16(ORVEX_T_M16_R16)}},
	};
	struct MemImmTable
	{
		int Size;
		bool Shift;
		std::vector<Named<MemImm>> Fns;
	};
// In the memory tables the address is the first argument and the immediate or register the second,
// the same order as in the assembler text.
#define ORVEX_T_M32_IMM32(n, e) {Lower(#n), &x##n##_m32_imm32},
#define ORVEX_T_M16_IMM16(n, e) {Lower(#n), &x##n##_m16_imm16},
#define ORVEX_T_M8_IMM8(n, e) {Lower(#n), &x##n##_m8_imm8},
#define ORVEX_T_M32_IMM8(n, e) {Lower(#n), &x##n##_m32_imm8},
	const MemImmTable memImms[] = {
		{4, false, {ORVEX_LEGACY_M32_IMM32(ORVEX_T_M32_IMM32)}},
		{2, false, {ORVEX_LEGACY_M16_IMM16(ORVEX_T_M16_IMM16)}},
		{1, false, {ORVEX_LEGACY_M8_IMM8(ORVEX_T_M8_IMM8)}},
		{4, true, {ORVEX_LEGACY_M32_IMM8(ORVEX_T_M32_IMM8)}},
	};
	struct RegTable
	{
		int Size;
		// Text that follows the register: ", cl" for the shifts that take their count from CL,
		// empty for the instructions with a single operand.
		const char* Suffix;
		std::vector<Named<Reg>> Fns;
	};
#define ORVEX_T_R32_CL(n, e) {Lower(#n), &x##n##_r32_cl},
#define ORVEX_T_R32(n, e) {Lower(#n), &x##n##_r32},
#define ORVEX_T_R16(n, e) {Lower(#n), &x##n##_r16},
#define ORVEX_T_R8(n, e) {Lower(#n), &x##n##_r8},
	const RegTable regs[] = {
		{4, ", cl", {ORVEX_LEGACY_R32_CL(ORVEX_T_R32_CL)}},
		{4, "", {ORVEX_LEGACY_R32(ORVEX_T_R32)}},
		{2, "", {ORVEX_LEGACY_R16(ORVEX_T_R16)}},
		{1, "", {ORVEX_LEGACY_R8(ORVEX_T_R8)}},
	};
#define ORVEX_T_M32(n, e) {Lower(#n), &x##n##_m32},
	const std::vector<Named<MemOnly>> mems = {ORVEX_LEGACY_M32(ORVEX_T_M32)};

	AsmOracle o;
	for (const RegRegTable& t : regRegs)
	{
		for (const auto& f : t.Fns)
		{
			for (int d = 0; d < 8; d++)
			{
				for (int s = 0; s < 8; s++)
				{
					const std::string text = f.Name + " " + RegName(t.ToSize, d) + ", " + RegName(t.FromSize, s);
					// A register moved to itself is no instruction at all.
					const bool dropped = f.Name == "mov" && d == s;
					o.ExpectAsm("x" + f.Name + " " + text, [&] { f.Emit(d, s); }, dropped ? "" : text);
				}
			}
		}
	}
	for (const RegImmTable& t : regImms)
	{
		for (const auto& f : t.Fns)
		{
			for (int d = 0; d < 8; d++)
			{
				const std::string reg = RegName(t.Size, d);
				for (u32 imm : Immediates)
				{
					// The name is tested too, so that a shl listed in a table without the Shift
					// flag is held to the same rules as the other shifts.
					const bool shift = t.Shift || f.Name == "shl";
					// A shift count is cut to eight bits but not reduced any further, so
					// 0xFFFFFF80 is expected as 0x80.
					const u32 value = shift ? imm & 0xFF : Truncated(t.Size, imm);
					std::string text = f.Name + " " + reg + ", " + Hex32(value);
					// The shift test has to come before the MOV test only in the sense that each
					// zero has its own outcome: no bytes for a shift, XOR of the register with
					// itself for MOV.
					if (shift && value == 0)
						text = ""; // a shift by 0 emits nothing
					else if (f.Name == "mov" && value == 0)
						text = "xor " + reg + ", " + reg; // the flag-changing zero load
					// The case label keeps the full immediate as passed, so two immediates that
					// become equal after truncation can still be told apart.
					o.ExpectAsm("x" + f.Name + " " + reg + ", " + Hex32(imm), [&] { f.Emit(d, imm); }, text);
				}
			}
		}
	}
	for (uptr address : Addresses)
	{
		for (const RegMemTable& t : regMems)
		{
			for (const auto& f : t.Fns)
			{
				for (int d = 0; d < 8; d++)
				{
					const std::string text = f.Name + " " + RegName(t.RegSize, d) + ", " + AbsText(PtrName(t.MemSize), address);
					o.ExpectAsm("x" + text, [&] { f.Emit(d, address); }, text);
				}
			}
		}
		for (const MemRegTable& t : memRegs)
		{
			for (const auto& f : t.Fns)
			{
				for (int s = 0; s < 8; s++)
				{
					const std::string text = f.Name + " " + AbsText(PtrName(t.Size), address) + ", " + RegName(t.Size, s);
					o.ExpectAsm("x" + text, [&] { f.Emit(address, s); }, text);
				}
			}
		}
		for (const MemImmTable& t : memImms)
		{
			for (const auto& f : t.Fns)
			{
				for (u32 imm : Immediates)
				{
					const u32 value = t.Shift ? imm & 0xFF : Truncated(t.Size, imm);
					const std::string text = f.Name + " " + AbsText(PtrName(t.Size), address) + ", " + Hex32(value);
					// A zero shift of memory is dropped like one of a register, but a MOV of 0 to
					// memory stays a MOV, since the XOR replacement needs a register.
					o.ExpectAsm("x" + text, [&] { f.Emit(address, imm); }, t.Shift && value == 0 ? "" : text);
				}
			}
		}
		for (const auto& f : mems)
		{
			// With a lone memory operand there is no register to give the size, so the text has to
			// state it.
			const std::string text = f.Name + " " + AbsText("DWORD PTR", address);
			o.ExpectAsm("x" + text, [&] { f.Emit(address); }, text);
		}
	}
	for (const RegTable& t : regs)
	{
		for (const auto& f : t.Fns)
		{
			for (int r = 0; r < 8; r++)
			{
				const std::string text = f.Name + " " + RegName(t.Size, r) + t.Suffix;
				o.ExpectAsm("x" + text, [&] { f.Emit(r); }, text);
			}
		}
	}

	// [base + offset] over every base and displacement width.
	for (int base = 0; base < 8; base++)
	{
		// The four offsets cover no displacement, a positive and a negative signed byte, and
		// 0x1000, which needs the four-byte form.
		for (s32 offset : Offsets)
		{
			const std::string at = BaseText(base, offset);
			for (int r = 0; r < 8; r++)
			{
				const std::string rn = RegName(4, r);
				o.ExpectAsm("xMOV_r32_mb32 " + rn + ", " + at, [&] { xMOV_r32_mb32(r, base, offset); }, "mov " + rn + ", DWORD PTR " + at);
				// In the stores the base comes first and the register second, the reverse of the
				// loads. Both are plain ints, so swapped arguments would compile and fail only in
				// the comparison.
				o.ExpectAsm("xMOV_mb32_r32 " + at + ", " + rn, [&] { xMOV_mb32_r32(base, r, offset); }, "mov DWORD PTR " + at + ", " + rn);
				o.ExpectAsm("xMOVZX_r32_mb16 " + rn + ", " + at, [&] { xMOVZX_r32_mb16(r, base, offset); },
					"movzx " + rn + ", WORD PTR " + at);
			}
			o.ExpectAsm("xMOV_mb32_imm32 " + at, [&] { xMOV_mb32_imm32(base, 0xCAFE, offset); }, "mov DWORD PTR " + at + ", 0xcafe");
		}
	}
	o.Run();
}

TEST(EmitterLegacyFormsTest, LeaCallAndX87MatchTheAssembler)
{
	AsmOracle o;
	// The prescribed bytes.
	o.ExpectBytes("xADD_r32_r32 (1, 2)", [] { xADD_r32_r32(1, 2); }, {0x01, 0xD1});
	// ebp as a base has no encoding without a displacement, so a zero byte follows the ModRM byte.
	o.ExpectBytes("xMOV_r32_mb32 (1, 5, 0)", [] { xMOV_r32_mb32(1, 5, 0); }, {0x8B, 0x4D, 0x00});
	// esp as a base requires a SIB byte, here 0x24, between the ModRM byte and the displacement.
	o.ExpectBytes("xMOV_r32_mb32 (1, 4, 4)", [] { xMOV_r32_mb32(1, 4, 4); }, {0x8B, 0x4C, 0x24, 0x04});
	// Register 0 gets the two-byte accumulator form of CMP; register 1, two cases down, needs the
	// general form with a ModRM byte.
	o.ExpectBytes("xCMP_r8_imm8 (0, 7)", [] { xCMP_r8_imm8(0, 7); }, {0x3C, 0x07});
	o.ExpectBytes("xTEST_r8_imm8 (0, 7)", [] { xTEST_r8_imm8(0, 7); }, {0xA8, 0x07});
	o.ExpectBytes("xCMP_r8_imm8 (1, 7)", [] { xCMP_r8_imm8(1, 7); }, {0x80, 0xF9, 0x07});
	o.ExpectBytes("xMOV_m32_imm32", [] { xMOV_m32_imm32(0x1000, 0x12345678); }, {0xC7, 0x05, 0x00, 0x10, 0x00, 0x00, 0x78, 0x56, 0x34, 0x12});
	o.ExpectBytes("xOR_m8_imm8", [] { xOR_m8_imm8(0x1000, 0x40); }, {0x80, 0x0D, 0x00, 0x10, 0x00, 0x00, 0x40});
	// With the same register as destination and base, the LEA turns into ADD with a one-byte
	// immediate, and the next case likewise into a shift in place.
	o.ExpectBytes("xLEA_r32_mb32 (6, 6, 8)", [] { xLEA_r32_mb32(6, 6, 8); }, {0x83, 0xC6, 0x08});
	o.ExpectBytes("xLEA_r32_mis32 (7, 7, 3)", [] { xLEA_r32_mis32(7, 7, 3); }, {0xC1, 0xE7, 0x03});
	o.ExpectBytes("xFXCH_st_st (3)", [] { xFXCH_st_st(3); }, {0xD9, 0xCB});
	// The displacement counts from the end of the five-byte CALL: 0x100 - 5 = 0xFB. A call to
	// itself gives -5, stored as FB FF FF FF.
	o.ExpectBytes("xCALL_rel32 0x100 ahead", [] { xCALL_rel32(reinterpret_cast<uptr>(ScratchBase()) + 0x100); },
		{0xE8, 0xFB, 0x00, 0x00, 0x00});
	o.ExpectBytes("xCALL_rel32 to itself", [] { xCALL_rel32(reinterpret_cast<uptr>(ScratchBase())); }, {0xE8, 0xFB, 0xFF, 0xFF, 0xFF});

	// The LEA substitutions: MOV and ADD or SHL when the flags may change.
	for (int d = 0; d < 8; d++)
	{
		const std::string dn = RegName(4, d);
		for (int b = 0; b < 8; b++)
		{
			const std::string bn = RegName(4, b);
			// When destination and base are the same register no copy is needed, and this part of
			// the expected text stays empty.
			const std::string move = d == b ? "" : "mov " + dn + ", " + bn;
			// Joins two instructions and skips an empty side, so that no stray separator is left.
			// If both are empty, as for d equal to b with a shift of 0, the result is empty and no
			// bytes are expected. The parameter b hides the loop variable b.
			auto join = [](const std::string& a, const std::string& b) { return a.empty() ? b : b.empty() ? a : a + "; " + b; };
			o.ExpectAsm("xLEA_r32_mb32 " + dn + ", [" + bn + "]", [&] { xLEA_r32_mb32(d, b, 0); }, move);
			o.ExpectAsm("xLEA_r32_mb32 " + dn + ", [" + bn + "+0x40]", [&] { xLEA_r32_mb32(d, b, 0x40); },
				join(move, "add " + dn + ", 0x40"));
			// esp cannot be a scaled index.
			for (int shift = 0; shift < (b == 4 ? 1 : 4); shift++)
			{
				o.ExpectAsm("xLEA_r32_mis32 " + dn + ", " + bn + " << " + std::to_string(shift), [&] { xLEA_r32_mis32(d, b, shift); },
					join(move, shift ? "shl " + dn + ", " + std::to_string(shift) : ""));
			}
			for (int i = 0; i < 8; i++)
			{
				if (i == 4 || b == i)
					continue; // esp is no index; [b + b] is the scaled form
				const std::string in = RegName(4, i);
				// When the destination is also the index, copying the base into it first would
				// destroy the index before the ADD, so a real LEA is expected. The "*1" fixes
				// which register is the index. With d = 1, b = 2, i = 3 the result is a MOV and an
				// ADD instead.
				const std::string text = d == i ? "lea " + dn + ", [" + bn + "+" + in + "*1]" : join(move, "add " + dn + ", " + in);
				o.ExpectAsm("xLEA_r32_mbi32 " + dn + ", [" + bn + "+" + in + "]", [&] { xLEA_r32_mbi32(d, b, i); }, text);
			}
		}
	}

	// x87.
	for (uptr address : Addresses)
	{
		const std::string at = AbsText("DWORD PTR", address);
		o.ExpectAsm("xFLD_m32", [&] { xFLD_m32(address); }, "fld " + at);
		o.ExpectAsm("xFSTP_m32", [&] { xFSTP_m32(address); }, "fstp " + at);
		o.ExpectAsm("xFMUL_m32", [&] { xFMUL_m32(address); }, "fmul " + at);
	}
	for (int i = 0; i < 8; i++)
	{
		const std::string st = "st(" + std::to_string(i) + ")";
		o.ExpectAsm("xFLD_st " + st, [&] { xFLD_st(i); }, "fld " + st);
		o.ExpectAsm("xFSTP_st " + st, [&] { xFSTP_st(i); }, "fstp " + st);
		o.ExpectAsm("xFXCH_st_st " + st, [&] { xFXCH_st_st(i); }, "fxch " + st);
		// For st(0) the assembler picks the other direction's opcode, D8 C0.
		if (i == 0)
			o.ExpectBytes("xFADD_st_st0 st(0)", [] { xFADD_st_st0(0); }, {0xDC, 0xC0});
		else
			o.ExpectAsm("xFADD_st_st0 " + st, [&] { xFADD_st_st0(i); }, "fadd " + st + ", st");
		o.ExpectAsm("xFSUB_st0_st " + st, [&] { xFSUB_st0_st(i); }, "fsub st, " + st);
	}
// This list passes three arguments per entry, unlike the others. The emitted name has no operand
// suffix and the mnemonic alone is the whole expected text.
#define ORVEX_T_X87(n, op, second) {Lower(#n), &x##n},
	const std::vector<Named<void (*)()>> x87 = {ORVEX_LEGACY_X87_NONE(ORVEX_T_X87)};
	for (const auto& f : x87)
		o.ExpectAsm("x" + f.Name, [&] { f.Emit(); }, f.Name);
	o.Run();

	// This check runs outside the oracle, so the cursor is set by hand. The code is not executed,
	// and the target 0 has no influence on the returned address, which lies one opcode byte past
	// the start.
	xSetEmitCursor(ScratchBase());
	EXPECT_EQ(reinterpret_cast<u8*>(xCALL_rel32(0)), ScratchBase() + 1) << "CALL returns the address of its displacement";
}

TEST(EmitterLegacyFormsTest, SimdListsMatchTheAssembler)
{
	using RegReg = void (*)(int, int);
	using RegMem = void (*)(int, uptr);
	using MemReg = void (*)(uptr, int);
	using RegImm = void (*)(int, u8);
	using RegRegImm = void (*)(int, int, u8);
	using RegBase = void (*)(int, int, s32);
#define ORVEX_T_XMM_XMM(n, e) {Lower(#n), &x##n##_xmm_xmm},
#define ORVEX_T_MM_MM(n, e) {Lower(#n), &x##n##_mm_mm},
	struct RegRegTable
	{
		// To and From turn a register number into operand text, which lets one loop cover XMM, MMX
		// and general registers in any combination. The lambdas in the table capture nothing and
		// so convert to these function pointers.
		std::string (*To)(int);
		std::string (*From)(int);
		// Set for the moves that are expected to emit nothing when source and destination are the
		// same register; the other rows must emit their instruction even then.
		bool DropsSelfMoves;
		std::vector<Named<RegReg>> Fns;
	};
	// The entry written after a list macro needs no comma in front of it, because the list's last
	// entry already ends with one.
	const RegRegTable regRegs[] = {
		{Xmm, Xmm, false, {ORVEX_LEGACY_XMM_XMM(ORVEX_T_XMM_XMM)}},
		{Xmm, Xmm, true, {ORVEX_LEGACY_XMM_XMM_MOVES(ORVEX_T_XMM_XMM){"movaps", &xMOVAPS_xmm_xmm_alt}}},
		{Mm, Mm, false, {ORVEX_LEGACY_MM_MM(ORVEX_T_MM_MM)}},
		{Mm, Mm, true, {ORVEX_LEGACY_MM_MM_MOVES(ORVEX_T_MM_MM)}},
		{Xmm, [](int id) { return std::string(RegName(4, id)); }, false, {{"movd", &xMOVD_xmm_r32}}},
		{[](int id) { return std::string(RegName(4, id)); }, Xmm, false,
			{{"movd", &xMOVD_r32_xmm}, {"cvttss2si", &xCVTTSS2SI_r32_xmm}, {"movmskps", &xMOVMSKPS_r32_xmm}}},
		{Mm, [](int id) { return std::string(RegName(4, id)); }, false, {{"movd", &xMOVD_mm_r32}}},
		{[](int id) { return std::string(RegName(4, id)); }, Mm, false, {{"movd", &xMOVD_r32_mm}}},
		{Mm, Xmm, false, {{"movdq2q", &xMOVDQ2Q_mm_xmm}}},
		{Xmm, Mm, false, {{"movq2dq", &xMOVQ2DQ_xmm_mm}}},
	};
#define ORVEX_T_XMM_M128(n, e) {Lower(#n), &x##n##_xmm_m128},
#define ORVEX_T_M128_XMM(n, e) {Lower(#n), &x##n##_m128_xmm},
#define ORVEX_T_XMM_M32(n, e) {Lower(#n), &x##n##_xmm_m32},
#define ORVEX_T_M32_XMM(n, e) {Lower(#n), &x##n##_m32_xmm},
#define ORVEX_T_XMM_M64(n, e) {Lower(#n), &x##n##_xmm_m64},
#define ORVEX_T_M64_XMM(n, e) {Lower(#n), &x##n##_m64_xmm},
#define ORVEX_T_MM_M64(n, e) {Lower(#n), &x##n##_mm_m64},
#define ORVEX_T_M64_MM(n, e) {Lower(#n), &x##n##_m64_mm},
#define ORVEX_T_MM_M32(n, e) {Lower(#n), &x##n##_mm_m32},
#define ORVEX_T_M32_MM(n, e) {Lower(#n), &x##n##_m32_mm},
	// Several lists are joined simply by writing them one after another, since each entry brings
	// its own comma. CVTTSS2SI is added here although its destination is a general register, which
	// the loop below has to allow for.
	const std::vector<Named<RegMem>> xmmLoads = {ORVEX_LEGACY_XMM_M128(ORVEX_T_XMM_M128) ORVEX_LEGACY_XMM_M32(ORVEX_T_XMM_M32)
			ORVEX_LEGACY_XMM_M64(ORVEX_T_XMM_M64){"cvttss2si", &xCVTTSS2SI_r32_m32}};
	const std::vector<Named<MemReg>> xmmStores = {
		ORVEX_LEGACY_M128_XMM(ORVEX_T_M128_XMM) ORVEX_LEGACY_M32_XMM(ORVEX_T_M32_XMM) ORVEX_LEGACY_M64_XMM(ORVEX_T_M64_XMM)};
	const std::vector<Named<RegMem>> mmLoads = {ORVEX_LEGACY_MM_M64(ORVEX_T_MM_M64) ORVEX_LEGACY_MM_M32(ORVEX_T_MM_M32)};
	const std::vector<Named<MemReg>> mmStores = {ORVEX_LEGACY_M64_MM(ORVEX_T_M64_MM) ORVEX_LEGACY_M32_MM(ORVEX_T_M32_MM)};
#define ORVEX_T_XMM_IMM8(n, e) {Lower(#n), &x##n##_xmm_imm8},
#define ORVEX_T_MM_IMM8(n, e) {Lower(#n), &x##n##_mm_imm8},
#define ORVEX_T_XMM_XMM_IMM8(n, e) {Lower(#n), &x##n##_xmm_xmm_imm8},
	const std::vector<Named<RegImm>> xmmImms = {ORVEX_LEGACY_XMM_IMM8(ORVEX_T_XMM_IMM8)};
	const std::vector<Named<RegImm>> mmImms = {ORVEX_LEGACY_MM_IMM8(ORVEX_T_MM_IMM8)};
	const std::vector<Named<RegRegImm>> xmmXmmImms = {ORVEX_LEGACY_XMM_XMM_IMM8(ORVEX_T_XMM_XMM_IMM8)};
#define ORVEX_T_XMM_MB128(n, e) {Lower(#n), &x##n##_xmm_mb128},
#define ORVEX_T_MB128_XMM(n, e) {Lower(#n), &x##n##_mb128_xmm},
#define ORVEX_T_XMM_MB64(n, e) {Lower(#n), &x##n##_xmm_mb64},
#define ORVEX_T_MB64_XMM(n, e) {Lower(#n), &x##n##_mb64_xmm},
#define ORVEX_T_XMM_MB32(n, e) {Lower(#n), &x##n##_xmm_mb32},
#define ORVEX_T_MB32_XMM(n, e) {Lower(#n), &x##n##_mb32_xmm},
	// Loads and stores share the type RegBase, but loads take register, base, offset and stores
	// take base, register, offset. The compiler cannot tell the two apart, so a function in the
	// wrong table would show up only as different bytes.
	const std::vector<Named<RegBase>> baseLoads = {
		ORVEX_LEGACY_XMM_MB128(ORVEX_T_XMM_MB128) ORVEX_LEGACY_XMM_MB64(ORVEX_T_XMM_MB64) ORVEX_LEGACY_XMM_MB32(ORVEX_T_XMM_MB32)};
	const std::vector<Named<RegBase>> baseStores = {
		ORVEX_LEGACY_MB128_XMM(ORVEX_T_MB128_XMM) ORVEX_LEGACY_MB64_XMM(ORVEX_T_MB64_XMM) ORVEX_LEGACY_MB32_XMM(ORVEX_T_MB32_XMM)};

	AsmOracle o;
	for (const RegRegTable& t : regRegs)
	{
		for (const auto& f : t.Fns)
		{
			for (int d = 0; d < 8; d++)
			{
				for (int s = 0; s < 8; s++)
				{
					const std::string text = f.Name + " " + t.To(d) + ", " + t.From(s);
					o.ExpectAsm("x" + text, [&] { f.Emit(d, s); }, t.DropsSelfMoves && d == s ? "" : text);
				}
			}
		}
	}
	for (uptr address : Addresses)
	{
		// No operand size is given, because for nearly all of these instructions the mnemonic and
		// the register fix it.
		const std::string at = AbsText("", address);
		for (int r = 0; r < 8; r++)
		{
			for (const auto& f : xmmLoads)
			{
				// CVTTSS2SI loads into a general register.
				const std::string reg = f.Name == "cvttss2si" ? RegName(4, r) : Xmm(r);
				// The integer operand of CVTSI2SS can be 32 or 64 bits wide, so its size must be
				// written out.
				const std::string mem = f.Name == "cvtsi2ss" ? AbsText("DWORD PTR", address) : at;
				o.ExpectAsm("x" + f.Name + " " + reg, [&] { f.Emit(r, address); }, f.Name + " " + reg + ", " + mem);
			}
			for (const auto& f : xmmStores)
				o.ExpectAsm("x" + f.Name + " " + Xmm(r), [&] { f.Emit(address, r); }, f.Name + " " + at + ", " + Xmm(r));
			for (const auto& f : mmLoads)
				o.ExpectAsm("x" + f.Name + " " + Mm(r), [&] { f.Emit(r, address); }, f.Name + " " + Mm(r) + ", " + at);
			for (const auto& f : mmStores)
				o.ExpectAsm("x" + f.Name + " " + Mm(r), [&] { f.Emit(address, r); }, f.Name + " " + at + ", " + Mm(r));
			o.ExpectAsm("xSHUFPS_xmm_m128_imm8", [&] { xSHUFPS_xmm_m128_imm8(r, address, 0x4E); },
				"shufps " + Xmm(r) + ", " + at + ", 0x4e");
		}
	}
	for (int r = 0; r < 8; r++)
	{
		// Unlike the integer shifts, a count of 0 is still expected to emit the instruction. 63
		// exceeds the element width of the narrower shifts but is encoded as given.
		for (u8 count : {0, 1, 7, 15, 63})
		{
			const std::string c = std::to_string(count);
			for (const auto& f : xmmImms)
				o.ExpectAsm("x" + f.Name + " " + Xmm(r) + ", " + c, [&] { f.Emit(r, count); }, f.Name + " " + Xmm(r) + ", " + c);
			for (const auto& f : mmImms)
				o.ExpectAsm("x" + f.Name + " " + Mm(r) + ", " + c, [&] { f.Emit(r, count); }, f.Name + " " + Mm(r) + ", " + c);
		}
		for (int s = 0; s < 8; s++)
		{
			const std::string pair = Xmm(r) + ", " + Xmm(s);
			// 0x1B consists of the two-bit fields 3, 2, 1 and 0 from the lowest up, all different,
			// so a changed immediate would be noticed.
			for (const auto& f : xmmXmmImms)
				o.ExpectAsm("x" + f.Name + " " + pair, [&] { f.Emit(r, s, 0x1B); }, f.Name + " " + pair + ", 0x1b");
			const std::string gr = RegName(4, s);
			// From here s numbers a general register. PINSRW and PINSRD write to XMM and take r
			// first, while PEXTRW writes to the general register and takes s first. Lane 5 is
			// valid among eight words, lane 3 among four dwords.
			o.ExpectAsm("xPINSRW " + Xmm(r) + ", " + gr, [&] { xPINSRW_xmm_r32_imm8(r, s, 5); }, "pinsrw " + Xmm(r) + ", " + gr + ", 5");
			o.ExpectAsm("xPINSRD " + Xmm(r) + ", " + gr, [&] { xPINSRD_xmm_r32_imm8(r, s, 3); }, "pinsrd " + Xmm(r) + ", " + gr + ", 3");
			o.ExpectAsm("xPEXTRW " + gr + ", " + Xmm(r), [&] { xPEXTRW_r32_xmm_imm8(s, r, 5); }, "pextrw " + gr + ", " + Xmm(r) + ", 5");
			o.ExpectAsm("xPSHUFW " + Mm(r) + ", " + Mm(s), [&] { xPSHUFW_mm_mm_imm8(r, s, 0x1B); },
				"pshufw " + Mm(r) + ", " + Mm(s) + ", 0x1b");
		}
		for (int base = 0; base < 8; base++)
		{
			for (s32 offset : Offsets)
			{
				const std::string at = BaseText(base, offset);
				for (const auto& f : baseLoads)
					o.ExpectAsm("x" + f.Name + " " + Xmm(r) + ", " + at, [&] { f.Emit(r, base, offset); }, f.Name + " " + Xmm(r) + ", " + at);
				for (const auto& f : baseStores)
					o.ExpectAsm("x" + f.Name + " " + at + ", " + Xmm(r), [&] { f.Emit(base, r, offset); }, f.Name + " " + at + ", " + Xmm(r));
				// The immediate comes after the displacement in the encoding and is passed last,
				// after the offset.
				o.ExpectAsm("xSHUFPS_xmm_mb128_imm8 " + at, [&] { xSHUFPS_xmm_mb128_imm8(r, base, offset, 7); },
					"shufps " + Xmm(r) + ", " + at + ", 7");
			}
		}
	}
	o.ExpectAsm("xEMMS", [] { xEMMS(); }, "emms");
	o.Run();
}

TEST(EmitterLegacyFormsTest, SimdPrescribedEncodingsAndTypedWrappers)
{
	// xXmmTypes is shared state that this test overwrites. The destructor puts the old values back
	// when the test function is left, even through a failed fatal assertion, so later tests see
	// what they would have seen without it.
	struct RestoreTypes
	{
		s32 saved[8];
		RestoreTypes() { std::copy(std::begin(xXmmTypes), std::end(xXmmTypes), saved); }
		~RestoreTypes() { std::copy(std::begin(saved), std::end(saved), xXmmTypes); }
	} restore;

	AsmOracle o;
	// 0x1000 is a multiple of 16, so MOVUPS becomes the aligned move, opcode 28. At 0x1004 it
	// stays 10, and stores follow the same rule with 29.
	o.ExpectBytes("xMOVUPS_xmm_m128 (1, 0x1000)", [] { xMOVUPS_xmm_m128(1, 0x1000); }, {0x0F, 0x28, 0x0D, 0x00, 0x10, 0x00, 0x00});
	o.ExpectBytes("xMOVUPS_xmm_m128 (1, 0x1004)", [] { xMOVUPS_xmm_m128(1, 0x1004); }, {0x0F, 0x10, 0x0D, 0x04, 0x10, 0x00, 0x00});
	o.ExpectBytes("xMOVUPS_m128_xmm (0x1000, 1)", [] { xMOVUPS_m128_xmm(0x1000, 1); }, {0x0F, 0x29, 0x0D, 0x00, 0x10, 0x00, 0x00});
	// An explicit MOVAPS keeps its opcode even at an address that is not a multiple of 16; the
	// choice is made for MOVUPS alone.
	o.ExpectBytes("xMOVAPS_xmm_m128 (1, 0x1004)", [] { xMOVAPS_xmm_m128(1, 0x1004); }, {0x0F, 0x28, 0x0D, 0x04, 0x10, 0x00, 0x00});
	// With a base register the address is unknown while emitting, so MOVUPS remains unaligned even
	// for an offset of 0.
	o.ExpectBytes("xMOVUPS_xmm_mb128 (1, 6, 0)", [] { xMOVUPS_xmm_mb128(1, 6, 0); }, {0x0F, 0x10, 0x0E});
	o.ExpectBytes("xSHUFPS_xmm_mb128_imm8 (1, 6, 0x40, 7)", [] { xSHUFPS_xmm_mb128_imm8(1, 6, 0x40, 7); }, {0x0F, 0xC6, 0x4E, 0x40, 0x07});
	o.ExpectBytes("xPSRLDQ_xmm_imm8 (1, 7)", [] { xPSRLDQ_xmm_imm8(1, 7); }, {0x66, 0x0F, 0x73, 0xD9, 0x07});
	o.ExpectBytes("xPSLLQ_mm_imm8 (1, 7)", [] { xPSLLQ_mm_imm8(1, 7); }, {0x0F, 0x73, 0xF1, 0x07});
	o.ExpectBytes("xPMINUD_xmm_m128 (1, 0x1000)", [] { xPMINUD_xmm_m128(1, 0x1000); }, {0x66, 0x0F, 0x38, 0x3B, 0x0D, 0x00, 0x10, 0x00, 0x00});
	for (auto self : {&xMOVAPS_xmm_xmm, &xMOVAPS_xmm_xmm_alt, &xMOVSS_xmm_xmm, &xMOVSD_xmm_xmm, &xMOVQ_mm_mm})
		o.ExpectBytes("a move of register 2 to itself emits nothing", [&] { self(2, 2); }, {});
	// MOVQ between XMM registers changes the register even when both are the same, so it must not
	// be dropped like the moves above.
	o.ExpectAsm("xMOVQ_xmm_xmm (2, 2) clears the upper half", [] { xMOVQ_xmm_xmm(2, 2); }, "movq xmm2, xmm2");

	// Register 1 float, register 2 integer: the source decides.
	xXmmTypes[1] = 1;
	xXmmTypes[2] = 0;
	o.ExpectBytes("xPOR_xmm_xmm_typed (2, 1)", [] { xPOR_xmm_xmm_typed(2, 1); }, {0x0F, 0x56, 0xD1});
	o.ExpectBytes("xPOR_xmm_xmm_typed (1, 2)", [] { xPOR_xmm_xmm_typed(1, 2); }, {0x66, 0x0F, 0xEB, 0xCA});
	// A store looks at the type of the register being stored: the float one goes out as MOVSS, F3
	// 0F 11, the integer one as MOVD, 66 0F 7E.
	o.ExpectBytes("xMOVD_m32_xmm_typed (0x1000, 1)", [] { xMOVD_m32_xmm_typed(0x1000, 1); }, {0xF3, 0x0F, 0x11, 0x0D, 0x00, 0x10, 0x00, 0x00});
	o.ExpectBytes("xMOVD_m32_xmm_typed (0x1000, 2)", [] { xMOVD_m32_xmm_typed(0x1000, 2); }, {0x66, 0x0F, 0x7E, 0x15, 0x00, 0x10, 0x00, 0x00});
	struct Typed
	{
		void (*Emit)(int, int);
		const char* Float;
		const char* Integer;
	};
	const Typed typed[] = {{&xPOR_xmm_xmm_typed, "orps", "por"}, {&xPXOR_xmm_xmm_typed, "xorps", "pxor"},
		{&xPAND_xmm_xmm_typed, "andps", "pand"}, {&xPANDN_xmm_xmm_typed, "andnps", "pandn"}};
	// Any type other than 0 is float.
	const s32 types[8] = {0, 1, 0, 7, -1, 0, 2, 0};
	// This replaces the two types set above, so it has to stay below the cases that depend on
	// them.
	std::copy(std::begin(types), std::end(types), xXmmTypes);
	for (const Typed& t : typed)
	{
		for (int d = 0; d < 8; d++)
		{
			for (int s = 0; s < 8; s++)
			{
				// The expected mnemonic follows types[s]; the destination's type plays no part.
				// For d = 1 and s = 2 the type is 0 and POR is expected, while s = 4 has type -1
				// and gives ORPS.
				const std::string text = std::string(types[s] ? t.Float : t.Integer) + " " + Xmm(d) + ", " + Xmm(s);
				o.ExpectAsm(text + " typed", [&] { t.Emit(d, s); }, text);
			}
		}
	}
	o.Run();
}

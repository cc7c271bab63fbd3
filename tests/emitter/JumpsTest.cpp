// Jumps to known targets, forward jumps and their patching, indirect JMP/CALL, the
// fixed-form jump opcodes and the alignment of the emit position.
#include "EmitterHarness.h"

#include "ConsoleCapture.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace EmitterHarness;

namespace
{
	// Each NOP is one byte, so count is also the distance the emit cursor moves; the tests rely on
	// that to place targets exactly.
	void EmitNops(int count)
	{
		for (int i = 0; i < count; i++)
			xEmit8(0x90);
	}

	// The assembler's counterpart of EmitNops. It opens with "; " so it can follow an instruction
	// or a label directly, and a zero count adds no text.
	std::string Nops(int count)
	{
		return count ? "; .fill " + std::to_string(count) + ", 1, 0x90" : "";
	}

	struct NamedJcc
	{
		const char* Mnemonic;
		xCondCode Cond;
	};
	const NamedJcc AllConditions[] = {{"jmp", xCond_Always}, {"jo", xCond_O}, {"jno", xCond_NO}, {"jb", xCond_B}, {"jae", xCond_AE},
		{"je", xCond_E}, {"jne", xCond_NE}, {"jbe", xCond_BE}, {"ja", xCond_A}, {"js", xCond_S}, {"jns", xCond_NS}, {"jp", xCond_PE},
		{"jnp", xCond_PO}, {"jl", xCond_L}, {"jge", xCond_GE}, {"jle", xCond_LE}, {"jg", xCond_G}};
} // namespace

TEST(EmitterJumpsTest, KnownTargetsTakeTheShortFormExactlyWhileItReaches)
{
	AsmOracle o;
	for (const NamedJcc& j : AllConditions)
	{
		const std::string m = j.Mnemonic;
		// The near form is E9 plus four bytes for JMP, but 0F 8x plus four bytes for a condition.
		const int nearSize = j.Cond == xCond_Always ? 5 : 6;
		// Forward: 129 bytes past the jump's start is the farthest short target.
		o.ExpectAsm(m + " forward 129", [&] {
			xEmitJccTo(j.Cond, ScratchBase() + 129);
			EmitNops(127);
		}, "{disp8} " + m + " 1f" + Nops(127) + "; 1:");
		// One byte farther the short displacement would be 128, too big for a signed byte. The
		// filler is 130 - 5 = 125 bytes for JMP and 130 - 6 = 124 for a condition.
		o.ExpectAsm(m + " forward 130", [&] {
			xEmitJccTo(j.Cond, ScratchBase() + 130);
			EmitNops(130 - nearSize);
		}, "{disp32} " + m + " 1f" + Nops(130 - nearSize) + "; 1:");
		// Backward: -128 from the end of the short form is the farthest.
		o.ExpectAsm(m + " back -128", [&] {
			EmitNops(126);
			xEmitJccBack(j.Cond, ScratchBase());
		}, "1:" + Nops(126) + "; {disp8} " + m + " 1b");
		o.ExpectAsm(m + " back -129", [&] {
			EmitNops(127);
			xEmitJccBack(j.Cond, ScratchBase());
		}, "1:" + Nops(127) + "; {disp32} " + m + " 1b");
		o.ExpectAsm(m + " to itself", [&] { xEmitJccBack(j.Cond, ScratchBase()); }, "1: " + m + " 1b");
		// A displacement of 0 would fit in a byte, so {disp32} is needed to stop the assembler
		// from picking the short form.
		o.ExpectAsm(m + " rel32 always near", [&] { xEmitJccRel32(j.Cond, 0); }, "{disp32} " + m + " 1f; 1:");
		o.ExpectAsm(m + " pending byte jump", [&] {
			// The jump goes out with an open one-byte field, and SetTarget closes it at the
			// current cursor. The returned distance excludes the jump itself, so ten NOPs give 10.
			xPendingJump jump(1, j.Cond);
			EmitNops(10);
			EXPECT_EQ(jump.SetTarget(1), 10);
		}, m + " 1f" + Nops(10) + "; 1:");
		o.ExpectAsm(m + " pending byte jump of 127", [&] {
			xPendingJump jump(1, j.Cond);
			EmitNops(127);
			jump.SetTarget(1);
		}, "{disp8} " + m + " 1f" + Nops(127) + "; 1:");
		// The width is fixed when the jump is created, so a distance of 10 still occupies four
		// bytes.
		o.ExpectAsm(m + " pending dword jump", [&] {
			xPendingJump jump(4, j.Cond);
			EmitNops(10);
			EXPECT_EQ(jump.SetTarget(4), 10);
		}, "{disp32} " + m + " 1f" + Nops(10) + "; 1:");
	}
	o.ExpectAsm("JMP through the form, short", [] {
		xForm_JMP.EmitTarget(ScratchBase() + 50);
		EmitNops(48);
	}, "jmp 1f" + Nops(48) + "; 1:");
	o.ExpectAsm("JMP through the form, near", [] {
		xForm_JMP.EmitTarget(ScratchBase() + 300);
		EmitNops(295);
	}, "jmp 1f" + Nops(295) + "; 1:");
	// CALL has no one-byte displacement form, so even a target right behind it takes five bytes.
	o.ExpectAsm("CALL is always near", [] {
		xForm_CALL.EmitTarget(ScratchBase() + 5);
	}, "call 1f; 1:");
	o.ExpectAsm("CALL backward", [] {
		EmitNops(3);
		xForm_CALL.EmitTarget(ScratchBase());
	}, "1:" + Nops(3) + "; call 1b");
	o.Run();

	// The Part's literal bytes, so the boundary is pinned down independently of relaxation.
	EXPECT_EQ(EmitCase([] { xEmitJccTo(xCond_Always, ScratchBase() + 129); }), (Bytes{0xEB, 0x7F}));
	// The stored value is 130 - 5 = 125 = 0x7D. It would fit in a byte, but the short form ends at
	// 2 and would need 128.
	EXPECT_EQ(EmitCase([] { xEmitJccTo(xCond_Always, ScratchBase() + 130); }), (Bytes{0xE9, 0x7D, 0, 0, 0}));
	EXPECT_EQ(EmitCase([] { xEmitJccBack(xCond_Always, ScratchBase()); }), (Bytes{0xEB, 0xFE}));
	EXPECT_EQ(EmitCase([] { xEmitJccBack(xCond_L, ScratchBase()); }), (Bytes{0x7C, 0xFE}));
	EXPECT_EQ(EmitCase([] { xForm_CALL.EmitTarget(ScratchBase() + 0x100); }), (Bytes{0xE8, 0xFB, 0, 0, 0}));
	EXPECT_EQ(EmitCase([] {
		xPendingJump jump(1, xCond_E);
		EmitNops(10);
		jump.SetTarget(1);
	}).front(), 0x74);
}

TEST(EmitterJumpsTest, KnownTargetsReturnTheEndOfTheJump)
{
	u8* const start = ScratchBase();
	xSetEmitCursor(start);
	// These calls share one cursor, so the offsets add up: a short JE ends at 2, then the near JE
	// to start + 1000 takes six bytes and ends at 8.
	EXPECT_EQ(xEmitJccTo(xCond_E, start), start + 2);
	EXPECT_EQ(xEmitJccBack(xCond_E, start + 1000), start + 8);
	// The result here is the address of the displacement field, not the end of the jump: JMP
	// starts at 8 with its field at 9, and JE starts at 13 with its field at 15.
	EXPECT_EQ(reinterpret_cast<u8*>(xEmitJccRel32(xCond_Always, 0)), start + 9);
	EXPECT_EQ(reinterpret_cast<u8*>(xEmitJccRel32(xCond_E, 0)), start + 15);
}

TEST(EmitterJumpsTest, AByteJumpBeyond127IsRefused)
{
	u8* const start = ScratchBase();
	xSetEmitCursor(start);
	xPendingJump jump(1, xCond_NE);
	EmitNops(128);
	EXPECT_REFUSED(jump.SetTarget(1));

	// The capture begins after the first refusal and is counted before the last one, so the single
	// message belongs to the xPatchJump8 call in between.
	ConsoleCapture console;
	xSetEmitCursor(start);
	u8* const field = xJE_rel8(0);
	EmitNops(128);
	EXPECT_REFUSED(xPatchJump8(field));
	EXPECT_EQ(field[0], 0) << "an out-of-range distance is not stored";
	EXPECT_EQ(console.Count("j8 greater than 0x7f!!"), 1);

	// A field the cursor has not passed yet is just as unreachable.
	xSetEmitCursor(start + 10);
	// The field sits at start + 11 and the cursor goes back to start, which makes the distance 0 -
	// 12 = -12.
	u8* const ahead = xJMP_rel8(0);
	xSetEmitCursor(start);
	EXPECT_REFUSED(xPatchJump8(ahead));
}

TEST(EmitterJumpsTest, IndirectJumpsAndCallsUseFF4AndFF2)
{
	AsmOracle o;
	for (int id = 0; id < 8; id++)
	{
		const std::string reg = RegName(4, id);
		o.ExpectAsm("jmp " + reg, [&] { xForm_JMP.EmitReg(xReg32(id)); }, "jmp " + reg);
		o.ExpectAsm("call " + reg, [&] { xForm_CALL.EmitReg(xReg32(id)); }, "call " + reg);
	}
	for (const AddressCase& a : AddressCases())
	{
		o.ExpectAsm(std::string("jmp ") + a.Name, [&] { xForm_JMP.EmitMem(xMem32(a.Address)); }, "jmp " + MemText(4, a));
		o.ExpectAsm(std::string("call ") + a.Name, [&] { xForm_CALL.EmitMem(xMemAny(a.Address)); }, "call " + MemText(4, a));
	}
	o.Run();
}

TEST(EmitterJumpsTest, FixedFormJumpsAndTheirPatches)
{
	struct Rel8
	{
		const char* Mnemonic;
		u8* (*Emit)(s8);
	};
	const Rel8 rel8[] = {{"jmp", xJMP_rel8}, {"je", xJE_rel8}, {"jne", xJNE_rel8}, {"js", xJS_rel8}, {"jns", xJNS_rel8}, {"jg", xJG_rel8},
		{"jge", xJGE_rel8}, {"jl", xJL_rel8}, {"jle", xJLE_rel8}, {"ja", xJA_rel8}, {"jae", xJAE_rel8}, {"jb", xJB_rel8}, {"jbe", xJBE_rel8}};
	struct Rel32
	{
		const char* Mnemonic;
		u32* (*Emit)(s32);
	};
	const Rel32 rel32[] = {{"jmp", xJMP_rel32}, {"je", xJE_rel32}, {"jne", xJNE_rel32}, {"jg", xJG_rel32}, {"jge", xJGE_rel32},
		{"jl", xJL_rel32}, {"jle", xJLE_rel32}, {"jae", xJAE_rel32}};

	AsmOracle o;
	for (const Rel8& j : rel8)
	{
		const std::string m = j.Mnemonic;
		o.ExpectAsm(m + " rel8 given", [&] { j.Emit(-2); }, "1: " + m + " 1b");
		o.ExpectAsm(m + " rel8 patched", [&] {
			u8* const field = j.Emit(0);
			EXPECT_EQ(field, ScratchBase() + 1) << "the field is the jump's last byte";
			EmitNops(127);
			xPatchJump8(field);
		}, "{disp8} " + m + " 1f" + Nops(127) + "; 1:");
	}
	for (const Rel32& j : rel32)
	{
		const std::string m = j.Mnemonic;
		const int size = m == "jmp" ? 5 : 6;
		// Minus its own size leads the jump back to its first byte; without {disp32} the assembler
		// would shorten it.
		o.ExpectAsm(m + " rel32 given", [&] { j.Emit(-size); }, "1: {disp32} " + m + " 1b");
		o.ExpectAsm(m + " rel32 patched", [&] {
			u32* const field = j.Emit(0);
			EXPECT_EQ(reinterpret_cast<u8*>(field), ScratchBase() + size - 4) << "the field is the jump's last 4 bytes";
			EmitNops(200);
			xPatchJump32(field);
		}, m + " 1f" + Nops(200) + "; 1:");
	}
	// The padding is single-byte NOPs, not the assembler's long NOPs: literal bytes.
	Bytes aligned{0x0F, 0x85, 0x1A, 0, 0, 0};
	// The target is the aligned address, not the cursor at 19: 32 - 6 = 26 = 0x1A, and everything
	// after the jump is filler.
	aligned.resize(32, 0x90);
	o.ExpectBytes("jne rel32 patched aligned from 3 past 16", [] {
		u32* const field = xJNE_rel32(0);
		EmitNops(13); // cursor at 19, 3 past a multiple of 16
		xPatchJump32Aligned(field);
		EXPECT_EQ(xGetEmitCursor(), ScratchBase() + 32);
	}, aligned);
	// 5 + 11 = 16 is already aligned, so no padding is added and the distance stays 11.
	o.ExpectBytes("jmp rel32 patched aligned on an aligned cursor", [] {
		u32* const field = xJMP_rel32(0);
		EmitNops(11);
		xPatchJump32Aligned(field);
	}, {0xE9, 0x0B, 0, 0, 0, 0x90, 0x90, 0x90, 0x90, 0x90, 0x90, 0x90, 0x90, 0x90, 0x90, 0x90});
	o.Run();
}

TEST(EmitterJumpsTest, InvertedConditionsSwapInPairs)
{
	EXPECT_EQ(xInvertCond(xCond_E), xCond_NE);
	EXPECT_EQ(xInvertCond(xCond_L), xCond_GE);
	EXPECT_EQ(xInvertCond(xCond_G), xCond_LE);
	EXPECT_EQ(xInvertCond(xCond_Always), xCond_Always);
	// Inverting twice would also succeed for a function that changes nothing, so the explicit
	// pairs above are needed as well.
	for (int cond = 0; cond < 16; cond++)
		EXPECT_EQ(xInvertCond(xInvertCond(static_cast<xCondCode>(cond))), cond);
}

TEST(EmitterJumpsTest, AlignmentSkipsWithoutWriting)
{
	u8* const start = ScratchBase();
	// 0xCC differs from the NOP filler, so padding written by xAlignEmitCursor would show up in
	// the final comparison.
	std::fill(start, start + 64, 0xCC);
	xSetEmitCursor(start + 3);
	xAlignEmitCursor(16);
	EXPECT_EQ(xGetEmitCursor(), start + 16);
	xAlignEmitCursor(16);
	EXPECT_EQ(xGetEmitCursor(), start + 16);
	xSetEmitCursor(start + 17);
	xAlignEmitCursor(4);
	EXPECT_EQ(xGetEmitCursor(), start + 20);
	xAlignEmitCursor(32);
	EXPECT_EQ(xGetEmitCursor(), start + 32);
	EXPECT_EQ(Bytes(start, start + 64), Bytes(64, 0xCC));
}

// superVU's upper instructions by hand, on the cases the unit's manual singles out: VF0's
// constant as an operand, fs = ft, squaring in place, MAX and MINI on signed zeros and NaN
// patterns, FTOI's saturation and CLIP's judgements against |w|.
#include "SuperVuTestKit.h"

#include "System/EmuConfig.h"
#include "vu/VuMicroControl.h"

#include <cstring>
#include <functional>

namespace
{
	// Lanes 0 to 3 are x, y, z and w. The values go in as bit patterns, so the sign of a -0.0f
	// argument survives.
	void SetVf(VuRegisters& vu, int reg, float x, float y, float z, float w)
	{
		const float v[4] = {x, y, z, w};
		for (int lane = 0; lane < 4; lane++)
			vu.VF[reg].UL[lane] = FloatBits(v[lane]);
	}

	// setUp fills the registers before the run and result picks one 32-bit word after it. Results
	// are compared as bits, because a float comparison would take -0 for +0 and would never find a
	// NaN equal to itself.
	struct UpperCase
	{
		const char* name;
		u32 upper;
		std::function<void(VuRegisters&)> setUp;
		std::function<u32(VuRegisters&)> result;
		u32 expected;
	};

	class SuperVuUpperTest : public SuperVuTest
	{
	protected:
		// The upper in a pair of its own on VU1, then an end.
		static void Run(const UpperCase& c)
		{
			// Only c.upper is used here: the caller has to set the registers up beforehand and
			// read the result afterwards. The instruction sits in pair 0, followed by the E-bit
			// pair and its delay slot.
			VuProgram program;
			program.Pair(c.upper, VU_LOWER_NOP);
			AppendEnd(program);
			vuLoadProgram(1, 0, program);
			vu1StartMicro(0);
			vu1WaitForEnd();
		}
	};

	// The returned function holds copies of reg and lane, so it stays valid in the case table
	// after this call has returned.
	std::function<u32(VuRegisters&)> Lane(int reg, int lane)
	{
		return [reg, lane](VuRegisters& vu) { return vu.VF[reg].UL[lane]; };
	}
}

// ADDi and ADDq under the VuAddSub game fix: the operand with the smaller exponent loses the bits
// below the other's precision before the sum (at a difference of 25 or more all but its sign).
// Expected values by that rule, computed in exact arithmetic; "uncut" is the plain IEEE sum.
TEST_F(SuperVuUpperTest, AddiAndAddqUnderTheAddSubFixCutTheSmallerOperandFirst)
{
	struct ExactCase
	{
		const char* name;
		bool fix;
		u32 upper;
		u32 fsX, scalar;
		int reg, lane;
		u32 expected;
	};
	const VuOperands fd1 = VuOperands().Fd(1).Fs(2);
	// 0x3F800000 is 1.0 with exponent field 127, and 0xB3400000 is -1.5 * 2^-25 with field 102, so
	// d = 25 and only the sign is left: 1.0 + -0 = 1.0. 0xB3C00000 is -1.5 * 2^-24 with d = 24;
	// the cut leaves -2^-24, and the sum is 0x3F7FFFFF. Rows with fs VF0 do not use fsX.
	const ExactCase cases[] = {
		{"ADDi x, d = 25: I becomes -0 (uncut 0x3f7fffff)", true, Op("ADDi", VuOperands(fd1).Dest(VU_X)), 0x3F800000,
			0xB3400000, 1, 0, 0x3F800000},
		{"ADDi x without the fix rounds the whole sum", false, Op("ADDi", VuOperands(fd1).Dest(VU_X)), 0x3F800000,
			0xB3400000, 1, 0, 0x3F7FFFFF},
		{"ADDq on every field, d = 24 leaves -2^-24 (uncut 0x3f7ffffe)", true, Op("ADDq", VuOperands(fd1).Dest(VU_XYZW)),
			0x3F800000, 0xB3C00000, 1, 0, 0x3F7FFFFF},
		{"ADDq on every field cuts z alike", true, Op("ADDq", VuOperands(fd1).Dest(VU_XYZW)), 0x3F800000, 0xB3C00000,
			1, 2, 0x3F7FFFFF},
		{"ADDi x, d = -25: fs becomes -0", true, Op("ADDi", VuOperands(fd1).Dest(VU_X)), 0xB3400000, 0x3F800000, 1, 0,
			0x3F800000},
		{"ADDi y keeps x", true, Op("ADDi", VuOperands(fd1).Dest(VU_Y)), 0x3F800000, 0xB3400000, 1, 0, 0x41100000},
		{"ADDq in place on fs", true, Op("ADDq", VuOperands().Dest(VU_X).Fd(2).Fs(2)), 0x3F800000, 0xB3400000, 2, 0,
			0x3F800000},
		{"ADDi with fs VF0: w 1.0, d = 25 (uncut 0x3f7fffff)", true, Op("ADDi", VuOperands().Dest(VU_XYZW).Fd(1)), 0,
			0xB3400000, 1, 3, 0x3F800000},
		{"ADDi with fs VF0: x +0 gives I whole", true, Op("ADDi", VuOperands().Dest(VU_XYZW).Fd(1)), 0, 0xB3400000, 1,
			0, 0xB3400000},
	};
	// The setting is global to the test program. A failed EXPECT does not leave the function, so
	// the restore after the loop is reached even when a row's check fails.
	const bool savedFix = emuConfig.gamefixes.Get(Gamefix_VuAddSub);
	for (const ExactCase& c : cases)
	{
		SCOPED_TRACE(c.name);
		// The setting has to be in place before Run, as the program is compiled during the run.
		// The first two rows encode the same instruction on the same operands and differ in this
		// setting alone.
		emuConfig.gamefixes.Set(c.fix, Gamefix_VuAddSub);
		VuRegisters& vu = svuVuRegs(1);
		// 9.0 (0x41100000) marks the lanes of VF1 that the instruction does not write; the row
		// that selects y and checks x expects exactly this value.
		SetVf(vu, 1, 9, 9, 9, 9);
		for (int lane = 0; lane < 4; lane++)
			vu.VF[2].UL[lane] = c.fsX;
		vu.VI[21].UL[0] = vu.VI[22].UL[0] = c.scalar;
		// The empty setUp and result are never called by Run; calling an empty std::function would
		// throw.
		Run(UpperCase{c.name, c.upper, nullptr, nullptr, 0});
		EXPECT_EQ(c.expected, vu.VF[c.reg].UL[c.lane]) << std::hex << vu.VF[c.reg].UL[c.lane];
		svuRecReset(1);
	}
	emuConfig.gamefixes.Set(savedFix, Gamefix_VuAddSub);
}

TEST_F(SuperVuUpperTest, UpperInstructionsGiveTheUnitsResults)
{
	const u32 two = FloatBits(2.0f), one = FloatBits(1.0f);
	// Every setUp in the table starts from these values, since the registers carry over from one
	// row to the next. VF1 marks unwritten lanes with 9, VF2 has values whose products are exact
	// in a float, and VF3 holds both zeros in x and y. ACC, I, Q and the clip flags are not
	// touched here, so a row that depends on one sets it itself.
	const auto fill = [](VuRegisters& vu) {
		SetVf(vu, 1, 9, 9, 9, 9);
		SetVf(vu, 2, 1.5f, 3, -2.5f, 4);
		SetVf(vu, 3, -0.0f, 0.0f, 1, -1);
	};
	// The pattern is in fs and 1.0 in ft. The expected results order the operands by their bits,
	// so 0x7FC00000 ranks above 1.0. A plain SSE maximum or minimum returns its second operand
	// whenever one is a NaN, so it could not satisfy both the MAX and the MINI row with one
	// operand order.
	const auto plusNaN = [fill, one](VuRegisters& vu) {
		fill(vu);
		vu.VF[2].UL[0] = 0x7FC00000;
		vu.VF[3].UL[0] = one;
	};
	// With the sign bit set the pattern ranks below every ordinary number, so the two results
	// swap: MAX gives 1.0 and MINI gives 0xFFC00000.
	const auto minusNaN = [fill, one](VuRegisters& vu) {
		fill(vu);
		vu.VF[2].UL[0] = 0xFFC00000;
		vu.VF[3].UL[0] = one;
	};
	// x and y lie outside the signed 32-bit range, z and w inside it. The SSE conversion gives
	// 0x80000000 for overflow in either direction, so the positive case is the one that needs more
	// than that conversion.
	const auto large = [fill](VuRegisters& vu) {
		fill(vu);
		SetVf(vu, 2, 3.0e9f, -3.0e9f, 2.9f, -2.9f);
	};
	// Rows copy this and add their registers. A register field that is not set stays 0 and names
	// VF0, whose fields are 0, 0, 0, 1; that is why ADD with only fd given yields 1 + 1 = 2.0 in
	// w.
	const VuOperands all = VuOperands().Dest(VU_XYZW);
	// Some rows are chosen so that a wrong order shows. In MAXy with fd = ft = VF3, the broadcast
	// y is +0 and z becomes max(-2.5, 0) = 0; had y been written first it would be 3, and z would
	// come out as 3. In MADDz, w is 4 + 4 * -2.5 = -6.
	const std::vector<UpperCase> cases = {
		{"ADD VF0, VF0 gives w 2.0", Op("ADD", VuOperands(all).Fd(1)), fill, Lane(1, 3), two},
		{"ADD VF0, VF0 gives x 0", Op("ADD", VuOperands(all).Fd(1)), fill, Lane(1, 0), 0},
		{"SUB with fs = ft gives +0 in a selected field", Op("SUB", VuOperands().Dest(VU_Y).Fd(1).Fs(2).Ft(2)), fill,
			Lane(1, 1), 0},
		{"SUB with fs = ft keeps the unselected fields", Op("SUB", VuOperands().Dest(VU_Y).Fd(1).Fs(2).Ft(2)), fill,
			Lane(1, 0), FloatBits(9)},
		{"MUL squares one field in place", Op("MUL", VuOperands().Dest(VU_Y).Fd(2).Fs(2).Ft(2)), fill, Lane(2, 1),
			FloatBits(9)},
		{"MUL squaring one field keeps the others", Op("MUL", VuOperands().Dest(VU_Y).Fd(2).Fs(2).Ft(2)), fill,
			Lane(2, 2), FloatBits(-2.5f)},
		{"MULA with fs = ft writes ACC", Op("MULA", VuOperands(all).Fs(2).Ft(2)),
			fill, [](VuRegisters& vu) { return vu.ACC.UL[2]; }, FloatBits(6.25f)},
		{"ADDw with ft VF0 adds 1.0", Op("ADDw", VuOperands(all).Fd(1).Fs(2)), fill, Lane(1, 2), FloatBits(-1.5f)},
		{"ADDx with ft VF0 copies fs", Op("ADDx", VuOperands(all).Fd(1).Fs(2)), fill, Lane(1, 1), FloatBits(3)},
		{"MULx with ft VF0 gives +0", Op("MULx", VuOperands(all).Fd(1).Fs(2)), fill, Lane(1, 3), 0},
		{"MULw with ft VF0 copies fs", Op("MULw", VuOperands(all).Fd(1).Fs(2)), fill, Lane(1, 2), FloatBits(-2.5f)},
		{"MADDz adds the product to ACC", Op("MADDz", VuOperands(all).Fd(1).Fs(2).Ft(2)),
			[fill](VuRegisters& vu) { fill(vu); SetVf(vu, 4, 0, 0, 0, 0); vu.ACC = vu.VF[2]; }, Lane(1, 3),
			FloatBits(4 + 4 * -2.5f)},
		{"MSUBi subtracts the product from ACC", Op("MSUBi", VuOperands(all).Fd(1).Fs(2)),
			[fill](VuRegisters& vu) { fill(vu); vu.ACC = vu.VF[2]; vu.VI[21].UL[0] = FloatBits(2); }, Lane(1, 1),
			FloatBits(3 - 3 * 2)},
		{"SUBq takes Q", Op("SUBq", VuOperands(all).Fd(1).Fs(2)),
			[fill](VuRegisters& vu) { fill(vu); vu.VI[22].UL[0] = FloatBits(0.5f); }, Lane(1, 0), FloatBits(1)},
		{"MAX of -0 and +0 gives +0", Op("MAX", VuOperands(all).Fd(1).Fs(3).Ft(3)),
			[fill](VuRegisters& vu) { fill(vu); vu.VF[3].UL[1] = 0x80000000; vu.VF[3].UL[0] = 0; }, Lane(1, 0), 0},
		{"MAXy of -0 and +0 gives +0", Op("MAXy", VuOperands().Dest(VU_X).Fd(1).Fs(3).Ft(3)), fill, Lane(1, 0), 0},
		{"MINIy of -0 and +0 gives -0", Op("MINIy", VuOperands().Dest(VU_X).Fd(1).Fs(3).Ft(3)),
			[fill](VuRegisters& vu) { fill(vu); vu.VF[3].UL[0] = 0; vu.VF[3].UL[1] = 0x80000000; }, Lane(1, 0),
			0x80000000},
		{"MAX of a positive NaN pattern gives it", Op("MAX", VuOperands(all).Fd(1).Fs(2).Ft(3)), plusNaN, Lane(1, 0),
			0x7FC00000},
		{"MINI of a positive NaN pattern gives the number", Op("MINI", VuOperands(all).Fd(1).Fs(2).Ft(3)), plusNaN,
			Lane(1, 0), one},
		{"MAX of a negative NaN pattern gives the number", Op("MAX", VuOperands(all).Fd(1).Fs(2).Ft(3)), minusNaN,
			Lane(1, 0), one},
		{"MINI of a negative NaN pattern gives it", Op("MINI", VuOperands(all).Fd(1).Fs(2).Ft(3)), minusNaN,
			Lane(1, 0), 0xFFC00000},
		{"MAXy into its own ft takes the broadcast field before writing it", Op("MAXy", VuOperands(all).Fd(3).Fs(2).Ft(3)),
			fill, Lane(3, 2), 0},
		{"MAXi on z and w", Op("MAXi", VuOperands().Dest(VU_Z | VU_W).Fd(1).Fs(2)),
			[fill](VuRegisters& vu) { fill(vu); vu.VI[21].UL[0] = FloatBits(0.5f); }, Lane(1, 2), FloatBits(0.5f)},
		{"MINIw with fs and ft VF0 gives VF0's fields", Op("MINIw", VuOperands(all).Fd(1)), fill, Lane(1, 3), one},
		// The I and Q forms take no ft: its bits are free and may name fd.
		{"ADDi with ft's bits naming fd writes fd", Op("ADDi", VuOperands().Dest(VU_W).Fd(1).Fs(2)) | 1u << 16,
			[fill](VuRegisters& vu) { fill(vu); vu.VI[21].UL[0] = FloatBits(0.5f); }, Lane(1, 3), FloatBits(4.5f)},
		{"MULq with ft's bits naming fd writes fd", Op("MULq", VuOperands().Dest(VU_Z).Fd(1).Fs(2)) | 1u << 16,
			[fill](VuRegisters& vu) { fill(vu); vu.VI[22].UL[0] = FloatBits(2); }, Lane(1, 2), FloatBits(-5)},
		{"MINIi with ft's bits naming fd writes fd", Op("MINIi", VuOperands().Dest(VU_Y).Fd(1).Fs(2)) | 1u << 16,
			[fill](VuRegisters& vu) { fill(vu); vu.VI[21].UL[0] = FloatBits(0.5f); }, Lane(1, 1), FloatBits(0.5f)},
		{"FTOI0 of 3.0e9 saturates", Op("FTOI0", VuOperands(all).Ft(1).Fs(2)), large, Lane(1, 0), 0x7FFFFFFF},
		{"FTOI0 of -3.0e9 saturates", Op("FTOI0", VuOperands(all).Ft(1).Fs(2)), large, Lane(1, 1), 0x80000000},
		{"FTOI0 of 2.9 truncates", Op("FTOI0", VuOperands(all).Ft(1).Fs(2)), large, Lane(1, 2), 2},
		{"FTOI0 of -2.9 truncates", Op("FTOI0", VuOperands(all).Ft(1).Fs(2)), large, Lane(1, 3), static_cast<u32>(-2)},
		{"FTOI4 scales by 16", Op("FTOI4", VuOperands().Dest(VU_Y).Ft(1).Fs(2)), fill, Lane(1, 1), 48},
		{"ITOF12 scales by 1/4096", Op("ITOF12", VuOperands().Dest(VU_X).Ft(1).Fs(2)),
			[fill](VuRegisters& vu) { fill(vu); vu.VF[2].UL[0] = static_cast<u32>(-6144); }, Lane(1, 0), FloatBits(-1.5f)},
		{"ABS clears the sign", Op("ABS", VuOperands().Dest(VU_Z).Ft(1).Fs(2)), fill, Lane(1, 2), FloatBits(2.5f)},
		{"OPMULA gives fs.y * ft.z in x", Op("OPMULA", VuOperands().Fs(2).Ft(2)), fill,
			[](VuRegisters& vu) { return vu.ACC.UL[0]; }, FloatBits(3 * -2.5f)},
		{"OPMSUB gives ACC.z - fs.x * ft.y", Op("OPMSUB", VuOperands().Fd(1).Fs(2).Ft(2)),
			[fill](VuRegisters& vu) { fill(vu); vu.ACC = vu.VF[2]; }, Lane(1, 2), FloatBits(-2.5f - 1.5f * 3)},
		{"CLIP sets +x against |w| of -2", Op("CLIP", VuOperands().Fs(2).Ft(2)),
			[fill](VuRegisters& vu) { fill(vu); SetVf(vu, 2, 3, 1, -1, -2); vu.VI[VU_REG_CLIP].UL[0] = 0; },
			[](VuRegisters& vu) { return vu.VI[VU_REG_CLIP].UL[0]; }, 0x01},
		{"CLIP sets -x and shifts the older judgements out above bit 23", Op("CLIP", VuOperands().Fs(2).Ft(2)),
			[fill](VuRegisters& vu) {
				fill(vu);
				// The limit is |-2| = 2. x = -3 lies below -2 and sets 0x02, y = 1 is within the
				// limit, and z = 2.5 lies above it and sets 0x10. This must follow fill, which
				// writes VF2 as well.
				SetVf(vu, 2, -3, 1, 2.5f, -2);
				// Shifted left by 6, the old 0x41 becomes 0x1040 while the bits of 0xFC0000 leave
				// the 24-bit field, so the whole result is 0x1040 | 0x12 = 0x1052.
				vu.VI[VU_REG_CLIP].UL[0] = 0x00FC0041;
			},
			[](VuRegisters& vu) { return vu.VI[VU_REG_CLIP].UL[0]; }, (0x00FC0041u << 6 & 0xFFFFFF) | 0x02 | 0x10},
	};
	for (const UpperCase& c : cases)
	{
		SCOPED_TRACE(c.name);
		VuRegisters& vu = svuVuRegs(1);
		// The registers must be written before the program starts; Run returns after waiting for
		// its end, so the result can be read at once.
		c.setUp(vu);
		Run(c);
		EXPECT_EQ(c.expected, c.result(vu)) << std::hex << c.result(vu);
		svuRecReset(1);
	}
}


// CLIP beside an I value writes its judgement as any other: a later block reads it.
TEST_F(SuperVuUpperTest, ClipBesideAnIValueHandsItsJudgementToALaterBlock)
{
	for (int unit = 0; unit < 2; unit++)
	{
		SCOPED_TRACE(unit);
		VuRegisters& vu = svuVuRegs(unit);
		// VF2's own w is 4, against which x = 3 would set nothing. The expected 0x01 therefore
		// also shows that the limit comes from ft's w.
		SetVf(vu, 2, 3, 1, -1, 4);
		SetVf(vu, 3, 0, 0, 0, -2);
		// Starting from zero leaves no older judgement to be shifted up beside the new one, so the
		// value read back is the new judgement alone.
		vu.VI[VU_REG_CLIP].UL[0] = 0;
		VuProgram program;
		// (3, 1, -1) against |-2|: +x.
		program.Pair(Op("CLIP", VuOperands().Fs(2).Ft(3)), FloatBits(2), VU_I_BIT);
		// These pairs put the reader well past the four cycles a flag needs to become visible.
		AppendNops(program, 4);
		// B is pair 5 and its delay slot pair 6. The offset counts from the slot, so 1 leads to
		// pair 7, the FCGET: no pair is skipped, but the branch ends the block and the flag has to
		// cross into the next one.
		program.Pair(UpperNop, Op("B", VuOperands().Imm(1))).Pair(UpperNop, VU_LOWER_NOP);
		program.Pair(UpperNop, Op("FCGET", VuOperands().Ft(4)));
		AppendEnd(program);
		RunProgram(unit, program);
		EXPECT_EQ(0x01u, vu.VI[4].UL[0]);
		EXPECT_EQ(FloatBits(2), vu.VI[21].UL[0]);
		svuRecReset(unit);
	}
}

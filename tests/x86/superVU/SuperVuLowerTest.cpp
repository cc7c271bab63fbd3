// superVU's lower instructions by hand, on the cases the unit's manual singles out: VI0 folding,
// wraps of the data memory, VU0's window on VU1's registers, VF0's constant, R's feedback
// and the flag instructions' bit rules.
#include "SuperVuTestKit.h"

#include "vu/VuMicroControl.h"

#include <cstring>
#include <functional>

namespace
{
	// The largest finite single, compared as bits: the divider gives it in place of infinity, and
	// the rows or in 0x80000000 where the result is negative.
	const u32 maxFloat = 0x7F7FFFFF;

	// DIV, SQRT and RSQRT of VF1's field fsf by VF2's field ftf.
	u32 Div(u32 fsf, u32 ftf)
	{
		// VF1 holds the dividend and VF2 the divisor, so the rows must fill both registers before
		// the program runs.
		return Op("DIV", VuOperands().Fs(1).Fsf(fsf).Ft(2).Ftf(ftf));
	}
	u32 Sqrt(u32 ftf)
	{
		// Only VF2 is read. The rows still go through Operands, whose first value then plays no
		// part.
		return Op("SQRT", VuOperands().Ft(2).Ftf(ftf));
	}
	u32 Rsqrt(u32 fsf, u32 ftf)
	{
		// The rows expect the root of the magnitude: 3 / sqrt(-9) raises invalid for the sign
		// alone. A zero under the root raises invalid with a zero dividend and divide with any
		// other.
		return Op("RSQRT", VuOperands().Fs(1).Fsf(fsf).Ft(2).Ftf(ftf));
	}
	// VF1 = s and VF2 = t in every field, the status word given.
	std::function<void(VuRegisters&)> Operands(float s, float t, u32 status)
	{
		// The values are captured by copy, because the returned function is called from the
		// table's loop long after these parameters are gone.
		return [=](VuRegisters& vu) {
			// With all four fields equal, the fields a row selects don't affect its result. Field
			// selection is left to the row that divides z by w.
			for (int i = 0; i < 4; i++)
			{
				vu.VF[1].F[i] = s;
				vu.VF[2].F[i] = t;
			}
			// The starting status shows which bits an instruction clears and which it keeps. SQRT
			// of 9 starts from 0x30 and must end at 0. DIV 0 / 0 starts from 0xFFF and must lose
			// only the divide flag, bit 5, which gives 0xFDF.
			vu.VI[VU_REG_STATUS].UL[0] = status;
		};
	}
	// Fills VF1 for the EFU rows, one value per field, so that a field wrongly taken in shows.
	// ESADD of (1, 2, 3, 4) must give 1 + 4 + 9 = 14, where counting w too would give 30; ESUM
	// does add w and gives 10.
	std::function<void(VuRegisters&)> Vector(float x, float y, float z, float w)
	{
		return [=](VuRegisters& vu) {
			const float v[4] = {x, y, z, w};
			std::memcpy(vu.VF[1].F, v, sizeof(v));
			// P starts as a pattern no row expects, so an instruction that never writes P can't
			// pass, not even in the rows that expect 0.
			vu.VI[VU_REG_P].UL[0] = 0xDEADBEEF;
		};
	}
	// Returns raw bits, which keeps +0 and -0 apart. The rows that read Q put WAITQ after the
	// divide, since the quotient arrives only after the divider's latency.
	u32 Q(VuRegisters& vu)
	{
		return vu.VI[VU_REG_Q].UL[0];
	}
	u32 P(VuRegisters& vu)
	{
		return vu.VI[VU_REG_P].UL[0];
	}
	// The flags come in pairs, a current bit and its sticky bit six places higher: invalid is bit
	// 4 with bit 10, hence 0x410, and divide is bit 5 with bit 11, hence 0x820.
	u32 Status(VuRegisters& vu)
	{
		return vu.VI[VU_REG_STATUS].UL[0] & 0xFFF;
	}

	// One row of the table. All checks are made on a single 32-bit word, so a row that must look
	// at two words folds them into one.
	struct LowerCase
	{
		const char* name;
		int unit;
		std::vector<u32> lowers;
		// Called on the unit's live registers just before the program runs. It may also write the
		// data memory or, for VU0's window, VU1's registers.
		std::function<void(VuRegisters&)> setUp;
		// Must only read: when a row fails it is called a second time to print the value.
		std::function<u32(VuRegisters&)> result;
		u32 expected;
	};

	class SuperVuLowerTest : public SuperVuTest
	{
	protected:
		// The lowers in pairs of their own, then an end; run as the EE starts a program.
		static void Run(const LowerCase& c)
		{
			// Uses only the row's unit and lowers. The caller sets the registers up and reads the
			// result, which lets the x87 test pass null functions.
			VuProgram program;
			for (u32 lower : c.lowers)
				program.Pair(UpperNop, lower);
			AppendEnd(program);
			RunProgram(c.unit, program);
		}
	};
}

TEST_F(SuperVuLowerTest, LowerInstructionsGiveTheUnitsResults)
{
	const u32 one = FloatBits(1.0f);
	// Some expected values, worked out. ISUB: 3 - 5 = -2, kept in 16 bits as 0xFFFE. IADD: 0xFFFF
	// + 2 = 0x10001, kept as 1. RNEXT: mantissa 0x10 shifts to 0x20, and bit 4 XOR bit 22 = 1
	// enters at bit 0, giving 0x21. FSSET: bits 0-5 of 0xFFF stay as 0x3F and the immediate brings
	// 0xA80, together 0xABF. ILW: 0x427 is 0x400 + 32 + 7, the window's quadword for VI7.
	const std::vector<LowerCase> cases = {
		{"IADD with id 0 writes nothing", 1, {Op("IADD", VuOperands().Fd(0).Fs(1).Ft(2))},
			[](VuRegisters& vu) { vu.VI[1].UL[0] = 5; vu.VI[2].UL[0] = 6; }, [](VuRegisters& vu) { return vu.VI[0].UL[0]; }, 0},
		{"IADD of VI0 and VI0 writes 0", 1, {Op("IADD", VuOperands().Fd(3).Fs(0).Ft(0))},
			[](VuRegisters& vu) { vu.VI[3].UL[0] = 0x1234; }, [](VuRegisters& vu) { return vu.VI[3].UL[0]; }, 0},
		{"IADDI -1 from VI0", 0, {Op("IADDI", VuOperands().Ft(4).Fs(0).Imm(-1))}, [](VuRegisters&) {},
			[](VuRegisters& vu) { return vu.VI[4].UL[0]; }, 0xFFFF},
		{"ISUB with id = it", 1, {Op("ISUB", VuOperands().Fd(2).Fs(1).Ft(2))},
			[](VuRegisters& vu) { vu.VI[1].UL[0] = 3; vu.VI[2].UL[0] = 5; }, [](VuRegisters& vu) { return vu.VI[2].UL[0]; },
			0xFFFE},
		{"IADD wraps at 16 bits", 0, {Op("IADD", VuOperands().Fd(1).Fs(1).Ft(2))},
			[](VuRegisters& vu) { vu.VI[1].UL[0] = 0xFFFF; vu.VI[2].UL[0] = 2; }, [](VuRegisters& vu) { return vu.VI[1].UL[0]; }, 1},
		{"LQ on VU1 at 1023 + 1 wraps to quadword 0", 1, {Op("LQ", VuOperands().Dest(8).Ft(5).Fs(1).Imm(1))},
			[](VuRegisters& vu) { vu.VI[1].UL[0] = 1023; reinterpret_cast<u32*>(vu.dataMem)[0] = 0x40400000; },
			[](VuRegisters& vu) { return vu.VF[5].UL[0]; }, 0x40400000},
		{"LQ on VU0 at 0x400 + 3 reads VU1's VF3", 0, {Op("LQ", VuOperands().Dest(1).Ft(5).Fs(1).Imm(3))},
			[](VuRegisters& vu) { vu.VI[1].UL[0] = 0x400; vu1Regs.VF[3].UL[3] = 0x12345678; },
			[](VuRegisters& vu) { return vu.VF[5].UL[3]; }, 0x12345678},
		{"ILW on VU0 at 0x400 + 32 + 7 reads VU1's VI7", 0, {Op("ILW", VuOperands().Dest(8).Ft(2).Fs(1))},
			[](VuRegisters& vu) { vu.VI[1].UL[0] = 0x427; vu1Regs.VI[7].UL[0] = 0x4321; }, [](VuRegisters& vu) { return vu.VI[2].UL[0]; }, 0x4321},
		{"LQI with ft 0 still increments", 1, {Op("LQI", VuOperands().Dest(15).Ft(0).Fs(2))},
			[](VuRegisters& vu) { vu.VI[2].UL[0] = 7; }, [](VuRegisters& vu) { return vu.VI[2].UL[0]; }, 8},
		{"LQD decrements before it loads", 1, {Op("LQD", VuOperands().Dest(2).Ft(6).Fs(2))},
			[](VuRegisters& vu) { vu.VI[2].UL[0] = 5; reinterpret_cast<u32*>(vu.dataMem)[4 * 4 + 2] = 0xCAFE; },
			[](VuRegisters& vu) { return vu.VF[6].UL[2]; }, 0xCAFE},
		{"SQ of VF0 writes its constant", 1, {Op("SQ", VuOperands().Dest(15).Fs(0).Ft(0).Imm(9))},
			[](VuRegisters& vu) { reinterpret_cast<u32*>(vu.dataMem)[9 * 4 + 3] = 0; },
			[](VuRegisters& vu) { return reinterpret_cast<u32*>(vu.dataMem)[9 * 4 + 3]; }, one},
		{"SQD.y stores only y", 1, {Op("SQD", VuOperands().Dest(4).Fs(3).Ft(1))},
			[](VuRegisters& vu) {
				// SQD decrements first, so a base of 3 stores to quadword 2, the one the row reads
				// back.
				vu.VI[1].UL[0] = 3;
				vu.VF[3].UL[1] = 0x11111111;
				// Differs from both y and the marker in memory: if x were stored as well, the XOR
				// of the two words would be 0x33333333 and not 0x11111188.
				vu.VF[3].UL[0] = 0x22222222;
				// The marker that must survive in the x word, which the mask leaves out.
				reinterpret_cast<u32*>(vu.dataMem)[2 * 4 + 0] = 0x99;
			},
			[](VuRegisters& vu) { return reinterpret_cast<u32*>(vu.dataMem)[2 * 4 + 0] ^ reinterpret_cast<u32*>(vu.dataMem)[2 * 4 + 1]; },
			0x99 ^ 0x11111111},
		{"MTIR of 1.5 writes its low 16 bits", 1, {Op("MTIR", VuOperands().Ft(3).Fs(4).Fsf(1))},
			[](VuRegisters& vu) { vu.VF[4].F[1] = 1.5f; }, [](VuRegisters& vu) { return vu.VI[3].UL[0]; }, 0},
		{"MFIR sign-extends", 1, {Op("MFIR", VuOperands().Dest(2).Ft(7).Fs(1))},
			[](VuRegisters& vu) { vu.VI[1].UL[0] = 0x8001; }, [](VuRegisters& vu) { return vu.VF[7].UL[2]; }, 0xFFFF8001},
		{"MR32 rotates", 0, {Op("MR32", VuOperands().Dest(1).Ft(7).Fs(8))},
			[](VuRegisters& vu) { vu.VF[8].UL[0] = 0xAA; }, [](VuRegisters& vu) { return vu.VF[7].UL[3]; }, 0xAA},
		{"RNEXT from mantissa 1 gives 2", 1, {Op("RNEXT", VuOperands().Dest(8).Ft(1))},
			[](VuRegisters& vu) { vu.VI[VU_REG_R].UL[0] = 0x3F800001; }, [](VuRegisters& vu) { return vu.VI[VU_REG_R].UL[0]; },
			0x3F800002},
		{"RNEXT feeds bits 4 and 22 back into bit 0", 1, {Op("RNEXT", VuOperands().Dest(8).Ft(1))},
			[](VuRegisters& vu) { vu.VI[VU_REG_R].UL[0] = 0x3F800010; }, [](VuRegisters& vu) { return vu.VI[VU_REG_R].UL[0]; },
			0x3F800021},
		{"RINIT keeps the mantissa", 1, {Op("RINIT", VuOperands().Fs(2).Fsf(3))},
			[](VuRegisters& vu) { vu.VF[2].UL[3] = 0xC0ABCDEF; }, [](VuRegisters& vu) { return vu.VI[VU_REG_R].UL[0]; },
			0x3FABCDEF},
		{"FCOR with imm24 0xFFFFFF is 1 whatever the clip", 1, {Op("FCOR", VuOperands().Imm(0xFFFFFF))},
			[](VuRegisters& vu) { vu.VI[VU_REG_CLIP].UL[0] = 0; }, [](VuRegisters& vu) { return vu.VI[1].UL[0]; }, 1},
		{"FCOR misses one bit", 1, {Op("FCOR", VuOperands().Imm(0xFFFFFE))},
			[](VuRegisters& vu) { vu.VI[VU_REG_CLIP].UL[0] = 0; }, [](VuRegisters& vu) { return vu.VI[1].UL[0]; }, 0},
		{"FSSET keeps bits 0-5 and takes the sticky bits", 1, {Op("FSSET", VuOperands().Imm(0xA80))},
			[](VuRegisters& vu) { vu.VI[VU_REG_STATUS].UL[0] = 0xFFF; }, [](VuRegisters& vu) { return vu.VI[VU_REG_STATUS].UL[0]; },
			0xABF},
		{"FCGET takes 12 bits", 0, {Op("FCGET", VuOperands().Ft(5))},
			[](VuRegisters& vu) { vu.VI[VU_REG_CLIP].UL[0] = 0xABCDEF; }, [](VuRegisters& vu) { return vu.VI[5].UL[0]; }, 0xDEF},
		{"FMEQ with is 0 tests the MAC for 0", 0, {Op("FMEQ", VuOperands().Ft(5).Fs(0))},
			[](VuRegisters& vu) { vu.VI[VU_REG_MAC].UL[0] = 0; }, [](VuRegisters& vu) { return vu.VI[5].UL[0]; }, 1},
		// The divider: Q after WAITQ, the invalid and divide flags with their sticky bits.
		{"DIV 3 / 2", 1, {Div(VU_FX, VU_FY), Op("WAITQ")}, Operands(3.0f, 2.0f, 0), Q, FloatBits(1.5f)},
		{"DIV 3 / 2 leaves the flags clear", 1, {Div(VU_FX, VU_FY), Op("WAITQ")}, Operands(3.0f, 2.0f, 0), Status, 0},
		{"DIV 0 / 0 is +FLT_MAX", 1, {Div(VU_FX, VU_FY), Op("WAITQ")}, Operands(0.0f, 0.0f, 0), Q, maxFloat},
		{"DIV 0 / 0 sets invalid", 1, {Div(VU_FX, VU_FY), Op("WAITQ")}, Operands(0.0f, 0.0f, 0), Status, 0x410},
		{"DIV -0 / 0 takes the XOR of the signs", 1, {Div(VU_FX, VU_FY), Op("WAITQ")}, Operands(-0.0f, 0.0f, 0), Q,
			0x80000000 | maxFloat},
		{"DIV 1 / 0 sets divide", 1, {Div(VU_FX, VU_FY), Op("WAITQ")}, Operands(1.0f, 0.0f, 0), Status, 0x820},
		{"DIV -1 / +0 is -FLT_MAX", 1, {Div(VU_FX, VU_FY), Op("WAITQ")}, Operands(-1.0f, 0.0f, 0), Q, 0x80000000 | maxFloat},
		{"DIV 1 / -0 is -FLT_MAX", 1, {Div(VU_FX, VU_FY), Op("WAITQ")}, Operands(1.0f, -0.0f, 0), Q, 0x80000000 | maxFloat},
		{"DIV keeps the other sticky bits", 1, {Div(VU_FX, VU_FY), Op("WAITQ")}, Operands(0.0f, 0.0f, 0xFFF), Status, 0xFFF & ~0x020u},
		{"DIV of z by w", 0, {Div(VU_FZ, VU_FW), Op("WAITQ")},
			[](VuRegisters& vu) {
				// Every field differs within its register, and only z over w, 9 / 2, gives 4.5, so
				// a wrong field on either side shows.
				const float s[4] = {1, 2, 9, 4}, t[4] = {8, 3, 5, 2};
				std::memcpy(vu.VF[1].F, s, sizeof(s));
				std::memcpy(vu.VF[2].F, t, sizeof(t));
			},
			Q, FloatBits(4.5f)},
		{"SQRT of -4 is 2", 1, {Sqrt(VU_FY), Op("WAITQ")}, Operands(0.0f, -4.0f, 0), Q, FloatBits(2.0f)},
		{"SQRT of -4 sets invalid", 1, {Sqrt(VU_FY), Op("WAITQ")}, Operands(0.0f, -4.0f, 0), Status, 0x410},
		{"SQRT of -0 sets invalid", 1, {Sqrt(VU_FY), Op("WAITQ")}, Operands(0.0f, -0.0f, 0), Status, 0x410},
		{"SQRT of 9 leaves the flags clear", 1, {Sqrt(VU_FY), Op("WAITQ")}, Operands(0.0f, 9.0f, 0x30), Status, 0},
		{"RSQRT 8 / sqrt(4)", 1, {Rsqrt(VU_FX, VU_FY), Op("WAITQ")}, Operands(8.0f, 4.0f, 0), Q, FloatBits(4.0f)},
		{"RSQRT 0 / sqrt(0) sets invalid", 1, {Rsqrt(VU_FX, VU_FY), Op("WAITQ")}, Operands(0.0f, 0.0f, 0), Status, 0x410},
		{"RSQRT -2 / sqrt(0) sets divide", 1, {Rsqrt(VU_FX, VU_FY), Op("WAITQ")}, Operands(-2.0f, 0.0f, 0), Status, 0x820},
		{"RSQRT -2 / sqrt(-0) takes fs's sign", 1, {Rsqrt(VU_FX, VU_FY), Op("WAITQ")}, Operands(-2.0f, -0.0f, 0), Q,
			0x80000000 | maxFloat},
		{"RSQRT 3 / sqrt(-9) sets invalid", 1, {Rsqrt(VU_FX, VU_FY), Op("WAITQ")}, Operands(3.0f, -9.0f, 0), Status, 0x410},
		// The EFU: P after WAITP.
		{"ESADD of (1, 2, 3, 4)", 1, {Op("ESADD", VuOperands().Fs(1)), Op("WAITP")}, Vector(1, 2, 3, 4), P, FloatBits(14.0f)},
		{"ERSADD of (2, 0, 0, 9)", 1, {Op("ERSADD", VuOperands().Fs(1)), Op("WAITP")}, Vector(2, 0, 0, 9), P, FloatBits(0.25f)},
		{"ELENG of (3, 0, 4, 9)", 1, {Op("ELENG", VuOperands().Fs(1)), Op("WAITP")}, Vector(3, 0, 4, 9), P, FloatBits(5.0f)},
		{"ERLENG of (0, 2, 0, 9)", 1, {Op("ERLENG", VuOperands().Fs(1)), Op("WAITP")}, Vector(0, 2, 0, 9), P, FloatBits(0.5f)},
		{"ESUM of (1, 2, 3, 4)", 1, {Op("ESUM", VuOperands().Fs(1)), Op("WAITP")}, Vector(1, 2, 3, 4), P, FloatBits(10.0f)},
		{"ERCPR of z 4", 1, {Op("ERCPR", VuOperands().Fs(1).Fsf(VU_FZ)), Op("WAITP")}, Vector(1, 2, 4, 8), P, FloatBits(0.25f)},
		{"ESQRT of w -9", 1, {Op("ESQRT", VuOperands().Fs(1).Fsf(VU_FW)), Op("WAITP")}, Vector(1, 2, 4, -9), P, FloatBits(3.0f)},
		{"ERSQRT of y 16", 1, {Op("ERSQRT", VuOperands().Fs(1).Fsf(VU_FY)), Op("WAITP")}, Vector(1, 16, 4, 8), P, FloatBits(0.25f)},
		{"ESIN of 0", 1, {Op("ESIN", VuOperands().Fs(1).Fsf(VU_FY)), Op("WAITP")}, Vector(1, 0, 4, 8), P, 0},
		{"EATAN of 1 is pi / 4", 1, {Op("EATAN", VuOperands().Fs(1).Fsf(VU_FZ)), Op("WAITP")}, Vector(5, 2, 1, 8), P, 0x3F490FDB},
		{"EATAN of 0 is 0", 1, {Op("EATAN", VuOperands().Fs(1).Fsf(VU_FX)), Op("WAITP")}, Vector(0, 2, 1, 8), P, 0},
		{"EATANxy of y 1 over x 1", 1, {Op("EATANxy", VuOperands().Fs(1)), Op("WAITP")}, Vector(1, 1, 7, 8), P, 0x3F490FDB},
		{"EATANxz of z -1 over x 1", 1, {Op("EATANxz", VuOperands().Fs(1)), Op("WAITP")}, Vector(1, 7, -1, 8), P, 0xBF490FDB},
		{"EATANxy with x 0 is 0, not pi / 2", 1, {Op("EATANxy", VuOperands().Fs(1)), Op("WAITP")}, Vector(0, 1, 7, 8), P, 0},
		{"EATANxz with x -0 and z -1 is 0", 1, {Op("EATANxz", VuOperands().Fs(1)), Op("WAITP")}, Vector(-0.0f, 7, -1, 8), P, 0},
		{"EATANxy with x -0 and y 0 is 0, not pi", 1, {Op("EATANxy", VuOperands().Fs(1)), Op("WAITP")}, Vector(-0.0f, 0, 7, 8), P,
			0},
		{"EEXP of 0 is 1", 1, {Op("EEXP", VuOperands().Fs(1).Fsf(VU_FW)), Op("WAITP")}, Vector(1, 7, -1, 0), P, one},
		{"EEXP of 1 is e^-1", 1, {Op("EEXP", VuOperands().Fs(1).Fsf(VU_FX)), Op("WAITP")}, Vector(1, 7, -1, 0), P, 0x3EBC5AB2},
		{"EEXP of -2 is e^2", 1, {Op("EEXP", VuOperands().Fs(1).Fsf(VU_FZ)), Op("WAITP")}, Vector(1, 7, -2, 0), P, 0x40EC7326},
	};
	for (const LowerCase& c : cases)
	{
		SCOPED_TRACE(c.name);
		VuRegisters& vu = svuVuRegs(c.unit);
		// The loop itself restores no registers between rows, so a new row should set the inputs
		// it depends on here.
		c.setUp(vu);
		Run(c);
		// Compared as integers, with no tolerance: a result one unit off in the last place fails,
		// as does a zero of the wrong sign.
		EXPECT_EQ(c.expected, c.result(vu)) << std::hex << c.result(vu);
		// Comes after the result is read, and resets only the unit this row ran on.
		svuRecReset(c.unit);
	}
}

// The x87 forms leave the stack as they found it: eight EEXPs in a run would overflow it else.
TEST_F(SuperVuLowerTest, EexpLeavesTheX87StackEmpty)
{
	std::vector<u32> lowers;
	// The x87 stack has eight registers. If each EEXP left one value behind, eight would fill it
	// and the ninth would overflow.
	for (int i = 0; i < 9; i++)
		lowers.push_back(Op("EEXP", VuOperands().Fs(1).Fsf(VU_FX)));
	// Holds the program until the last EEXP has delivered P, which is checked below.
	lowers.push_back(Op("WAITP"));
	// EEXP gives e to the power -x, so 0 must give exactly 1.0, 0x3F800000.
	vu1Regs.VF[1].F[0] = 0.0f;
	// The null functions are never called: Run doesn't use them, and this test sets its register
	// and checks P itself.
	Run({"EEXP of 0, nine times", 1, lowers, nullptr, nullptr, 0});
	struct
	{
		// Mirrors the 28 bytes that fnstenv stores: control, status and tag words, each in the low
		// half of a 32-bit slot, then 16 bytes of instruction and operand pointers. A smaller
		// structure would be written past its end.
		u16 control, pad0, status, pad1, tags, pad2;
		u32 rest[4];
	} env;
	asm volatile("fnstenv %0" : "=m"(env));
	// fnstenv masks every x87 exception once it has stored the environment, so the saved control
	// word is loaded back for the code that follows.
	asm volatile("fldcw %0" : : "m"(env.control));
	// Two tag bits per register, 11 meaning empty. A single 1.0 left in the first register pushed
	// would read 0x3FFF.
	EXPECT_EQ(0xFFFFu, env.tags) << "every x87 register empty";
	EXPECT_EQ(0x3F800000u, vu1Regs.VI[VU_REG_P].UL[0]);
}

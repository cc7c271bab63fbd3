// The micro-mode upper instructions besides the FMAC arithmetic, and the shared float routines:
// the operand clamp, MAX/MINI ordering, ITOF/FTOI, ABS, CLIP, OPMULA and the unassigned entries.
#include "VuFloatFixture.h"
#include "VuMacroHandlers.h"
#include "ee/R5900.h"
#include "vu/VuFloat.h"

namespace
{

const u32 One = 0x3f800000, Two = 0x40000000, MaxFinite = 0x7f7fffff;
const u32 PlusInf = 0x7f800000, MinusInf = 0xff800000, PlusNan = 0x7fc00001, MinusNan = 0xffc00000;

TEST(VuFloatTest, ClampMakesZerosOfDenormalsAndLargestValuesOfInfinities)
{
	// 0x007fffff is the largest denormal and 0x00800000 the smallest normal value, so the two rows
	// pin the exact boundary of the flush to zero. Infinities and NaNs become the largest finite
	// value, and the sign bit survives in every row.
	const struct
	{
		u32 in, out;
	} cases[] = {
		{0x00000000, 0x00000000}, {0x80000000, 0x80000000}, {0x00000001, 0x00000000}, {0x80000001, 0x80000000},
		{0x007fffff, 0x00000000}, {0x00800000, 0x00800000}, {PlusInf, MaxFinite}, {MinusInf, 0xff7fffff},
		{PlusNan, MaxFinite}, {MinusNan, 0xff7fffff}, {MaxFinite, MaxFinite}, {One, One},
	};
	for (const auto& c : cases)
		EXPECT_EQ(vuClampFloat(c.in), c.out) << std::hex << c.in;
}

TEST(VuFloatTest, MaxAndMinOrderPatternsAsSignMagnitude)
{
	const u32 MinusOne = 0xbf800000, MinusTwo = 0xc0000000;
	// The order is by sign, then by magnitude bits, so -0 is below +0 and a NaN lies beyond the
	// infinity of its own sign: 0x7fc00001 beats 0x7f800000 as the maximum, while 0xffc00000 is
	// the minimum against 0xff800000. A host float compare would treat the zeros as equal and the
	// NaNs as unordered. The last row shows that denormals are not flushed here.
	const struct
	{
		u32 a, b, max, min;
	} cases[] = {
		{0x80000000, 0x00000000, 0x00000000, 0x80000000},
		{0x00000000, 0x80000000, 0x00000000, 0x80000000},
		{MinusOne, MinusTwo, MinusOne, MinusTwo},
		{PlusNan, PlusInf, PlusNan, PlusInf},
		{MinusNan, MinusInf, MinusInf, MinusNan},
		{PlusInf, MinusNan, PlusInf, MinusNan},
		{One, 0x00000001, One, 0x00000001},
	};
	for (const auto& c : cases)
	{
		EXPECT_EQ(vuFloatMax(c.a, c.b), c.max) << std::hex << c.a << " " << c.b;
		EXPECT_EQ(vuFloatMin(c.a, c.b), c.min) << std::hex << c.a << " " << c.b;
	}
}

class VuUpperTest : public VuMxcsrTest
{
};

// MAX and MINI copy raw patterns, change no flag, and do nothing with fd 0.
TEST_P(VuUpperTest, MaxAndMiniCopyPatternsBitForBit)
{
	for (int unit = 0; unit < 2; ++unit)
	{
		VuRegisters& regs = unitRegs(unit);
		// Each lane pairs values that only the raw-pattern order separates: NaN with infinity in x
		// and z, the two zeros in y, and a denormal with -0 in w.
		setVector(regs.VF[1], PlusNan, 0x00000000, MinusNan, 0x00000001);
		setVector(regs.VF[2], PlusInf, 0x80000000, MinusInf, 0x80000000);
		// Marker values; the checks at the end of the loop need them back after all five
		// instructions.
		regs.pendingMac = 0x1234;
		regs.pendingStatus = 0x567;
		runUpper(unit, "MAX", VuOperands().Dest(VU_XYZW).Ft(2).Fs(1).Fd(3));
		EXPECT_EQ(regs.VF[3].UL[0], PlusNan);
		EXPECT_EQ(regs.VF[3].UL[1], 0x00000000u);
		EXPECT_EQ(regs.VF[3].UL[2], MinusInf);
		EXPECT_EQ(regs.VF[3].UL[3], 0x00000001u);
		runUpper(unit, "MINI", VuOperands().Dest(VU_XYZW).Ft(2).Fs(1).Fd(4));
		EXPECT_EQ(regs.VF[4].UL[0], PlusInf);
		EXPECT_EQ(regs.VF[4].UL[1], 0x80000000u);
		EXPECT_EQ(regs.VF[4].UL[2], MinusNan);
		EXPECT_EQ(regs.VF[4].UL[3], 0x80000000u);
		// The broadcast lane is read before fd = ft overwrites it; I is read raw.
		setVector(regs.VF[5], Two, 0x80000000, 0, 0);
		// VF5.x, 2.0, is compared with every lane of VF1. Lane y must give +0: comparing lane by
		// lane would have picked the -0 held in VF5.y.
		runUpper(unit, "MINIx", VuOperands().Dest(VU_XYZW).Ft(5).Fs(1).Fd(5));
		EXPECT_EQ(regs.VF[5].UL[0], Two);
		EXPECT_EQ(regs.VF[5].UL[1], 0x00000000u);
		EXPECT_EQ(regs.VF[5].UL[2], MinusNan);
		EXPECT_EQ(regs.VF[5].UL[3], 0x00000001u);
		regs.VI[21].UL[0] = PlusInf;
		runUpper(unit, "MAXi", VuOperands().Dest(VU_X | VU_W).Fs(1).Fd(6));
		EXPECT_EQ(regs.VF[6].UL[0], PlusNan);
		EXPECT_EQ(regs.VF[6].UL[1], 0u);
		EXPECT_EQ(regs.VF[6].UL[3], PlusInf);
		runUpper(unit, "MAX", VuOperands().Dest(VU_XYZW).Ft(2).Fs(1).Fd(0));
		EXPECT_EQ(regs.VF[0].UL[0], 0u);
		EXPECT_EQ(regs.VF[0].UL[3], One);
		EXPECT_EQ(regs.pendingMac, 0x1234u);
		EXPECT_EQ(regs.pendingStatus, 0x567u);
	}
}

TEST_P(VuUpperTest, ItofAndFtoiConvertWithTheirScales)
{
	// The number in the mnemonic is the count of fraction bits: ITOF4 turns 0x18 into 24 / 16 =
	// 1.5, and FTOI4 turns 1.03125 into 16.5, then 16. FTOI gives 0x80000000 for anything out of
	// range, even when the input is positive; the largest float below 2^31 still converts, to
	// 0x7fffff80.
	const struct
	{
		const char* mnemonic;
		u32 in, out;
	} cases[] = {
		{"ITOF0", 0x7fffffff, 0x4f000000},  // 2147483648.0: rounded to nearest, not chopped
		{"ITOF0", 0x80000000, 0xcf000000},
		{"ITOF0", 0xfffffffd, 0xc0400000},
		{"ITOF0", 0x01000001, 0x4b800000},  // 16777217 ties to even
		{"ITOF4", 0x00000018, 0x3fc00000},
		{"ITOF12", 0x00000800, 0x3f000000},
		{"ITOF15", 0x00008000, 0x3f800000},
		{"ITOF15", 0x00000001, 0x38000000},
		{"FTOI0", 0xbf000000, 0x00000000},  // -0.5 truncates to 0
		{"FTOI0", 0xc0600000, 0xfffffffd},  // -3.5 to -3
		{"FTOI4", 0x3f840000, 0x00000010},  // 1.03125 * 16
		{"FTOI12", 0x3f800000, 0x00001000},
		{"FTOI15", 0xbf800000, 0xffff8000},
		{"FTOI0", 0x4f000000, 0x80000000},  // 2147483648.0 is out of range
		{"FTOI0", 0xcf000000, 0x80000000},  // -2147483648.0 is in range
		{"FTOI0", 0x4effffff, 0x7fffff80},
		{"FTOI0", MaxFinite, 0x80000000},
		{"FTOI15", 0x47000000, 0x40000000},  // 32768 * 32768
		{"FTOI15", 0x47800000, 0x80000000},  // 65536 * 32768 is out of range
		{"FTOI0", PlusInf, 0x80000000},
		{"FTOI0", MinusNan, 0x80000000},
		{"FTOI0", 0x00000001, 0x00000000},
	};
	for (int unit = 0; unit < 2; ++unit)
		for (const auto& c : cases)
		{
			VuRegisters& regs = unitRegs(unit);
			// Lane z is left out of dest and holds a different source value, so VF2.z must keep
			// its 3.
			setVector(regs.VF[1], c.in, c.in, 7, c.in);
			setVector(regs.VF[2], 1, 2, 3, 4);
			runUpper(unit, c.mnemonic, VuOperands().Dest(VU_X | VU_Y | VU_W).Ft(2).Fs(1));
			EXPECT_EQ(regs.VF[2].UL[0], c.out) << c.mnemonic << " " << std::hex << c.in;
			EXPECT_EQ(regs.VF[2].UL[1], c.out);
			EXPECT_EQ(regs.VF[2].UL[2], 3u);
			EXPECT_EQ(regs.VF[2].UL[3], c.out);
			// ft 0: nothing happens.
			runUpper(unit, c.mnemonic, VuOperands().Dest(VU_XYZW).Ft(0).Fs(1));
			EXPECT_EQ(regs.VF[0].UL[0], 0u);
			EXPECT_EQ(regs.VF[0].UL[3], One);
		}
}

TEST_P(VuUpperTest, AbsClampsAndClearsTheSign)
{
	// Modes 0 and 1 run the micro instruction on VU0 and VU1; mode 2 runs the macro form, which
	// works on VU0, so unitRegs gets 1 for mode 1 only.
	for (int mode = 0; mode < 3; ++mode)
	{
		VuRegisters& regs = unitRegs(mode == 1);
		// Lane w is outside dest, so the NaN there must not reach VF2.w, which keeps its 9.
		setVector(regs.VF[1], MinusInf, 0x80000001, 0xc0000000, PlusNan);
		setVector(regs.VF[2], 9, 9, 9, 9);
		regs.pendingMac = 0x1234;
		regs.VI[16].UL[0] = 0x55;
		const u32 word = vuEncode("ABS", VuOperands().Dest(VU_X | VU_Y | VU_Z).Ft(2).Fs(1));
		if (mode < 2)
			runUpper(mode, word);
		else
		{
			// The macro handler takes its word from the EE's code register and must copy it to
			// vu0Regs.code, as the check after the call shows.
			eeRegs.code = macroWordOf(word);
			Cop2Interp::VABS();
			EXPECT_EQ(vu0Regs.code, eeRegs.code);
		}
		EXPECT_EQ(regs.VF[2].UL[0], MaxFinite);
		EXPECT_EQ(regs.VF[2].UL[1], 0u);
		EXPECT_EQ(regs.VF[2].UL[2], Two);
		EXPECT_EQ(regs.VF[2].UL[3], 9u);
		EXPECT_EQ(regs.pendingMac, 0x1234u);
		EXPECT_EQ(regs.VI[16].UL[0], 0x55u);
		// ft 0 changes nothing.
		const u32 toZero = vuEncode("ABS", VuOperands().Dest(VU_XYZW).Ft(0).Fs(1));
		if (mode < 2)
			runUpper(mode, toZero);
		else
		{
			eeRegs.code = macroWordOf(toZero);
			Cop2Interp::VABS();
		}
		EXPECT_EQ(regs.VF[0].UL[0], 0u);
		EXPECT_EQ(regs.VF[0].UL[3], One);
	}
}

TEST_P(VuUpperTest, ClipShiftsInAJudgementAndWritesVi18AtOnce)
{
	const u32 MinusTwo = 0xc0000000;
	// The judgement is six bits, and 0x19 is 0x01 for x > |w|, 0x08 for y < -|w| and 0x10 for z >
	// |w|. Operands are clamped before comparing, so infinity against a NaN in w is a tie at the
	// largest finite value.
	const struct
	{
		u32 x, y, z, w;
		u32 judgement;
	} cases[] = {
		{Two, 0xc0400000, 0x3f000000, MinusTwo, 0x08},      // only y < -2
		{0x40400000, 0xc0400000, 0x40400000, Two, 0x19},    // x > 2, y < -2, z > 2
		{Two, MinusTwo, Two, Two, 0x00},                    // equal to |w| sets nothing
		{PlusInf, MinusInf, 0x80000000, PlusNan, 0x00},     // clamped: max is not above max
		{PlusInf, MinusInf, 0x00000001, One, 0x09},  // x > 1, y < -1
		{0x00000001, 0x80000001, One, 0x80000000, 0x10},    // w = 0: the denormals are zeros
	};
	for (int unit = 0; unit < 2; ++unit)
		for (const auto& c : cases)
		{
			VuRegisters& regs = unitRegs(unit);
			// Wider than 24 bits on purpose: shifted by 6 and masked it leaves 0xf37bc0, so the
			// first row must end as 0xf37bc8 with no higher bits left.
			regs.pendingClip = 0xfabcdef;
			regs.pendingMac = 0x1234;
			setVector(regs.VF[1], c.x, c.y, c.z, 0);
			setVector(regs.VF[2], 0, 0, 0, c.w);
			runUpper(unit, "CLIP", VuOperands().Ft(2).Fs(1));
			const u32 expected = ((0xfabcdefu << 6) | c.judgement) & 0xffffff;
			EXPECT_EQ(regs.pendingClip, expected) << std::hex << c.x << " " << c.y << " " << c.z;
			EXPECT_EQ(regs.VI[18].UL[0], expected);
			EXPECT_EQ(regs.pendingMac, 0x1234u);
		}
}

// OPMULA and OPMSUB compute x, y, z whatever the dest bits; the w MAC bits stay and count in the
// status.
TEST_P(VuUpperTest, OuterProductKeepsTheWFlags)
{
	for (int unit = 0; unit < 2; ++unit)
	{
		VuRegisters& regs = unitRegs(unit);
		// Each lane multiplies the other two crosswise: x is fs.y * ft.z = 3 * 7, y is fs.z * ft.x
		// = 4 * 5, z is fs.x * ft.y = 2 * 6. The 100s in w would show up if that lane were
		// computed.
		setVector(regs.VF[1], bitsOf(2), bitsOf(3), bitsOf(4), bitsOf(100));
		setVector(regs.VF[2], bitsOf(5), bitsOf(6), bitsOf(7), bitsOf(100));
		setVector(regs.ACC, 0, 0, 0, 0x12345678);
		// All MAC bits start set; the nonzero, ordinary products clear x, y and z in each group of
		// four and leave 0x1111, whose w bits give the status 0x00f.
		regs.pendingMac = 0xffff;
		regs.pendingStatus = 0;
		runUpper(unit, "OPMULA", VuOperands().Ft(2).Fs(1));
		EXPECT_EQ(regs.ACC.UL[0], bitsOf(3 * 7));
		EXPECT_EQ(regs.ACC.UL[1], bitsOf(4 * 5));
		EXPECT_EQ(regs.ACC.UL[2], bitsOf(2 * 6));
		EXPECT_EQ(regs.ACC.UL[3], 0x12345678u);
		EXPECT_EQ(regs.pendingMac, 0x1111u);
		EXPECT_EQ(regs.pendingStatus, 0x00fu);
		// OPMSUB into VF[fd]: ACC - the same products, w untouched; fd = fs reads every operand first.
		setVector(regs.VF[1], bitsOf(2), bitsOf(3), bitsOf(4), bitsOf(100));
		regs.pendingMac = 0;
		// The accumulator still holds 21, 20 and 12, so each difference is 0. With fd = fs,
		// writing x before reading it for z would give 12 - 0 * 6 = 12. The three zero results set
		// MAC 0x000e; in the status, the earlier 0x00f reappears six places up as 0x3c0 beside the
		// new zero bit.
		runUpper(unit, "OPMSUB", VuOperands().Ft(2).Fs(1).Fd(1));
		EXPECT_EQ(regs.VF[1].UL[0], 0u);
		EXPECT_EQ(regs.VF[1].UL[1], 0u);
		EXPECT_EQ(regs.VF[1].UL[2], 0u);
		EXPECT_EQ(regs.VF[1].UL[3], bitsOf(100));
		EXPECT_EQ(regs.pendingMac, 0x000eu);
		EXPECT_EQ(regs.pendingStatus, 0x3c1u);
	}
}

// Unassigned entries and NOP change nothing at all.
TEST_P(VuUpperTest, UnassignedEntriesDoNothing)
{
	// Every word names all four lanes and nonzero registers, so an entry that did act would have
	// somewhere visible to write.
	std::vector<u32> words;
	for (u32 opcode = 48; opcode < 60; ++opcode)
		words.push_back(0x01ff0000 | 0x0840 | opcode);
	// Table 3 starts at 10 rather than 12, because its entries 10 and 11 do nothing either.
	for (u32 sub = 0; sub < 4; ++sub)
		for (u32 entry = sub == 3 ? 10 : 12; entry < 32; ++entry)
			words.push_back(0x01e20800 | entry << 6 | (60 + sub));
	for (int unit = 0; unit < 2; ++unit)
	{
		VuRegisters& regs = unitRegs(unit);
		for (int r = 1; r < 32; ++r)
			setVector(regs.VF[r], bitsOf(r), bitsOf(r), bitsOf(r), bitsOf(r));
		regs.pendingMac = 0xabcd;
		regs.pendingStatus = 0x3ff;
		regs.pendingClip = 0x123456;
		VuRegisters before;
		// Copied byte for byte, padding included, so that the memcmp below compares like with
		// like.
		std::memcpy(&before, &regs, sizeof(before));
		for (u32 word : words)
		{
			runUpper(unit, word);
			// Running a word changes the unit's code register, which is the one difference
			// allowed, so it is put back before comparing.
			regs.code = before.code;
			EXPECT_EQ(std::memcmp(&before, &regs, sizeof(before)), 0) << std::hex << word;
		}
	}
}

} // namespace

// The TEST_P bodies need an instantiation to run at all; the two plain VuFloatTest cases do not.
VU_MXCSR_SUITE(VuUpperTest);

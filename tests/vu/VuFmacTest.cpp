// The FMAC arithmetic in micro mode (upper handlers of both units) and macro mode (COP2 handlers):
// hand tables from the unit's non-IEEE rules, host IEEE single results for ordinary operands and
// the double-rounded MADD/MSUB table computed with exact rationals.
#include "VuFloatFixture.h"
#include "VuMacroHandlers.h"
#include "ee/R5900.h"

#include <cmath>
#include <cstring>
#include <random>

namespace
{

const u32 One = 0x3f800000, Two = 0x40000000, Three = 0x40400000, Four = 0x40800000;
const u32 Five = 0x40a00000, Six = 0x40c00000, Seven = 0x40e00000, Ten = 0x41200000;
const u32 MinusOne = 0xbf800000, MaxFinite = 0x7f7fffff, PlusInf = 0x7f800000, MinusInf = 0xff800000;
const u32 OneAndBit12 = 0x3f800800;  // 1 + 2^-12

// fs.x = a, every lane of ft, I and Q = b, ACC.x = c; dest x, fd VF3.
struct LaneCase
{
	const char* mnemonic;
	u32 a, b, c;
	u32 prevMac, prevStatus;
	u32 result;
	u32 microMac, macroMac;  // differ only where an overflowing lane had its Z bit set
	u32 microStatus, macroStatus;
};

const LaneCase laneCases[] = {
	{"ADD", PlusInf, One, 0, 0, 0, MaxFinite, 0x0000, 0x0000, 0x000, 0x000},
	{"ADD", MaxFinite, MaxFinite, 0, 0, 0, MaxFinite, 0x8000, 0x8000, 0x008, 0x008},
	{"MUL", MaxFinite, Two, 0, 0x0008, 0, MaxFinite, 0x8008, 0x8000, 0x009, 0x008},
	{"MUL", MaxFinite, 0xc0000000, 0, 0, 0, 0xff7fffff, 0x8080, 0x8080, 0x00a, 0x00a},
	{"ADD", 0x7fc00000, MinusInf, 0, 0, 0, 0x00000000, 0x0008, 0x0008, 0x001, 0x001},
	{"ADD", 0x00000001, 0x80000000, 0, 0, 0, 0x00000000, 0x0008, 0x0008, 0x001, 0x001},
	{"ADD", 0x80000001, 0x80000000, 0, 0, 0, 0x80000000, 0x0088, 0x0088, 0x003, 0x003},
	{"ADD", 0x00000001, One, 0, 0, 0, One, 0x0000, 0x0000, 0x000, 0x000},
	{"SUB", 0x3fc00000, 0x3fc00000, 0, 0, 0, 0x00000000, 0x0008, 0x0008, 0x001, 0x001},
	{"MUL", 0x0da24260, 0x0da24260, 0, 0, 0, 0x00000000, 0x0008, 0x0008, 0x001, 0x001},  // 1e-30 squared: rounds to 0
	{"MUL", 0x1e3ce508, 0x1e3ce508, 0, 0, 0, 0x00000000, 0x0808, 0x0808, 0x005, 0x005},  // 1e-20 squared: a denormal
	{"MUL", 0x9e3ce508, 0x1e3ce508, 0, 0, 0, 0x80000000, 0x0888, 0x0888, 0x007, 0x007},
	{"MUL", MinusOne, 0x00000000, 0, 0, 0, 0x80000000, 0x0088, 0x0088, 0x003, 0x003},
	{"MADD", OneAndBit12, OneAndBit12, MinusOne, 0, 0, 0x3a000400, 0x0000, 0x0000, 0x000, 0x000},
	{"MSUB", Two, Three, Ten, 0, 0, Four, 0x0000, 0x0000, 0x000, 0x000},
	{"MSUB", Two, Three, One, 0, 0, 0xc0a00000, 0x0080, 0x0080, 0x002, 0x002},
	{"SUBi", Five, Two, 0, 0, 0, Three, 0x0000, 0x0000, 0x000, 0x000},
	{"SUBAx", Five, Two, 0, 0, 0, Three, 0x0000, 0x0000, 0x000, 0x000},
	{"MUL", Two, Three, 0, 0, 0xfff0, Six, 0x0000, 0x0000, 0xc30, 0xc30},
	{"MULq", Two, Three, 0, 0, 0, Six, 0x0000, 0x0000, 0x000, 0x000},
	{"ADDq", Two, Three, 0, 0, 0, Five, 0x0000, 0x0000, 0x000, 0x000},
	{"MADDi", Two, Three, One, 0, 0, Seven, 0x0000, 0x0000, 0x000, 0x000},
	{"MSUBAq", Two, Three, Ten, 0, 0, Four, 0x0000, 0x0000, 0x000, 0x000},
	{"MULAi", Two, Three, 0, 0, 0, Six, 0x0000, 0x0000, 0x000, 0x000},
	{"MADDAw", Two, Three, One, 0, 0, Seven, 0x0000, 0x0000, 0x000, 0x000},
	{"MSUBy", Two, Three, Ten, 0, 0, Four, 0x0000, 0x0000, 0x000, 0x000},
	{"SUBAq", Five, Two, 0, 0, 0, Three, 0x0000, 0x0000, 0x000, 0x000},
	// The unselected lanes y, z and w lose their MAC bits; bits 16-31 stay.
	{"ADD", One, One, 0, 0xffffffff, 0, Two, 0xffff0000, 0xffff0000, 0x000, 0x000},
};

bool toAcc(const char* mnemonic)
{
	const std::string m(mnemonic);
	for (const char* family : {"ADDA", "SUBA", "MULA", "MADDA", "MSUBA"})
		if (m.compare(0, std::strlen(family), family) == 0)
			return true;
	return false;
}

void loadLaneCase(VuRegisters& regs, const LaneCase& c)
{
	setVector(regs.VF[1], c.a, 0, 0, 0);
	setVector(regs.VF[2], c.b, c.b, c.b, c.b);
	regs.VI[21].UL[0] = c.b;
	regs.VI[22].UL[0] = c.b;
	setVector(regs.ACC, c.c, 0, 0, 0);
	regs.pendingMac = c.prevMac;
	regs.pendingStatus = c.prevStatus;
}

u32 laneResult(const VuRegisters& regs, const char* mnemonic)
{
	return toAcc(mnemonic) ? regs.ACC.UL[0] : regs.VF[3].UL[0];
}

class VuFmacTest : public VuMxcsrTest
{
};

TEST_P(VuFmacTest, MicroLaneTableOnBothUnits)
{
	for (int unit = 0; unit < 2; ++unit)
		for (const LaneCase& c : laneCases)
		{
			VuRegisters& regs = unitRegs(unit);
			loadLaneCase(regs, c);
			const u32 status = 0x123, mac = 0x456;
			regs.VI[16].UL[0] = status;
			regs.VI[17].UL[0] = mac;
			runUpper(unit, upperWord(c.mnemonic, VU_X, 2, 1, 3));
			SCOPED_TRACE(std::string(c.mnemonic) + " on VU" + std::to_string(unit) + " a=" + std::to_string(c.a));
			EXPECT_EQ(laneResult(regs, c.mnemonic), c.result);
			EXPECT_EQ(regs.pendingMac, c.microMac);
			EXPECT_EQ(regs.pendingStatus, c.microStatus);
			// Micro mode leaves the visible flags to the FMAC pipeline.
			EXPECT_EQ(regs.VI[16].UL[0], status);
			EXPECT_EQ(regs.VI[17].UL[0], mac);
		}
}

TEST_P(VuFmacTest, MacroLaneTableWritesTheFlagsAtOnce)
{
	for (const LaneCase& c : laneCases)
	{
		loadLaneCase(vu0Regs, c);
		vu0Regs.VI[16].UL[0] = 0xfff;  // not an input: the status step starts from statusFlag
		const u32 word = macroWordOf(upperWord(c.mnemonic, VU_X, 2, 1, 3));
		eeRegs.code = word;
		macroHandler(c.mnemonic)();
		SCOPED_TRACE(std::string(c.mnemonic) + " a=" + std::to_string(c.a));
		EXPECT_EQ(vu0Regs.code, word);
		EXPECT_EQ(laneResult(vu0Regs, c.mnemonic), c.result);
		EXPECT_EQ(vu0Regs.pendingMac, c.macroMac);
		EXPECT_EQ(vu0Regs.VI[17].UL[0], c.macroMac);
		EXPECT_EQ(vu0Regs.pendingStatus, c.macroStatus);
		EXPECT_EQ(vu0Regs.VI[16].UL[0], c.macroStatus);
	}
}

// Bits 6-9 take the previous bits 0-3 and drop what they held.
TEST_P(VuFmacTest, StatusStepReplacesTheStickyFlagBits)
{
	const u32 addXyzw = upperWord("ADD", VU_X, 2, 1, 3);
	struct
	{
		u32 a;
		u32 status;
	} steps[] = {{MaxFinite, 0x008}, {One, 0x200}, {One, 0x000}};
	for (int unit = 0; unit < 2; ++unit)
	{
		VuRegisters& regs = unitRegs(unit);
		regs.pendingStatus = 0;
		for (const auto& s : steps)
		{
			setVector(regs.VF[1], s.a, 0, 0, 0);
			setVector(regs.VF[2], s.a, 0, 0, 0);
			runUpper(unit, addXyzw);
			EXPECT_EQ(regs.pendingStatus, s.status);
		}
	}
	vu0Regs.pendingStatus = 0;
	for (const auto& s : steps)
	{
		setVector(vu0Regs.VF[1], s.a, 0, 0, 0);
		setVector(vu0Regs.VF[2], s.a, 0, 0, 0);
		eeRegs.code = macroWordOf(addXyzw);
		Cop2Interp::VADD();
		EXPECT_EQ(vu0Regs.VI[16].UL[0], s.status);
	}
	// A Z result followed by an ordinary one: bit 6 takes the old Z.
	vu0Regs.pendingStatus = 0x3c0;
	setVector(vu0Regs.VF[1], 0, 0, 0, 0);
	setVector(vu0Regs.VF[2], 0, 0, 0, 0);
	Cop2Interp::VADD();
	EXPECT_EQ(vu0Regs.VI[16].UL[0], 0x001u);
	setVector(vu0Regs.VF[1], One, 0, 0, 0);
	Cop2Interp::VADD();
	EXPECT_EQ(vu0Regs.VI[16].UL[0], 0x040u);
}

TEST_P(VuFmacTest, DestinationMasksFdZeroAndBroadcast)
{
	for (int unit = 0; unit < 3; ++unit)  // VU0 and VU1 in micro mode, then VU0 in macro mode
	{
		VuRegisters& regs = unitRegs(unit == 1);
		auto run = [&](const char* mnemonic, u32 word) {
			if (unit < 2)
				runUpper(unit, word);
			else
			{
				eeRegs.code = macroWordOf(word);
				macroHandler(mnemonic)();
			}
		};
		// fd 0: VF0 keeps its value, the flags see the result.
		setVector(regs.VF[4], MinusOne, MinusOne, MinusOne, MinusOne);
		regs.pendingMac = 0xffff;
		regs.pendingStatus = 0;
		run("ADD", upperWord("ADD", VU_Y, 4, 4, 0));
		EXPECT_EQ(regs.VF[0].UL[0], 0u);
		EXPECT_EQ(regs.VF[0].UL[1], 0u);
		EXPECT_EQ(regs.VF[0].UL[3], One);
		EXPECT_EQ(regs.pendingMac, 0x0040u);
		EXPECT_EQ(regs.pendingStatus, 0x002u);
		// No lane selected: all MAC bits clear, the status step still runs.
		regs.pendingMac = 0x1234ffff;
		regs.pendingStatus = 0x00f;
		run("ADD", upperWord("ADD", 0, 4, 4, 5));
		EXPECT_EQ(regs.pendingMac, 0x12340000u);
		EXPECT_EQ(regs.pendingStatus, 0x3c0u);
		// The broadcast lane is read once, before fd = ft overwrites it.
		setVector(regs.VF[2], bitsOf(10), bitsOf(20), 0, 0);
		setVector(regs.VF[1], bitsOf(1), bitsOf(2), bitsOf(3), bitsOf(4));
		run("ADDx", upperWord("ADDx", VU_XYZW, 2, 1, 2));
		EXPECT_EQ(regs.VF[2].UL[0], bitsOf(11));
		EXPECT_EQ(regs.VF[2].UL[1], bitsOf(12));
		EXPECT_EQ(regs.VF[2].UL[2], bitsOf(13));
		EXPECT_EQ(regs.VF[2].UL[3], bitsOf(14));
		// Unselected lanes of the destination keep their values.
		setVector(regs.VF[6], 1, 2, 3, 4);
		run("MUL", upperWord("MUL", VU_X | VU_Z, 1, 1, 6));
		EXPECT_EQ(regs.VF[6].UL[0], bitsOf(1));
		EXPECT_EQ(regs.VF[6].UL[1], 2u);
		EXPECT_EQ(regs.VF[6].UL[2], bitsOf(9));
		EXPECT_EQ(regs.VF[6].UL[3], 4u);
	}
}

// Operands whose results stay normal: the unit's result is the IEEE single result.
TEST_P(VuFmacTest, OrdinaryOperandsGiveTheIeeeSingleResult)
{
	struct Op
	{
		const char* mnemonic;
		int kind;
	} ops[] = {{"ADD", 0}, {"SUB", 1}, {"MUL", 2}, {"ADDA", 0}, {"SUBA", 1}, {"MULA", 2}};
	std::mt19937 rng(25);
	std::uniform_real_distribution<float> mantissa(1.0f, 2.0f);
	std::uniform_int_distribution<int> exponent(-30, 30);
	auto operand = [&]() {
		const float f = std::ldexp(mantissa(rng), exponent(rng));
		return bitsOf(rng() & 1 ? -f : f);
	};
	for (int round = 0; round < 60; ++round)
	{
		u32 a[4], b[4];
		for (int lane = 0; lane < 4; ++lane)
		{
			a[lane] = operand();
			b[lane] = operand();
		}
		for (const Op& op : ops)
		{
			// Expected values from the host's float arithmetic under the nearest control word.
			u32 expected[4];
			const u32 saved = _mm_getcsr();
			_mm_setcsr(0x1f80);
			for (int lane = 0; lane < 4; ++lane)
			{
				float fa, fb;
				std::memcpy(&fa, &a[lane], 4);
				std::memcpy(&fb, &b[lane], 4);
				volatile float r = op.kind == 0 ? fa + fb : op.kind == 1 ? fa - fb : fa * fb;
				expected[lane] = bitsOf(r);
			}
			_mm_setcsr(saved);
			const u32 word = upperWord(op.mnemonic, VU_XYZW, 2, 1, 3);
			const bool acc = op.mnemonic[3] == 'A' || op.mnemonic[2] == 'A';
			for (int mode = 0; mode < 3; ++mode)
			{
				VuRegisters& regs = unitRegs(mode == 1);
				setVector(regs.VF[1], a[0], a[1], a[2], a[3]);
				setVector(regs.VF[2], b[0], b[1], b[2], b[3]);
				if (mode < 2)
					runUpper(mode, word);
				else
				{
					eeRegs.code = macroWordOf(word);
					macroHandler(op.mnemonic)();
				}
				const VuVector& dest = acc ? regs.ACC : regs.VF[3];
				for (int lane = 0; lane < 4; ++lane)
					ASSERT_EQ(dest.UL[lane], expected[lane]) << op.mnemonic << " mode " << mode << " lane " << lane;
			}
		}
	}
}

struct FmacRow
{
	bool subtract;
	u32 acc, fs, ft, expected;
};

const FmacRow fmacRows[] = {
#define VU_FMAC_ROW(subtract, acc, fs, ft, expected) {subtract, acc, fs, ft, expected},
#include "VuFloatTables.inc"
#undef VU_FMAC_ROW
};

// MADD and MSUB round the exact product's sum to double, then to single: neither fused nor with
// the product rounded first. OPMSUB shares the rule.
TEST_P(VuFmacTest, MaddAndMsubRoundTheSumTwice)
{
	for (const FmacRow& row : fmacRows)
	{
		const char* plain = row.subtract ? "MSUB" : "MADD";
		const char* accForm = row.subtract ? "MSUBAw" : "MADDAw";
		for (int mode = 0; mode < 3; ++mode)
		{
			VuRegisters& regs = unitRegs(mode == 1);
			for (const char* mnemonic : {plain, accForm})
			{
				setVector(regs.VF[1], 0, row.fs, 0, 0);
				setVector(regs.VF[2], 0, row.ft, 0, row.ft);
				setVector(regs.ACC, 0, row.acc, 0, 0);
				const u32 word = upperWord(mnemonic, VU_Y, 2, 1, 3);
				if (mode < 2)
					runUpper(mode, word);
				else
				{
					eeRegs.code = macroWordOf(word);
					macroHandler(mnemonic)();
				}
				const u32 result = mnemonic == plain ? regs.VF[3].UL[1] : regs.ACC.UL[1];
				EXPECT_EQ(result, row.expected) << mnemonic << " mode " << mode << " acc " << row.acc;
			}
			if (!row.subtract || mode == 2)
				continue;
			// OPMSUB lane x: ACC.x - fs.y * ft.z.
			setVector(regs.VF[1], 0, row.fs, 0, 0);
			setVector(regs.VF[2], 0, 0, row.ft, 0);
			setVector(regs.ACC, row.acc, 0, 0, 0);
			runUpper(mode, upperWord("OPMSUB", 0, 2, 1, 3));
			EXPECT_EQ(regs.VF[3].UL[0], row.expected) << "OPMSUB acc " << row.acc;
		}
	}
}

// The assembled macro words and their upper halves store the same values; only the overflow Z
// bit and the moment the flags appear differ.
struct MacroWord
{
	const char* mnemonic;
	VuHalf half;
	struct
	{
		u32 dest, ft, fs, fd, ftf, fsf;
		s32 imm;
	} o;
	u32 word;
};

const MacroWord macroWords[] = {
#include "VuMacroWords.inc"
};

TEST_P(VuFmacTest, MacroWordsStoreWhatTheirUpperHalvesStore)
{
	std::mt19937 rng(2025);
	auto pattern = [&]() {
		switch (rng() % 8)
		{
			case 0: return u32(0x7f7fffff | (rng() & 0x80000000u));
			case 1: return u32(rng() & 0x807fffffu);  // zero or denormal
			case 2: return u32(0x7f800000 | rng());    // infinity or NaN
			default: return u32((rng() & 0x80000000u) | ((100 + rng() % 56) << 23) | (rng() & 0x7fffff));
		}
	};
	int checked = 0;
	for (const MacroWord& m : macroWords)
	{
		void (*handler)() = macroHandler(m.mnemonic);
		if (m.half != VuHalf::Upper || handler == nullptr)
			continue;
		++checked;
		for (int round = 0; round < 8; ++round)
		{
			VuRegisters start;
			std::memcpy(&start, &vu0Regs, sizeof(start));
			for (int r = 1; r < 32; ++r)
				for (int lane = 0; lane < 4; ++lane)
					start.VF[r].UL[lane] = pattern();
			for (int lane = 0; lane < 4; ++lane)
				start.ACC.UL[lane] = pattern();
			start.VI[21].UL[0] = pattern();
			start.VI[22].UL[0] = pattern();
			start.pendingMac = rng() & 0xffff;
			start.pendingStatus = rng() & 0xfff;

			std::memcpy(&vu0Regs, &start, sizeof(start));
			runUpper(0, m.word & 0x01ffffff);
			VuRegisters micro;
			std::memcpy(&micro, &vu0Regs, sizeof(micro));

			std::memcpy(&vu0Regs, &start, sizeof(start));
			eeRegs.code = m.word;
			handler();
			SCOPED_TRACE(m.mnemonic);
			EXPECT_EQ(std::memcmp(vu0Regs.VF, micro.VF, sizeof(micro.VF)), 0);
			EXPECT_EQ(std::memcmp(&vu0Regs.ACC, &micro.ACC, sizeof(micro.ACC)), 0);
			if (m.mnemonic == std::string("ABS"))
			{
				EXPECT_EQ(vu0Regs.pendingMac, start.pendingMac);
				EXPECT_EQ(vu0Regs.pendingStatus, start.pendingStatus);
				EXPECT_EQ(std::memcmp(vu0Regs.VI, start.VI, sizeof(start.VI)), 0);
				continue;
			}
			// An overflowing lane keeps its Z bit in micro mode and loses it in macro mode.
			const u32 overflow = (micro.pendingMac >> 12) & 0xf;
			EXPECT_EQ(vu0Regs.pendingMac, micro.pendingMac & ~overflow);
			EXPECT_EQ(vu0Regs.VI[17].UL[0], vu0Regs.pendingMac);
			EXPECT_EQ(vu0Regs.VI[16].UL[0], vu0Regs.pendingStatus);
			EXPECT_EQ(micro.VI[16].UL[0], start.VI[16].UL[0]);
			EXPECT_EQ(vu0Regs.pendingStatus & ~1u, micro.pendingStatus & ~1u);
		}
	}
	EXPECT_EQ(checked, 71);
}

} // namespace

VU_MXCSR_SUITE(VuFmacTest);

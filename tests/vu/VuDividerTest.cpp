// The divider (DIV, SQRT, RSQRT) and the elementary-function unit: hand tables of the special
// values and sticky flags, and sampled functions against the Python math module's double results.
#include "VuFloatFixture.h"
#include "vu/VuDivider.h"

namespace
{

const u32 One = 0x3f800000, MinusOne = 0xbf800000, Two = 0x40000000, Four = 0x40800000;
const u32 MinusFour = 0xc0800000, MaxFinite = 0x7f7fffff, PlusInf = 0x7f800000;
const u32 I = 0x10, D = 0x20, StickyI = 0x400, StickyD = 0x800;

// The pattern's place on the number line, counted in units of the last place.
s64 orderOf(u32 pattern)
{
	const s64 magnitude = pattern & 0x7fffffff;
	return (pattern >> 31) ? -magnitude : magnitude;
}

class VuDividerTest : public VuMxcsrTest
{
};

// s is lane z of VF1, t lane w of VF2; the other lanes hold values that would change the result.
struct FdivCase
{
	void (*handler)(VuRegisters&);
	const char* mnemonic;
	u32 s, t, prevStatus;
	u32 q, status;
};

const FdivCase fdivCases[] = {
	{vuDIV, "DIV", One, 0x00000000, 0, MaxFinite, D},
	{vuDIV, "DIV", MinusOne, 0x00000000, 0, 0xff7fffff, D},
	{vuDIV, "DIV", 0x00000000, 0x00000000, 0, MaxFinite, I},
	{vuDIV, "DIV", 0x00000000, 0x80000000, 0, 0xff7fffff, I},
	{vuDIV, "DIV", One, 0x00000001, 0, MaxFinite, D},  // a denormal divisor is a zero
	{vuDIV, "DIV", One, 0x40400000, 0, 0x3eaaaaab, 0},
	{vuDIV, "DIV", One, 0x40400000, D, 0x3eaaaaab, StickyD},
	{vuDIV, "DIV", One, 0x00000000, I | 0x00f, MaxFinite, D | StickyI | 0x00f},
	{vuDIV, "DIV", One, 0x40400000, 0xffff, 0x3eaaaaab, 0xfcf},  // bits above 11 drop
	{vuDIV, "DIV", MaxFinite, 0x3f000000, 0, MaxFinite, 0},    // an overflowing quotient is clamped
	{vuDIV, "DIV", 0x00800000, Four, 0, 0x00000000, 0},        // an underflowing one is a zero
	{vuDIV, "DIV", PlusInf, Two, 0, 0x7effffff, 0},
	{vuSQRT, "SQRT", 0, MinusFour, 0, Two, I},
	{vuSQRT, "SQRT", 0, 0x80000000, 0, 0x00000000, 0},
	{vuSQRT, "SQRT", 0, Two, I, 0x3fb504f3, StickyI},
	{vuSQRT, "SQRT", 0, 0x7fc00000, 0, 0x5f7fffff, 0},
	{vuRSQRT, "RSQRT", 0x00000000, 0x00000000, 0, 0x00000000, D | I},
	{vuRSQRT, "RSQRT", 0x80000000, 0x00000000, 0, 0x80000000, D | I},
	{vuRSQRT, "RSQRT", One, 0x00000000, 0, MaxFinite, D},
	{vuRSQRT, "RSQRT", MinusOne, 0x80000001, 0, MaxFinite, D},
	{vuRSQRT, "RSQRT", Four, MinusFour, 0, Two, I},
	{vuRSQRT, "RSQRT", One, Two, 0, 0x3f3504f3, 0},
	{vuRSQRT, "RSQRT", MaxFinite, 0x00800000, 0, MaxFinite, 0},
};

TEST_P(VuDividerTest, FdivSpecialValuesAndStickyFlags)
{
	for (int unit = 0; unit < 2; ++unit)
		for (const FdivCase& c : fdivCases)
		{
			VuRegisters& regs = unitRegs(unit);
			setVector(regs.VF[1], 0x3e000000, 0x3e000000, c.s, 0x3e000000);
			setVector(regs.VF[2], 0x3e000000, 0x3e000000, 0x3e000000, c.t);
			regs.pendingStatus = c.prevStatus;
			regs.VI[22].UL[0] = 0x12345678;
			regs.VI[16].UL[0] = 0x9;
			VuOperands o = VuOperands().Ft(2).Ftf(VU_FW);
			if (c.handler != vuSQRT)
				o.Fs(1).Fsf(VU_FZ);
			regs.code = vuEncode(c.mnemonic, o);
			c.handler(regs);
			SCOPED_TRACE(std::string(c.mnemonic) + " on VU" + std::to_string(unit));
			EXPECT_EQ(regs.pendingQ.UL[0], c.q) << std::hex << c.s << " " << c.t;
			EXPECT_EQ(regs.pendingStatus, c.status) << std::hex << c.s << " " << c.t;
			// Q and the status register change when the FDIV entry retires, not here.
			EXPECT_EQ(regs.VI[22].UL[0], 0x12345678u);
			EXPECT_EQ(regs.VI[16].UL[0], 0x9u);
		}
}

struct EfuCase
{
	void (*handler)(VuRegisters&);
	const char* mnemonic;
	u32 x, y, z, w;
	u32 p;
};

// Scalar instructions read lane y (fsf 1).
const EfuCase efuCases[] = {
	{vuEEXP, "EEXP", 0, 0x00000000, 0, 0, One},
	{vuEEXP, "EEXP", 0, 0x80000001, 0, 0, One},
	{vuESUM, "ESUM", One, Two, 0x40400000, Four, 0x41200000},
	{vuESUM, "ESUM", 0xcee3c0a5, 0x4ef28e13, 0xb430b37d, 0x4cfee1df, 0x4d75dc5f},  // summed x, y, z, w in that order
	{vuEATANxy, "EATANxy", 0x00000000, 0x40a00000, 0, 0, 0x00000000},
	{vuEATANxy, "EATANxy", 0x80000001, 0xc0a00000, 0, 0, 0x00000000},
	{vuEATANxz, "EATANxz", 0x80000000, 0, 0xc0a00000, 0, 0x00000000},
	{vuESQRT, "ESQRT", 0, MinusFour, 0, 0, MinusFour},
	{vuESQRT, "ESQRT", 0, Four, 0, 0, Two},
	{vuESQRT, "ESQRT", 0, 0x80000000, 0, 0, 0x80000000},
	{vuERSQRT, "ERSQRT", 0, MinusFour, 0, 0, MinusFour},
	{vuERSQRT, "ERSQRT", 0, Four, 0, 0, 0x3f000000},
	{vuERSQRT, "ERSQRT", 0, 0x80000000, 0, 0, 0x80000000},
	{vuERSQRT, "ERSQRT", 0, Two, 0, 0, 0x3f3504f3},
	{vuERCPR, "ERCPR", 0, 0x80000000, 0, 0, 0x80000000},
	{vuERCPR, "ERCPR", 0, 0x00000001, 0, 0, 0x00000000},
	{vuERCPR, "ERCPR", 0, Four, 0, 0, 0x3e800000},
	{vuERCPR, "ERCPR", 0, PlusInf, 0, 0, 0x00200000},  // a denormal result stays in P
	{vuESADD, "ESADD", One, Two, 0x40400000, 0x7fc00000, 0x41600000},
	{vuESADD, "ESADD", MaxFinite, MaxFinite, 0, 0, PlusInf},  // overflow stays an infinity
	{vuERSADD, "ERSADD", One, Two, 0x40400000, 0, 0x3d924925},
	{vuERSADD, "ERSADD", 0x3f8164a6, 0xbfd89d58, 0xbfb76a90, 0, 0x3e2c6ac5},  // sum rounded before 1/s
	{vuERSADD, "ERSADD", 0, 0x80000000, 0x00000001, 0, 0x00000000},
	{vuELENG, "ELENG", 0x40400000, Four, 0, 0, 0x40a00000},
	{vuELENG, "ELENG", 0x4001a144, 0x3ead6d7c, 0x3f5a906c, 0, 0x400e5601},  // sum rounded before the root
	{vuERLENG, "ERLENG", 0x40400000, Four, 0, 0, 0x3e4ccccd},
	{vuERLENG, "ERLENG", 0x3faed2c9, 0x3f9ad952, 0x3fe2495b, 0, 0x3ec9886a},  // root rounded before 1/r
	{vuERLENG, "ERLENG", 0, 0, 0, 0, 0x00000000},
};

TEST_P(VuDividerTest, EfuExactValues)
{
	for (int unit = 0; unit < 2; ++unit)
		for (const EfuCase& c : efuCases)
		{
			VuRegisters& regs = unitRegs(unit);
			setVector(regs.VF[3], c.x, c.y, c.z, c.w);
			regs.pendingStatus = 0x3f;
			regs.VI[23].UL[0] = 0x12345678;
			const bool scalar = c.handler == vuEEXP || c.handler == vuESQRT || c.handler == vuERSQRT || c.handler == vuERCPR;
			regs.code = vuEncode(c.mnemonic, scalar ? VuOperands().Fs(3).Fsf(VU_FY) : VuOperands().Fs(3));
			c.handler(regs);
			EXPECT_EQ(regs.pendingP.UL[0], c.p) << c.mnemonic << " VU" << unit << std::hex << " " << c.y;
			EXPECT_EQ(regs.pendingStatus, 0x3fu);
			EXPECT_EQ(regs.VI[23].UL[0], 0x12345678u);
		}
}

struct EfuSample
{
	void (*handler)(VuRegisters&);
	const char* mnemonic;
	u32 v, other, expected;
};

const EfuSample efuSamples[] = {
#define VU_EFU_ROW(name, v, other, expected) {vu##name, #name, v, other, expected},
#include "VuFloatTables.inc"
#undef VU_EFU_ROW
};

// The host's double functions may differ in the last bit before rounding, so one unit in the
// last place of the single result is allowed.
TEST_P(VuDividerTest, EfuFunctionsFollowTheHostDoubleFunctions)
{
	for (const EfuSample& s : efuSamples)
	{
		VuRegisters& regs = vu1Regs;
		if (s.handler == vuEATANxy || s.handler == vuEATANxz)
		{
			setVector(regs.VF[4], s.v, s.handler == vuEATANxy ? s.other : 0, s.handler == vuEATANxz ? s.other : 0, 0);
			regs.code = vuEncode(s.mnemonic, VuOperands().Fs(4));
		}
		else
		{
			setVector(regs.VF[4], 0, 0, 0, s.v);
			regs.code = vuEncode(s.mnemonic, VuOperands().Fs(4).Fsf(VU_FW));
		}
		s.handler(regs);
		const s64 distance = orderOf(regs.pendingP.UL[0]) - orderOf(s.expected);
		EXPECT_LE(distance < 0 ? -distance : distance, 1) << s.mnemonic << std::hex << " " << s.v << " gave "
			<< regs.pendingP.UL[0] << " expected " << s.expected;
	}
}

} // namespace

VU_MXCSR_SUITE(VuDividerTest);

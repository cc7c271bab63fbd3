// superVU's flag update run on chosen results: MAC and status words worked out by hand from
// the VU's flag bits, and the registers and addresses of the compile context it reads.
#include "ConsoleCapture.h"
#include "HostFeatures.h"
#include "MicroVuTestCode.h"

#include "x86/superVU/SuperVu.h"
#include "x86/superVU/SuperVuAnalysis.h"
#include "x86/superVU/SuperVuFlags.h"

#include "vu/VuRegisters.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

void svuRecESADD(VuRegisters& vu, u32 info);

namespace
{
constexpr u32 minusZero = 0x80000000, one = 0x3F800000, minusOne = 0xBF800000, minusTwo = 0xC0000000;

// Cells of the flags; the high halves hold a marker the 16-bit stores must keep.
struct FlagCells
{
	u32 previousStatus;
	u32 status = 0xAAAA5555;
	u32 mac = 0xBBBB5555;
	u32 previousMac = 0xCCCC5555;
};

// A compile context for one upper instruction of vu0 with the given mask.
class SuperVuFlagsTest : public ::testing::Test
{
protected:
	void SetUp() override
	{
		savedRegs = superVuCurrentRegs;
		savedCode = vu0Regs.code;
		superVuCurrentRegs = &vu0Regs;
		recSlotsResetAll();
	}
	void TearDown() override
	{
		recSlotsResetAll();
		vu0Regs.code = savedCode;
		superVuCurrentRegs = savedRegs;
		svuCurInst = nullptr;
	}
	void Context(int mask, FlagCells& cells, bool withMac = true)
	{
		vu0Regs.code = static_cast<u32>(mask) << 21;
		inst = SuperVUInst();
		inst.macWrite = withMac ? &cells.mac : nullptr;
		inst.statusWrite = &cells.status;
		svuCurInst = &inst;
		svuPrevStatusWriteAddr = &cells.previousStatus;
		svuPrevMacWriteAddr = &cells.previousMac;
	}
	// Runs the update on result in reg (TEMP xmm3 unless reg is TEMP) and returns reg after it.
	Lanes Run(const Lanes& result, const xRegXmm& reg, u32 info)
	{
		alignas(16) static Lanes in, out;
		in = result;
		GeneratedCode code;
		RunUnderFixedMxcsr(code.Routine([&] {
			EmitLoad(reg, &in);
			svuUpdateFlags(reg, vu0Regs, info);
			EmitStore(&out, reg);
		}));
		return out;
	}

	SuperVUInst inst;
	VuRegisters* savedRegs = nullptr;
	u32 savedCode = 0;
};

constexpr u32 infoTemp3 = SvuInfo_UpdateFlags | SvuInfo_SuperMode | (3u << 24);
}

// Zero bits 0-3 and sign bits 4-7 for w ... x; status zero/sign with their sticky bits,
// underflow and overflow always cleared, invalid, divide and stickies kept.
TEST_F(SuperVuFlagsTest, MacAndStatusFollowTheSelectedFields)
{
	const struct
	{
		const char* name;
		int mask;
		Lanes result;
		u32 previous, mac, status;
	} cases[] = {
		{"all fields", 15, {{minusZero, one, minusTwo, 0}}, 0xFFF, 0x29, 0xFF3},
		{"-0 sets zero only", 8, {{minusZero, minusOne, minusOne, minusOne}}, 0, 0x8, 0x41},
		{"single negative skips zero", 4, {{0, minusOne, 0, 0}}, 0, 0x40, 0x82},
		{"unselected lanes ignored", 2, {{minusOne, 0, one, minusZero}}, 0, 0, 0},
		{"underflow and overflow lost", 8, {{one, 0, 0, 0}}, 0x00C, 0, 0},
		{"sticky and I, D kept", 3, {{0, 0, minusOne, minusOne}}, 0xF3C, 0x30, 0xFB2},
		{"two zeros", 5, {{minusOne, 0, minusOne, minusZero}}, 0, 0x5, 0x41},
	};
	for (const auto& c : cases)
	{
		FlagCells cells;
		cells.previousStatus = c.previous;
		Context(c.mask, cells);
		const Lanes after = Run(c.result, xmm2, infoTemp3);
		EXPECT_EQ(0xBBBB0000u | c.mac, cells.mac) << c.name;
		EXPECT_EQ(0xAAAA0000u | c.status, cells.status) << c.name;
		EXPECT_EQ(c.result, after) << c.name << ": the result's lanes come back in order";
	}
}

// With the result in TEMP the scratch is a free register, or XMM0/XMM1 saved around the use.
TEST_F(SuperVuFlagsTest, AResultInTempBorrowsAScratchAndGivesItBack)
{
	for (int full = 0; full < 2; ++full)
		for (int tempReg = 0; tempReg < 2; ++tempReg)
		{
			recSlotsResetAll();
			if (full)
				for (int s = 0; s < 8; ++s)
					xmmSlotAllocTemp(s, 1), xmmSlots[s].needed = 1;
			FlagCells cells;
			cells.previousStatus = 0;
			Context(15, cells);
			alignas(16) static const Lanes marker = {{0x12345678, 0x9ABCDEF0, 0x0F0F0F0F, 0x76543210}};
			alignas(16) static Lanes in, borrowed;
			in = {{0, minusOne, one, one}};
			const xRegXmm reg(tempReg), other(tempReg ? 0 : 1);
			GeneratedCode code;
			RunUnderFixedMxcsr(code.Routine([&] {
				EmitLoad(other, &marker);
				EmitLoad(reg, &in);
				svuUpdateFlags(reg, vu0Regs, SvuInfo_UpdateFlags | (static_cast<u32>(tempReg) << 24));
				EmitStore(&borrowed, other);
			}));
			EXPECT_EQ(0xBBBB0000u | 0x48, cells.mac) << "full " << full << " temp xmm" << tempReg;
			EXPECT_EQ(0xAAAA0000u | 0xC3, cells.status);
			if (full)
			{
				EXPECT_EQ(marker, borrowed) << "the borrowed register is restored";
			}
			for (int s = 0; s < 8; ++s)
				EXPECT_EQ(full ? 1 : 0, xmmSlots[s].inUse) << "slot " << s << " full " << full;
			for (int s = 0; s < 8; ++s)
				EXPECT_EQ(0, x86Slots[s].inUse) << "x86 slot " << s;
		}
}

TEST_F(SuperVuFlagsTest, AMissingMacAddressWarnsAndUsesThePreviousOne)
{
	FlagCells cells;
	cells.previousStatus = 0;
	Context(8, cells, false);
	ConsoleCapture console;
	Run({{minusOne, 0, 0, 0}}, xmm2, infoTemp3);
	EXPECT_TRUE(console.Contains("VU ALLOCATION WARNING: Using Mac Flag Previous Address!"));
	EXPECT_EQ(0xCCCC0000u | 0x80, cells.previousMac);
	EXPECT_EQ(0xBBBB5555u, cells.mac);
}

// Without the update bit only the extra-overflow clamp runs, and no flag is written.
TEST_F(SuperVuFlagsTest, WithoutTheUpdateBitOnlyTheExtraClampRuns)
{
	for (int extra = 0; extra < 2; ++extra)
	{
		VuSettingsAs settings(true, extra != 0, false);
		FlagCells cells;
		cells.previousStatus = 0;
		Context(12, cells);
		const Lanes in = {{0x7F800000, 0xFF800000, 0x7F800000, 0xFFC00000}};
		const Lanes after = Run(in, xmm2, SvuInfo_SuperMode | (3u << 24));
		const Lanes clamped = {{0x7F7FFFFF, 0xFF7FFFFF, 0x7F800000, 0xFFC00000}};
		EXPECT_EQ(extra ? clamped : in, after) << "extra " << extra;
		EXPECT_EQ(0xBBBB5555u, cells.mac);
		EXPECT_EQ(0xAAAA5555u, cells.status);
	}
}

TEST_F(SuperVuFlagsTest, ViAddressesFollowTheCompileContext)
{
	FlagCells cells;
	Context(15, cells);
	u32 statusRead, macRead, clipRead, clipWrite, prevClip, iReg;
	inst.clipWrite = &clipWrite;
	svuStatusReadAddr = &statusRead;
	svuMacReadAddr = &macRead;
	svuClipReadAddr = &clipRead;
	svuPrevClipWriteAddr = &prevClip;
	svuIRegAddr = &iReg;
	auto at = [](const void* p) { return reinterpret_cast<uptr>(p); };
	VuRegisters& vu = vu1Regs;
	const struct
	{
		int reg;
		uptr write, read, previous;
	} rows[] = {
		{16, at(&cells.status), at(&statusRead), at(&cells.previousStatus)},
		{17, at(&cells.mac), at(&macRead), at(&cells.previousMac)},
		{18, at(&clipWrite), at(&clipRead), at(&prevClip)},
		{21, at(&iReg), at(&iReg), at(&iReg)},
		{22, at(&vu.pendingQ), at(&vu.VI[22]), at(&vu.VI[22])},
		{23, at(&vu.pendingP), at(&vu.VI[23]), at(&vu.VI[23])},
		{5, at(&vu.VI[5]), at(&vu.VI[5]), at(&vu.VI[5])},
	};
	for (const auto& r : rows)
	{
		EXPECT_EQ(r.write, svuVIAddress(SvuVi_Write, r.reg, vu, 0)) << r.reg;
		EXPECT_EQ(r.read, svuVIAddress(SvuVi_Read, r.reg, vu, 0)) << r.reg;
		EXPECT_EQ(r.previous, svuVIAddress(SvuVi_PreviousWrite, r.reg, vu, 0)) << r.reg;
	}
	svuWriteQToVI = 1;
	EXPECT_EQ(at(&vu.VI[22]), svuVIAddress(SvuVi_Write, 22, vu, 0));
	svuWriteQToVI = 0;
	// A branch reads its cached register from the copy saved before the delay slot wrote it.
	inst.usage[0].pipe = VuPipe::BRANCH;
	inst.cachedVi = 5;
	EXPECT_EQ(at(&svuSavedVI), svuVIAddress(SvuVi_Read, 5, vu, 0));
	EXPECT_EQ(at(&vu.VI[5]), svuVIAddress(SvuVi_Write, 5, vu, 0));
	EXPECT_EQ(at(&vu.VI[6]), svuVIAddress(SvuVi_Read, 6, vu, 0));
}

namespace
{
// The exact add by the VU's rule, on the host: the smaller-exponent operand loses its bits
// below the other's precision, then one IEEE add.
float ExactAddReference(u32 a, u32 b)
{
	const int d = static_cast<int>((a >> 23) & 0xFF) - static_cast<int>((b >> 23) & 0xFF);
	if (d >= 25)
		b &= 0x80000000u;
	else if (d > 0)
		b &= ~0u << (d - 1);
	else if (d <= -25)
		a &= 0x80000000u;
	else if (d < 0)
		a &= ~0u << (-d - 1);
	float fa, fb;
	std::memcpy(&fa, &a, 4);
	std::memcpy(&fb, &b, 4);
	// Under the MXCSR the emitted code runs with, whatever earlier tests left behind.
	const unsigned saved = _mm_getcsr();
	_mm_setcsr(FixedMxcsr);
	const float sum = _mm_cvtss_f32(_mm_add_ss(_mm_set_ss(fa), _mm_set_ss(fb)));
	_mm_setcsr(saved);
	return sum;
}

u32 Bits(float f)
{
	u32 bits;
	std::memcpy(&bits, &f, 4);
	return bits;
}
}

// Differences 1 (nothing cut), 24, 25 and more (a signed zero) by hand, and random pairs; ECX and
// the register allocator's state are left as they were.
TEST_F(SuperVuFlagsTest, ExactAddsCutTheSmallerOperandFirst)
{
	const struct
	{
		u32 a, b, sum;
	} byHand[] = {
		{0x3F800000, 0x3F000001, 0x3FC00000}, // 1 + (0.5 + 2^-24): d = 1 cuts nothing, the tie rounds to even
		{0x3F800000, 0xB3C00000, 0x3F7FFFFF}, // 1 - 1.5 * 2^-24: d = 24 leaves -2^-24 (uncut: 0x3f7ffffe)
		{0x3F800000, 0xB3400000, 0x3F800000}, // 1 - 1.5 * 2^-25: d = 25, b becomes -0 (uncut: 0x3f7fffff)
		{0xB3400000, 0x3F800000, 0x3F800000}, // d = -25: a becomes -0
		{0x3F800000, 0xAD000000, 0x3F800000}, // d = 37
	};
	std::mt19937 random(69);
	std::vector<std::pair<u32, u32>> pairs;
	for (const auto& c : byHand)
	{
		EXPECT_EQ(c.sum, Bits(ExactAddReference(c.a, c.b))) << std::hex << c.a << " + " << c.b << " by hand";
		pairs.push_back({c.a, c.b});
	}
	for (int i = 0; i < 400; ++i)
	{
		const u32 a = random() & 0xBFFFFFFFu, b = ((a & 0xFF800000u) ^ (((random() % 60u) << 23) & 0x1F800000u)) | (random() & 0x807FFFFFu);
		pairs.push_back({a, b});
	}
	alignas(16) static Lanes va, vb, outA, outB, outScalar;
	static u32 memory, ecxAfter;
	GeneratedCode code(512 * 1024);
	const u8* scalar = code.Routine([&] {
		xForm_MOV.EmitRegImm(ecx, 0x0BADF00D, true);
		EmitLoad(xmm2, &va);
		svuAddSubHackScalar(xmm2, reinterpret_cast<uptr>(&memory), 0);
		EmitStore(&outScalar, xmm2);
		xForm_MOV.EmitMemReg(xMem32::FromAddress(reinterpret_cast<uptr>(&ecxAfter)), ecx);
	});
	const u8* vector = code.Routine([&] {
		EmitLoad(xmm4, &va);
		EmitLoad(xmm5, &vb);
		svuAddSubHackVector(xmm4, xmm5, 0);
		EmitStore(&outA, xmm4);
		EmitStore(&outB, xmm5);
	});
	for (int x = 0; x < 8; ++x)
		EXPECT_EQ(0, x86Slots[x].inUse) << "x86 slot " << x;
	for (std::size_t i = 0; i + 4 <= pairs.size(); i += 4)
	{
		for (int l = 0; l < 4; ++l)
		{
			va.v[l] = pairs[i + l].first;
			vb.v[l] = pairs[i + l].second;
		}
		memory = vb.v[0];
		RunUnderFixedMxcsr(scalar);
		EXPECT_EQ(Bits(ExactAddReference(va.v[0], vb.v[0])), outScalar.v[0]) << std::hex << va.v[0] << " + " << vb.v[0];
		EXPECT_EQ(0x0BADF00Du, ecxAfter);
		for (int l = 1; l < 4; ++l)
			EXPECT_EQ(va.v[l], outScalar.v[l]) << "lane " << l << " kept";
		RunUnderFixedMxcsr(vector);
		for (int l = 0; l < 4; ++l)
			EXPECT_EQ(Bits(ExactAddReference(va.v[l], vb.v[l])), outA.v[l]) << std::hex << va.v[l] << " + " << vb.v[l] << " lane " << l;
		EXPECT_EQ(vb, outB) << "b unchanged";
	}
}

// TEMP is never handed out: taken first, it is exchanged for a second free register or, with
// none, given back and -1 returned.
TEST_F(SuperVuFlagsTest, AFreeTemporaryIsNeverTemp)
{
	const struct
	{
		const char* name;
		std::vector<int> free;
		int want;
	} cases[] = {
		{"TEMP and one other free", {3, 5}, 5},
		{"only TEMP free", {3}, -1},
		{"none free", {}, -1},
		{"TEMP booked", {6}, 6},
	};
	for (const auto& c : cases)
	{
		recSlotsResetAll();
		for (int s = 0; s < 8; ++s)
			if (std::find(c.free.begin(), c.free.end(), s) == c.free.end())
				xmmSlotAllocTemp(s, 1), xmmSlots[s].needed = 1;
		EXPECT_EQ(c.want, svuGetFreeTempXmm(3u << 24)) << c.name;
		if (c.want >= 0)
		{
			EXPECT_TRUE(xmmSlots[c.want].inUse && xmmSlots[c.want].needed) << c.name;
		}
		if (std::find(c.free.begin(), c.free.end(), 3) != c.free.end())
		{
			EXPECT_EQ(0, xmmSlots[3].inUse) << c.name << ": TEMP given back";
		}
	}
}

// ESADD whose assignment left D on TEMP, with every register in use: the sum goes through a
// borrowed register given back afterwards, on each host path of the sum.
TEST_F(SuperVuFlagsTest, EsaddWithDOnTempSumsThroughABorrowedRegister)
{
	const struct
	{
		const char* path;
		u32 clear;
	} hosts[] = {{"SSE4.1", 0}, {"SSE3", HostCpu_SSE41}, {"SSE2", HostCpu_SSE41 | HostCpu_SSE3}};
	for (const auto& host : hosts)
	{
		if (!host.clear && !RealHostHas(HostCpu_SSE41))
			continue;
		HostFeaturesAs features(0, host.clear);
		recSlotsResetAll();
		for (int s = 0; s < 8; ++s)
			xmmSlotAllocTemp(s, 1), xmmSlots[s].needed = 1;
		vu0Regs.code = 0x80000000u | (1u << 11) | (0x1C << 6) | 0x3C;  // ESADD VF1
		SuperVUInst inst;
		svuCurInst = &inst;
		alignas(16) static const Lanes marker = {{0x12345678, 0x9ABCDEF0, 0x0F0F0F0F, 0x76543210}};
		alignas(16) static const Lanes fs = {{0x3F800000, 0x40000000, 0x40400000, 0x40800000}};  // 1, 2, 3, 4
		alignas(16) static Lanes borrowed;
		vu0Regs.pendingP.UL[0] = 0;
		// S xmm1, TEMP and D xmm3: xmm0 is the register borrowed.
		const u32 info = SvuInfo_SuperMode | (1u << 8) | (3u << 16) | (3u << 24);
		ConsoleCapture console;
		GeneratedCode code;
		RunUnderFixedMxcsr(code.Routine([&] {
			EmitLoad(xmm0, &marker);
			EmitLoad(xmm1, &fs);
			svuRecESADD(vu0Regs, info);
			EmitStore(&borrowed, xmm0);
		}));
		EXPECT_EQ(0x41600000u, vu0Regs.pendingP.UL[0]) << host.path << ": 14.0";
		EXPECT_EQ(marker, borrowed) << host.path;
		EXPECT_TRUE(console.Contains("ESADD: Resetting P reg!!!")) << host.path;
	}
}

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
				EXPECT_EQ(marker, borrowed) << "the borrowed register is restored";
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

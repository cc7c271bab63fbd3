// microVU's loads, stores, moves, R instructions and VIF-register reads by hand: the address
// wraps, VU0's window into VU1's registers and the lane rules, with values worked out from the
// unit's documented behaviour.
#include "MicroVuHarness.h"

#include "VuEncoder.h"
#include "VuProgram.h"

#include "ee/Hw.h"
#include "vif/Vif.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

namespace
{
	const u32 UpperNop = 0x000002FF;
	const u32 LowerNop = 0x8000033C;

	VuRegisters& regsOf(int unit) { return unit ? vu1Regs : vu0Regs; }
	// The index counts 16-byte quadwords and is not wrapped here, so callers pass the address
	// after the unit's own wrap, such as 0x3FF for -1 on VU1.
	u32* qword(int unit, u32 q) { return reinterpret_cast<u32*>(regsOf(unit).dataMem + q * 16); }

	// Each test states its registers and memory in a setup callback, runs a few instructions
	// through Run, and reads the results straight from the global register blocks.
	class MicroVuMemoryTest : public testing::Test
	{
	protected:
		MicroVuMachine machine;

		// Runs lower word by word under microVU from a known state; the E bit two pairs on.
		void Run(int unit, const std::vector<u32>& lowers, const std::function<void(VuRegisters&)>& setup)
		{
			// The seed is the same for each run, so registers a test does not set hold arbitrary
			// but repeatable values.
			std::mt19937 rng(5);
			MicroVuSnapshot start;
			mVUharnessRandomSnapshot(unit, rng, start);
			mVUharnessLoad(unit, start);
			// Setup has to follow the load, which would otherwise overwrite the values it puts in
			// place.
			setup(regsOf(unit));
			std::vector<u32> words;
			// Two pairs are added after the given ones: the first carries the E bit and the second
			// is its delay slot. An empty list therefore still makes a valid program of two no-op
			// pairs, which some tests use just to establish state. Within a pair the lower word
			// comes first.
			for (size_t i = 0; i < lowers.size() + 2; i++)
			{
				words.push_back(i < lowers.size() ? lowers[i] : LowerNop);
				words.push_back(UpperNop | (i == lowers.size() ? VU_E_BIT : 0));
			}
			mVUharnessPlace(unit, words);
			// A fatal assertion inside a helper returns from the helper alone, so after a failed
			// run the calling test still goes on to its own checks.
			ASSERT_TRUE(mVUharnessRun(unit, true, 0));
		}
	};

	u32 op(const char* mnemonic, const VuOperands& o) { return vuEncode(mnemonic, o); }
}

TEST_F(MicroVuMemoryTest, Vu0WindowReachesVu1RegistersAtBit10AndWrapsBelowIt)
{
	vu1Regs.VF[0].UL[0] = 0x11111111;
	Run(0, {op("LQ", VuOperands().Dest(15).Ft(1).Fs(1).Imm(0x10)), op("LQ", VuOperands().Dest(15).Ft(2).Fs(2).Imm(0))},
		[](VuRegisters& r) {
			r.VI[1].US[0] = 0x3F0; // + 0x10 = 0x400: VU1's VF0
			r.VI[2].US[0] = 0x100; // wraps to quadword 0
			// The bytes are four little-endian words, 1 to 4, one per lane from x to w.
			std::memcpy(&vu1Regs.VF[0], "\x01\x00\x00\x00\x02\x00\x00\x00\x03\x00\x00\x00\x04\x00\x00\x00", 16);
			qword(0, 0)[0] = 0xA0;
			qword(0, 0)[3] = 0xA3;
		});
	EXPECT_EQ(1u, vu0Regs.VF[1].UL[0]);
	EXPECT_EQ(4u, vu0Regs.VF[1].UL[3]);
	EXPECT_EQ(0xA0u, vu0Regs.VF[2].UL[0]);
	EXPECT_EQ(0xA3u, vu0Regs.VF[2].UL[3]);
}

TEST_F(MicroVuMemoryTest, StoresFromVi0ResolveTheWrappedQuadword)
{
	// The address is 0 - 1 = 0xFFFF, and VU1's 1024 quadwords keep ten bits of it, giving 0x3FF.
	Run(1, {op("SQ", VuOperands().Dest(15).Fs(1).Ft(0).Imm(-1))}, [](VuRegisters& r) {
		for (int lane = 0; lane < 4; lane++)
			r.VF[1].UL[lane] = 0xC0 + lane;
	});
	for (u32 lane = 0; lane < 4; lane++)
		EXPECT_EQ(0xC0 + lane, qword(1, 0x3FF)[lane]);
	// VU0: -1 from VI0 has bit 10 set, so it reaches VU1's registers' last slot of the 64.
	Run(0, {op("SQ", VuOperands().Dest(8).Fs(1).Ft(0).Imm(-1))}, [](VuRegisters& r) { r.VF[1].UL[0] = 0xD00D; });
	// Slot 0x3F times four words is word 252 of the register block. Dest(8) stores lane x alone,
	// so that one word is the whole result.
	EXPECT_EQ(0xD00Du, reinterpret_cast<u32*>(&vu1Regs)[0x3F * 4]);
}

// A load into VF0 has no visible result, so it is tempting to drop the instruction, but the index
// update must survive. VF0 must also still read as (0, 0, 0, 1).
TEST_F(MicroVuMemoryTest, SteppingLoadsIntoVf0StillStepTheirIndex)
{
	for (int unit = 0; unit < 2; unit++)
	{
		SCOPED_TRACE(unit);
		Run(unit,
			{op("LQI", VuOperands().Dest(15).Ft(0).Fs(2)), op("LQD", VuOperands().Dest(15).Ft(0).Fs(0)),
				op("LQD", VuOperands().Dest(15).Ft(0).Fs(3))},
			[](VuRegisters& r) {
				r.VI[2].US[0] = 0x20;
				r.VI[3].US[0] = 0;
			});
		const VuRegisters& r = regsOf(unit);
		EXPECT_EQ(0x21, r.VI[2].US[0]);
		// The decrement wraps in 16 bits, from 0 to 0xFFFF.
		EXPECT_EQ(0xFFFF, r.VI[3].US[0]);
		EXPECT_EQ(0u, r.VF[0].UL[0]);
		EXPECT_EQ(0x3F800000u, r.VF[0].UL[3]);
	}
}

TEST_F(MicroVuMemoryTest, IntegerLoadsAndStoresUseTheLowHalfword)
{
	// Dest(12) names both x and y for the first load, and x is the lane that counts. The y word
	// holds a different value, so taking it would give 0xDEF0 instead of 0x5678.
	Run(1,
		{op("ILW", VuOperands().Dest(12).Ft(3).Fs(1).Imm(2)), op("ISW", VuOperands().Dest(15).Ft(4).Fs(1).Imm(3)),
			op("ILWR", VuOperands().Dest(1).Ft(5).Fs(1))},
		[](VuRegisters& r) {
			r.VI[1].US[0] = 0x10;
			r.VI[4].US[0] = 0xBEEF;
			qword(1, 0x12)[0] = 0x12345678; // x: its low halfword
			qword(1, 0x12)[1] = 0x9ABCDEF0;
			qword(1, 0x10)[3] = 0xFFFF7777;
			// Filled with ones so that the store is seen to clear the upper halfword of each lane
			// as well as write the lower one.
			for (int lane = 0; lane < 4; lane++)
				qword(1, 0x13)[lane] = 0xFFFFFFFF;
		});
	EXPECT_EQ(0x5678, vu1Regs.VI[3].US[0]);
	for (int lane = 0; lane < 4; lane++)
		EXPECT_EQ(0x0000BEEFu, qword(1, 0x13)[lane]) << lane;
	EXPECT_EQ(0x7777, vu1Regs.VI[5].US[0]);
}

TEST_F(MicroVuMemoryTest, MovesRotateAndWidenAsTheUnitDoes)
{
	for (int unit = 0; unit < 2; unit++)
	{
		SCOPED_TRACE(unit);
		Run(unit,
			{op("MR32", VuOperands().Dest(1).Ft(2).Fs(1)), op("MFIR", VuOperands().Dest(15).Ft(3).Fs(4)),
				op("MTIR", VuOperands().Ft(5).Fs(1).Fsf(2)), op("MR32", VuOperands().Dest(15).Ft(6).Fs(6))},
			[](VuRegisters& r) {
				for (u32 lane = 0; lane < 4; lane++)
				{
					r.VF[1].UL[lane] = 0x100 + lane;
					r.VF[2].UL[lane] = 0x200 + lane;
					r.VF[6].UL[lane] = 0x600 + lane;
				}
				r.VF[1].UL[2] = 0xABCD1234;
				r.VI[4].US[0] = 0x8000;
			});
		const VuRegisters& r = regsOf(unit);
		// MR32.w: Ft.w = Fs.x, the rest kept.
		EXPECT_EQ(0x100u, r.VF[2].UL[3]);
		EXPECT_EQ(0x200u, r.VF[2].UL[0]);
		EXPECT_EQ(0x202u, r.VF[2].UL[2]);
		// MFIR sign-extends the 16-bit register: 0x8000 becomes 0xFFFF8000 in all four lanes.
		for (int lane = 0; lane < 4; lane++)
			EXPECT_EQ(0xFFFF8000u, r.VF[3].UL[lane]) << lane;
		// MTIR keeps the low half of the chosen lane, here z, so 0xABCD1234 gives 0x1234.
		EXPECT_EQ(0x1234, r.VI[5].US[0]);
		// In place: (y, z, w, x).
		EXPECT_EQ(0x601u, r.VF[6].UL[0]);
		// With source and destination the same, copying lane by lane from x would already have
		// lost the old x by the time w needs it, leaving 0x601 here.
		EXPECT_EQ(0x600u, r.VF[6].UL[3]);
	}
}

// The lower half of a pair sees the VF values from before the upper half: MR32 reads the
// lane after each destination lane, which the upper's ABS overwrites in the same pair.
TEST_F(MicroVuMemoryTest, Mr32ReadsTheLaneItRotatesFromBeforeTheUpperWritesIt)
{
	const struct
	{
		u32 dest, source; // lane indices, x = 0
	} cases[] = {{0, 1}, {1, 2}, {2, 3}, {3, 0}};
	const u32 old[4] = {0x3F800000, 0x40000000, 0x40400000, 0x40800000}; // 1, 2, 3, 4
	for (int unit = 0; unit < 2; unit++)
		for (const auto& c : cases)
		{
			SCOPED_TRACE(testing::Message() << "unit " << unit << " dest lane " << c.dest);
			// This run executes no-ops to put the registers in place. The pair under test is
			// placed afterwards, because Run can only pair a lower instruction with an upper
			// no-op.
			Run(unit, {}, [&](VuRegisters& r) {
				for (u32 lane = 0; lane < 4; lane++)
				{
					r.VF[2].UL[lane] = old[lane];
					r.VF[3].UL[lane] = 0xC0A00000 + (lane << 20); // -5 and below
					r.VF[8].UL[lane] = 0;
				}
			});
			// The mask keeps the low 27 bits, leaving the upper word's flag bits clear. The E bit
			// goes on the following pair instead.
			const u32 abs = vuEncode("ABS", VuOperands().Dest(8 >> c.source).Ft(2).Fs(3)) & 0x07FFFFFF;
			const std::vector<u32> words = {op("MR32", VuOperands().Dest(8 >> c.dest).Ft(8).Fs(2)), abs, LowerNop,
				UpperNop | VU_E_BIT, LowerNop, UpperNop};
			mVUharnessPlace(unit, words);
			ASSERT_TRUE(mVUharnessRun(unit, true, 0));
			const VuRegisters& r = regsOf(unit);
			// For the case {0, 1}, VF8.x must be the old VF2.y, 0x40000000, although ABS puts
			// 0x40B00000 into VF2.y in the same pair. The next check confirms that ABS did write
			// it.
			EXPECT_EQ(old[c.source], r.VF[8].UL[c.dest]);
			EXPECT_EQ(0x40A00000 + (c.source << 20), r.VF[2].UL[c.source]);
		}
}

// When both halves of a pair write one VF register the upper's result stays; a lower that also
// writes VI or R still does that part (LQI and LQD step their index, RNEXT advances R).
TEST_F(MicroVuMemoryTest, UpperWritingTheLowersVfKeepsOnlyTheLowersSideEffects)
{
	const u32 three = 0x40400000;
	const struct
	{
		const char* name;
		u32 lower;
		// VI2 and R expected after the run. VI2 starts at 0x20 and R at 0x3F800001, so a row
		// repeating those values says the instruction must leave them alone.
		u16 vi2;
		u32 r;
	} cases[] = {
		{"LQ", op("LQ", VuOperands().Dest(15).Ft(5).Fs(2).Imm(0)), 0x20, 0x3F800001},
		{"LQI", op("LQI", VuOperands().Dest(15).Ft(5).Fs(2)), 0x21, 0x3F800001},
		{"LQD", op("LQD", VuOperands().Dest(15).Ft(5).Fs(2)), 0x1F, 0x3F800001},
		{"RNEXT", op("RNEXT", VuOperands().Dest(15).Ft(5)), 0x20, 0x3F800002},
	};
	const u32 add = vuEncode("ADD", VuOperands().Dest(15).Fd(5).Fs(1).Ft(3)) & 0x07FFFFFF;
	for (int unit = 0; unit < 2; unit++)
		for (const auto& c : cases)
		{
			SCOPED_TRACE(testing::Message() << "unit " << unit << " " << c.name);
			Run(unit, {}, [unit](VuRegisters& r) {
				for (u32 lane = 0; lane < 4; lane++)
				{
					r.VF[1].UL[lane] = 0x3F800000; // 1
					r.VF[3].UL[lane] = 0x40000000; // 2
					// LQD steps before it reads and so takes quadword 0x1F, while LQ and LQI read
					// 0x20. Both hold values unlike 3.0, so a load that wrongly won over the ADD
					// would show.
					qword(unit, 0x1F)[lane] = 0x11111111;
					qword(unit, 0x20)[lane] = 0x22222222;
				}
				r.VI[2].US[0] = 0x20;
				r.VI[VU_REG_R].UL[0] = 0x3F800001;
			});
			mVUharnessPlace(unit, {c.lower, add, LowerNop, UpperNop | VU_E_BIT, LowerNop, UpperNop});
			ASSERT_TRUE(mVUharnessRun(unit, true, 0));
			const VuRegisters& r = regsOf(unit);
			for (int lane = 0; lane < 4; lane++)
				EXPECT_EQ(three, r.VF[5].UL[lane]) << lane;
			EXPECT_EQ(c.vi2, r.VI[2].US[0]);
			EXPECT_EQ(c.r, r.VI[VU_REG_R].UL[0]);
		}
}

TEST_F(MicroVuMemoryTest, RandomRegisterStepsAndInitialises)
{
	for (int unit = 0; unit < 2; unit++)
	{
		SCOPED_TRACE(unit);
		// Dest(5) is y and w, so x must keep 0x77. R steps by shifting its low 23 bits left, here
		// from 1 to 2, under the fixed top bits 0x3F800000.
		Run(unit, {op("RNEXT", VuOperands().Dest(5).Ft(2))}, [](VuRegisters& r) {
			r.VI[VU_REG_R].UL[0] = 0x3F800001;
			r.VF[2].UL[0] = 0x77;
		});
		EXPECT_EQ(0x3F800002u, regsOf(unit).VI[VU_REG_R].UL[0]);
		EXPECT_EQ(0x3F800002u, regsOf(unit).VF[2].UL[1]);
		EXPECT_EQ(0x77u, regsOf(unit).VF[2].UL[0]);
		// Bit 22 XOR bit 4 enters at bit 0; bit 22 leaves.
		Run(unit, {op("RNEXT", VuOperands().Dest(8).Ft(2))}, [](VuRegisters& r) { r.VI[VU_REG_R].UL[0] = 0x3FC00000; });
		// The low 23 bits are 0x400000. The shift drops that bit, and 1 XOR 0 enters at the
		// bottom, leaving 1.
		EXPECT_EQ(0x3F800001u, regsOf(unit).VI[VU_REG_R].UL[0]);
		Run(unit, {op("RINIT", VuOperands().Fs(1).Fsf(0)), op("RGET", VuOperands().Dest(15).Ft(3))},
			[](VuRegisters& r) { r.VF[1].UL[0] = 0xBF812345; });
		// RINIT takes the low 23 bits, 0x012345, and replaces the sign and exponent with those of
		// 1.0, so R always reads as a float from 1 up to 2.
		EXPECT_EQ(0x3F812345u, regsOf(unit).VI[VU_REG_R].UL[0]);
		EXPECT_EQ(0x3F812345u, regsOf(unit).VF[3].UL[2]);
		Run(unit, {op("RXOR", VuOperands().Fs(1).Fsf(3))}, [](VuRegisters& r) {
			r.VI[VU_REG_R].UL[0] = 0x3F8000FF;
			r.VF[1].UL[3] = 0xC00000F0;
		});
		// 0xFF XOR 0xF0 is 0x0F. The top bits of 0xC00000F0 must not reach R's fixed ones.
		EXPECT_EQ(0x3F80000Fu, regsOf(unit).VI[VU_REG_R].UL[0]);
	}
}

TEST_F(MicroVuMemoryTest, VifRegistersAreReadMaskedPerUnit)
{
	VifRegisterBlock& vif0 = *reinterpret_cast<VifRegisterBlock*>(&eeHwRegs.image[VIF0_REGISTER_BASE & 0xFFFF]);
	VifRegisterBlock& vif1 = *reinterpret_cast<VifRegisterBlock*>(&eeHwRegs.image[VIF1_REGISTER_BASE & 0xFFFF]);
	// The values have bits above each unit's mask: VU0 keeps eight bits, so 0x3AB reads as 0xAB,
	// and VU1 keeps ten, so 0x7AB reads as 0x3AB. TOP's 0x3CD fits in ten bits and comes through
	// whole.
	vif0.ITOP = 0x3AB;
	Run(0, {op("XITOP", VuOperands().Ft(1))}, [](VuRegisters&) {});
	EXPECT_EQ(0xAB, vu0Regs.VI[1].US[0]);
	vif1.ITOP = 0x7AB;
	vif1.TOP = 0x3CD;
	Run(1, {op("XITOP", VuOperands().Ft(1)), op("XTOP", VuOperands().Ft(2))}, [](VuRegisters&) {});
	EXPECT_EQ(0x3AB, vu1Regs.VI[1].US[0]);
	EXPECT_EQ(0x3CD, vu1Regs.VI[2].US[0]);
}

// superVU's flag cells and Q/P result timing, on programs run as the EE starts them: flags that
// reach a pair four cycles after their producer, in the same block or across a block's entry, the
// FDIV and EFU results and their commits, and programs whose flag cells fill more than the
// scratch area's first size.
#include "SuperVuTestKit.h"
#include "Watchdog.h"

#include "vu/VuMicroControl.h"
#include "x86/superVU/SuperVuCompile.h"

#include <cstring>

namespace
{
	const u32 UpperNop = 0x000002FF;

	u32 Op(const char* mnemonic, const VuOperands& operands = VuOperands())
	{
		return vuEncode(mnemonic, operands);
	}

	u32 FloatBits(float f)
	{
		u32 bits;
		std::memcpy(&bits, &f, sizeof(bits));
		return bits;
	}

	class SuperVuTimingTest : public SuperVuTest
	{
	protected:
		static void Run(int unit, const VuProgram& program)
		{
			vuLoadProgram(unit, 0, program);
			if (unit)
			{
				vu1StartMicro(0);
				vu1WaitForEnd();
			}
			else
			{
				vu0ExecMicro(0);
				vu0WaitForEnd();
			}
		}
	};
}

// Every pair of VU1's whole micro memory writes MAC and status, and reads status or sets clip:
// two or three cells per pair, past the scratch area's 4096 cells.
TEST_F(SuperVuTimingTest, AProgramOfFlagWritingPairsFillingVu1sMemoryKeepsItsCellsInTheArea)
{
	Watchdog watchdog(60, "2048 flag-writing pairs");
	const u32 pairs = VU1_MEMORY_SIZE / 8;
	VuProgram program;
	for (u32 i = 0; i < pairs; i++)
	{
		u32 upper = Op("ADD", VuOperands().Dest(VU_X).Fd(1).Fs(1).Ft(2));
		u32 lower = i & 1 ? Op("FCSET", VuOperands().Imm(static_cast<s32>(i))) : Op("FSAND", VuOperands().Ft(3).Imm(0xFFF));
		if (i == 1000)
			lower = Op("B", VuOperands().Imm(1));  // blocks are at most 1945 pairs long
		if (i == pairs - 8)
			upper = Op("SUB", VuOperands().Dest(VU_X).Fd(4).Fs(1).Ft(1));
		if (i > pairs - 8)
		{
			upper = UpperNop;
			lower = VU_LOWER_NOP;
		}
		if (i == pairs - 3)
			lower = Op("FSAND", VuOperands().Ft(5).Imm(0xFFF));
		program.Pair(upper, lower, i == pairs - 2 ? VU_E_BIT : 0);
	}
	VuRegisters& vu = vu1Regs;
	vu.VF[1].F[0] = 0.0f;
	vu.VF[2].F[0] = 1.0f;
	vu.VI[VU_REG_STATUS].UL[0] = 0;
	Run(1, program);

	EXPECT_LE(svuScratchPos, svuScratchEnd);
	EXPECT_GT(svuScratchPos - svuScratch, 0x4000);
	// pairs - 8 additions of 1.0; the last status read sees the subtraction's zero and its sticky
	// bit, the reads before it no flag at all.
	EXPECT_EQ(FloatBits(static_cast<float>(pairs - 8)), vu.VF[1].UL[0]);
	EXPECT_EQ(0x041u, vu.VI[5].UL[0]);
	EXPECT_EQ(0u, vu.VI[3].UL[0]);
	EXPECT_EQ(0x041u, vu.VI[VU_REG_STATUS].UL[0] & 0xFFF);
	EXPECT_EQ(pairs - 9, vu.VI[VU_REG_CLIP].UL[0]);
}

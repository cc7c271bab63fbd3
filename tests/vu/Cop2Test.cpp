// VU0 as the EE's coprocessor 2: the dispatch of COP2 words run by the EE interpreter, the
// transfers and their interlock, CTC2's control effects, LQC2/SQC2, the BC2 branches and the
// micro-program calls; the assembled macro words storing what their micro forms store; and the
// transfers, calls and flag writes again with the interpreters running programs in micro memory.
#include "ConsoleCapture.h"
#include "GuestMachine.h"
#include "HandlerPage.h"
#include "MachineMemory.h"
#include "ScriptedVuProvider.h"
#include "VuEncoder.h"
#include "VuProgram.h"
#include "Watchdog.h"
#include "ee/EventTest.h"
#include "ee/InterpCore.h"
#include "ee/R5900.h"
#include "ee/Vtlb.h"
#include "vu/Cop2.h"
#include "vu/VuLower.h"
#include "vu/VuMicroControl.h"
#include "vu/VuMicroInterp.h"
#include "vu/VuRegisters.h"
#include "vu/VuUpper.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>

namespace
{

const u32 BranchPc = 0x80101000;
const u32 VpuVu0Running = 1u << 0;
const u32 VpuVu1Running = 1u << 8;

u32& vpuStat() { return vu0Regs.VI[VU_REG_VPU_STAT].UL[0]; }

u32 cop2(u32 rs, u32 rt, u32 rd, bool interlock = false)
{
	return 0x48000000u | rs << 21 | rt << 16 | rd << 11 | (interlock ? 1u : 0u);
}

// The COP2 macro word of an upper instruction: the micro word's low 25 bits under COP2 CO.
u32 macroUpper(const char* mnemonic, const VuOperands& operands)
{
	return 0x4a000000u | vuEncode(mnemonic, operands);
}

u32 vcallms(u32 address)
{
	return 0x4a000038u | (address / 8) << 6;
}

const u32 Vcallmsr = 0x4a00d839;  // vcallmsr vi27
const u32 LowerNop = 0x8000033c;  // MOVE VF0, VF0 with no lanes

void setX(int reg, u32 bits)
{
	vu0Regs.VF[reg].UL[0] = bits;
}

class Cop2Test : public ::testing::Test
{
protected:
	ScriptedVuProvider vu0{0};
	ScriptedVuProvider vu1{1};
	VuCpuProvider* savedVu0 = nullptr;
	VuCpuProvider* savedVu1 = nullptr;

	void SetUp() override
	{
		MachineMemory::Reset();
		vuMemoryReset();
		std::memset(&eeRegs, 0, sizeof(eeRegs));
		eeCycleFraction = 0;
		savedVu0 = vu0ActiveCpu;
		savedVu1 = vu1ActiveCpu;
		vu0ActiveCpu = &vu0;
		vu1ActiveCpu = &vu1;
	}

	void TearDown() override
	{
		vu0ActiveCpu = savedVu0;
		vu1ActiveCpu = savedVu1;
		vpuStat() = 0;
	}

	// Runs one word at BranchPc through the interpreter's opcode tables.
	static void exec(u32 word, u32 next = 0)
	{
		vtlbWrite32(BranchPc, word);
		vtlbWrite32(BranchPc + 4, next);
		eeRegs.pc = BranchPc;
		intExecInstruction();
	}
};

TEST_F(Cop2Test, TransfersMoveWholeRegistersAndSignExtendControlWords)
{
	eeRegs.gpr[5].UD[0] = 0x80001234u;
	exec(cop2(6, 5, 1));  // ctc2 a1, vi1
	EXPECT_EQ(0x80001234u, vu0Regs.VI[1].UL[0]);
	eeRegs.gpr[6].UD[1] = 0x1122334455667788ull;
	exec(cop2(2, 6, 1, true));  // cfc2.i a2, vi1
	EXPECT_EQ(0xffffffff80001234ull, eeRegs.gpr[6].UD[0]);
	EXPECT_EQ(0x1122334455667788ull, eeRegs.gpr[6].UD[1]);

	// A micro IADD on VI1 then changes only its low half.
	vu0Regs.VI[2].UL[0] = 1;
	vu0Regs.code = vuEncode("IADD", VuOperands().Fd(1).Fs(1).Ft(2));
	vu0LowerOpTable[vu0Regs.code >> 25]();
	EXPECT_EQ(0x80001235u, vu0Regs.VI[1].UL[0]);

	eeRegs.gpr[7].UD[0] = 0x0123456789abcdefull;
	eeRegs.gpr[7].UD[1] = 0xfedcba9876543210ull;
	exec(cop2(5, 7, 3));  // qmtc2 a3, vf3
	exec(cop2(1, 8, 3));  // qmfc2 t0, vf3
	EXPECT_EQ(0, std::memcmp(&eeRegs.gpr[7], &eeRegs.gpr[8], 16));
	EXPECT_EQ(0, std::memcmp(&eeRegs.gpr[7], &vu0Regs.VF[3], 16));

	// VF0 and the control registers 0, 17, 26 and 29 never change; r0 stays 0.
	VuRegisters before;
	std::memcpy(&before, &vu0Regs, sizeof(before));
	exec(cop2(5, 7, 0));
	for (const u32 rd : {0u, 17u, 26u, 29u})
		exec(cop2(6, 7, rd));
	EXPECT_EQ(0, std::memcmp(&before, &vu0Regs, sizeof(before)));
	exec(cop2(1, 0, 3));
	exec(cop2(2, 0, 1));
	EXPECT_EQ(0u, eeRegs.gpr[0].UD[0] | eeRegs.gpr[0].UD[1]);
}

TEST_F(Cop2Test, FbrstKeepsItsEnableBitsAndResetsBothUnits)
{
	ConsoleCapture console;
	eeRegs.gpr[5].UD[0] = 0x0c0c;
	exec(cop2(6, 5, VU_REG_FBRST));
	EXPECT_EQ(0x0c0cu, vu0Regs.VI[VU_REG_FBRST].UL[0]);
	EXPECT_EQ(0, console.Count("fixme"));

	vpuStat() = 0x0505;
	eeRegs.gpr[5].UD[0] = 0x0f0f;
	exec(cop2(6, 5, VU_REG_FBRST));
	EXPECT_EQ(1, console.Count("fixme: VU0 Force Break"));
	EXPECT_EQ(1, console.Count("fixme: VU1 Force Break"));
	EXPECT_EQ(0u, vu0Regs.VI[VU_REG_FBRST].UL[0]);
	EXPECT_EQ(0u, vpuStat());
}

// The force-break bits only report: they are not kept and stop nothing.
TEST_F(Cop2Test, FbrstForceBreakBitsReportAndAreNotKept)
{
	ConsoleCapture console;
	vpuStat() = 0x0101;
	vu0Regs.VI[VU_REG_FBRST].UL[0] = 0x0c0c;
	eeRegs.gpr[5].UD[0] = 0x0101;
	exec(cop2(6, 5, VU_REG_FBRST));
	exec(cop2(2, 6, VU_REG_FBRST));  // cfc2 a2, FBRST
	EXPECT_EQ(0u, eeRegs.gpr[6].UD[0]);
	EXPECT_EQ(1, console.Count("fixme: VU0 Force Break"));
	EXPECT_EQ(1, console.Count("fixme: VU1 Force Break"));
	EXPECT_EQ(0x0101u, vpuStat());
}

TEST_F(Cop2Test, Cmsar1StartsVu1OnlyWhileItIsIdle)
{
	vu1.Script(100);
	eeRegs.gpr[5].UD[0] = 0xabcd0040;
	exec(cop2(6, 5, 31));
	ASSERT_FALSE(vu1.runs.empty());
	EXPECT_EQ(0x40u, vu1Regs.VI[VU_REG_TPC].UL[0] & 0xffff);
	EXPECT_EQ(0u, vpuStat() & VpuVu1Running);  // ran to its end before CTC2 returned

	vu1.runs.clear();
	vpuStat() |= VpuVu1Running;
	vu1Regs.VI[VU_REG_TPC].UL[0] = 0x200;
	exec(cop2(6, 5, 31));
	EXPECT_TRUE(vu1.runs.empty());
	EXPECT_EQ(0x200u, vu1Regs.VI[VU_REG_TPC].UL[0]);
}

TEST_F(Cop2Test, InterlockWaitsForTheMBitAndChargesTwiceTheVu0Cycles)
{
	vu0Regs.VF[4].UL[0] = 0x3f800000;
	for (const bool interlock : {false, true})
	{
		vu0.Script(ScriptedVuProvider::Forever, 300);
		vpuStat() = VpuVu0Running;
		vu0Regs.flags = 0;
		const u32 vuStart = vu0Regs.cycle;
		eeRegs.cycle = 1000;
		exec(cop2(1, 9, 4, interlock));
		EXPECT_EQ(0x3f800000u, eeRegs.gpr[9].UL[0]);
		const u32 run = vu0Regs.cycle - vuStart;
		if (interlock)
		{
			EXPECT_GE(run, 300u);
			EXPECT_EQ(1000u + 2 * run, eeRegs.cycle);
		}
		else
		{
			EXPECT_EQ(0u, run);
			EXPECT_EQ(1000u, eeRegs.cycle);
		}
	}
}

TEST_F(Cop2Test, Lqc2AndSqc2ClearTheLowFourAddressBits)
{
	const u32 pattern[4] = {0x11111111, 0x22222222, 0x33333333, 0x44444444};
	std::memcpy(&vu0Regs.VF[1], pattern, 16);
	u8* vu1Data = vuMemory + VU1_DATA_OFFSET;
	u8 after[16];
	std::memcpy(after, vu1Data + VU1_MEMORY_SIZE, 16);
	eeRegs.gpr[4].UD[0] = 0x1100fff0;
	exec(0xf8810008);  // sqc2 vf1, 8(a0): 0x1100fff8, the last qword of VU1 data memory
	EXPECT_EQ(0, std::memcmp(vu1Data + 0x3ff0, pattern, 16));
	EXPECT_EQ(0, std::memcmp(vu1Data + VU1_MEMORY_SIZE, after, 16));

	// VU0's data window is mirrored every 4 KB.
	eeRegs.gpr[4].UD[0] = 0x11004ff0;
	exec(0xd8820008);  // lqc2 vf2, 8(a0)
	EXPECT_EQ(0, std::memcmp(&vu0Regs.VF[2], vuMemory + VU0_DATA_OFFSET + 0xff0, 16));

	// Through RAM and the scratchpad.
	vtlbMapScratchpad(0x70000000);
	for (const u32 base : {0x80200000u, 0x70000100u})
	{
		std::memset(&vu0Regs.VF[3], 0, 16);
		eeRegs.gpr[4].UD[0] = base;
		exec(0xf8810004);  // sqc2 vf1, 4(a0)
		exec(0xd883000c);  // lqc2 vf3, 12(a0)
		EXPECT_EQ(0, std::memcmp(&vu0Regs.VF[3], pattern, 16)) << std::hex << base;
		EXPECT_EQ(pattern[2], vtlbRead32(base + 8)) << std::hex << base;
	}

	// LQC2 into VF0 still reads: a handler page sees the access.
	const u32 id = HandlerPage::Register();
	vtlbMapHandlerPages(id, 0x10020000, 0x1000);
	vtlbMapVirtual(0x10020000, 0xb0020000, 0x1000);
	HandlerPage::lastAddress = 0;
	eeRegs.gpr[4].UD[0] = 0xb0020010;
	const VuVector vf0 = vu0Regs.VF[0];
	exec(0xd8800008);  // lqc2 vf0, 8(a0)
	EXPECT_EQ(0x10u, HandlerPage::lastAddress & 0xfff);
	EXPECT_EQ(0, std::memcmp(&vf0, &vu0Regs.VF[0], 16));
}

TEST_F(Cop2Test, Lqc2ThatRaisesATlbMissLeavesItsRegister)
{
	ConsoleCapture console;
	const u32 pattern[4] = {0xa5a5a5a5, 0x5a5a5a5a, 0x12345678, 0x9abcdef0};
	std::memcpy(&vu0Regs.VF[5], pattern, 16);
	eeRegs.gpr[4].UD[0] = 0xffffffffb8000000ull;  // unconnected physical space, through kseg1
	exec(0xd8850000);  // lqc2 vf5, 0(a0)
	EXPECT_TRUE(console.Contains("cpuTlbMiss"));
	EXPECT_EQ(0x80000000u, eeRegs.pc);
	EXPECT_EQ(0, std::memcmp(&vu0Regs.VF[5], pattern, 16));
}

// The assembled COP2 macro words, run through the whole dispatch, store what their micro forms
// store. DIV, SQRT and RSQRT publish Q and status at once.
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

TEST_F(Cop2Test, MacroWordsStoreWhatTheirMicroFormsStore)
{
	std::mt19937 rng(29);
	for (const MacroWord& m : macroWords)
	{
		SCOPED_TRACE(m.mnemonic);
		for (int round = 0; round < 4; ++round)
		{
			VuRegisters start;
			std::memcpy(&start, &vu0Regs, sizeof(start));
			for (int r = 1; r < 32; ++r)
				for (int lane = 0; lane < 4; ++lane)
					start.VF[r].UL[lane] = (rng() & 0x80000000u) | ((110 + rng() % 36) << 23) | (rng() & 0x7fffff);
			for (int r = 1; r < 16; ++r)
				start.VI[r].UL[0] = rng();
			start.VI[20].UL[0] = 0x3f800000u | (rng() & 0x7fffff);
			for (u32 i = 0; i < VU0_MEMORY_SIZE; ++i)
				vuMemory[VU0_DATA_OFFSET + i] = static_cast<u8>(rng());
			u8 dataStart[VU0_MEMORY_SIZE];
			std::memcpy(dataStart, vuMemory + VU0_DATA_OFFSET, sizeof(dataStart));
			VuRegisters vu1Start;
			std::memcpy(&vu1Start, &vu1Regs, sizeof(vu1Start));

			std::memcpy(&vu0Regs, &start, sizeof(start));
			if (m.half == VuHalf::Upper)
			{
				vu0Regs.code = m.word & 0x01ffffff;
				vuUpperTable[0][vu0Regs.code & 0x3f]();
			}
			else
			{
				VuOperands o;
				o.dest = m.o.dest; o.ft = m.o.ft; o.fs = m.o.fs; o.fd = m.o.fd;
				o.ftf = m.o.ftf; o.fsf = m.o.fsf; o.imm = m.o.imm;
				vu0Regs.code = vuEncode(m.mnemonic, o);
				vu0LowerOpTable[vu0Regs.code >> 25]();
			}
			VuRegisters micro, microVu1;
			std::memcpy(&micro, &vu0Regs, sizeof(micro));
			std::memcpy(&microVu1, &vu1Regs, sizeof(microVu1));
			u8 microData[VU0_MEMORY_SIZE];
			std::memcpy(microData, vuMemory + VU0_DATA_OFFSET, sizeof(microData));

			std::memcpy(&vu0Regs, &start, sizeof(start));
			std::memcpy(&vu1Regs, &vu1Start, sizeof(vu1Start));
			std::memcpy(vuMemory + VU0_DATA_OFFSET, dataStart, sizeof(dataStart));
			exec(m.word);
			EXPECT_EQ(m.word, vu0Regs.code);
			EXPECT_EQ(0, std::memcmp(vu0Regs.VF, micro.VF, sizeof(micro.VF)));
			EXPECT_EQ(0, std::memcmp(&vu0Regs.ACC, &micro.ACC, sizeof(micro.ACC)));
			EXPECT_EQ(0, std::memcmp(vu0Regs.VI, micro.VI, 16 * sizeof(micro.VI[0])));
			EXPECT_EQ(micro.VI[20].UL[0], vu0Regs.VI[20].UL[0]);
			EXPECT_EQ(0, std::memcmp(&vu1Regs, &microVu1, sizeof(microVu1)));
			EXPECT_EQ(0, std::memcmp(vuMemory + VU0_DATA_OFFSET, microData, sizeof(microData)));
			const std::string name = m.mnemonic;
			if (name == "DIV" || name == "SQRT" || name == "RSQRT")
			{
				EXPECT_EQ(micro.pendingQ.UL[0], vu0Regs.VI[22].UL[0]);
				EXPECT_EQ(micro.pendingStatus, vu0Regs.VI[VU_REG_STATUS].UL[0]);
			}
			std::memcpy(&vu1Regs, &vu1Start, sizeof(vu1Start));
		}
	}
}

// The macro forms' own edge cases, through the dispatch.
TEST_F(Cop2Test, MacroLowerFormsReachVu1ThroughTheWindowAndKeepVi0)
{
	// vlqd.xyzw vf1, (--vi7) from VI7 = 0: VI7 becomes 0xffff and the address 0xffff0 reads
	// VU1's VI31 slot.
	vu1Regs.VI[31].UL[0] = 0x1234;
	vu1Regs.VI[31].UL[1] = 0x5678;
	vu0Regs.VI[7].UL[0] = 0;
	exec(0x4be13b7e);
	EXPECT_EQ(0xffffu, vu0Regs.VI[7].UL[0] & 0xffff);
	EXPECT_EQ(0x1234u, vu0Regs.VF[1].UL[0]);
	EXPECT_EQ(0x5678u, vu0Regs.VF[1].UL[1]);

	// vsqi.xyzw vf2, (vi3++) with VI3 = 0x400 writes VU1's VF0.
	const u32 pattern[4] = {1, 2, 3, 4};
	std::memcpy(&vu0Regs.VF[2], pattern, 16);
	vu0Regs.VI[3].UL[0] = 0x400;
	exec(0x4be3137d);
	EXPECT_EQ(0, std::memcmp(&vu1Regs.VF[0], pattern, 16));
	EXPECT_EQ(0x401u, vu0Regs.VI[3].UL[0]);

	// viaddi vi4, vi5, -1 (imm5 0x1f).
	vu0Regs.VI[5].UL[0] = 0;
	exec(0x4a042ff2);
	EXPECT_EQ(0xffffu, vu0Regs.VI[4].UL[0] & 0xffff);

	// vrnext.x vf6, R from the fraction 0x10.
	vu0Regs.VI[20].UL[0] = 0x3f800010;
	exec(0x4b06043c);
	EXPECT_EQ(0x3f800021u, vu0Regs.VI[20].UL[0]);
	EXPECT_EQ(0x3f800021u, vu0Regs.VF[6].UL[0]);
}

TEST_F(Cop2Test, MacroUpperFormsReadTheirOperandsFirstAndIgnoreDest)
{
	// vmaxx.xyzw vf3, vf4, vf3x: every lane compares with the x read before the first write.
	const u32 vf3[4] = {0x3f800000, 0x40a00000, 0xc0000000, 0x40400000};  // 1, 5, -2, 3
	const u32 vf4[4] = {0x40000000, 0, 0, 0};                              // 2, 0, 0, 0
	std::memcpy(&vu0Regs.VF[3], vf3, 16);
	std::memcpy(&vu0Regs.VF[4], vf4, 16);
	exec(0x4be320d0);
	const u32 maxed[4] = {0x40000000, 0x3f800000, 0x3f800000, 0x3f800000};
	EXPECT_EQ(0, std::memcmp(&vu0Regs.VF[3], maxed, 16));

	// vopmula with dest 0 still writes ACC x, y, z; ACC.w and the w MAC bits stay.
	const u32 one = 0x3f800000, two = 0x40000000;
	for (int lane = 0; lane < 4; ++lane)
	{
		vu0Regs.VF[1].UL[lane] = one;
		vu0Regs.VF[2].UL[lane] = two;
		vu0Regs.ACC.UL[lane] = 0x12345678;
	}
	vu0Regs.pendingMac = 0x1111;  // the w bits of every kind
	exec(0x4a020afe);
	EXPECT_EQ(two, vu0Regs.ACC.UL[0]);
	EXPECT_EQ(two, vu0Regs.ACC.UL[1]);
	EXPECT_EQ(two, vu0Regs.ACC.UL[2]);
	EXPECT_EQ(0x12345678u, vu0Regs.ACC.UL[3]);
	EXPECT_EQ(0x1111u, vu0Regs.VI[VU_REG_MAC].UL[0]);

	// vopmsub.xyz vf0: 2 - 1 x 2 = +0 in x, y, z; VF0 stays, the Z bits reach VI17 at once.
	const VuVector vf0 = vu0Regs.VF[0];
	exec(0x4bc2082e);
	EXPECT_EQ(0, std::memcmp(&vf0, &vu0Regs.VF[0], 16));
	EXPECT_EQ(0x1111u | 0xe, vu0Regs.VI[VU_REG_MAC].UL[0]);
	EXPECT_EQ(1u, vu0Regs.VI[VU_REG_STATUS].UL[0] & 1);

	// vlqi.x vf7, (vi0++) with the is field 16: loads from VI0's address and VI0 stays 0.
	vuMemory[VU0_DATA_OFFSET] = 0x5a;
	exec(0x4b07837c);
	EXPECT_EQ(0x5au, vu0Regs.VF[7].UL[0] & 0xff);
	EXPECT_EQ(0u, vu0Regs.VI[0].UL[0]);
}

TEST_F(Cop2Test, DivideByZeroPublishesQAndStatusAtOnce)
{
	vu0Regs.VF[1].UL[0] = 0xbf800000;  // -1
	vu0Regs.VF[2].UL[0] = 0;
	vu0Regs.VI[VU_REG_STATUS].UL[0] = 0;
	exec(0x4a020bbc);  // vdiv Q, vf1x, vf2x
	EXPECT_EQ(0xff7fffffu, vu0Regs.VI[22].UL[0]);
	EXPECT_EQ(0x20u, vu0Regs.VI[VU_REG_STATUS].UL[0] & 0x830);
}

// Every unassigned rs value, BC2 slot and special slot changes nothing, not even `code`.
TEST_F(Cop2Test, UnassignedSlotsDoNothing)
{
	std::vector<u32> words;
	for (const u32 rs : {0u, 3u, 4u, 7u, 9u, 10u, 11u, 12u, 13u, 14u, 15u})
		words.push_back(cop2(rs, 5, 6) | 0x7ff);
	for (u32 rt = 4; rt < 32; ++rt)
		words.push_back(0x49000003u | rt << 16);
	for (const u32 slot : {51u, 54u, 55u, 58u, 59u})
		words.push_back(0x4be7ffc0u | slot);
	for (u32 slot = 0; slot < 128; ++slot)
		if (slot == 43 || slot == 50 || slot == 51 || slot >= 68)
			words.push_back(0x4be70000u | (slot >> 2) << 6 | 0x3c | (slot & 3));
	for (int r = 0; r < 32; ++r)
		eeRegs.gpr[r].UD[0] = r ? 0x1000 * r : 0;
	vu0Regs.code = 0x5a5a5a5a;
	for (const u32 word : words)
	{
		VuRegisters before;
		std::memcpy(&before, &vu0Regs, sizeof(before));
		R5900Quad gpr[32];
		std::memcpy(gpr, eeRegs.gpr, sizeof(gpr));
		exec(word);
		EXPECT_EQ(0, std::memcmp(&before, &vu0Regs, sizeof(before))) << std::hex << word;
		EXPECT_EQ(0, std::memcmp(gpr, eeRegs.gpr, sizeof(gpr))) << std::hex << word;
		EXPECT_EQ(BranchPc + 4, eeRegs.pc) << std::hex << word;
	}
	exec(0x4a0002ff);  // vnop
	EXPECT_EQ(0x4a0002ffu, vu0Regs.code);
}

TEST_F(Cop2Test, Bc2BranchesOnVu1RunningAndLogTakenBranches)
{
	const u32 slot = 0x25290001;  // addiu t1, t1, 1
	const struct
	{
		const char* name;
		u32 word;
		bool vu1Running, taken, likely;
	} cases[] = {
		{"BC2T with VU1 running", 0x49010003, true, true, false},
		{"BC2F with VU1 running", 0x49000003, true, false, false},
		{"BC2TL with VU1 idle", 0x49030003, false, false, true},
		{"BC2FL with VU1 idle", 0x49020003, false, true, true},
		{"BC2FL with VU1 running", 0x49020003, true, false, true},
		{"BC2F with VU1 idle, offset -1", 0x4900ffff, false, true, false},
	};
	for (const auto& c : cases)
	{
		ConsoleCapture console;
		vpuStat() = c.vu1Running ? VpuVu1Running : 0;
		eeRegs.gpr[9].UD[0] = 0;
		exec(c.word, slot);
		const s16 offset = static_cast<s16>(c.word);
		if (c.taken)
		{
			EXPECT_EQ(BranchPc + 4 + offset * 4, eeRegs.pc) << c.name;
			EXPECT_EQ(1u, eeRegs.gpr[9].UD[0]) << c.name;
			EXPECT_EQ(1, console.Count("VU0 Macro Branch")) << c.name;
		}
		else
		{
			EXPECT_EQ(BranchPc + (c.likely ? 8 : 4), eeRegs.pc) << c.name;
			EXPECT_EQ(0u, eeRegs.gpr[9].UD[0]) << c.name;
			EXPECT_EQ(0, console.Count("VU0 Macro Branch")) << c.name;
		}
	}
}

TEST_F(Cop2Test, AnExceptionInTheDelaySlotKeepsItsVector)
{
	ConsoleCapture console;
	vpuStat() = VpuVu1Running;
	exec(0x49010003, 0x0000000c);  // bc2t with a syscall in its slot
	EXPECT_NE(BranchPc + 16, eeRegs.pc);
	EXPECT_EQ(0x80000180u, eeRegs.pc);
	EXPECT_EQ(BranchPc, eeRegs.cop0[Cop0Epc]);
}

TEST_F(Cop2Test, VcallmsWaitsForTheRunningProgramThenStartsAtItsAddress)
{
	vu0.Script(500);
	vpuStat() = VpuVu0Running;
	vu0Regs.VI[VU_REG_TPC].UL[0] = 0x300;
	vu0.runs.clear();
	exec(0x4a0000b8);  // vcallms 0x10
	EXPECT_EQ(0x10u, vu0Regs.VI[VU_REG_TPC].UL[0] & 0xfff);
	EXPECT_GE(vu0.runs.size(), 2u);  // the old program's end, then the new one's start

	vpuStat() = 0;
	vu0Regs.VI[27].UL[0] = 0x0010;
	exec(0x4a00d839);  // vcallmsr vi27
	EXPECT_EQ(0x80u, vu0Regs.VI[VU_REG_TPC].UL[0] & 0xfff);
}

// The operands of the flag tests: VF1 = (2, 2, 2, 1) lies beyond +|w| in x, y and z, VF2 =
// (-2, -2, -2, 1) beyond -|w|; VF3.x = 1, VF5.x = -1, VF6.x = -2.
void loadFlagOperands()
{
	for (int lane = 0; lane < 3; ++lane)
	{
		vu0Regs.VF[1].UL[lane] = 0x40000000;
		vu0Regs.VF[2].UL[lane] = 0xc0000000;
	}
	vu0Regs.VF[1].UL[3] = vu0Regs.VF[2].UL[3] = 0x3f800000;
	setX(3, 0x3f800000);
	setX(5, 0xbf800000);
	setX(6, 0xc0000000);
}

// A CTC2 write to the clip or status flag is what the next CLIP or flag-setting step builds
// on: the clip flag shifts the written value, the status flag's sticky bits come from it.
TEST_F(Cop2Test, ClipAndStatusWrittenByCtc2AreWhatTheNextStepBuildsOn)
{
	loadFlagOperands();
	const u32 clip1 = macroUpper("CLIP", VuOperands().Fs(1).Ft(1));  // judgement 0x15
	const u32 clip2 = macroUpper("CLIP", VuOperands().Fs(2).Ft(2));  // judgement 0x2a
	const u32 addZero = macroUpper("ADD", VuOperands().Dest(VU_X).Fd(4).Fs(3).Ft(5));  // 1 + -1: Z
	const u32 addNegative = macroUpper("ADD", VuOperands().Dest(VU_X).Fd(4).Fs(3).Ft(6));  // 1 + -2: S
	const struct
	{
		u32 flag;
		u32 first;
		u32 firstMask;
		u32 firstValue;
		u32 written;
		u32 second;
		u32 after;
	} cases[] = {
		// The clip flag after: (written << 6 | 0x2a) in 24 bits.
		{VU_REG_CLIP, clip1, 0x3f, 0x15, 0, clip2, 0x00002a},
		{VU_REG_CLIP, clip1, 0x3f, 0x15, 0x3f, clip2, 0x000fea},
		{VU_REG_CLIP, clip1, 0x3f, 0x15, 0xfedcba, clip2, 0xb72eaa},
		// The status flag after: S, bits 6-9 from the written bits 0-3, and the written bits 4,
		// 5, 10 and 11.
		{VU_REG_STATUS, addZero, 0xf, 0x1, 0, addNegative, 0x002},
		{VU_REG_STATUS, addZero, 0xf, 0x1, 0x838, addNegative, 0xa32},
	};
	for (const auto& c : cases)
	{
		SCOPED_TRACE(std::to_string(c.flag) + " written with " + std::to_string(c.written));
		exec(c.first);
		EXPECT_EQ(c.firstValue, vu0Regs.VI[c.flag].UL[0] & c.firstMask);
		eeRegs.gpr[5].UD[0] = c.written;
		exec(cop2(6, 5, c.flag));
		exec(c.second);
		exec(cop2(2, 7, c.flag));
		EXPECT_EQ(c.after, eeRegs.gpr[7].UL[0]);
	}
}

// The same instructions with the interpreters as the active engines and programs in micro memory.
class Cop2InterpreterTest : public Cop2Test
{
protected:
	Vu0InterpreterProvider vu0Interp;
	Vu1InterpreterProvider vu1Interp;

	void SetUp() override
	{
		Cop2Test::SetUp();
		vu0ActiveCpu = &vu0Interp;
		vu1ActiveCpu = &vu1Interp;
		stopBoth();
	}

	// Both units stopped with nothing pending, as after a reset.
	static void stopBoth()
	{
		vpuStat() = 0;
		for (VuRegisters* r : {&vu0Regs, &vu1Regs})
		{
			r->cycle = 0;
			r->flags = 0;
			r->branchCountdown = r->ebitCountdown = 0;
		}
	}

	// At LoopProgram: 5000 turns of a three-pair loop, then an M-bit pair (pair 15002) that
	// writes VF1 = VF2 + VF3 and VI2 = 7, then a branch to itself for ever.
	static const u32 LoopProgram = 0x100;

	static void loadLoopProgram()
	{
		const u32 nop = vuEncode("NOP");
		vuLoadProgram(0, LoopProgram, VuProgram()
			.Pair(nop, vuEncode("IADDIU", VuOperands().Ft(1).Fs(0).Imm(5000)))
			.Pair(nop, vuEncode("IADDI", VuOperands().Ft(1).Fs(1).Imm(-1)))
			.Pair(nop, vuEncode("IBNE", VuOperands().Ft(1).Fs(0).Imm(-2)))
			.Pair(nop, LowerNop)
			.Pair(vuEncode("ADD", VuOperands().Dest(VU_XYZW).Fd(1).Fs(2).Ft(3)),
				vuEncode("IADDIU", VuOperands().Ft(2).Fs(0).Imm(7)), VU_M_BIT)
			.Pair(nop, vuEncode("B", VuOperands().Imm(-1)))
			.Pair(nop, LowerNop));
		setX(2, 0x3f800000);  // 1
		setX(3, 0x41200000);  // 10
	}
};

TEST_F(Cop2InterpreterTest, InterlockedTransfersWaitForTheMBitOfTheStartedProgram)
{
	Watchdog watchdog(60, "the interlocked transfers");
	loadLoopProgram();
	vu0Regs.VI[27].UL[0] = LoopProgram / 8;  // CMSAR0
	const struct
	{
		const char* what;
		u32 start;
		u32 transfer;
		u32 before;  // the register's value before the M-bit pair
		u32 after;
	} cases[] = {
		{"QMFC2 after VCALLMS", vcallms(LoopProgram), cop2(1, 9, 1), 0, 0x41300000},
		{"CFC2 after VCALLMSR", Vcallmsr, cop2(2, 9, 2), 0, 7},
	};
	for (const auto& c : cases)
	{
		for (const bool interlock : {false, true})
		{
			SCOPED_TRACE(std::string(c.what) + (interlock ? ".I" : ""));
			stopBoth();
			setX(1, 0);
			vu0Regs.VI[2].UL[0] = 0;
			eeRegs.cycle = 1000;
			exec(c.start);
			EXPECT_EQ(6144u, vu0Regs.cycle) << "the start-up slice";
			// The set-up pair and 6143 of the loop's: 2048 decrements.
			EXPECT_EQ(5000u - 2048, vu0Regs.VI[1].UL[0]) << "started at the program";
			exec(c.transfer | (interlock ? 1u : 0u));
			// Slices of 6144 up to the M bit at pair 15002: two after the start-up slice.
			EXPECT_EQ(interlock ? c.after : c.before, eeRegs.gpr[9].UL[0]);
			EXPECT_EQ(interlock ? 18432u : 6144u, vu0Regs.cycle);
			EXPECT_EQ(interlock ? 1000u + 2 * 12288 : 1000u, eeRegs.cycle);
			EXPECT_EQ(VpuVu0Running, vpuStat() & VpuVu0Running) << "the program runs on";
		}
	}
	stopBoth();
}

// The EE time charged by the wait is VU0 time already run: the catch-up after it runs nothing.
TEST_F(Cop2InterpreterTest, CatchUpAfterTheMBitWaitRunsNothingAndOnlyMovesTheEvent)
{
	Watchdog watchdog(60, "the M-bit wait");
	loadLoopProgram();
	eeRegs.cycle = 1000;
	exec(vcallms(LoopProgram));
	EXPECT_EQ(1000u + 0x3000, vu0Interp.lastRunCycle) << "the start-up slice runs ahead";
	exec(cop2(1, 9, 1, true));  // qmfc2.i t1, vf1
	EXPECT_EQ(1000u + 2 * 12288, eeRegs.cycle);

	eeNextEventCycle = eeRegs.cycle + 0x100000;
	vu0Interp.SyncRun(false);
	EXPECT_EQ(18432u, vu0Regs.cycle);
	EXPECT_EQ(1000u + 0x3000 + 2 * 12288, eeNextEventCycle);
	EXPECT_EQ(VpuVu0Running, vpuStat() & VpuVu0Running);
	stopBoth();
}

// CMSAR1 takes VU1's whole micro-memory range, beyond VU0's 4 KB.
TEST_F(Cop2InterpreterTest, Cmsar1RunsTheVu1ProgramAtItsAddressBeforeCtc2Returns)
{
	for (const u32 address : {0xff0u, 0x3ff0u})
		vuLoadProgram(1, address, VuProgram()
			.Pair(vuEncode("NOP"), vuEncode("IADDIU", VuOperands().Ft(1).Fs(0).Imm(address >> 4)), VU_E_BIT)
			.Pair(vuEncode("NOP"), LowerNop));
	eeRegs.gpr[5].UD[0] = 0xabcd3ff0;
	exec(cop2(6, 5, 31));
	EXPECT_EQ(0x3ffu, vu1Regs.VI[1].UL[0]) << "the program at 0x3ff0, not at 0xff0";
	EXPECT_EQ(0u, vpuStat() & VpuVu1Running);
	EXPECT_EQ(0u, vu0Regs.VI[1].UL[0]);
}

// A program started after CTC2 cleared the clip or status flag builds on the cleared value.
TEST_F(Cop2InterpreterTest, ProgramStartedAfterCtc2BuildsOnTheWrittenFlags)
{
	loadFlagOperands();
	const u32 nop = vuEncode("NOP");
	vuLoadProgram(0, 0x200, VuProgram()
		.Pair(vuEncode("CLIP", VuOperands().Fs(2).Ft(2)), LowerNop)
		.Pair(nop, vuEncode("FCGET", VuOperands().Ft(1)), VU_E_BIT)
		.Pair(nop, LowerNop));
	vuLoadProgram(0, 0x300, VuProgram()
		.Pair(vuEncode("ADD", VuOperands().Dest(VU_X).Fd(4).Fs(3).Ft(6)), LowerNop, VU_E_BIT)
		.Pair(nop, LowerNop));

	exec(macroUpper("CLIP", VuOperands().Fs(1).Ft(1)));
	EXPECT_EQ(0x15u, vu0Regs.VI[VU_REG_CLIP].UL[0]);
	exec(cop2(6, 0, VU_REG_CLIP));
	exec(vcallms(0x200));
	EXPECT_EQ(0u, vpuStat() & VpuVu0Running);
	EXPECT_EQ(0x02au, vu0Regs.VI[1].UL[0]) << "FCGET";
	EXPECT_EQ(0x02au, vu0Regs.VI[VU_REG_CLIP].UL[0]);

	exec(macroUpper("ADD", VuOperands().Dest(VU_X).Fd(4).Fs(3).Ft(5)));  // 1 + -1: zero
	EXPECT_EQ(0x001u, vu0Regs.VI[VU_REG_STATUS].UL[0]);
	exec(cop2(6, 0, VU_REG_STATUS));
	exec(vcallms(0x300));
	EXPECT_EQ(0u, vpuStat() & VpuVu0Running);
	EXPECT_EQ(0x002u, vu0Regs.VI[VU_REG_STATUS].UL[0]) << "the sign alone, no sticky zero";
}

// The same instructions as a guest program sees them.
TEST(Cop2Guest, TransfersDivideMaxMiniAndBranchesSeenByGuestCode)
{
	ConsoleCapture console;
	GuestMachine machine("cop2_guest");
	ASSERT_EQ(GuestMachine::Outcome::Done, machine.Run());
	EXPECT_EQ(0u, machine.ExitCode());
	auto slot = [&](u32 n) { return machine.ResultSlot(n); };
	EXPECT_EQ(0xffffffff80001234ull, slot(0));
	EXPECT_EQ(0x3f800000u, slot(2));
	EXPECT_EQ(0u, slot(3));
	EXPECT_EQ(0x7f7fffffu, slot(4));
	EXPECT_EQ(0x20u, slot(5) & 0x30);
	EXPECT_EQ(0u, slot(6));
	EXPECT_EQ(0x80000000u, slot(7));
	EXPECT_EQ(1u, slot(8));
	EXPECT_EQ(0u, slot(9));
	EXPECT_EQ(1, console.Count("VU0 Macro Branch"));
}

} // namespace

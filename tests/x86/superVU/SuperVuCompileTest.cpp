// superVU's generated programs run as the EE starts them: branch conditions, the I bit's store,
// where the XGKICK call lands, JR in a program's last block, the exits that no branch state
// fits, endless programs under the waits, the call-outs' stack and programs larger than the
// room left in the cache.
#include "ConsoleCapture.h"
#include "EmitterHarness.h"
#include "SuperVuTestKit.h"
#include "Watchdog.h"

#include "System/EmuConfig.h"
#include "Utilities/Console.h"
#include "Utilities/HostPageProtect.h"
#include "ee/Hw.h"
#include "ee/Intc.h"
#include "emitter/LegacyInteger.h"
#include "emitter/LegacySimd.h"
#include "x86/RecAllocator.h"
#include "vu/VuMicroControl.h"
#include "x86/RecCallOuts.h"
#include "x86/superVU/SuperVuCompile.h"

#include <algorithm>
#include <cstring>

namespace
{
	const u32 UpperDBit = 1u << 28;

	u32 SetVi(u32 reg, s32 value)
	{
		return Op("IADDIU", VuOperands().Ft(reg).Fs(0).Imm(value));
	}

	class SuperVuCompileTest : public SuperVuTest
	{
	protected:
		static u32& Vi(int unit, int reg) { return svuVuRegs(unit).VI[reg].UL[0]; }
		static u32& VpuStat() { return vu0Regs.VI[VU_REG_VPU_STAT].UL[0]; }
		static u32 Running(int unit) { return unit ? 0x100u : 0x001u; }

		// Loads the program at 0 and starts it there as the EE does, then waits for its end;
		// true when it ended.
		bool Run(int unit, const VuProgram& program, u32 pc = 0)
		{
			vuLoadProgram(unit, 0, program);
			return Start(unit, pc);
		}
		bool Start(int unit, u32 pc)
		{
			if (unit)
			{
				vu1StartMicro(static_cast<s32>(pc));
				vu1WaitForEnd();
			}
			else
			{
				vu0ExecMicro(static_cast<s32>(pc));
				vu0WaitForEnd();
			}
			return !(VpuStat() & Running(unit));
		}

		// Offsets in the last program's code of each byte pattern, -1 when missing.
		static std::vector<long> Find(const std::vector<std::vector<u8>>& patterns)
		{
			const u8* code = svuCurrentPrograms[1].back()->code;
			const u8* end = svuCodeWritePos;
			std::vector<long> at;
			for (const std::vector<u8>& p : patterns)
			{
				const u8* found = std::search(code, end, p.begin(), p.end());
				at.push_back(found == end ? -1 : found - code);
			}
			return at;
		}
		static std::vector<u8> Bytes(std::initializer_list<u8> head, uptr word)
		{
			std::vector<u8> bytes(head);
			for (int i = 0; i < 4; i++)
				bytes.push_back(static_cast<u8>(word >> (8 * i)));
			return bytes;
		}
	};
}

// Taken to pair 3 (VI5 kept) or through pair 2 (VI5 = 1), on both units.
TEST_F(SuperVuCompileTest, ConditionalBranchesTakeTheirTargetOnTheirConditionOnly)
{
	const struct
	{
		const char* mnemonic;
		u32 is, it;
		u16 vis, vit;
		bool taken;
	} cases[] = {
		{"IBEQ", 0, 1, 0, 0, true},
		{"IBEQ", 0, 1, 0, 3, false},
		{"IBEQ", 1, 0, 0, 0, true},
		{"IBEQ", 1, 0, 0x8000, 0, false},
		{"IBEQ", 2, 3, 0x8000, 0x8000, true},
		{"IBEQ", 2, 3, 0x8000, 0x0001, false},
		{"IBNE", 2, 3, 0x1234, 0x1235, true},
		{"IBNE", 2, 3, 0x1234, 0x1234, false},
		{"IBNE", 0, 4, 0, 0, false},
		{"IBLTZ", 1, 0, 0x8000, 0, true},
		{"IBLTZ", 1, 0, 0x7FFF, 0, false},
		{"IBGTZ", 1, 0, 0, 0, false},
		{"IBGTZ", 1, 0, 1, 0, true},
		{"IBGTZ", 1, 0, 0xFFFF, 0, false},
		{"IBLEZ", 1, 0, 0, 0, true},
		{"IBLEZ", 1, 0, 0xFFFF, 0, true},
		{"IBLEZ", 1, 0, 1, 0, false},
		{"IBEZ", 1, 0, 0, 0, true},
		{"IBEZ", 1, 0, 0x8000, 0, false},
	};
	for (int unit = 0; unit < 2; unit++)
	{
		for (const auto& c : cases)
		{
			SCOPED_TRACE(testing::Message() << "VU" << unit << " " << c.mnemonic << " " << c.is << "," << c.it << " "
											<< c.vis << "," << c.vit);
			VuProgram program;
			program.Pair(UpperNop, Op(c.mnemonic, VuOperands().Fs(c.is).Ft(c.it).Imm(2)))
				.Pair(UpperNop, VU_LOWER_NOP)
				.Pair(UpperNop, SetVi(5, 1))
				.Pair(UpperNop, SetVi(6, 2), VU_E_BIT)
				.Pair(UpperNop, VU_LOWER_NOP);
			for (int r = 1; r < 16; r++)
				Vi(unit, r) = 0x77;
			Vi(unit, c.is) = c.is ? c.vis : 0;
			Vi(unit, c.it) = c.it ? c.vit : 0;
			ASSERT_TRUE(Run(unit, program));
			EXPECT_EQ(c.taken ? 0x77u : 1u, Vi(unit, 5) & 0xFFFF);
			EXPECT_EQ(2u, Vi(unit, 6) & 0xFFFF);
			EXPECT_EQ(0x28u, Vi(unit, VU_REG_TPC));
			svuRecReset(unit);
		}
	}
}

// A branch reads its register as it was before the pair just before it wrote it (the unit's
// VI delay, which the interpreters leave out).
TEST_F(SuperVuCompileTest, ABranchReadsItsRegisterFromBeforeThePairBeforeIt)
{
	const struct
	{
		const char* name;
		std::vector<u32> lowers;
		size_t e;
		u32 reg, expected;
	} cases[] = {
		// VI1: 0xFFFF + 1 = 0, IBEQ sees 0xFFFF: not taken, VI5 = 5.
		{"IBEQ", {Op("IADDIU", VuOperands().Ft(1).Fs(1).Imm(1)), Op("IBEQ", VuOperands().Fs(1).Ft(0).Imm(2)), VU_LOWER_NOP,
					 SetVi(5, 5), SetVi(6, 6), VU_LOWER_NOP},
			4, 5, 5},
		// VI2 from 3: IBNE sees 3, 2, 1, 0, so the delay slot adds 1 four times.
		{"counted loop", {Op("ISUBIU", VuOperands().Ft(2).Fs(2).Imm(1)), Op("IBNE", VuOperands().Fs(2).Ft(0).Imm(-2)),
							 Op("IADDIU", VuOperands().Ft(7).Fs(7).Imm(1)), VU_LOWER_NOP, VU_LOWER_NOP},
			3, 7, 4},
		// VI13: 3, then 5; JR lands on pair 3, which sets VI5.
		{"JR", {SetVi(13, 5), Op("JR", VuOperands().Fs(13)), VU_LOWER_NOP, SetVi(5, 5), VU_LOWER_NOP, SetVi(6, 6),
				   VU_LOWER_NOP},
			5, 5, 5},
	};
	for (int unit = 0; unit < 2; unit++)
	{
		for (const auto& c : cases)
		{
			SCOPED_TRACE(testing::Message() << "VU" << unit << " " << c.name);
			VuProgram program;
			for (size_t i = 0; i < c.lowers.size(); i++)
				program.Pair(UpperNop, c.lowers[i], i == c.e ? VU_E_BIT : 0);
			for (int r = 1; r < 16; r++)
				Vi(unit, r) = 0;
			Vi(unit, 1) = 0xFFFF;
			Vi(unit, 2) = 3;
			Vi(unit, 13) = 3;
			ASSERT_TRUE(Run(unit, program));
			EXPECT_EQ(c.expected, Vi(unit, c.reg));
			svuRecReset(unit);
		}
	}
}

// The lower word of an I-bit pair is I, never an instruction; the block's exit stores it,
// whether it ends the program or jumps on.
TEST_F(SuperVuCompileTest, AnIBitPairRunsItsUpperOnlyAndItsBlockStoresI)
{
	const u32 word = SetVi(5, 5);
	for (int unit = 0; unit < 2; unit++)
	{
		for (bool jumpOn : {false, true})
		{
			SCOPED_TRACE(testing::Message() << "VU" << unit << (jumpOn ? " jumping on" : " ending"));
			VuProgram program;
			program.Pair(UpperNop, word, VU_I_BIT);
			if (jumpOn)
				program.Pair(UpperNop, Op("B", VuOperands().Imm(2))).Pair(UpperNop, VU_LOWER_NOP).Pair(UpperNop, SetVi(6, 6));
			program.Pair(UpperNop, VU_LOWER_NOP, VU_E_BIT).Pair(UpperNop, VU_LOWER_NOP);
			Vi(unit, 5) = 0x77;
			Vi(unit, 6) = 0x77;
			Vi(unit, 21) = 0;
			ASSERT_TRUE(Run(unit, program));
			EXPECT_EQ(word, Vi(unit, 21));
			EXPECT_EQ(0x77u, Vi(unit, 5));
			EXPECT_EQ(0x77u, Vi(unit, 6)) << "B skips pair 3";
			svuRecReset(unit);
		}
	}
}

// JR in the block that ends the program: the end's exit, with TPC at the jump's target.
TEST_F(SuperVuCompileTest, JrInTheLastBlockEndsTheProgramWithTpcAtItsTarget)
{
	for (int unit = 0; unit < 2; unit++)
	{
		SCOPED_TRACE(unit);
		VuProgram program;
		program.Pair(UpperNop, Op("JR", VuOperands().Fs(1)), VU_E_BIT).Pair(UpperNop, SetVi(2, 9));
		Vi(unit, 1) = 0x30;
		ASSERT_TRUE(Run(unit, program));
		EXPECT_EQ(0x180u, Vi(unit, VU_REG_TPC));
		EXPECT_EQ(9u, Vi(unit, 2)) << "the delay slot ran";
		svuRecReset(unit);
	}
}

// JR and JALR through the lookup: the link register holds the pair after the delay slot.
TEST_F(SuperVuCompileTest, JalrLinksAndJrReturnsThroughTheLookup)
{
	for (int unit = 0; unit < 2; unit++)
	{
		SCOPED_TRACE(unit);
		VuProgram program;
		program.Pair(UpperNop, SetVi(1, 6))
			.Pair(UpperNop, VU_LOWER_NOP)
			.Pair(UpperNop, Op("JALR", VuOperands().Ft(15).Fs(1)))
			.Pair(UpperNop, VU_LOWER_NOP)
			.Pair(UpperNop, SetVi(3, 3), VU_E_BIT)
			.Pair(UpperNop, VU_LOWER_NOP)
			.Pair(UpperNop, Op("JR", VuOperands().Fs(15)))  // pair 6, JALR's target
			.Pair(UpperNop, SetVi(4, 4));
		Vi(unit, 3) = Vi(unit, 4) = 0;
		ASSERT_TRUE(Run(unit, program));
		EXPECT_EQ(4u, Vi(unit, 15)) << "link: the pair after JALR's delay slot";
		EXPECT_EQ(3u, Vi(unit, 3));
		EXPECT_EQ(4u, Vi(unit, 4));
		EXPECT_EQ(0x30u, Vi(unit, VU_REG_TPC));
		svuRecReset(unit);
	}
}

// The XGKICK call: at once in the block's last pair, else after the next pair; with the XGKICK
// game fix as many pairs on as are left below 32 bytes, else four. Markers are MOV r32, 0x1234
// and 0x4321 of the pairs around it.
TEST_F(SuperVuCompileTest, XgkickCallsComeAfterTheirPairOrTheNextOnes)
{
	const struct
	{
		const char* name;
		bool lastPair;
		bool hack;
		bool beforeSecond;  // the call comes before the 0x4321 marker
		int gap;            // NOP pairs between the markers
	} cases[] = {{"last pair", true, false, false, 0}, {"two pairs before the end", false, false, true, 0},
		{"two before the end, game fix", false, true, false, 0}, {"far from the end", false, false, true, 1},
		{"far from the end, game fix: four pairs on", false, true, false, 1},
		{"farther from the end, game fix: still four", false, true, true, 2}};
	const bool savedHack = emuConfig.gamefixes.Get(Gamefix_XgKick);
	for (const auto& c : cases)
	{
		SCOPED_TRACE(c.name);
		emuConfig.gamefixes.Set(c.hack, Gamefix_XgKick);
		VuProgram program;
		if (c.lastPair)
			program.Pair(UpperNop, SetVi(2, 0x1234), VU_E_BIT).Pair(UpperNop, Op("XGKICK", VuOperands().Fs(1)));
		else
		{
			program.Pair(UpperNop, Op("XGKICK", VuOperands().Fs(1))).Pair(UpperNop, SetVi(2, 0x1234));
			AppendNops(program, c.gap);
			program.Pair(UpperNop, SetVi(3, 0x4321));
			AppendEnd(program);
		}
		ASSERT_TRUE(Run(1, program));
		const std::vector<long> at = Find({{0x34, 0x12, 0x00, 0x00}, {0x21, 0x43, 0x00, 0x00},
			Bytes({0xB9}, reinterpret_cast<uptr>(vu1Regs.dataMem)), Bytes({0x05}, reinterpret_cast<uptr>(&svuTotalCycles))});
		const long first = at[0], second = at[1], call = at[2], exit = at[3];
		ASSERT_GE(first, 0);
		ASSERT_GE(call, 0);
		ASSERT_GE(exit, 0);
		EXPECT_LT(first, call) << "after the pair that follows";
		EXPECT_LT(call, exit) << "before the block is left";
		if (!c.lastPair)
		{
			ASSERT_GE(second, 0);
			EXPECT_EQ(c.beforeSecond, call < second);
		}
		svuRecReset(1);
	}
	emuConfig.gamefixes.Set(savedHack, Gamefix_XgKick);
}

// Branch states no exit fits: JR or JALR in a conditional branch's delay slot, JALR in a B's or
// a JR's. The program ends at the block's end with the developer line.
TEST_F(SuperVuCompileTest, ABlockWithoutAFittingExitEndsTheProgramWithItsLine)
{
	const struct
	{
		const char* branch;
		const char* slot;
		const char* line;
	} cases[] = {{"IBEQ", "JR", "Bad branch 11"}, {"IBNE", "JALR", "Bad branch 5"}, {"B", "JALR", "Bad branch 7"},
		{"JR", "JALR", "Bad branch 14"}};
	const bool savedDevel = DevelLogEnabled;
	DevelLogEnabled = true;
	for (int unit = 0; unit < 2; unit++)
	{
		for (const auto& c : cases)
		{
			SCOPED_TRACE(testing::Message() << "VU" << unit << " " << c.branch << " with " << c.slot);
			const std::string branch = c.branch, slot = c.slot;
			const VuOperands branchOperands = branch == "JR" ? VuOperands().Fs(1)
				: branch == "B"                                ? VuOperands().Imm(4)
															   : VuOperands().Fs(2).Ft(1).Imm(4);
			VuProgram program;
			program.Pair(UpperNop, SetVi(1, 8))
				.Pair(UpperNop, VU_LOWER_NOP)
				.Pair(UpperNop, Op(c.branch, branchOperands))
				.Pair(UpperNop, Op(c.slot, slot == "JALR" ? VuOperands().Fs(1).Ft(15) : VuOperands().Fs(1)));
			AppendNops(program, 4);
			AppendEnd(program);
			ConsoleCapture console;
			VpuStat() = 0;
			ASSERT_TRUE(Run(unit, program));
			EXPECT_EQ(1, console.Count(c.line));
			EXPECT_EQ(0x20u, Vi(unit, VU_REG_TPC));
			svuRecReset(unit);
		}
	}
	DevelLogEnabled = savedDevel;
}

// VU1 tests its budget as VU0 does and runs once per Run: the wait gives up on an endless loop.
TEST_F(SuperVuCompileTest, AnEndlessVu1LoopReturnsWithTheWaitsWarning)
{
	Watchdog watchdog(60, "endless superVU1 loop");
	VuProgram loop;
	loop.Pair(UpperNop, SetVi(2, 1)).Pair(UpperNop, Op("B", VuOperands().Imm(-2))).Pair(UpperNop, VU_LOWER_NOP);
	ConsoleCapture console;
	EXPECT_FALSE(Run(1, loop));
	EXPECT_EQ(1, console.Count("vu1WaitForEnd > VU1 microprogram still running after 10 slices"));
	EXPECT_EQ(0u, Vi(1, VU_REG_TPC) & 0xFFFF) << "stopped at the loop's start";
	VpuStat() = 0;
}

// Every CALL of superVU's code finds ESP 16-byte aligned: the lookup, the INTC line of a D
// bit and the XGKICK hand-off. A call from a misaligned stack is counted (the check works).
TEST_F(SuperVuCompileTest, CallOutsFindTheStackAligned)
{
	const u32 savedFbrst = vu0Regs.VI[VU_REG_FBRST].UL[0];
	const u32 before = svuMisalignedCallOuts;
	for (int unit = 0; unit < 2; unit++)
	{
		SCOPED_TRACE(unit);
		vu0Regs.VI[VU_REG_FBRST].UL[0] = unit ? 0x400 : 0x4;
		eeHwRegs.Word(HW_INTC_STAT) = 0;
		VuProgram program;
		program.Pair(UpperNop, SetVi(1, 4))
			.Pair(UpperNop | UpperDBit, VU_LOWER_NOP)
			.Pair(UpperNop, Op("JR", VuOperands().Fs(1)))
			.Pair(UpperNop, VU_LOWER_NOP)
			.Pair(UpperNop, Op("XGKICK", VuOperands().Fs(0)), VU_E_BIT)
			.Pair(UpperNop, VU_LOWER_NOP);
		ASSERT_TRUE(Run(unit, program));
		EXPECT_EQ(1u << (unit ? 7 : 6), eeHwRegs.Word(HW_INTC_STAT));
		EXPECT_EQ(unit ? 0x200u : 0x2u, VpuStat());
		EXPECT_EQ(before, svuMisalignedCallOuts);
		VpuStat() = 0;
		svuRecReset(unit);
	}
	vu0Regs.VI[VU_REG_FBRST].UL[0] = savedFbrst;

#ifndef __SANITIZE_ADDRESS__
	// AddressSanitizer's frames cannot live on a misaligned stack.
	EmitterHarness::ExecutablePage page;
	for (int misalign = 0; misalign < 4; misalign++)
	{
		page.Begin();
		xSUB_r32_imm32(esp.Id, 4 * misalign);
		xMOV_r32_imm32(ecx.Id, 6);
		xCALL_rel32(reinterpret_cast<uptr>(recCallOuts.svuIntcRaise));
		xADD_r32_imm32(esp.Id, 4 * misalign);
		page.End();
		page.Call();
	}
	EXPECT_EQ(before + 3, svuMisalignedCallOuts) << "three of four stack offsets are off";
#endif
	eeHwRegs.Word(HW_INTC_STAT) = 0;
}

namespace
{
	// The cache shrunk to 128 KB with its next page made inaccessible: a write past the end
	// faults. Restored by the destructor.
	struct SmallCache
	{
		u8* guard;
		explicit SmallCache(u32 reserve)
		{
			svuCodeCacheEnd = svuCodeCache + 0x20000;
			svuCodeCacheReserve = reserve;
			guard = svuCodeCacheEnd;
			HostPageProtect(guard, HostPageSize(), PageAccess_None());
		}
		~SmallCache()
		{
			HostPageProtect(guard, HostPageSize(), PageAccess_ExecReadWrite());
			svuCodeCacheEnd = svuCodeCache + SVU_CODE_CACHE_SIZE;
			svuCodeCacheReserve = SVU_CACHE_RESERVE;
		}
	};

	// About 40 bytes of code per pair: each has a D bit.
	VuProgram& AppendDebugPairs(VuProgram& program, int count)
	{
		for (int i = 0; i < count; i++)
			program.Pair(UpperNop | UpperDBit, VU_LOWER_NOP);
		return program;
	}
}

// A program larger than the room left is dropped, both units' programs are forgotten and it is
// built again into the emptied cache; under a running program (a JR's lookup) the run ends
// first and the next Run builds it.
TEST_F(SuperVuCompileTest, AProgramLargerThanTheRoomLeftIsRebuiltIntoTheEmptiedCache)
{
	for (bool duringRun : {false, true})
	{
		SCOPED_TRACE(duringRun ? "looked up by a running program" : "at the start of a run");
		SmallCache cache(0x800);
		VuProgram other;
		AppendEnd(other);
		vuLoadProgram(0, 0, other);
		ASSERT_TRUE(Start(0, 0));
		ASSERT_EQ(1u, svuCurrentPrograms[0].size());

		VuProgram program;
		u32 bigPc = 0;
		if (duringRun)
		{
			program.Pair(UpperNop, SetVi(1, 4)).Pair(UpperNop, VU_LOWER_NOP).Pair(UpperNop, Op("JR", VuOperands().Fs(1)))
				.Pair(UpperNop, VU_LOWER_NOP);
			bigPc = 0x20;
		}
		AppendDebugPairs(program, 400);
		program.Pair(UpperNop, SetVi(7, 7), VU_E_BIT).Pair(UpperNop, VU_LOWER_NOP);
		Vi(1, 7) = 0;
		// Room for the small start of the program only.
		svuCodeWritePos = svuCodeCacheEnd - 0x1000 - 0xC00;
		ASSERT_TRUE(Run(1, program));
		EXPECT_EQ(7u, Vi(1, 7));
		EXPECT_TRUE(svuCurrentPrograms[0].empty()) << "VU0's programs forgotten";
		ASSERT_FALSE(svuCurrentPrograms[1].empty());
		const SuperVUProgram* big = svuCurrentPrograms[1].back();
		EXPECT_EQ(static_cast<s32>(bigPc), big->startPc);
		EXPECT_LT(big->code, svuCodeCache + 0x8000) << "built at the start of the cache";
		EXPECT_LE(svuCodeWritePos + SVU_EMIT_MARGIN, svuCodeCacheEnd);
		svuRecReset(0);
		svuRecReset(1);
		svuRecReset(-1);
	}
}

// A written XMM slot in a partial form goes home merged: x, y and z (form 0x10) or x and y
// (0x08) from the register, the rest as home held it; a slot that was only read stays.
TEST_F(SuperVuCompileTest, TheBlockExitFlushMergesPartialFormsWithTheirHome)
{
	const struct
	{
		const char* name;
		int type;
		u8 mode;
		u32 expected[4];
		bool stays;
	} cases[] = {
		{"xyz written", XmmType_Vf, SlotMode_Read | SlotMode_Write | SlotMode_VuZ, {1, 2, 3, 40}, false},
		{"xy written", XmmType_Vf, SlotMode_Read | SlotMode_Write | SlotMode_VuXY, {1, 2, 30, 40}, false},
		{"all written", XmmType_Vf, SlotMode_Read | SlotMode_Write, {1, 2, 3, 4}, false},
		{"read only", XmmType_Vf, SlotMode_Read, {10, 20, 30, 40}, true},
		{"ACC xyz written", XmmType_Acc, SlotMode_Read | SlotMode_Write | SlotMode_VuZ, {1, 2, 3, 40}, false},
	};
	alignas(16) static const u32 value[4] = {1, 2, 3, 4};
	const u32 home[4] = {10, 20, 30, 40};
	VuRegisters* const saved = superVuCurrentRegs;
	superVuCurrentRegs = &vu1Regs;
	svuCurVuIndex = 1;
	EmitterHarness::ExecutablePage page;
	for (const auto& c : cases)
	{
		SCOPED_TRACE(c.name);
		VuVector& target = c.type == XmmType_Acc ? vu1Regs.ACC : vu1Regs.VF[5];
		std::memcpy(target.UL, home, sizeof(home));
		std::memset(xmmSlots, 0, sizeof(xmmSlots));
		XmmSlotRecord& slot = xmmSlots[3];
		slot.inUse = 1;
		slot.type = static_cast<u8>(c.type);
		slot.guestReg = c.type == XmmType_Acc ? 0 : 5;
		slot.mode = c.mode;
		slot.vu1 = 1;
		page.Begin();
		xMOVAPS_xmm_m128(3, reinterpret_cast<uptr>(value));
		svuRecFlushXmm();
		page.End();
		page.Call();
		EXPECT_EQ(0, std::memcmp(c.expected, target.UL, sizeof(home)))
			<< target.UL[0] << " " << target.UL[1] << " " << target.UL[2] << " " << target.UL[3];
		EXPECT_EQ(c.stays, xmmSlots[3].inUse != 0);
	}
	std::memset(xmmSlots, 0, sizeof(xmmSlots));
	superVuCurrentRegs = saved;
	svuCurVuIndex = 0;
}

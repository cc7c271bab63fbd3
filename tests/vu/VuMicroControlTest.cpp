// Starting, finishing and resetting micro programs against the scripted test engine: the
// VPU-STAT, FBRST, TPC and VEW bits each operation sets, what it runs and charges, and the
// bounded waits on programs that never end. Also the kit's loader, through the EE memory map.
#include "ConsoleCapture.h"
#include "MachineMemory.h"
#include "ScriptedVuProvider.h"
#include "VuEncoder.h"
#include "VuProgram.h"
#include "Watchdog.h"
#include "ee/Hw.h"
#include "ee/R5900.h"
#include "Utilities/Console.h"
#include "vu/VuMicroControl.h"
#include "vu/VuRegisters.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace
{
	// Scripted where the running bit must still be set after the call; a finite script that fits
	// in the slice clears it.
	const u32 forever = ScriptedVuProvider::Forever;

	// One register in VU0's integer file serves both units: bit 0 is VU0 running, bit 8 VU1
	// running, with the D and T stops just above each.
	u32& vpuStat()
	{
		return vu0Regs.VI[VU_REG_VPU_STAT].UL[0];
	}

	// Split the same way: the low byte belongs to VU0 and the high byte to VU1.
	u32& fbrst()
	{
		return vu0Regs.VI[VU_REG_FBRST].UL[0];
	}

	// Bit 2 of either word is VEW, the mask 4 in the checks below.
	u32& vifStat(int unit)
	{
		return eeHwRegs.Word(unit ? 0x10003c00 : 0x10003800);
	}

	// The operations under test reach an engine through vu0ActiveCpu and vu1ActiveCpu, so pointing
	// those at scripted engines fixes how long a program lasts and records the cycles asked for in
	// each run.
	class VuMicroControlTest : public ::testing::Test
	{
	protected:
		ScriptedVuProvider vu0{0};
		ScriptedVuProvider vu1{1};
		VuCpuProvider* savedVu0 = nullptr;
		VuCpuProvider* savedVu1 = nullptr;
		bool savedDevel = false;

		void SetUp() override
		{
			MachineMemory::Reset();
			vuMemoryReset();
			savedVu0 = vu0ActiveCpu;
			savedVu1 = vu1ActiveCpu;
			savedDevel = DevelLogEnabled;
			vu0ActiveCpu = &vu0;
			vu1ActiveCpu = &vu1;
			vifStat(0) = vifStat(1) = 0;
			vu0Regs.cycle = vu1Regs.cycle = 0;
			vu0Regs.flags = 0;
			eeRegs.cycle = 1000;
		}

		// The engines are members of the fixture, so the global pointers must let go of them
		// before it is destroyed. This also covers the loader test, which points them at locals.
		// Clearing VPU-STAT keeps a running bit from reaching the next test.
		void TearDown() override
		{
			vu0ActiveCpu = savedVu0;
			vu1ActiveCpu = savedVu1;
			DevelLogEnabled = savedDevel;
			vpuStat() = 0;
		}
	};
}

TEST_F(VuMicroControlTest, Vu0ExecMicroClearsStatusBitsAndSetsTpc)
{
	const struct
	{
		s32 address;
		u32 tpcAfter;
	} cases[] = {
		{VU_KEEP_TPC, 0x120},
		{0x40, 0x40},
	};
	for (const auto& c : cases)
	{
		vu0.runs.clear();
		vu0.Script(forever);
		vu0Regs.VI[VU_REG_TPC].UL[0] = 0x120;
		// The D and T stops among bits 1-7; VU1's running bit is not VU0's to touch.
		vpuStat() = 0x1fe;
		// From 0x1fe, bits 1-7 go, bit 8 stays and bit 0 comes on: 0x101. The endless script keeps
		// bit 0 visible after the first slice.
		vu0ExecMicro(c.address);
		EXPECT_EQ(0x101u, vpuStat()) << c.address;
		EXPECT_EQ(c.tpcAfter, vu0Regs.VI[VU_REG_TPC].UL[0]) << c.address;
		EXPECT_EQ(std::vector<u32>{6144}, vu0.runs) << c.address << ": started through SyncRun(true)";
	}
}

TEST_F(VuMicroControlTest, Vu0ExecMicroStallsOnARunningProgramAndSaysSoOnlyWithDevel)
{
	for (bool devel : {false, true})
	{
		// Made anew in each pass, so the count covers this pass alone.
		ConsoleCapture console;
		DevelLogEnabled = devel;
		vu0.runs.clear();
		vu0.Script(10);
		vpuStat() = 1;
		vu0ExecMicro(0);
		EXPECT_EQ(devel ? 1 : 0, console.Count("vu0ExecMicro > Stalling for previous microprogram to finish")) << devel;
		// The old program ran to its end before the new one started.
		ASSERT_FALSE(vu0.runs.empty());
		// Only the last run is compared, because the wait for the old program records runs of its
		// own first.
		EXPECT_EQ(6144u, vu0.runs.back()) << devel;
		// The ten scripted cycles are used up by the old program, so the start that follows adds
		// none to the counter.
		EXPECT_EQ(10u, vu0Regs.cycle) << devel;
		vu0Regs.cycle = 0;
	}
}

TEST_F(VuMicroControlTest, Vu1StartMicroSetsVewAndRunsBeforeItReturns)
{
	vu1.Script(500);
	vpuStat() = 0xfe01;  // VU1's stop bits go, VU0's running bit stays
	vu1Regs.VI[VU_REG_TPC].UL[0] = 0x3000;
	vu1StartMicro(0x80);
	// The list holds the cycles requested, not those used: one slice of 3000000 is asked for, and
	// the program takes 500 of it.
	EXPECT_EQ(std::vector<u32>{3000000}, vu1.runs);
	EXPECT_EQ(500u, vu1Regs.cycle);
	EXPECT_EQ(0x80u, vu1Regs.VI[VU_REG_TPC].UL[0]);
	// The scripted end leaves VEW alone, so the bit set by the start can still be read after the
	// program is over.
	EXPECT_EQ(4u, vifStat(1) & 4) << "VEW";
	EXPECT_EQ(0u, vifStat(0) & 4);
	// The program ended inside the call; bit 8 had been set for it.
	EXPECT_EQ(0x0001u, vpuStat());

	vu1.runs.clear();
	vu1.Script(forever);
	// Keeps the 0x80 left by the first start. This program outlasts its slice, so bit 8 stays on
	// beside VU0's bit 0.
	vu1StartMicro(VU_KEEP_TPC);
	EXPECT_EQ(0x80u, vu1Regs.VI[VU_REG_TPC].UL[0]);
	EXPECT_EQ(0x0101u, vpuStat());
}

TEST_F(VuMicroControlTest, FbrstResetsClearOnlyTheirUnitsBitsAndVew)
{
	const struct
	{
		const char* what;
		std::function<bool()> reset;
		u32 vpuStatAfter;
		u32 fbrstAfter;
		u32 vew0After;
		u32 vew1After;
	} cases[] = {
		{"VU0", vu0FbrstReset, 0xff00, 0xff00, 0, 4},
		{"VU1", vu1FbrstReset, 0x00ff, 0x00ff, 4, 0},
	};
	for (const auto& c : cases)
	{
		vpuStat() = 0xffff;
		fbrst() = 0xffff;
		vifStat(0) = vifStat(1) = 0xffff;
		// Register and memory values planted in both units; a reset must leave them all as they
		// are.
		vu0Regs.VF[3].UL[1] = vu1Regs.VF[3].UL[1] = 0x40400000;
		vu0Regs.VI[5].UL[0] = vu1Regs.VI[5].UL[0] = 0x1234;
		vu0Regs.dataMem[0x10] = vu1Regs.microMem[0x3ff0] = 0x5a;

		EXPECT_FALSE(c.reset()) << c.what;
		EXPECT_EQ(c.vpuStatAfter, vpuStat()) << c.what;
		EXPECT_EQ(c.fbrstAfter, fbrst()) << c.what;
		EXPECT_EQ(c.vew0After, vifStat(0) & 4) << c.what;
		EXPECT_EQ(c.vew1After, vifStat(1) & 4) << c.what;
		// vew0After is nonzero only in the VU1 row, so this picks the VIF of the unit being reset:
		// 0xffff without bit 2 is 0xfffb.
		EXPECT_EQ(0xfffbu, vifStat(c.vew0After ? 1 : 0)) << c.what << ": only VEW of the other VIF's STAT changes";
		EXPECT_EQ(0x40400000u, vu0Regs.VF[3].UL[1]) << c.what;
		EXPECT_EQ(0x40400000u, vu1Regs.VF[3].UL[1]) << c.what;
		EXPECT_EQ(0x1234u, vu0Regs.VI[5].UL[0]) << c.what;
		EXPECT_EQ(0x1234u, vu1Regs.VI[5].UL[0]) << c.what;
		EXPECT_EQ(0x5a, vu0Regs.dataMem[0x10]) << c.what;
		EXPECT_EQ(0x5a, vu1Regs.microMem[0x3ff0]) << c.what;
	}
}

TEST_F(VuMicroControlTest, FinishingWaitsRunAndChargeTheirCycles)
{
	const struct
	{
		const char* what;
		void (*wait)();
		u32 script;
		// The program cycle at which the script raises the M bit, 0 for none. At 10000 it falls in
		// the second slice, which covers cycles 6144 to 12288.
		u32 mBitAt;
		u32 vpuStatBefore;
		std::vector<u32> runs;
		// Two EE cycles for each VU cycle really run, not for each one requested: a program ending
		// at 5000 inside a 6144 slice costs 10000.
		u32 eeCharged;
		u32 vpuStatAfter;
		u32 catchUpMoved;  // what the charge moved the catch-up base by
	} cases[] = {
		// The M bit is looked at between slices: the slice that runs it is not cut. The program
		// runs on, and the EE time charged is not run again by the next catch-up.
		{"M bit in the second slice", vu0FinishToMBit, forever, 10000, 1, {6144, 6144}, 2 * 12288, 1, 2 * 12288},
		{"program ends before any M bit", vu0FinishToMBit, 5000, 0, 1, {6144}, 2 * 5000, 0, 0},
		{"M-bit wait on a stopped unit", vu0FinishToMBit, forever, 1, 0, {}, 0, 0, 0},
		{"charged wait", vu0FinishCharged, 7000000, 0, 1, {3000000, 3000000, 3000000}, 2 * 7000000, 0, 0},
		{"plain wait charges nothing", vu0WaitForEnd, 7000000, 0, 1, {3000000, 3000000, 3000000}, 0, 0, 0},
		{"plain wait on a stopped unit", vu0WaitForEnd, forever, 0, 0, {}, 0, 0, 0},
	};
	for (const auto& c : cases)
	{
		vu0.runs.clear();
		vu0.Script(c.script, c.mBitAt);
		vpuStat() = c.vpuStatBefore;
		// An M bit of an earlier program does not end the wait.
		vu0Regs.flags = 2;
		// An arbitrary nonzero base, so that both a move and the lack of one show up.
		vu0.lastRunCycle = 0x5000;
		const u32 eeBefore = eeRegs.cycle;
		c.wait();
		EXPECT_EQ(c.runs, vu0.runs) << c.what;
		EXPECT_EQ(c.eeCharged, eeRegs.cycle - eeBefore) << c.what;
		EXPECT_EQ(c.vpuStatAfter, vpuStat()) << c.what;
		EXPECT_EQ(0x5000 + c.catchUpMoved, vu0.lastRunCycle) << c.what;
	}
}

TEST_F(VuMicroControlTest, WaitsOnAProgramThatNeverEndsGiveUpWithOneWarning)
{
	// Guards against a wait that has lost its slice limit, which would otherwise loop here for
	// good.
	Watchdog watchdog(60, "the bounded VU waits");
	const struct
	{
		const char* name;
		void (*wait)();
		int unit;
		u32 slice;
		u32 slices;
		u32 eeCharged;
	} cases[] = {
		{"vu0WaitForEnd", vu0WaitForEnd, 0, VU_END_WAIT_SLICE, VU_END_WAIT_SLICE_LIMIT, 0},
		{"vu0FinishCharged", vu0FinishCharged, 0, VU_END_WAIT_SLICE, VU_END_WAIT_SLICE_LIMIT,
			2 * VU_END_WAIT_SLICE * VU_END_WAIT_SLICE_LIMIT},
		{"vu0FinishToMBit", vu0FinishToMBit, 0, VU_MBIT_WAIT_SLICE, VU_MBIT_WAIT_SLICE_LIMIT,
			2 * VU_MBIT_WAIT_SLICE * VU_MBIT_WAIT_SLICE_LIMIT},
		{"vu1WaitForEnd", vu1WaitForEnd, 1, VU_END_WAIT_SLICE, VU_END_WAIT_SLICE_LIMIT, 0},
	};
	for (const auto& c : cases)
	{
		ConsoleCapture console;
		ScriptedVuProvider& engine = c.unit ? vu1 : vu0;
		engine.runs.clear();
		engine.Script(forever);
		engine.lastRunCycle = 0x5000;
		vpuStat() = c.unit ? 0x100 : 1;
		const u32 eeBefore = eeRegs.cycle;
		c.wait();
		// Parentheses matter: they build c.slices copies of c.slice, where braces would build a
		// list of two elements.
		EXPECT_EQ(std::vector<u32>(c.slices, c.slice), engine.runs) << c.name;
		EXPECT_EQ(c.eeCharged, eeRegs.cycle - eeBefore) << c.name;
		EXPECT_EQ(0x5000 + c.eeCharged, engine.lastRunCycle) << c.name << ": the charged time is not run again";
		EXPECT_EQ(c.unit ? 0x100u : 1u, vpuStat()) << c.name << ": the unit still runs";
		EXPECT_EQ(1, console.Count(std::string(c.name) + " > VU" + std::to_string(c.unit)
										+ " microprogram still running")) << c.name;
		// The total is checked as well, so a warning repeated per slice or any other message fails
		// the case.
		EXPECT_EQ(1u, console.Lines().size()) << c.name;
	}
}

TEST_F(VuMicroControlTest, EachUnitReachesTheRegistersOfItsOwnVif)
{
	VuRegisters other;
	const struct
	{
		const char* what;
		// A reference, so that vuGetVifRegs gets the unit's own record; one belonging to neither
		// unit maps to VIF0.
		const VuRegisters& regs;
		// Offset into the hardware register image, the low 16 bits of the addresses used by
		// vifStat.
		u32 vifBase;
	} cases[] = {
		{"VU0", vu0Regs, 0x3800},
		{"VU1", vu1Regs, 0x3c00},
		{"any other record", other, 0x3800},
	};
	for (const auto& c : cases)
		EXPECT_EQ(static_cast<void*>(&eeHwRegs.image[c.vifBase]), static_cast<void*>(&vuGetVifRegs(c.regs))) << c.what;
}

TEST_F(VuMicroControlTest, LoaderWritesPairsThroughTheEeMap)
{
	// Counts Invalidate calls, which shows that the loader's writes reach the active engine and
	// not just the memory array.
	class RecordingProvider : public ScriptedVuProvider
	{
	public:
		using ScriptedVuProvider::ScriptedVuProvider;
		int invalidations = 0;
		void Invalidate(u32, u32) override { ++invalidations; }
	};
	RecordingProvider recording0(0), recording1(1);
	vu0ActiveCpu = &recording0;
	vu1ActiveCpu = &recording1;

	VuProgram program;
	program.Pair(vuEncode("ADD", VuOperands().Dest(VU_XYZW).Fd(1).Fs(2).Ft(3)), vuEncode("IADDIU", VuOperands().Ft(2).Fs(1).Imm(5)))
		.Pair(vuEncode("NOP"), vuEncode("MOVE"), VU_E_BIT);
	const struct
	{
		int unit;
		// The program is two pairs, 16 bytes, so 0x3ff0 fills VU1's 16 KB exactly to its end.
		u32 address;
		u8* micro;
		const RecordingProvider* engine;
	} cases[] = {
		{0, 0x10, vu0Regs.microMem, &recording0},
		{1, 0x3ff0, vu1Regs.microMem, &recording1},
	};
	for (const auto& c : cases)
	{
		vuLoadProgram(c.unit, c.address, program);
		u32 words[4];
		std::memcpy(words, c.micro + c.address, sizeof(words));
		// IADDIU's opcode 0x10000000, Ft 2 at bit 16, Fs 1 at bit 11 and the immediate 5 add up to
		// this word.
		EXPECT_EQ(0x10020805u, words[0]) << c.unit << ": lower word first";
		// All four lanes give 0x01e00000, then Ft 3 at bit 16, Fs 2 at bit 11, Fd 1 at bit 6 and
		// ADD's 0x28.
		EXPECT_EQ(0x01e31068u, words[1]) << c.unit;
		EXPECT_EQ(0x8000033cu, words[2]) << c.unit;
		EXPECT_EQ(0x400002ffu, words[3]) << c.unit << ": NOP with the E bit";
		EXPECT_GT(c.engine->invalidations, 0) << c.unit << ": the active engine saw the writes";
	}
	// The first pair would still fit at 0xff8, but the second would start at 0x1000; the loader
	// refuses the program instead of wrapping.
	EXPECT_THROW(vuLoadProgram(0, 0xff8, program), std::invalid_argument) << "past VU0's 4 KB";
	EXPECT_THROW(vuLoadProgram(1, 0x4, program), std::invalid_argument) << "not on a pair";
}

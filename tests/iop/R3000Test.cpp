// The IOP core's reset, exception entry, interrupt test, interrupt exception and DMA interrupt
// raisers, checked against the processor's documented register effects.
#include "iop/IopCounters.h"
#include "iop/IopHw.h"
#include "iop/IopBiosHle.h"
#include "iop/IopMemory.h"
#include "iop/R3000.h"
#include "iop/Sio.h"

#include "ee/EventTest.h"
#include "ee/R5900.h"
#include "MachineMemory.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{
	// The IOP and EE states are globals shared by the tests, so the fixture resets the processor
	// before each one and puts the timing values back to a known start. A test then writes
	// registers and interrupt lines directly, calls one routine, and reads the same globals back.
	class R3000Test : public testing::Test
	{
	protected:
		void SetUp() override
		{
			psxCpuReset();
			eeInEventTest = false;
			iopInEventTest = false;
			iopEventRequest = false;
			eeRegs.cycle = 5000;
			// The EE's next event lies far beyond the 16 cycles that an interrupt request allows,
			// so a test can tell a deadline that was pulled nearer from one left alone.
			eeNextEventCycle = eeRegs.cycle + 100000;
		}

		void TearDown() override
		{
			eeInEventTest = false;
			iopInEventTest = false;
			// The reset test points hostRoot at a temporary directory that ends with the test, so
			// the path must not outlive it.
			hostRoot.clear();
		}

		// Status and Cause are returned by reference, so the same accessor sets the input before a
		// call and checks the result after it.
		static u32& Status() { return iopRegs.cop0[IopCop0Status]; }
		static u32& Cause() { return iopRegs.cop0[IopCop0Cause]; }

		static void SetInterruptLines(u32 ctrl, u32 stat, u32 mask)
		{
			iopHwStore<u32>(IOP_HW_I_CTRL, ctrl);
			iopHwStore<u32>(IOP_HW_I_STAT, stat);
			iopHwStore<u32>(IOP_HW_I_MASK, mask);
		}
	};

}

TEST_F(R3000Test, ResetStartsAtTheBootVectorAndResetsTheDevices)
{
	// The values stored from here on differ from those checked after the second reset, so a field
	// that psxCpuReset skipped would fail its check.
	iopRegs.gpr[8] = 0x1234;
	iopRegs.cycle = 0x777;
	iopRegs.pendingEvents = 0x200;
	Cause() = 0x80000400;
	iopCycleBudget = 96;
	iopCycleBudgetBreak = 40;
	iopNextEventCycle = 0x9999;
	iopHwStore<u32>(IOP_HW_I_MASK, 0xffff);
	iopHwStore<u32>(0x1f80fffc, 0x55aa55aa);
	iopCounters[0].mode = 0;
	sioState.mcdState = 99;
	sioState.terminator = 0x12;
	sioEjectCounter[1] = 7;
	// An open "host:" file, through ioman's open at a path in IOP RAM.
	MachineMemory::Reset();
	// The open routine gets its path as an IOP address, so RAM and its map are set up before the
	// string is placed.
	psxMemMapReset();
	TempDir dir;
	hostRoot = dir.Path() + "/";
	// The 14 bytes are the 13 characters of the path and its terminating zero.
	std::memcpy(iopRam + 0x1000, "host:open.bin", 14);
	iopRegs.gpr[4] = 0x1000;
	iopRegs.gpr[5] = 0x202;  // write only, create
	// Arguments are taken from gpr 4 and 5 and the descriptor comes back in gpr 2. The return
	// value 1 says that the high-level BIOS handled the call, which the close after the reset
	// relies on for contrast.
	ASSERT_EQ(1, hleIomanOpen());
	ASSERT_EQ(0x100u, iopRegs.gpr[2]);

	psxCpuReset();

	EXPECT_EQ(0xbfc00000u, iopRegs.pc);
	EXPECT_EQ(0x10900000u, Status());
	EXPECT_EQ(0x1fu, iopRegs.cop0[IopCop0PRid]);
	EXPECT_EQ(0u, Cause());
	EXPECT_EQ(0u, iopRegs.gpr[8]);
	EXPECT_EQ(0u, iopRegs.cycle);
	EXPECT_EQ(0u, iopRegs.pendingEvents);
	EXPECT_EQ(4u, iopNextEventCycle);
	EXPECT_EQ(-1, iopCycleBudget);
	EXPECT_EQ(0, iopCycleBudgetBreak);
	EXPECT_EQ(0u, iopHwLoad<u32>(IOP_HW_I_MASK)) << "the hardware page is cleared";
	EXPECT_EQ(0u, iopHwLoad<u32>(0x1f80fffc));
	EXPECT_EQ(0x400u, iopCounters[0].mode);
	// The SIO's record is cleared to its idle values.
	EXPECT_EQ(5, sioState.statReg);
	EXPECT_EQ(0x55, sioState.terminator);
	EXPECT_EQ(0u, sioState.mcdState);
	EXPECT_EQ((std::vector<u32>{0, 0}), std::vector<u32>(sioEjectCounter, sioEjectCounter + 2));
	// The host file is closed: its descriptor is no longer the high-level BIOS's.
	iopRegs.gpr[4] = 0x100;
	EXPECT_EQ(0, hleIomanClose());
}

TEST_F(R3000Test, ExceptionEntrySetsCauseEpcVectorAndPushesTheInterruptStack)
{
	// Each row holds the registers before the exception and the values expected after it. The code
	// is already in the position it has in Cause, so 32 is stored as 0x20.
	struct Case
	{
		const char* name;
		u32 code;
		bool inDelaySlot;
		u32 status, cause, pc;
		u32 statusOut, causeOut, epcOut, pcOut;
	};
	// Entry shifts the low four Status bits left by two within the six-bit stack and keeps the
	// bits above it: 0x13 becomes 0x0c, and a full 0x3f becomes 0x3c. Status bit 22 selects the
	// vector, 0xbfc00180 when set and 0x80000080 when clear. In a delay slot Cause bit 31 is set
	// and EPC names the branch, so pc 0x1004 gives 0x1000.
	const Case cases[] = {
		// Outside a delay slot BD keeps what it held; the old exception code is replaced.
		{"syscall, RAM vectors", 32, false, 0x00000013, 0x80000404, 0x00001230,
			0x0000000c, 0x80000420, 0x00001230, 0x80000080},
		{"break in a delay slot, boot vectors", 36, true, 0x00400005, 0x00000000, 0x00001004,
			0x00400014, 0x80000024, 0x00001000, 0xbfc00180},
		{"interrupt, boot vectors", 0, false, 0x10400401, 0x0000047c, 0x80012340,
			0x10400404, 0x00000400, 0x80012340, 0xbfc00180},
		{"syscall in a delay slot, full stack", 32, true, 0x0000003f, 0x00000000, 0x80020008,
			0x0000003c, 0x80000020, 0x80020004, 0x80000080},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.name);
		Status() = c.status;
		Cause() = c.cause;
		iopRegs.pc = c.pc;
		psxRaiseException(c.code, c.inDelaySlot);
		EXPECT_EQ(c.statusOut, Status());
		EXPECT_EQ(c.causeOut, Cause());
		EXPECT_EQ(c.epcOut, iopRegs.cop0[IopCop0Epc]);
		EXPECT_EQ(c.pcOut, iopRegs.pc);
	}
}

TEST_F(R3000Test, EventTestTakesTheInterruptByTheUnsignedStatusComparison)
{
	struct Case
	{
		const char* name;
		u32 ctrl, stat, mask, status;
		bool taken;
	};
	// The rows follow (status & 0xfe01) >= 0x401, compared unsigned. 0x401 passes and 0x400 does
	// not, yet 0x800 passes although IEc is clear. 0x104001ff masks down to 1 and fails. The
	// pending lines must also meet the mask, and I_CTRL must not be 0.
	const Case cases[] = {
		{"IEc with mask bit 10", 1, 0x8, 0x8, 0x00000401, true},
		{"I_CTRL 0 suppresses", 0, 0x8, 0x8, 0x00000401, false},
		{"no line both pending and unmasked", 1, 0x8, 0x4, 0x00000401, false},
		{"mask bit 10 without IEc", 1, 0x8, 0x8, 0x00000400, false},
		{"IEc with mask bit 9 only", 1, 0x8, 0x8, 0x00000201, false},
		{"mask bit 11 without IEc", 1, 0x8, 0x8, 0x00000800, true},
		{"bits outside 0xfe01 do not count", 1, 0x8, 0x8, 0x104001ff, false},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.name);
		SetInterruptLines(c.ctrl, c.stat, c.mask);
		Status() = c.status;
		Cause() = 0;
		iopRegs.pc = 0x00004000;
		// The request flag is cleared per row, since a taken interrupt in an earlier row would
		// leave it set.
		iopEventRequest = false;
		iopEventTest();
		EXPECT_EQ(c.taken, iopEventRequest);
		EXPECT_EQ(c.taken ? 0x80000080u : 0x00004000u, iopRegs.pc);
		if (c.taken)
		{
			EXPECT_EQ(0x00004000u, iopRegs.cop0[IopCop0Epc]);
		}
	}
}

TEST_F(R3000Test, InterruptTestBringsTheNextRunOfTheIopForward)
{
	struct Case
	{
		const char* name;
		u32 ctrl;
		bool eeInTest, iopInTest;
		s32 eeNextIn, eeNextOut;   // relative to the EE cycle
		s32 iopNextIn, iopNextOut; // relative to the IOP cycle
		bool request;
	};
	// A deadline only moves nearer. From EE code, with the EE at cycle 5000, an event due at
	// 105000 is pulled to 5016, while one due at 5005 stays. Inside the EE event test the IOP's
	// own deadline moves instead, from 1000 cycles ahead to 2.
	const Case cases[] = {
		{"I_CTRL 0: nothing", 0, false, false, 100000, 100000, 1000, 1000, false},
		{"from EE code: the EE returns within 16 cycles", 1, false, false, 100000, 16, 1000, 1000, true},
		{"from EE code: an earlier EE event stays", 1, false, false, 5, 5, 1000, 1000, true},
		{"inside the EE event test: the IOP within 2 cycles", 1, true, false, 100000, 100000, 1000, 2, false},
		{"inside the EE event test: an earlier IOP event stays", 1, true, false, 100000, 100000, 1, 1, false},
		{"inside the IOP event test: nothing", 1, true, true, 100000, 100000, 1000, 1000, false},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.name);
		// The same line is pending and unmasked in each row, so the outcome depends only on I_CTRL
		// and the two event-test flags.
		SetInterruptLines(c.ctrl, 0x200, 0x200);
		eeInEventTest = c.eeInTest;
		iopInEventTest = c.iopInTest;
		iopEventRequest = false;
		iopRegs.cycle = 0x300;
		eeNextEventCycle = eeRegs.cycle + c.eeNextIn;
		iopNextEventCycle = iopRegs.cycle + c.iopNextIn;
		iopTestIntc();
		EXPECT_EQ(eeRegs.cycle + c.eeNextOut, eeNextEventCycle);
		EXPECT_EQ(iopRegs.cycle + c.iopNextOut, iopNextEventCycle);
		EXPECT_EQ(c.request, iopEventRequest);
		// The test never takes the exception itself.
		EXPECT_EQ(0xbfc00000u, iopRegs.pc);
	}
}

TEST_F(R3000Test, DmaInterruptsAreFlaggedOnlyWhileEnabled)
{
	struct Case
	{
		const char* name;
		void (*raise)(u32);
		u32 n;
		u32 dicrAddr;
		u32 dicrIn, dicrOut, causeOut;
	};
	// For channel n of a register the enable is bit 16 + n and the flag bit 24 + n: channel 4
	// needs 0x00100000 and gains 0x10000000. The Cause bit is 9 plus the channel's overall number,
	// so channel 10, which is n = 3 in DICR2, sets bit 19. In the disabled row for channel 4,
	// 0x006f0000 enables its six neighbours but not bit 20.
	const Case cases[] = {
		{"channel 0", psxDmaIrqRaise, 0, IOP_HW_DICR, 0x00010000, 0x01010000, 0x00000200},
		{"channel 4", psxDmaIrqRaise, 4, IOP_HW_DICR, 0x00100000, 0x10100000, 0x00002000},
		{"channel 6", psxDmaIrqRaise, 6, IOP_HW_DICR, 0x00400000, 0x40400000, 0x00008000},
		{"channel 4 disabled", psxDmaIrqRaise, 4, IOP_HW_DICR, 0x006f0000, 0x006f0000, 0},
		{"channel 7", psxDmaIrqRaise2, 0, IOP_HW_DICR2, 0x00010000, 0x01010000, 0x00010000},
		{"channel 10 (SIF1)", psxDmaIrqRaise2, 3, IOP_HW_DICR2, 0x00080000, 0x08080000, 0x00080000},
		{"channel 13", psxDmaIrqRaise2, 6, IOP_HW_DICR2, 0x00400000, 0x40400000, 0x00400000},
		{"channel 9 disabled", psxDmaIrqRaise2, 2, IOP_HW_DICR2, 0x00000000, 0x00000000, 0},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.name);
		const bool enabled = c.causeOut != 0;
		// I_STAT starts empty and only bit 3 is unmasked, so a request can come only from the line
		// that the raiser sets itself.
		SetInterruptLines(1, 0, 0x8);
		iopHwStore<u32>(IOP_HW_DICR, 0);
		iopHwStore<u32>(IOP_HW_DICR2, 0);
		iopHwStore<u32>(c.dicrAddr, c.dicrIn);
		Cause() = 0;
		iopEventRequest = false;
		eeNextEventCycle = eeRegs.cycle + 100000;
		c.raise(c.n);
		EXPECT_EQ(c.dicrOut, iopHwLoad<u32>(c.dicrAddr));
		EXPECT_EQ(c.causeOut, Cause());
		EXPECT_EQ(enabled ? 0x8u : 0u, iopHwLoad<u32>(IOP_HW_I_STAT));
		// The raised line runs the interrupt test: from EE code the EE comes back soon.
		EXPECT_EQ(enabled, iopEventRequest);
		EXPECT_EQ(eeRegs.cycle + (enabled ? 16 : 100000), eeNextEventCycle);
	}
}

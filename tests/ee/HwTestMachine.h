// The machine state the tests of the hardware registers, the interrupt and DMA controllers and
// the event scheduling start from: memory reset, the hardware reset, an R5900 that admits
// nothing yet, no pending event, no IOP slice and all switches back to their defaults.
#pragma once

#include "MachineMemory.h"

#include "ee/Dmac.h"
#include "ee/EventTest.h"
#include "ee/Hw.h"
#include "ee/Memory.h"
#include "ee/R5900.h"
#include "System/EmuConfig.h"
#include "Utilities/Console.h"

#include <cstring>
#include <gtest/gtest.h>

// Guest addresses of the hardware block through the unmapped, uncached segment.
inline u32 Kseg1(u32 physical) { return 0xa0000000 | physical; }

// Where eeNextEventCycle stands before a test: far enough that any scheduling lowers it.
static const u32 HW_TEST_NEXT_EVENT = 3072;

class HwTestMachine : public ::testing::Test
{
protected:
	void SetUp() override
	{
		MachineMemory::Reset();
		std::memset(&eeRegs, 0, sizeof(eeRegs));
		eeRegs.cycle = 0x7ffffff0;  // across the signed wrap: comparisons must use differences
		eeHwRegistersReset();
		eeNextEventCycle = eeRegs.cycle + HW_TEST_NEXT_EVENT;
		eeInEventTest = false;
		iopCycleBudget = 0;
		iopCycleBudgetBreak = 0;
		savedDevel = DevelLogEnabled;
		savedGamefixes = emuConfig.gamefixes.bits;
		savedSpeedhacks = emuConfig.speedhacks.bits;
	}

	void TearDown() override
	{
		DevelLogEnabled = savedDevel;
		emuConfig.gamefixes.bits = savedGamefixes;
		emuConfig.speedhacks.bits = savedSpeedhacks;
		memSetHwHandlersByConfig();
	}

	// Status with IE, EIE and the interrupt-mask bit of input 0 (INTC) and 1 (DMAC).
	static u32 StatusAdmittingInterrupts() { return 0x00010c01; }

	u32& Reg(u32 physical) { return eeHwRegs.Word(physical); }
	u32 NextEventDistance() const { return eeNextEventCycle - eeRegs.cycle; }

private:
	bool savedDevel = false;
	u32 savedGamefixes = 0;
	u32 savedSpeedhacks = 0;
};

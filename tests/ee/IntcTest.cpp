// The EE's interrupt inputs: when a raised INTC line or a DMAC status bit brings the event test
// forward, and when it also ends the IOP slice in progress.
#include "HwTestMachine.h"

#include "ee/Intc.h"
#include "ee/Vtlb.h"

namespace
{
// Each test sets Status and the INTC or DMAC registers, then triggers a raise, a direct DMAC test
// or a guest register write. The outcome is read as the distance from the current cycle to
// eeNextEventCycle: 4 when the interrupt is admitted, the untouched HW_TEST_NEXT_EVENT when not.
// The last test reads the IOP budget pair instead. SetUp runs once per test, so loops over cases
// restore whatever an earlier case changed.
class IntcTest : public HwTestMachine
{
};

// Status words around the one that admits both inputs: IE (bit 0), EIE (bit 16), IM bits 10
// and 11, EXL (bit 1) and ERL (bit 2) clear.
struct StatusCase
{
	const char* what;
	u32 status;
	bool admits;
};

// 0x00010001 clears IM bits 10 and 11 together, so the same row blocks both the INTC and the DMAC
// input.
const StatusCase statusCases[] = {
	{"IE, EIE and the IM bit", 0x00010c01, true},
	{"IE clear", 0x00010c00, false},
	{"EIE clear", 0x00000c01, false},
	{"the input's IM bit clear", 0x00010001, false},
	{"EXL set", 0x00010c03, false},
	{"ERL set", 0x00010c05, false},
};
} // namespace

TEST_F(IntcTest, RaisedLineBringsTheEventTestForwardOnlyWhenStatusAdmitsIt)
{
	for (const StatusCase& c : statusCases)
	{
		SCOPED_TRACE(c.what);
		// Without this, the 4 left by the admitting first row would fail the blocked rows after
		// it.
		eeNextEventCycle = eeRegs.cycle + HW_TEST_NEXT_EVENT;
		eeRegs.cop0[Cop0Status] = c.status;
		Reg(HW_INTC_STAT) = 0;
		Reg(HW_INTC_MASK) = 1u << EeIntcTimer1;
		eeIntcRaise(EeIntcTimer1);
		EXPECT_EQ(1u << EeIntcTimer1, Reg(HW_INTC_STAT));
		EXPECT_EQ(c.admits ? 4u : HW_TEST_NEXT_EVENT, NextEventDistance());
	}
}

TEST_F(IntcTest, MaskedLineIsRecordedWithoutBringingTheTestForward)
{
	eeRegs.cop0[Cop0Status] = StatusAdmittingInterrupts();
	Reg(HW_INTC_MASK) = 1u << EeIntcVblankStart;
	eeIntcRaise(EeIntcVblankEnd);
	EXPECT_EQ(1u << EeIntcVblankEnd, Reg(HW_INTC_STAT));
	EXPECT_EQ(HW_TEST_NEXT_EVENT, NextEventDistance());
	// Enabling the pending line through INTC_MASK tests it at once.
	vtlbWrite32(Kseg1(HW_INTC_MASK), 1u << EeIntcVblankEnd);
	EXPECT_EQ(4u, NextEventDistance());
}

TEST_F(IntcTest, DmacInterruptNeedsAMaskedStatusBitOrTheBusError)
{
	struct DstatCase
	{
		const char* what;
		u32 dstat;
		bool fires;
	};
	// Status bit n pairs with mask bit n + 16: 0x00040004 holds bits 2 and 18, while 0x00020004
	// enables channel 1 with channel 2 pending.
	const DstatCase cases[] = {
		{"status bit with its mask bit", 0x00040004, true},
		{"status bit without its mask bit", 0x00020004, false},
		{"mask bit without status", 0x00040000, false},
		{"bus error alone", 0x00008000, true},
	};
	for (const StatusCase& s : statusCases)
	{
		for (const DstatCase& c : cases)
		{
			SCOPED_TRACE(std::string(s.what) + ", " + c.what);
			eeNextEventCycle = eeRegs.cycle + HW_TEST_NEXT_EVENT;
			eeRegs.cop0[Cop0Status] = s.status;
			Reg(HW_D_STAT) = c.dstat;
			eeDmacTestInterrupt();
			EXPECT_EQ(s.admits && c.fires ? 4u : HW_TEST_NEXT_EVENT, NextEventDistance());
		}
	}
}

TEST_F(IntcTest, DStatMaskToggleTestsTheDmacInterrupt)
{
	eeRegs.cop0[Cop0Status] = StatusAdmittingInterrupts();
	Reg(HW_D_STAT) = 0x1;
	// The written 1 flips mask bit 16 on, and the zero low half leaves status bit 0 pending.
	vtlbWrite32(Kseg1(HW_D_STAT), 0x00010000);
	EXPECT_EQ(0x00010001u, Reg(HW_D_STAT));
	EXPECT_EQ(4u, NextEventDistance());
}

TEST_F(IntcTest, InterruptsEndTheIopSliceOnlyInsideTheEventTest)
{
	struct SliceCase
	{
		const char* what;
		bool inEventTest;
		s32 budget;
		// Ending the slice moves the remaining budget into the break count: 100 becomes 0 and 5
		// becomes 105.
		s32 expectedBudget, expectedBreak;  // break held 5 before
	};
	const SliceCase cases[] = {
		{"inside the event test", true, 100, 0, 105},
		{"outside it", false, 100, 100, 5},
		{"no budget left", true, -3, -3, 5},
	};
	eeRegs.cop0[Cop0Status] = StatusAdmittingInterrupts();
	for (const SliceCase& c : cases)
	{
		SCOPED_TRACE(c.what);
		eeInEventTest = c.inEventTest;
		for (int source = 0; source < 2; source++)
		{
			// Reset per source, or the DMAC pass could succeed on the values the INTC pass left.
			iopCycleBudget = c.budget;
			iopCycleBudgetBreak = 5;
			if (source == 0)
			{
				Reg(HW_INTC_MASK) = 1u << EeIntcSbus;
				eeIntcRaise(EeIntcSbus);
			}
			else
			{
				Reg(HW_D_STAT) = 0x00200020;
				eeDmacTestInterrupt();
			}
			EXPECT_EQ(c.expectedBudget, iopCycleBudget) << "source " << source;
			EXPECT_EQ(c.expectedBreak, iopCycleBudgetBreak) << "source " << source;
		}
	}
	// The last row leaves the flag true, and TearDown does not restore it.
	eeInEventTest = false;
}

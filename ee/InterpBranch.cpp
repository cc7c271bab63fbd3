// The interpreter routines of the R5900 branches and jumps: each decides whether it is taken and
// hands its target to intDoBranch, which runs the delay slot and the event test.
#include "InterpCore.h"

#include "EventTest.h"

namespace
{
	inline s64 rsValue() { return eeRegs.gpr[rsField()].SD[0]; }
	inline s64 rtValue() { return eeRegs.gpr[rtField()].SD[0]; }
	inline u32 jumpTarget() { return (eeRegs.pc & 0xf0000000) + ((eeRegs.code & 0x03ffffff) << 2); }

	inline void branchIf(bool taken)
	{
		if (taken)
			intDoBranch(intBranchTarget());
	}

	// Plain branches of the BEQ/BNE kind run the event test even when not taken.
	inline void branchOrTest(bool taken)
	{
		if (taken)
			intDoBranch(intBranchTarget());
		else
			eeEventTest();
	}

	// Likely branches skip their delay slot when not taken.
	inline void branchLikely(bool taken)
	{
		if (taken)
			intDoBranch(intBranchTarget());
		else
		{
			eeRegs.pc += 4;
			eeEventTest();
		}
	}

	inline void linkRa() { intLinkRegister(31, eeRegs.pc + 4); }
}

namespace R5900Interp
{
	void J() { intDoBranch(jumpTarget()); }

	void JAL()
	{
		linkRa();
		intDoBranch(jumpTarget());
	}

	void JR() { intDoBranch(eeRegs.gpr[rsField()].UL[0]); }

	void JALR()
	{
		// The target is read before the link, so rd = rs jumps to the old value.
		const u32 target = eeRegs.gpr[rsField()].UL[0];
		if (rdField())
			intLinkRegister(rdField(), eeRegs.pc + 4);
		intDoBranch(target);
	}

	void BEQ() { branchOrTest(rsValue() == rtValue()); }
	void BNE() { branchOrTest(rsValue() != rtValue()); }
	void BLEZ() { branchIf(rsValue() <= 0); }
	void BGTZ() { branchIf(rsValue() > 0); }
	void BLTZ() { branchIf(rsValue() < 0); }
	void BGEZ() { branchIf(rsValue() >= 0); }

	void BLTZAL()
	{
		const bool taken = rsValue() < 0;
		linkRa();
		branchIf(taken);
	}

	void BGEZAL()
	{
		const bool taken = rsValue() >= 0;
		linkRa();
		branchIf(taken);
	}

	void BEQL() { branchLikely(rsValue() == rtValue()); }
	void BNEL() { branchLikely(rsValue() != rtValue()); }
	void BLEZL() { branchLikely(rsValue() <= 0); }
	void BGTZL() { branchLikely(rsValue() > 0); }
	void BLTZL() { branchLikely(rsValue() < 0); }
	void BGEZL() { branchLikely(rsValue() >= 0); }

	void BLTZALL()
	{
		const bool taken = rsValue() < 0;
		linkRa();
		branchLikely(taken);
	}

	void BGEZALL()
	{
		const bool taken = rsValue() >= 0;
		linkRa();
		branchLikely(taken);
	}
}

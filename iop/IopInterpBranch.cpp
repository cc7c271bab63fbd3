// The IOP interpreter's jumps, branches, exceptions and COP0, with the jump hook that hands calls
// of imported BIOS functions to their high-level replacements.
#include "IopInterp.h"

#include "IopBiosHle.h"
#include "IopInterpOps.h"
#include "IopMemory.h"

namespace
{
	inline s32 rsSigned() { return static_cast<s32>(iopRegs.gpr[iopRs()]); }
	inline u32 jumpTarget() { return (iopRegs.pc & 0xf0000000) | ((iopRegs.code & 0x03ffffff) << 2); }

	// A branch not taken returns at once: its delay slot is the next ordinary instruction and
	// no event test runs.
	inline void branchIf(bool taken)
	{
		if (taken)
			iopDoBranch(iopRegs.pc + (iopSimm() << 2));
	}

	// A delay-slot word 0x2400nnnn is an import stub's export index: a high-level replacement
	// may perform the call itself, and then neither the slot nor the jump runs.
	bool importCallHandled()
	{
		const u32 slot = psxMemLoad32(iopRegs.pc);
		if ((slot & 0xffff0000) != 0x24000000)
			return false;
		const char* module = irxFindModuleName(iopRegs.pc);
		if (!module)
			return false;
		const u32 exportIndex = slot & 0xffff;
		if (const IopImportHandler debug = hleFindImportDebugHandler(module, exportIndex))
			debug();
		const IopImportHandler handler = hleFindImportHandler(module, exportIndex);
		return handler && handler() != 0;
	}

	// An exception in a delay slot drops the branch's target, so that the vector is entered.
	void raiseException(u32 code)
	{
		iopRegs.pc -= 4;
		psxRaiseException(code, iopInDelaySlot);
		if (iopInDelaySlot)
			iopBranchTarget = iopRegs.pc;
	}
}

namespace R3000Interp
{
	void J()
	{
		if (!importCallHandled())
			iopDoBranch(jumpTarget());
	}

	void JAL()
	{
		iopRegs.gpr[31] = iopRegs.pc + 4;
		iopDoBranch(jumpTarget());
	}

	void JR() { iopDoBranch(iopRegs.gpr[iopRs()]); }

	// The link is written first: JALR r5, r5 jumps to the address after its delay slot.
	void JALR()
	{
		iopSetGpr(iopRd(), iopRegs.pc + 4);
		iopDoBranch(iopRegs.gpr[iopRs()]);
	}

	void BEQ() { branchIf(iopRegs.gpr[iopRs()] == iopRegs.gpr[iopRt()]); }
	void BNE() { branchIf(iopRegs.gpr[iopRs()] != iopRegs.gpr[iopRt()]); }
	void BLEZ() { branchIf(rsSigned() <= 0); }
	void BGTZ() { branchIf(rsSigned() > 0); }
	void BLTZ() { branchIf(rsSigned() < 0); }
	void BGEZ() { branchIf(rsSigned() >= 0); }

	// Unlike the chip, the link is written only when the branch is taken; the recompiler matches.
	void BLTZAL()
	{
		if (rsSigned() < 0)
		{
			iopRegs.gpr[31] = iopRegs.pc + 4;
			iopDoBranch(iopRegs.pc + (iopSimm() << 2));
		}
	}

	void BGEZAL()
	{
		if (rsSigned() >= 0)
		{
			iopRegs.gpr[31] = iopRegs.pc + 4;
			iopDoBranch(iopRegs.pc + (iopSimm() << 2));
		}
	}

	void SYSCALL() { raiseException(IOP_EXC_SYSCALL); }
	void BREAK() { raiseException(IOP_EXC_BREAK); }

	// MFC0 and CFC0, MTC0 and CTC0: plain moves; writing Status runs no interrupt test.
	void MFC0() { iopSetGpr(iopRt(), iopRegs.cop0[iopRd()]); }
	void MTC0() { iopRegs.cop0[iopRd()] = iopRegs.gpr[iopRt()]; }

	// Pops the KU/IE stack: the previous pair becomes the current one, the old one the previous.
	void RFE()
	{
		u32& status = iopRegs.cop0[IopCop0Status];
		status = (status & ~0xfu) | ((status >> 2) & 0xf);
	}
}

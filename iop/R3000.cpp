// The IOP's architectural state and what every IOP engine shares of it: the reset of the
// processor and its devices (run by the EE reset), exception entry and the DMA interrupt
// raisers. The interrupt test and the event scheduling are in IopEvents.cpp.
#include "R3000.h"
#include "IopBiosHle.h"
#include "IopCounters.h"
#include "Sio.h"
#include "cdvd/Cdrom.h"
#include "cdvd/CdvdDrive.h"
#include "IopHw.h"
#include "IopMemory.h"

#include "ee/EventTest.h"

#include <cstring>

R3000Registers iopRegs;

const R3000CpuProvider* iopActiveCpu = &iopInterpreterCpu;

static const u32 IOP_RESET_VECTOR = 0xbfc00000;

void psxCpuReset()
{
	std::memset(&iopRegs, 0, sizeof(iopRegs));
	iopRegs.pc = IOP_RESET_VECTOR;
	iopRegs.cop0[IopCop0Status] = 0x10900000;
	iopRegs.cop0[IopCop0PRid] = 0x1f;

	iopCycleBudgetBreak = 0;
	iopCycleBudget = -1;
	iopNextEventCycle = iopRegs.cycle + 4;

	psxHwReset();
	hleCloseAllFiles();
}

void psxHwReset()
{
	std::memset(iopHw, 0, sizeof(iopHw));
	cdromReset();
	cdvdReset();
	psxCounterInit();
	sioReset();
}

void psxRaiseException(u32 code, bool inDelaySlot)
{
	u32* cop0 = iopRegs.cop0;
	cop0[IopCop0Cause] = (cop0[IopCop0Cause] & ~0x7fu) | code;
	if (inDelaySlot)
	{
		// EPC names the branch, so that the handler returns to it and the slot runs again.
		cop0[IopCop0Cause] |= IOP_CAUSE_BD;
		cop0[IopCop0Epc] = iopRegs.pc - 4;
	}
	else
		cop0[IopCop0Epc] = iopRegs.pc;

	iopRegs.pc = (cop0[IopCop0Status] & IOP_STATUS_BEV) ? 0xbfc00180 : 0x80000080;
	// Push the KU/IE stack: the previous pair becomes the old one, the current one the previous.
	cop0[IopCop0Status] = (cop0[IopCop0Status] & ~0x3fu) | ((cop0[IopCop0Status] & 0xf) << 2);
}

// The DMA interrupt of channel n of the block whose DICR is at dicrAddr: flagged only while
// enabled, pending in Cause and on line 3.
static void iopDmaIrqRaise(u32 dicrAddr, u32 n, u32 causeBit)
{
	const u32 dicr = iopHwLoad<u32>(dicrAddr);
	if (!(dicr & (1u << (16 + n))))
		return;
	iopHwStore<u32>(dicrAddr, dicr | (1u << (24 + n)));
	iopRegs.cop0[IopCop0Cause] |= 1u << causeBit;
	iopHwStore<u32>(IOP_HW_I_STAT, iopHwLoad<u32>(IOP_HW_I_STAT) | 8);
	iopTestIntc();
}

void psxDmaIrqRaise(u32 n)
{
	iopDmaIrqRaise(IOP_HW_DICR, n, 9 + n);
}

void psxDmaIrqRaise2(u32 n)
{
	iopDmaIrqRaise(IOP_HW_DICR2, n, 16 + n);
}

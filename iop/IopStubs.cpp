// Stand-ins for the IOP hardware handlers and the IOP units that the IOP core calls, until
// the issues of those units bring them; each deletes its own. The hardware handlers read and write the plain 64 KB register image.
#include "IopDevices.h"
#include "IopHw.h"
#include "IopInterp.h"
#include "IopStubs.h"
#include "R3000.h"

#include "ee/EventTest.h"
#include "ee/InterpCore.h"

#define IOP_HW_STUB_PAGE(prefix) \
	u8 VTLB_CALL prefix##Read8(u32 addr) { return iopHwLoad<u8>(addr); } \
	u16 VTLB_CALL prefix##Read16(u32 addr) { return iopHwLoad<u16>(addr); } \
	u32 VTLB_CALL prefix##Read32(u32 addr) { return iopHwLoad<u32>(addr); } \
	void VTLB_CALL prefix##Write8(u32 addr, u8 value) { iopHwStore(addr, value); } \
	void VTLB_CALL prefix##Write16(u32 addr, u16 value) { iopHwStore(addr, value); } \
	void VTLB_CALL prefix##Write32(u32 addr, u32 value) { iopHwStore(addr, value); }

IOP_HW_STUB_PAGE(iopHw)
IOP_HW_STUB_PAGE(iopHwPage1)
IOP_HW_STUB_PAGE(iopHwPage3)
IOP_HW_STUB_PAGE(iopHwPage8)

// ---------------------------------------------------------------------------------------
// What the IOP core calls of units not built yet. Each records its call; each unit deletes
// its own: the counters their words, init and update, the CD-ROM, CDVD, SIO and SIO2 units
// their resets and event handlers, the high-level BIOS its file table and import lookups, IOP
// DMA the DEV9 and USB interrupts, and the IOP trace disassembler its table.

std::vector<const char*> iopStubCalls;
void (*iopStubCallObserver)(const char* name) = nullptr;

static void iopStubRecord(const char* name)
{
	iopStubCalls.push_back(name);
	if (iopStubCallObserver)
		iopStubCallObserver(name);
}

u32 iopCounterLastUpdate = 0;
s32 iopCounterNextDelta = 1;

void psxCounterInit()
{
	iopStubRecord("psxCounterInit");
	iopCounterLastUpdate = iopRegs.cycle;
	iopCounterNextDelta = 1;
}

// No counter runs: the next counter event is as far away as the words can say.
void psxCounterUpdate()
{
	iopStubRecord("psxCounterUpdate");
	iopCounterLastUpdate = iopRegs.cycle;
	iopCounterNextDelta = 0x7fffffff;
}

void cdromReset() { iopStubRecord("cdromReset"); }
void sioReset() { iopStubRecord("sioReset"); }
void hleCloseAllFiles() { iopStubRecord("hleCloseAllFiles"); }

// No import table is known and nothing is replaced: every imported call runs the BIOS code.
// A test may answer for them through iopStubModuleName and iopStubImportHandler.
const char* iopStubModuleName = nullptr;
IopImportHandler iopStubImportHandler = nullptr;

const char* irxFindModuleName(u32)
{
	iopStubRecord("irxFindModuleName");
	return iopStubModuleName;
}

IopImportHandler hleFindImportHandler(const char*, u32)
{
	iopStubRecord("hleFindImportHandler");
	return iopStubImportHandler;
}

void sio2Dma11Done() { iopStubRecord("sio2Dma11Done"); }
void sio2Dma12Done() { iopStubRecord("sio2Dma12Done"); }
void cdromCommandIrq() { iopStubRecord("cdromCommandIrq"); }
void cdromReadIrq() { iopStubRecord("cdromReadIrq"); }
void psxDev9Interrupt() { iopStubRecord("psxDev9Interrupt"); }
void psxUsbInterrupt() { iopStubRecord("psxUsbInterrupt"); }

// The SIF transfer loops move nothing until they exist.
void sif0Transfer()
{
}

void sif1Transfer()
{
}

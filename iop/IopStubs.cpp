// Stand-ins for the IOP units that the IOP core and the hardware registers call, until the
// issues of those units bring them; each deletes its own.
#include "IopDevices.h"
#include "IopHw.h"
#include "IopInterp.h"
#include "IopStubs.h"
#include "R3000.h"

#include "ee/EventTest.h"
#include "ee/InterpCore.h"
#include "Utilities/Console.h"

// ---------------------------------------------------------------------------------------
// What the IOP core calls of units not built yet. Each records its call; each unit deletes
// its own: the SIO and SIO2 units their resets, event handlers and registers, the high-level
// BIOS its file table, import lookups and console.

std::vector<const char*> iopStubCalls;
std::vector<u32> iopStubValues;
void (*iopStubCallObserver)(const char* name) = nullptr;

static void iopStubRecord(const char* name)
{
	iopStubCalls.push_back(name);
	if (iopStubCallObserver)
		iopStubCallObserver(name);
}

void sioReset() { iopStubRecord("sioReset"); }
void hleCloseAllFiles() { iopStubRecord("hleCloseAllFiles"); }
void hleHostSetRootFromElf(const char*) { iopStubRecord("hleHostSetRootFromElf"); }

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

// The hardware registers' devices: each records its name and its arguments in iopStubValues;
// the SIO and SIO2 readers answer iopStubNextByte, counting up, so that byte order shows.
u8 iopStubNextByte = 0;

static void iopStubRecordValues(const char* name, std::initializer_list<u32> values)
{
	iopStubValues.insert(iopStubValues.end(), values);
	iopStubRecord(name);
}

static u8 iopStubReadByte(const char* name)
{
	iopStubRecord(name);
	return iopStubNextByte++;
}

SioState sioState = {};
u8 sioReadByte() { return iopStubReadByte("sioReadByte"); }
void sioWriteByte(u8 value) { iopStubRecordValues("sioWriteByte", {value}); }

void sio2FifoIn(u8 value) { iopStubRecordValues("sio2FifoIn", {value}); }
void sio2WriteCtrl(u32 value) { iopStubRecordValues("sio2WriteCtrl", {value}); }
u32 sio2ReadRecv3()
{
	iopStubRecord("sio2ReadRecv3");
	return 0x8c;
}


void sio2Dma11Start(u32 bcr, u32 madr, u32 chcr) { iopStubRecordValues("sio2Dma11Start", {bcr, madr, chcr}); }
void sio2Dma12Start(u32 bcr, u32 madr, u32 chcr) { iopStubRecordValues("sio2Dma12Start", {bcr, madr, chcr}); }

void iopConsoleWrite(const wxString& text)
{
	ConsoleColorGuard guard(8);
	MainConsole->Write(text);
}

// Stand-ins for the high-level BIOS that the IOP core calls, until it is built.
#include "IopDevices.h"
#include "IopHw.h"
#include "IopInterp.h"
#include "IopStubs.h"
#include "R3000.h"

#include "ee/EventTest.h"
#include "ee/InterpCore.h"
#include "Utilities/Console.h"

// ---------------------------------------------------------------------------------------
// What the IOP core calls of the high-level BIOS, not built yet: its file table, import
// lookups and console. Each records its call.

std::vector<const char*> iopStubCalls;
void (*iopStubCallObserver)(const char* name) = nullptr;

static void iopStubRecord(const char* name)
{
	iopStubCalls.push_back(name);
	if (iopStubCallObserver)
		iopStubCallObserver(name);
}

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


void iopConsoleWrite(const wxString& text)
{
	ConsoleColorGuard guard(8);
	MainConsole->Write(text);
}

// What the IOP stand-ins record, for tests of the IOP core; goes with IopStubs.cpp.
#pragma once

#include "IopDevices.h"

#include <vector>

// The names of the stand-ins called, in order.
extern std::vector<const char*> iopStubCalls;
// Called after each record, so that a test can look at the machine at the moment of the call.
extern void (*iopStubCallObserver)(const char* name);

// What the import-lookup stand-ins answer (null: no module, no replacement).
extern const char* iopStubModuleName;
extern IopImportHandler iopStubImportHandler;

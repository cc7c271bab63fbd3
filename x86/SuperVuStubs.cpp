// Stand-in for superVU's translation state: nothing translates VU programs yet, so the
// allocator's VF and ACC slots address VU0 unless a caller points this elsewhere. Replaced
// by the superVU recompiler.
#include "SuperVuStubs.h"

#include "Utilities/Exceptions.h"

VuRegisters* superVuCurrentRegs = &vu0Regs;

SuperVuCodeCache superVuCache;
int superVuSharedReleases = 0;

void superVuReleaseShared()
{
	superVuSharedReleases++;
	superVuCache.base = superVuCache.writePos = nullptr;
}

void superVuRelease(int)
{
}

void SuperVuStandIn::Allocate()
{
	throw Exception::RuntimeError().SetMessages("superVU recompiler is not available in this build.");
}

// Stand-in for the IOP recompiler (see IopRecStubs.h).
#include "IopRecStubs.h"

#include "Utilities/Exceptions.h"

// The provider table at the end is filled with functions that translate nothing: reserve throws,
// RunBlock returns its cycle count unchanged, and the other entries are empty.
static void iopRecStandInReserve()
{
	throw Exception::RuntimeError().SetMessages("IOP recompiler is not available in this build.");
}

static void iopRecStandInNothing()
{
}

static s32 iopRecStandInRunBlock(s32 eeCycles)
{
	return eeCycles;
}

static void iopRecStandInInvalidate(u32, u32)
{
}

const R3000CpuProvider iopRecompilerCpu = {iopRecStandInReserve, iopRecStandInNothing, iopRecStandInNothing,
	iopRecStandInRunBlock, iopRecStandInInvalidate, iopRecStandInNothing};

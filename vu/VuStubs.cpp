// Stand-ins for the VU scheduling, the VU reset and the COP2 dispatch that the VU interpreter
// issue brings; delete with it.
#include "Cop2.h"
#include "VuCpuProvider.h"
#include "VuRegisters.h"

void VuCpuProvider::SyncRun(bool)
{
}

void vuMemoryReset()
{
}

namespace
{
	void cop2Nothing()
	{
	}
}

void (*const cop2OpTable[32])() = {
	cop2Nothing, cop2Nothing, cop2Nothing, cop2Nothing, cop2Nothing, cop2Nothing, cop2Nothing, cop2Nothing,
	cop2Nothing, cop2Nothing, cop2Nothing, cop2Nothing, cop2Nothing, cop2Nothing, cop2Nothing, cop2Nothing,
	cop2Nothing, cop2Nothing, cop2Nothing, cop2Nothing, cop2Nothing, cop2Nothing, cop2Nothing, cop2Nothing,
	cop2Nothing, cop2Nothing, cop2Nothing, cop2Nothing, cop2Nothing, cop2Nothing, cop2Nothing, cop2Nothing,
};

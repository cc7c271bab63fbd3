// The base of the VU execution engines and the active engine of each unit.
#include "VuCpuProvider.h"

#include "Utilities/Console.h"

VuCpuProvider* vu0ActiveCpu = nullptr;
VuCpuProvider* vu1ActiveCpu = nullptr;

CpuProviderBase::~CpuProviderBase()
{
	if (reservationCount != 0)
		ConsoleWarning(MainConsole, "Cleanup miscount detected on CPU provider.  Count=%d", reservationCount);
}

VuCpuProvider::~VuCpuProvider()
{
	if (reservationCount != 0)
		ConsoleWarning(MainConsole, "Cleanup miscount detected on CPU provider.  Count=%d", reservationCount);
	// The base destructor must not warn a second time.
	reservationCount = 0;
}

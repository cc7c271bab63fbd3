// Stand-ins for the VU scheduling that the VU interpreter issue brings; delete with it.
#include "VuCpuProvider.h"

void VuCpuProvider::SyncRun(bool)
{
}

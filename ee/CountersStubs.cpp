// Stand-in for the EE timers until they exist; delete with them.
#include "Counters.h"

void eeCountersReset()
{
}

void UpdateVSyncRate()
{
}

void eeCountersFreeze(StateStream&)
{
}

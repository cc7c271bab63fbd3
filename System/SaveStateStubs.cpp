// Stand-ins for the units the savestate reaches (see SaveStateStubs.h).
#include "SaveStateStubs.h"

u32 ipu0DmaState = 0;
Ipu1DmaState ipu1DmaState = {};

Sio2State sio2State = {};
CdromState cdromState = {};


void ipuStateFreeze(StateStream&)
{
}

void psxCounterStateFreeze(StateStream&)
{
}

void sioStateFreeze(StateStream&)
{
}

void cdvdStateFreeze(StateStream&)
{
}

void SysClearExecutionCache()
{
}

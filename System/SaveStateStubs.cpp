// Stand-ins for the units the savestate reaches (see SaveStateStubs.h).
#include "SaveStateStubs.h"

u8 spr0Finished = 0;
u8 spr1Finished = 0;
s32 spr0MfifoPending = 0;

Sio2State sio2State = {};
CdromState cdromState = {};

void gifDmaFreeze(StateStream&)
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

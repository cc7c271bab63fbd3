// Stand-ins for the units the savestate reaches (see SaveStateStubs.h).
#include "SaveStateStubs.h"

u8 spr0Finished = 0;
u8 spr1Finished = 0;
s32 spr0MfifoPending = 0;

CdromState cdromState = {};

void gifDmaFreeze(StateStream&)
{
}

void sioStateFreeze(StateStream&)
{
}

void SysClearExecutionCache()
{
}

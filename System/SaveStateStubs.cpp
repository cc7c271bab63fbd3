// Stand-ins for the units the savestate reaches (see SaveStateStubs.h).
#include "SaveStateStubs.h"

VifState vif1State = {};
VifUnpackState vifUnpackState[2] = {};

u32 ipu0DmaState = 0;
Ipu1DmaState ipu1DmaState = {};

u8 spr0Finished = 0;
u8 spr1Finished = 0;
s32 spr0MfifoPending = 0;

Sio2State sio2State = {};
CdromState cdromState = {};

void gsRegsFreeze(StateStream&)
{
}

void vifDmaFreeze(StateStream&)
{
}

void ipuStateFreeze(StateStream&)
{
}

void gifDmaFreeze(StateStream&)
{
}

void psxCounterStateFreeze(StateStream&)
{
}

void sioStateFreeze(StateStream&)
{
}

void SysClearExecutionCache()
{
}

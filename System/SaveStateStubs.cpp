// Stand-ins for the units the savestate reaches (see SaveStateStubs.h).
#include "SaveStateStubs.h"

s32 iopPendingEeCycles = 0;
u32 iopLastSyncEeCycle = 0;
u32 eeNextEventCycle = 0;
u32 iopNextEventCycle = 0;
u32 eeCountLastCycle = 0;
u32 eePerfLastCycle[2] = {};

VifState vif1State = {};
VifUnpackState vifUnpackState[2] = {};

u32 ipu0DmaState = 0;
Ipu1DmaState ipu1DmaState = {};

u8 spr0Finished = 0;
u8 spr1Finished = 0;
s32 spr0MfifoPending = 0;

Sio2State sio2State = {};
CdromState cdromState = {};

u32 deci2Addr = 0;
u32 deci2Handler = 0;
char deci2Buffer[256] = {};

void eeCountersFreeze(StateStream&)
{
}

void gsRegsFreeze(StateStream&)
{
}

void vuStateFreeze(StateStream&)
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

void cdvdStateFreeze(StateStream&)
{
}

void SysClearExecutionCache()
{
}

void cop0MapTlbEntry(int)
{
}

void UpdateVSyncRate()
{
}

u32 discCrc = 0;

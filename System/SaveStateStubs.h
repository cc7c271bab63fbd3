// Stand-ins for what the savestate's hardware section reaches of units not built yet: their
// state records (with the sizes savestates fix), their cycle words and their freeze routines,
// which freeze nothing yet. Each unit deletes its part here when it brings the real one.
#pragma once

#include "Utilities/Types.h"

class StateStream;

// IPU DMA.
struct Ipu1DmaState
{
	u8 flags[20];
};
extern u32 ipu0DmaState;
extern Ipu1DmaState ipu1DmaState;

// SIO2 and the PS1 CD-ROM, frozen whole.
struct Sio2State
{
	u8 bytes[8628];
};
struct CdromState
{
	u8 bytes[39348];
};
extern Sio2State sio2State;
extern CdromState cdromState;

// The units' own freeze routines (each writes its own tag).
extern void ipuStateFreeze(StateStream& stream);
extern void psxCounterStateFreeze(StateStream& stream);
extern void sioStateFreeze(StateStream& stream);
extern void cdvdStateFreeze(StateStream& stream);

// Loading a state first drops all recompiled code.
extern void SysClearExecutionCache();

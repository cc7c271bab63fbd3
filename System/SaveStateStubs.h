// Stand-ins for what the savestate's hardware section reaches of units not built yet: their
// state records (with the sizes savestates fix), their cycle words and their freeze routines,
// which freeze nothing yet. Each unit deletes its part here when it brings the real one.
#pragma once

#include "Utilities/Types.h"
#include "iop/cdvd/CdromState.h"

class StateStream;

// VIF: the per-VIF transfer state and VIF1's unpack carry buffer.
struct VifState
{
	u8 bytes[120];
};
struct VifUnpackState
{
	u8 carryBuffer[4096];
	u32 carryFill;  // bytes of carryBuffer in use
	u32 vifIndex;
};
extern VifState vif1State;
extern VifUnpackState vifUnpackState[2];

// IPU DMA.
struct Ipu1DmaState
{
	u8 flags[20];
};
extern u32 ipu0DmaState;
extern Ipu1DmaState ipu1DmaState;

// Scratchpad DMA.
extern u8 spr0Finished;
extern u8 spr1Finished;
extern s32 spr0MfifoPending;

// SIO2, frozen whole; the PS1 CD-ROM's record is laid out with the CDVD drive.
struct Sio2State
{
	u8 bytes[8628];
};
extern Sio2State sio2State;

// The units' own freeze routines (each writes its own tag).
extern void gsRegsFreeze(StateStream& stream);
extern void vifDmaFreeze(StateStream& stream);
extern void ipuStateFreeze(StateStream& stream);
extern void gifDmaFreeze(StateStream& stream);
extern void psxCounterStateFreeze(StateStream& stream);
extern void sioStateFreeze(StateStream& stream);

// Loading a state first drops all recompiled code.
extern void SysClearExecutionCache();

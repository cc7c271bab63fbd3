// The interpreted UNPACK: the write rules of one vector (the writer family and its table), the
// expansion of MASK for the static routines, and the four per-vector loops of each VIF that the
// unpack data phase runs when a command's writes wrap past the end of VU data memory.
#pragma once

#include "Vif.h"

#include <algorithm>
#include <cstring>

// Every unpack routine takes (destination vector, packed source) in ECX and EDX: generated code
// has the same form.
#define VIF_UNPACK_CALL __attribute__((fastcall))
typedef void (VIF_UNPACK_CALL* VifUnpackRoutine)(u32* dest, const u8* src);
// A loop takes the first source byte of the command.
typedef void (*VifUnpackLoop)(const u8* src);

// Source bytes one vector consumes, by command & 0xf; 0 for the three non-formats.
extern const u8 vifUnpackVectorBytes[16];

// MASK expanded for the static routines: index 4 x cycle row + lane. Shared by both VIFs and
// rebuilt at the start of every masked MODE-0 unpack.
struct alignas(16) VifUnpackMasks
{
	u32 dataMask[16];
	u32 keepMask[16];
	u32 fillValue[16];
};
extern VifUnpackMasks vifUnpackMasks;

extern void vifSetMasks(const VifState& state, const VifRegisterBlock& regs);

// MODE 1 and 2 writers: [VIF][MODE - 1][usn][command & 0x1f]; null for the non-formats.
extern VifUnpackRoutine vifUnpackWriterTable[2][2][2][32];

// The static MODE-0 routines: [usn][mask bit][format][cycle row]; null for the non-formats.
extern VifUnpackRoutine nVifUnpackRoutines[2][2][16][4];

// Per VIF: index (CL < WL) + 2 x (MODE != 0). Each carries out the whole command from its first
// vector, with NUM, cmdAddr, writeCycle (0), usn and cmd as the command phase left them.
extern const VifUnpackLoop vifUnpackLoopTable[2][4];

// Prepares one VIF's unpack code cache.
extern void nVifReset(int vif);

// CYCLE's CL, and its WL with 0 standing for 256, as NUM 0 does: a write cycle longer than any
// UNPACK, whatever CL is.
inline u32 vifCycleLength(const VifRegisterBlock& regs)
{
	return regs.CYCLE & 0xff;
}

inline u32 vifWriteCycleLength(const VifRegisterBlock& regs)
{
	const u32 wl = (regs.CYCLE >> 8) & 0xff;
	return wl ? wl : 256;
}

// Reads the format's elements and forms the four lanes (step 1 of the write rules). V3 reads a
// fourth element like V4: w takes whatever follows the vector.
template <int Format, bool Usn>
inline void vifUnpackLanes(const u8* src, u32 (&v)[4])
{
	const int elements = (Format >> 2) + 1;
	const int width = Format & 3;
	if (Format == 15)
	{
		u16 h;
		std::memcpy(&h, src, 2);
		v[0] = (h & 0x1fu) << 3;
		v[1] = ((h >> 5) & 0x1fu) << 3;
		v[2] = ((h >> 10) & 0x1fu) << 3;
		v[3] = static_cast<u32>(h >> 15) << 7;
		return;
	}
	u32 e[4] = {};
	const int read = elements == 3 ? 4 : elements;
	for (int i = 0; i < read; ++i)
	{
		if (width == 0)
			std::memcpy(&e[i], src + 4 * i, 4);
		else if (width == 1)
		{
			u16 h;
			std::memcpy(&h, src + 2 * i, 2);
			e[i] = Usn ? h : static_cast<u32>(static_cast<s32>(static_cast<s16>(h)));
		}
		else
			e[i] = Usn ? src[i] : static_cast<u32>(static_cast<s32>(static_cast<s8>(src[i])));
	}
	for (int l = 0; l < 4; ++l)
		v[l] = e[elements == 1 ? 0 : elements == 2 ? (l & 1) : l];
}

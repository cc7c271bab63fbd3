// What the XGKICK tests of both VU recompilers share: VU1's data memory filled so that PACKED
// data through A+D writes nothing the GIF parser acts on (every address byte is RGBAQ's), the
// GIF state reset, and programs of lower words.
#pragma once

#include "VuProgram.h"

#include "ee/GifDma.h"
#include "ee/Gs.h"
#include "ee/Hw.h"
#include "vu/VuRegisters.h"

#include <cstring>
#include <vector>

inline void vuXgkickReset()
{
	for (u32 q = 0; q < VU1_MEMORY_SIZE / 16; ++q)
	{
		const u32 words[4] = {0x1000 + q, 0x2000 + q, 0x01u | (q << 8), 0x4000 + q};
		std::memcpy(vu1Regs.dataMem + q * 16, words, 16);
	}
	gifPathReset();
	gifPathStatus = 0x555;
	eeHwRegs.Word(HW_GIF_STAT) = 0;
	gsSignalQueued = 0;
	gifPath1Queue.readPos = gifPath1Queue.writePos = 0;
}

// The words (lower first) of a program of the lower words, one pair each with a NOP upper, the
// E bit on the pair after them and its delay slot.
inline std::vector<u32> vuXgkickProgram(const std::vector<u32>& lowers)
{
	const u32 upperNop = 0x000002FF, lowerNop = 0x8000033C;
	std::vector<u32> words;
	for (size_t i = 0; i < lowers.size() + 2; i++)
	{
		words.push_back(i < lowers.size() ? lowers[i] : lowerNop);
		words.push_back(upperNop | (i == lowers.size() ? VU_E_BIT : 0));
	}
	return words;
}

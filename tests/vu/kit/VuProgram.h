// The VU test kit's programs: pairs of encoded words (see VuEncoder.h) with their control bits,
// and the loader that writes them into a unit's micro memory through the EE memory map, as the
// EE itself would (so the active engine sees the writes).
#pragma once

#include "Utilities/Types.h"

#include <vector>

// Control bits of the upper word.
static const u32 VU_I_BIT = 1u << 31;
static const u32 VU_E_BIT = 1u << 30;
static const u32 VU_M_BIT = 1u << 29;
static const u32 VU_D_BIT = 1u << 28;
static const u32 VU_T_BIT = 1u << 27;

// EE addresses of the micro memories.
static const u32 VU0_MICRO_EE_ADDRESS = 0x11000000;
static const u32 VU1_MICRO_EE_ADDRESS = 0x11008000;

struct VuPair
{
	u32 lower;  // at the lower address
	u32 upper;
};

class VuProgram
{
public:
	VuProgram& Pair(u32 upper, u32 lower, u32 control = 0)
	{
		pairs.push_back({lower, upper | control});
		return *this;
	}
	const std::vector<VuPair>& Pairs() const { return pairs; }

private:
	std::vector<VuPair> pairs;
};

// Writes the program at the byte address of unit 0 or 1's micro memory; throws
// std::invalid_argument when it does not fit.
void vuLoadProgram(int unit, u32 byteAddress, const VuProgram& program);

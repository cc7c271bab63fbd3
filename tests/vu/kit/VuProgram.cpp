// The VU test kit's program loader (see VuProgram.h).
#include "VuProgram.h"

#include "ee/Vtlb.h"
#include "vu/VuRegisters.h"

#include <stdexcept>

// Alignment and size are checked before the first write, so a rejected program changes nothing;
// testing byteAddress against size first keeps the subtraction from wrapping. Each pair is one
// 64-bit write, upper word in the high half.
void vuLoadProgram(int unit, u32 byteAddress, const VuProgram& program)
{
	const u32 size = unit ? VU1_MEMORY_SIZE : VU0_MEMORY_SIZE;
	const u32 bytes = static_cast<u32>(program.Pairs().size()) * 8;
	if (byteAddress % 8 != 0 || byteAddress > size || bytes > size - byteAddress)
		throw std::invalid_argument("VU program does not fit in micro memory");

	u32 address = (unit ? VU1_MICRO_EE_ADDRESS : VU0_MICRO_EE_ADDRESS) + byteAddress;
	for (const VuPair& pair : program.Pairs())
	{
		const u64 word = static_cast<u64>(pair.upper) << 32 | pair.lower;
		vtlbWrite64(address, &word);
		address += 8;
	}
}

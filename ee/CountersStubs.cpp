// Stand-in for the EE timers until they exist; delete with them. The timer registers read and
// write the plain register image.
#include "Counters.h"
#include "CountersStubs.h"
#include "Hw.h"

#include <cstring>

void eeCountersReset()
{
}

u32 updateVSyncRateCalls = 0;

void UpdateVSyncRate()
{
	updateVSyncRateCalls++;
}

void eeCountersFreeze(StateStream&)
{
}

u32 eeCounterRead(u32 addr)
{
	return eeHwRegs.Word(addr);
}

void eeCounterWrite8(u32 addr, u8 value)
{
	eeHwRegs.image[addr & 0xffff] = value;
}

void eeCounterWrite16(u32 addr, u16 value)
{
	std::memcpy(&eeHwRegs.image[addr & 0xfffe], &value, 2);
}

void eeCounterWrite32(u32 addr, u32 value)
{
	eeHwRegs.Word(addr) = value;
}

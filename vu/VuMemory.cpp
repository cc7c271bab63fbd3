// The VU register records and the VU memory block (micro and data memory of both units).
#include "VuRegisters.h"

#include "ee/Vtlb.h"
#include "Utilities/Exceptions.h"

VuRegisters vu0Regs;
VuRegisters vu1Regs;
u8* vuMemory = nullptr;

void vuMemoryAllocate()
{
	if (vuMemory)
		return;
	vuMemory = vtlbCarveSystemRam(VU_MEMORY_SIZE, 16);
	if (!vuMemory)
		throw Exception::OutOfMemory(L"VU0 and VU1 on-chip memory");
	vu0Regs.microMem = vuMemory + VU0_MICRO_OFFSET;
	vu0Regs.dataMem = vuMemory + VU0_DATA_OFFSET;
	vu1Regs.microMem = vuMemory + VU1_MICRO_OFFSET;
	vu1Regs.dataMem = vuMemory + VU1_DATA_OFFSET;
}

void vuMemoryRelease()
{
	vuMemory = nullptr;
	vu0Regs.microMem = vu0Regs.dataMem = nullptr;
	vu1Regs.microMem = vu1Regs.dataMem = nullptr;
}

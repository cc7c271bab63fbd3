// The VU register records, the VU memory block (micro and data memory of both units), their
// reset (run by the EE reset) and their savestate block (run by the hardware section), whose
// load also restarts the active providers' catch-up.
#include "VuRegisters.h"

#include "VuCpuProvider.h"
#include "ee/Hw.h"
#include "ee/Memory.h"
#include "ee/R5900.h"
#include "ee/Vtlb.h"
#include "System/SaveState.h"
#include "Utilities/Exceptions.h"

#include <cstring>

namespace
{
	// Idle pipelines and no pending branch or end: a stale countdown would end or redirect
	// the next program, a stale slot would publish old flags. The flag words carried into new
	// slots start from the committed registers.
	void vuResetPipelines(VuRegisters& regs)
	{
		std::memset(regs.fmacSlots, 0, sizeof(regs.fmacSlots));
		std::memset(&regs.fdivSlot, 0, sizeof(regs.fdivSlot));
		std::memset(&regs.efuSlot, 0, sizeof(regs.efuSlot));
		std::memset(regs.ialuSlots, 0, sizeof(regs.ialuSlots));
		regs.branchCountdown = 0;
		regs.ebitCountdown = 0;
		regs.pendingMac = regs.VI[VU_REG_MAC].UL[0];
		regs.pendingStatus = regs.VI[VU_REG_STATUS].UL[0];
		regs.pendingClip = regs.VI[VU_REG_CLIP].UL[0];
	}

	void vuResetUnit(VuRegisters& regs, u32 memorySize)
	{
		std::memset(&regs.ACC, 0, sizeof(regs.ACC));
		std::memset(regs.VF, 0, sizeof(regs.VF));
		std::memset(regs.VI, 0, sizeof(regs.VI));
		regs.VF[0].F[3] = 1.0f;
		if (regs.dataMem)
			std::memset(regs.dataMem, 0, memorySize);
		if (regs.microMem)
			std::memset(regs.microMem, 0, memorySize);
		vuResetPipelines(regs);
	}

	void vuFreezeUnit(StateStream& stream, VuRegisters& regs, u32 memorySize)
	{
		stream.FreezeMem(&regs.ACC, sizeof(regs.ACC));
		stream.Freeze(regs.code);
		stream.FreezeMem(regs.dataMem, static_cast<int>(memorySize));
		stream.FreezeMem(regs.microMem, static_cast<int>(memorySize));
		stream.FreezeMem(regs.VF, sizeof(regs.VF));
		stream.FreezeMem(regs.VI, sizeof(regs.VI));
	}
}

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

void vuMemoryReset()
{
	vuMemoryMap();
	vuResetUnit(vu0Regs, VU0_MEMORY_SIZE);
	vuResetUnit(vu1Regs, VU1_MEMORY_SIZE);
}

void vuStateFreeze(StateStream& stream)
{
	stream.FreezeTag("vuMicro");
	vuFreezeUnit(stream, vu0Regs, VU0_MEMORY_SIZE);
	vuFreezeUnit(stream, vu1Regs, VU1_MEMORY_SIZE);
	// The block carries no pipeline state: a loaded machine continues as after a reset.
	if (stream.IsLoading())
	{
		vuResetPipelines(vu0Regs);
		vuResetPipelines(vu1Regs);
		// The catch-up base belongs to the providers, not to the block: a running unit catches
		// up from the loaded EE cycle (read before this block), not from one of another run.
		for (VuCpuProvider* cpu : {vu0ActiveCpu, vu1ActiveCpu})
			if (cpu)
				cpu->lastRunCycle = eeRegs.cycle;
	}
}

VifRegisterBlock& vuGetVifRegs(const VuRegisters& regs)
{
	const u32 vifBase = &regs == &vu1Regs ? 0x10003c00 : 0x10003800;
	return *reinterpret_cast<VifRegisterBlock*>(&eeHwRegs.Word(vifBase));
}

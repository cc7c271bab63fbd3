// Both microVU units reserved over the machine's memory, active for their units so that the VU
// kit's loader (writes through the EE map) reaches their Invalidate, and the helpers the
// microVU tests share: starting a unit at a TPC, loading pairs and probe blocks that record
// what translated code sees before they end the program as the stand-in block does.
#pragma once

#include "MachineMemory.h"
#include "VuProgram.h"

#include "x86/microVU/MicroVu.h"
#include "x86/RecCallOuts.h"

#include "emitter/Emitter.h"
#include "ee/Hw.h"
#include "vif/Vif.h"
#include "vu/VuRegisters.h"

#include <gtest/gtest.h>

// What a probe block found in the host registers.
struct alignas(16) MicroVuProbeRecord
{
	u32 xmm7[4];
	u32 mxcsr;
	u32 esp;
	u32 ebx, ebp, esi, edi;
};

// NOP of the upper word; MOVE VF0, VF0 with no lanes, which changes nothing, of the lower.
static const u32 MicroVuUpperNop = 0x000002FF;
static const u32 MicroVuLowerNop = 0x8000033C;

class MicroVuUnits : public ::testing::Test
{
protected:
	MicroVU0Provider vu0;
	MicroVU1Provider vu1;
	VuCpuProvider* savedVu0 = nullptr;
	VuCpuProvider* savedVu1 = nullptr;

	void SetUp() override
	{
		hostCpu.Identify();
		MachineMemory::Reset();
		vuMemoryReset();
		recClearCallOutError();
		vu0.Allocate();
		vu1.Allocate();
		savedVu0 = vu0ActiveCpu;
		savedVu1 = vu1ActiveCpu;
		vu0ActiveCpu = &vu0;
		vu1ActiveCpu = &vu1;
		VpuStat() = 0;
	}
	void TearDown() override
	{
		vu0ActiveCpu = savedVu0;
		vu1ActiveCpu = savedVu1;
		vu0.Release();
		vu1.Release();
		VpuStat() = 0;
		recClearCallOutError();
	}

	static u32& VpuStat() { return vu0Regs.VI[VU_REG_VPU_STAT].UL[0]; }
	static u32 RunningBit(int unit) { return unit ? 0x100u : 1u; }
	static u32& VifStat(int unit) { return eeHwRegs.Word(unit ? VIF1_REGISTER_BASE : VIF0_REGISTER_BASE); }
	static VuRegisters& Regs(int unit) { return unit ? vu1Regs : vu0Regs; }
	static MicroVuInstance& Mvu(int unit) { return mVUinstance(unit); }
	VuCpuProvider& Provider(int unit) { return unit ? static_cast<VuCpuProvider&>(vu1) : vu0; }

	// Marks the unit running at tpc, as a VCALLMS or a VIF MSCAL would, and runs it.
	void RunAt(int unit, u32 tpc, u32 cycles = 1000)
	{
		VpuStat() |= RunningBit(unit);
		VifStat(unit) |= VIF_STAT_VEW;
		Regs(unit).VI[VU_REG_TPC].UL[0] = tpc;
		Provider(unit).Run(cycles);
	}

	// One pair through the EE memory map.
	static void LoadPair(int unit, u32 address, u32 lower, u32 upper = 0)
	{
		VuProgram program;
		program.Pair(upper, lower);
		vuLoadProgram(unit, address, program);
	}

	// A pair of upper and lower NOPs with the E bit: the program ends after it and the next pair.
	static void LoadEndPair(int unit, u32 address)
	{
		LoadPair(unit, address, MicroVuLowerNop, MicroVuUpperNop | VU_E_BIT);
		LoadPair(unit, address + 8, MicroVuLowerNop, MicroVuUpperNop);
	}

	// The block the quick reference of the (masked) pc holds first.
	static MicroVuBlock* QuickBlock(int unit, u32 pc)
	{
		const MicroVuInstance& mvu = Mvu(unit);
		const MicroVuBlockList* list = mvu.quickRefs[(pc & (mvu.microMemSize - 8)) / 8].blockList;
		return list ? list->first : nullptr;
	}

	// Puts a probe in front of the block already compiled for pc: it records the host registers
	// and MXCSR, runs extra (the test's own code), takes cyclesRun off the budget as a block's
	// prologue would and then runs the block. Emitted in the free part of the code cache.
	template <typename Extra>
	static void InstallProbe(int unit, u32 pc, MicroVuProbeRecord& record, s32 cyclesRun, Extra&& extra)
	{
		MicroVuInstance& mvu = Mvu(unit);
		MicroVuBlock* block = QuickBlock(unit, pc);
		ASSERT_NE(nullptr, block);
		u8* const saved = xGetEmitCursor();
		xSetEmitCursor(mvu.emitPos);
		u8* const probe = xAlignEmitCursor16Get();
		auto word = [](const void* address) { return xMem32::FromAddress(reinterpret_cast<uptr>(address)); };
		// STMXCSR [record.mxcsr]
		xEmit8(0x0F);
		xEmit8(0xAE);
		xEmit8(0x1D);
		xEmit32(static_cast<u32>(reinterpret_cast<uptr>(&record.mxcsr)));
		xForm_MOV.EmitMemReg(word(&record.esp), esp);
		xForm_MOV.EmitMemReg(word(&record.ebx), ebx);
		xForm_MOV.EmitMemReg(word(&record.ebp), ebp);
		xForm_MOV.EmitMemReg(word(&record.esi), esi);
		xForm_MOV.EmitMemReg(word(&record.edi), edi);
		xForm_MOVAPS.EmitMemXmm(xMem128::FromAddress(reinterpret_cast<uptr>(record.xmm7)), xmm7);
		if (cyclesRun)
			xForm_SUB.EmitMemImm(word(&mvu.cycles), cyclesRun);
		extra();
		xForm_JMP.EmitTarget(block->hostCode);
		mvu.emitPos = xGetEmitCursor();
		xSetEmitCursor(saved);
		block->hostCode = probe;
	}
	static void InstallProbe(int unit, u32 pc, MicroVuProbeRecord& record, s32 cyclesRun = 0)
	{
		InstallProbe(unit, pc, record, cyclesRun, [] {});
	}
};

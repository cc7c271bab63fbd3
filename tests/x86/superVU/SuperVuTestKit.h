// The superVU tests' fixture: both units' providers allocated, reset and active, so programs
// written with the VU kit through the EE map reach superVU's Invalidate, and helpers that
// build a program's graph and find its blocks and pairs.
#pragma once

#include "MachineMemory.h"
#include "VuEncoder.h"
#include "VuProgram.h"

#include "vu/VuMicroControl.h"
#include "x86/superVU/SuperVu.h"
#include "x86/superVU/SuperVuAnalysis.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

// The lower NOP (special table 0x3c-0x3f, row 11, column 3); the kit names only the upper one.
static const u32 VU_LOWER_NOP = 0x8000033Cu;
// The upper NOP's word.
static const u32 UpperNop = 0x000002FF;

inline u32 Op(const char* mnemonic, const VuOperands& operands = VuOperands())
{
	return vuEncode(mnemonic, operands);
}

inline u32 FloatBits(float f)
{
	u32 bits;
	std::memcpy(&bits, &f, sizeof(bits));
	return bits;
}

class SuperVuTest : public ::testing::Test
{
protected:
	SuperVU0Provider vu0;
	SuperVU1Provider vu1;
	VuCpuProvider* savedActive[2] = {};

	void SetUp() override
	{
		MachineMemory::Reset();
		savedActive[0] = vu0ActiveCpu;
		savedActive[1] = vu1ActiveCpu;
		vu0.Allocate();
		vu1.Allocate();
		vu0.Reset();
		vu1.Reset();
		svuRecReset(-1);
		vu0ActiveCpu = &vu0;
		vu1ActiveCpu = &vu1;
		svuTotalCycles = 0;
	}

	void TearDown() override
	{
		svuRecFreeBlocks();
		vu0ActiveCpu = savedActive[0];
		vu1ActiveCpu = savedActive[1];
		svuRecRelease(0);
		svuRecRelease(1);
		svuTotalCycles = 0;
	}

	// NOP pairs, the last with the E bit, and its delay slot.
	static VuProgram& AppendEnd(VuProgram& program)
	{
		return program.Pair(vuEncode("NOP"), VU_LOWER_NOP, VU_E_BIT).Pair(vuEncode("NOP"), VU_LOWER_NOP);
	}
	static VuProgram& AppendNops(VuProgram& program, int count)
	{
		for (int i = 0; i < count; i++)
			program.Pair(vuEncode("NOP"), VU_LOWER_NOP);
		return program;
	}

	// The program loaded at 0 of the unit and run as the EE starts it.
	static void RunProgram(int unit, const VuProgram& program)
	{
		vuLoadProgram(unit, 0, program);
		if (unit)
		{
			vu1StartMicro(0);
			vu1WaitForEnd();
		}
		else
		{
			vu0ExecMicro(0);
			vu0WaitForEnd();
		}
	}

	// The graph of the program at pc, before the passes (svuBlocks).
	static void Graph(int unit, u32 pc = 0)
	{
		svuRecBuildGraph(pc, unit);
	}

	static SuperVUBlock* BlockAt(u32 startPc)
	{
		for (SuperVUBlock* block : svuBlocks)
			if (block->startPc == startPc)
				return block;
		return nullptr;
	}

	// The real pairs of a block, in order.
	static std::vector<SuperVUInst*> Pairs(SuperVUBlock* block)
	{
		std::vector<SuperVUInst*> pairs;
		for (SuperVUInst& e : block->entries)
			if (!e.IsDummy())
				pairs.push_back(&e);
		return pairs;
	}
};

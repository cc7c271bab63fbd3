// The VU1 transform loop the VU benchmarks share: LQI, a MULA/MADDA/MADD chain, DIV with WAITQ,
// SQI and an IBNE loop over data memory, loaded at micro address 0 with its coefficients.
#pragma once

#include "VuEncoder.h"
#include "VuProgram.h"
#include "vu/VuMicroControl.h"
#include "vu/VuRegisters.h"

#include <cstring>

struct VuTransformLoop
{
	static const u32 Iterations = 60000;
	// The loop's eight pairs per iteration and the two of the end.
	static const u32 PairsPerProgram = Iterations * 8 + 2;
	// Pairs in micro memory.
	static const u32 ProgramPairs = 10;

	static void Load()
	{
		const u32 lowerNop = 0x8000033c;
		const u32 nop = vuEncode("NOP", VuOperands());
		const u32 xyzw = VU_XYZW;
		VuProgram program;
		program.Pair(nop, vuEncode("LQI", VuOperands().Dest(xyzw).Ft(1).Fs(1)));
		program.Pair(vuEncode("MULA", VuOperands().Dest(xyzw).Fs(1).Ft(2)), lowerNop);
		program.Pair(vuEncode("MADDA", VuOperands().Dest(xyzw).Fs(1).Ft(3)), vuEncode("DIV", VuOperands().Fs(1).Ft(4)));
		program.Pair(vuEncode("MADD", VuOperands().Dest(xyzw).Fd(5).Fs(1).Ft(4)), vuEncode("WAITQ", VuOperands()));
		program.Pair(vuEncode("MULq", VuOperands().Dest(xyzw).Fd(6).Fs(5)), vuEncode("ISUBIU", VuOperands().Ft(3).Fs(3).Imm(1)));
		program.Pair(nop, vuEncode("SQI", VuOperands().Dest(xyzw).Fs(6).Ft(2)));
		program.Pair(nop, vuEncode("IBNE", VuOperands().Ft(3).Fs(0).Imm(-7)));
		program.Pair(nop, lowerNop);
		program.Pair(nop, lowerNop, VU_E_BIT);
		program.Pair(nop, lowerNop);
		vuLoadProgram(1, 0, program);

		float* data = reinterpret_cast<float*>(vu1Regs.dataMem);
		for (u32 i = 0; i < VU1_MEMORY_SIZE / 4; i++)
			data[i] = 1.0f + static_cast<float>(i % 97) / 8.0f;
		const float coefficients[3][4] = {{0.5f, 0.25f, 2, 1}, {1.5f, -1, 0.75f, 1}, {2, 3, 4, 5}};
		for (int r = 0; r < 3; r++)
			std::memcpy(vu1Regs.VF[2 + r].UL, coefficients[r], 16);
	}

	// One run of the loop from its start values.
	static void Start()
	{
		vu1Regs.VI[1].UL[0] = 0;
		vu1Regs.VI[2].UL[0] = 0x200;
		vu1Regs.VI[3].UL[0] = Iterations;
		vu1StartMicro(0);
	}

	static bool Ended() { return !(vu0Regs.VI[VU_REG_VPU_STAT].UL[0] & 0x100); }
};

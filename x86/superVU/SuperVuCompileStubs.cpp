// Stand-in for superVU's code generation: each program gets one exit that charges the entry
// block's simulated cycles and ends the run with TPC at the program's start pc. VU1 stops
// (its running bit is cleared); VU0 stays running, like a program whose budget ran out.
#include "SuperVuCompileStubs.h"
#include "SuperVuAnalysis.h"

#include "emitter/EmitBuffer.h"
#include "emitter/Jumps.h"
#include "emitter/LegacyInteger.h"

void svuRecCompileProgram(SuperVUProgram& program)
{
	VuRegisters& vu = svuVuRegs(svuCurVuIndex);
	program.code = xGetEmitCursor();
	xADD_m32_imm32(reinterpret_cast<uptr>(&svuTotalCycles), static_cast<u32>(svuBlocks.front()->cycles));
	xMOV_m32_imm32(reinterpret_cast<uptr>(&vu.VI[VU_REG_TPC].UL[0]), static_cast<u32>(program.startPc));
	if (svuCurVuIndex == 1)
		xAND_m32_imm32(reinterpret_cast<uptr>(&vu0Regs.VI[VU_REG_VPU_STAT].UL[0]), ~0x100u);
	const u8* exit = reinterpret_cast<const u8*>(&svuRecEndProgram);
	xJMP_rel32(static_cast<s32>(exit - (xGetEmitCursor() + 5)));
}

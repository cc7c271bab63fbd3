// The stand-in block compiler (see MicroVuTranslateStubs.h).
#include "MicroVuTranslateStubs.h"

#include "emitter/Emitter.h"
#include "ee/Hw.h"
#include "vif/Vif.h"
#include "vu/VuRegisters.h"

#include <cstring>

u8* mVUtranslateBlock(MicroVuInstance& mvu, u32 pc, const MicroVuPipelineState& state)
{
	pc &= mvu.microMemSize - 8;
	VuRegisters& regs = mVUregs(mvu);
	mVUrangeUpdate(mvu, pc, true);

	// The program ends here as after an E bit: the flags, Q and P go back to the register
	// record, the running and VEW bits clear and TPC holds the pc to resume from.
	u8* const code = xAlignEmitCursor16Get();
	auto word = [](const void* address) { return xMem32::FromAddress(reinterpret_cast<uptr>(address)); };
	xForm_MOV.EmitMemReg(word(&regs.VI[VU_REG_STATUS]), ebx);
	xForm_MOV.EmitRegMem(eax, word(&mvu.macFlagInstances[0]));
	xForm_MOV.EmitMemReg(word(&regs.VI[VU_REG_MAC]), eax);
	xForm_MOV.EmitRegMem(eax, word(&mvu.clipFlagInstances[0]));
	xForm_MOV.EmitMemReg(word(&regs.VI[VU_REG_CLIP]), eax);
	xMOVSS_mem_xmm(word(&regs.VI[VU_REG_Q]), xmm7);
	xForm_MOVHLPS.EmitXmmXmm(xmm0, xmm7);
	xMOVSS_mem_xmm(word(&regs.VI[VU_REG_P]), xmm0);
	xForm_AND.EmitMemImm(word(&vu0Regs.VI[VU_REG_VPU_STAT]), mvu.index ? ~0x100 : ~1);
	xForm_AND.EmitMemImm(word(&eeHwRegs.Word(mvu.index ? VIF1_REGISTER_BASE : VIF0_REGISTER_BASE)),
		~static_cast<s32>(VIF_STAT_VEW));
	xForm_MOV.EmitMemImm(word(&regs.VI[VU_REG_TPC]), static_cast<s32>(pc));
	xForm_JMP.EmitTarget(mvu.exitDispatcher);

	mVUrangeUpdate(mvu, pc, false);
	MicroVuProgram& program = *mvu.curProgram;
	MicroVuBlockList*& list = program.blockLists[pc / 8];
	if (!list)
		list = new MicroVuBlockList;
	MicroVuBlock blockTemplate;
	std::memcpy(&blockTemplate.entryState, &state, sizeof(state));
	std::memcpy(&blockTemplate.endState, &state, sizeof(state));
	blockTemplate.hostCode = code;
	blockTemplate.next = nullptr;
	return list->Insert(blockTemplate)->hostCode;
}

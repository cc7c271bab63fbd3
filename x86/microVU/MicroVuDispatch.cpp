// The generated routines of microVU outside the code cache: per unit the entry dispatcher that
// Run calls and the exit dispatcher that every program leaves through, and the pipeline-state
// compare routine the block lookups call. Also the exit routine that books a run's cycles.
#include "MicroVu.h"
#include "MicroVuCompile.h"

#include "x86/RecCallOuts.h"
#include "x86/ee/RecFpu.h"

#include "emitter/Emitter.h"
#include "ee/R5900.h"
#include "System/CoreThread.h"
#include "System/EmuConfig.h"
#include "Utilities/Console.h"
#include "vu/VuRegisters.h"

#include <cstring>

MicroVuStateCompare mVUstateCompare = nullptr;

namespace
{
	REC_CODE_PAGE u8 mVUdispatchPages[2][REC_CODE_PAGE_SIZE];
	REC_CODE_PAGE u8 mVUcomparePage[REC_CODE_PAGE_SIZE];
	bool mVUdispatchPageBuilt[2];

	xMem32 Word(const void* address)
	{
		return xMem32::FromAddress(reinterpret_cast<uptr>(address));
	}
	xMem128 Vector(const void* address)
	{
		return xMem128::FromAddress(reinterpret_cast<uptr>(address));
	}
	xMem128 VectorAt(const xReg32& base, s32 offset)
	{
		return xMem128::FromExpr(base + offset);
	}
}

void mVUbuildEntryDispatcher(MicroVuInstance& mvu)
{
	VuRegisters& regs = mVUregs(mvu);
	mvu.entryDispatcher = xGetEmitCursor();
	xPUSH_reg(ebp);
	xPUSH_reg(ebx);
	xPUSH_reg(esi);
	xPUSH_reg(edi);
	// After an aligned caller the four pushes leave ESP at 12 mod 16, which would fault in the
	// first aligned spill of a call-out: align it, keeping the entry ESP on top for the exit.
	xForm_MOV.EmitRegReg(eax, esp);
	xForm_AND.EmitRegImm(esp, -16);
	xForm_SUB.EmitRegImm(esp, 12);
	xPUSH_reg(eax);
	xForm_CALL.EmitTarget(reinterpret_cast<const void*>(recCallOuts.mvuRunEntry[mvu.index]));

	xLDMXCSR_mem(Word(&vuActiveMxcsr));
	// VI16 holds the VU's 12-bit status; translated code keeps the wider internal word.
	xForm_MOV.EmitRegMem(ecx, Word(&regs.VI[VU_REG_STATUS]));
	mVUemitStatusFromVu(ebx, ecx);
	xForm_MOV.EmitRegReg(ebp, ebx);
	xForm_MOV.EmitRegReg(esi, ebx);
	xForm_MOV.EmitRegReg(edi, ebx);
	xForm_MOVAPS.EmitXmmMem(xmm0, Vector(&regs.VI[VU_REG_MAC]));
	xForm_SHUFPS.EmitXmmXmmImm(xmm0, xmm0, 0);
	xForm_MOVAPS.EmitMemXmm(Vector(mvu.macFlagInstances), xmm0);
	xForm_MOVAPS.EmitXmmMem(xmm0, Vector(&regs.VI[VU_REG_CLIP]));
	xForm_SHUFPS.EmitXmmXmmImm(xmm0, xmm0, 0);
	xForm_MOVAPS.EmitMemXmm(Vector(mvu.clipFlagInstances), xmm0);
	// xmm7 = Q, Q, P, P for the whole run.
	xForm_MOVAPS.EmitXmmMem(xmm0, Vector(&regs.VI[VU_REG_P]));
	xForm_MOVAPS.EmitXmmMem(xmm7, Vector(&regs.VI[VU_REG_Q]));
	xForm_SHUFPS.EmitXmmXmmImm(xmm7, xmm0, 0);
	xForm_JMP.EmitReg(eax);
}

void mVUbuildExitDispatcher(MicroVuInstance& mvu)
{
	mvu.exitDispatcher = xGetEmitCursor();
	xLDMXCSR_mem(Word(&eeFpuMxcsr));
	xForm_CALL.EmitTarget(reinterpret_cast<const void*>(recCallOuts.mvuRunExit[mvu.index]));
	const u8* leave = xGetEmitCursor();
	xForm_MOV.EmitRegMem(esp, xMem32::FromReg(esp));
	xPOP_reg(edi);
	xPOP_reg(esi);
	xPOP_reg(ebx);
	xPOP_reg(ebp);
	xRET();

	// A kept error leaves without booking cycles; Run throws it again.
	mvu.faultExit = xGetEmitCursor();
	xLDMXCSR_mem(Word(&eeFpuMxcsr));
	xForm_JMP.EmitTarget(leave);
}

void mVUbuildJumpStub(MicroVuInstance& mvu)
{
	mvu.jumpStub = xGetEmitCursor();
	xForm_MOVAPS.EmitMemXmm(Vector(mvu.xmmSpill[7]), xmm7);
	xForm_CALL.EmitTarget(reinterpret_cast<const void*>(recCallOuts.mvuJumpEntry[mvu.index]));
	xForm_MOVAPS.EmitXmmMem(xmm7, Vector(mvu.xmmSpill[7]));
	xForm_JMP.EmitReg(eax);
}

void mVUbuildStateCompare()
{
	recOpenCodePage(mVUcomparePage, sizeof(mVUcomparePage));
	std::memset(mVUcomparePage, 0xCC, sizeof(mVUcomparePage));
	u8* const saved = xGetEmitCursor();
	xSetEmitCursor(mVUcomparePage);

	xForm_MOVAPS.EmitXmmMem(xmm0, VectorAt(ecx, 0));
	xForm_PCMPEQD.EmitXmmMem(xmm0, VectorAt(edx, 0));
	xForm_MOVAPS.EmitXmmMem(xmm1, VectorAt(ecx, 16));
	xForm_PCMPEQD.EmitXmmMem(xmm1, VectorAt(edx, 16));
	xForm_PAND.EmitXmmXmm(xmm0, xmm1);
	xMOVMSKPS_r32_xmm_form(eax, xmm0);
	xForm_CMP.EmitRegImm(eax, 0xF);
	// Most different states already differ in the first 32 bytes.
	const xPendingJump early(1, xCond_L);
	for (int i = 0; i < 4; i++)
	{
		const xRegXmm even(2 * i), odd(2 * i + 1);
		xForm_MOVAPS.EmitXmmMem(even, VectorAt(ecx, 32 + 32 * i));
		xForm_PCMPEQD.EmitXmmMem(even, VectorAt(edx, 32 + 32 * i));
		xForm_MOVAPS.EmitXmmMem(odd, VectorAt(ecx, 48 + 32 * i));
		xForm_PCMPEQD.EmitXmmMem(odd, VectorAt(edx, 48 + 32 * i));
		xForm_PAND.EmitXmmXmm(even, odd);
	}
	xForm_PAND.EmitXmmXmm(xmm0, xmm2);
	xForm_PAND.EmitXmmXmm(xmm4, xmm6);
	xForm_PAND.EmitXmmXmm(xmm0, xmm4);
	xMOVMSKPS_r32_xmm_form(eax, xmm0);
	early.SetTarget(1);
	xRET();

	xSetEmitCursor(saved);
	recSealCodePage(mVUcomparePage, sizeof(mVUcomparePage));
	mVUstateCompare = reinterpret_cast<MicroVuStateCompare>(mVUcomparePage);
}

void mVUbuildDispatchPage(MicroVuInstance& mvu)
{
	u8* const page = mVUdispatchPages[mvu.index];
	mvu.dispatcherPage = page;
	if (!mVUstateCompare)
		mVUbuildStateCompare();
	if (mVUdispatchPageBuilt[mvu.index])
	{
		mvu.entryDispatcher = page;
		return;
	}
	recOpenCodePage(page, REC_CODE_PAGE_SIZE);
	std::memset(page, 0xCC, REC_CODE_PAGE_SIZE);
	u8* const saved = xGetEmitCursor();
	xSetEmitCursor(page);
	mVUbuildEntryDispatcher(mvu);
	mVUbuildExitDispatcher(mvu);
	mVUbuildJumpStub(mvu);
	xSetEmitCursor(saved);
	recSealCodePage(page, REC_CODE_PAGE_SIZE);
	mVUdispatchPageBuilt[mvu.index] = true;
}

u32 mVUrunExit(MicroVuInstance& mvu)
{
	mvu.emitPos = xGetEmitCursor();
	if (static_cast<uptr>(mvu.emitPos - mvu.cacheStart) >= static_cast<uptr>(mvu.cacheLimit - mvu.cacheStart))
	{
		DevelWriteLine("microVU%d: Program cache limit reached. Size = 0x%x", mvu.index,
			static_cast<u32>(mvu.emitPos - mvu.cacheStart));
		mVUcacheReset(mvu, mvu.cacheSize + mVUcacheGrowthStep(mvu));
	}
	const u32 executed = mvu.totalCycles - static_cast<u32>(mvu.cycles);
	mVUregs(mvu).cycle += executed;
	mvu.cycles = static_cast<s32>(executed);
	const u32 capped = executed >= 3000 ? 3000 : executed;
	eeRegs.cycle += capped * emuConfig.speedhacks.VUCycleSteal;
	return capped;
}

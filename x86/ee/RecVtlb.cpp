// Recompiled VTLB access (see RecVtlb.h). Handler calls go through one trampoline per
// (size, mode), which keeps what a handler throws, so no exception unwinds through
// generated code; the call site then leaves for the engine's exit.
#include "RecVtlb.h"

#include "x86/RecAllocator.h"
#include "x86/RecPlatform.h"

#include "emitter/Emitter.h"
#include "ee/Hw.h"
#include "ee/Vtlb.h"
#include "System/EmuConfig.h"

#include <cstring>

REC_CODE_PAGE u8 vtlbIndirectStubs[4096];
const void* vtlbHandlerErrorExit = nullptr;
static bool vtlbStubsBuilt = false;
// The handler id of the access in flight, for the trampolines.
static u32 vtlbStubHandlerId = 0;

namespace
{
	template <int Size, int Mode>
	u32 REC_CALL vtlbHandlerTrampoline(u32 address, u32 value) noexcept
	{
		u32 result = 0;
		recGuardCallOut([&] {
			const vtlbHandlerSlot slot = vtlbHandlerTable[Size][Mode][vtlbStubHandlerId & 0x7F];
			if (Mode == 0)
			{
				if (Size == VtlbSize8)
					result = reinterpret_cast<vtlbMemR8FP>(slot)(address);
				else if (Size == VtlbSize16)
					result = reinterpret_cast<vtlbMemR16FP>(slot)(address);
				else if (Size == VtlbSize32)
					result = reinterpret_cast<vtlbMemR32FP>(slot)(address);
				else if (Size == VtlbSize64)
					reinterpret_cast<vtlbMemR64FP>(slot)(address, reinterpret_cast<u64*>(static_cast<uptr>(value)));
				else
					reinterpret_cast<vtlbMemR128FP>(slot)(address, reinterpret_cast<R5900Quad*>(static_cast<uptr>(value)));
			}
			else
			{
				if (Size == VtlbSize8)
					reinterpret_cast<vtlbMemW8FP>(slot)(address, static_cast<u8>(value));
				else if (Size == VtlbSize16)
					reinterpret_cast<vtlbMemW16FP>(slot)(address, static_cast<u16>(value));
				else if (Size == VtlbSize32)
					reinterpret_cast<vtlbMemW32FP>(slot)(address, value);
				else if (Size == VtlbSize64)
					reinterpret_cast<vtlbMemW64FP>(slot)(address, reinterpret_cast<const u64*>(static_cast<uptr>(value)));
				else
					reinterpret_cast<vtlbMemW128FP>(slot)(address, reinterpret_cast<const R5900Quad*>(static_cast<uptr>(value)));
			}
		});
		return result;
	}

	typedef u32(REC_CALL* VtlbTrampoline)(u32, u32);
	const VtlbTrampoline vtlbTrampolines[2][VtlbSizeCount] = {
		{vtlbHandlerTrampoline<0, 0>, vtlbHandlerTrampoline<1, 0>, vtlbHandlerTrampoline<2, 0>,
			vtlbHandlerTrampoline<3, 0>, vtlbHandlerTrampoline<4, 0>},
		{vtlbHandlerTrampoline<0, 1>, vtlbHandlerTrampoline<1, 1>, vtlbHandlerTrampoline<2, 1>,
			vtlbHandlerTrampoline<3, 1>, vtlbHandlerTrampoline<4, 1>},
	};

	// CALL the trampoline; a kept error leaves through the engine's exit pointer.
	void vtlbEmitHandlerCall(int sizeIndex, int mode)
	{
		xCALL_rel32(reinterpret_cast<uptr>(vtlbTrampolines[mode][sizeIndex]));
		xCMP_m32_imm32(reinterpret_cast<uptr>(&recCallOutFault), 0);
		u8* fine = xJE_rel8(0);
		xForm_JMP.EmitMem(xMem32::FromAddress(reinterpret_cast<uptr>(&vtlbHandlerErrorExit)));
		xPatchJump8(fine);
	}

	xMem32 atEcx() { return xMem32(xNoReg, ecx, 0, 0); }
	xMem8 atEcx8() { return xMem8(xNoReg, ecx, 0, 0); }
	xMem16 atEcx16() { return xMem16(xNoReg, ecx, 0, 0); }
	xMem64 atReg64(const xReg32& reg) { return xMem64(xNoReg, reg, 0, 0); }

	void vtlbEmitLoadFrom(const xMem& source, int sizeIndex, bool isSigned)
	{
		if (sizeIndex == VtlbSize8)
			(isSigned ? xForm_MOVSX : xForm_MOVZX).EmitRegMem8(eax, xMem8(source));
		else if (sizeIndex == VtlbSize16)
			(isSigned ? xForm_MOVSX : xForm_MOVZX).EmitRegMem16(eax, xMem16(source));
		else
			xForm_MOV.EmitRegMem(eax, xMem32(source));
	}
}

void vtlbBuildIndirectDispatchers()
{
	if (vtlbStubsBuilt)
		return;
	vtlbStubsBuilt = true;
	recOpenCodePage(vtlbIndirectStubs, sizeof(vtlbIndirectStubs));
	std::memset(vtlbIndirectStubs, 0xCC, sizeof(vtlbIndirectStubs));
	u8* const saved = xGetEmitCursor();
	for (int mode = 0; mode < 2; mode++)
		for (int size = 0; size < VtlbSizeCount; size++)
		{
			xSetEmitCursor(vtlbIndirectStubs + (mode * 5 + size) * 64);
			xForm_MOVZX.EmitRegReg8(eax, al);
			xSUB_r32_imm32(ecx.Id, 0x80000000u);
			xSUB_r32_r32(ecx.Id, eax.Id);
			xMOV_m32_r32(reinterpret_cast<uptr>(&vtlbStubHandlerId), eax.Id);
			vtlbEmitHandlerCall(size, mode);
			xJMP_r32(ebx.Id);
		}
	xSetEmitCursor(saved);
	recSealCodePage(vtlbIndirectStubs, sizeof(vtlbIndirectStubs));
}

u32* vtlbEmitLookup()
{
	xMOV_r32_r32(eax.Id, ecx.Id);
	xSHR_r32_imm8(eax.Id, 12);
	xForm_MOV.EmitRegMem(eax, xMem32(xNoReg, eax, 4, static_cast<s32>(reinterpret_cast<uptr>(vtlbVirtualMap))));
	// MOV EBX, imm32 with the immediate in the last four bytes.
	xEmit8(0xBB);
	u32* continuation = reinterpret_cast<u32*>(xGetEmitCursor());
	xEmit32(0xCDCDCDCDu);
	xADD_r32_r32(ecx.Id, eax.Id);
	return continuation;
}

void vtlbEmitJumpToStub(int sizeIndex, int mode)
{
	xEmitJccTo(xCond_S, vtlbIndirectStubs + (mode * 5 + sizeIndex) * 64);
}

// The lookup without the continuation immediate, and the jump of a handler page to a path
// the caller emits elsewhere.
static u32* vtlbEmitLookupToHandlerPath()
{
	xMOV_r32_r32(eax.Id, ecx.Id);
	xSHR_r32_imm8(eax.Id, 12);
	xForm_MOV.EmitRegMem(eax, xMem32(xNoReg, eax, 4, static_cast<s32>(reinterpret_cast<uptr>(vtlbVirtualMap))));
	xADD_r32_r32(ecx.Id, eax.Id);
	return xEmitJccRel32(xCond_S, 0);
}

void vtlbEmitReadOutOfLine(int sizeIndex, bool isSigned, void (*join)(u32* handlerJump, const u8* stub))
{
	u32* const handlerJump = vtlbEmitLookupToHandlerPath();
	vtlbEmitDirectRead(sizeIndex, isSigned);
	join(handlerJump, vtlbIndirectStubs + sizeIndex * 64);
	// Extends a handler's result; repeats harmlessly after a direct read.
	vtlbEmitExtend(sizeIndex, isSigned);
}

void vtlbEmitWriteOutOfLine(int sizeIndex, void (*join)(u32* handlerJump, const u8* stub))
{
	u32* const handlerJump = vtlbEmitLookupToHandlerPath();
	vtlbEmitDirectWrite(sizeIndex);
	join(handlerJump, vtlbIndirectStubs + (5 + sizeIndex) * 64);
}

void vtlbEmitDirectRead(int sizeIndex, bool isSigned)
{
	const int target = vtlbReadTargetXmm;
	const int forward = vtlbReadForwardXmm;
	vtlbReadTargetXmm = -1;
	vtlbReadForwardXmm = -1;
	if (sizeIndex == VtlbSize128 && target >= 0)
	{
		u8* copied = nullptr;
		if (forward >= 0)
		{
			xCMP_r32_m32(ecx.Id, vtlbReadForwardTag);
			u8* const load = xJNE_rel8(0);
			if (forward != target)
				xMOVAPS_xmm_xmm(target, forward);
			copied = xJMP_rel8(0);
			xPatchJump8(load);
		}
		xForm_MOVAPS.EmitXmmMem(xRegXmm(target), xMem128(xNoReg, ecx, 0, 0));
		if (copied)
			xPatchJump8(copied);
		xForm_MOVAPS.EmitMemXmm(xMem128(xNoReg, edx, 0, 0), xRegXmm(target));
		return;
	}
	if (sizeIndex == VtlbSize64)
		vtlbCopy64(atReg64(edx), atReg64(ecx));
	else if (sizeIndex == VtlbSize128)
		vtlbCopy128(xMem128(xNoReg, edx, 0, 0), xMem128(xNoReg, ecx, 0, 0));
	else
		vtlbEmitLoadFrom(atEcx(), sizeIndex, isSigned);
}

int vtlbWriteSourceXmm = -1;
int vtlbReadTargetXmm = -1;
int vtlbReadForwardXmm = -1;
uptr vtlbReadForwardTag = 0;

void vtlbEmitDirectWrite(int sizeIndex)
{
	const int source = vtlbWriteSourceXmm;
	vtlbWriteSourceXmm = -1;
	if (sizeIndex == VtlbSize128 && source >= 0)
	{
		xForm_MOVAPS.EmitMemXmm(xMem128(xNoReg, ecx, 0, 0), xRegXmm(source));
		return;
	}
	if (sizeIndex == VtlbSize8)
		xForm_MOV.EmitMemReg(atEcx8(), dl);
	else if (sizeIndex == VtlbSize16)
		xForm_MOV.EmitMemReg(atEcx16(), dx);
	else if (sizeIndex == VtlbSize32)
		xForm_MOV.EmitMemReg(atEcx(), edx);
	else if (sizeIndex == VtlbSize64)
		vtlbCopy64(atReg64(ecx), atReg64(edx));
	else
		vtlbCopy128(xMem128(xNoReg, ecx, 0, 0), xMem128(xNoReg, edx, 0, 0));
}

void vtlbEmitExtend(int sizeIndex, bool isSigned)
{
	if (sizeIndex == VtlbSize8)
		(isSigned ? xForm_MOVSX : xForm_MOVZX).EmitRegReg8(eax, al);
	else if (sizeIndex == VtlbSize16)
		(isSigned ? xForm_MOVSX : xForm_MOVZX).EmitRegReg16(eax, ax);
}

void vtlbPointContinuation(u32* continuation)
{
	const u32 here = static_cast<u32>(reinterpret_cast<uptr>(xGetEmitCursor()));
	std::memcpy(continuation, &here, 4);
}

void vtlbEmitRead(int sizeIndex, bool isSigned, void (*resume)(u32* continuation))
{
	u32* continuation = vtlbEmitLookup();
	vtlbEmitJumpToStub(sizeIndex, 0);
	vtlbEmitDirectRead(sizeIndex, isSigned);
	resume(continuation);
	// Extends a handler's result; repeats harmlessly after a direct read.
	vtlbEmitExtend(sizeIndex, isSigned);
}

void vtlbEmitWrite(int sizeIndex, void (*resume)(u32* continuation))
{
	u32* continuation = vtlbEmitLookup();
	vtlbEmitJumpToStub(sizeIndex, 1);
	vtlbEmitDirectWrite(sizeIndex);
	resume(continuation);
}

// The handler call of a constant address: the id for the trampoline, ECX = physical address.
static void vtlbEmitConstHandlerCall(u32 address, u32 entry, int sizeIndex, int mode)
{
	xMOV_m32_imm32(reinterpret_cast<uptr>(&vtlbStubHandlerId), entry & 0xFF);
	xMOV_r32_imm32(ecx.Id, vtlbHandlerAddress(address + entry, entry));
	vtlbEmitHandlerCall(sizeIndex, mode);
}

void vtlbEmitConstRead(u32 address, int sizeIndex, bool isSigned)
{
	const u32 entry = vtlbVirtualMap[address >> 12];
	const u32 sum = address + entry;
	if (static_cast<s32>(sum) >= 0)
	{
		vtlbEmitLoadFrom(xMem32::FromAddress(sum), sizeIndex, isSigned);
		return;
	}
	const u32 physical = vtlbHandlerAddress(sum, entry);
	if (sizeIndex == VtlbSize32 && physical == 0x1000F000u && !emuConfig.speedhacks.Get(Speedhack_IntcStat))
	{
		xMOV_r32_m32(eax.Id, reinterpret_cast<uptr>(&eeHwRegs.Word(0x1000F000u)));
		return;
	}
	vtlbEmitConstHandlerCall(address, entry, sizeIndex, 0);
	vtlbEmitExtend(sizeIndex, isSigned);
}

void vtlbEmitConstReadWide(u32 address, int sizeIndex)
{
	const u32 entry = vtlbVirtualMap[address >> 12];
	const u32 sum = address + entry;
	if (static_cast<s32>(sum) >= 0)
	{
		if (sizeIndex == VtlbSize64)
			vtlbCopy64(atReg64(edx), xMem64::FromAddress(sum));
		else
			vtlbCopy128(xMem128(xNoReg, edx, 0, 0), xMem128::FromAddress(sum));
		return;
	}
	vtlbEmitConstHandlerCall(address, entry, sizeIndex, 0);
}

void vtlbEmitConstWrite(u32 address, int sizeIndex)
{
	const u32 entry = vtlbVirtualMap[address >> 12];
	const u32 sum = address + entry;
	if (static_cast<s32>(sum) < 0)
	{
		vtlbEmitConstHandlerCall(address, entry, sizeIndex, 1);
		return;
	}
	if (sizeIndex == VtlbSize8)
		xForm_MOV.EmitMemReg(xMem8::FromAddress(sum), dl);
	else if (sizeIndex == VtlbSize16)
		xForm_MOV.EmitMemReg(xMem16::FromAddress(sum), dx);
	else if (sizeIndex == VtlbSize32)
		xForm_MOV.EmitMemReg(xMem32::FromAddress(sum), edx);
	else if (sizeIndex == VtlbSize64)
		vtlbCopy64(xMem64::FromAddress(sum), atReg64(edx));
	else
		vtlbCopy128(xMem128::FromAddress(sum), xMem128(xNoReg, edx, 0, 0));
}

// ---------------------------------------------------------------------------------------
// Copies

void vtlbCopy128(const xMem& destination, const xMem& source)
{
	// A scoped temporary: a free slot, or XMM0 saved to its slot and restored.
	const int slot = xmmSlotHasFree() ? xmmSlotAllocTemp(-1, 0) : -1;
	const xRegXmm reg(slot >= 0 ? slot : 0);
	if (slot < 0)
		xSaveXmmToSlot(reg);
	xForm_MOVAPS.EmitXmmMem(reg, xMem128(source));
	xForm_MOVAPS.EmitMemXmm(xMem128(destination), reg);
	if (slot < 0)
		xLoadXmmFromSlot(reg);
	else
		xmmSlotFree(slot);
}

void vtlbCopy64(const xMem& destination, const xMem& source)
{
	if (!mmxStateDirty && xmmSlotHasFree())
	{
		const int slot = xmmSlotAllocTemp(-1, 0);
		xForm_MOVLPS.EmitXmmMem(xRegXmm(slot), xMem64(source));
		xForm_MOVLPS.EmitMemXmm(xMem64(destination), xRegXmm(slot));
		xmmSlotFree(slot);
		return;
	}
	if (mmxSlotHasFree())
	{
		const int slot = mmxSlotAlloc(MmxReg_Temp, 0);
		mmxStateDirty = 1;
		xMOVQ_mm_mem(xRegMmx(slot), xMem64(source));
		xMOVQ_mem_mm(xMem64(destination), xRegMmx(slot));
		mmxSlotFree(slot);
		return;
	}
	xMem32 sourceLow(source), destinationLow(destination);
	xForm_MOV.EmitRegMem(eax, sourceLow);
	xForm_MOV.EmitMemReg(destinationLow, eax);
	xForm_MOV.EmitRegMem(eax, xMem32(source).AddDisplacement(4));
	xForm_MOV.EmitMemReg(xMem32(destination).AddDisplacement(4), eax);
}
